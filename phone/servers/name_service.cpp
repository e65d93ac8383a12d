#include "phone/servers/name_service.h"

#include "phone/phone.h"
#include "phone/profile_xml.h"
#include "phone/section.h"
#include "phone/servers/wire.h"

namespace phone {

namespace {

constexpr std::size_t kNameAt = 12;
constexpr std::size_t kMaskAt = 16;

}  // namespace

std::vector<Frame> NameServer::Handle(const Frame& request)
{
    if (ByteAt(request, offset::kMessageId) != kQuery)
        return {ServiceNotIdentified(request)};
    const auto name = wire::ReadBig(request, kNameAt, 4);
    const auto mask = wire::ReadBig(request, kMaskAt, 4);
    std::vector<const NameEntry*> matches;
    if (name && mask)
        for (const NameEntry& entry : m_names)
            if ((entry.name & *mask) == (*name & *mask))
                matches.push_back(&entry);
    const std::size_t listed = std::min(matches.size(), kMaxEntries);
    Frame body;
    wire::AppendBig(body, static_cast<DWORD>(matches.size()), 2);
    wire::AppendBig(body, static_cast<DWORD>(listed), 2);
    wire::AppendBig(body, 0, 2);
    for (std::size_t i = 0; i < listed; ++i) {
        wire::AppendBig(body, matches[i]->name, 4);
        body.insert(body.end(), {matches[i]->device, matches[i]->object, 0x00, 0x00});
    }
    return {Reply(request, kQueryReply, body)};
}

namespace {

class NameServiceProfileSection final : public SectionOf<NameServiceSection> {
    NameServiceSection BlankState() const override { return {}; }

    void ParseState(xmlNode* section, NameServiceSection& parsed) const override
    {
        using namespace xml;
        std::vector<NameEntry> names;
        for (xmlNode* element : Elements(section)) {
            if (xml::Name(element) != "Name")
                Fail("unknown element " + xml::Name(element) + " in NameService" + Where(element));
            const auto device = Attribute(element, "Device");
            const auto object = Attribute(element, "Object");
            const std::string what = "Name" + Where(element);
            names.push_back({Number<DWORD>(TextOf(element), what), device ? Number<BYTE>(*device, what + " Device") : BYTE{0},
                             object ? Number<BYTE>(*object, what + " Object") : BYTE{0}});
        }
        parsed.names = std::move(names);
    }

    void FormatState(xml::Writer& out, const NameServiceSection& written) const override
    {
        if (!written.names)
            return;
        xmlNode* section = out.Element(out.Root(), NameServiceSection::kName);
        for (const NameEntry& entry : *written.names) {
            xmlNode* element = out.TextElement(section, "Name", xml::Hex(entry.name));
            xml::Writer::Attribute(element, "Device", xml::Hex(entry.device));
            xml::Writer::Attribute(element, "Object", xml::Hex(entry.object));
        }
    }

    void BuildState(const NameServiceSection& state, PhoneParts& parts) const override
    {
        std::vector<NameEntry> names;
        if (state.names) {
            names = *state.names;
        } else {
            // The servers of every other section, built before this one, by resource.
            for (DWORD resource = 0; resource <= 0xFF; ++resource)
                if (const Server* server = parts.phone.FindServer(static_cast<BYTE>(resource)))
                    names.push_back({resource, 0x00, server->ObjectId()});
            names.push_back({NameServer::kResource, 0x00, NameServer::kObjectId});
        }
        parts.phone.AddServer(std::make_unique<NameServer>(std::move(names)));
    }

    // The names do not change while the phone runs.
    void ReadState(PhoneParts&, NameServiceSection&) const override {}
};

[[maybe_unused]] const bool kRegistered = RegisterSection(std::make_unique<NameServiceProfileSection>(), 99);

}  // namespace

}  // namespace phone
