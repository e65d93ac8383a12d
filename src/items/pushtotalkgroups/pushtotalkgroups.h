// The PushToTalkGroups item (row PushToTalkGroups 1.0): the push-to-talk groups of the
// phone's phonebook (memory 0x18), moved by the phonebook service on a message stream of its
// own, which also writes and reads the whole document of the item's stream
// (vorn/vorn_phonebook/pushtotalkgroups.cpp gives the form). The service's failures become
// the item's codes 0x841F3100 to 0x841F3102 or the shared document codes.
#pragma once

#include "framework/dataitemclass.h"
#include "kxapi/moduleclasses.h"

class CVornPhoneBook;

class CPushToTalkGroups : public CDataItemClass<CPushToTalkGroups, &CLSID_PushToTalkGroups> {
public:
    static constexpr std::u16string_view kServedClass = u"CPushToTalkGroups";
    static constexpr ServedRow<> kServedRows[] = {{.name = u"PushToTalkGroups", .version = u"1.0", .tableRow = 42}};
    HRESULT BackupDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                           const CStringW& streamName, LONG flags);
    HRESULT RestoreDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                            const CStringW& streamName, LONG flags);

private:
    // Hands the link's IKvtConnection to the service's message streams (0x841F0006 reported
    // when it offers none).
    HRESULT ConnectService(CVornPhoneBook& service);
    // The service's failure `status` as the item's code, reported.
    HRESULT ReportStatus(const CItemIdentity& item, const char16_t* method, LONG status, CVornPhoneBook& service);
};
