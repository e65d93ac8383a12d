#include "trav/msgminfile2.h"

#include <iterator>
#include <string_view>

namespace {

constexpr BYTE kOpenRequest = 0x72;
constexpr BYTE kOpenReply = 0x73;
constexpr BYTE kCloseRequest = 0x74;
[[maybe_unused]] constexpr BYTE kCloseReply = 0x75;
constexpr BYTE kCrcRequest = 0x66;
[[maybe_unused]] constexpr BYTE kCrcReply = 0x67;
constexpr BYTE kIdFromPathRequest = 0x82;
constexpr BYTE kIdFromPathReply = 0x83;
constexpr BYTE kPathFromIdRequest = 0x84;
[[maybe_unused]] constexpr BYTE kPathFromIdReply = 0x85;

constexpr WORD kIdRequestLength = 8;
constexpr std::size_t kOpenPathAt = 6;

// Reply offsets.
constexpr std::size_t kStatusAt = 2;
constexpr std::size_t kValueAt = 4;  // handle, CRC, item id, or the path's count
constexpr std::size_t kPathAt = 6;

constexpr LONG kServerRefused = VornStatus::General;

constexpr const char* kStatusTexts[] = {
    "OK",
    "Fail",
    "Not a valid file descriptor",
    "Permission denied",
    "File exists",
    "Too many open files for process",
    "No such a file or directory",
    "Sharing error",
    "No space in a media",
    "The file system is not ready",
    "Directory structure corrupted",
    "File offset is negative",
    "An unspecified file system error",
    "OK, more data available",
};

}  // namespace

const char* File2StatusText(BYTE status)
{
    return status < std::size(kStatusTexts) ? kStatusTexts[status] : "Unknown File2 status code";
}

void CMsgMinFile2::InitTravMsg(BYTE requestId, BYTE responseId)
{
    InitRecords(kResource);
    SetMessageIds(requestId, responseId);
}

void CMsgMinFile2::CreateIdRequest(BYTE requestId, DWORD id)
{
    InitTravMsg(requestId, static_cast<BYTE>(requestId + 1));
    CTravWriter(*m_pSendTravMsg).U16(0).U32(id);
    m_pSendTravMsg->wDataLength = kIdRequestLength;
}

LONG CMsgMinFile2::NullArgument(const char* operation)
{
    return Refuse(TravStatus::InvalidKeyValue, "%s,NULL passed;TRAV=0x%lx", operation, TravStatus::InvalidKeyValue);
}

LONG CMsgMinFile2::ReplyCutShort(const char* operation)
{
    return Refuse(TravStatus::TooShortBuffer, "CMsgMinFile2::%s,'Reply shorter than its fields claim';MSG=0x%x",
                  operation, TravStatus::TooShortBuffer);
}

LONG CMsgMinFile2::ExchangeForStatus(const char* operation, bool withText, BYTE* status)
{
    if (const LONG result = IoTravMsgData12Check(); result != 0) {
        if (withText)
            AppendError("CMsgMinFile2::%s,SendTravMsg;TRAV=0x%lx", operation, result);
        return result;
    }
    const auto server = CTravReader(*m_pResponseTravMsg).U8(kStatusAt);
    if (!server)
        return ReplyCutShort(operation);
    *status = *server;
    return TRAV_OK;
}

LONG CMsgMinFile2::JudgeReply(const char* operation, BYTE status, std::size_t needed)
{
    if (status != FILE2_OK)
        return Refuse(kServerRefused, "CMsgMinFile2::%s,'File Server status(0x%x)!=FILE2_OK - %s';MSG=0x%x", operation,
                      static_cast<unsigned>(status), File2StatusText(status), kServerRefused);
    if (!CTravReader(*m_pResponseTravMsg).Has(0, needed))
        return ReplyCutShort(operation);
    return TRAV_OK;
}

LONG CMsgMinFile2::MsgMinFile2FileOpen(BYTE modeA, BYTE modeB, const WCHAR16* path, DWORD* handle, BYTE* status)
{
    constexpr const char* kOperation = "MsgMinFile2FileOpen";
    if (!path || !handle || !status)
        return NullArgument(kOperation);
    const std::u16string_view text(path);
    const std::size_t length = PaddedTo4(kOpenPathAt + 2 * (text.size() + 1));
    if (length > kTravMaxRequestData)
        return Refuse(TravStatus::InvalidKeyValue, "CMsgMinFile2::%s,path too long for the request;TRAV=0x%lx",
                      kOperation, TravStatus::InvalidKeyValue);
    InitTravMsg(kOpenRequest, kOpenReply);
    CTravWriter request(*m_pSendTravMsg);
    request.U8(modeA).U8(modeB).U16(static_cast<DWORD>(2 * (text.size() + 1))).Ucs2(text).U16(0).PadTo4(0);
    m_pSendTravMsg->wDataLength = static_cast<WORD>(length);

    if (const LONG result = ExchangeForStatus(kOperation, true, status); result != 0)
        return result;
    if (const LONG judged = JudgeReply(kOperation, *status, kValueAt + 4); judged != 0)
        return judged;
    *handle = *CTravReader(*m_pResponseTravMsg).U32(kValueAt);
    return TRAV_OK;
}

LONG CMsgMinFile2::MsgMinFile2FileClose(DWORD handle, BYTE* status)
{
    if (!status)
        return NullArgument("CMsgMinFile2::MsgMinFile2FileClose");
    CreateIdRequest(kCloseRequest, handle);
    return ExchangeForStatus("MsgMinFile2FileClose", false, status);
}

LONG CMsgMinFile2::MsgMinFile2CRCCalculation(DWORD handle, WORD* crc, BYTE* status)
{
    constexpr const char* kOperation = "MsgMinFile2CRCCalculation";
    if (!crc || !status)
        return NullArgument("CMsgMinFile2::MsgMinFile2CRCCalculation");
    CreateIdRequest(kCrcRequest, handle);
    if (const LONG result = ExchangeForStatus(kOperation, true, status); result != 0)
        return result;
    if (const LONG judged = JudgeReply(kOperation, *status, kValueAt + 2); judged != 0)
        return judged;
    *crc = *CTravReader(*m_pResponseTravMsg).U16(kValueAt);
    return TRAV_OK;
}

LONG CMsgMinFile2::MsgMinFile2GetItemIdFromPath(const WCHAR16* path, DWORD* itemId, BYTE* status)
{
    constexpr const char* kOperation = "MsgMinFile2GetItemIdFromPath";
    if (!path || !itemId || !status)
        return NullArgument("CMsgMinFile2::MsgMinFile2GetItemIdFromPath");
    const std::u16string_view text(path);
    if (text.size() > kMaxIdPath) {
        // Sent as it stands it would carry the count with no characters: it is not sent.
        SetErrorCode(TravStatus::InvalidKeyValue);
        SetError("CMsgWapset::PackParam; Error invalid argument (too long string; >255)");
        AppendError("CMsgMinFile2::%s,path not sent;TRAV=0x%lx", kOperation, TravStatus::InvalidKeyValue);
        return TravStatus::InvalidKeyValue;
    }
    InitTravMsg(kIdFromPathRequest, kIdFromPathReply);
    CTravWriter(*m_pSendTravMsg).U16(static_cast<DWORD>(text.size() + 1)).Ucs2(text).U16(0);
    m_pSendTravMsg->wDataLength = static_cast<WORD>(2 * text.size() + 6);

    if (const LONG result = ExchangeForStatus(kOperation, true, status); result != 0)
        return result;
    if (const LONG judged = JudgeReply(kOperation, *status, kValueAt + 4); judged != 0)
        return judged;
    *itemId = *CTravReader(*m_pResponseTravMsg).U32(kValueAt);
    return TRAV_OK;
}

LONG CMsgMinFile2::MsgMinFile2GetPathFromItemId(DWORD itemId, WCHAR16* buffer, std::size_t capacity, BYTE* status)
{
    constexpr const char* kOperation = "MsgMinFile2GetPathFromItemId";
    if (!buffer || capacity == 0 || !status)
        return NullArgument("CMsgMinFile2::MsgMinFile2GetPathFromItemId");
    CreateIdRequest(kPathFromIdRequest, itemId);
    if (const LONG result = ExchangeForStatus(kOperation, true, status); result != 0)
        return result;
    if (const LONG judged = JudgeReply(kOperation, *status, kPathAt); judged != 0)
        return judged;
    const CTravReader reply(*m_pResponseTravMsg);
    const WORD count = *reply.U16(kValueAt);
    if (!reply.Has(kPathAt, 2 * std::size_t{count}))
        return ReplyCutShort(kOperation);
    if (std::size_t{count} >= capacity)
        return Refuse(TravStatus::TooShortBuffer,
                      "CMsgMinFile2::%s,'Path of %u characters longer than the buffer of %u';MSG=0x%x", kOperation,
                      static_cast<unsigned>(count), static_cast<unsigned>(capacity - 1), TravStatus::TooShortBuffer);
    for (WORD i = 0; i < count; ++i)
        buffer[i] = *reply.U16(kPathAt + 2 * std::size_t{i});
    buffer[count] = 0;
    return TRAV_OK;
}
