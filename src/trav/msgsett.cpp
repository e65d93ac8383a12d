#include "trav/msgsett.h"

#include "messages/items/languagesettings.h"

namespace {

constexpr BYTE kReadRequest = 0x02;
constexpr BYTE kReadReply = 0x03;
constexpr BYTE kWriteRequest = 0x04;
constexpr BYTE kWriteReply = 0x05;

// Reply offsets.
constexpr std::size_t kStatus = 3;
constexpr std::size_t kValue = 4;

}  // namespace

void CMsgSett::InitTravMsg()
{
    Clear();
    m_pSendTravMsg->ClearData();
    InitRecords(kResource);
}

LONG CMsgSett::ReadValue(BYTE setting, WORD* length, std::vector<BYTE>* value, BYTE* status, int flag)
{
    constexpr LONG kBad = TravStatus::InvalidKeyValue;
    if (!length || !value || !status)
        return Refuse(kBad, "CMsgSett::ReadValue;NULL pointer parameter.");
    value->clear();

    InitTravMsg();
    SetMessageIds(kReadRequest, kReadReply);
    CTravWriter(*m_pSendTravMsg).U8(setting).U8(0);
    m_pSendTravMsg->wDataLength = 4;
    if (const LONG result = IoTravMsgData12Check(); result < 0) {
        SetErrorCode(result);
        AppendError("CMsgSett::ReadValue;TRAV=0x%X", result);
        return result;
    }
    // A reply without its status carries no value either (its length would be negative).
    const CTravReader reply(*m_pResponseTravMsg);
    const auto server = reply.U8(kStatus);
    if (!server)
        return Refuse(TravStatus::TooShortBuffer, "CMsgSett::ReadValue;reply of %u data bytes has no status;TRAV=0x%X",
                      static_cast<unsigned>(reply.Size()), TravStatus::TooShortBuffer);
    *status = *server;
    if (*server != 0) {
        const LONG code = flag != 0 ? TravStatus::NoMessage : items::languagesettings::SettingUnreadable;
        AppendError("CMsgSett::ReadValue;STATUS=0x%X.", *server);
        SetErrorCode(code);
        return code;
    }
    const auto bytes = reply.Bytes(kValue, reply.Size() - kValue);
    value->assign(bytes->begin(), bytes->end());
    *length = static_cast<WORD>(value->size());
    SetErrorCode(0);
    return TRAV_OK;
}

LONG CMsgSett::WriteValue(BYTE setting, WORD length, const BYTE* value, BYTE* status)
{
    constexpr LONG kBad = TravStatus::InvalidKeyValue;
    if (!value || !status)
        return Refuse(kBad, "CMsgSett::WriteValue;NULL pointer parameter.");
    if (length > kMaxValueLength)  // one message cannot carry it
        return Refuse(kBad, "CMsgSett::WriteValue;value of %u bytes above the %u one message holds;TRAV=0x%X",
                      static_cast<unsigned>(length), static_cast<unsigned>(kMaxValueLength), kBad);

    InitTravMsg();
    SetMessageIds(kWriteRequest, kWriteReply);
    CTravWriter(*m_pSendTravMsg).U8(setting).Bytes({value, length});
    m_pSendTravMsg->wDataLength = static_cast<WORD>(length + 3);
    if (const LONG result = IoTravMsgData12Check(); result < 0) {
        SetErrorCode(result);
        AppendError("CMsgSett::WriteValue;TRAV=0x%X", result);
        return result;
    }
    const auto server = CTravReader(*m_pResponseTravMsg).U8(kStatus);
    if (!server)
        return Refuse(TravStatus::TooShortBuffer, "CMsgSett::WriteValue;reply has no status;TRAV=0x%X",
                      TravStatus::TooShortBuffer);
    *status = *server;
    return TRAV_OK;
}
