// The MyPresence item (row MyPresence 1.0): the user's presence records of the phone's
// phonebook, through the presence service on a message stream of its own, stored as the INI
// section "MyPresence" in the item stream's SettingsData envelope (vorn/vorn_mypresence gives
// the form). The service's statuses become the item's codes 0x84102602 to 0x84102608.
#pragma once

#include "framework/dataitemclass.h"
#include "kxapi/moduleclasses.h"

class CVornMyPresence;

class CMyPresence : public CDataItemClass<CMyPresence, &CLSID_MyPresence> {
public:
    static constexpr std::u16string_view kServedClass = u"CMyPresence";
    static constexpr ServedRow<> kServedRows[] = {{.name = u"MyPresence", .version = u"1.0", .tableRow = 50}};
    HRESULT BackupDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                           const CStringW& streamName, LONG flags);
    HRESULT RestoreDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                            const CStringW& streamName, LONG flags);

private:
    // The service's failure as the item's code, reported with the service's text.
    HRESULT ReportStatus(LONG status, CVornMyPresence& service);
};
