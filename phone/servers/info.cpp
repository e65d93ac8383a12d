#include "phone/servers/info.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <tuple>

#include "phone/phone.h"
#include "phone/profile_xml.h"
#include "phone/section.h"
#include "phone/servers/info_wire.h"

namespace phone {

using namespace info_wire;

namespace {

namespace message {
constexpr BYTE kCustomerDefaultsReq = 0x0F;
constexpr BYTE kCustomerDefaultsResp = 0x10;
constexpr BYTE kVersionReadReq = 0x07;
constexpr BYTE kVersionReadResp = 0x08;
constexpr BYTE kProductInfoReadReq = 0x15;
constexpr BYTE kProductInfoReadResp = 0x16;
constexpr BYTE kProfileReadReq = 0x29;
constexpr BYTE kProfileReadResp = 0x2A;
constexpr BYTE kProfileWriteReq = 0x2B;
constexpr BYTE kProfileWriteResp = 0x2C;
constexpr BYTE kRatBandReadReq = 0x2E;
constexpr BYTE kRatBandReadResp = 0x2F;
}  // namespace message

constexpr DWORD kRatBandBlockSize = 8 + 4 * 32;
constexpr BYTE kProfileBlock = 0x74;
constexpr WORD kRatBandBlock = 0xF000;

// One kind of version block: its id, the mask bit that asks for it, the server version
// that has it first, and its layout, one character per part:
//   i  the id (8 bits)          l  the block's length (8 bits)    L  the block's length (16 bits)
//   _  a zero filler byte       1 2 4  the next number, 8, 16 or 32 bits
//   t  the text: an 8-bit count of its bytes with the terminating zero, then the bytes
//   T  the same with a 16-bit count          f  the text in a fixed field of 5 bytes
//   |  zero bytes up to a multiple of 4 from the block's first byte
// The blocks whose fields end off a multiple of 4 (0xA1, 0xAA) are padded, as every ISI
// sub-block is.
struct VersionKind {
    BYTE id;
    DWORD mask;
    IsiVersion since;
    const char* layout;
};

constexpr char kText[] = "il_t|";
constexpr char kByteText[] = "il1t|";
constexpr char kByteFixedText[] = "il_1f___";
constexpr char kWord32[] = "il__4";

// The mask bits are the phone's own, apart from those the system relies on: 0x4 variant,
// 0x400 content package, 0x40000 content versions, 0x80000 ROFS versions.
constexpr VersionKind kVersionKinds[] = {
    {0x48, 0x00000001, {1, 0}, kText},             // MCU software
    {0x49, 0x00000002, {1, 0}, kByteFixedText},    // hardware
    {0x4A, 0x00000008, {1, 0}, kByteFixedText},    // PCI
    {0x4B, 0x00000010, {1, 0}, kText},             // Gorbe chip
    {0x4C, 0x00000010, {1, 0}, kText},             // Daskel chip
    {0x54, 0x00000020, {1, 0}, kText},             // RF IC
    {0x55, 0x00000040, {1, 0}, kText},             // DSP
    {0x57, 0x00000080, {1, 0}, kText},             // LCD
    {0x58, 0x00000100, {1, 0}, kText},             // PPM
    {0x5B, 0x00000200, {1, 0}, kText},             // Bluetooth MCM
    {0x5F, 0x00000800, {1, 0}, kByteText},         // ADSP
    {0x62, 0x00001000, {1, 0}, kText},             // flip MCU software
    {0x64, 0x00000040, {2, 0}, "il21t|"},          // version by DSP core server
    {0x65, 0x00000800, {2, 1}, kByteText},         // ADSP device id
    {0x66, 0x00000800, {2, 1}, kByteText},         // ADSP revision id
    {0x68, 0x00002000, {4, 3}, kText},             // boot code
    {0x69, 0x00004000, {4, 3}, kText},             // APE software core
    {0x6A, 0x00000004, {4, 3}, kText},             // variant
    {0x6B, 0x00004000, {4, 3}, kText},             // APE test
    {0x6C, 0x00008000, {4, 3}, kText},             // Solva
    {0x6D, 0x00008000, {4, 3}, kText},             // Minket
    {0x6E, 0x00010000, {4, 3}, kText},             // APE hardware
    {0x6F, 0x00000800, {4, 3}, kText},             // APE ADSP software
    {0x70, 0x00020000, {4, 3}, kText},             // camera
    {0x71, 0x00000200, {4, 3}, kText},             // APE Bluetooth
    {0x72, 0x00000400, {4, 3}, kText},             // content package
    {0x73, 0x00008000, {4, 8}, kByteText},         // Fennic
    {0xA2, 0x00100000, {5, 4}, kWord32},           // DVB-H receiver hardware
    {0xA3, 0x00100000, {5, 4}, kWord32},           // DVB-H receiver software
    {0xA4, 0x00100000, {5, 4}, kWord32},           // DVB-H receiver boot loader
    {0x75, 0x00020000, {5, 8}, "il112______"},     // camera details
    {0xA5, 0x00040000, {5, 10}, "il2t|"},          // content versions by location
    {0x76, 0x00008000, {5, 12}, "il111___"},       // Quell
    {0x9F, 0x00000080, {5, 13}, kText},            // APE CUI LCD
    {0xA1, 0x00200000, {5, 13}, "il_t___|"},       // IPDC
    {0xA6, 0x00080000, {6, 1}, "il2_t|"},          // ROFS images
    {0x77, 0x00010000, {8, 4}, kText},             // bill of materials
    {0xA7, 0x00400000, {8, 5}, "il1111111111111_"},  // tumbler scroll
    {0xA8, 0x00400000, {8, 5}, "il1142__"},        // accelerometer
    {0x78, 0x00800000, {8, 6}, "il1_"},            // CWS chip
    {0xA9, 0x00400000, {8, 7}, "il1111__"},        // touch sensor
    {0x79, 0x00400000, {8, 9}, "il111___"},        // proximity sensor
    {0xAA, 0x00800000, {8, 12}, "il444411__|"},    // NFC
    {0xAB, 0x01000000, {8, 14}, "i_LT|"},          // firmware id
    {0xAC, 0x00400000, {8, 19}, "il1111__"},       // magnetometer
    {0x7F, 0x02000000, {8, 16}, "il1122211t|"},    // DBI
    {0x81, 0x00010000, {8, 22}, kWord32},          // hardware driver
    {0x82, 0x00010000, {8, 23}, "il_1"},           // MCU speed
};

const VersionKind* FindVersionKind(BYTE id)
{
    auto found = std::find_if(std::begin(kVersionKinds), std::end(kVersionKinds), [id](const VersionKind& k) { return k.id == id; });
    return found == std::end(kVersionKinds) ? nullptr : found;
}

// Appends the block of one version item; false (nothing appended) when its text or numbers
// do not fit the layout's fields.
bool AppendVersionBlock(Writer& out, const VersionKind& kind, const InfoState::Version& item)
{
    Writer block;
    std::optional<std::size_t> length8;
    std::optional<std::size_t> length16;
    std::size_t number = 0;
    auto next = [&] {
        const DWORD value = number < item.numbers.size() ? item.numbers[number] : 0;
        ++number;
        return value;
    };
    auto fits = [](DWORD value, int bits) { return bits == 32 || value < (DWORD{1} << bits); };
    for (const char* part = kind.layout; *part; ++part) {
        switch (*part) {
        case 'i':
            block.Put8(kind.id);
            break;
        case 'l':
            length8 = block.Size();
            block.Put8(0);
            break;
        case 'L':
            length16 = block.Size();
            block.Put16(0);
            break;
        case '_':
            block.Put8(0);
            break;
        case '1':
        case '2':
        case '4': {
            const int bits = (*part - '0') * 8;
            const DWORD value = next();
            if (!fits(value, bits))
                return false;
            bits == 8 ? block.Put8(value) : bits == 16 ? block.Put16(value) : block.Put32(value);
            break;
        }
        case 't':
        case 'T': {
            const std::size_t count = item.text.size() + 1;
            if (count > (*part == 't' ? 0xFFu : 0xFFFFu))
                return false;
            *part == 't' ? block.Put8(static_cast<DWORD>(count)) : block.Put16(static_cast<DWORD>(count));
            block.Append(AsBytes(item.text));
            block.Put8(0);
            break;
        }
        case 'f':
            if (item.text.size() > 4)
                return false;
            block.Append(AsBytes(item.text));
            block.Zeros(5 - item.text.size());
            break;
        case '|':
            block.PadTo4();
            break;
        }
    }
    if ((length8 && block.Size() > 0xFF) || block.Size() > 0xFFFF)
        return false;
    if (length8)
        block.Patch8(*length8, static_cast<DWORD>(block.Size()));
    if (length16)
        block.Patch16(*length16, static_cast<DWORD>(block.Size()));
    out.Append(block.Bytes());
    return true;
}

// Product-information items: 1 to 10 texts, 11 to 17 byte identifiers; the server version
// that has each first.
constexpr IsiVersion kProductInfoSince[] = {
    {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {4, 5}, {4, 5}, {4, 5},  // 1 .. 10
    {4, 10}, {4, 10}, {4, 10}, {4, 14}, {5, 2}, {8, 2}, {8, 17},                       // 11 .. 17
};
constexpr BYTE kLastProductText = 10;
constexpr BYTE kLastProductItem = 17;

// A product-information block: id, length, filler, the count, the text with its zero or
// the bytes, zeros up to a multiple of 4. False when it would exceed its 8-bit length.
bool AppendProductInfoBlock(Writer& out, BYTE item, std::span<const BYTE> content, bool text)
{
    const std::size_t count = content.size() + (text ? 1 : 0);
    Writer block;
    block.Put8(item);
    block.Put8(0);
    block.Put8(0);
    block.Put8(static_cast<DWORD>(count));
    block.Append(content);
    if (text)
        block.Put8(0);
    block.PadTo4();
    if (block.Size() > 0xFF)
        return false;
    block.Patch8(1, static_cast<DWORD>(block.Size()));
    out.Append(block.Bytes());
    return true;
}

// The profile block of one customer: id 0x74, filler, 16-bit length, the customer id,
// filler, 16-bit count, the 32-bit feature elements.
bool AppendProfileBlock(Writer& out, BYTE customer, const std::vector<DWORD>& features)
{
    const std::size_t size = 8 + 4 * features.size();
    if (size > 0xFFFF)
        return false;
    out.Put8(kProfileBlock);
    out.Put8(0);
    out.Put16(static_cast<DWORD>(size));
    out.Put8(customer);
    out.Put8(0);
    out.Put16(static_cast<DWORD>(features.size()));
    for (DWORD feature : features)
        out.Put32(feature);
    return true;
}

struct ProfileBlock {
    BYTE customer = 0;
    std::vector<DWORD> features;
};

// The profile blocks of a request from byte 11 (count) on; none when any block is malformed:
// another id, a length that does not hold its values or runs past the frame.
std::optional<std::vector<ProfileBlock>> ParseProfileBlocks(const Frame& request)
{
    Reader reader(request, kFirstField + 1);
    const DWORD count = reader.Get8();
    std::vector<ProfileBlock> blocks;
    for (DWORD b = 0; reader.Ok() && b < count; ++b) {
        const std::size_t start = reader.At();
        const DWORD id = reader.Get8();
        reader.Skip(1);
        const DWORD length = reader.Get16();
        ProfileBlock block;
        block.customer = static_cast<BYTE>(reader.Get8());
        reader.Skip(1);
        const DWORD values = reader.Get16();
        if (!reader.Ok() || id != kProfileBlock || length < 8 + 4 * std::size_t{values} || start + length > request.size())
            return std::nullopt;
        for (DWORD v = 0; v < values; ++v)
            block.features.push_back(reader.Get32());
        reader.Skip(start + length - reader.At());
        blocks.push_back(std::move(block));
    }
    if (!reader.Ok())
        return std::nullopt;
    return blocks;
}

}  // namespace

std::vector<Frame> InfoServer::Handle(const Frame& request)
{
    const IsiVersion version = Version();
    auto since = [&](IsiVersion first) { return AtLeast(version, first); };
    switch (ByteAt(request, offset::kMessageId)) {
    case message::kVersionReadReq:
        if (since({4, 3}))
            return {ReadVersions(request)};
        break;
    case message::kProductInfoReadReq:
        return {ReadProductInfo(request)};
    case message::kProfileReadReq:
        if (since({4, 17}))
            return {ReadProfile(request)};
        break;
    case message::kProfileWriteReq:
        if (since({4, 17}))
            return {WriteProfile(request)};
        break;
    case message::kCustomerDefaultsReq:
        return {ResetToCustomerDefaults(request)};
    case message::kRatBandReadReq:
        if (since({5, 1}))
            return {ReadRatBands(request)};
        break;
    case trav::kSerialNumberReadReq:
        return {ReadSerialNumber(request)};
    case trav::kCustomerProfileReadReq:
        return {ReadCustomerProfiles(request)};
    case trav::kCustomerProfileWriteReq:
        return {WriteCustomerProfiles(request)};
    case trav::kVersionWriteReq:
        return {WriteVersions(request)};
    case trav::kProductCodesReadReq:
        return {ReadProductCodes(request)};
    case trav::kProductCodesWriteReq:
        return {WriteProductCodes(request)};
    case kCommonMessage:
        if (IsCommonMessage(request, trav::kServerInformationReq))
            return {ServerInformationReply(request)};
        break;
    }
    return {ServiceNotIdentified(request)};
}

// Request: bytes 10-11 a word the server ignores, bytes 12-15 the mask. Reply: the blocks
// of every item whose kind's bit the mask has, by ascending bit, in the state's order
// within one bit.
Frame InfoServer::ReadVersions(const Frame& request) const
{
    if (m_state.statuses.versionRead != info_status::kOk)
        return StatusReply(request, message::kVersionReadResp, m_state.statuses.versionRead);
    Reader reader(request, kFirstField);
    reader.Skip(2);
    const DWORD mask = reader.Get32();
    if (!reader.Ok())
        return StatusReply(request, message::kVersionReadResp, info_status::kFail);

    Writer body;
    std::size_t blocks = 0;
    for (DWORD bit = 1; bit != 0; bit <<= 1) {
        if (!(mask & bit))
            continue;
        for (const InfoState::Version& item : m_state.versions) {
            const VersionKind* kind = FindVersionKind(item.kind);
            if (!kind || kind->mask != bit || !AtLeast(Version(), kind->since))
                continue;
            if (!AppendVersionBlock(body, *kind, item))
                return StatusReply(request, message::kVersionReadResp, info_status::kFail);
            ++blocks;
        }
    }
    return BlocksReply(request, message::kVersionReadResp, blocks, body);
}

// Request: byte 10 the item asked for, byte 11 a filler. Reply: that item's block.
Frame InfoServer::ReadProductInfo(const Frame& request) const
{
    if (m_state.statuses.productInfo != info_status::kOk)
        return StatusReply(request, message::kProductInfoReadResp, m_state.statuses.productInfo);
    Reader reader(request, kFirstField);
    const BYTE item = static_cast<BYTE>(reader.Get8());
    if (!reader.Ok())
        return StatusReply(request, message::kProductInfoReadResp, info_status::kFail);

    const bool known = item >= 1 && item <= kLastProductItem && AtLeast(Version(), kProductInfoSince[item - 1]);
    const bool text = item <= kLastProductText;
    Writer body;
    bool appended = false;
    if (known && text) {
        if (auto found = m_state.productTexts.find(item); found != m_state.productTexts.end())
            appended = AppendProductInfoBlock(body, item, AsBytes(found->second), true);
    } else if (known) {
        if (auto found = m_state.productIds.find(item); found != m_state.productIds.end())
            appended = AppendProductInfoBlock(body, item, found->second, false);
    }
    if (!appended)
        return StatusReply(request, message::kProductInfoReadResp, info_status::kNotSupported);
    return BlocksReply(request, message::kProductInfoReadResp, 1, body);
}

// Request: byte 10 the customer id asked for, then profile blocks naming further customers
// (their values are not looked at). Reply: one block per customer asked for that the
// profile holds, in the order asked.
Frame InfoServer::ReadProfile(const Frame& request) const
{
    if (m_state.statuses.profileRead != info_status::kOk)
        return StatusReply(request, message::kProfileReadResp, m_state.statuses.profileRead);
    const std::optional<std::vector<ProfileBlock>> named = ParseProfileBlocks(request);
    if (!named)
        return StatusReply(request, message::kProfileReadResp, info_status::kFail);

    std::vector<BYTE> customers{ByteAt(request, kFirstField)};
    for (const ProfileBlock& block : *named)
        customers.push_back(block.customer);
    Writer body;
    std::size_t blocks = 0;
    for (BYTE customer : customers) {
        auto found = m_state.profile.find(customer);
        if (found == m_state.profile.end())
            continue;
        if (!AppendProfileBlock(body, customer, found->second))
            return StatusReply(request, message::kProfileReadResp, info_status::kFail);
        ++blocks;
    }
    return BlocksReply(request, message::kProfileReadResp, blocks, body);
}

// Request: byte 10 a filler, then the profile blocks to write. All blocks are taken apart
// before any is written, so a malformed request changes nothing. Reply: byte 10 a filler,
// byte 11 the status (12 bytes).
Frame InfoServer::WriteProfile(const Frame& request)
{
    auto reply = [&](BYTE status) {
        const BYTE body[] = {0x00, status};
        return Reply(request, message::kProfileWriteResp, body);
    };
    if (m_state.statuses.profileWrite != info_status::kOk)
        return reply(m_state.statuses.profileWrite);
    const std::optional<std::vector<ProfileBlock>> blocks = ParseProfileBlocks(request);
    if (!blocks)
        return reply(info_status::kFail);
    for (const ProfileBlock& block : *blocks)
        WriteFeatures(m_state.profile[block.customer], block.features);
    return reply(info_status::kOk);
}

// Request: byte 10 the customer id (11 bytes). The customer's profile becomes its defaults;
// a customer without defaults is refused. Reply: byte 10 the status (11 bytes).
Frame InfoServer::ResetToCustomerDefaults(const Frame& request)
{
    auto reply = [&](BYTE status) {
        const BYTE body[] = {status};
        return Reply(request, message::kCustomerDefaultsResp, body);
    };
    if (m_state.statuses.customerDefaults != info_status::kOk)
        return reply(m_state.statuses.customerDefaults);
    if (request.size() <= kFirstField)
        return reply(info_status::kFail);
    auto defaults = m_state.customerDefaults.find(request[kFirstField]);
    if (defaults == m_state.customerDefaults.end())
        return reply(info_status::kNotSupported);
    m_state.profile[defaults->first] = defaults->second;
    return reply(info_status::kOk);
}

// Request: a 16-bit filler. Reply: one block per entry: the 16-bit id 0xF000, an 8-bit
// length (136), a filler, the technologies, the 32 band masks.
Frame InfoServer::ReadRatBands(const Frame& request) const
{
    if (m_state.statuses.ratBands != info_status::kOk)
        return StatusReply(request, message::kRatBandReadResp, m_state.statuses.ratBands);
    Writer body;
    for (const InfoState::RatBands& entry : m_state.ratBands) {
        body.Put16(kRatBandBlock);
        body.Put8(kRatBandBlockSize);
        body.Put8(0);
        body.Put32(entry.technologies);
        for (DWORD band : entry.bands)
            body.Put32(band);
    }
    return BlocksReply(request, message::kRatBandReadResp, m_state.ratBands.size(), body);
}

namespace {

// Each decimal digit as the byte of its value, as the serial-number form 0x80 holds them.
std::string DigitValues(std::string digits)
{
    for (char& digit : digits)
        digit = static_cast<char>(digit - '0');
    return digits;
}

}  // namespace

InfoState DemoInfoState()
{
    InfoState state;
    state.versions = {
        {0x48, {}, "V 21.0.045"},
        {0x49, {1}, "0800"},
        {0x4A, {2}, "0501"},
        {0x54, {}, "RFIC 3.2"},
        {0x55, {}, "DSP 12.04"},
        {0x57, {}, "LCD 1.1"},
        {0x5F, {3}, "ADSP 5.0.1"},
        {0x68, {}, "BOOT 2.06"},
        {0x69, {}, "APE 21.045"},
        {0x6A, {}, "031.003.45"},
        {0x6E, {}, "APE HW 0800"},
        {0x70, {}, "CAM 1.02"},
        {0x71, {}, "BT 2.1.204"},
        {0x72, {}, "022.301.10"},
        {0x75, {1, 2, 0x0304}},
        {0xA5, {1}, "UDA 011.002"},
        {0xA5, {2}, "HDD 003.001"},
        {0xA5, {4}, "MC 001.000"},
        {0xA6, {1}, "ROFS1 031.003.45"},
        {0xA6, {2}, "ROFS2 031.003.12"},
        {0x77, {}, "BOM 0205613"},
        {0xA8, {1, 3, 0x00010203, 0x0405}},
        {0x78, {7}},
        {0xAB, {}, "FWID 0x3A11"},
        {0xAC, {1, 2, 3, 4}},
        {0x81, {0x00020001}},
        {0x82, {1}},
    };
    state.productTexts = {
        {1, "Velmora 6720"},
        {2, "Phone"},
        {3, "RM-424 XID"},
        {4, "6720c-1"},
        {7, "Velmora"},
        {10, "RM-424"},
    };
    state.productIds = {
        {11, {0x04, 0x21}},
        {12, {0x00, 0x6C}},
        {13, {0x00, 0x81}},
        {16, {0x00, 0x9B}},
        {17, {0x00, 0xA4}},
    };
    InfoState::RatBands bands;
    bands.technologies = 0x3;  // GSM and WCDMA
    bands.bands[0] = 0xF;      // GSM 850, 900, 1800, 1900
    bands.bands[1] = 0x93;     // WCDMA bands I, II, V and VIII
    state.ratBands = {bands};
    state.customerDefaults[1] = {0x00010001, 0x00020000, 0x00050003, 0x00100001};
    state.profile[1] = {0x00010001, 0x00020001, 0x00050003, 0x00100001, 0x00200007};
    state.serverInformation = {{3, 0, 12}, {0x01, 0x00, 0x00}, "PN_INFO"};
    state.productCodes.texts = {
        {'M', "A1B2C3D4E"}, {'N', "0521544"}, {'P', "0204387"}, {'O', "0630157"},
        {'Q', "F0450"},     {'R', "1234567"}, {'Y', "RM424X000123456"}, {'\\', "Velmora 6720 RM-424"},
    };
    state.productCodes.caret = 2;
    state.productCodes.specific = InfoState::ProductSpecific{{0x01, 0x03, 0x00, 0x01}, 0x00000002};
    state.serialNumbers = {
        {1, {'A', "354869010123458"}},
        {2, {'b', "0123456789ABCDE"}},
        {3, {'a', "\x12\x34\x56\x78\x9A\xBC\xDE"}},
        {4, {0x80, DigitValues("35486901012345800007")}},
        {5, {'^', "SN-0042"}},
    };
    return state;
}

// --- the profile's section -------------------------------------------------------------

namespace {

// The families by the names the profile gives their statuses.
const std::array<std::pair<const char*, BYTE InfoState::Statuses::*>, 9> kStatusFamilies = {{
    {"VersionRead", &InfoState::Statuses::versionRead},
    {"ProductInfo", &InfoState::Statuses::productInfo},
    {"ProfileRead", &InfoState::Statuses::profileRead},
    {"ProfileWrite", &InfoState::Statuses::profileWrite},
    {"CustomerDefaults", &InfoState::Statuses::customerDefaults},
    {"RatBands", &InfoState::Statuses::ratBands},
    {"SerialNumbers", &InfoState::Statuses::serialNumbers},
    {"ProductCodes", &InfoState::Statuses::productCodes},
    {"VersionWrite", &InfoState::Statuses::versionWrite},
}};

constexpr BYTE kCaretBlock = '^';

// "3.0.12": the three bytes of the server's version.
std::array<BYTE, 3> ServerVersion(const std::string& text, const std::string& what)
{
    std::array<BYTE, 3> version{};
    std::size_t at = 0;
    for (std::size_t part = 0; part < version.size(); ++part) {
        const std::size_t dot = part + 1 < version.size() ? text.find('.', at) : text.size();
        if (dot == std::string::npos)
            xml::Fail(what + ": '" + text + "' is no version of three numbers");
        version[part] = xml::Number<BYTE>(text.substr(at, dot - at), what);
        at = dot + 1;
    }
    return version;
}

std::string ServerVersionText(const std::array<BYTE, 3>& version)
{
    return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." + std::to_string(version[2]);
}

// The serial number's content: a byte list for the forms of bytes, else its 8-bit text.
bool SerialNumberOfBytes(BYTE block) { return block == 'a' || block == 0x80; }

constexpr std::size_t kRatBandEntries = std::tuple_size_v<decltype(InfoState::RatBands::bands)>;

// The server's 8-bit text: each character up to U+00FF one byte.
std::string EightBitText(const xmlNode* element)
{
    const std::string text = xml::TextOf(element);
    std::string bytes;
    const auto* utf8 = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t at = 0; at < text.size();) {
        int length = static_cast<int>(std::min<std::size_t>(text.size() - at, 4));
        const int c = xmlGetUTF8Char(utf8 + at, &length);
        if (c < 0 || c > 0xFF)
            xml::Fail(xml::Name(element) + " holds a character above U+00FF, which its 8-bit text cannot carry" +
                      xml::Where(element));
        bytes.push_back(static_cast<char>(c));
        at += static_cast<std::size_t>(length);
    }
    return bytes;
}

// The server's 8-bit text in UTF-8.
std::string Utf8Text(const std::string& bytes)
{
    std::string text;
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x80) {
            text.push_back(byte);
        } else {
            text.push_back(static_cast<char>(0xC0 | c >> 6));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return text;
}

class InfoProfileSection final : public SectionOf<InfoSection> {
    InfoSection DemoState() const override
    {
        InfoSection demo;
        demo.state = DemoInfoState();
        return demo;
    }

    InfoSection BlankState() const override
    {
        // The model's versions, product and bands; its product profile without values.
        InfoSection blank = DemoState();
        for (auto& [customer, elements] : blank.state.profile)
            for (DWORD& element : elements)
                element &= 0xFFFF0000;
        return blank;
    }

    void ParseState(xmlNode* section, InfoSection& parsed) const override
    {
        using namespace xml;
        parsed.version = IsiVersionAttribute(section, "IsiVersion", parsed.version);
        InfoState& info = parsed.state;
        std::vector<std::string> seen;
        for (xmlNode* element : Elements(section)) {
            const std::string name = xml::Name(element);
            const std::string what = name + Where(element);
            if (name == "Version") {
                const auto numbers = Attribute(element, "Numbers");
                info.versions.push_back({NumberAttribute<BYTE>(element, "Kind"),
                                         numbers ? NumberList<DWORD>(*numbers, what + " Numbers") : std::vector<DWORD>(),
                                         EightBitText(element)});
            } else if (name == "ProductText") {
                const BYTE item = KeyOnce<BYTE>(seen, element, "Item");
                info.productTexts[item] = EightBitText(element);
            } else if (name == "ProductId") {
                const BYTE item = KeyOnce<BYTE>(seen, element, "Item");
                info.productIds[item] = NumberList<BYTE>(TextOf(element), what);
            } else if (name == "RatBands") {
                Elements(element);  // nothing but its attributes
                InfoState::RatBands bands;
                bands.technologies = NumberAttribute<DWORD>(element, "Technologies");
                const auto masks = NumberList<DWORD>(Attribute(element, "Bands").value_or(""), what + " Bands");
                if (masks.size() > kRatBandEntries)
                    Fail(what + ": more than " + std::to_string(kRatBandEntries) + " band masks");
                std::ranges::copy(masks, bands.bands.begin());
                info.ratBands.push_back(bands);
            } else if (name == "Profile" || name == "CustomerDefaults") {
                const BYTE customer = KeyOnce<BYTE>(seen, element, "Customer");
                (name == "Profile" ? info.profile : info.customerDefaults)[customer] = NumberList<DWORD>(TextOf(element), what);
            } else if (name == "ServerInformation") {
                TakeOnce(seen, element);
                InfoState::ServerInformation& server = info.serverInformation;
                server.version = ServerVersion(Attribute(element, "Version").value_or(""), what + " Version");
                const auto details = NumberList<BYTE>(Attribute(element, "Details").value_or(""), what + " Details");
                if (details.size() > server.details.size())
                    Fail(what + ": more than three further bytes");
                std::ranges::copy(details, server.details.begin());
                server.name = EightBitText(element);
                if (server.name.size() > kMaxServerNameSize)
                    Fail(what + ": a name longer than " + std::to_string(kMaxServerNameSize) + " bytes");
            } else if (name == "ProductCode") {
                const BYTE block = KeyOnce<BYTE>(seen, element, "Block");
                if (block == kCaretBlock)
                    info.productCodes.caret = Number<BYTE>(TextOf(element), what);
                else
                    info.productCodes.texts[block] = EightBitText(element);
            } else if (name == "ProductSpecific") {
                TakeOnce(seen, element);
                Elements(element);  // nothing but its attributes
                InfoState::ProductSpecific specific;
                const auto bytes = NumberList<BYTE>(Attribute(element, "Bytes").value_or(""), what + " Bytes");
                if (bytes.size() > specific.bytes.size())
                    Fail(what + ": more than four bytes");
                std::ranges::copy(bytes, specific.bytes.begin());
                specific.value = NumberAttribute<DWORD>(element, "Value");
                info.productCodes.specific = specific;
            } else if (name == "SerialNumber") {
                const BYTE type = KeyOnce<BYTE>(seen, element, "Type");
                const BYTE block = NumberAttribute<BYTE>(element, "Block");
                std::string content;
                if (SerialNumberOfBytes(block)) {
                    const auto bytes = NumberList<BYTE>(TextOf(element), what);
                    content.assign(bytes.begin(), bytes.end());
                } else {
                    content = EightBitText(element);
                }
                if (!IsSerialNumberForm(block, content))
                    Fail(what + ": no serial number of the form of block " + Hex(block));
                info.serialNumbers[type] = {block, content};
            } else if (name == "Status") {
                const std::string family = Attribute(element, "Of").value_or("");
                const auto found = std::ranges::find_if(kStatusFamilies, [&](const auto& f) { return family == f.first; });
                if (found == kStatusFamilies.end())
                    Fail("Status of no family: '" + family + "'" + Where(element));
                if (std::ranges::find(seen, "Status " + family) != seen.end())
                    Fail("Status of " + family + " given twice" + Where(element));
                seen.push_back("Status " + family);
                info.statuses.*(found->second) = Number<BYTE>(TextOf(element), what);
            } else {
                Fail("unknown element " + name + " in Info" + Where(element));
            }
        }
    }

    void FormatState(xml::Writer& out, const InfoSection& written) const override
    {
        using xml::Hex;
        using xml::HexList;
        const InfoState& info = written.state;
        xmlNode* section = out.Element(out.Root(), InfoSection::kName);
        xml::Writer::Attribute(section, "IsiVersion", xml::IsiVersionText(written.version));
        for (const InfoState::Version& version : info.versions) {
            xmlNode* element = out.TextElement(section, "Version", Utf8Text(version.text));
            xml::Writer::Attribute(element, "Kind", Hex(version.kind));
            if (!version.numbers.empty())
                xml::Writer::Attribute(element, "Numbers", HexList(version.numbers));
        }
        for (const auto& [item, text] : info.productTexts)
            xml::Writer::Attribute(out.TextElement(section, "ProductText", Utf8Text(text)), "Item", std::to_string(item));
        for (const auto& [item, bytes] : info.productIds)
            xml::Writer::Attribute(out.TextElement(section, "ProductId", HexList(bytes)), "Item", std::to_string(item));
        for (const InfoState::RatBands& bands : info.ratBands) {
            xmlNode* element = out.Element(section, "RatBands");
            xml::Writer::Attribute(element, "Technologies", Hex(bands.technologies));
            std::vector<DWORD> masks(bands.bands.begin(), bands.bands.end());
            while (!masks.empty() && masks.back() == 0)
                masks.pop_back();
            if (!masks.empty())
                xml::Writer::Attribute(element, "Bands", HexList(masks));
        }
        for (const auto& [customer, elements] : info.profile)
            xml::Writer::Attribute(out.TextElement(section, "Profile", HexList(elements)), "Customer", std::to_string(customer));
        for (const auto& [customer, elements] : info.customerDefaults)
            xml::Writer::Attribute(out.TextElement(section, "CustomerDefaults", HexList(elements)), "Customer",
                                   std::to_string(customer));
        const InfoState::ServerInformation& server = info.serverInformation;
        if (server != InfoState::ServerInformation{}) {
            xmlNode* element = out.TextElement(section, "ServerInformation", Utf8Text(server.name));
            xml::Writer::Attribute(element, "Version", ServerVersionText(server.version));
            xml::Writer::Attribute(element, "Details", HexList(std::vector<BYTE>(server.details.begin(), server.details.end())));
        }
        for (const auto& [block, text] : info.productCodes.texts)
            xml::Writer::Attribute(out.TextElement(section, "ProductCode", Utf8Text(text)), "Block", Hex(block));
        if (const auto caret = info.productCodes.caret)
            xml::Writer::Attribute(out.TextElement(section, "ProductCode", std::to_string(*caret)), "Block", Hex(kCaretBlock));
        if (const auto& specific = info.productCodes.specific) {
            xmlNode* element = out.Element(section, "ProductSpecific");
            xml::Writer::Attribute(element, "Bytes", HexList(std::vector<BYTE>(specific->bytes.begin(), specific->bytes.end())));
            xml::Writer::Attribute(element, "Value", Hex(specific->value));
        }
        for (const auto& [type, number] : info.serialNumbers) {
            const std::string content = SerialNumberOfBytes(number.block)
                                            ? HexList(std::vector<BYTE>(number.content.begin(), number.content.end()))
                                            : Utf8Text(number.content);
            xmlNode* element = out.TextElement(section, "SerialNumber", content);
            xml::Writer::Attribute(element, "Type", std::to_string(type));
            xml::Writer::Attribute(element, "Block", Hex(number.block));
        }
        for (const auto& [family, member] : kStatusFamilies)
            if (const BYTE status = info.statuses.*member; status != info_status::kOk)
                xml::Writer::Attribute(out.TextElement(section, "Status", Hex(status)), "Of", family);
    }

    void BuildState(const InfoSection& state, PhoneParts& parts) const override
    {
        parts.phone.AddServer(std::make_unique<InfoServer>(state.state)).SetVersion(state.version);
    }

    void ReadState(PhoneParts& parts, InfoSection& state) const override
    {
        if (const auto* info = dynamic_cast<const InfoServer*>(parts.phone.FindServer(InfoServer::kResource))) {
            state.state = info->State();
            state.version = info->Version();
        }
    }
};

[[maybe_unused]] const bool kRegistered = RegisterSection(std::make_unique<InfoProfileSection>(), 10);

}  // namespace

}  // namespace phone
