/*
 * Answers radio requests for channels and sets and keeps both in the phone profile. Handle picks a
 * method by message id. Incoming blocks are cut out of the frame by Blocks, parsed, and stored
 * just when the whole request has parsed; outgoing ones are laid out by ChannelBlock, SetBlock,
 * QuorvaBlock and RdsBlock and finished by MakeBlock. ParseChannel, ParseSet, ParseQuorva and
 * ParseRds mirror those builders, so a change of layout has to be made on both sides. The profile
 * section reads and writes the same state as XML.
 */
#include "phone/servers/radio.h"

#include "phone/isi.h"
#include "phone/servers/server_section.h"
#include "phone/servers/ucs2.h"
#include "phone/servers/wire.h"

namespace phone {

namespace {

namespace block {
constexpr BYTE kChannel = 0;
constexpr BYTE kSet = 1;
constexpr BYTE kRds = 3;
constexpr BYTE kQuorva = 4;
}  // namespace block

constexpr std::size_t kSetBlocksAt = 12;
constexpr std::size_t kSaveBlocksAt = 16;

// Whether the block of `id` has the 16-bit length (after a filler) or the 8-bit one.
bool HasWideLength(BYTE id) { return id == block::kSet || id == block::kQuorva; }

// The blocks of a request: `count` of them from `at`, each its whole bytes; none when one
// overruns the frame or states a length too short for its header.
std::optional<std::vector<std::span<const BYTE>>> Blocks(std::span<const BYTE> frame, std::size_t at, std::size_t count)
{
    std::vector<std::span<const BYTE>> blocks;
    for (std::size_t i = 0; i < count; ++i) {
        const BYTE id = ByteAt(frame, at);
        const auto length = HasWideLength(id) ? wire::ReadBig(frame, at + 2, 2) : wire::ReadBig(frame, at + 1, 1);
        // The remaining size cannot wrap below zero: reading the length has shown that at lies
        // inside the frame. A length of at least 4 covers the longer header and makes each pass
        // move forward.
        if (!length || *length < 4 || *length > frame.size() - at)
            return std::nullopt;
        blocks.push_back(frame.subspan(at, *length));
        at += *length;
    }
    return blocks;
}

std::optional<RadioState::Channel> ParseChannel(std::span<const BYTE> bytes)
{
    // Byte 2 counts the name's characters, 3 to 7 hold the one-byte fields, 8 to 11 the frequency,
    // and the name starts at 12, which is why shorter blocks are refused before those bytes are
    // read.
    if (bytes[0] != block::kChannel || bytes.size() < 12)
        return std::nullopt;
    auto name = ucs2::Read(bytes, 12, bytes[2]);
    if (!name)
        return std::nullopt;
    RadioState::Channel channel;
    channel.field1 = bytes[3];
    channel.audioMode = bytes[4];
    channel.field3 = bytes[5];
    channel.index = bytes[6];
    channel.field5 = bytes[7];
    // The size check above guarantees these four bytes: 00 01 56 30 gives 87600.
    channel.frequency = static_cast<std::int32_t>(*wire::ReadBig(bytes, 8, 4));
    channel.name = std::move(*name);
    return channel;
}

std::optional<RadioState::Set> ParseSet(std::span<const BYTE> bytes)
{
    if (bytes[0] != block::kSet || bytes.size() < 8)
        return std::nullopt;
    auto name = ucs2::Read(bytes, 8, bytes[4]);
    // The channel numbers start at the next multiple of four after the name. For Presets, 7
    // characters, 8 + 14 = 22 becomes 24; its four numbers fill 24 to 27 and the block is 28 bytes
    // long.
    const std::size_t channelsAt = (8 + 2 * std::size_t{bytes[4]} + 3) / 4 * 4;
    if (!name || channelsAt + bytes[5] > bytes.size())
        return std::nullopt;
    RadioState::Set set;
    set.field1 = bytes[6];
    set.name = std::move(*name);
    set.channels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(channelsAt),
                        bytes.begin() + static_cast<std::ptrdiff_t>(channelsAt + bytes[5]));
    return set;
}

std::optional<std::u16string> ParseQuorva(std::span<const BYTE> bytes)
{
    // Blocks promises just 4 bytes, so the 6-byte header needs its own check. The id is not
    // tested, as SaveChannels has done that before calling.
    if (bytes.size() < 6)
        return std::nullopt;
    return ucs2::Read(bytes, 6, bytes[4]);
}

std::optional<RadioState::Rds> ParseRds(std::span<const BYTE> bytes)
{
    if (bytes.size() < 8)
        return std::nullopt;
    return RadioState::Rds{static_cast<WORD>(*wire::ReadBig(bytes, 2, 2)), static_cast<WORD>(*wire::ReadBig(bytes, 4, 2)),
                           static_cast<WORD>(*wire::ReadBig(bytes, 6, 2))};
}

// A block of `id` with `fields` after its header, padded, its length written.
Frame MakeBlock(BYTE id, const Frame& fields)
{
    // The length bytes are placeholders at first, since the length includes the padding and is
    // known only after Align.
    Frame bytes = HasWideLength(id) ? Frame{id, 0, 0, 0} : Frame{id, 0};
    bytes.insert(bytes.end(), fields.begin(), fields.end());
    ucs2::Align(bytes);
    if (HasWideLength(id)) {
        bytes[2] = static_cast<BYTE>(bytes.size() >> 8);
        bytes[3] = static_cast<BYTE>(bytes.size());
    } else {
        bytes[1] = static_cast<BYTE>(bytes.size());
    }
    return bytes;
}

Frame ChannelBlock(const RadioState::Channel& channel)
{
    Frame fields{static_cast<BYTE>(channel.name.size()), channel.field1, channel.audioMode, channel.field3, channel.index,
                 channel.field5};
    wire::AppendBig(fields, static_cast<DWORD>(channel.frequency), 4);
    ucs2::Append(fields, channel.name);
    return MakeBlock(block::kChannel, fields);
}

Frame SetBlock(const RadioState::Set& set)
{
    Frame fields{static_cast<BYTE>(set.name.size()), static_cast<BYTE>(set.channels.size()), set.field1, 0};
    ucs2::Append(fields, set.name);
    // Aligning here, before the numbers, puts them where ParseSet looks. Counting without the
    // block header gives the same padding because that header is 4 bytes long.
    ucs2::Align(fields);
    fields.insert(fields.end(), set.channels.begin(), set.channels.end());
    return MakeBlock(block::kSet, fields);
}

Frame QuorvaBlock(const std::u16string& code)
{
    Frame fields{static_cast<BYTE>(code.size()), 0};
    ucs2::Append(fields, code);
    return MakeBlock(block::kQuorva, fields);
}

Frame RdsBlock(const RadioState::Rds& rds)
{
    Frame fields;
    wire::AppendBig(fields, rds.field1, 2);
    wire::AppendBig(fields, rds.field2, 2);
    wire::AppendBig(fields, rds.field3, 2);
    return MakeBlock(block::kRds, fields);
}

Frame OkReply(const Frame& request, BYTE status) { return Reply(request, RadioServer::kOk, Frame{status, 0x00}); }

}  // namespace

RadioState DemoRadioState()
{
    RadioState demo;
    demo.sets = {{0, u"Presets", {0, 1, RadioServer::kEmptySlot, 2}}, {0, u"Scan", {3}}};
    demo.channels[0] = {17, 10, 0, 0, 1, 87600, u"Radio Kaleva", std::nullopt, RadioState::Rds{0x6201, 0x8000, 0x8000}};
    demo.channels[1] = {17, 9, 0, 1, 2, 94200, u"Coast FM", u"QX-94", std::nullopt};
    demo.channels[2] = {17, 10, 0, 2, 3, 101500, u"Klassik \u00C5bo", std::nullopt, std::nullopt};
    demo.channels[3] = {17, 10, 0, 3, 4, 105800, u"Found 105.8", std::nullopt, std::nullopt};
    return demo;
}

std::vector<Frame> RadioServer::Handle(const Frame& request)
{
    switch (ByteAt(request, offset::kMessageId)) {
    case kChannelRead: return {ReadChannel(request)};
    case kSetRead: return {ReadSets(request)};
    case kSetUpload: return {UploadSets(request)};
    case kChannelSave: return {SaveChannels(request)};
    default: return {ServiceNotIdentified(request)};
    }
}

Frame RadioServer::ReadChannel(const Frame& request) const
{
    const BYTE number = ByteAt(request, offset::kSubMessageId);
    RadioState::Channel channel;
    channel.index = number;
    // Unlike operator[], find adds nothing to the state. A number without a channel is still
    // answered with a channel block: default fields and the number asked for as its index.
    if (const auto found = m_state.channels.find(number); found != m_state.channels.end())
        channel = found->second;
    Frame body{0x00, 0};
    // An empty Frame stands for a record the channel lacks and is not counted. In the demo,
    // channel 0 yields a channel and an RDS block, so body[1] is 2; channel 2 yields 1.
    const Frame blocks[] = {ChannelBlock(channel), channel.quorvaCode ? QuorvaBlock(*channel.quorvaCode) : Frame{},
                            channel.rds ? RdsBlock(*channel.rds) : Frame{}};
    for (const Frame& made : blocks) {
        body[1] += made.empty() ? 0 : 1;
        body.insert(body.end(), made.begin(), made.end());
    }
    return Reply(request, kChannelReadResp, body);
}

Frame RadioServer::ReadSets(const Frame& request) const
{
    // A forced status changes just the first byte; the sets follow all the same.
    Frame body{Forced(kSetRead).value_or(0), static_cast<BYTE>(m_state.sets.size())};
    for (const RadioState::Set& set : m_state.sets) {
        const Frame made = SetBlock(set);
        body.insert(body.end(), made.begin(), made.end());
    }
    return Reply(request, kSetReadResp, body);
}

Frame RadioServer::UploadSets(const Frame& request)
{
    const auto blocks = Blocks(request, kSetBlocksAt, ByteAt(request, kSetBlocksAt - 1));
    // The size is tested as well because a count of 0 makes Blocks succeed without looking at the
    // frame. In a frame of 12 bytes or more, a count of 0 is accepted and clears the sets.
    if (request.size() < kSetBlocksAt || !blocks)
        return OkReply(request, kRefused);
    std::vector<RadioState::Set> sets;
    for (const auto bytes : *blocks) {
        auto set = ParseSet(bytes);
        if (!set)
            return OkReply(request, kRefused);
        sets.push_back(std::move(*set));
    }
    // Comes after parsing, so a broken request gets kRefused even while a status is forced, and
    // before the store, so a forced reply leaves the sets as they were.
    if (const auto forced = Forced(kSetUpload))
        return OkReply(request, *forced);
    m_state.sets = std::move(sets);
    return OkReply(request, 0);
}

Frame RadioServer::SaveChannels(const Frame& request)
{
    const auto blocks = Blocks(request, kSaveBlocksAt, ByteAt(request, kSaveBlocksAt - 1));
    if (request.size() < kSaveBlocksAt || !blocks)
        return OkReply(request, kRefused);
    // The channel blocks come first, then the code records, then the RDS records.
    std::vector<RadioState::Channel> channels;
    // Records pair with channels by position: the first code goes to the first channel, the second
    // to the second, and RDS records likewise. With two channels and one code the second channel
    // gets none; a third code would be refused.
    std::size_t codes = 0, rdsRecords = 0;
    for (const auto bytes : *blocks) {
        const BYTE id = bytes[0];
        // Channels are taken until the first code or RDS record, codes until the first RDS record;
        // a block out of that order falls to the last branch and is refused.
        if (id == block::kChannel && codes == 0 && rdsRecords == 0) {
            auto channel = ParseChannel(bytes);
            if (!channel)
                return OkReply(request, kRefused);
            channels.push_back(std::move(*channel));
        } else if (id == block::kQuorva && rdsRecords == 0 && codes < channels.size()) {
            auto code = ParseQuorva(bytes);
            if (!code)
                return OkReply(request, kRefused);
            channels[codes++].quorvaCode = std::move(*code);
        } else if (id == block::kRds && rdsRecords < channels.size()) {
            auto rds = ParseRds(bytes);
            if (!rds)
                return OkReply(request, kRefused);
            channels[rdsRecords++].rds = *rds;
        } else {
            return OkReply(request, kRefused);
        }
    }
    if (const auto forced = Forced(kChannelSave))
        return OkReply(request, *forced);
    // The whole channel is replaced: one saved without a code or RDS record loses those it had
    // before. When two blocks carry the same index, the later one stays. Nothing is stored earlier
    // than this, so a refused request changes no channel.
    for (RadioState::Channel& channel : channels)
        m_state.channels[channel.index] = std::move(channel);
    return OkReply(request, 0);
}

namespace {

// ParseBody's values for missing attributes have to agree with what FormatBody leaves out, or a
// state would change when written and read back.
class RadioProfileSection final : public ServerSectionOf<RadioServer> {
    RadioSection DemoState() const override { return Make(DemoRadioState()); }
    RadioSection BlankState() const override { return Make({}); }

    void ParseBody(xmlNode* section, RadioState& state) const override
    {
        using namespace xml;
        std::vector<std::string> seen;
        for (xmlNode* element : Elements(section)) {
            const std::string name = xml::Name(element);
            const std::string what = name + Where(element);
            if (name == "Set") {
                RadioState::Set set;
                set.name = Units(Attribute(element, "Name").value_or(""));
                set.field1 = Attribute(element, "Field1") ? NumberAttribute<BYTE>(element, "Field1") : 0;
                set.channels = NumberList<BYTE>(TextOf(element), what);
                state.sets.push_back(std::move(set));
            } else if (name == "Channel") {
                const BYTE number = KeyOnce<BYTE>(seen, element, "Number");
                RadioState::Channel channel;
                const auto byte = [&](const char* field, BYTE otherwise) {
                    return Attribute(element, field) ? NumberAttribute<BYTE>(element, field) : otherwise;
                };
                channel.field1 = byte("Field1", channel.field1);
                channel.audioMode = byte("AudioMode", channel.audioMode);
                channel.field3 = byte("Field3", 0);
                // Index may differ from Number: Number is the map key that ReadChannel looks up,
                // Index the value sent in the channel block. Left out, it equals Number.
                channel.index = byte("Index", number);
                channel.field5 = byte("Field5", 0);
                channel.frequency = Attribute(element, "Frequency") ? NumberAttribute<std::int32_t>(element, "Frequency") : 0;
                channel.name = Units(Attribute(element, "Name").value_or(""));
                if (const auto code = Attribute(element, "Quorva"))
                    channel.quorvaCode = Units(*code);
                if (const auto rds = Attribute(element, "Rds")) {
                    const auto fields = NumberList<WORD>(*rds, what + " Rds");
                    // The count is tested before the three elements are indexed.
                    if (fields.size() != 3)
                        Fail(what + ": Rds takes three numbers");
                    channel.rds = RadioState::Rds{fields[0], fields[1], fields[2]};
                }
                state.channels[number] = std::move(channel);
            } else {
                Fail("unknown element " + name + " in Radio" + Where(element));
            }
        }
    }

    void FormatBody(xml::Writer& out, xmlNode* section, const RadioState& state) const override
    {
        using xml::Writer;
        for (const RadioState::Set& set : state.sets) {
            std::string numbers;
            for (const BYTE number : set.channels)
                numbers += (numbers.empty() ? "" : " ") + std::to_string(number);
            xmlNode* element = out.TextElement(section, "Set", numbers);
            Writer::Attribute(element, "Name", xml::Utf8(set.name));
            // A missing Field1 is read back as 0, so 0 need not be written.
            if (set.field1 != 0)
                Writer::Attribute(element, "Field1", std::to_string(set.field1));
        }
        for (const auto& [number, channel] : state.channels) {
            xmlNode* element = out.Element(section, "Channel");
            Writer::Attribute(element, "Number", std::to_string(number));
            Writer::Attribute(element, "Name", xml::Utf8(channel.name));
            Writer::Attribute(element, "Frequency", std::to_string(channel.frequency));
            Writer::Attribute(element, "AudioMode", std::to_string(channel.audioMode));
            Writer::Attribute(element, "Index", std::to_string(channel.index));
            Writer::Attribute(element, "Field1", std::to_string(channel.field1));
            Writer::Attribute(element, "Field3", std::to_string(channel.field3));
            Writer::Attribute(element, "Field5", std::to_string(channel.field5));
            if (channel.quorvaCode)
                Writer::Attribute(element, "Quorva", xml::Utf8(*channel.quorvaCode));
            if (channel.rds)
                Writer::Attribute(element, "Rds", xml::HexList(std::vector<DWORD>{channel.rds->field1, channel.rds->field2,
                                                                                  channel.rds->field3}));
        }
    }
};

// Initialising this variable registers the section; nothing here reads it, hence maybe_unused.
[[maybe_unused]] const bool kRegistered = RegisterSection(std::make_unique<RadioProfileSection>(), 60);

}  // namespace

}  // namespace phone
