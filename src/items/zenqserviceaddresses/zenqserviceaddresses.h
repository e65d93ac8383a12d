// The ZenqServiceAddresses item: the one service-address entry of the phone's contact-service
// server, a title and an address (at most 21 characters), with its rank and contact id from
// item version 1.1 on. The item version follows the server's: 1.0 for a server below 3, 1.1
// from 3 on. The document:
//
//     <SettingsData><ZenqServiceAddresses Version="1.1"><Entry><Title>Zenq Care</Title>
//       <Address>+358401234567</Address><Rank>2</Rank><CcId>7</CcId></Entry>
//     </ZenqServiceAddresses></SettingsData>
#pragma once

#include <string>

#include "framework/dataitemclass.h"
#include "kxapi/moduleclasses.h"

namespace Qel::Communication {
class CMessageInterface;
}

class CZenqServiceAddresses : public CDataItemClass<CZenqServiceAddresses, &CLSID_ZenqServiceAddresses> {
public:
    struct ServiceRecord {
        std::u16string title;
        std::u16string address;
        DWORD rank = 0;  // version 1.1
        DWORD ccId = 0;  // version 1.1
    };

    // Each row's data: whether its layout has the rank and the contact id.
    using Row = ServedRow<bool>;
    static constexpr std::u16string_view kServedClass = u"CZenqServiceAddresses v1.0";
    static constexpr Row kServedRows[] = {
        {.name = u"ZenqServiceAddresses", .version = u"1.0", .data = false, .tableRow = 48},
        {.name = u"ZenqServiceAddresses", .version = u"1.1", .data = true, .tableRow = 49},
    };
    HRESULT BackupDataItem(const Row& row, const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                           LONG flags);
    HRESULT RestoreDataItem(const Row& row, const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                            LONG flags);

    HRESULT WriteXmlFile(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, const ServiceRecord& record);
    HRESULT ReadXmlFile(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, ServiceRecord& record);
    // S_OK for status 0; otherwise the status's error, reported with the exchange.
    HRESULT CheckServerStatus(DWORD status, Qel::Communication::CMessageInterface& request,
                              Qel::Communication::CMessageInterface& response);

private:
    // The server's major ISI version, asked of it.
    DWORD ServerMajor();
};
