#include "phone/servers/panel.h"

#include "phone/isi.h"
#include "phone/servers/server_section.h"
#include "phone/servers/ucs2.h"

namespace phone {

PanelState ModelPanelState()
{
    return {{u"Nordic", u"Sunset", u"Forest", u"Ocean", u"Graphite", u"Blossom"}, 0};
}

std::vector<Frame> PanelServer::Handle(const Frame& request)
{
    const BYTE messageId = ByteAt(request, offset::kMessageId);
    if (messageId != kCurrent && messageId != kSave)
        return {ServiceNotIdentified(request)};
    if (request.size() < offset::kSubMessageId + 2)
        return {SchemeReply(request, messageId + 1, kRefused)};
    if (const auto forced = Forced(messageId))
        return {SchemeReply(request, messageId + 1, *forced)};
    if (messageId == kSave) {
        const BYTE index = request[offset::kSubMessageId + 1];
        if (index >= m_state.schemes.size())
            return {SchemeReply(request, kSaveResp, kRefused)};
        m_state.current = index;
    }
    return {SchemeReply(request, messageId + 1, 0)};
}

Frame PanelServer::SchemeReply(const Frame& request, BYTE messageId, BYTE status) const
{
    Frame body{status, 0x00, m_state.current, 0x00};
    const std::u16string name = m_state.current < m_state.schemes.size() ? m_state.schemes[m_state.current] : u"";
    ucs2::AppendFixed(body, std::u16string_view(name).substr(0, kNameUnits), kNameUnits);
    return Reply(request, messageId, body);
}

namespace {

class PanelProfileSection final : public ServerSectionOf<PanelServer> {
    PanelSection DemoState() const override
    {
        PanelState demo = ModelPanelState();
        demo.current = 3;
        return Make(demo);
    }
    PanelSection BlankState() const override { return Make(ModelPanelState()); }

    void ParseBody(xmlNode* section, PanelState& state) const override
    {
        using namespace xml;
        state.current = Attribute(section, "Current") ? NumberAttribute<BYTE>(section, "Current") : 0;
        for (xmlNode* element : Elements(section)) {
            if (xml::Name(element) != "Scheme")
                Fail("unknown element " + xml::Name(element) + " in Panel" + Where(element));
            state.schemes.push_back(Units(TextOf(element)));
        }
    }

    void FormatBody(xml::Writer& out, xmlNode* section, const PanelState& state) const override
    {
        xml::Writer::Attribute(section, "Current", std::to_string(state.current));
        for (const std::u16string& scheme : state.schemes)
            out.TextElement(section, "Scheme", xml::Utf8(scheme));
    }
};

[[maybe_unused]] const bool kRegistered = RegisterSection(std::make_unique<PanelProfileSection>(), 62);

}  // namespace

}  // namespace phone
