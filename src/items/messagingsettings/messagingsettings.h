// The messaging settings item: the messaging server's preprogrammed MMS destination
// addresses (row PreprogrammedMMSDestinationAddresses 1.0) and its postcard service
// addresses (row PostcardServiceAddresses 1.0), each a list of a title and an address. The
// messaging shortcuts service (vorn/vorn_messagingsettings) writes and reads the whole
// document in the item's stream and speaks with the server on the item's default stream;
// the item picks the list by its row and turns the service's statuses into its own codes
// (0x84103A02 to 0x84103A06). Any other row is refused with 0x841F0005.
#pragma once

#include "framework/dataitemclass.h"
#include "kxapi/moduleclasses.h"

class CVornMessaging;

class CMessagingSettings : public CDataItemClass<CMessagingSettings, &CLSID_MessagingSettings> {
public:
    static constexpr std::u16string_view kServedClass = u"CMessagingSettings";
    // Each row's data: whether it is the MMS shortcuts rather than the postcard list.
    using Row = ServedRow<bool>;
    static constexpr Row kServedRows[] = {
        {.name = u"PreprogrammedMMSDestinationAddresses", .version = u"1.0", .data = true, .tableRow = 46},
        {.name = u"PostcardServiceAddresses", .version = u"1.0", .data = false, .tableRow = 47},
    };
    HRESULT BackupDataItem(const Row& row, const CItemIdentity& item, IStorage* storage,
                           const CStringW& streamName, LONG flags);
    HRESULT RestoreDataItem(const Row& row, const CItemIdentity& item, IStorage* storage,
                            const CStringW& streamName, LONG flags);

private:
    enum class Direction { Backup, Restore };
    HRESULT Run(Direction direction, const Row& row, IStorage* storage, const CStringW& streamName);
    // The service's failure as the item's code, reported with the service's text.
    HRESULT ReportStatus(Direction direction, LONG status, CVornMessaging& service);
};
