#include "phone/servers/messaging.h"

#include <optional>
#include <span>

#include "phone/isi.h"
#include "phone/servers/server_section.h"
#include "phone/servers/ucs2.h"
#include "phone/servers/wire.h"

namespace phone {

namespace {

constexpr std::size_t kCountAt = 11;
constexpr std::size_t kBlocksAt = 12;
constexpr std::size_t kShortSelectorAt = 10;
constexpr std::size_t kLongSelectorAt = 12;

// Where the parts of an entry block stand in each generation: the id and the length are
// `headerBytes` wide each, then the field, fillers and the two texts.
struct BlockForm {
    std::size_t headerBytes;
    std::size_t fieldAt;
    std::size_t textsAt;
};
constexpr BlockForm kOlderBlock{1, 2, 4};
constexpr BlockForm kNewerBlock{2, 4, 8};

struct Block {
    DWORD id = 0;
    std::size_t size = 0;
    MessagingEntry entry;
    bool readable = false;  // the texts were there, each ended by its zero unit
};

void AppendBlock(Frame& body, const BlockForm& form, DWORD id, BYTE field, const MessagingEntry& entry)
{
    const std::size_t start = body.size();
    wire::AppendBig(body, id, form.headerBytes);
    wire::AppendBig(body, 0, form.headerBytes);  // the length, written below
    body.resize(start + form.textsAt, 0);
    body[start + form.fieldAt] = field;
    for (const std::u16string* text : {&entry.address, &entry.title}) {
        ucs2::Append(body, *text);
        body.insert(body.end(), {0x00, 0x00});
    }
    while ((body.size() - start) % 4 != 0)
        body.push_back(0);
    const std::size_t size = body.size() - start;
    for (std::size_t i = 0; i < form.headerBytes; ++i)
        body[start + form.headerBytes + i] = static_cast<BYTE>(size >> (8 * (form.headerBytes - 1 - i)));
}

// The block at `at`; none when its header or its length leaves the frame.
std::optional<Block> ReadBlock(std::span<const BYTE> frame, std::size_t at, const BlockForm& form)
{
    const auto id = wire::ReadBig(frame, at, form.headerBytes);
    const auto size = wire::ReadBig(frame, at + form.headerBytes, form.headerBytes);
    if (!id || !size || *size < 2 * form.headerBytes || *size > frame.size() - at)
        return std::nullopt;
    Block block{*id, *size, {}, false};
    const std::span<const BYTE> inside = frame.first(at + *size);
    std::size_t end = 0;
    auto address = ucs2::ReadTerminated(inside, at + form.textsAt, kMaxFrameSize, end);
    auto title = address ? ucs2::ReadTerminated(inside, end, kMaxFrameSize, end) : std::nullopt;
    if (*size >= form.textsAt && address && title) {
        block.entry = {std::move(*title), std::move(*address)};
        block.readable = true;
    }
    return block;
}

// The blocks a request counts in byte 11, from byte 12 on; none when the frame holds fewer.
std::optional<std::vector<Block>> ReadBlocks(const Frame& request, const BlockForm& form)
{
    if (request.size() < kBlocksAt)
        return std::nullopt;
    std::vector<Block> blocks;
    std::size_t at = kBlocksAt;
    for (std::size_t i = 0; i < request[kCountAt]; ++i) {
        auto block = ReadBlock(request, at, form);
        if (!block)
            return std::nullopt;
        at += block->size;
        blocks.push_back(std::move(*block));
    }
    return blocks;
}

// The lists a write carries, by the ids of its two kinds; none when an entry block is not
// readable or a list is one the server does not hold. Blocks of other ids are passed over
// when `othersAllowed`, else refused.
struct Written {
    std::optional<std::vector<MessagingEntry>> shortcuts;
    std::optional<std::vector<MessagingEntry>> postcards;
};

std::optional<Written> TakeLists(const std::vector<Block>& blocks, DWORD shortcutId, DWORD postcardId, bool othersAllowed)
{
    Written written;
    for (const Block& block : blocks) {
        if (block.id != shortcutId && block.id != postcardId) {
            if (!othersAllowed)
                return std::nullopt;
            continue;
        }
        auto& list = block.id == shortcutId ? written.shortcuts : written.postcards;
        if (!block.readable)
            return std::nullopt;
        if (!list)
            list.emplace();
        list->push_back(block.entry);
    }
    for (const auto* list : {&written.shortcuts, &written.postcards})
        if (*list && !FitsMessagingList(**list))
            return std::nullopt;
    return written;
}

void Store(MessagingState& state, Written written)
{
    if (written.shortcuts)
        state.shortcuts = std::move(*written.shortcuts);
    if (written.postcards)
        state.postcards = std::move(*written.postcards);
}

}  // namespace

bool FitsMessagingList(const std::vector<MessagingEntry>& entries)
{
    if (entries.size() > MessagingServer::kMaxEntries)
        return false;
    for (const MessagingEntry& entry : entries)
        if (entry.title.size() > MessagingServer::kMaxTitle || entry.address.size() > MessagingServer::kMaxAddress)
            return false;
    return true;
}

std::vector<Frame> MessagingServer::Handle(const Frame& request)
{
    const BYTE id = ByteAt(request, offset::kMessageId);
    if (Newer()) {
        if (id == kGetShortcut)
            return {GetShortcut(request)};
        if (id == kSetShortcut)
            return {SetShortcut(request)};
    } else {
        if (id == kReadSettings)
            return {ReadSettings(request)};
        if (id == kWriteSettings)
            return {WriteSettings(request)};
    }
    return {ServiceNotIdentified(request)};
}

Frame MessagingServer::ReadSettings(const Frame& request) const
{
    Frame body{0x00, 0x00};
    const auto blocks = ReadBlocks(request, kOlderBlock);
    for (const Block& asked : blocks.value_or(std::vector<Block>{})) {
        if (asked.id != kShortcutBlock && asked.id != kPostcardBlock)
            continue;
        for (const MessagingEntry& entry : asked.id == kShortcutBlock ? m_state.shortcuts : m_state.postcards) {
            AppendBlock(body, kOlderBlock, asked.id, 0, entry);
            ++body[1];
        }
    }
    return Reply(request, kReadSettingsResp, body);
}

Frame MessagingServer::WriteSettings(const Frame& request)
{
    const auto blocks = ReadBlocks(request, kOlderBlock);
    const auto written = blocks ? TakeLists(*blocks, kShortcutBlock, kPostcardBlock, true) : std::nullopt;
    const std::optional<BYTE> forced = Forced(kWriteSettings);
    const BYTE field = !written ? 1 : forced.value_or(0);
    if (field == 0)
        Store(m_state, *written);
    // The answer: the entries as given, with the field that tells whether each was taken.
    Frame body{0x00, 0x00};
    for (const Block& block : blocks.value_or(std::vector<Block>{})) {
        if ((block.id != kShortcutBlock && block.id != kPostcardBlock) || !block.readable)
            continue;
        AppendBlock(body, kOlderBlock, block.id, field, block.entry);
        ++body[1];
    }
    return Reply(request, kWriteSettingsResp, body);
}

Frame MessagingServer::GetShortcut(const Frame& request) const
{
    const bool longRead = Version().major >= kLongReadMajor;
    const auto selector = longRead ? wire::ReadBig(request, kLongSelectorAt, 4) : wire::ReadBig(request, kShortSelectorAt, 2);
    const std::vector<MessagingEntry>* list = !selector                     ? nullptr
                                              : *selector == kShortcutSelector ? &m_state.shortcuts
                                              : *selector == kPostcardSelector ? &m_state.postcards
                                                                               : nullptr;
    const std::optional<BYTE> forced = Forced(kGetShortcut);
    Frame body{forced.value_or(list ? kOk : kRefused), 0x00};
    if (list && !forced) {
        const WORD id = list == &m_state.shortcuts ? kShortcutSubBlock : kPostcardSubBlock;
        for (const MessagingEntry& entry : *list) {
            AppendBlock(body, kNewerBlock, id, 1, entry);
            ++body[1];
        }
    }
    return Reply(request, kGetShortcutResp, body);
}

Frame MessagingServer::SetShortcut(const Frame& request)
{
    const auto blocks = ReadBlocks(request, kNewerBlock);
    const auto written = blocks ? TakeLists(*blocks, kShortcutSubBlock, kPostcardSubBlock, false) : std::nullopt;
    const BYTE status = !written ? kRefused : Forced(kSetShortcut).value_or(kOk);
    if (status == kOk)
        Store(m_state, *written);
    return Reply(request, kSetShortcutResp, Frame{status, 0x00});
}

namespace {

class MessagingProfileSection final : public ServerSectionOf<MessagingServer> {
    MessagingSection DemoState() const override
    {
        return Make({{{u"Operator MMS", u"+358401110000"}, {u"Photo blog", u"blog@mms.example.com"}},
                     {{u"Postcards", u"+358402220000"}},
                     true});
    }
    MessagingSection BlankState() const override { return Make({}); }

    void ParseBody(xmlNode* section, MessagingState& state) const override
    {
        using namespace xml;
        if (const auto query = Attribute(section, "VersionQuery")) {
            if (*query != "yes" && *query != "no")
                Fail("Messaging VersionQuery: 'yes' or 'no'" + Where(section));
            state.knowsVersionQuery = *query == "yes";
        }
        for (xmlNode* element : Elements(section)) {
            const std::string name = xml::Name(element);
            if (name != "Shortcut" && name != "Postcard")
                Fail("unknown element " + name + " in Messaging" + Where(element));
            auto& list = name == "Shortcut" ? state.shortcuts : state.postcards;
            list.push_back({Units(Attribute(element, "Title").value_or("")), Units(Attribute(element, "Address").value_or(""))});
            if (!FitsMessagingList(list))
                Fail("Messaging " + name + ": at most 4 entries, titles of 40 and addresses of 60 characters" + Where(element));
        }
    }

    void FormatBody(xml::Writer& out, xmlNode* section, const MessagingState& state) const override
    {
        if (!state.knowsVersionQuery)
            xml::Writer::Attribute(section, "VersionQuery", "no");
        for (const auto& [name, list] : {std::pair{"Shortcut", &state.shortcuts}, std::pair{"Postcard", &state.postcards}})
            for (const MessagingEntry& entry : *list) {
                xmlNode* element = out.Element(section, name);
                xml::Writer::Attribute(element, "Title", xml::Utf8(entry.title));
                xml::Writer::Attribute(element, "Address", xml::Utf8(entry.address));
            }
    }
};

[[maybe_unused]] const bool kRegistered = RegisterSection(std::make_unique<MessagingProfileSection>(), 90);

}  // namespace

}  // namespace phone
