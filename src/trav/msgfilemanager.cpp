#include "trav/msgfilemanager.h"

#include <iterator>
#include <string_view>

namespace {

constexpr BYTE kReadHeaderRequest = 0x14;
constexpr BYTE kReadHeaderReply = 0x15;
constexpr BYTE kSearchRequest = 0x30;
constexpr BYTE kSearchReply = 0x31;
constexpr BYTE kFolderPathRequest = 0x38;
constexpr BYTE kFolderPathReply = 0x39;

constexpr WORD kShortRequestLength = 8;
constexpr WORD kSearchRequestLength = 216;
constexpr std::size_t kSearchNameBytes = 200;

// Reply offsets.
constexpr std::size_t kStatusAt = 2;
constexpr std::size_t kCountAt = 4;  // also the header length
constexpr std::size_t kIdsAt = 8;
constexpr DWORD kMaxIds = 0xFFFF;

// The header reply: the fixed part from offset 8, the sub-blocks after it.
constexpr std::size_t kHeaderAt = 8;
constexpr DWORD kFixedHeaderSize = 232;
constexpr std::size_t kNameUnits = 100;
constexpr std::size_t kYearAt = 208;  // then month, day, hour, minute and second
constexpr std::size_t kDword1At = 216;
constexpr std::size_t kWord1At = 220;
constexpr std::size_t kWord2At = 222;
constexpr std::size_t kDword2At = 224;
constexpr std::size_t kDword3At = 228;
constexpr std::size_t kFlagsAt = 232;
constexpr std::size_t kFirstSubBlockAt = kHeaderAt + kFixedHeaderSize;

// A sub-block: its length (head included) and type, then the payload.
constexpr DWORD kSubBlockHead = 8;
constexpr DWORD kExtHeaderType = 2;
constexpr DWORD kItemListType = 3;
constexpr DWORD kJavaHeaderType = 4;
constexpr DWORD kExtHeaderPayload = 40;
constexpr DWORD kJavaHeaderPayload = 8;

constexpr const char* kStatusTexts[] = {
    "On success",
    "If the specified file does not exist",
    "If the specified folder does not exist",
    "If the file/folder does not exist",
    "If the specified file type is invalid",
    "If the specified file access ID is invalid",
    "If the specified target device is invalid",
    "If the specified sort order is invalid",
    "If the information requested does not exist in the header being queried",
    "File manager will not allow duplicate names in each folder or attached to each file",
    "If the specified file attribute is invalid",
    "If the file is not locked",
    "If the file is locked",
    "If the file/folder is locked",
    "If the client is attempting to lock a file that is being written to.",
    "If attempting to modify a read only file",
    "If attempting to modify a system file",
    "Copyrighted files cannot be passed on to other users",
    "If attempting to delete an undeletable file ",
    "If the target device is unavailable, or is not responding",
    "If the target device is out of memory",
    "If the offset and data size specify data outside the range of the file",
};

// The date-time at `at`: year (16 bits), month, day, hour, minute, second.
CDateTime DateTimeAt(const CTravReader& bytes, std::size_t at)
{
    CDateTime time;
    time.SetYear(*bytes.U16(at));
    time.SetMonth(*bytes.U8(at + 2));
    time.SetDay(*bytes.U8(at + 3));
    time.SetHour(*bytes.U8(at + 4));
    time.SetMinute(*bytes.U8(at + 5));
    time.SetSecond(*bytes.U8(at + 6));
    return time;
}

CExtHeader ExtractExtHeader(const CTravReader& payload)
{
    CExtHeader header;
    header.SetFlag1(*payload.U8(0));
    header.SetFlag2(*payload.U8(1));
    header.SetByte1(*payload.U8(2));
    header.SetByte2(*payload.U8(3));
    header.SetByte3(*payload.U8(4));
    header.SetByte4(*payload.U8(5));
    header.SetWord1(*payload.U16(6));
    header.SetWord2(*payload.U16(8));
    header.SetWord3(*payload.U16(10));
    header.SetWord4(*payload.U16(12));
    header.SetDword1(*payload.U32(16));
    header.SetDword2(*payload.U32(20));
    header.SetDword3(*payload.U32(24));
    header.SetDword4(*payload.U32(28));
    header.SetDateTime(DateTimeAt(payload, 32));
    return header;
}

CJavaHeader ExtractJavaHeader(const CTravReader& payload)
{
    CJavaHeader header;
    header.SetByte1(*payload.U8(0));
    header.SetByte2(*payload.U8(1));
    header.SetByte3(*payload.U8(2));
    header.SetFlag(*payload.U8(3));
    header.SetByte4(*payload.U8(4));
    header.SetByte5(*payload.U8(5));
    header.SetByte6(*payload.U8(6));
    header.SetByte7(*payload.U8(7));
    return header;
}

// The ids of an item-list payload, one per whole four bytes.
CItemList ExtractItemList(const CTravReader& payload)
{
    CItemList list(static_cast<WORD>(payload.Size() / 4));
    for (WORD i = 0; i < list.GetCount(); ++i)
        list.At(i) = *payload.U32(4 * std::size_t{i});
    return list;
}

// One sub-block of the header reply, its length checked against the header.
struct SubBlock {
    DWORD type;
    DWORD size;  // head included
    CTravReader payload;
};

// The sub-block at `at`, which may take at most `room` bytes; none when its length does not
// fit them or is shorter than its head.
std::optional<SubBlock> SubBlockAt(const CTravReader& reply, std::size_t at, DWORD room)
{
    const auto size = reply.U32(at);
    const auto type = reply.U32(at + 4);
    if (room < kSubBlockHead || !size || !type || *size < kSubBlockHead || *size > room)
        return std::nullopt;
    return SubBlock{*type, *size, *reply.Block(at + kSubBlockHead, *size - kSubBlockHead)};
}

}  // namespace

const char* FmanStatusText(BYTE status)
{
    if (status >= 1 && status <= std::size(kStatusTexts))
        return kStatusTexts[status - 1];
    return "Unknown Fman status code";
}

void CMsgFileManager::InitTravMsg(BYTE requestId, BYTE responseId)
{
    InitRecords(kResource);
    SetMessageIds(requestId, responseId);
}

void CMsgFileManager::CreateMsgGetHeader(DWORD fileId, BYTE argument)
{
    InitTravMsg(kReadHeaderRequest, kReadHeaderReply);
    CTravWriter(*m_pSendTravMsg).U8(argument).U8(0).U32(fileId);
    m_pSendTravMsg->wDataLength = kShortRequestLength;
}

void CMsgFileManager::CreateMsgQueryFolderPath(DWORD fileId)
{
    InitTravMsg(kFolderPathRequest, kFolderPathReply);
    CTravWriter(*m_pSendTravMsg).U16(0).U32(fileId);
    m_pSendTravMsg->wDataLength = kShortRequestLength;
}

LONG CMsgFileManager::CreateMsgSearchForMatchingFiles(DWORD folderId, const WCHAR16* name)
{
    constexpr LONG kBad = TravStatus::InvalidKeyValue;
    if (!name)
        return Refuse(kBad,
                      "CMsgFileManager::CreateMsgSearchForMatchingFiles,'Invalid parameter. The filename pointer is a "
                      "null pointer.';MSG=0x%x",
                      kBad);
    const std::u16string_view text(name);
    if (text.empty())
        return Refuse(kBad, "CMsgFileManager::CreateMsgSearchForMatchingFiles,'Invalid parameter. The filename is empty.';MSG=0x%x",
                      kBad);
    if (text.size() > kMaxSearchName)
        return Refuse(kBad,
                      "CMsgFileManager::CreateMsgSearchForMatchingFiles,'Invalid parameter. Length of search name > 100 "
                      "characters.';MSG=0x%x",
                      kBad);
    InitTravMsg(kSearchRequest, kSearchReply);
    CTravWriter request(*m_pSendTravMsg);
    request.U16(0).U32(folderId).U8(1).U8(0).U8(1).Zeros(5);
    request.Ucs2(text).Zeros(kSearchNameBytes - 2 * text.size());
    m_pSendTravMsg->wDataLength = kSearchRequestLength;
    return TRAV_OK;
}

LONG CMsgFileManager::IoFmanMsg(const char* operation)
{
    if (const LONG status = IoTravMsgData12Check(); status != 0) {
        SetErrorCode(status);
        AppendError("CMsgFileManager::%s,'lStatus != TRAV_OK';TRAV=0x%x", operation, status);
        return status;
    }
    const auto fman = CTravReader(*m_pResponseTravMsg).U8(kStatusAt);
    if (!fman)
        return ReplyCutShort(operation);
    if (*fman == FMAN_OK)
        return TRAV_OK;
    // The call fails: its code is the failure, the server's status stands in the text.
    return Refuse(TravStatus::NoMessage, "CMsgFileManager::%s,'FMAN status(0x%x)!=FMAN_OK - %s';MSG=0x%x", operation,
                  static_cast<unsigned>(*fman), FmanStatusText(*fman), TravStatus::NoMessage);
}

LONG CMsgFileManager::ReplyCutShort(const char* operation)
{
    return Refuse(TravStatus::TooShortBuffer, "CMsgFileManager::%s,'Reply shorter than its fields claim';MSG=0x%x",
                  operation, TravStatus::TooShortBuffer);
}

void CMsgFileManager::CopyIds(WORD count, CItemList& list) const
{
    const CTravReader reply(*m_pResponseTravMsg);
    for (WORD i = 0; i < count; ++i)
        list.At(i) = *reply.U32(kIdsAt + 4 * std::size_t{i});
}

LONG CMsgFileManager::MsgGetHeader(CFileHeaderRecord& record)
{
    CreateMsgGetHeader(record.GetFileId(), 0);
    if (const LONG status = IoFmanMsg("MsgGetHeader"); status != 0)
        return status;
    return ExtractHeader(record);
}

LONG CMsgFileManager::ExtractHeader(CFileHeaderRecord& record)
{
    const CTravReader reply(*m_pResponseTravMsg);
    const auto length = reply.U32(kCountAt);
    if (!length)
        return ReplyCutShort("MsgGetHeader");
    if (*length == 0)
        return TRAV_OK;
    // The header must hold its fixed part and lie within the reply; every sub-block within it.
    if (*length < kFixedHeaderSize || !reply.Has(kHeaderAt, *length))
        return ReplyCutShort("MsgGetHeader");
    std::optional<SubBlock> first;
    std::optional<SubBlock> second;
    if (*length > kFixedHeaderSize) {
        first = SubBlockAt(reply, kFirstSubBlockAt, *length - kFixedHeaderSize);
        const DWORD payload = first ? first->size - kSubBlockHead : 0;
        if (!first || (first->type == kExtHeaderType && payload < kExtHeaderPayload) ||
            (first->type == kJavaHeaderType && payload < kJavaHeaderPayload))
            return ReplyCutShort("MsgGetHeader");
        // The second follows the first; a rest too small for a sub-block's head is none.
        const DWORD rest = *length - kFixedHeaderSize - first->size;
        if (rest >= kSubBlockHead && reply.U32(kFirstSubBlockAt + first->size + 4) == kItemListType) {
            second = SubBlockAt(reply, kFirstSubBlockAt + first->size, rest);
            if (!second)
                return ReplyCutShort("MsgGetHeader");
        }
    }

    record.SetDateTime(DateTimeAt(reply, kYearAt));
    // The name fills at most its 100 units: the year's place ends it (and is cleared, as the
    // reply's reader has always left it).
    WCHAR16 name[kNameUnits + 1] = {};
    for (std::size_t i = 0; i < kNameUnits; ++i) {
        const std::span<const BYTE> unit = *reply.Bytes(kHeaderAt + 2 * i, 2);
        name[i] = static_cast<WCHAR16>(unit[1] << 8 | unit[0]);  // SetName takes the wire's byte order
    }
    m_pResponseTravMsg->abyData[kYearAt] = 0;
    m_pResponseTravMsg->abyData[kYearAt + 1] = 0;
    record.SetName(name);
    record.SetDword1(*reply.U32(kDword1At));
    record.SetWord1(*reply.U16(kWord1At));
    record.SetWord2(*reply.U16(kWord2At));
    record.SetDword2(*reply.U32(kDword2At));
    record.SetDword3(*reply.U32(kDword3At));
    record.SetFlag1(*reply.U8(kFlagsAt));
    record.SetFlag2(*reply.U8(kFlagsAt + 1));
    record.SetFlag3(*reply.U8(kFlagsAt + 2));
    record.SetFlag4(*reply.U8(kFlagsAt + 3));
    record.SetFlag5(*reply.U8(kFlagsAt + 4));

    if (first) {
        if (first->type == kExtHeaderType)
            record.SetExtHeader(ExtractExtHeader(first->payload));
        else if (first->type == kJavaHeaderType)
            record.SetJavaHeader(ExtractJavaHeader(first->payload));
        else if (first->payload.Size() >= 4)
            record.SetItemList(ExtractItemList(first->payload));
    }
    if (second)
        record.SetItemList(ExtractItemList(second->payload));
    return TRAV_OK;
}

LONG CMsgFileManager::MsgQueryFolderPath(DWORD fileId, CItemList& list)
{
    constexpr const char* kOperation = "MsgQueryFolderPath";
    CreateMsgQueryFolderPath(fileId);
    if (const LONG status = IoFmanMsg(kOperation); status != 0)
        return status;
    const CTravReader reply(*m_pResponseTravMsg);
    const auto count = reply.U32(kCountAt);
    if (!count)
        return ReplyCutShort(kOperation);
    if (*count == 0)
        return Refuse(TravStatus::NoMessage,
                      "CMsgFileManager::MsgQueryFolderPath,'The replied folder path is empty.';MSG=0x%x",
                      TravStatus::NoMessage);
    if (*count > kMaxIds)
        return Refuse(TravStatus::TooShortBuffer,
                      "CMsgFileManager::MsgQueryFolderPath,'Too many folder id's returned (%u) it is only possible to "
                      "handle (%u) folder id's.';MSG=0x%x",
                      *count, kMaxIds, TravStatus::TooShortBuffer);
    if (!reply.Has(kIdsAt, 4 * std::size_t{*count}))
        return ReplyCutShort(kOperation);
    if (!list.Grow(static_cast<WORD>(*count)))
        return Refuse(TravStatus::NoMessage,
                      "CMsgFileManager::MsgQueryFolderPath,'Unable to allocate item list for replied folder path.';MSG=0x%x",
                      TravStatus::NoMessage);
    CopyIds(static_cast<WORD>(*count), list);
    return TRAV_OK;
}

LONG CMsgFileManager::MsgSearchForMatchingFiles(DWORD folderId, const WCHAR16* name, CItemList& list)
{
    constexpr const char* kOperation = "MsgSearchForMatchingFiles";
    if (const LONG status = CreateMsgSearchForMatchingFiles(folderId, name); status != 0)
        return status;
    if (const LONG status = IoFmanMsg(kOperation); status != 0)
        return status;
    const CTravReader reply(*m_pResponseTravMsg);
    const auto count = reply.U32(kCountAt);
    if (!count)
        return ReplyCutShort(kOperation);
    if (*count > kMaxIds)
        return Refuse(TravStatus::TooShortBuffer,
                      "CMsgFileManager::MsgSearchForMatchingFiles,'Too many files id's returned (%d) it is only possible "
                      "to handle (%d) file id's.';MSG=0x%x",
                      *count, kMaxIds, TravStatus::TooShortBuffer);
    if (!reply.Has(kIdsAt, 4 * std::size_t{*count}))
        return ReplyCutShort(kOperation);
    if (*count == 0)
        return TRAV_OK;
    if (!list.Grow(static_cast<WORD>(*count)))
        return Refuse(TravStatus::TooShortBuffer,
                      "CMsgFileManager::MsgSearchForMatchingFiles,'Unable to allocate item list for replied file path "
                      "list.';MSG=0x%x",
                      TravStatus::TooShortBuffer);
    CopyIds(static_cast<WORD>(*count), list);
    return TRAV_OK;
}
