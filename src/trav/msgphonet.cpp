#include "trav/msgphonet.h"


#include "platform/hresult.h"

namespace {

constexpr BYTE kQuery = 0x01;
constexpr BYTE kQueryReply = 0x02;
constexpr WORD kQueryLength = 12;
constexpr std::size_t kResult = 2;

}  // namespace

void CMsgPhoNet::InitTravMsg()
{
    InitRecords(kResource);
    m_pSendTravMsg->ClearData(travdata::kMessageId);  // all but the UTID
}

LONG CMsgPhoNet::MsgQueryName(DWORD name, DWORD mask, WORD* result)
{
    if (!result)
        return Refuse(E_POINTER, "MsgQueryName:NULL parameter");
    InitTravMsg();
    SetMessageIds(kQuery, kQueryReply);
    CTravWriter(*m_pSendTravMsg).U16(0).U32(name).U32(mask);
    m_pSendTravMsg->wDataLength = kQueryLength;
    if (const LONG status = IoTravMsgData12Check(); status != 0) {
        SetErrorCode(status);
        AppendError("MsgQueryName;Send error TRAV=0x%X", status);
        return status;
    }
    const auto value = CTravReader(*m_pResponseTravMsg).U16(kResult);
    if (!value)
        return Refuse(TravStatus::TooShortBuffer, "MsgQueryName;reply without its value TRAV=0x%X", TravStatus::TooShortBuffer);
    *result = *value;
    return TRAV_OK;
}
