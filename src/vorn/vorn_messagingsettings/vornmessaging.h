// The messaging shortcuts service: the phone messaging server's two lists, the preprogrammed
// MMS destination addresses (its MMS shortcuts) and the MMS postcard service addresses (its
// postcard shortcuts), moved between the phone and a SettingsData document in the item's
// stream. It is the one VORN service that speaks the generated messages of the server rather
// than TRAV messages, on the communication stream its caller passes, and it chooses the
// server's generation by the major ISI version the server reports:
//
//     15 and above   read CMessagingGetShortcutReq_015_000, write CMessagingSetShortcutReq
//     12 to 14       read CMessagingGetShortcutReq_000_000, write CMessagingSetShortcutReq
//     below 12       read CReadSettingsReq, write CWriteSettingsReq (the older namespace);
//                    a server that does not know the version query counts as 0.0
//
// The document, one per list (the postcard list below PostcardServiceAddresses):
//
//     <?xml version="1.0" encoding="UTF-8"?>
//     <SettingsData><PreprogrammedMMSDestinationAddresses Version="1.0">
//     	<Entry>
//     		<Title>Operator MMS</Title>
//     		<Address>+358401110000</Address>
//     	</Entry>
//     </PreprogrammedMMSDestinationAddresses></SettingsData>
//
// An empty list is an item element without entries. A restore accepts titles of at most 40
// and addresses of at most 60 characters, a request of at most 1024 bytes by the budget of
// its entries and at most one postcard; it passes over an entry without children and one whose
// title and address are both empty (the place-holder of an empty list in older documents),
// checks the whole document before anything is sent and sends the list in one request.
//
// Every operation answers 0 or a failure code; the error text begins with the operation's name.
#pragma once

#include <string>

#include "comm/stream.h"
#include "serverapi/messaging.h"
#include "serverapi/srvmessaging.h"
#include "trav/msgbase.h"
#include "vorn/uisettingsbase.h"

class CVornMessaging : public CMsgBase, public CVornUiSettingsBase {
public:
    explicit CVornMessaging(IDLogInterface* log);

    // `itemStream` is the item's IStream; `stream` the communication stream to the phone.
    LONG SavePreprogrammedDestinationAddresses(IUnknown* itemStream, Qel::Communication::CStream* stream);
    LONG SavePreprogrammedDestinationAddressesForMMSPostcards(IUnknown* itemStream, Qel::Communication::CStream* stream);
    LONG RestorePreprogrammedDestinationAddresses(IUnknown* itemStream, Qel::Communication::CStream* stream);
    LONG RestorePreprogrammedDestinationAddressesForMMSPostcards(IUnknown* itemStream, Qel::Communication::CStream* stream);

    // The server's version; a server that does not know the query gives 0.0.
    LONG VornGetServerISIVersion(Qel::Communication::CStream* stream, BYTE* major, BYTE* minor);
    // The newer forms check the answer's status (1) and take an answer whose transaction id
    // differs when its message id is the expected one; the older forms only exchange.
    LONG VornReadShortcuts(Qel::Communication::CStream* stream, Qel::ServerApi::SrvMessaging::CMessagingGetShortcutReq_000_000 request,
                           Qel::ServerApi::SrvMessaging::CMessagingGetShortcutResp& response);
    LONG VornReadShortcuts(Qel::Communication::CStream* stream, Qel::ServerApi::SrvMessaging::CMessagingGetShortcutReq_015_000 request,
                           Qel::ServerApi::SrvMessaging::CMessagingGetShortcutResp& response);
    LONG VornReadShortcuts(Qel::Communication::CStream* stream, Qel::ServerApi::Messaging::CReadSettingsReq request,
                           Qel::ServerApi::Messaging::CReadSettingsResp& response);
    LONG VornWriteShortcuts(Qel::Communication::CStream* stream, Qel::ServerApi::SrvMessaging::CMessagingSetShortcutReq request,
                            Qel::ServerApi::SrvMessaging::CMessagingSetShortcutResp& response);
    LONG VornWriteShortcuts(Qel::Communication::CStream* stream, Qel::ServerApi::Messaging::CWriteSettingsReq request,
                            Qel::ServerApi::Messaging::CWriteSettingsResp& response);

    // The setting labels of the two lists.
    const std::string& ShortcutsLabel() const { return m_shortcutsLabel; }
    const std::string& PostcardsLabel() const { return m_postcardsLabel; }

    // Runs `body` (answering a code) and turns what escapes it into a code: a standard
    // exception by the rule of TranslateException, anything else 0x840E0003.
    template <class Body>
    LONG Guarded(Body&& body)
    {
        return GuardedCall(m_pLog, std::forward<Body>(body));
    }

private:
    // The newer forms' exchange: the answer `replyId` with status 1, or the read or write
    // failure with `failureText`.
    template <class Request, class Response>
    LONG NewerExchange(Qel::Communication::CStream* stream, Request& request, Response& response, BYTE replyId,
                       const char* failureText);
    LONG OlderExchange(Qel::Communication::CStream* stream, Qel::Communication::CMessageInterface& request,
                       Qel::Communication::CMessageInterface& response);

    std::string m_shortcutsLabel;
    std::string m_postcardsLabel;
};
