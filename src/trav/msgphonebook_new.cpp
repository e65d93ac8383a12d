#include "trav/msgphonebook_new.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "trav/phonebookstatus.h"

namespace {

constexpr BYTE kMemoryStatusRequest = 0x03;
constexpr BYTE kMemoryStatusReply = 0x04;
constexpr BYTE kReadRequest = 0x07;
constexpr BYTE kReadReply = 0x08;
constexpr BYTE kWriteRequest = 0x0B;
constexpr BYTE kWriteReply = 0x0C;
constexpr BYTE kDeleteRequest = 0x0F;
constexpr BYTE kDeleteReply = 0x10;
constexpr BYTE kReserveRequest = 0x15;
constexpr BYTE kReserveReply = 0x16;
constexpr BYTE kReleaseRequest = 0x17;
constexpr BYTE kReleaseReply = 0x18;
constexpr BYTE kFieldListRequest = 0x25;
constexpr BYTE kFieldListReply = 0x26;

// Read selectors (request byte 2).
constexpr BYTE kByLocation = 0x01;
constexpr BYTE kFirstEntry = 0x02;
constexpr BYTE kNextEntry = 0x04;

constexpr WORD kHostDevice = 0x10;
constexpr BYTE kGroupKind = 0x02;  // byte 4 of a push-to-talk group's location header
constexpr WORD kReleaseTimeout = 5;
constexpr WORD kSwappedCountFrom = 5001;

// Reply offsets.
constexpr std::size_t kBlockCount = 3;
constexpr std::size_t kFirstBlock = 4;
constexpr std::size_t kEntryLocation = 10;
constexpr std::size_t kFieldCount = 19;
constexpr std::size_t kFirstField = 20;
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kStatusBlockCount = 11;  // memory-status reply
constexpr std::size_t kFirstStatusBlock = 12;
constexpr std::size_t kSpeedDialNumberIndex = 34;  // the last byte a speed dial's reader takes
constexpr std::size_t kWriteReplyCopied = 16;
constexpr std::size_t kFieldListTail = 2;  // the field list's last bytes, not copied
// Within a sub-block.
constexpr std::size_t kSubBlockLength = 2;
constexpr std::size_t kSubBlockHeader = 4;
constexpr std::size_t kSubBlockStatus = 4;
constexpr std::size_t kTextByteLength = 5;
constexpr std::size_t kText = 6;
constexpr std::size_t kGroupStatusValue = 5;
constexpr std::size_t kGroupValue = 8;  // flags and picture id, 32 bits

// Push-to-talk group field types.
constexpr BYTE kGroupName = 0x07;
constexpr BYTE kGroupPicture = 0x33;
constexpr BYTE kGroupNickname = 0x34;
constexpr BYTE kGroupSip = 0x3F;
constexpr BYTE kGroupStatus = 0x40;
constexpr BYTE kGroupFlags = 0x41;
constexpr DWORD kLargestSentGroupStatus = 2;
constexpr DWORD kNoGroupStatus = 0xFFFFFFFF;

// The sub-block at `at`, whole: its length at least its header and within the reply.
std::optional<CTravReader> SubBlockAt(const CTravReader& reply, std::size_t at)
{
    const auto length = reply.U16(at + kSubBlockLength);
    if (!length || *length < kSubBlockHeader)
        return std::nullopt;
    return reply.Block(at, *length);
}

// The `count` sub-blocks from `at`, one after another; none unless each lies whole within
// the reply.
std::optional<std::vector<CTravReader>> SubBlocks(const CTravReader& reply, std::size_t at, std::size_t count)
{
    std::vector<CTravReader> blocks;
    for (; count > 0; --count) {
        const auto block = SubBlockAt(reply, at);
        if (!block)
            return std::nullopt;
        blocks.push_back(*block);
        at += block->Size();
    }
    return blocks;
}

// The server's status in the whole status sub-block at `at`.
std::optional<BYTE> ServerStatusAt(const CTravReader& reply, std::size_t at = kFirstBlock)
{
    const auto block = SubBlockAt(reply, at);
    return block ? block->U8(kSubBlockStatus) : std::nullopt;
}

// A whole entry: its 16-byte location header and the field sub-blocks it counts.
bool WholeEntry(const CTravReader& reply)
{
    const auto header = SubBlockAt(reply, kFirstBlock);
    const auto count = reply.U8(kFieldCount);
    return header && header->Size() == kHeaderSize && count && SubBlocks(reply, kFirstField, *count);
}

// A failure never leaves the caller's status byte at 0 ("done").
template <class Operation>
LONG KeepingFailureInStatus(BYTE* status, Operation operation)
{
    const LONG result = operation();
    if (result < 0 && status && *status == 0)
        *status = 1;
    return result;
}

// The characters of a 0-terminated text, when it has at most `limit` before its 0 character.
std::optional<std::u16string_view> BoundedText(const char16_t* text, std::size_t limit)
{
    for (std::size_t length = 0; length <= limit; ++length)
        if (text[length] == 0)
            return std::u16string_view(text, length);
    return std::nullopt;
}

// A text sub-block of a push-to-talk group: byte 5 the byte length of the text with its 0
// character (0 for an empty text when `bareWhenEmpty`), the characters, two zero bytes, padding.
void WriteGroupText(CTravWriter& request, BYTE type, BYTE index, std::u16string_view text, bool bareWhenEmpty)
{
    const std::size_t start = request.Position();
    const bool bare = text.empty() && bareWhenEmpty;
    request.U8(type).U8(0).U16(0).U8(index).U8(bare ? 0 : static_cast<DWORD>((text.size() + 1) * 2));
    request.Ucs2(text).Zeros(2).PadTo4(start);
    request.PatchU16(start + kSubBlockLength, static_cast<DWORD>(request.Position() - start));
}

// The characters of a group text sub-block, up to its 0 character; none when its byte
// length reaches past the sub-block.
std::optional<std::u16string> GroupText(const CTravReader& block)
{
    const auto byteLength = block.U8(kTextByteLength);
    const auto bytes = byteLength ? block.Bytes(kText, *byteLength) : std::nullopt;
    if (!bytes)
        return std::nullopt;
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes->size(); i += 2) {
        const auto unit = static_cast<char16_t>((*bytes)[i] << 8 | (*bytes)[i + 1]);
        if (unit == 0)
            break;
        text += unit;
    }
    return text;
}

// `text` and a NUL into `out`, which holds them.
void PutText(const std::u16string& text, std::span<char16_t> out)
{
    std::copy(text.begin(), text.end(), out.begin());
    out[text.size()] = 0;
}

// `bytes` into `buffer`, zeros after them, so that nothing of an earlier reply shows through;
// false when they do not fit.
bool CopyWithZeros(std::span<const BYTE> bytes, std::span<BYTE> buffer)
{
    if (bytes.size() > buffer.size())
        return false;
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(bytes.size()), buffer.end(), BYTE{0});
    return true;
}

bool Missing(std::span<char16_t> text) { return text.data() == nullptr || text.empty(); }

}  // namespace

LONG CMsgPhoneBook::PhoneBookStatusText(BYTE status, std::span<char> text)
{
    if (text.data() == nullptr || text.empty())
        return TravStatus::InvalidKeyValue;
    const std::string written = PhoneBookStatusText(status);
    if (written.size() + 1 > text.size()) {
        text[0] = 0;
        return TravStatus::TooShortBuffer;
    }
    std::copy(written.begin(), written.end(), text.begin());
    text[written.size()] = 0;
    return TRAV_OK;
}

std::string CMsgPhoneBook::PhoneBookStatusText(BYTE status)
{
    return FormatPiece("[[%i]] %s%s", static_cast<int>(status), "PhoneBook Server", PhonebookServerStatusReason(status));
}

void CMsgPhoneBook::InitTravMsg(BYTE requestId, BYTE responseId, WORD dataLength)
{
    InitRecords(kResource);
    SetMessageIds(requestId, responseId);
    m_pSendTravMsg->wDataLength = dataLength;
}

LONG CMsgPhoneBook::Fail(const char* operation, const char* reason, LONG code)
{
    SetErrorCode(code);
    AppendError("CMsgPhoneBook::%s(%s);VORN=%0xlx", operation, reason, code);
    return code;
}

LONG CMsgPhoneBook::FailWithServerStatus(const char* operation, BYTE server)
{
    return Fail(operation, PhoneBookStatusText(server).c_str(), TravStatus::NoMessage);
}

LONG CMsgPhoneBook::Refused(const char* operation, const char* reason, LONG code)
{
    SetErrorCode(code);
    SetError("CMsgPhoneBook::%s(%s);VORN=%0xlx", operation, reason, code);
    return code;
}

LONG CMsgPhoneBook::CutShort(const char* operation)
{
    return Fail(operation, "Reply cut short", TravStatus::TooShortBuffer);
}

LONG CMsgPhoneBook::Exchange(const char* operation)
{
    const LONG result = IoTravMsgData12Check();
    if (result != 0)
        return Fail(operation, "Trav Error", result);
    return TRAV_OK;
}

LONG CMsgPhoneBook::ExchangeEntryRead(const char* operation, BYTE selector, BYTE header, BYTE memory, WORD location,
                                      std::optional<BYTE>& server, BYTE byte4)
{
    InitTravMsg(kReadRequest, kReadReply, 16);
    CTravWriter(*m_pSendTravMsg).U8(selector).U8(1).U8(byte4).U8(1).U8(header).U8(memory).Zeros(4).U16(location)
        .U16(0);
    if (const LONG result = Exchange(operation); result != 0)
        return result;
    const CTravReader reply(*m_pResponseTravMsg);
    const auto type = reply.U8(kFirstBlock);
    if (!type)
        return CutShort(operation);
    if (*type == kErrorStatus) {
        server = ServerStatusAt(reply);
        if (!server)
            return CutShort(operation);
    } else if (*type == kLocationHeader && !WholeEntry(reply)) {
        return CutShort(operation);
    }
    return TRAV_OK;
}

bool CMsgPhoneBook::HoldsEntry() const { return m_pResponseTravMsg->abyData[kFirstBlock] == kLocationHeader; }

LONG CMsgPhoneBook::TakeEntry(const char* operation, std::span<BYTE> buffer, BYTE* status)
{
    if (!CopyWithZeros(m_pResponseTravMsg->Data(), buffer))
        return Fail(operation, "Buffer too small", TravStatus::TooShortBuffer);
    if (status)
        *status = 0;
    return TRAV_OK;
}

LONG CMsgPhoneBook::MsgPhoneBookDeleteEntry(BYTE operation, WORD location, BYTE memory, DWORD, BYTE* status)
{
    constexpr const char* kName = "MsgPhoneBookDeleteEntry";
    if (!status)
        return Fail(kName, "Null Parameter", TravStatus::InvalidKeyValue);
    return KeepingFailureInStatus(status, [&]() -> LONG {
        if (operation != kDeleteOperation)
            return Fail(kName, "Missing operation mode", TravStatus::InvalidKeyValue);
        InitTravMsg(kDeleteRequest, kDeleteReply, 20);
        CTravWriter(*m_pSendTravMsg).U8(0).U8(1).U8(kLocationBlock).U8(0).U16(16).U8(0).U8(2).U16(location).Zeros(4)
            .U8(memory).Zeros(3);
        if (const LONG result = Exchange(kName); result != 0)
            return result;

        const CTravReader reply(*m_pResponseTravMsg);
        const auto blocks = reply.U8(kBlockCount);
        if (!blocks)
            return CutShort(kName);
        if (*blocks != 1) {
            *status = 0;
            return TRAV_OK;
        }
        const auto server = ServerStatusAt(reply);
        if (!server)
            return CutShort(kName);
        if (*server == kSecurityCodeMissing || *server == kMemoryEmpty)
            *status = *server;
        return FailWithServerStatus(kName, *server);
    });
}

LONG CMsgPhoneBook::MsgPhoneBookWriteEntry(BYTE operation, BYTE* entry, DWORD, SHORT length, BYTE* status)
{
    constexpr const char* kName = "MsgPhoneBookWriteEntry";
    if (!entry || !status)
        return Fail(kName, "Null Parameter", TravStatus::InvalidKeyValue);
    return KeepingFailureInStatus(status, [&]() -> LONG {
        if (operation != kWriteOperation)
            return Fail(kName, "Missing operation mode", TravStatus::InvalidKeyValue);
        // The entry and the four bytes before it must fit one request.
        if (length <= 0 || static_cast<std::size_t>(length) + 4 > kTravMaxRequestData)
            return Fail(kName, "Data length invalid", TravStatus::InvalidKeyValue);
        const std::size_t size = static_cast<std::size_t>(length);
        InitTravMsg(kWriteRequest, kWriteReply, static_cast<WORD>(size + 4));
        CTravWriter(*m_pSendTravMsg).U8(0).U8(1).Bytes({entry, size});
        if (const LONG result = Exchange(kName); result != 0)
            return result;

        const CTravReader reply(*m_pResponseTravMsg);
        const auto blocks = reply.U8(kBlockCount);
        if (!blocks)
            return CutShort(kName);
        if (*blocks == 0) {
            *status = 1;
            return Fail(kName, "Wrong data type", TravStatus::NoMessage);
        }
        const auto type = reply.U8(kFirstBlock);
        if (!type)
            return CutShort(kName);
        if (*type != kLocationBlock && *type != kNotSupportedBlock && *type != kErrorStatus)
            return TRAV_OK;
        const auto block = SubBlockAt(reply, kFirstBlock);
        if (!block || (*type == kErrorStatus && !block->U8(kSubBlockStatus)))
            return CutShort(kName);
        if (*type == kLocationBlock) {
            const auto copied = *reply.Bytes(0, std::min(kWriteReplyCopied, size));
            std::copy(copied.begin(), copied.end(), entry);
            *status = 0;
            return TRAV_OK;
        }
        *status = 1;
        if (*type == kNotSupportedBlock)
            return Fail(kName, "Doesn't Support", TravStatus::NoMessage);
        return FailWithServerStatus(kName, *block->U8(kSubBlockStatus));
    });
}

LONG CMsgPhoneBook::MsgPhoneBookReadEntry(BYTE operation, BYTE header, BYTE memory, std::span<BYTE> buffer,
                                          WORD location, DWORD, BYTE* status)
{
    constexpr const char* kName = "MsgPhoneBookReadEntry";
    if (buffer.empty() || !status)
        return Fail(kName, "Null Parameter", TravStatus::InvalidKeyValue);
    return KeepingFailureInStatus(status, [&]() -> LONG {
        if (operation != kReadOperation)
            return Fail(kName, "Missing operation mode", TravStatus::InvalidKeyValue);
        std::optional<BYTE> server;
        if (const LONG result = ExchangeEntryRead(kName, kByLocation, header, memory, location, server); result != 0)
            return result;
        // The ends of a memory are the caller's to judge; the security code is a failure.
        if (server && *server != kSecurityCodeMissing) {
            *status = 1;
            return TRAV_OK;
        }
        if (server) {
            *status = kSecurityCodeMissing;
            return FailWithServerStatus(kName, kSecurityCodeMissing);
        }
        return HoldsEntry() ? TakeEntry(kName, buffer, status) : TRAV_OK;
    });
}

LONG CMsgPhoneBook::MsgPhoneBookReadEntryNext(BYTE operation, BYTE header, BYTE memory, std::span<BYTE> buffer,
                                              WORD* location, DWORD, BYTE* status)
{
    constexpr const char* kName = "MsgPhoneBookReadEntryNext";
    if (buffer.empty() || !location || !status)
        return Fail(kName, "Null Parameter", TravStatus::InvalidKeyValue);
    return KeepingFailureInStatus(status, [&]() -> LONG {
        if (operation != kReadOperation)
            return Fail(kName, "Missing operation mode", TravStatus::InvalidKeyValue);
        const bool first = *location == 0;
        std::optional<BYTE> server;
        if (const LONG result = ExchangeEntryRead(kName, first ? kFirstEntry : kNextEntry, header, memory,
                                                  first ? kAllLocations : *location, server);
            result != 0)
            return result;
        if (server) {
            *status = *server;
            return FailWithServerStatus(kName, *server);
        }
        if (!HoldsEntry())
            return TRAV_OK;
        if (const LONG taken = TakeEntry(kName, buffer, status); taken != 0)
            return taken;
        *location = *CTravReader(*m_pResponseTravMsg).U16(kEntryLocation);
        return TRAV_OK;
    });
}

LONG CMsgPhoneBook::MsgPhoneBookReadSpeedDial(BYTE operation, std::span<BYTE> buffer, WORD key, DWORD, BYTE* status)
{
    constexpr const char* kName = "MsgPhoneBookReadSpeedDial";
    if (buffer.empty() || !status)
        return Fail(kName, "Null Parameter", TravStatus::InvalidKeyValue);
    return KeepingFailureInStatus(status, [&]() -> LONG {
        if (operation != kReadOperation)
            return Fail(kName, "Missing operation mode", TravStatus::InvalidKeyValue);
        InitTravMsg(kReadRequest, kReadReply, 16);
        CTravWriter(*m_pSendTravMsg).U8(kByLocation).U8(1).U8(0).U8(1).U8(0xFF).U8(kSpeedDialMemory).Zeros(4).U16(key)
            .U16(0);
        if (const LONG result = Exchange(kName); result != 0)
            return result;
        // A bound key's sub-block may end short of its length: the reader takes bytes up to
        // the number's index, and what did not arrive reads as zeros.
        const CTravReader reply(*m_pResponseTravMsg);
        const auto type = reply.U8(kFirstBlock);
        const auto server = type == kErrorStatus ? ServerStatusAt(reply) : std::nullopt;
        bool whole = type.has_value();
        if (type == kErrorStatus)
            whole = server.has_value();
        else if (type == kLocationHeader)
            whole = SubBlockAt(reply, kFirstBlock) && reply.Has(0, kSpeedDialNumberIndex + 1);
        if (!whole)
            return CutShort(kName);
        if (const LONG taken = TakeEntry(kName, buffer, status); taken != 0)
            return taken;
        if (!server)
            return TRAV_OK;
        *status = *server;
        return FailWithServerStatus(kName, *server);
    });
}

LONG CMsgPhoneBook::MsgPhoneBookReadSpeedDialSecondMsg(BYTE operation, std::span<BYTE> buffer, BYTE memory,
                                                       WORD location)
{
    constexpr const char* kName = "MsgPhoneBookReadSpeedDialSecondMsg";
    if (buffer.empty())
        return Fail(kName, "Null Parameter", TravStatus::InvalidKeyValue);
    if (operation != kReadOperation)
        return Fail(kName, "Missing operation mode", TravStatus::InvalidKeyValue);
    std::optional<BYTE> server;
    if (const LONG result = ExchangeEntryRead(kName, kByLocation, 0xFF, memory, location, server); result != 0)
        return result;
    if (server) {
        buffer[0] = *server;
        return FailWithServerStatus(kName, *server);
    }
    return HoldsEntry() ? TakeEntry(kName, buffer, nullptr) : TRAV_OK;
}

LONG CMsgPhoneBook::MsgPhoneBookGetFieldNumber(std::span<BYTE> buffer)
{
    constexpr const char* kName = "MsgPhoneBookGetFieldNumber";
    if (buffer.empty())
        return Fail(kName, "Null Parameter", TravStatus::InvalidKeyValue);
    InitTravMsg(kFieldListRequest, kFieldListReply, 4);
    CTravWriter(*m_pSendTravMsg).U8(kContactsMemory).U8(0);
    if (const LONG result = Exchange(kName); result != 0)
        return result;

    const std::span<const BYTE> data = m_pResponseTravMsg->Data();
    const CTravReader reply(data);
    const auto type = reply.U8(kFirstBlock);
    const auto blocks = reply.U8(kBlockCount);
    if (!type || !blocks)
        return CutShort(kName);
    if (type == kErrorStatus) {
        const auto server = ServerStatusAt(reply);
        if (!server)
            return CutShort(kName);
        return FailWithServerStatus(kName, *server);
    }
    if (type != kFieldFormat && type != kNumberTypes)
        return Fail(kName, "Wrong Response from Phone", TravStatus::NoMessage);
    // The sub-blocks the reply counts must lie within the bytes copied, all but the last two.
    const std::span<const BYTE> copied = data.first(data.size() - std::min(kFieldListTail, data.size()));
    if (!SubBlocks(CTravReader(copied), kFirstBlock, *blocks))
        return CutShort(kName);
    if (!CopyWithZeros(copied, buffer))
        return Fail(kName, "Buffer too small", TravStatus::TooShortBuffer);
    return TRAV_OK;
}

LONG CMsgPhoneBook::MsgPhoneBookGetProductType(std::span<char> text)
{
    constexpr const char* kName = "MsgPhoneBookGetProductType";
    if (text.data() == nullptr || text.empty())
        return Fail(kName, "Null Parameter", TravStatus::InvalidKeyValue);
    text[0] = 0;
    // The product's own request, outside the phonebook server's UTIDs.
    TravMessage& request = *m_pSendTravMsg;
    request.wMedia = 0;
    request.wReceiverDevice = 0;
    request.wSenderDevice = kHostDevice;
    request.wResource = kProductTypeResource;
    request.wDataLength = 5;
    request.wReceiverObject = 0;
    request.wSenderObject = m_byOwnObject;
    CTravWriter(request, 0).U8(0).U8(0x03).Zeros(3);
    m_pResponseTravMsg->wResource = kProductTypeReplyResource;
    m_pResponseTravMsg->abyData[travdata::kUtid] = 0;
    if (const LONG result = IoTravMsgTypeCheck(); result != 0)
        return Fail(kName, "Trav Error", result);

    // The version text's third line, which must end within the reply.
    const std::span<const BYTE> data = m_pResponseTravMsg->Data();
    auto line = data.begin();
    for (int passed = 0; passed < 2; ++passed) {
        line = std::find(line, data.end(), BYTE{'\n'});
        if (line == data.end())
            return CutShort(kName);
        ++line;
    }
    const auto end = std::find(line, data.end(), BYTE{'\n'});
    if (end == data.end())
        return CutShort(kName);
    const auto length = static_cast<std::size_t>(end - line);
    if (length + 1 > text.size())
        return Fail(kName, "Buffer too small", TravStatus::TooShortBuffer);
    std::copy(line, end, text.begin());
    text[length] = 0;
    return TRAV_OK;
}

// A failed exchange leaves only the message base's text.
LONG CMsgPhoneBook::ExchangeMemoryStatus(BYTE memory)
{
    InitTravMsg(kMemoryStatusRequest, kMemoryStatusReply, 8);
    CTravWriter(*m_pSendTravMsg).U8(0).U8(memory).Zeros(4);
    return IoTravMsgData12Check();
}

LONG CMsgPhoneBook::MsgPhoneBookMemoryStatus(BYTE memory, WORD* count)
{
    constexpr const char* kName = "MsgPhoneBookMemoryStatus";
    if (!count)
        return Refused(kName, "NULL pointer", TravStatus::InvalidKeyValue);
    m_otherCountReading.reset();
    if (const LONG result = ExchangeMemoryStatus(memory); result != 0)
        return result;

    const CTravReader reply(*m_pResponseTravMsg);
    const auto number = reply.U8(kStatusBlockCount);
    const auto blocks = number ? SubBlocks(reply, kFirstStatusBlock, *number) : std::nullopt;
    if (!blocks)
        return CutShort(kName);
    for (const CTravReader& block : *blocks) {
        if (block.U8(0) != kMemoryStatusBlock)
            continue;
        const auto value = block.U16(kSubBlockHeader);
        if (!value)
            return CutShort(kName);
        // Some phones send the count low byte first; a phone of more locations sends the same
        // bytes, so the count as sent is kept as the other reading.
        *count = *value >= kSwappedCountFrom ? static_cast<WORD>(*value << 8 | *value >> 8) : *value;
        if (*value >= kSwappedCountFrom)
            m_otherCountReading = *value;
        return TRAV_OK;
    }
    return TRAV_OK;
}

LONG CMsgPhoneBook::MsgPhoneBookMemoryStatus(BYTE memory, WORD* count, BYTE* status)
{
    constexpr const char* kName = "MsgPhoneBookMemoryStatus";
    if (!count || !status)
        return Refused(kName, "NULL pointer", TravStatus::InvalidKeyValue);
    *status = 0;
    return KeepingFailureInStatus(status, [&]() -> LONG {
        if (const LONG result = ExchangeMemoryStatus(memory); result != 0)
            return result;

        const CTravReader reply(*m_pResponseTravMsg);
        const auto block = SubBlockAt(reply, kFirstStatusBlock);
        const auto type = block ? block->U8(0) : std::nullopt;
        if (type == kMemoryStatusBlock) {
            const auto value = block->U16(kSubBlockHeader + 2);
            if (!value)
                return CutShort(kName);
            *count = *value;
            return TRAV_OK;
        }
        const auto server = type == kErrorStatus ? block->U8(kSubBlockStatus) : std::nullopt;
        if (!block || (type == kErrorStatus && !server))
            return CutShort(kName);
        if (server == kUnknownMemory || server == kNotSupported) {
            *status = *server;
            return Fail(kName, *server == kUnknownMemory ? "Memory Unknown" : "Feature Not supported",
                        TravStatus::NoMessage);
        }
        *status = 1;
        return Fail(kName, "Wrong response message", TravStatus::NoMessage);
    });
}

LONG CMsgPhoneBook::ExchangeReservation(const char* operation, BYTE requestId, BYTE memory, WORD code, BYTE flag,
                                        BYTE* status)
{
    if (!status)
        return Refused(operation, "NULL pointer", TravStatus::InvalidKeyValue);
    return KeepingFailureInStatus(status, [&]() -> LONG {
        const BYTE replyId = requestId == kReserveRequest ? kReserveReply : kReleaseReply;
        InitTravMsg(requestId, replyId, 16);
        CTravWriter(*m_pSendTravMsg).U8(0).U8(memory).Zeros(3).U8(1).U8(kReservation).U8(0).U16(8).U16(code).U8(flag)
            .U8(0);
        if (const LONG result = IoTravMsgData12Check(); result != 0)
            return result;

        const CTravReader reply(*m_pResponseTravMsg);
        const auto number = reply.U8(kBlockCount);
        const auto blocks = number ? SubBlocks(reply, kFirstBlock, *number) : std::nullopt;
        if (!blocks)
            return CutShort(operation);
        BYTE server = 0;
        for (const CTravReader& block : *blocks) {
            if (block.U8(0) != kErrorStatus)
                continue;
            const auto value = block.U8(kSubBlockStatus);
            if (!value)
                return CutShort(operation);
            server = *value;
        }
        *status = server;
        return TRAV_OK;
    });
}

LONG CMsgPhoneBook::MsgPhoneBookMemoryReserve(BYTE memory, WORD code, BYTE flag, BYTE* status)
{
    return ExchangeReservation("MsgPhoneBookMemoryReserve", kReserveRequest, memory, code, flag, status);
}

LONG CMsgPhoneBook::MsgPhoneBookMemoryRelease(BYTE memory, WORD code, BYTE flag, BYTE* status)
{
    // The phone may take its time to store what the reservation held.
    WORD timeout = 0;
    GetTimeout(&timeout);
    SetTimeout(kReleaseTimeout);
    const LONG result = ExchangeReservation("MsgPhoneBookMemoryRelease", kReleaseRequest, memory, code, flag, status);
    SetTimeout(timeout);
    return result;
}

LONG CMsgPhoneBook::MsgSavepoCDatatoPhone(const char16_t* name, const char16_t* further1, const char16_t* further2,
                                          const char16_t* sip, const char16_t* nickname, DWORD flags, DWORD groupStatus,
                                          DWORD pictureId, WORD* location, DWORD, BYTE* status)
{
    constexpr const char* kName = "MsgSavepoCDatatoPhone";
    if (!name || !further1 || !further2 || !sip || !nickname)
        return TravStatus::InvalidKeyValue;
    if (!status || !location)
        return Refused(kName, "NULL pointer", TravStatus::InvalidKeyValue);
    return KeepingFailureInStatus(status, [&]() -> LONG {
        const auto nameText = BoundedText(name, kMaxGroupTextCharacters);
        const auto sipText = BoundedText(sip, kMaxGroupTextCharacters);
        const auto nicknameText = BoundedText(nickname, kMaxGroupTextCharacters);
        if (!nameText || !sipText || !nicknameText)
            return Fail(kName, "Text too long", TravStatus::InvalidKeyValue);

        const bool withStatus = groupStatus <= kLargestSentGroupStatus;
        const bool withPicture = pictureId > 0;
        // The flags go back in the sub-block the phone reports them in, so that a restored
        // group keeps them; groups without flags are sent as before.
        const bool withFlags = flags != 0;
        const BYTE fields = static_cast<BYTE>(3 + (withStatus ? 1 : 0) + (withPicture ? 1 : 0) + (withFlags ? 1 : 0));
        InitTravMsg(kWriteRequest, kWriteReply, 0);
        CTravWriter request(*m_pSendTravMsg);
        request.U8(0).U8(1);
        request.U8(kLocationHeader).U8(0).U16(kHeaderSize).U8(kGroupKind).U8(kPushToTalkMemory).U16(*location)
            .Zeros(7).U8(fields);
        BYTE index = 1;
        WriteGroupText(request, kGroupName, index++, *nameText, false);
        WriteGroupText(request, kGroupNickname, index++, *nicknameText, true);
        if (withStatus)
            request.U8(kGroupStatus).U8(0).U16(8).U8(index++).U8(groupStatus).U16(0);
        WriteGroupText(request, kGroupSip, index++, *sipText, true);
        if (withPicture)
            request.U8(kGroupPicture).U8(0).U16(16).U8(index++).Zeros(3).U32(pictureId).U32(1);
        if (withFlags)
            request.U8(kGroupFlags).U8(0).U16(12).U8(index++).Zeros(3).U32(flags);
        m_pSendTravMsg->wDataLength = static_cast<WORD>(request.Position());
        if (const LONG result = Exchange(kName); result != 0)
            return result;

        const CTravReader reply(*m_pResponseTravMsg);
        const auto blocks = reply.U8(kBlockCount);
        if (!blocks)
            return CutShort(kName);
        if (*blocks == 1 && !SubBlockAt(reply, kFirstBlock))
            return CutShort(kName);
        if (*blocks == 1 && reply.U8(kFirstBlock) == kErrorStatus) {
            const auto server = ServerStatusAt(reply);
            if (!server)
                return CutShort(kName);
            *status = 1;
            SetErrorCode(TravStatus::NoMessage);
            AppendError("CMsgPhoneBook::MsgSavepoCDatatoPhone(Request failed);Reason=%0xlx", static_cast<LONG>(*server));
            return TravStatus::NoMessage;
        }
        *status = 0;
        return TRAV_OK;
    });
}

LONG CMsgPhoneBook::MsgReadpoCDatafromPhone(std::span<char16_t> name, void*, void*, std::span<char16_t> sip,
                                            std::span<char16_t> nickname, DWORD* flags, DWORD* groupStatus,
                                            DWORD* pictureId, WORD* location, BYTE first, BYTE* status)
{
    constexpr const char* kName = "MsgReadpoCDatafromPhone";
    if (Missing(name) || Missing(sip) || Missing(nickname) || !flags || !groupStatus || !pictureId || !location ||
        !status)
        return Fail(kName, "Null Parameter", TravStatus::InvalidKeyValue);
    return KeepingFailureInStatus(status, [&]() -> LONG {
        std::optional<BYTE> server;
        if (const LONG result = ExchangeEntryRead(kName, first == 1 ? kFirstEntry : kNextEntry, kGroupKind,
                                                  kPushToTalkMemory, *location, server, 1);
            result != 0)
            return result;
        if (server) {
            *status = *server;
            if (*server == kMemoryEmpty || *server == kLocationEmpty || *server == kInvalidLocation)
                return TRAV_OK;
            return FailWithServerStatus(kName, *server);
        }
        if (!HoldsEntry())
            return TRAV_OK;
        if (const LONG read = ReadGroup(name, sip, nickname, flags, groupStatus, pictureId, location); read != 0)
            return read;
        *status = 0;
        return TRAV_OK;
    });
}

// The fields of the whole group entry in the reply; the outputs change only when all of
// them are read.
LONG CMsgPhoneBook::ReadGroup(std::span<char16_t> name, std::span<char16_t> sip, std::span<char16_t> nickname,
                              DWORD* flags, DWORD* groupStatus, DWORD* pictureId, WORD* location)
{
    constexpr const char* kName = "MsgReadpoCDatafromPhone";
    std::u16string nameText, sipText, nicknameText;
    DWORD flagsValue = 0, statusValue = kNoGroupStatus, pictureValue = 0;
    const CTravReader reply(*m_pResponseTravMsg);
    const auto fields = SubBlocks(reply, kFirstField, *reply.U8(kFieldCount));  // whole, as the read judged
    for (const CTravReader& block : *fields) {
        std::optional<std::u16string> text = std::u16string();
        std::optional<DWORD> value = 0;
        switch (*block.U8(0)) {
        case kGroupName:
            if ((text = GroupText(block)))
                nameText = *text;
            break;
        case kGroupSip:
            if ((text = GroupText(block)))
                sipText = *text;
            break;
        case kGroupNickname:
            if ((text = GroupText(block)))
                nicknameText = *text;
            break;
        case kGroupStatus:
            if ((value = block.U8(kGroupStatusValue)))
                statusValue = *value;
            break;
        case kGroupFlags:
            if ((value = block.U32(kGroupValue)))
                flagsValue = *value;
            break;
        case kGroupPicture:
            if ((value = block.U32(kGroupValue)))
                pictureValue = *value;
            break;
        default:
            break;
        }
        if (!text || !value)
            return CutShort(kName);
    }
    if (nameText.size() >= name.size() || sipText.size() >= sip.size() || nicknameText.size() >= nickname.size())
        return Fail(kName, "Buffer too small", TravStatus::TooShortBuffer);
    PutText(nameText, name);
    PutText(sipText, sip);
    PutText(nicknameText, nickname);
    *flags = flagsValue;
    *groupStatus = statusValue;
    *pictureId = pictureValue;
    *location = *reply.U16(kEntryLocation);
    return TRAV_OK;
}
