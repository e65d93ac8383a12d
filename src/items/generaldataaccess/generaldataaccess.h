// The general data-access item: twenty groups of phone settings whose content only the product
// configuration describes. Every group takes the same road through the configuration-driven
// settings handler (framework/handlerbase.h); what makes one group differ from another lies in
// the configuration, under the group's name and version and the phone's software version (the
// first line of its MCU software version text).
//
// Backup reads every configured setting of the group from the phone before it creates the
// stream, so a failed read leaves the storage untouched; Restore reads and matches the whole
// stored document before it writes to the phone.
#pragma once

#include "framework/dataitemclass.h"
#include "kxapi/configuration.h"
#include "kxapi/moduleclasses.h"

class CGeneralDataAccess : public CDataItemClass<CGeneralDataAccess, &CLSID_GeneralDataAccess> {
public:
    static constexpr std::u16string_view kServedClass = u"CGeneralDataAccess";
    static constexpr ServedRow<> kServedRows[] = {
        {.name = u"PushToTalkSettings", .version = u"1.0", .tableRow = 22},
        {.name = u"StaticMenuSettings", .version = u"1.0", .tableRow = 23},
        {.name = u"GPRSModemSettings", .version = u"1.0", .tableRow = 24},
        {.name = u"BrowserPreferences", .version = u"1.0", .tableRow = 25},
        {.name = u"BrowserPreferencesHidden", .version = u"1.0", .tableRow = 26},
        {.name = u"CameraSettings", .version = u"1.0", .tableRow = 27},
        {.name = u"StartupSettings", .version = u"1.0", .tableRow = 28},
        {.name = u"StartupSettingsHidden", .version = u"1.0", .tableRow = 29},
        {.name = u"ShutdownSettings", .version = u"1.0", .tableRow = 30},
        {.name = u"ShutdownSettingsHidden", .version = u"1.0", .tableRow = 31},
        {.name = u"ScreenSaver", .version = u"1.0", .tableRow = 32},
        {.name = u"BluetoothSettings", .version = u"1.0", .tableRow = 33},
        {.name = u"SpreloAppearanceSettings", .version = u"1.0", .tableRow = 34},
        {.name = u"OperatorLogo", .version = u"1.0", .tableRow = 35},
        {.name = u"CallSettings", .version = u"1.0", .tableRow = 36},
        {.name = u"CallSettingsHidden", .version = u"1.0", .tableRow = 37},
        {.name = u"ContactsSettings", .version = u"1.0", .tableRow = 38},
        {.name = u"CalculatorSettings", .version = u"1.0", .tableRow = 39},
        {.name = u"MiniDisplaySettings", .version = u"1.0", .tableRow = 40},
        {.name = u"DateTimeUiSettings", .version = u"2.0", .tableRow = 41},
    };

    HRESULT BackupDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                           const CStringW& streamName,
                           LONG flags);
    HRESULT RestoreDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                            const CStringW& streamName,
                            LONG flags);

    // The product configuration, obtained anew into the member.
    HRESULT GetConfiguration();
    // The phone's software version: its MCU software version text up to the first line feed.
    HRESULT GetVersionInfo(const CItemIdentity& item, CStringW& softwareVersion);

private:
    CComPtr<IKxConfigurationOfProduct> m_configuration;
};
