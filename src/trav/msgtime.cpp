#include "trav/msgtime.h"

namespace {

constexpr BYTE kSettingRequest = 0x1D;
constexpr BYTE kSettingReply = 0x1E;
constexpr BYTE kSettingsRequest = 0x1F;
constexpr BYTE kSettingsReply = 0x20;
constexpr BYTE kTimeRequest = 0x01;
constexpr BYTE kTimeReply = 0x02;

// Reply offsets.
constexpr std::size_t kStatus = 2;
constexpr std::size_t kSubBlockId = 4;
constexpr std::size_t kSubBlockLength = 5;
constexpr std::size_t kFirstEntry = 6;
constexpr std::size_t kEntrySize = 8;
constexpr std::size_t kEntryValue = 4;
constexpr std::size_t kEntries = 8;

constexpr BYTE kSettingsSubBlock = 5;
constexpr BYTE kSettingsLengthField = 8;
// The settings the record holds, in its order.
constexpr BYTE kRecordedNames[] = {1, 2, 3, 4, 5, 8};

bool IsSuccess(BYTE status) { return status == 0x01 || status == 0x0A || status == 0x0B; }

}  // namespace

void CMsgTime::InitTravMsg(BYTE requestId, BYTE responseId)
{
    *m_pSendTravMsg = TravMessage{};
    InitRecords(kResource);
    SetMessageIds(requestId, responseId);
}

LONG CMsgTime::JudgeStatus(const char* operation, bool append)
{
    constexpr LONG kRefused = TravStatus::NoMessage;
    const auto status = CTravReader(*m_pResponseTravMsg).U8(kStatus);
    if (status && IsSuccess(*status))
        return TRAV_OK;
    SetErrorCode(kRefused);
    if (!status)
        AppendError("CMsgTime::%s; reply without status", operation);
    else if (append)
        AppendError("CMsgTime::%s; error=0x%X", operation, *status);
    else
        SetError("CMsgTime::%s; error=0x%X", operation, *status);
    return kRefused;
}

LONG CMsgTime::MsgClockSettingReq(BYTE setting, WORD value)
{
    InitTravMsg(kSettingRequest, kSettingReply);
    CTravWriter(*m_pSendTravMsg).U8(setting).U8(0).U16(value).U16(0);
    m_pSendTravMsg->wDataLength = 8;
    if (const LONG result = IoTravMsgData12Check(); result < 0) {
        AppendError("CMsgTime::MsgClockSettingReq;TRAV=0x%X", result);
        return result;
    }
    return JudgeStatus("MsgClockSettingReq", false);
}

LONG CMsgTime::MsgSetTimeAndDate(WORD year, BYTE month, BYTE day, BYTE hour, BYTE minute, BYTE second)
{
    InitTravMsg(kTimeRequest, kTimeReply);
    // One sub-block (id 1, 12 bytes) of the time and date.
    CTravWriter(*m_pSendTravMsg).U8(0).U8(1).U8(1).U8(12).U8(1).U8(3).U16(year).U8(month).U8(day).U8(hour).U8(minute).U8(second).U8(0);
    m_pSendTravMsg->wDataLength = 16;
    if (const LONG result = IoTravMsgData12Check(); result < 0) {
        SetErrorCode(result);
        return result;
    }
    return JudgeStatus("MsgSetTimeAndDate", true);
}

LONG CMsgTime::MsgReadClockSettings(ClockSettingsRecord* record)
{
    constexpr LONG kRefused = TravStatus::NoMessage;
    if (!record)
        return Refuse(TravStatus::InvalidKeyValue, "CMsgTime::MsgReadClockSettings;NULL parameter;TRAV=0x%X",
                      TravStatus::InvalidKeyValue);
    InitTravMsg(kSettingsRequest, kSettingsReply);
    CTravWriter(*m_pSendTravMsg).U8(1).U8(0);
    m_pSendTravMsg->wDataLength = 4;
    if (const LONG result = IoTravMsgData12Check(); result < 0) {
        SetErrorCode(result);
        AppendError("CMsgTime::MsgReadAllSettings;TRAV=0x%X", result);
        return result;
    }
    const CTravReader reply(*m_pResponseTravMsg);
    const auto refuse = [&](const char* format, auto... arguments) {
        SetErrorCode(kRefused);
        AppendError(format, arguments...);
        return kRefused;
    };
    const auto reason = reply.U8(kStatus);
    if (!reason)
        return refuse("CMsgTime::MsgReadClockSettings;reply without reason");
    if (*reason != 0x01)
        return refuse("CMsgTime::MsgReadClockSettings;reason=0x%X", *reason);
    const auto id = reply.U8(kSubBlockId);
    if (id != kSettingsSubBlock)
        return refuse("CMsgTime::MsgReadClockSettings;invalid SB id %d", id ? static_cast<int>(*id) : -1);
    if (reply.U8(kSubBlockLength) != kSettingsLengthField)
        return refuse("CMsgTime::MsgReadClockSettings;invalid lenght");
    if (!reply.Has(kFirstEntry, kEntries * kEntrySize))
        return refuse("CMsgTime::MsgReadClockSettings;reply too short");
    for (std::size_t slot = 0; slot < record->size(); ++slot) {
        const BYTE name = kRecordedNames[slot];
        const std::size_t entry = kFirstEntry + kEntrySize * (name - 1u);
        const auto value = reply.U16(entry + kEntryValue);
        if (reply.U8(entry) != name || !value)
            return refuse("CMsgTime::MsgReadClockSettings;invalid setting name");
        (*record)[slot] = *value;
    }
    return TRAV_OK;
}
