#include "phone/servers/mon.h"

#include "phone/isi.h"
#include "phone/servers/server_section.h"

namespace phone {

std::vector<Frame> MonServer::Handle(const Frame& request)
{
    if (ByteAt(request, offset::kMessageId) != kAutoSms)
        return {ServiceNotIdentified(request)};
    const auto status = [&](BYTE value) { return Reply(request, kAutoSmsResp, Frame{value, 0x00}); };
    const BYTE wanted = ByteAt(request, offset::kSubMessageId, kRefused + 1);
    if (wanted != kOn && wanted != kOff)
        return {status(kRefused)};
    if (const auto forced = Forced(kAutoSms))
        return {status(*forced)};
    m_state.autoSmsOn = wanted == kOn;
    return {status(0)};
}

namespace {

class MonProfileSection final : public ServerSectionOf<MonServer> {
    MonSection DemoState() const override { return Make({true}); }
    MonSection BlankState() const override { return Make({}); }

    void ParseBody(xmlNode* section, MonState& state) const override
    {
        using namespace xml;
        const std::string text = Attribute(section, "AutoSms").value_or("off");
        if (text != "on" && text != "off")
            Fail("Monitor AutoSms: '" + text + "' is neither on nor off" + Where(section));
        state.autoSmsOn = text == "on";
        for (xmlNode* element : Elements(section))
            Fail("unknown element " + xml::Name(element) + " in Monitor" + Where(element));
    }

    void FormatBody(xml::Writer&, xmlNode* section, const MonState& state) const override
    {
        xml::Writer::Attribute(section, "AutoSms", state.autoSmsOn ? "on" : "off");
    }
};

[[maybe_unused]] const bool kRegistered = RegisterSection(std::make_unique<MonProfileSection>(), 63);

}  // namespace

}  // namespace phone
