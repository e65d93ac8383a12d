// The general user-interface settings service: single values of the settings server, read
// and written by their 8-bit id, for the language-settings item. It has the phone's file
// services beside them, and carries the settings-file labels of its settings (the class's own
// and those of the shutdown, wallpaper and mini-display settings), which no operation looks up.
#pragma once

#include <vector>

#include "trav/msgsett.h"
#include "vorn/uisettingsbase.h"
#include "vorn/vornminfile2.h"
#include "vorn/vornminimalfilemanager.h"

class CVornGeneralUiSettings : public CMsgSett,
                               public CVornMinimalFileManager,
                               public CVornUiSettingsBase,
                               public CVornMinFile2 {
public:
    static constexpr std::size_t kLabelSize = 766;
    static constexpr char kClassId[] = "422CAE13-C274-4bc3-BC01-202C035B7E4D";

    explicit CVornGeneralUiSettings(IDLogInterface* log);

    // The server's status is handed back; a failed exchange gives 0x80041009.
    LONG VornGeneralUiSettingSetToPhone(BYTE setting, const BYTE* data, WORD length, BYTE* status);
    // `flag` decides the result of a nonzero server status (CMsgSett::ReadValue); any failure
    // gives 0x80041009.
    LONG VornGeneralUiSettingGetFromPhone(BYTE setting, std::vector<BYTE>* data, WORD* length, BYTE* status, int flag);

    const char* OwnLabel() const { return m_szOwnLabel; }
    const char* ShutdownLabel() const { return m_szShutdownLabel; }
    const char* WallpaperLabel() const { return m_szWallpaperLabel; }
    const char* MiniDisplayLabel() const { return m_szMiniDisplayLabel; }

private:
    LONG ExchangeFailed(const char* operation);

    char m_szOwnLabel[kLabelSize] = {};
    char m_szShutdownLabel[kLabelSize] = {};
    char m_szWallpaperLabel[kLabelSize] = {};
    char m_szMiniDisplayLabel[kLabelSize] = {};
};
