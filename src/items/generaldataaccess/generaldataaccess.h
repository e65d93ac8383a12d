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
    HRESULT BackupDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG flags);
    HRESULT RestoreDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG flags);

    // The product configuration, obtained anew into the member.
    HRESULT GetConfiguration();
    // The phone's software version: its MCU software version text up to the first line feed.
    HRESULT GetVersionInfo(const CItemIdentity& item, CStringW& softwareVersion);

private:
    // One of the twenty rows of the component table that name this class.
    static bool IsServed(const CItemIdentity& item);
    HRESULT RefuseUnserved(const CItemIdentity& item);

    CComPtr<IKxConfigurationOfProduct> m_configuration;
};
