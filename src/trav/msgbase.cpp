#include "trav/msgbase.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "base/exceptions.h"
#include "base/log.h"
#include "platform/clock.h"
#include "platform/unknown.h"

namespace {

using Qel::Communication::CPhoNetMessage;
using Qel::Communication::CStream;

constexpr WORD kNeutralRequestResource = 0xD1;
constexpr WORD kNeutralResponseResource = 0xD2;
constexpr WORD kNeutralDataLength = 3000;
constexpr WORD kHostDevice = 0x10;
// Room for the largest frame a record holds: a read reply of 1024 bytes and its fields does
// not fit 1024 bytes.
constexpr DWORD kReceiveHeapSize = 8 + TRAV_DATA_MAX_LEN;
constexpr BYTE kCommonMessage = 0xF0;
constexpr BYTE kNotAuthenticated = 0x17;

struct KvtText {
    DWORD code;
    const char* text;
};
constexpr KvtText kKvtTexts[] = {
    {0, "OK"},
    {0x80042002, "KVT,'Windows resource creation failed'"},
    {0x80042003, "KVT,'Too short buffer'"},
    {0x80042004, "KVT,'Already initialized'"},
    {0x80042005, "KVT,'Not initialized'"},
    {0x80042006, "KVT,'No message'"},
    {0x8004200A, "KVT,'Invalid key value'"},
    {0x80042018, "KVT,DRIVER 'not initialized'"},
    {0x8004201A, "KVT,DRIVER 'max. connection'"},
    {0x8004201C, "KVT,DRIVER 'registration failed'"},
    {0x80042021, "KVT,DRIVER 'too long message'"},
    {0x84009403, "KVT,'Necessary key word missing'"},
    {0x84009404, "KVT,DRIVER 'init failed'"},
    {0x84009406, "KVT,DRIVER 'not supported'"},
    {0x84009409, "KVT,'Connection not open'"},
    {0x8400940B, "KVT,'Timeout'"},
    {0x8400940C, "KVT,DRIVER 'invalid message type'"},
    {0x84009410, "KVT,'No advice connection'"},
    {0x84009411, "KVT,'Advice limit'"},
    {0x84009414, "KVT,'Connection already open'"},
    {0x84009427, "KVT,DRIVER 'message send failed'"},
    {0x84009428, "KVT,DRIVER 'message receive failed'"},
};

// An exception of the message base with a text of its own: what failed and where.
template <class Base>
class CWithText : public Base {
public:
    CWithText(std::string text, const SourcePosition& where, HRESULT hr) : Base(where, hr), m_text(std::move(text)) {}
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
};

// "CMsgBase::<operation>:'<word>'", or nothing without an operation.
std::string Named(const char* operation, const char* word)
{
    return operation ? std::string("CMsgBase::") + operation + ":'" + word + "'" : std::string();
}

// A failed condition: raised to the caller, never recorded.
void Require(bool condition, HRESULT hr, const char* operation, const char* what, SourcePosition where = {})
{
    if (!condition)
        throw CWithText<Qel::CHrUnhandledException>(Named(operation, what) + where.Text(), where, hr);
}

// A failed step: raised, and recorded by the operation that runs it.
void CheckStep(HRESULT hr, const char* operation, const char* word, SourcePosition where = {})
{
    if (FAILED(hr))
        throw CWithText<Qel::CHrException>(Named(operation, word) + where.Text(), where, hr);
}

bool DataBytesEqual(const TravMessage* received, const TravMessage* expected, std::size_t count)
{
    // A byte the received frame does not hold cannot match, whatever the record holds there.
    return received->wDataLength >= count && std::equal(received->abyData, received->abyData + count, expected->abyData);
}

bool IsNotAuthenticatedReply(const TravMessage& frame)
{
    return frame.wDataLength >= 3 && frame.abyData[1] == kCommonMessage && frame.abyData[2] == kNotAuthenticated;
}

}  // namespace

bool TravMsgTypeCheck(const TravMessage* received, const TravMessage* expected)
{
    return received->wResource == expected->wResource;
}

bool TravMsgData12Check(const TravMessage* received, const TravMessage* expected)
{
    return TravMsgTypeCheck(received, expected) && DataBytesEqual(received, expected, 2);
}

bool TravMsgData123Check(const TravMessage* received, const TravMessage* expected)
{
    return TravMsgTypeCheck(received, expected) && DataBytesEqual(received, expected, 3);
}

const char* TravErrorText(LONG code)
{
    for (const KvtText& entry : kKvtTexts)
        if (static_cast<LONG>(entry.code) == code)
            return entry.text;
    return "case: default, unknown KVT error code";
}

CMsgBase::CMsgBase(IDLogInterface* log)
    : m_PhoNetMessage(log),
      m_pLog(log),
      m_ownSend(TravMessage::ZeroedOnDemand()),
      m_ownResponse(TravMessage::ZeroedOnDemand()),
      m_ownReceive(TravMessage::ZeroedOnDemand())
{
    InitializeCriticalSection(&m_csMsg);
    m_pSendTravMsg = m_ownSend.get();
    m_pResponseTravMsg = m_ownResponse.get();
    m_pReceiveTravMsg = m_ownReceive.get();

    m_pSendTravMsg->wSenderDevice = kHostDevice;
    m_pSendTravMsg->wResource = kNeutralRequestResource;
    m_pSendTravMsg->wDataLength = kNeutralDataLength;
    m_pSendTravMsg->wSenderObject = 1;
    m_pSendTravMsg->abyData[1] = 0x03;
    m_pResponseTravMsg->wResource = kNeutralResponseResource;
}

CMsgBase::~CMsgBase()
{
    m_pQelCommunication.reset();
    DeleteCriticalSection(&m_csMsg);
}

LONG CMsgBase::GetTimeout(WORD* seconds)
{
    CScopeTracer trace("CMsgBase::GetTimeout", m_pLog);
    if (seconds)
        *seconds = m_wTimeout;
    return TRAV_OK;
}

LONG CMsgBase::SetTimeout(WORD seconds)
{
    CScopeTracer trace("CMsgBase::SetTimeout", m_pLog);
    CHandleCriticalsection lock(m_csMsg);
    m_wTimeout = seconds;
    if (m_pQelCommunication)
        SetStreamTimeouts(DWORD{seconds} * 1000);
    return TRAV_OK;
}

void CMsgBase::SetStreamTimeouts(DWORD milliseconds)
{
    m_pQelCommunication->SetTimeout(CStream::kSendTimeout, milliseconds);
    m_pQelCommunication->SetTimeout(CStream::kReceiveTimeout, milliseconds);
}

LONG CMsgBase::RecordStep(const char* stepText, LONG status) { return Refuse(status, "%s;%0lX", stepText, status); }

LONG CMsgBase::SetIKvtConnection(IUnknown* connection)
{
    m_pQelCommunication.reset();
    m_pConnection = connection;
    if (!connection)
        return TRAV_OK;
    try {
        CComPtr<IUnknown> unknown;
        CheckStep(connection->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), "SetIKvtConnection",
                  "QueryInterface");
        m_pQelCommunication = std::make_unique<CStream>(unknown, u"MessageBase", m_pLog, kReceiveHeapSize, 1);
        Require(m_pQelCommunication != nullptr, E_POINTER, "SetIKvtConnection", "m_pQelCommunication==NULL");
        const DWORD milliseconds = DWORD{m_wTimeout} * 1000;
        CheckStep(m_pQelCommunication->SetTimeout(CStream::kSendTimeout, milliseconds), "SetIKvtConnection", "SetTimeout");
        CheckStep(m_pQelCommunication->SetTimeout(CStream::kReceiveTimeout, milliseconds), "SetIKvtConnection", "SetTimeout");
        return TRAV_OK;
    } catch (const Qel::CHrException& e) {
        m_pQelCommunication.reset();  // a stream without its time-outs is not the object's
        return RecordStep(e.what(), e.GetHResult());
    }
}

LONG CMsgBase::ReplaceRecord(TravMessage*& slot, std::unique_ptr<TravMessage>& own, bool& supplied,
                             TravMessage* record, const char* nullText)
{
    CHandleCriticalsection lock(m_csMsg);
    own.reset();
    slot = record;
    supplied = record != nullptr;
    if (!record)
        return Refuse(TravStatus::InvalidKeyValue, "%s", nullText);
    return TRAV_OK;
}

LONG CMsgBase::SetRespMessagePtr(TravMessage* record)
{
    CScopeTracer trace("CMsgBase::SetRespMessagePtr", m_pLog);
    return ReplaceRecord(m_pResponseTravMsg, m_ownResponse, m_bResponseTravMsgSupplied, record,
                         "SetRespMessagePtr:pRespTravMsg==NULL;");
}

LONG CMsgBase::SetSendMessagePtr(TravMessage* record)
{
    CScopeTracer trace("CMsgBase::SetSendMessagePtr", m_pLog);
    return ReplaceRecord(m_pSendTravMsg, m_ownSend, m_bSendTravMsgSupplied, record, "SetSendMessagePtr:pSendTravMsg==NULL;");
}

LONG CMsgBase::SendTravMsg()
{
    Require(m_pSendTravMsg != nullptr, E_POINTER, "SendTravMsg", "m_pSendTravMsg==NULL");
    Require(m_pQelCommunication != nullptr, E_POINTER, "SendTravMsg", "m_pQelCommunication==NULL");
    TravMessage& request = *m_pSendTravMsg;
    if (request.wDataLength > kTravMaxRequestData) {
        const SourcePosition where;  // first in the text, as this check reports it
        throw CWithText<Qel::CHrUnhandledException>(
            where.Text() + ": Error: \"CMsgBase::SendTravMsg:'dwLength > TRAV_DATA_MAX_LEN-2'\"", where, E_INVALIDARG);
    }
    try {
        m_PhoNetMessage.Reset();
        const WORD header[] = {request.wMedia, request.wReceiverDevice, request.wSenderDevice, request.wResource};
        for (DWORD i = 0; i < 4; ++i)
            m_PhoNetMessage.SetHeaderByte(i, static_cast<BYTE>(header[i]));
        m_PhoNetMessage.SetHeaderByte(6, static_cast<BYTE>(request.wReceiverObject));
        m_PhoNetMessage.SetHeaderByte(7, static_cast<BYTE>(request.wSenderObject));
        request.Reach(request.wDataLength);
        m_PhoNetMessage.SetPayload(request.abyData, request.wDataLength);
        DWORD reserved = 0;
        CheckStep(m_pQelCommunication->Send(m_PhoNetMessage, &reserved), nullptr, nullptr);
        return TRAV_OK;
    } catch (const Qel::CHrException& e) {
        return RecordStep(e.what(), e.GetHResult());
    }
}

std::vector<BYTE> CMsgBase::WaitFrame(const char* operation, DWORD milliseconds, bool sendTimeoutToo)
{
    Qel::Communication::CMessage frame(Qel::Communication::MessageType::Raw, m_pLog);  // its bytes as received
    HRESULT set = m_pQelCommunication->SetTimeout(CStream::kReceiveTimeout, milliseconds);
    if (sendTimeoutToo && SUCCEEDED(set))
        set = m_pQelCommunication->SetTimeout(CStream::kSendTimeout, milliseconds);
    const HRESULT waited = SUCCEEDED(set) ? m_pQelCommunication->Wait(frame) : S_OK;
    SetStreamTimeouts(DWORD{m_wTimeout} * 1000);
    CheckStep(set, operation, "SetTimeout");
    CheckStep(waited, operation, "Wait");
    return *frame.GetData();
}

LONG CMsgBase::Unpack(const std::vector<BYTE>& frame)
{
    const std::size_t wireLength = std::size_t{frame[4]} << 8 | frame[5];
    // The data length is the wire length minus 2. It must hold the UTID and the message id,
    // and claim no more than came.
    if (wireLength < 2 + travdata::kFirstField || wireLength - 2 > frame.size() - 8)
        return TravStatus::TooShortBuffer;
    TravMessage& record = *m_pReceiveTravMsg;
    record.wMedia = frame[0];
    record.wReceiverDevice = frame[1];
    record.wSenderDevice = frame[2];
    record.wResource = frame[3];
    record.wReceiverObject = frame[6];
    record.wSenderObject = frame[7];
    record.wDataLength = static_cast<WORD>(std::min(wireLength - 2, TRAV_DATA_MAX_LEN));
    std::copy_n(frame.begin() + 8, record.wDataLength, record.Overwrite(0, record.wDataLength));
    return TRAV_OK;
}

LONG CMsgBase::WaitTravMsg32(DWORD milliseconds)
{
    CScopeTracer trace("CMsgBase::WaitTravMsg32", m_pLog);
    Require(m_pResponseTravMsg != nullptr, E_POINTER, "WaitTravMsg32", "m_pResponseTravMsg==NULL");
    Require(m_pQelCommunication != nullptr, E_POINTER, "WaitTravMsg32", "m_pQelCommunication==NULL");
    try {
        const std::vector<BYTE> frame = WaitFrame("WaitTravMsg32", milliseconds, true);
        if (frame.size() < 8)
            return E_FAIL;
        CheckStep(Unpack(frame), "WaitTravMsg32", "Length");
        return TRAV_OK;
    } catch (const Qel::CHrException& e) {
        return RecordStep(e.what(), e.GetHResult());
    }
}

LONG CMsgBase::ReceiveTravMsg()
{
    CScopeTracer trace("CMsgBase::ReceiveTravMsg", m_pLog);
    Require(m_pResponseTravMsg != nullptr, E_POINTER, "ReceiveTravMsg", "m_pResponseTravMsg==NULL");
    Require(m_pQelCommunication != nullptr, E_POINTER, "ReceiveTravMsg", "m_pQelCommunication==NULL");
    try {
        const std::vector<BYTE> frame = WaitFrame(nullptr, 0, false);
        Require(frame.size() > 8, E_FAIL, nullptr, nullptr);
        CheckStep(Unpack(frame), "ReceiveTravMsg", "Length");
        return TRAV_OK;
    } catch (const Qel::CHrException& e) {
        return RecordStep(e.what(), e.GetHResult());
    }
}

LONG CMsgBase::WaitTravMsg(TravFilter filter)
{
    CScopeTracer trace("CMsgBase::WaitTravMsg", m_pLog);
    Require(m_pResponseTravMsg != nullptr, E_POINTER, "WaitTravMsg", "m_pResponseTravMsg==NULL");
    const std::string stepText = "CMsgBase::WaitTravMsg:'NO message';" + SourcePosition().Text();
    const DWORD start = GetTickCount();
    const DWORD budget = DWORD{m_wTimeout} * 1000;
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= budget)
            return RecordStep(stepText.c_str(), TravStatus::NoMessage);
        if (const LONG status = WaitTravMsg32(budget - elapsed); status < 0)
            return RecordStep(stepText.c_str(), status);
        const TravMessage& received = *m_pReceiveTravMsg;
        // The refusal for want of authentication ends the wait, when it answers this request.
        if (IsNotAuthenticatedReply(received) && TravMsgTypeCheck(&received, m_pResponseTravMsg) &&
            DataBytesEqual(&received, m_pResponseTravMsg, 1)) {
            SetErrorCode(TravStatus::NotAuthenticated);
            return TravStatus::NotAuthenticated;
        }
        if (!filter || filter(&received, m_pResponseTravMsg)) {
            CHandleCriticalsection lock(m_csMsg);
            TravMessage& response = *m_pResponseTravMsg;
            response.wMedia = received.wMedia;
            response.wReceiverDevice = received.wReceiverDevice;
            response.wSenderDevice = received.wSenderDevice;
            response.wResource = received.wResource;
            response.wDataLength = received.wDataLength;
            response.wReceiverObject = received.wReceiverObject;
            response.wSenderObject = received.wSenderObject;
            std::copy_n(received.abyData, received.wDataLength, response.Overwrite(0, received.wDataLength));
            return TRAV_OK;
        }
    }
}

LONG CMsgBase::WaitTravMsgNoCheck()
{
    CScopeTracer trace("CMsgBase::WaitTravMsgNoCheck", m_pLog);
    return WaitTravMsg(nullptr);
}

LONG CMsgBase::WaitTravMsgData12Check()
{
    CScopeTracer trace("CMsgBase::WaitTravMsgData12Check", m_pLog);
    return WaitTravMsg(TravMsgData12Check);
}

LONG CMsgBase::Exchange(const char* operation, TravFilter filter, SourcePosition where)
{
    Require(m_pResponseTravMsg != nullptr, E_POINTER, operation, "m_pResponseTravMsg==NULL");
    Require(m_pQelCommunication != nullptr, E_POINTER, nullptr, nullptr);
    if (const LONG status = SendTravMsg(); status < 0) {
        std::string text = where.Text();
        if (std::string_view(operation) == "IoTravMsg")  // the one form that names its send step
            text += ": Error: \"CMsgBase::IoTravMsg, Send failed'\"";
        return RecordStep(text.c_str(), status);
    }
    if (const LONG status = WaitTravMsg(filter); status < 0)
        return RecordStep(where.Text().c_str(), status);
    return TRAV_OK;
}

LONG CMsgBase::IoTravMsgTypeCheck()
{
    CScopeTracer trace("CMsgBase::IoTravMsgTypeCheck", m_pLog);
    return Exchange("IoTravMsgTypeCheck", TravMsgTypeCheck);
}

LONG CMsgBase::IoTravMsgData12Check() { return Exchange("IoTravMsgData12Check", TravMsgData12Check); }

LONG CMsgBase::IoTravMsg(TravFilter filter)
{
    CScopeTracer trace("CMsgBase::IoTravMsg", m_pLog);
    return Exchange("IoTravMsg", filter);
}

LONG CMsgBase::IoTravMsgData123Check()
{
    CScopeTracer trace("CMsgBase::IoTravMsgData123Check", m_pLog);
    return Exchange("IoTravMsgData123Check", TravMsgData123Check);
}

void CMsgBase::GetTravErrorInfoString(LONG code, char* text)
{
    CScopeTracer trace("CMsgBase::GetTravErrorInfoString", m_pLog);
    if (text)
        std::strcpy(text, TravErrorText(code));
}

LONG CMsgBase::GetLastResponseMsgFunction(WORD* resource)
{
    if (!m_pSendTravMsg)
        return Refuse(TravStatus::NotInitialized, "GetLastReceivedMsgFunction,m_pSendTravMsg==NULL;");
    if (!resource)
        return Refuse(TravStatus::InvalidKeyValue, "GetLastReceivedMsgFunction,pwPNFunction==NULL;");
    if (!m_pResponseTravMsg)
        return TravStatus::NotInitialized;
    *resource = m_pResponseTravMsg->wResource;
    return TRAV_OK;
}

void CMsgBase::InitRecords(WORD resource)
{
    Require(m_pSendTravMsg != nullptr, E_POINTER, "InitTravMsg", "m_pSendTravMsg==NULL");
    Require(m_pResponseTravMsg != nullptr, E_POINTER, "InitTravMsg", "m_pResponseTravMsg==NULL");
    TravMessage& request = *m_pSendTravMsg;
    request.wMedia = 0;
    request.wReceiverDevice = 0;
    request.wSenderDevice = kHostDevice;
    request.wReceiverObject = 0;
    request.wSenderObject = m_byOwnObject;
    request.wResource = resource;
    m_pResponseTravMsg->wResource = resource;
    request.abyData[travdata::kUtid] = m_byUtid;
    m_pResponseTravMsg->abyData[travdata::kUtid] = m_byUtid;
    ++m_byUtid;
}

void CMsgBase::SetMessageIds(BYTE requestId, BYTE responseId)
{
    m_pSendTravMsg->abyData[travdata::kMessageId] = requestId;
    m_pResponseTravMsg->abyData[travdata::kMessageId] = responseId;
}
