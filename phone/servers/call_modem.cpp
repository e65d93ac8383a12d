#include "phone/servers/call_modem.h"

#include <algorithm>
#include <map>
#include <optional>

#include "phone/profile_xml.h"
#include "phone/servers/server_section.h"
#include "phone/servers/ucs2.h"
#include "phone/servers/wire.h"

namespace phone {

namespace {

constexpr std::size_t kData = 8;
constexpr BYTE kListInfo = 0x08;
constexpr BYTE kNumberBlock = 0x14;
constexpr BYTE kCategoryRead = 0x1B;
constexpr BYTE kCategoryAdd = 0x4C;
constexpr BYTE kCause = 0x0C;
constexpr BYTE kRemove = 0;
constexpr BYTE kAdd = 1;
constexpr std::size_t kNumberHeader = 8;

Frame CauseReply(const Frame& request, BYTE kind, BYTE cause)
{
    const BYTE body[] = {0, 1, kCause, 4, static_cast<BYTE>(kind << 4), cause};
    return Reply(request, ModemCallServer::kModifyResp, body);
}

}  // namespace

std::vector<Frame> ModemCallServer::Handle(const Frame& request)
{
    switch (ByteAt(request, offset::kMessageId)) {
    case kRead:
        return {Read(request)};
    case kModify:
        return {Modify(request)};
    default:
        return {ServiceNotIdentified(request)};
    }
}

Frame ModemCallServer::Read(const Frame& request) const
{
    Frame body{0, 1, kListInfo, 4, 0, static_cast<BYTE>(m_state.numbers.size())};
    BYTE key = 0;
    for (const ModemCallState::Number& entry : m_state.numbers) {
        const BYTE link = entry.category != 0 ? ++key : 0;
        Frame block{kNumberBlock, 0, static_cast<BYTE>(entry.removable ? 0x08 : 0x00), 0, 0, link, 0,
                    static_cast<BYTE>(entry.number.size())};
        ucs2::Append(block, entry.number);
        ucs2::Align(block);
        block[1] = static_cast<BYTE>(block.size());
        body.insert(body.end(), block.begin(), block.end());
        ++body[1];
        if (link != 0) {
            body.insert(body.end(), {kCategoryRead, 8, link, entry.category, 0, 0, 0, 0});
            ++body[1];
        }
    }
    return Reply(request, kReadResp, body);
}

Frame ModemCallServer::Modify(const Frame& request)
{
    const auto operation = wire::ReadBig(request, kData + 2, 1);
    const auto count = wire::ReadBig(request, kData + 3, 1);
    if (!operation || !count || *operation > kAdd)
        return CauseReply(request, 0, 1);
    if (*operation == kRemove) {
        std::erase_if(m_state.numbers, [](const ModemCallState::Number& entry) { return entry.removable; });
        const BYTE body[] = {0, 0};
        return Reply(request, kModifyResp, body);
    }
    std::vector<std::pair<BYTE, ModemCallState::Number>> added;  // by link key
    std::map<BYTE, BYTE> categories;
    std::size_t at = kData + 4;
    for (DWORD i = 0; i < *count; ++i) {
        const auto id = wire::ReadBig(request, at, 1);
        const auto length = wire::ReadBig(request, at + 1, 1);
        if (!id || !length || *length < 4 || at + *length > request.size())
            return CauseReply(request, 0, 1);
        if (*id == kNumberBlock) {
            const auto units = wire::ReadBig(request, at + 7, 1);
            if (!units || kNumberHeader + 2 * *units > *length)
                return CauseReply(request, 0, 1);
            added.push_back({request[at + 5], {*ucs2::Read(request, at + kNumberHeader, *units), 0, true}});
        } else if (*id == kCategoryAdd && *length == 8) {
            categories[request[at + 2]] = request[at + 3];
        } else {
            return CauseReply(request, 0, 1);
        }
        at += *length;
    }
    std::vector<ModemCallState::Number> numbers = m_state.numbers;
    for (auto& [key, entry] : added) {
        if (key != 0) {
            const auto found = categories.find(key);
            if (found == categories.end())
                return CauseReply(request, 0, 1);
            entry.category = found->second;
        }
        const bool held = std::any_of(numbers.begin(), numbers.end(), [&](const ModemCallState::Number& other) {
            return other.number == entry.number && other.category == entry.category;
        });
        if (!held)
            numbers.push_back(entry);
    }
    if (numbers.size() > kRoom)
        return CauseReply(request, 1, 2);
    m_state.numbers = std::move(numbers);
    const BYTE body[] = {0, 0};
    return Reply(request, kModifyResp, body);
}

namespace {

class ModemCallProfileSection final : public ServerSectionOf<ModemCallServer> {
    static std::vector<ModemCallState::Number> OwnNumbers() { return {{u"112", 1, false}, {u"911", 0, false}}; }

    ModemCallSection DemoState() const override
    {
        ModemCallState demo;
        demo.numbers = OwnNumbers();
        demo.numbers.insert(demo.numbers.end(), {{u"118", 16, true}, {u"110", 1, true}, {u"08", 0, true}});
        return Make(demo);
    }
    // The model's own numbers; none the user added.
    ModemCallSection BlankState() const override
    {
        ModemCallState blank;
        blank.numbers = OwnNumbers();
        return Make(blank);
    }

    void ParseBody(xmlNode* section, ModemCallState& state) const override
    {
        using namespace xml;
        for (xmlNode* element : Elements(section)) {
            if (xml::Name(element) != "EmergencyNumber")
                Fail("unknown element " + xml::Name(element) + " in ModemCall" + Where(element));
            ModemCallState::Number entry;
            entry.number = Units(TextOf(element));
            entry.category = Attribute(element, "Category") ? NumberAttribute<BYTE>(element, "Category") : 0;
            entry.removable = Attribute(element, "Removable") ? NumberAttribute<BYTE>(element, "Removable") != 0 : false;
            if (entry.number.empty() || entry.number.size() > 120)
                Fail("EmergencyNumber: a number of 1 to 120 characters" + Where(element));
            state.numbers.push_back(std::move(entry));
        }
        if (state.numbers.size() > ModemCallServer::kRoom)
            Fail("ModemCall: more numbers than the list holds");
    }

    void FormatBody(xml::Writer& out, xmlNode* section, const ModemCallState& state) const override
    {
        for (const ModemCallState::Number& entry : state.numbers) {
            xmlNode* element = out.TextElement(section, "EmergencyNumber", xml::Utf8(entry.number));
            xml::Writer::Attribute(element, "Category", std::to_string(entry.category));
            if (entry.removable)
                xml::Writer::Attribute(element, "Removable", "1");
        }
    }
};

[[maybe_unused]] const bool kRegistered = RegisterSection(std::make_unique<ModemCallProfileSection>(), 81);

}  // namespace

}  // namespace phone
