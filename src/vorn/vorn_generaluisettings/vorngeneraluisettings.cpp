#include "vorn/vorn_generaluisettings/vorngeneraluisettings.h"

#include <cstdio>

CVornGeneralUiSettings::CVornGeneralUiSettings(IDLogInterface* log)
    : CMsgBase(log), CMsgFileManager(log), CMsgMinFile2(log), CMsgSett(log), CVornMinimalFileManager(log), CVornMinFile2(log)
{
    std::snprintf(m_szOwnLabel, sizeof m_szOwnLabel, "[#%s]", kClassId);
    FormatSettingLabel(m_szShutdownLabel, "97422764-99F5-4981-ADD2-77962E9C47D5", "Shutdown_Settings");
    FormatSettingLabel(m_szWallpaperLabel, "EDB606DF-9111-47fc-8BD0-566F781B5E13", "Wallpaper_settings");
    FormatSettingLabel(m_szMiniDisplayLabel, "67D7157C-E401-475a-B9F1-8BA25E8D5C5A", "MiniDisplay_settings");
}

LONG CVornGeneralUiSettings::ExchangeFailed(const char* operation)
{
    AppendError("%s;VORN=0x%lx", operation, VornStatus::TravFailed);
    return VornStatus::TravFailed;
}

LONG CVornGeneralUiSettings::VornGeneralUiSettingSetToPhone(BYTE setting, const BYTE* data, WORD length, BYTE* status)
{
    constexpr const char* kName = "VornGeneralUiSettingSetToPhone";
    if (!data)
        return Refuse(E_POINTER, "%s,NULL passed;VORN=0x%lx", kName, E_POINTER);
    if (WriteValue(setting, length, data, status) != 0)
        return ExchangeFailed(kName);
    return 0;
}

LONG CVornGeneralUiSettings::VornGeneralUiSettingGetFromPhone(BYTE setting, std::vector<BYTE>* data, WORD* length,
                                                              BYTE* status, int flag)
{
    if (ReadValue(setting, length, data, status, flag) != 0)
        return ExchangeFailed("VornGeneralUiSettingGetFromPhone");
    return 0;
}
