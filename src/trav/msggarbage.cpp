#include "trav/msggarbage.h"

namespace {

constexpr BYTE kReadRequest = 0x02;
constexpr BYTE kReadReply = 0x03;

// Reply offsets.
constexpr std::size_t kErrorCode = 2;
constexpr std::size_t kState = 3;

}  // namespace

void CMsgGarbage::InitTravMsg()
{
    Clear();
    InitRecords(kGarbageResource);
}

LONG CMsgGarbage::MsgSecSrvIO()
{
    const LONG result = IoTravMsgTypeCheck();
    if (result < 0)
        AppendError("CMsgGarbage::MsgSecSrvIO;TRAV=0x%lx", result);
    return result;
}

LONG CMsgGarbage::MsgGarbagePresenceStateQuery(DWORD, BYTE* state, BYTE* error)
{
    constexpr LONG kBad = TravStatus::InvalidKeyValue;
    if (!state || !error)
        return Refuse(kBad, "CMsgGarbage::MsgGarbagePresenceStateQuery;NULL parameter;TRAV=0x%lx", kBad);
    InitTravMsg();
    SetMessageIds(kReadRequest, kReadReply);
    CTravWriter(*m_pSendTravMsg).U8(kPresenceState).U8(0);
    m_pSendTravMsg->wDataLength = 4;
    if (const LONG result = MsgSecSrvIO(); result < 0) {
        AppendError("CMsgGarbage::MsgGarbagePresenceStateQuery;TRAV=0x%lx", result);
        return result;
    }
    const CTravReader reply(*m_pResponseTravMsg);
    const bool stateReply = reply.U8(travdata::kMessageId) == kReadReply;
    const auto value = reply.U8(stateReply ? kState : kErrorCode);
    if (!value)
        return Refuse(TravStatus::TooShortBuffer, "CMsgGarbage::MsgGarbagePresenceStateQuery;reply too short;TRAV=0x%lx",
                      TravStatus::TooShortBuffer);
    if (stateReply) {
        *state = *value;
        return TRAV_OK;
    }
    *error = *value;
    SetError("CMsgGarbage::MsgGarbagePresenceStateQuery;Error code=0x%lx", static_cast<DWORD>(*value));
    return TRAV_OK;
}
