// The Info server's TRAV forms. Offsets below count from the frame's first byte: byte 8 is
// the UTID, 9 the message id, 10 the first field. Every reply's byte 10 is the status;
// replies with blocks carry their count in byte 11 and the blocks from byte 12. Blocks start
// with their id and an 8-bit length that counts the whole block.
//
//   serial number   0x00: 10 the type.  0x01: one block of the type's form:
//                   'A'..'F' 'V' 'Z'  id, length, 0, n, the n characters, 0, zeros to 4
//                   '^'               id, length, 0 0 0 0 0, n, the n characters, 0, zeros to 4
//                   'a' 'b' 0x80      id, length, 0, 0, the 7, 15 or 20 content bytes, zeros to 4
//   customer form   0x02: 10 all (1: every customer's pairs), 11 count, 'G' blocks naming the
//                   features wanted.  0x03: 'G' blocks.  0x04: 10 0, 11 count, 'G' blocks.
//                   0x05: the status and 0.  A 'G' block: 'G', length (4 + 2 x the pairs
//                   rounded up to even), the customer id (0 to 10), the pair count k, k pairs
//                   of feature byte and value byte, two zeros after an odd k.
//   version write   0x09: 10 0, 11 count, blocks 0x49 (hardware) and 0x4A (PCI): id, 12,
//                   0, a byte, four characters, 0, three zeros.  0x0A: the status and 0.
//   factory codes   0x0B: 10-11 the blocks wanted, one bit each: 0 'M', 1 'N', 2 'P', 3 'O',
//                   4 'Q', 5 'R', 6 'S', 7 'Y', 8 '\\', 9 '^'.  0x0C: those held, in bit order.
//                   0x0D: 10 0, 11 count, the blocks to write.  0x0E: the status and 0.
//                   A text block: id, length, 0, the text's bytes with its 0, the text, 0,
//                   zeros to 4. '^': id, 4, the byte, 0. 'S': id, 12, two bytes, the value
//                   (32 bits), two bytes, 0, 0. 'g' (write only): id, 8, 0, 0, the value.
//   server info     0xF0/0x02: 10 the sub-id, 11 0.  0xF0/0x03: 10 the sub-id 0x03,
//                   11-13 the version, 14-16 the further bytes, 17 the name's length, the name.
//
// A request that breaks its layout is refused with the failure status and changes nothing.
#include <algorithm>
#include <array>
#include <optional>

#include "phone/servers/info.h"
#include "phone/servers/info_wire.h"
#include "phone/servers/wire.h"

namespace phone {

using namespace info_wire;

namespace {

constexpr BYTE kCustomerBlock = 'G';
constexpr BYTE kLastCustomer = 10;
constexpr std::size_t kPairsPerBlock = 100;  // what a full 'G' block holds
constexpr BYTE kHardwareVersion = 0x49;
constexpr BYTE kPciVersion = 0x4A;
constexpr std::size_t kVersionTextSize = 4;
constexpr BYTE kCaret = '^';
constexpr BYTE kSpecific = 'S';
constexpr BYTE kSpecificWrite = 'g';

// The factory-code blocks by their bit in the read request's mask.
constexpr std::array<BYTE, 10> kCodeBlocksByBit = {'M', 'N', 'P', 'O', 'Q', 'R', kSpecific, 'Y', '\\', kCaret};

bool IsCodeText(BYTE id) { return id != kCaret && id != kSpecific && std::ranges::find(kCodeBlocksByBit, id) != kCodeBlocksByBit.end(); }

// A reply of the status and a zero byte.
Frame DoneReply(const Frame& request, BYTE status)
{
    return StatusReply(request, static_cast<BYTE>(ByteAt(request, offset::kMessageId) + 1), status);
}

// The 8-bit length of a block that started at `start`, patched once the block is complete
// and padded; false when it exceeds 255 bytes.
bool CloseBlock(Writer& out, std::size_t start)
{
    out.PadTo4();
    const std::size_t size = out.Size() - start;
    if (size > 0xFF)
        return false;
    out.Patch8(start + 1, static_cast<DWORD>(size));
    return true;
}

// A block of a request: its id, where it starts and where it ends.
struct Block {
    BYTE id = 0;
    std::size_t start = 0;
    std::size_t end = 0;
};

// The blocks counted by byte `countAt`; none when one's length does not hold its header or
// runs past the frame.
std::optional<std::vector<Block>> ParseBlocks(const Frame& request, std::size_t countAt)
{
    Reader reader(request, countAt);
    const DWORD count = reader.Get8();
    std::vector<Block> blocks;
    for (DWORD b = 0; reader.Ok() && b < count; ++b) {
        const std::size_t start = reader.At();
        const BYTE id = static_cast<BYTE>(reader.Get8());
        const DWORD length = reader.Get8();
        if (!reader.Ok() || length < 2 || start + length > request.size())
            return std::nullopt;
        blocks.push_back({id, start, start + length});
        reader.Skip(length - 2);
    }
    if (!reader.Ok())
        return std::nullopt;
    return blocks;
}

// The bytes of `block` from its byte `at` for `count` bytes; none past its end.
std::optional<std::span<const BYTE>> BlockBytes(const Frame& request, const Block& block, std::size_t at, std::size_t count)
{
    if (block.start + at > block.end || count > block.end - block.start - at)
        return std::nullopt;
    return std::span<const BYTE>(request).subspan(block.start + at, count);
}

std::string AsText(std::span<const BYTE> bytes) { return std::string(bytes.begin(), bytes.end()); }

// A text that ends with its zero: the characters before it, none without one.
std::optional<std::string> TerminatedText(std::span<const BYTE> bytes)
{
    if (bytes.empty() || bytes.back() != 0 || std::ranges::find(bytes, 0) != bytes.end() - 1)
        return std::nullopt;
    return AsText(bytes.first(bytes.size() - 1));
}

// The 'G' blocks of one customer's pairs, at most 100 pairs each.
struct CustomerPairs {
    BYTE customer = 0;
    std::vector<std::pair<BYTE, BYTE>> pairs;
};

void AppendCustomerBlocks(Writer& out, const CustomerPairs& entry, std::size_t& blocks)
{
    std::size_t at = 0;
    do {
        const std::size_t count = std::min(kPairsPerBlock, entry.pairs.size() - at);
        out.Put8(kCustomerBlock);
        out.Put8(4 + 2 * (count + count % 2));
        out.Put8(entry.customer);
        out.Put8(static_cast<DWORD>(count));
        for (std::size_t i = at; i < at + count; ++i) {
            out.Put8(entry.pairs[i].first);
            out.Put8(entry.pairs[i].second);
        }
        if (count % 2)
            out.Zeros(2);
        at += count;
        ++blocks;
    } while (at < entry.pairs.size());
}

std::optional<std::vector<CustomerPairs>> ParseCustomerBlocks(const Frame& request)
{
    const auto blocks = ParseBlocks(request, offset::kSubMessageId + 1);
    if (!blocks)
        return std::nullopt;
    std::vector<CustomerPairs> parsed;
    for (const Block& block : *blocks) {
        const auto header = BlockBytes(request, block, 2, 2);
        if (block.id != kCustomerBlock || !header || (*header)[0] > kLastCustomer)
            return std::nullopt;
        const std::size_t count = (*header)[1];
        const auto pairs = BlockBytes(request, block, 4, 2 * count);
        if (!pairs)
            return std::nullopt;
        CustomerPairs entry{(*header)[0], {}};
        for (std::size_t i = 0; i < count; ++i)
            entry.pairs.emplace_back((*pairs)[2 * i], (*pairs)[2 * i + 1]);
        parsed.push_back(std::move(entry));
    }
    return parsed;
}

// A customer's elements as byte pairs; none when one does not fit a byte pair.
std::optional<CustomerPairs> AsBytePairs(BYTE customer, const std::vector<DWORD>& elements)
{
    CustomerPairs entry{customer, {}};
    for (DWORD element : elements) {
        if ((element >> 16) > 0xFF || (element & 0xFFFF) > 0xFF)
            return std::nullopt;
        entry.pairs.emplace_back(static_cast<BYTE>(element >> 16), static_cast<BYTE>(element));
    }
    return entry;
}

bool IsSerialText(BYTE block) { return (block >= 'A' && block <= 'F') || block == 'V' || block == 'Z'; }

}  // namespace

std::size_t SerialNumberContentSize(BYTE block)
{
    switch (block) {
    case 'a':
        return 7;
    case 'b':
        return 15;
    case 0x80:
        return 20;
    }
    return 0;
}

bool IsSerialNumberForm(BYTE block, const std::string& content)
{
    if (IsSerialText(block) || block == kCaret)
        return content.size() < 0xF0 && content.find('\0') == std::string::npos;
    const std::size_t size = SerialNumberContentSize(block);
    if (size == 0 || content.size() != size)
        return false;
    return block != 0x80 || std::ranges::all_of(content, [](char digit) { return digit >= 0 && digit <= 9; });
}

Frame InfoServer::ReadSerialNumber(const Frame& request) const
{
    constexpr BYTE kReply = trav::kSerialNumberReadReq + 1;
    if (m_state.statuses.serialNumbers != info_status::kOk)
        return StatusReply(request, kReply, m_state.statuses.serialNumbers);
    if (request.size() <= kFirstField)
        return StatusReply(request, kReply, info_status::kFail);
    const auto found = m_state.serialNumbers.find(request[kFirstField]);
    if (found == m_state.serialNumbers.end())
        return StatusReply(request, kReply, info_status::kNotSupported);
    const InfoState::SerialNumber& number = found->second;
    if (!IsSerialNumberForm(number.block, number.content))
        return StatusReply(request, kReply, info_status::kFail);

    Writer body;
    body.Put8(number.block);
    body.Put8(0);
    const bool text = IsSerialText(number.block) || number.block == kCaret;
    body.Zeros(number.block == kCaret ? 5 : 1);
    if (text)
        body.Put8(static_cast<DWORD>(number.content.size()));
    else
        body.Put8(0);
    body.Append(AsBytes(number.content));
    if (text)
        body.Put8(0);
    if (!CloseBlock(body, 0))
        return StatusReply(request, kReply, info_status::kFail);
    return BlocksReply(request, kReply, 1, body);
}

Frame InfoServer::ReadCustomerProfiles(const Frame& request) const
{
    constexpr BYTE kReply = trav::kCustomerProfileReadReq + 1;
    if (m_state.statuses.profileRead != info_status::kOk)
        return StatusReply(request, kReply, m_state.statuses.profileRead);
    const auto asked = ParseCustomerBlocks(request);
    if (!asked || request[kFirstField] > 1)
        return StatusReply(request, kReply, info_status::kFail);

    std::vector<CustomerPairs> answer;
    if (request[kFirstField] == 1) {
        for (const auto& [customer, elements] : m_state.profile) {
            auto pairs = AsBytePairs(customer, elements);
            if (!pairs)
                return StatusReply(request, kReply, info_status::kFail);
            if (!pairs->pairs.empty())
                answer.push_back(std::move(*pairs));
        }
    } else {
        // The features named, each with the customer's value; those the customer lacks are left out.
        for (const CustomerPairs& wanted : *asked) {
            const auto held = m_state.profile.find(wanted.customer);
            const auto all = AsBytePairs(wanted.customer, held == m_state.profile.end() ? std::vector<DWORD>() : held->second);
            if (!all)
                return StatusReply(request, kReply, info_status::kFail);
            CustomerPairs entry{wanted.customer, {}};
            for (const auto& [feature, value] : wanted.pairs) {
                const auto same = std::ranges::find_if(all->pairs, [&](const auto& pair) { return pair.first == feature; });
                if (same != all->pairs.end())
                    entry.pairs.push_back(*same);
            }
            answer.push_back(std::move(entry));
        }
    }
    Writer body;
    std::size_t blocks = 0;
    for (const CustomerPairs& entry : answer)
        AppendCustomerBlocks(body, entry, blocks);
    return BlocksReply(request, kReply, blocks, body);
}

Frame InfoServer::WriteCustomerProfiles(const Frame& request)
{
    if (m_state.statuses.profileWrite != info_status::kOk)
        return DoneReply(request, m_state.statuses.profileWrite);
    const auto written = ParseCustomerBlocks(request);
    if (!written)
        return DoneReply(request, info_status::kFail);
    for (const CustomerPairs& entry : *written) {
        std::vector<DWORD> elements;
        for (const auto& [feature, value] : entry.pairs)
            elements.push_back(DWORD{feature} << 16 | value);
        WriteFeatures(m_state.profile[entry.customer], elements);
    }
    return DoneReply(request, info_status::kOk);
}

Frame InfoServer::WriteVersions(const Frame& request)
{
    if (m_state.statuses.versionWrite != info_status::kOk)
        return DoneReply(request, m_state.statuses.versionWrite);
    const auto blocks = ParseBlocks(request, offset::kSubMessageId + 1);
    if (!blocks)
        return DoneReply(request, info_status::kFail);
    std::vector<InfoState::Version> written;
    for (const Block& block : *blocks) {
        const auto fields = BlockBytes(request, block, 2, 10);
        if ((block.id != kHardwareVersion && block.id != kPciVersion) || block.end - block.start != 12 || !fields)
            return DoneReply(request, info_status::kFail);
        const auto text = TerminatedText(fields->subspan(2, kVersionTextSize + 1));
        if (!text || text->size() != kVersionTextSize)
            return DoneReply(request, info_status::kFail);
        written.push_back({block.id, {(*fields)[1]}, *text});
    }
    for (const InfoState::Version& version : written) {
        auto same = std::ranges::find_if(m_state.versions, [&](const InfoState::Version& held) { return held.kind == version.kind; });
        if (same != m_state.versions.end())
            *same = version;
        else
            m_state.versions.push_back(version);
    }
    return DoneReply(request, info_status::kOk);
}

Frame InfoServer::ReadProductCodes(const Frame& request) const
{
    constexpr BYTE kReply = trav::kProductCodesReadReq + 1;
    if (m_state.statuses.productCodes != info_status::kOk)
        return StatusReply(request, kReply, m_state.statuses.productCodes);
    Reader reader(request, kFirstField);
    const DWORD mask = reader.Get16();
    if (!reader.Ok())
        return StatusReply(request, kReply, info_status::kFail);

    const InfoState::ProductCodes& codes = m_state.productCodes;
    Writer body;
    std::size_t blocks = 0;
    for (std::size_t bit = 0; bit < kCodeBlocksByBit.size(); ++bit) {
        const BYTE id = kCodeBlocksByBit[bit];
        if (!(mask & (1u << bit)))
            continue;
        const std::size_t start = body.Size();
        if (id == kCaret && codes.caret) {
            body.Put8(id);
            body.Put8(4);
            body.Put8(*codes.caret);
            body.Put8(0);
        } else if (id == kSpecific && codes.specific) {
            const auto& bytes = codes.specific->bytes;
            body.Put8(id);
            body.Put8(12);
            body.Put8(bytes[0]);
            body.Put8(bytes[1]);
            body.Put32(codes.specific->value);
            body.Put8(bytes[2]);
            body.Put8(bytes[3]);
            body.Zeros(2);
        } else if (const auto text = codes.texts.find(id); text != codes.texts.end()) {
            body.Put8(id);
            body.Put8(0);
            body.Put8(0);
            body.Put8(static_cast<DWORD>(text->second.size() + 1));
            body.Append(AsBytes(text->second));
            body.Put8(0);
            if (!CloseBlock(body, start))
                return StatusReply(request, kReply, info_status::kFail);
        } else {
            continue;
        }
        ++blocks;
    }
    if (blocks == 0)
        return StatusReply(request, kReply, info_status::kNotSupported);
    return BlocksReply(request, kReply, blocks, body);
}

Frame InfoServer::WriteProductCodes(const Frame& request)
{
    if (m_state.statuses.productCodes != info_status::kOk)
        return DoneReply(request, m_state.statuses.productCodes);
    const auto blocks = ParseBlocks(request, offset::kSubMessageId + 1);
    if (!blocks)
        return DoneReply(request, info_status::kFail);
    InfoState::ProductCodes codes = m_state.productCodes;
    for (const Block& block : *blocks) {
        if (block.id == kCaret) {
            const auto value = BlockBytes(request, block, 2, 1);
            if (!value)
                return DoneReply(request, info_status::kFail);
            codes.caret = (*value)[0];
        } else if (block.id == kSpecificWrite) {
            const auto value = BlockBytes(request, block, 4, 4);
            if (!value)
                return DoneReply(request, info_status::kFail);
            if (!codes.specific)
                codes.specific = InfoState::ProductSpecific{};
            codes.specific->value = *wire::ReadBig(*value, 0, 4);
        } else if (IsCodeText(block.id)) {
            const auto count = BlockBytes(request, block, 3, 1);
            const auto text = count ? BlockBytes(request, block, 4, (*count)[0]) : std::nullopt;
            const auto terminated = text ? TerminatedText(*text) : std::nullopt;
            if (!terminated)
                return DoneReply(request, info_status::kFail);
            codes.texts[block.id] = *terminated;
        } else {
            return DoneReply(request, info_status::kFail);
        }
    }
    m_state.productCodes = std::move(codes);
    return DoneReply(request, info_status::kOk);
}

Frame InfoServer::ServerInformationReply(const Frame& request) const
{
    const InfoState::ServerInformation& info = m_state.serverInformation;
    Frame body{trav::kServerInformationResp};
    body.insert(body.end(), info.version.begin(), info.version.end());
    body.insert(body.end(), info.details.begin(), info.details.end());
    const std::size_t length = std::min<std::size_t>(info.name.size(), kMaxServerNameSize);
    body.push_back(static_cast<BYTE>(length));
    body.insert(body.end(), info.name.begin(), info.name.begin() + static_cast<std::ptrdiff_t>(length));
    return Reply(request, kCommonMessage, body);
}

}  // namespace phone
