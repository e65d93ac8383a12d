#include "trav/msgpm.h"

#include <algorithm>

namespace {

constexpr BYTE kReadRequest = 0x04;
constexpr BYTE kReadReply = 0x05;
constexpr BYTE kWriteRequest = 0x02;
constexpr BYTE kWriteReply = 0x03;
constexpr BYTE kSizeRequest = 0x0C;
constexpr BYTE kSizeReply = 0x0D;
constexpr BYTE kReservationRequest = 0x26;
constexpr BYTE kReservationReply = 0x27;

// Reply offsets.
constexpr std::size_t kStatus = 2;
constexpr std::size_t kSubBlockCount = 3;
constexpr std::size_t kSize = 8;
constexpr std::size_t kDelivered = 12;
constexpr std::size_t kReadBytes = 16;

}  // namespace

CMsgPM::CMsgPM(IDLogInterface* log) : CMsgBase(log), CTestParameters("CMsgPM::%s;PARAM=0x%08X|") {}

void CMsgPM::InitTravMsg(BYTE requestId, BYTE responseId)
{
    InitRecords(kResource);
    SetMessageIds(requestId, responseId);
}

LONG CMsgPM::RecordRead(WORD group, WORD record, DWORD offset, DWORD length, BYTE* buffer, BYTE* status)
{
    constexpr LONG kBad = TravStatus::InvalidKeyValue;
    if (!buffer || !status)
        return Refuse(kBad, "CMsgPM::RecordRead,NULL parameter;TRAV=0x%X", kBad);
    if (length == 0)
        return Refuse(kBad, "CMsgPM::RecordRead,data length is 0;TRAV=0x%X", kBad);
    if (offset + length < offset)  // no record reaches past 32 bits
        return Refuse(kBad, "CMsgPM::RecordRead,offset and length beyond 32 bits;TRAV=0x%X", kBad);

    for (DWORD position = offset; position < offset + length;) {
        const DWORD chunk = std::min(offset + length - position, kReadChunk);
        // Each chunk takes a UTID of its own, so that a late reply to one is never taken for the next.
        InitTravMsg(kReadRequest, kReadReply);
        CTravWriter(*m_pSendTravMsg).U16(group).U16(record).U16(0).U32(position).U32(chunk);
        m_pSendTravMsg->wDataLength = 16;
        if (const LONG result = IoTravMsgData12Check(); result < 0) {
            SetErrorCode(result);
            AppendError("CMsgPM::RecordRead;TRAV=0x%X", result);
            return result;
        }
        const CTravReader reply(*m_pResponseTravMsg);
        const auto server = reply.U8(kStatus);
        if (server && *server != 0) {
            *status = *server;
            return TRAV_OK;  // the chunks before stay in the buffer
        }
        const auto delivered = reply.U32(kDelivered);
        const auto bytes = reply.Bytes(kReadBytes, chunk);
        if (!server || delivered != chunk || !bytes)
            return Refuse(TravStatus::TooShortBuffer, "CMsgPM::RecordRead,wrong amount of data in response;TRAV=%0xX",
                          TravStatus::TooShortBuffer);
        *status = 0;
        std::copy(bytes->begin(), bytes->end(), buffer + (position - offset));
        position += chunk;
    }
    return TRAV_OK;
}

LONG CMsgPM::RecordWrite(WORD group, WORD record, DWORD length, const BYTE* data, BYTE* status)
{
    constexpr LONG kBad = TravStatus::InvalidKeyValue;
    if (!data || !status)
        return Refuse(kBad, "CMsgPM::MsgPmRecordWrite,NULL parameter;MSG=0x%X", kBad);
    if (length == 0)
        return Refuse(kBad, "CMsgPM::MsgPmRecordWrite,data length is 0;MSG=0x%X", kBad);
    if (length > kMaxWriteLength)  // one message cannot carry it
        return Refuse(kBad, "CMsgPM::MsgPmRecordWrite,the record is too big (grp=%d,rec=%d,size=%d);MSG=0x%X", group,
                      record, length, kBad);

    InitTravMsg(kWriteRequest, kWriteReply);
    CTravWriter(*m_pSendTravMsg).U16(group).U16(record).U16(0).U32(length).Bytes({data, length});
    m_pSendTravMsg->wDataLength = static_cast<WORD>(length + 12);
    *status = 0;
    if (const LONG result = IoTravMsgData12Check(); result < 0) {
        if (result == TravStatus::NotAuthenticated)
            SetErrorCode(result);
        else
            AppendError("CMsgPM::RecordWrite;TRAV=0x%X", result);
        return result;
    }
    const auto server = CTravReader(*m_pResponseTravMsg).U8(kStatus);
    if (!server)
        return Refuse(TravStatus::TooShortBuffer, "CMsgPM::RecordWrite,no status in response;TRAV=0x%X",
                      TravStatus::TooShortBuffer);
    *status = *server;
    if (*server != 0)
        SetError("CMsgPM::RecordWrite;PMM=0x%X", *server);
    return TRAV_OK;
}

LONG CMsgPM::RecordSizeQuery(WORD group, WORD record, DWORD* size, BYTE* status)
{
    return SizeQuery("RecordSizeQuery", kSizeRequest, &record, group, size, status);
}

LONG CMsgPM::MsgPmGrpReservationQuery(WORD group, DWORD* size, BYTE* status)
{
    return SizeQuery("MsgPmGrpReservationQuery", kReservationRequest, nullptr, group, size, status);
}

// The size query names a record, the reservation query only a group; the size query passes
// the refusal for want of authentication on without a piece.
LONG CMsgPM::SizeQuery(const char* name, BYTE requestId, const WORD* record, WORD group, DWORD* size, BYTE* status)
{
    if (const LONG checked = TestParameters(name, size, status, 1); checked != 0)
        return checked;
    InitTravMsg(requestId, requestId == kSizeRequest ? kSizeReply : kReservationReply);
    CTravWriter request(*m_pSendTravMsg);
    request.U16(group);
    if (record)
        request.U16(*record).U16(0);
    m_pSendTravMsg->wDataLength = static_cast<WORD>(request.Position());
    const LONG result = IoTravMsgData12Check();
    *status = 0;
    if (result < 0) {
        if (record && result == TravStatus::NotAuthenticated)
            SetErrorCode(result);
        else
            AppendError("CMsgPM::%s;TRAV=0x%X", name, result);
        return result;
    }
    const CTravReader reply(*m_pResponseTravMsg);
    const auto server = reply.U8(kStatus);
    const auto count = reply.U8(kSubBlockCount);
    if (!server || (*server == 0 && !count))
        return Refuse(TravStatus::TooShortBuffer, "CMsgPM::%s,wrong amount of data in response;TRAV=0x%X", name,
                      TravStatus::TooShortBuffer);
    *status = *server;
    if (*server != 0) {
        AppendError("CMsgPM::%s;PMM=0x%X", name, *server);
        return TRAV_OK;
    }
    if (*count == 0) {
        AppendError("CMsgPM::%s;SBC=0", name);
        *status = kNoSubBlock;
        return TRAV_OK;
    }
    const auto value = reply.U32(kSize);
    if (!value)
        return Refuse(TravStatus::TooShortBuffer, "CMsgPM::%s,wrong amount of data in response;TRAV=0x%X", name,
                      TravStatus::TooShortBuffer);
    *size = *value;
    return TRAV_OK;
}
