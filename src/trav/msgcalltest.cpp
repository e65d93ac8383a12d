#include "trav/msgcalltest.h"

#include <algorithm>
#include <map>
#include <string>

namespace {

constexpr LONG kBad = TravStatus::InvalidKeyValue;
constexpr LONG kShort = TravStatus::TooShortBuffer;
constexpr LONG kWrongReply = TravStatus::NoMessage;

// Vask3.5 message ids.
constexpr BYTE kCreateRequest = 0x01;
constexpr BYTE kAnswerRequest = 0x06;
constexpr BYTE kReleaseRequest = 0x08;
constexpr BYTE kReleaseReply = 0x09;
constexpr BYTE kStatusRequest = 0x20;
constexpr BYTE kStatusReply = 0x21;
constexpr BYTE kNumberGetRequest = 0x74;
constexpr BYTE kNumberGetReply = 0x75;
constexpr BYTE kNumberSetRequest = 0x77;
constexpr BYTE kNumberSetReply = 0x78;
constexpr BYTE kModeRequest = 0x80;
constexpr BYTE kModeAccepted = 0x81;
constexpr BYTE kModeRefused = 0x82;
constexpr BYTE kCallSubBlock = 0x03;
constexpr BYTE kOtherCallSubBlock = 0x0B;
// The reply lengths of the layouts (msgcalltest.h).
constexpr std::size_t kShortReply = 4;
constexpr std::size_t kTerminatedReply = 6;
constexpr std::size_t kCallSubBlockEnd = 8;

// Modem call server.
constexpr BYTE kModemReadRequest = 0x26;
constexpr BYTE kModemReadReply = 0x27;
constexpr BYTE kModemModifyRequest = 0x24;
constexpr BYTE kModemModifyReply = 0x25;
constexpr BYTE kNumberSubBlock = 0x14;
constexpr BYTE kCategoryReplySubBlock = 0x1B;
constexpr BYTE kCategoryRequestSubBlock = 0x4C;
constexpr BYTE kSkippedSubBlock = 0x08;
constexpr std::size_t kNumberHeader = 8;
constexpr std::size_t kCategorySize = 8;
constexpr std::size_t kFirstSubBlock = 4;
constexpr std::size_t kMaxSubBlock = 0xFF;  // its length is one byte

// Quiro call server.
constexpr BYTE kQuiroWriteRequest = 0x63;
constexpr BYTE kQuiroWriteReply = 0x64;
constexpr BYTE kQuiroReadRequest = 0x65;
constexpr BYTE kQuiroReadReply = 0x66;
constexpr std::size_t kCodeInfoHeader = 6;

}  // namespace

// ---- Vask3.5 ---------------------------------------------------------------------------

bool CMsgCallTest35::CallResponseFilter(const TravMessage* received, const TravMessage* expected)
{
    if (!received || !expected || received->wResource != expected->wResource || received->wDataLength < 2)
        return false;
    const BYTE id = received->abyData[1];
    return received->abyData[0] == expected->abyData[0] &&
           (id == expected->abyData[1] || id == expected->abyData[2] || id == expected->abyData[3]);
}

void CMsgCallTest35::FlushReceived()
{
    // Dropping frames is no failure of the operation that follows: the error state stays.
    const LONG code = GetErrorCode();
    const std::string text = GetErrorText();
    try {
        for (int dropped = 0; dropped < 256 && ReceiveTravMsg() == TRAV_OK; ++dropped) {
        }
    } catch (const Qel::CException&) {
        // A frame that is no message ends the flush; the exchange that follows reports.
    }
    SetError("%s", text.c_str());
    SetErrorCode(code);
}

void CMsgCallTest35::InitTravMsg(std::initializer_list<BYTE> request, std::initializer_list<BYTE> replyIds, WORD resource)
{
    // Every request of this server carries UTID 0, and so do the replies it waits for.
    m_byUtid = 0;
    InitRecords(resource);
    m_byUtid = 0;
    if (request.size() > 0) {
        std::copy(request.begin(), request.end(), m_pSendTravMsg->Overwrite(travdata::kMessageId, request.size()));
        m_pSendTravMsg->wDataLength = static_cast<WORD>(request.size() + 1);
    }
    BYTE* expected = m_pResponseTravMsg->abyData;
    for (std::size_t i = 0; i < 3; ++i)
        expected[1 + i] = replyIds.size() == 0 ? 0 : *(replyIds.begin() + std::min(i, replyIds.size() - 1));
}

LONG CMsgCallTest35::RequireReply(const char* operation, std::size_t length)
{
    if (m_pResponseTravMsg->wDataLength >= length)
        return TRAV_OK;
    return Refuse(kShort, "CMsgCallTest35::%s reply too short;MSG=0x%x", operation, kShort);
}

LONG CMsgCallTest35::MsgCallCreate(BYTE mode, const char16_t* number)
{
    if (!number)
        return Refuse(kBad, "CMsgCallTest35::MsgCallCreate 'NULL pointer';MSG=0x%x", kBad);
    const std::u16string_view text(number);
    if (text.size() > kMaxCharacters)
        return Refuse(kBad, "CMsgCallTest35::MsgCallCreate 'String too long';MSG=0x%x", kBad);
    FlushReceived();
    InitTravMsg({kCreateRequest}, {kCallCreated, kCallTerminated});
    CTravWriter(*m_pSendTravMsg).U8(static_cast<DWORD>(text.size())).Ucs2(text).U8(mode).U8(0);
    m_pSendTravMsg->wDataLength = static_cast<WORD>(2 * text.size() + 5);
    if (const LONG status = SendTravMsg(); status < 0) {
        AppendError("CMsgCallTest35::MsgCallCreate;TRAV error;TRAV=0x%x", status);
        return status;
    }
    return TRAV_OK;
}

LONG CMsgCallTest35::MsgCallAnswer()
{
    FlushReceived();
    InitTravMsg({kAnswerRequest, 0, 0, 0, 0}, {kCallCreated, kCallTerminated});
    if (const LONG status = SendTravMsg(); status < 0) {
        AppendError("CMsgCallTest35::MsgCallAnswer;TRAV error;TRAV=0x%x", status);
        return status;
    }
    return TRAV_OK;
}

LONG CMsgCallTest35::MsgCallRelease(WORD callId, BYTE cause)
{
    if (callId > 0xFF)
        return Refuse(kBad, "CMsgCallTest35::MsgCallRelease 'too big call id';MSG=0x%x", kBad);
    FlushReceived();
    InitTravMsg({kReleaseRequest, static_cast<BYTE>(callId), cause, 0, 0}, {kReleaseReply});
    if (const LONG status = SendTravMsg(); status < 0) {
        AppendError("CMsgCallTest35::MsgCallRelease;TRAV error;TRAV=0x%x", status);
        return status;
    }
    return TRAV_OK;
}

LONG CMsgCallTest35::WaitIndication(std::initializer_list<BYTE> replyIds, const char* travText)
{
    InitTravMsg({}, replyIds);
    if (const LONG status = WaitTravMsg(CallResponseFilter); status < 0) {
        AppendError(travText, status);
        return status;
    }
    return TRAV_OK;
}

LONG CMsgCallTest35::MsgCallCreate(WORD* callId, WORD* status)
{
    if (!callId || !status)
        return Refuse(kBad, "CMsgCallTest35::MsgCallCreate 'NULL pointer';MSG=0x%x", kBad);
    if (const LONG result = WaitIndication({kCallCreated, kCallTerminated}, "CMsgCallTest35::MsgCallCreate;TRAV error;TRAV=0x%x");
        result < 0)
        return result;
    const bool created = m_pResponseTravMsg->abyData[1] == kCallCreated;
    if (const LONG result = RequireReply("MsgCallCreate", created ? kShortReply : kTerminatedReply); result < 0)
        return result;
    const BYTE* reply = m_pResponseTravMsg->abyData;
    *callId = reply[2];
    *status = created ? static_cast<WORD>(m_byCreatedStatus << 8) : static_cast<WORD>(m_byTerminatedStatus << 8 | reply[4]);
    return TRAV_OK;
}

LONG CMsgCallTest35::MsgCallAnswer(WORD* callId, WORD* status)
{
    if (!callId || !status)
        return Refuse(kBad, "CMsgCallTest35::MsgCallAnswer 'NULL parameter';MSG=0x%x", kBad);
    if (const LONG result = WaitIndication({kCallCreated, kCallTerminated}, "CMsgCallTest35::MsgCallAnswer;TRAV error;TRAV=0x%x");
        result < 0)
        return result;
    const bool created = m_pResponseTravMsg->abyData[1] == kCallCreated;
    if (const LONG result = RequireReply("MsgCallAnswer", created ? kShortReply : kTerminatedReply); result < 0)
        return result;
    *callId = m_pResponseTravMsg->abyData[2];
    *status = created ? 0x08 : 0x0F;
    return TRAV_OK;
}

LONG CMsgCallTest35::MsgCallRelease(WORD* status)
{
    if (!status)
        return Refuse(kBad, "CMsgCallTest35::MsgCallRelease 'NULL parameter';MSG=0x%x", kBad);
    if (const LONG result = WaitIndication({kReleaseReply}, "CMsgCallTest35::MsgCallRelease;TRAV error;TRAV=0x%x"); result < 0)
        return result;
    if (const LONG result = RequireReply("MsgCallRelease", kShortReply); result < 0)
        return result;
    *status = 0;
    return TRAV_OK;
}

LONG CMsgCallTest35::StatusGet(const char* operation, WORD* callIds, WORD* statuses, WORD* modes, WORD* count)
{
    FlushReceived();
    InitTravMsg({kStatusRequest, 0, 0}, {kStatusReply});
    if (const LONG result = IoTravMsgData12Check(); result < 0)
        return result;
    if (*count == 0) {
        *count = 2;
        return Refuse(kBad, "CMsgCallTest35::%s 'pwStatus array too small';MSG=0x%x", operation, kBad);
    }
    const CTravReader reply(*m_pResponseTravMsg);
    const auto blocks = reply.U8(3);
    if (!blocks || (*blocks > 0 && !reply.Has(kFirstSubBlock, kCallSubBlockEnd - kFirstSubBlock)))
        return Refuse(kShort, "CMsgCallTest35::%s reply too short;MSG=0x%x", operation, kShort);
    const BYTE id = *blocks > 0 ? *reply.U8(kFirstSubBlock) : 0;
    if (id != kCallSubBlock && id != kOtherCallSubBlock) {
        *count = 0;
        return TRAV_OK;
    }
    statuses[0] = *reply.U8(7);
    if (callIds) {
        callIds[0] = 1;
        modes[0] = *reply.U8(6);
    }
    *count = 1;
    return TRAV_OK;
}

LONG CMsgCallTest35::MsgCallStatusGet(WORD* statuses, WORD* count)
{
    if (!statuses || !count)
        return Refuse(kBad, "CMsgCallTest35::MsgCallStatusGet 'NULL parameter';MSG=0x%x", kBad);
    return StatusGet("MsgCallStatusGet", nullptr, statuses, nullptr, count);
}

LONG CMsgCallTest35::MsgCallStatusAndModeGet(WORD* callIds, WORD* statuses, WORD* modes, WORD* count)
{
    if (!callIds || !statuses || !modes || !count)
        return Refuse(kBad, "CMsgCallTest35::MsgCallStatusAndModeGet 'NULL parameter';MSG=0x%x", kBad);
    return StatusGet("MsgCallStatusAndModeGet", callIds, statuses, modes, count);
}

LONG CMsgCallTest35::MsgCallEmergencyNumberSet(const char* number, WORD length, BYTE index)
{
    if (!number)
        return Refuse(kBad, "CMsgCallTest35::MsgCallEmergencyNumberSet 'NULL parameter';MSG=0x%x", kBad);
    if (length > kMaxCharacters)
        return Refuse(kBad, "CMsgCallTest35::MsgCallEmergencyNumberSet 'String too long';MSG=0x%x", kBad);
    FlushReceived();
    InitTravMsg({kNumberSetRequest, index, static_cast<BYTE>(length)}, {kNumberSetReply});
    CTravWriter request(*m_pSendTravMsg, 4);
    for (WORD i = 0; i < length; ++i)  // each byte as a signed 8-bit number, widened
        request.U16(static_cast<WORD>(static_cast<std::int16_t>(static_cast<signed char>(number[i]))));
    m_pSendTravMsg->wDataLength = static_cast<WORD>(2 * length + 4);
    if (const LONG status = IoTravMsgData12Check(); status < 0) {
        AppendError("CMsgCallTest35::MsgCallEmergencyNumberSet;TRAV error;TRAV=0x%x", status);
        return status;
    }
    return RequireReply("MsgCallEmergencyNumberSet", kShortReply);
}

LONG CMsgCallTest35::MsgCallEmergencyNumberGet(BYTE* buffer, WORD capacity, WORD* length, WORD* index)
{
    if (!buffer || !length || !index)
        return Refuse(kBad, "CMsgCallTest35::MsgCallEmergencyNumberGet 'NULL parameter';MSG=0x%x", kBad);
    FlushReceived();
    InitTravMsg({kNumberGetRequest, static_cast<BYTE>(*index), 0, 0, 0}, {kNumberGetReply});
    if (const LONG status = IoTravMsgData12Check(); status < 0) {
        AppendError("CMsgCallTest35::MsgCallEmergencyNumberGet;TRAV error;TRAV=0x%x", status);
        return status;
    }
    const CTravReader reply(*m_pResponseTravMsg);
    const auto replyIndex = reply.U8(2);
    const auto characters = reply.U8(3);
    if (!replyIndex || !characters || !reply.Has(4, 2 * std::size_t{*characters}))
        return Refuse(kShort, "CMsgCallTest35::MsgCallEmergencyNumberGet reply too short;MSG=0x%x", kShort);
    *index = *replyIndex;
    *length = *characters;
    if (*length >= capacity) {
        SetError("CMsgCallTest35::MsgCallEmergencyNumberGet failed - too short buffer;VORN=0x%x", kShort);
        return kShort;
    }
    for (WORD i = 0; i < *length; ++i)
        buffer[i] = *reply.U8(5 + 2 * std::size_t{i});
    return TRAV_OK;
}

LONG CMsgCallTest35::MsgServerModeChange(BYTE mode, BYTE* accepted)
{
    if (!accepted) {
        SetError("CMsgCallTest35::MsgServerModeChange  NULL pointer;MSG=0x%x", kBad);
        SetErrorCode(kBad);
        return kBad;
    }
    FlushReceived();
    InitTravMsg({kModeRequest, mode, 0, 0, 0}, {kModeAccepted, kModeRefused});
    if (const LONG status = IoTravMsg(CallResponseFilter); status < 0) {
        AppendError("TRAV error;MSG=0x%x", status);
        return status;
    }
    if (const LONG result = RequireReply("MsgServerModeChange", kShortReply); result < 0)
        return result;
    *accepted = m_pResponseTravMsg->abyData[1] == kModeAccepted ? 1 : 0;
    return TRAV_OK;
}

LONG CMsgCallTest35::SendMsg10ToResource10()
{
    InitTravMsg({0x10, 0x01, 0x01}, {}, kTestResource);
    return SendTravMsg();
}

// ---- Modem call server -----------------------------------------------------------------

void CMsgCallTest::InitTravMsg(BYTE requestId, BYTE replyId)
{
    InitRecords(kResource);
    SetMessageIds(requestId, replyId);
}

LONG CMsgCallTest::MsgEmergencyCallNumberRead(CEmergencyNumberEntry* entries, LONG capacity, LONG* count)
{
    if (!entries || !count)
        return Refuse(kBad, "MsgEmergencyCallNumberRead 'NULL pointer';MSG=0x%x", kBad);
    InitTravMsg(kModemReadRequest, kModemReadReply);
    m_pSendTravMsg->abyData[2] = 0;
    m_pSendTravMsg->abyData[3] = 0;
    m_pSendTravMsg->wDataLength = 4;
    if (const LONG status = IoTravMsgData12Check(); status < 0) {
        AppendError("MsgEmergencyCallNumberRead 'TRAV error';TRAV=0x%x", status);
        return status;
    }
    const CTravReader reply(*m_pResponseTravMsg);
    const auto blocks = reply.U8(3);
    if (!blocks)
        return Refuse(kShort, "MsgEmergencyCallNumberRead, reply too short; MSG=0x%x", kShort);
    LONG used = 0;
    std::map<BYTE, LONG> byKey;  // a number and its category meet in one entry by their link key
    // The entry of `key`: the mapped one, or the next free one.
    const auto entryOf = [&](BYTE key) -> CEmergencyNumberEntry* {
        if (key != 0)
            if (const auto found = byKey.find(key); found != byKey.end())
                return &entries[found->second];
        if (used >= capacity)
            return nullptr;
        if (key != 0)
            byKey[key] = used;
        return &entries[used++];
    };
    std::size_t at = kFirstSubBlock;
    for (DWORD i = 0; i < *blocks; ++i) {
        const auto id = reply.U8(at);
        const auto length = reply.U8(at + 1);
        if (!id || !length || *length < 2 || !reply.Has(at, *length))
            return Refuse(kShort, "MsgEmergencyCallNumberRead, sub-block beyond the reply; MSG=0x%x", kShort);
        const CTravReader block = *reply.Block(at, *length);
        if (*id == kNumberSubBlock) {
            const auto characters = block.U8(7);
            const auto number = characters ? block.Bytes(kNumberHeader, 2 * std::size_t{*characters}) : std::nullopt;
            if (!number)
                return Refuse(kShort, "MsgEmergencyCallNumberRead, sub-block beyond the reply; MSG=0x%x", kShort);
            CEmergencyNumberEntry* entry = entryOf(*block.U8(5));
            if (!entry)
                return Refuse(kShort, "MsgEmergencyCallNumberRead, not enough space for phone returned numbers; MSG=0x%x",
                              kShort);
            entry->SetNumberBytes(number->data(), number->size());
            entry->SetFlags(*block.U8(2));
            entry->SetLinkKey(*block.U8(5));
        } else if (*id == kCategoryReplySubBlock) {
            if (!block.Has(2, 2))
                return Refuse(kShort, "MsgEmergencyCallNumberRead, sub-block beyond the reply; MSG=0x%x", kShort);
            CEmergencyNumberEntry* entry = entryOf(*block.U8(2));
            if (!entry)
                return Refuse(kShort, "MsgEmergencyCallNumberRead, not enough space for phone returned numbers; MSG=0x%x",
                              kShort);
            entry->SetCategory(*block.U8(3));
            entry->SetLinkKey(*block.U8(2));
        } else if (*id != kSkippedSubBlock) {
            return Refuse(kWrongReply, "MsgEmergencyCallNumberRead, wrong response; MSG=0x%x", kWrongReply);
        }
        at += *length;
    }
    *count = used;
    return TRAV_OK;
}

LONG CMsgCallTest::CountEmergencyNumbersToRemove(DWORD* count)
{
    if (!count)
        return kBad;
    std::vector<CEmergencyNumberEntry> list(kMaxEntries);
    LONG read = 0;
    if (const LONG status = MsgEmergencyCallNumberRead(list.data(), static_cast<LONG>(list.size()), &read); status < 0)
        return status;
    *count = static_cast<DWORD>(std::count_if(list.begin(), list.begin() + read, [](const CEmergencyNumberEntry& entry) {
        return (entry.GetFlags() & CEmergencyNumberEntry::kRemovable) != 0;
    }));
    return TRAV_OK;
}

LONG CMsgCallTest::HandleCauseSB(const BYTE* subBlock, WORD* cause)
{
    if (!subBlock || !cause)
        return Refuse(kBad, "HandleCauseSB 'NULL parameter';MSG=0x%x", kBad);
    const BYTE kindNibble = subBlock[2] >> 4;
    const WORD kind = kindNibble == 0 ? 2 : kindNibble == 1 ? 3 : 1;
    *cause = static_cast<WORD>(kind << 8 | subBlock[3]);
    return TRAV_OK;
}

LONG CMsgCallTest::BuildAdd(const char* operation, const CEmergencyNumberEntry* entries, LONG count)
{
    const auto refuse = [&](const char* why) {
        return Refuse(kBad, "%s '%s';MSG=0x%x", operation, why, kBad);
    };
    const LONG categories =
        static_cast<LONG>(std::count_if(entries, entries + count, [](const CEmergencyNumberEntry& entry) { return entry.GetCategory() != 0; }));
    if (count + categories > static_cast<LONG>(kMaxSubBlock))
        return refuse("too many numbers");
    InitTravMsg(kModemModifyRequest, kModemModifyReply);
    CTravWriter request(*m_pSendTravMsg);
    request.U8(kAdd).U8(static_cast<DWORD>(count + categories));
    BYTE key = 0;
    for (LONG i = 0; i < count; ++i) {
        const CEmergencyNumberEntry& entry = entries[i];
        // The number goes without its terminator, which the byte length counts.
        if (entry.GetByteLength() < 2 || entry.GetByteLength() % 2 != 0)
            return refuse("number without its terminator");
        const std::size_t size = PaddedTo4(entry.GetByteLength() + kNumberHeader - 2);
        if (size > kMaxSubBlock)
            return refuse("number too long");
        const BYTE link = entry.GetCategory() != 0 ? ++key : 0;
        const std::size_t start = request.Position();
        const auto number = entry.NumberBytes().first(entry.GetByteLength() - 2);
        request.U8(kNumberSubBlock).U8(static_cast<DWORD>(size)).U8(CEmergencyNumberEntry::kRemovable).U16(0).U8(link).U8(0);
        request.U8(static_cast<DWORD>(number.size() / 2)).Bytes(number).PadTo4(start);
        if (link != 0)
            request.U8(kCategoryRequestSubBlock).U8(kCategorySize).U8(link).U8(entry.GetCategory()).Zeros(4);
    }
    if (!request.Ok())
        return refuse("request too long");
    m_pSendTravMsg->wDataLength = static_cast<WORD>(request.Position());
    return TRAV_OK;
}

LONG CMsgCallTest::SendModify(const char* operation, DWORD* cause)
{
    if (const LONG status = IoTravMsgData12Check(); status < 0) {
        AppendError("%s 'TRAV error';TRAV=0x%x", operation, status);
        return status;
    }
    const CTravReader reply(*m_pResponseTravMsg);
    const auto blocks = reply.U8(3);
    if (!blocks || (*blocks > 0 && !reply.Has(kFirstSubBlock, 4)))
        return Refuse(kShort, "%s, reply too short;MSG=0x%x", operation, kShort);
    if (*blocks > 0) {
        WORD word = 0;
        HandleCauseSB(m_pResponseTravMsg->abyData + kFirstSubBlock, &word);
        *cause = word;
    }
    return TRAV_OK;
}

LONG CMsgCallTest::MsgEmergencyCallNumberModify_ModemISA(const CEmergencyNumberEntry* entries, LONG count, BYTE operation,
                                                         DWORD* cause)
{
    constexpr char kName[] = "MsgEmergencyCallNumberModify_ModemISA";
    if (!cause || (!entries && count > 0) || count < 0)
        return Refuse(kBad, "MsgEmergencyCallNumberModify_ModemISA 'NULL pointer';MSG=0x%x", kBad);
    if (operation == kAdd) {
        if (const LONG built = BuildAdd(kName, entries, count); built < 0)
            return built;
    } else {
        InitTravMsg(kModemModifyRequest, kModemModifyReply);
        CTravWriter(*m_pSendTravMsg).U8(kRemove).U8(0);
        m_pSendTravMsg->wDataLength = 4;
    }
    return SendModify(kName, cause);
}

LONG CMsgCallTest::MsgEmergencyCallNumberWrite_ModemISA(const CEmergencyNumberEntry* entries, LONG count, DWORD* cause)
{
    constexpr char kName[] = "MsgEmergencyCallNumberWrite_ModemISA";
    if (!entries || !cause || count < 0)
        return Refuse(kBad, "MsgEmergencyCallNumberWrite_ModemISA 'NULL pointer';MSG=0x%x", kBad);
    // Every entry is checked before the phone's removable numbers go.
    if (const LONG built = BuildAdd(kName, entries, count); built < 0)
        return built;
    DWORD removable = 0;
    if (const LONG status = CountEmergencyNumbersToRemove(&removable); status < 0) {
        AppendError("CountEmergencyNumbersToRemove 'TRAV error';TRAV=0x%x", status);
        return status;
    }
    if (removable > 0)
        if (const LONG status = MsgEmergencyCallNumberModify_ModemISA(nullptr, 0, kRemove, cause); status < 0) {
            AppendError("MsgEmergencyCallNumberWrite_ModemISA 'TRAV error';TRAV=0x%x", status);
            return status;
        }
    if (const LONG status = MsgEmergencyCallNumberModify_ModemISA(entries, count, kAdd, cause); status < 0) {
        AppendError("MsgEmergencyCallNumberWrite_ModemISA 'TRAV error';TRAV=0x%x", status);
        return status;
    }
    return TRAV_OK;
}

// ---- Quiro call server -----------------------------------------------------------------

void CMsgQuiroCallServer::InitTravMsg(BYTE requestId, BYTE replyId)
{
    TravMessage& request = *m_pSendTravMsg;
    request.ClearData();
    request.wMedia = 0;
    request.wReceiverDevice = 0;
    request.wSenderDevice = 0x10;
    request.wReceiverObject = 0;
    request.wSenderObject = m_byOwnObject;
    request.wResource = kResource;
    request.abyData[travdata::kMessageId] = requestId;
    TravMessage& expected = *m_pResponseTravMsg;
    expected.wSenderObject = m_byOwnObject;
    expected.wResource = kResource;
    expected.abyData[travdata::kUtid] = 0;  // the replies echo the request's UTID 0
    expected.abyData[travdata::kMessageId] = replyId;
}

LONG CMsgQuiroCallServer::MsgEmergencyCallNumberWrite(const CEmergencyNumberEntry* entries, LONG count, DWORD* status)
{
    const auto refuse = [&](const char* why) { return Refuse(kBad, "%s, %s;TRAV=0x%x", "MsgEmergencyCallNumberWrite", why, kBad); };
    if ((!entries && count > 0) || count < 0)
        return refuse("NULL pointer");
    if (count > 0xFF)
        return refuse("more than 255 numbers");
    InitTravMsg(kQuiroWriteRequest, kQuiroWriteReply);
    CTravWriter request(*m_pSendTravMsg);
    request.U8(static_cast<DWORD>(count));
    for (LONG i = 0; i < count; ++i) {
        const CEmergencyNumberEntry& entry = entries[i];
        const std::size_t length = entry.GetByteLength() + kCodeInfoHeader;
        if (length > kMaxSubBlock || entry.GetByteLength() % 2 != 0)
            return refuse("number too long");
        const DWORD code = entry.GetPackedMccMnc();
        request.U8(kCodeInfo).U8(static_cast<DWORD>(length)).U8(code & 0xFF).U8(code >> 8 & 0xFF).U8(code >> 16 & 0xFF);
        request.U8(static_cast<DWORD>(entry.GetNumberLength())).Bytes(entry.NumberBytes());
    }
    if (!request.Ok())
        return refuse("request too long");
    m_pSendTravMsg->wDataLength = static_cast<WORD>(request.Position());
    if (const LONG result = IoTravMsgData12Check(); result < 0) {
        if (result != TravStatus::NotAuthenticated)
            AppendError("%s;TRAV=0x%x", "MsgEmergencyCallNumberWrite", result);
        return result;
    }
    const auto server = CTravReader(*m_pResponseTravMsg).U8(2);
    if (!server)
        return Refuse(kShort, "%s;TRAV=0x%x", "MsgEmergencyCallNumberWrite, reply too short", kShort);
    if (status)
        *status = *server;
    return TRAV_OK;
}

LONG CMsgQuiroCallServer::MsgEmergencyCallNumberRead(CEmergencyNumberEntry* entries, LONG capacity, LONG* count)
{
    if (!entries)
        return Refuse(kBad, "%s;TRAV=0x%x", "MsgEmergencyCallNumberRead, NULL pointer", kBad);
    InitTravMsg(kQuiroReadRequest, kQuiroReadReply);
    m_pSendTravMsg->wDataLength = 2;
    if (const LONG result = IoTravMsgData12Check(); result < 0) {
        if (result != TravStatus::NotAuthenticated)
            AppendError("%s;TRAV=0x%x", "MsgEmergencyCallNumberRead", result);
        return result;
    }
    const CTravReader reply(*m_pResponseTravMsg);
    const auto numbers = reply.U8(2);
    if (!numbers)
        return Refuse(kShort, "%s;TRAV=0x%x", "MsgEmergencyCallNumberRead, reply too short", kShort);
    if (*numbers > capacity)
        return Refuse(kShort, "%s;TRAV=0x%x", "MsgEmergencyCallNumberRead, not enough space for phone returned numbers",
                      kShort);
    std::size_t at = 3;
    for (LONG i = 0; i < *numbers; ++i) {
        const auto id = reply.U8(at);
        const auto characters = reply.U8(at + 5);
        if (id && *id != kCodeInfo)
            return Refuse(kWrongReply, "%s;TRAV=0x%x",
                          "MsgEmergencyCallNumberRead, GSM_CALL_EMERG_CODE_INFO sub-block not in response", kWrongReply);
        const auto number = characters ? reply.Bytes(at + kCodeInfoHeader, 2 * std::size_t{*characters}) : std::nullopt;
        if (!number)
            return Refuse(kShort, "%s;TRAV=0x%x", "MsgEmergencyCallNumberRead, sub-block beyond the reply", kShort);
        entries[i].SetPackedMccMnc(0xFF000000 | DWORD{*reply.U8(at + 4)} << 16 | DWORD{*reply.U8(at + 3)} << 8 |
                                   *reply.U8(at + 2));
        entries[i].SetNumberBytes(number->data(), number->size());
        at += kCodeInfoHeader + number->size();
    }
    if (count)
        *count = *numbers;
    return TRAV_OK;
}
