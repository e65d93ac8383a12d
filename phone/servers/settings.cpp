#include "phone/servers/settings.h"

#include <algorithm>
#include <string>

#include "phone/isi.h"
#include "phone/profile_xml.h"
#include "phone/section.h"
#include "phone/servers/wire.h"

namespace phone {

namespace {

constexpr BYTE kSmallBlock = 1;
constexpr BYTE kLargeBlock = 2;
constexpr BYTE kMoreFragments = 2;
constexpr BYTE kLastFragment = 3;
constexpr std::size_t kBlocksAt = 12;  // after Field1 and the block count
constexpr std::size_t kSmallHeader = 8;
constexpr std::size_t kLargeHeader = 12;
constexpr std::size_t kMaxBlocks = 255;

std::size_t Align4(std::size_t size) { return (size + 3) & ~std::size_t{3}; }

// One block of a request, taken apart.
struct Block {
    BYTE kind = 0;
    SettingPath path;
    BYTE type = 0;
    std::vector<BYTE> value;
    WORD offset = 0;  // large blocks
    BYTE last = kLastFragment;
};


// The blocks of a get or set request; none when a block's fields do not fit its length or
// the frame.
std::optional<std::vector<Block>> ReadBlocks(const Frame& request)
{
    const auto count = wire::ReadBig(request, kBlocksAt - 1, 1);
    if (!count)
        return std::nullopt;
    std::vector<Block> blocks;
    std::size_t at = kBlocksAt;
    for (DWORD i = 0; i < *count; ++i) {
        const auto kind = wire::ReadBig(request, at, 1);
        const auto length = wire::ReadBig(request, at + 2, 2);
        if (!kind || !length || (*kind != kSmallBlock && *kind != kLargeBlock))
            return std::nullopt;
        const std::size_t header = *kind == kSmallBlock ? kSmallHeader : kLargeHeader;
        const auto ids = wire::ReadBig(request, at + 4, 1);
        const auto type = wire::ReadBig(request, at + 5, 1);
        const auto values = wire::ReadBig(request, at + 6, 2);
        if (!ids || !type || !values || *length > request.size() - at || header + 2 * *ids + *values > *length)
            return std::nullopt;
        Block block{static_cast<BYTE>(*kind), {}, static_cast<BYTE>(*type), {}};
        if (*kind == kLargeBlock) {
            block.offset = static_cast<WORD>(*wire::ReadBig(request, at + 8, 2));
            block.last = static_cast<BYTE>(*wire::ReadBig(request, at + 10, 1));
        }
        for (DWORD id = 0; id < *ids; ++id)
            block.path.push_back(static_cast<WORD>(*wire::ReadBig(request, at + header + 2 * id, 2)));
        const auto first = request.begin() + static_cast<std::ptrdiff_t>(at + header + 2 * *ids);
        block.value.assign(first, first + *values);
        blocks.push_back(std::move(block));
        at += *length;
    }
    return blocks;
}

bool Under(const SettingPath& path, const SettingPath& asked)
{
    if (asked == SettingPath{0})
        return true;
    return path.size() >= asked.size() && std::equal(asked.begin(), asked.end(), path.begin());
}

// Builds the replies of one get, each with at most `room` block bytes.
class GetReplies {
public:
    GetReplies(const Frame& request, std::size_t room) : m_request(request), m_room(room) {}

    void Add(const SettingPath& path, const TreeSetting& setting)
    {
        const std::size_t whole = Align4(kSmallHeader + 2 * path.size() + setting.value.size());
        const std::size_t idBytes = Align4(2 * path.size());
        // A value that fits a reply, or whose path leaves no room for a fragment, goes whole.
        if (whole <= m_room || kLargeHeader + idBytes >= m_room) {
            if (m_body.size() + whole > m_room || m_count == kMaxBlocks)
                Flush();
            AppendSettingsBlock(m_body, kSmallBlock, 0, path, setting.type, setting.value);
            ++m_count;
            return;
        }
        // Every fragment in a reply of its own.
        const std::size_t chunk = m_room - kLargeHeader - idBytes;
        for (std::size_t offset = 0; offset < setting.value.size(); offset += chunk) {
            Flush();
            const std::size_t size = std::min(chunk, setting.value.size() - offset);
            const bool last = offset + size == setting.value.size();
            AppendSettingsBlock(m_body, kLargeBlock, 0, path, setting.type, std::span(setting.value).subspan(offset, size),
                        static_cast<WORD>(offset), last ? kLastFragment : kMoreFragments);
            ++m_count;
        }
    }

    std::vector<Frame> Finish()
    {
        m_replies.push_back(Build(1));
        return std::move(m_replies);
    }

private:
    void Flush()
    {
        if (m_count > 0)
            m_replies.push_back(Build(0));
    }
    Frame Build(BYTE field1)
    {
        Frame body{field1, static_cast<BYTE>(m_count)};
        body.insert(body.end(), m_body.begin(), m_body.end());
        m_body.clear();
        m_count = 0;
        return Reply(m_request, SettingsTreeServer::kGetRequest + 1, body);
    }

    const Frame& m_request;
    std::size_t m_room;
    Frame m_body;
    std::size_t m_count = 0;
    std::vector<Frame> m_replies;
};

}  // namespace

void AppendSettingsBlock(Frame& body, BYTE kind, BYTE field1, const SettingPath& path, BYTE type,
                         std::span<const BYTE> value, WORD offset, BYTE fragment)
{
    const std::size_t start = body.size();
    body.insert(body.end(), {kind, field1, 0, 0, static_cast<BYTE>(path.size()), type});
    wire::AppendBig(body, static_cast<DWORD>(value.size()), 2);
    if (kind == kLargeBlock) {
        wire::AppendBig(body, offset, 2);
        body.insert(body.end(), {fragment, 0});
    }
    for (const WORD id : path)
        wire::AppendBig(body, id, 2);
    body.insert(body.end(), value.begin(), value.end());
    body.resize(start + Align4(body.size() - start), 0);
    const std::size_t length = body.size() - start;
    body[start + 2] = static_cast<BYTE>(length >> 8);
    body[start + 3] = static_cast<BYTE>(length);
}

void SettingsTreeServer::Load(const SettingsTree& tree)
{
    std::lock_guard lock(m_mutex);
    m_tree = tree;
}

SettingsTree SettingsTreeServer::Tree() const
{
    std::lock_guard lock(m_mutex);
    return m_tree;
}

SettingsTreeServer::Limits SettingsTreeServer::GetLimits() const
{
    std::lock_guard lock(m_mutex);
    return m_limits;
}

void SettingsTreeServer::ForceSetStatus(std::optional<BYTE> status)
{
    std::lock_guard lock(m_mutex);
    m_forced.Set(kSetRequest, status);
}

std::vector<SettingsTreeServer::SetSeen> SettingsTreeServer::SetRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_setRequests;
}

std::vector<Frame> SettingsTreeServer::Handle(const Frame& request)
{
    std::lock_guard lock(m_mutex);
    switch (ByteAt(request, offset::kMessageId)) {
    case kPayloadSizeRequest: {
        Frame body;
        wire::AppendBig(body, m_limits.payloadSize, 2);
        return {Reply(request, kPayloadSizeRequest + 1, body)};
    }
    case kGetRequest:
        return Get(request);
    case kSetRequest:
        return {Set(request)};
    default:
        return {ServiceNotIdentified(request)};
    }
}

std::vector<Frame> SettingsTreeServer::Get(const Frame& request) const
{
    GetReplies replies(request, std::max<std::size_t>(m_limits.replyRoom & ~3u, 64));
    const auto asked = ReadBlocks(request);
    if (!asked)
        return replies.Finish();
    for (auto setting = m_tree.rbegin(); setting != m_tree.rend(); ++setting)
        if (std::any_of(asked->begin(), asked->end(), [&](const Block& block) { return Under(setting->first, block.path); }))
            replies.Add(setting->first, setting->second);
    return replies.Finish();
}

Frame SettingsTreeServer::Set(const Frame& request)
{
    const auto blocks = ReadBlocks(request);
    m_setRequests.push_back({ByteAt(request, offset::kSubMessageId), static_cast<BYTE>(blocks ? blocks->size() : 0)});
    Frame body{ByteAt(request, offset::kSubMessageId), 0};
    if (!blocks)
        return Reply(request, kSetRequest + 1, body);
    const std::optional<BYTE> forced = m_forced.For(kSetRequest);
    for (const Block& block : *blocks) {
        BYTE status = forced.value_or(kOk);
        if (!forced && block.kind == kSmallBlock) {
            m_tree[block.path] = {block.type, block.value};
        } else if (!forced) {
            TreeSetting& pending = m_fragments[block.path];
            if (block.offset == 0)
                pending = {block.type, {}};
            if (block.offset != pending.value.size() || block.type != pending.type) {
                m_fragments.erase(block.path);
                status = kRefused;
            } else {
                pending.value.insert(pending.value.end(), block.value.begin(), block.value.end());
                if (block.last == kLastFragment) {
                    m_tree[block.path] = std::move(pending);
                    m_fragments.erase(block.path);
                }
            }
        }
        AppendSettingsBlock(body, kSmallBlock, status, block.path, block.type, {});
        ++body[1];
    }
    return Reply(request, kSetRequest + 1, body);
}

SettingsTree DemoSettingsTree()
{
    const auto units = [](std::u16string_view text) {
        std::vector<BYTE> bytes;
        for (const char16_t unit : text)
            bytes.insert(bytes.end(), {static_cast<BYTE>(unit >> 8), static_cast<BYTE>(unit)});
        bytes.insert(bytes.end(), {0, 0});
        return bytes;
    };
    const auto ascii = [](std::string_view text) {
        std::vector<BYTE> bytes(text.begin(), text.end());
        bytes.push_back(0);
        return bytes;
    };
    std::vector<BYTE> tones(300);
    for (std::size_t i = 0; i < tones.size(); ++i)
        tones[i] = static_cast<BYTE>(i * 7);
    return {
        {{1, 1}, {0x10, {0x00, 0x05}}},
        {{1, 2}, {0x11, {0x00, 0x01, 0x86, 0xA0}}},
        {{1, 3}, {0x20, units(u"Hello & ~ \u00e9")}},
        {{1, 9}, {0x00, {}}},
        {{1, 10}, {0x21, ascii("rv10")}},
        {{2}, {0x22, tones}},
        {{3, 1, 1}, {0x21, ascii("112")}},
        {{3, 2, 1}, {0x21, ascii("911")}},
        {{4, 1}, {0x10, {0xFF, 0xFF}}},
        {{5}, {0x22, {0x0A, 0x1F, 0x00}}},
        {{65535}, {0x11, {0xFF, 0xFF, 0xFF, 0xFF}}},
    };
}

namespace {

SettingPath PathFromText(const std::string& text, const std::string& what)
{
    SettingPath path;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t dot = std::min(text.find('.', at), text.size());
        path.push_back(xml::Number<WORD>(text.substr(at, dot - at), what));
        at = dot + 1;
    }
    return path;
}

std::string PathText(const SettingPath& path)
{
    std::string text;
    for (const WORD id : path)
        text += (text.empty() ? "" : ".") + std::to_string(id);
    return text;
}

class SettingsTreeProfileSection final : public SectionOf<SettingsTreeSection> {
    SettingsTreeSection DemoState() const override
    {
        SettingsTreeSection demo;
        demo.tree = DemoSettingsTree();
        return demo;
    }

    // The demo's settings, each of its type and size, every byte zero.
    SettingsTreeSection BlankState() const override
    {
        SettingsTreeSection blank = DemoState();
        for (auto& [path, setting] : blank.tree)
            std::fill(setting.value.begin(), setting.value.end(), BYTE{0});
        return blank;
    }

    void ParseState(xmlNode* section, SettingsTreeSection& parsed) const override
    {
        using namespace xml;
        parsed.version = IsiVersionAttribute(section, "IsiVersion", parsed.version);
        if (const auto size = Attribute(section, "PayloadSize"))
            parsed.limits.payloadSize = Number<WORD>(*size, "SettingsServer PayloadSize" + Where(section));
        if (const auto room = Attribute(section, "ReplyRoom"))
            parsed.limits.replyRoom = Number<WORD>(*room, "SettingsServer ReplyRoom" + Where(section));
        for (xmlNode* element : Elements(section)) {
            const std::string what = xml::Name(element) + Where(element);
            if (xml::Name(element) != "Setting")
                Fail("unknown element " + what + " in SettingsServer");
            const auto id = Attribute(element, "Id");
            if (!id)
                Fail(what + " lacks the attribute Id");
            SettingPath path = PathFromText(*id, what + " Id");
            if (path.empty() || path.size() > 255)
                Fail(what + ": an id path of 1 to 255 ids");
            TreeSetting setting{NumberAttribute<BYTE>(element, "Type"), HexBytes(TextOf(element), what)};
            if (setting.value.size() > 0xFFFF)
                Fail(what + ": a value of more than 65535 bytes");
            if (!parsed.tree.emplace(std::move(path), std::move(setting)).second)
                Fail(what + ": an id path given twice");
        }
    }

    void FormatState(xml::Writer& out, const SettingsTreeSection& written) const override
    {
        const SettingsTreeSection defaults;
        if (written == defaults)
            return;
        xmlNode* section = out.Element(out.Root(), SettingsTreeSection::kName);
        if (written.version != defaults.version)
            xml::Writer::Attribute(section, "IsiVersion", xml::IsiVersionText(written.version));
        if (written.limits.payloadSize != defaults.limits.payloadSize)
            xml::Writer::Attribute(section, "PayloadSize", std::to_string(written.limits.payloadSize));
        if (written.limits.replyRoom != defaults.limits.replyRoom)
            xml::Writer::Attribute(section, "ReplyRoom", std::to_string(written.limits.replyRoom));
        for (const auto& [path, setting] : written.tree) {
            xmlNode* element = out.TextElement(section, "Setting", xml::HexText(setting.value));
            xml::Writer::Attribute(element, "Id", PathText(path));
            xml::Writer::Attribute(element, "Type", xml::Hex(setting.type));
        }
    }

    void BuildState(const SettingsTreeSection& state, PhoneParts& parts) const override
    {
        auto server = std::make_unique<SettingsTreeServer>(state.version, state.limits);
        server->Load(state.tree);
        parts.phone.AddServer(std::move(server));
    }

    void ReadState(PhoneParts& parts, SettingsTreeSection& state) const override
    {
        if (auto* server = dynamic_cast<SettingsTreeServer*>(parts.phone.FindServer(SettingsTreeServer::kResource))) {
            state.tree = server->Tree();
            state.limits = server->GetLimits();
            state.version = server->Version();
        }
    }
};

[[maybe_unused]] const bool kRegistered = RegisterSection(std::make_unique<SettingsTreeProfileSection>(), 25);

}  // namespace

}  // namespace phone
