// The message base of every TRAV message class: the request, response and receive records,
// the UTID counter, the time-out and a communication stream of its own ("MessageBase"),
// opened on the link's IKvtConnection. A message class fills the request record, runs one
// exchange and reads the reply from the response record.
//
// CMsgBase is a virtual base of the message classes (and CErrBase one of CMsgBase), so one
// object holds one stream, one set of records, one UTID counter and one error holder,
// however many message classes it combines. The most-derived class constructs both.
//
// Failures take two routes. A failed condition (a missing record or stream, a request too
// long) raises Qel::CHrUnhandledException to the caller. A failed step (the stream's, or a
// step of the base) is recorded: the holder's text becomes the step's text, ";" and the
// status in hex; the code becomes the status; the status is returned.
#pragma once

#include <memory>
#include <vector>

#include "base/exceptions.h"
#include "comm/messages.h"
#include "comm/stream.h"
#include "platform/comptr.h"
#include "platform/sync.h"
#include "trav/errbase.h"
#include "trav/travrecord.h"
#include "trav/travstatus.h"

struct IDLogInterface;

// Answers whether `received` is the reply; `expected` is the response record.
using TravFilter = bool (*)(const TravMessage* received, const TravMessage* expected);

// The resource.
bool TravMsgTypeCheck(const TravMessage* received, const TravMessage* expected);
// The resource, data bytes 0 (UTID) and 1 (message id).
bool TravMsgData12Check(const TravMessage* received, const TravMessage* expected);
// The resource, data bytes 0, 1 and 2.
bool TravMsgData123Check(const TravMessage* received, const TravMessage* expected);

// The KVT text of a TRAV or communication-library status ("case: default, unknown KVT error
// code" for any other); at most 38 characters.
const char* TravErrorText(LONG code);

class CMsgBase : public virtual CErrBase {
public:
    explicit CMsgBase(IDLogInterface* log);
    ~CMsgBase() override;
    CMsgBase(const CMsgBase&) = delete;
    CMsgBase& operator=(const CMsgBase&) = delete;

    virtual LONG GetTimeout(WORD* seconds);
    // Applies to the following exchanges, and to the stream's time-outs when it exists.
    virtual LONG SetTimeout(WORD seconds);
    // Opens the object's own stream on `connection` (the link's IKvtConnection); null closes it.
    virtual LONG SetIKvtConnection(IUnknown* connection);
    // Replaces the response or request record by the caller's, which the object never frees.
    virtual LONG SetRespMessagePtr(TravMessage* record);
    virtual LONG SetSendMessagePtr(TravMessage* record);

    virtual LONG SendTravMsg();
    // Reads one frame that has already arrived into the receive record.
    virtual LONG ReceiveTravMsg();
    virtual LONG WaitTravMsgNoCheck();
    // Waits for the reply that passes `filter` (null: the first frame) within the time-out.
    virtual LONG WaitTravMsg(TravFilter filter);
    virtual LONG WaitTravMsgData12Check();
    virtual LONG IoTravMsgTypeCheck();
    // Sends the request and waits for its reply: the form nearly every message uses.
    virtual LONG IoTravMsgData12Check();
    virtual LONG IoTravMsg(TravFilter filter);
    virtual LONG IoTravMsgData123Check();
    // Reads one frame within `milliseconds` into the receive record.
    virtual LONG WaitTravMsg32(DWORD milliseconds);
    // Copies the KVT text of `code` into `text` (39 bytes at least); nothing for null.
    virtual void GetTravErrorInfoString(LONG code, char* text);

    // The resource of the server that sent the last reply.
    LONG GetLastResponseMsgFunction(WORD* resource);

protected:
    // The common header of a request to `resource` and of its expected reply: devices,
    // objects, resource, and data byte 0 of both the next UTID. Message classes call it first.
    void InitRecords(WORD resource);
    // Writes the message ids into data byte 1 of the request and of the expected reply.
    void SetMessageIds(BYTE requestId, BYTE responseId);

    BYTE m_byUtid = 0;
    TravMessage* m_pResponseTravMsg = nullptr;
    TravMessage* m_pSendTravMsg = nullptr;
    TravMessage* m_pReceiveTravMsg = nullptr;
    CComPtr<IUnknown> m_pConnection;
    WORD m_wTimeout = 5;
    BYTE m_byOwnObject = 1;
    bool m_bSendTravMsgSupplied = false;
    bool m_bResponseTravMsgSupplied = false;
    std::unique_ptr<Qel::Communication::CStream> m_pQelCommunication;
    Qel::Communication::CPhoNetMessage m_PhoNetMessage;
    CRITICAL_SECTION m_csMsg;
    IDLogInterface* m_pLog;

private:
    LONG ReplaceRecord(TravMessage*& slot, std::unique_ptr<TravMessage>& own, bool& supplied, TravMessage* record,
                       const char* nullText);
    // Records a failed step: text "<step>;<status>", code the status; answers the status.
    LONG RecordStep(const char* stepText, LONG status);
    // Sends, then waits with `filter`; `operation` names the form in the failure texts.
    LONG Exchange(const char* operation, TravFilter filter, SourcePosition where = {});
    void SetStreamTimeouts(DWORD milliseconds);
    // One frame as received, waited for with the receive time-out (and the send time-out
    // too when asked) set to `milliseconds`, both set back afterwards; a failure is raised.
    std::vector<BYTE> WaitFrame(const char* operation, DWORD milliseconds, bool sendTimeoutToo);
    // The frame (at least its header) into the receive record; 0x80042003 when its length
    // field leaves no room for the UTID and the message id or claims more bytes than it holds.
    LONG Unpack(const std::vector<BYTE>& frame);

    std::unique_ptr<TravMessage> m_ownSend;
    std::unique_ptr<TravMessage> m_ownResponse;
    std::unique_ptr<TravMessage> m_ownReceive;
};
