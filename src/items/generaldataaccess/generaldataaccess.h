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
#include "kxapi/registry.h"

class CGeneralDataAccess : public CDataItemClass<CGeneralDataAccess, &CLSID_GeneralDataAccess> {
public:
    static constexpr std::u16string_view kServedClass = u"CGeneralDataAccess";
    static constexpr ServedRow<> kServedRows[] = {
        {u"PushToTalkSettings", u"1.0"},
        {u"StaticMenuSettings", u"1.0"},
        {u"GPRSModemSettings", u"1.0"},
        {u"BrowserPreferences", u"1.0"},
        {u"BrowserPreferencesHidden", u"1.0"},
        {u"CameraSettings", u"1.0"},
        {u"StartupSettings", u"1.0"},
        {u"StartupSettingsHidden", u"1.0"},
        {u"ShutdownSettings", u"1.0"},
        {u"ShutdownSettingsHidden", u"1.0"},
        {u"ScreenSaver", u"1.0"},
        {u"BluetoothSettings", u"1.0"},
        {u"SpreloAppearanceSettings", u"1.0"},
        {u"OperatorLogo", u"1.0"},
        {u"CallSettings", u"1.0"},
        {u"CallSettingsHidden", u"1.0"},
        {u"ContactsSettings", u"1.0"},
        {u"CalculatorSettings", u"1.0"},
        {u"MiniDisplaySettings", u"1.0"},
        {u"DateTimeUiSettings", u"2.0"},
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
