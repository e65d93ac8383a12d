// The LanguageSettings item: the phone's language settings, whichever the product
// configuration lists, each with a name, a type and a one-byte setting id of the settings
// server:
//
//     .../DataItems/LanguageSettings/Configuration/Setting name="..." type="..." id="0x40"
//
// The document, in configuration order:
//
//     <SettingsData><LanguageSettings Version="1.0">
//       <Setting><Name>...</Name><Type>...</Type><Id>0x40</Id><Data>0x1f,0x02,</Data></Setting> ...
//     </LanguageSettings></SettingsData>
//
// Restore takes a Setting's four children by position and writes each value by its id; the
// whole document is read and checked before the first write, and a write the phone refuses
// is a failure.
#pragma once

#include <string_view>
#include <vector>

#include "framework/dataitemclass.h"
#include "framework/productconfiguration.h"
#include "kxapi/moduleclasses.h"
#include "vorn/vorn_generaluisettings/vorngeneraluisettings.h"

class CLanguageSettings : public CDataItemClass<CLanguageSettings, &CLSID_LanguageSettings> {
public:
    CLanguageSettings() : m_service(GetLog()) {}

    static constexpr std::u16string_view kServedClass = u"CLanguageSettings";
    static constexpr ServedRow<> kServedRows[] = {{.name = u"LanguageSettings", .version = u"1.0", .tableRow = 21}};
    HRESULT BackupDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                           const CStringW& streamName, LONG flags);
    HRESULT RestoreDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                            const CStringW& streamName, LONG flags);

    // Takes the product's configuration anew; a failing host call comes back translated.
    HRESULT InitConfiguration();

    // A setting id text: every "0x" removed, each remaining character a hexadecimal digit
    // (any other counts 0 and keeps its place); the lowest 8 bits of the number.
    static void ParseHexByte(const CStringA& text, BYTE& byte);
    // The value of a Data text: one byte per group of five characters ("0x1f,").
    static void ParseHexBytes(const CStringA& text, std::vector<BYTE>& bytes);
    // Whether a stored value has the form the backup writes.
    static bool IsStoredData(std::string_view text);
    // "0x%02x," per byte; the empty text for none.
    static CStringA FormatHexBytes(const BYTE* bytes, WORD count);

private:
    struct StoredSetting {
        CStringA name;
        BYTE id = 0;
        std::vector<BYTE> value;
    };

    // Hands the service the link's IKvtConnection (0x841F0006 reported when it offers none);
    // a failed hand-over is raised.
    HRESULT ConnectService();
    // The stored settings, each whole, or the reported failure.
    HRESULT ReadStoredSettings(const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                               std::vector<StoredSetting>& settings);

    CVornGeneralUiSettings m_service;
    CProductConfigurationAccess m_configuration;
};
