#include "trav/msgphoneinfo.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <new>

namespace {

namespace id {
constexpr BYTE kSerialNumberRead = 0x00;
constexpr BYTE kProfileRead = 0x02;
constexpr BYTE kProfileWrite = 0x04;
constexpr BYTE kVersionRead = 0x07;
constexpr BYTE kVersionWrite = 0x09;
constexpr BYTE kProductInfoRead = 0x0B;
constexpr BYTE kProductInfoWrite = 0x0D;
constexpr BYTE kCustomerDefaults = 0x0F;
constexpr BYTE kProfileDataRead = 0x29;
constexpr BYTE kProfileDataWrite = 0x2B;
constexpr BYTE kCommon = 0xF0;
constexpr BYTE kServerInfo = 0x02;
constexpr BYTE kServerInfoReply = 0x03;
constexpr BYTE kIsiVersion = 0x12;
constexpr BYTE kIsiVersionReply = 0x13;
}  // namespace id

constexpr LONG kBadArgument = TravStatus::InvalidKeyValue;
constexpr LONG kUnexpected = TravStatus::NoMessage;
constexpr LONG kTooShort = TravStatus::TooShortBuffer;

constexpr std::size_t kSubBlockCount = 3;
constexpr std::size_t kFirstSubBlock = 4;

constexpr BYTE kCustomerSubBlock = 'G';
constexpr BYTE kDataSubBlock = 0x74;
constexpr BYTE kDataSubBlockCustomer = 0x01;
constexpr std::size_t kDataSubBlockHeader = 8;
constexpr std::size_t kDataWriteFixed = 12;  // UTID, id, two bytes and the sub-block's header
constexpr std::size_t kMaxSubBlocks = 0xFF;  // the 8-bit sub-block count

// ---- the version read

constexpr BYTE kTypedVersion = 0x64;
// Text ids: these, and 0x68 to 0x72.
constexpr std::array<BYTE, 14> kVersionTextIds = {0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x54, 0x55, 0x57, 0x58, 0x5B, 0x5F, 0x62, 0x65, 0x66};
constexpr BYTE kFirstRangedTextId = 0x68;
constexpr BYTE kLastRangedTextId = 0x72;
constexpr std::array<BYTE, 3> kVersionNumberIds = {0xA2, 0xA3, 0xA4};

bool IsVersionText(BYTE block)
{
    return (block >= kFirstRangedTextId && block <= kLastRangedTextId) || std::ranges::find(kVersionTextIds, block) != kVersionTextIds.end();
}
bool IsVersionNumber(BYTE block) { return std::ranges::find(kVersionNumberIds, block) != kVersionNumberIds.end(); }

// The id a typed version sub-block counts as; 0 for a type that maps to none.
BYTE TypedVersionId(WORD type)
{
    constexpr std::pair<WORD, BYTE> kTypes[] = {{1, 0x48},   {2, 0x49},   {4, 0x4A},    {8, 0x4B},   {16, 0x4C},
                                                {32, 0x54},  {64, 0x55},  {128, 0x57},  {256, 0x58}, {512, 0x5B},
                                                {1024, 0x5F}, {4096, 0x62}, {8192, 0x65}, {16384, 0x66}};
    const auto found = std::ranges::find_if(kTypes, [type](const auto& entry) { return entry.first == type; });
    return found == std::end(kTypes) ? BYTE{0} : found->second;
}

// The NUL-terminated text of `bytes` from `at`: up to its NUL or the sub-block's end.
std::optional<std::string> TextAt(std::span<const BYTE> bytes, std::size_t at)
{
    if (at > bytes.size())
        return std::nullopt;
    const auto text = bytes.subspan(at);
    const auto end = std::ranges::find(text, BYTE{0});
    return std::string(text.begin(), end);
}

// Writes the items one after the other, each with `separator`; an item that does not fit
// is left out. Answers the bytes used and whether all fitted.
std::pair<std::size_t, bool> WriteItems(const std::vector<std::string>& items, char* buffer, std::size_t size, char separator)
{
    std::size_t at = 0;
    bool all = true;
    for (const std::string& item : items) {
        if (at + item.size() + 1 > size) {
            all = false;
            continue;
        }
        std::memcpy(buffer + at, item.data(), item.size());
        at += item.size();
        buffer[at++] = separator;
    }
    return {at, all};
}

// ---- the product-information write

struct InfoBlock {
    DWORD bit;
    BYTE id;
    std::size_t textLength;  // 0: any length
    const char* wrongLength;
};

constexpr BYTE kCaretBlock = '^';
constexpr BYTE kWordBlock = 'g';
constexpr BYTE kSpecificBlock = 'S';
constexpr std::size_t kLongestFreeText = 0xFF - 8;  // so that its length fits 8 bits once padded

// In the order the blocks are written.
constexpr InfoBlock kInfoBlocks[] = {
    {0x001, 'M', 9, "MsgInfoProdInfoWrite - wrong production SN len|MSG=0x%x"},
    {0x002, 'N', 7, "MsgInfoProdInfoWrite - wrong product code len|MSG=0x%x"},
    {0x004, 'P', 7, "MsgInfoProdInfoWrite - wrong module code len|MSG=0x%x"},
    {0x008, 'O', 7, "MsgInfoProdInfoWrite - wrong basic product code len|MSG=0x%x"},
    {0x010, 'Q', 5, "MsgInfoProdInfoWrite - wrong flash code len|MSG=0x%x"},
    {0x020, 'R', 7, "MsgInfoProdInfoWrite - wrong order number len|MSG=0x%x"},
    {0x080, 'Y', 15, "MsgInfoProdInfoWrite - wrong production SN len|MSG=0x%x"},
    {0x100, '\\', 0, "MsgInfoProdInfoWrite - too long text|MSG=0x%x"},
    {0x200, kCaretBlock, 0, "MsgInfoProdInfoWrite - not a number 0 to 255 for block ^|MSG=0x%x"},
    {0x040, kWordBlock, 0, nullptr},
};
constexpr DWORD kInfoBlockBits = 0x3FF;

// The product-information read's slots, in the order they are written.
constexpr std::array<BYTE, 10> kInfoSlots = {'M', 'N', 'P', 'O', 'Q', 'R', kSpecificBlock, 'Y', '\\', kCaretBlock};

// The text of `data` from `at`: up to its NUL or the end of the data.
std::string DataText(const char* data, std::size_t length, std::size_t at)
{
    std::size_t end = at;
    while (end < length && data[end] != 0)
        ++end;
    return at < end ? std::string(data + at, end - at) : std::string();
}

std::optional<BYTE> DecimalByte(const std::string& text)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 0xFF)
        return std::nullopt;
    return static_cast<BYTE>(value);
}

// ---- serial numbers

constexpr BYTE kSerialCaret = '^';
constexpr BYTE kSerialHex = 'a';
constexpr BYTE kSerialPlain = 'b';
constexpr BYTE kSerialDigits = 0x80;
bool IsSerialText(BYTE block) { return (block >= 'A' && block <= 'F') || block == 'V' || block == 'Z'; }

}  // namespace

// ---- the common course

void CMsgPhoneInfo::InitTravMsg(WORD resource, BYTE requestId, BYTE replyId, std::optional<BYTE> replySubId)
{
    InitRecords(resource);
    m_pSendTravMsg->ClearData(travdata::kMessageId);  // all but the UTID
    SetMessageIds(requestId, replyId);
    if (replySubId)
        m_pResponseTravMsg->abyData[travdata::kFirstField] = *replySubId;
}

void CMsgPhoneInfo::SetRequestLength(std::size_t length) { m_pSendTravMsg->wDataLength = static_cast<WORD>(length + length % 4); }

LONG CMsgPhoneInfo::IoTravInfoCmnMsgData12Check()
{
    if (!m_pResponseTravMsg || !m_pSendTravMsg)
        return Refuse(TravStatus::NotInitialized,
                      "CMsgPhoneInfo::IoTravInfoCmnMsgData12Check:'m_pResponseTravMsg or m_pSendTravMsg==NULL'");
    if (const LONG sent = SendTravMsg(); sent != 0)
        return sent;
    return WaitTravMsg(TravInfoCmnMsgData12Check);
}

LONG CMsgPhoneInfo::Exchange(const char* exchangeText)
{
    const LONG result = IoTravInfoCmnMsgData12Check();
    if (result != 0 && exchangeText)
        AppendError(exchangeText, result);
    return result;
}

LONG CMsgPhoneInfo::TakeStatus(const char* operation, BYTE* status, std::size_t at)
{
    const auto server = CTravReader(*m_pResponseTravMsg).U8(at);
    if (!server)
        return Refuse(kTooShort, "%s;MSG=0x%X, the reply holds no status", operation, kTooShort);
    *status = *server;
    return TRAV_OK;
}

LONG CMsgPhoneInfo::BadArgument(const char* text) { return Refuse(kBadArgument, text, kBadArgument); }

LONG CMsgPhoneInfo::Malformed(const char* operation)
{
    return Refuse(kUnexpected, "%s;MSG=0x%X, a sub-block of the reply breaks its layout", operation, kUnexpected);
}

std::optional<std::vector<CMsgPhoneInfo::SubBlock>> CMsgPhoneInfo::ReplySubBlocks(bool wordLength) const
{
    const CTravReader reply(*m_pResponseTravMsg);
    const auto count = reply.U8(kSubBlockCount);
    if (!count)
        return std::nullopt;
    const std::size_t header = wordLength ? 4 : 2;
    std::vector<SubBlock> blocks;
    std::size_t at = kFirstSubBlock;
    for (BYTE i = 0; i < *count; ++i) {
        const auto blockId = reply.U8(at);
        const std::optional<std::size_t> length = wordLength ? std::optional<std::size_t>(reply.U16(at + 2))
                                                             : std::optional<std::size_t>(reply.U8(at + 1));
        if (!blockId || !length || *length < header)
            return std::nullopt;
        const auto bytes = reply.Bytes(at, *length);
        if (!bytes)
            return std::nullopt;
        blocks.push_back({*blockId, *bytes});
        at += *length;
    }
    return blocks;
}

// ---- versions

LONG CMsgPhoneInfo::MsgInfoVerRead(WORD target, DWORD flags, char* buffer, WORD* length, BYTE* status, char separator)
{
    if (!buffer || !length || !status)
        return BadArgument("MsgInfoVerRead;MSG=0x%x");
    InitTravMsg(kResource, id::kVersionRead, id::kVersionRead + 1);
    CTravWriter(*m_pSendTravMsg).U16(target).U32(flags);
    SetRequestLength(8);
    const std::size_t size = *length;
    if (size > 0)
        buffer[0] = 0;
    if (const LONG result = Exchange("MsgInfoVerRead;TRAV=0x%x"); result != 0)
        return result;
    if (const LONG taken = TakeStatus("MsgInfoVerRead", status); taken != 0)
        return taken;
    *length = 0;
    if (*status != 0)
        return TRAV_OK;
    const auto blocks = ReplySubBlocks(false);
    if (!blocks)
        return Malformed("MsgInfoVerRead");

    bool unknown = false;
    bool tooMany = false;
    std::vector<std::string> texts;
    std::vector<std::string> numbers;
    for (const SubBlock& block : *blocks) {
        BYTE kind = block.id;
        std::size_t textAt = 4;
        if (kind == kTypedVersion) {
            const auto type = CTravReader(block.bytes).U16(2);
            kind = type ? TypedVersionId(*type) : BYTE{0};
            textAt = 6;
        }
        if (IsVersionText(kind)) {
            const auto text = TextAt(block.bytes, textAt);
            if (!text)
                unknown = true;
            else if (texts.size() < kMaxVersionTexts)
                texts.push_back(*text);
            else
                tooMany = true;
        } else if (IsVersionNumber(kind)) {
            const auto digits = CTravReader(block.bytes).Bytes(4, 4);
            if (!digits)
                unknown = true;
            else if (numbers.size() < kMaxVersionNumbers)
                numbers.push_back(FormatPiece("%u.%u.%u.%u", unsigned{(*digits)[0]}, unsigned{(*digits)[1]},
                                              unsigned{(*digits)[2]}, unsigned{(*digits)[3]}));
            else
                tooMany = true;
        } else {
            unknown = true;
        }
    }
    texts.insert(texts.end(), numbers.begin(), numbers.end());
    const auto [used, fitted] = WriteItems(texts, buffer, size, separator);
    if (used > 0) {
        buffer[used - 1] = 0;
        *length = static_cast<WORD>(used - 1);
    }
    if (tooMany)
        return Refuse(kTooShort, "MsgInfoVerRead;MSG=0x%X, more than %u version texts or %u numeric items", kTooShort,
                      unsigned{kMaxVersionTexts}, unsigned{kMaxVersionNumbers});
    if (!fitted)
        return Refuse(kTooShort, "MsgInfoVerRead;MSG=0x%X, the versions do not fit the buffer", kTooShort);
    if (unknown)
        return Refuse(kUnexpected, "MsgInfoVerRead;MSG=0x%X, an unknown or malformed version sub-block", kUnexpected);
    return TRAV_OK;
}

LONG CMsgPhoneInfo::MsgInfoVerWrite(BYTE targetBits, const char* data, WORD length, BYTE* status)
{
    if (!data || !status)
        return BadArgument("MsgInfoVerWrite NULL parameter;MSG=0x%x");
    struct Written {
        BYTE bit;
        BYTE id;
        const char* wrongLength;
    };
    constexpr Written kWritten[] = {
        {0x02, 0x49, "MsgInfoVerWrite - HW version must be 4 digits;MSG=0x%x"},
        {0x04, 0x4A, "MsgInfoVerWrite - PCI version must be 4 digits;MSG=0x%x"},
    };
    constexpr std::size_t kTextSize = 4;
    InitTravMsg(kResource, id::kVersionWrite, id::kVersionWrite + 1);
    CTravWriter request(*m_pSendTravMsg);
    request.U8(0).U8(0);
    BYTE count = 0;
    std::size_t at = 0;
    for (const Written& version : kWritten) {
        if (!(targetBits & version.bit))
            continue;
        if (at + kTextSize + 1 > std::size_t{length} + 1)
            return BadArgument("MsgInfoVerWrite - string too short;MSG=0x%x");
        const std::string text = DataText(data, std::min<std::size_t>(length, at + kTextSize + 1), at);
        if (text.size() != kTextSize)
            return BadArgument(version.wrongLength);
        request.U8(version.id).U8(12).U8(0).U8(kTextSize + 1);
        request.Bytes({reinterpret_cast<const BYTE*>(text.data()), kTextSize}).U8(0).Zeros(3);
        at += kTextSize + 1;
        ++count;
    }
    m_pSendTravMsg->abyData[kSubBlockCount] = count;
    SetRequestLength(request.Position());
    if (const LONG result = Exchange("MsgInfoVerWrite;TRAV=0x%x"); result != 0)
        return result;
    return TakeStatus("MsgInfoVerWrite", status);
}

// ---- product information

LONG CMsgPhoneInfo::MsgInfoProdInfoRead(WORD target, char* buffer, WORD* length, BYTE* status)
{
    if (!buffer || !status || !length)
        return BadArgument("MsgInfoProdInfoRead;MSG=0x%x");
    InitTravMsg(kResource, id::kProductInfoRead, id::kProductInfoRead + 1);
    CTravWriter(*m_pSendTravMsg).U16(target);
    SetRequestLength(4);
    const std::size_t size = *length;
    if (size > 0)
        buffer[0] = 0;
    if (const LONG result = Exchange("MsgInfoProdInfoRead;TRAV=0x%x"); result != 0)
        return result;
    if (const LONG taken = TakeStatus("MsgInfoProdInfoRead", status); taken != 0)
        return taken;
    *length = 0;
    if (*status != 0)
        return TRAV_OK;
    const auto blocks = ReplySubBlocks(false);
    if (!blocks)
        return Malformed("MsgInfoProdInfoRead");

    bool unknown = false;
    std::array<std::optional<std::string>, kInfoSlots.size()> slots;
    for (const SubBlock& block : *blocks) {
        const auto slot = std::ranges::find(kInfoSlots, block.id);
        const CTravReader bytes(block.bytes);
        std::optional<std::string> text;
        if (slot == kInfoSlots.end()) {
            unknown = true;
            continue;
        }
        if (block.id == kSpecificBlock) {
            const auto b2 = bytes.U8(2), b3 = bytes.U8(3), b8 = bytes.U8(8), b9 = bytes.U8(9);
            const auto value = bytes.U32(4);
            if (b2 && b3 && value && b8 && b9)
                text = FormatPiece("%i %i %i %i %i", int{*b2}, int{*b3}, static_cast<int>(*value), int{*b8}, int{*b9});
        } else if (block.id == kCaretBlock) {
            if (const auto value = bytes.U8(2))
                text = FormatPiece("%i", int{*value});
        } else {
            text = TextAt(block.bytes, 4);
        }
        if (text)
            slots[static_cast<std::size_t>(slot - kInfoSlots.begin())] = text;  // a later one replaces it
        else
            unknown = true;
    }
    std::vector<std::string> texts;
    for (const auto& slot : slots)
        if (slot)
            texts.push_back(*slot);
    auto [used, fitted] = WriteItems(texts, buffer, size, '\0');
    if (used < size)
        buffer[used++] = 0;
    *length = static_cast<WORD>(used > 0 ? used - 1 : 0);
    if (!fitted)
        return Refuse(kTooShort, "MsgInfoProdInfoRead;MSG=0x%X, the product information does not fit the buffer", kTooShort);
    if (unknown)
        return Refuse(kUnexpected, "MsgInfoProdInfoRead;MSG=0x%X, an unknown or malformed sub-block", kUnexpected);
    return TRAV_OK;
}

LONG CMsgPhoneInfo::MsgInfoProdInfoWrite(DWORD blockBits, const char* data, WORD length, BYTE* status)
{
    if (!data || !status)
        return BadArgument("MsgInfoProdInfoWrite NULL pointer;MSG=0x%x");
    if ((blockBits & kInfoBlockBits) == 0)
        return BadArgument("MsgInfoProdInfoWrite - no blocks to write|MSG=0x%x");
    InitTravMsg(kResource, id::kProductInfoWrite, id::kProductInfoWrite + 1);
    CTravWriter request(*m_pSendTravMsg);
    request.U8(0).U8(0);
    BYTE count = 0;
    std::size_t at = 0;  // the position in the data
    auto tooShort = [&] { return Refuse(kTooShort, "MsgInfoProdInfoWrite - too short buffer|MSG=0x%x", kTooShort); };
    for (const InfoBlock& block : kInfoBlocks) {
        if (!(blockBits & block.bit))
            continue;
        const std::size_t start = request.Position();
        if (block.id == kWordBlock) {
            // The value at the current position, low byte first.
            if (at + 4 > length)
                return tooShort();
            const auto* bytes = reinterpret_cast<const BYTE*>(data + at);
            const DWORD value = DWORD{bytes[0]} | DWORD{bytes[1]} << 8 | DWORD{bytes[2]} << 16 | DWORD{bytes[3]} << 24;
            request.U8(block.id).U8(8).U8(0).U8(0).U32(value);
            at += 4;
        } else {
            const std::string text = DataText(data, length, at);
            at += text.size() + 1;
            if (at > std::size_t{length} + 1)
                return tooShort();
            if (block.id == kCaretBlock) {
                const auto value = DecimalByte(text);
                if (!value)
                    return BadArgument(block.wrongLength);
                request.U8(block.id).U8(4).U8(*value).U8(0);
            } else {
                if (block.textLength ? text.size() != block.textLength : text.size() > kLongestFreeText)
                    return BadArgument(block.wrongLength);
                request.U8(block.id).U8(0).U8(0).U8(static_cast<DWORD>(text.size() + 1));
                request.Bytes({reinterpret_cast<const BYTE*>(text.data()), text.size()}).U8(0).PadTo4(start);
                m_pSendTravMsg->abyData[start + 1] = static_cast<BYTE>(request.Position() - start);
            }
        }
        ++count;
    }
    m_pSendTravMsg->abyData[kSubBlockCount] = count;
    SetRequestLength(request.Position());
    if (const LONG result = Exchange(nullptr); result != 0)
        return result;
    return TakeStatus("MsgInfoProdInfoWrite", status);
}

LONG CMsgPhoneInfo::MsgInfoProductSpecificDataRead(BYTE* a, DWORD* b, BYTE* c, BYTE* d, BYTE* status)
{
    if (!a || !b || !c || !d || !status)
        return BadArgument("MsgInfoProductSpecificDataRead, NULL pointer;TRAV=0x%x");
    InitTravMsg(kResource, id::kProductInfoRead, id::kProductInfoRead + 1);
    CTravWriter(*m_pSendTravMsg).U16(0x0040);
    SetRequestLength(4);
    if (const LONG result = Exchange("MsgInfoProductSpecificDataRead;TRAV=0x%x"); result != 0)
        return result;
    if (const LONG taken = TakeStatus("MsgInfoProductSpecificDataRead", status); taken != 0)
        return taken;
    const auto blocks = ReplySubBlocks(false);
    if (!blocks || blocks->empty())
        return Refuse(kUnexpected, "MsgInfoProductSpecificDataRead,response contains no sub-blocks;TRAV=0x%x", kUnexpected);
    const CTravReader specific(blocks->front().bytes);
    const auto a3 = specific.U8(3), c8 = specific.U8(8), d9 = specific.U8(9);
    const auto value = specific.U32(4);
    if (blocks->front().id != kSpecificBlock || !a3 || !value || !c8 || !d9)
        return Refuse(kUnexpected, "MsgInfoProductSpecificDataRead,response contains wrong sub-block;TRAV=0x%x", kUnexpected);
    *a = *a3;
    *b = *value;
    *c = *c8;
    *d = *d9;
    return TRAV_OK;
}

// ---- serial numbers

LONG CMsgPhoneInfo::MsgInfoSerNumRead(BYTE type, char* buffer, WORD* length, BYTE* status)
{
    if (!buffer || !length || !status)
        return BadArgument("MsgInfoSerNumRead;MSG=0x%x");
    InitTravMsg(kResource, id::kSerialNumberRead, id::kSerialNumberRead + 1);
    m_pSendTravMsg->abyData[travdata::kFirstField] = type;
    SetRequestLength(3);
    const std::size_t size = *length;
    if (size > 0)
        buffer[0] = 0;
    if (const LONG result = Exchange("MsgInfoSerNumRead 'MsgIO failed';MSG=0x%x"); result != 0)
        return result;
    if (const LONG taken = TakeStatus("MsgInfoSerNumRead", status); taken != 0)
        return taken;
    *length = 0;
    if (*status != 0)
        return TRAV_OK;
    const auto blocks = ReplySubBlocks(false);
    if (!blocks)
        return Malformed("MsgInfoSerNumRead");
    if (blocks->empty())
        return Refuse(kUnexpected, "MsgInfoSerNumRead 'wrong number of subblocks';MSG=0x%x", kUnexpected);

    const SubBlock& block = blocks->front();
    const CTravReader bytes(block.bytes);
    auto tooShort = [&] {
        return Refuse(kTooShort, "MsgInfoSerNumRead'too short buffer for serial number';MSG=0x%x", kTooShort);
    };
    if (IsSerialText(block.id) || block.id == kSerialCaret) {
        const std::size_t countAt = block.id == kSerialCaret ? 7 : 3;
        const auto count = bytes.U8(countAt);
        const auto text = count ? bytes.Bytes(countAt + 1, *count) : std::nullopt;
        if (!text)
            return Malformed("MsgInfoSerNumRead");
        if (size == 0)
            return tooShort();
        const std::size_t copied = std::min(text->size(), size - 1);
        std::memcpy(buffer, text->data(), copied);
        buffer[copied] = 0;
        *length = static_cast<WORD>(copied);
        return copied < text->size() ? tooShort() : TRAV_OK;
    }

    // The fixed forms: 14, 15 or 20 characters and their terminator.
    std::string text;
    if (block.id == kSerialHex) {
        const auto content = bytes.Bytes(4, 7);
        if (!content)
            return Malformed("MsgInfoSerNumRead");
        for (const BYTE byte : *content)
            text += FormatPiece("%.2X", unsigned{byte});
    } else if (block.id == kSerialPlain) {
        const auto content = bytes.Bytes(4, 15);
        if (!content)
            return Malformed("MsgInfoSerNumRead");
        text.assign(content->begin(), content->end());
    } else if (block.id == kSerialDigits) {
        const auto content = bytes.Bytes(4, 20);
        if (!content || std::ranges::any_of(*content, [](BYTE digit) { return digit > 9; }))
            return Malformed("MsgInfoSerNumRead");
        for (const BYTE digit : *content)
            text += static_cast<char>('0' + digit);
    } else {
        return Refuse(kUnexpected, "MsgInfoSerNumRead 'unknown subblock';MSG=0x%x", kUnexpected);
    }
    if (text.size() + 1 > size)
        return tooShort();
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *length = static_cast<WORD>(text.size());
    return TRAV_OK;
}

// ---- the product profile, customer form

bool CMsgPhoneInfo::WriteCustomerSubBlocks(CTravWriter& request, BYTE customerId, const WORD* features, const WORD* values,
                                           std::size_t count)
{
    const std::size_t blocks = (count + kPairsPerSubBlock - 1) / kPairsPerSubBlock;
    if (blocks > kMaxSubBlocks || !request.Fits(4 * blocks + 2 * (count + count % 2)))
        return false;
    m_pSendTravMsg->abyData[kSubBlockCount] = static_cast<BYTE>(blocks);
    for (std::size_t first = 0; first < count; first += kPairsPerSubBlock) {
        const std::size_t pairs = std::min(kPairsPerSubBlock, count - first);
        request.U8(kCustomerSubBlock).U8(static_cast<DWORD>(4 + 2 * (pairs + pairs % 2))).U8(customerId).U8(static_cast<DWORD>(pairs));
        for (std::size_t i = first; i < first + pairs; ++i)
            request.U8(features[i] & 0xFF).U8(values[i] & 0xFF);
        if (pairs % 2)
            request.Zeros(2);
    }
    return request.Ok();
}

LONG CMsgPhoneInfo::ReadCustomerReply(const char* operation, const char* exchangeText, const char* shortText, BYTE* customerId,
                                      WORD* features, WORD* values, WORD room, WORD* length, BYTE* status, BYTE* subBlocks)
{
    if (const LONG result = Exchange(exchangeText); result != 0)
        return result;
    if (const LONG taken = TakeStatus(operation, status); taken != 0)
        return taken;
    *length = 0;
    if (*status != 0)
        return TRAV_OK;
    const auto blocks = ReplySubBlocks(false);
    if (!blocks)
        return Malformed(operation);
    if (subBlocks)
        *subBlocks = static_cast<BYTE>(blocks->size());
    std::size_t read = 0;
    bool first = true;
    for (const SubBlock& block : *blocks) {
        if (block.id != kCustomerSubBlock)
            continue;
        const CTravReader bytes(block.bytes);
        const auto customer = bytes.U8(2);
        const auto pairs = bytes.U8(3);
        const auto content = pairs ? bytes.Bytes(4, 2 * std::size_t{*pairs}) : std::nullopt;
        if (!customer || !content)
            return Malformed(operation);
        if (*pairs > room - read)
            return Refuse(kTooShort, shortText, kTooShort);
        for (std::size_t i = 0; i < *pairs; ++i) {
            features[read + i] = (*content)[2 * i];
            values[read + i] = (*content)[2 * i + 1];
        }
        read += *pairs;
        if (first)
            *customerId = *customer;
        first = false;
    }
    *length = static_cast<WORD>(read);
    return TRAV_OK;
}

namespace {

// The most pairs a listing read may name: the sub-blocks of 100 pairs must fit the request.
bool ListingFits(WORD pairs) { return pairs <= 32771 - 4 * (pairs / 100); }

}  // namespace

LONG CMsgPhoneInfo::MsgInfoProdProfileRead(BYTE* customerId, WORD* features, WORD* values, WORD* length, BYTE* status)
{
    if (!customerId || !features || !values || !length || !status || !ListingFits(*length))
        return BadArgument("MsgInfoProdProfileRead;MSG=0x%x");
    InitTravMsg(kResource, id::kProfileRead, id::kProfileRead + 1);
    CTravWriter request(*m_pSendTravMsg);
    request.U8(0).U8(0);
    if (!WriteCustomerSubBlocks(request, *customerId, features, values, *length))
        return BadArgument("MsgInfoProdProfileRead;MSG=0x%x");
    SetRequestLength(request.Position());
    return ReadCustomerReply("MsgInfoProdProfileRead", "MsgInfoProdProfileRead, TRAV error: 0x%08X",
                             "MsgInfoProdProfileRead;MSG=0x%X, Error, buffer too short", customerId, features, values,
                             *length, length, status, nullptr);
}

LONG CMsgPhoneInfo::MsgInfoProdProfileRead2(BYTE* customerId, WORD* features, WORD* values, WORD* length, BYTE* status,
                                            BYTE all, BYTE* subBlocks)
{
    constexpr char kArgumentText[] = "MsgInfoProdProfileRead2;MSG=0x%x";
    if (!customerId || !features || !values || !length || !status || all > 1 || !subBlocks || !ListingFits(*length))
        return BadArgument(kArgumentText);
    const WORD room = *length == 0 ? kDefaultProfileRoom : *length;
    InitTravMsg(kResource, id::kProfileRead, id::kProfileRead + 1);
    CTravWriter request(*m_pSendTravMsg);
    if (all) {
        request.U8(1).U8(1).U8(kCustomerSubBlock).U8(4).U8(*customerId).U8(0);  // every pair of the customer form
    } else {
        request.U8(0).U8(0);
        if (!WriteCustomerSubBlocks(request, *customerId, features, values, *length))
            return BadArgument(kArgumentText);
    }
    SetRequestLength(request.Position());
    *subBlocks = 0;
    return ReadCustomerReply("MsgInfoProdProfileRead2", "MsgInfoProdProfileRead2, TRAV error: 0x%08X",
                             "MsgInfoProdProfileRead2;MSG=0x%X, Error, buffer to short", customerId, features, values, room,
                             length, status, subBlocks);
}

LONG CMsgPhoneInfo::MsgInfoProdProfileWrite(BYTE customerId, const WORD* features, const WORD* values, DWORD count,
                                            BYTE* status)
{
    if (!features || !values || !status)
        return BadArgument("MsgInfoProdProfileWrite;MSG=0x%x");
    InitTravMsg(kResource, id::kProfileWrite, id::kProfileWrite + 1);
    CTravWriter request(*m_pSendTravMsg);
    request.U8(0).U8(0);
    WriteCustomerSubBlocks(request, customerId, features, values, count & 0xFF);  // three sub-blocks at most: they fit
    SetRequestLength(request.Position());
    if (const LONG result = Exchange(nullptr); result != 0)
        return result;
    return TakeStatus("MsgInfoProdProfileWrite", status);
}

LONG CMsgPhoneInfo::MsgGetProductProfileSubblockData(BYTE index, const TravMessage* reply, BYTE* customerId,
                                                     const BYTE** featureBytes, const BYTE** valueBytes, BYTE* pairCount,
                                                     BYTE* step)
{
    if (!reply || !customerId || !featureBytes || !valueBytes || !pairCount || !step)
        return BadArgument("MsgGetProductProfileSubblockData;MSG=0x%X, NULL parameter");
    const CTravReader bytes(*reply);
    const std::size_t wanted = index == 0 ? 1 : index;
    if (wanted > bytes.U8(kSubBlockCount).value_or(0))
        return Refuse(kBadArgument, "MsgGetProductProfileSubblockData;MSG=0x%X, The subblock requested doesn't exists",
                      kBadArgument);
    std::size_t at = kFirstSubBlock;
    for (std::size_t i = 1; i < wanted; ++i) {
        const auto length = bytes.U8(at + 1);
        if (!length || *length < 2)
            return Malformed("MsgGetProductProfileSubblockData");
        at += *length;
    }
    const auto length = bytes.U8(at + 1);
    const auto block = length ? bytes.Block(at, *length) : std::nullopt;
    if (!block || *length < 4)
        return Malformed("MsgGetProductProfileSubblockData");
    if (block->U8(0) != kCustomerSubBlock)
        return Refuse(kUnexpected, "MsgGetProductProfileSubblockData;MSG=0x%X, Wrong subblok in Produckt Profile INFO_SB_PP expected",
                      kUnexpected);
    *customerId = *block->U8(2);
    if (*customerId > kLastCustomerId)
        return Refuse(kUnexpected,
                      "MsgGetProductProfileSubblockData;MSG=0x%X, Wrong customer ID in Product Profile range (1..10)",
                      kUnexpected);
    const BYTE pairs = *block->U8(3);
    const auto content = block->Bytes(4, 2 * std::size_t{pairs});
    if (!content)
        return Malformed("MsgGetProductProfileSubblockData");
    *pairCount = pairs;
    *featureBytes = content->data();
    *valueBytes = content->data() + 1;
    *step = 2;
    return TRAV_OK;
}

// ---- the product profile, data form

LONG CMsgPhoneInfo::MsgInfoProdProfileDataRead(WORD** featureSlot, WORD** valueSlot, WORD* length, BYTE* status)
{
    constexpr char kArgumentText[] = "MsgInfoProdProfileDataRead;MSG=0x%x";
    if (!length || !status || !featureSlot || !valueSlot)
        return BadArgument(kArgumentText);
    const bool all = *length == 0;
    const std::size_t listed = *length;
    if (!all && (!*featureSlot || !*valueSlot || kDataWriteFixed + 4 * listed > kTravMaxRequestData))
        return BadArgument(kArgumentText);
    InitTravMsg(kResource, id::kProfileDataRead, id::kProfileDataRead + 1);
    CTravWriter request(*m_pSendTravMsg);
    request.U8(all ? 1 : 0).U8(all ? 0 : 1);
    if (!all) {
        request.U8(kDataSubBlock).U8(0).U16(static_cast<DWORD>(kDataSubBlockHeader + 4 * listed)).U8(kDataSubBlockCustomer).U8(0).U16(*length);
        for (std::size_t i = 0; i < listed; ++i)
            request.U16((*featureSlot)[i]).U16((*valueSlot)[i]);
    }
    SetRequestLength(request.Position());
    if (const LONG result = Exchange("MsgInfoProdProfileDataRead, TRAV error: 0x%08X"); result != 0)
        return result;
    if (const LONG taken = TakeStatus("MsgInfoProdProfileDataRead", status); taken != 0)
        return taken;
    if (*status != 0)
        return TRAV_OK;
    const auto blocks = ReplySubBlocks(true);
    if (!blocks)
        return Malformed("MsgInfoProdProfileDataRead");

    std::vector<std::span<const BYTE>> pairLists;
    std::size_t total = 0;
    for (const SubBlock& block : *blocks) {
        if (block.id != kDataSubBlock)
            continue;
        const CTravReader bytes(block.bytes);
        const auto pairs = bytes.U16(6);
        const auto content = pairs ? bytes.Bytes(kDataSubBlockHeader, 4 * std::size_t{*pairs}) : std::nullopt;
        if (!content)
            return Malformed("MsgInfoProdProfileDataRead");
        pairLists.push_back(*content);
        total += *pairs;
    }
    std::size_t room = listed;
    if (all) {
        auto* features = new (std::nothrow) WORD[total];
        auto* values = new (std::nothrow) WORD[total];
        if (!features || !values) {
            delete[] features;
            delete[] values;
            return Refuse(VornStatus::OutOfMemory,
                          "MsgInfoProdProfileDataRead: Unable to allocate memory for pwFeatureNumbers/Values ;VORN = 0x%x",
                          VornStatus::OutOfMemory);
        }
        *featureSlot = features;
        *valueSlot = values;
        room = total;
    }
    std::size_t read = 0;
    for (const std::span<const BYTE> pairs : pairLists) {
        const std::size_t count = pairs.size() / 4;
        if (count > room - read)
            return Refuse(kTooShort, "MsgInfoProdProfileDataRead;MSG=0x%X, Error, buffer too short", kTooShort);
        for (std::size_t i = 0; i < count; ++i) {
            (*featureSlot)[read + i] = static_cast<WORD>(pairs[4 * i] << 8 | pairs[4 * i + 1]);
            (*valueSlot)[read + i] = static_cast<WORD>(pairs[4 * i + 2] << 8 | pairs[4 * i + 3]);
        }
        read += count;
    }
    *length = static_cast<WORD>(read);
    return TRAV_OK;
}

LONG CMsgPhoneInfo::MsgInfoProdProfileDataWrite(const WORD* features, const WORD* values, WORD count, BYTE* status)
{
    if (!features || !values || !status || kDataWriteFixed + 4 * std::size_t{count} > kTravMaxRequestData)
        return BadArgument("MsgInfoProdProfileDataWrite;MSG=0x%x");
    InitTravMsg(kResource, id::kProfileDataWrite, id::kProfileDataWrite + 1);
    CTravWriter request(*m_pSendTravMsg);
    request.U8(0).U8(1).U8(kDataSubBlock).U8(0).U16(static_cast<DWORD>(kDataSubBlockHeader + 4 * std::size_t{count}));
    request.U8(kDataSubBlockCustomer).U8(0).U16(count);
    for (std::size_t i = 0; i < count; ++i)
        request.U16(features[i]).U16(values[i]);
    m_pSendTravMsg->wDataLength = static_cast<WORD>(request.Position());
    if (const LONG result = Exchange(nullptr); result != 0)
        return result;
    return TakeStatus("MsgInfoProdProfileDataWrite", status, kSubBlockCount);
}

LONG CMsgPhoneInfo::MsgInfoPPCustomerDefaults(BYTE customerId, BYTE* status)
{
    if (!status)
        return BadArgument("MsgInfoPPCustomerDefaults NULL pointer;MSG=0x%x");
    // Built in the records as they are: the header and resource, no clearing.
    InitRecords(kResource);
    SetMessageIds(id::kCustomerDefaults, id::kCustomerDefaults + 1);
    m_pSendTravMsg->abyData[travdata::kFirstField] = customerId;
    m_pSendTravMsg->wDataLength = 3;
    if (const LONG result = Exchange(nullptr); result != 0)
        return result;
    return TakeStatus("MsgInfoPPCustomerDefaults", status);
}

// ---- the common requests

LONG CMsgPhoneInfo::MsgGetServerInfo(DWORD resource, BYTE* version1, BYTE* version2, BYTE* version3, BYTE* byte8, BYTE* byte7,
                                     BYTE* byte6, char* name, int nameSize)
{
    constexpr char kExchangeText[] = "MsgGetServerInfo;TRAV=0x%x";
    if (!version1 || !version2 || !version3 || !byte8 || !byte7 || !byte6 || !name)
        return BadArgument("MsgGetServerInfo NULL pointer;MSG=0x%x");
    InitTravMsg(static_cast<WORD>(resource), id::kCommon, id::kCommon, id::kServerInfoReply);
    m_pSendTravMsg->abyData[travdata::kFirstField] = id::kServerInfo;
    SetRequestLength(4);
    if (const LONG result = Exchange(kExchangeText); result != 0)
        return result;
    const CTravReader reply(*m_pResponseTravMsg);
    // Another reply (the server did not identify the request) carries no information.
    if (reply.U8(travdata::kFirstField) != id::kServerInfoReply)
        return Refuse(kUnexpected, "MsgGetServerInfo;MSG=0x%X, the server does not tell its information", kUnexpected);
    const auto fields = reply.Bytes(3, 7);
    if (!fields) {
        AppendError(kExchangeText, kUnexpected);
        return kUnexpected;
    }
    *version1 = (*fields)[0];
    *version2 = (*fields)[1];
    *version3 = (*fields)[2];
    *byte6 = (*fields)[3];
    *byte7 = (*fields)[4];
    *byte8 = (*fields)[5];
    const std::size_t nameLength = (*fields)[6];
    const auto text = reply.Bytes(10, nameLength);
    if (nameLength >= 128 || !text) {
        AppendError(kExchangeText, kUnexpected);
        return kUnexpected;
    }
    if (nameSize <= 0 || nameLength >= static_cast<std::size_t>(nameSize)) {
        AppendError(kExchangeText, kBadArgument);
        return kBadArgument;
    }
    std::memcpy(name, text->data(), nameLength);
    name[nameLength] = 0;
    return TRAV_OK;
}

LONG CMsgPhoneInfo::MsgGetServerIsiInfo(DWORD resource, BYTE* major, BYTE* minor)
{
    if (!major || !minor)
        return BadArgument("MsgGetServerIsiInfo NULL pointer;MSG=0x%x");
    InitTravMsg(static_cast<WORD>(resource), id::kCommon, id::kCommon, id::kIsiVersionReply);
    m_pSendTravMsg->abyData[travdata::kFirstField] = id::kIsiVersion;
    SetRequestLength(4);
    if (const LONG result = Exchange("MsgGetServerIsiInfo;TRAV=0x%x"); result != 0)
        return result;
    const CTravReader reply(*m_pResponseTravMsg);
    const auto version = reply.Bytes(3, 2);
    if (reply.U8(travdata::kFirstField) != id::kIsiVersionReply || !version)
        return kUnexpected;
    *major = (*version)[0];
    *minor = (*version)[1];
    return TRAV_OK;
}
