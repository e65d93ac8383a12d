#include "phone/servers/sms.h"

#include <algorithm>

#include "phone/isi.h"
#include "phone/servers/server_section.h"

namespace phone {

namespace {

constexpr std::size_t kBlocksAt = 12;
constexpr std::size_t kGeneralSize = 8;
constexpr std::size_t kSmallSize = 4;

}  // namespace

std::vector<Frame> SmsServer::Handle(const Frame& request)
{
    switch (ByteAt(request, offset::kMessageId)) {
    case kRead: return {Read(request)};
    case kUpdate: return {Update(request)};
    default: return {ServiceNotIdentified(request)};
    }
}

Frame SmsServer::Read(const Frame& request) const
{
    Frame body{Forced(kRead).value_or(0), 0};
    const auto add = [&body](std::initializer_list<BYTE> block) {
        body.insert(body.end(), block);
        ++body[1];
    };
    const auto& g = m_state.general;
    add({kGeneralBlock, kGeneralSize, g[0], g[1], g[2], g[3], g[4], 0x00});
    if (m_state.mcnReception)
        add({kMcnBlock, kSmallSize, *m_state.mcnReception, 0x00});
    add({kResendBlock, kSmallSize, m_state.resend, 0x00});
    return Reply(request, kReadResp, body);
}

Frame SmsServer::Update(const Frame& request)
{
    const BYTE field = ByteAt(request, offset::kSubMessageId);
    const auto status = [&](BYTE value) { return Reply(request, kUpdateResp, Frame{field, value}); };
    SmsState updated = m_state;
    const std::size_t count = ByteAt(request, kBlocksAt - 1);
    std::size_t at = kBlocksAt;
    for (std::size_t i = 0; i < count; ++i) {
        const BYTE id = ByteAt(request, at);
        const std::size_t size = id == kGeneralBlock ? kGeneralSize : kSmallSize;
        if ((id != kGeneralBlock && id != kMcnBlock && id != kResendBlock) || ByteAt(request, at + 1) != size ||
            at + size > request.size())
            return status(kRefused);
        if (id == kGeneralBlock)
            std::copy_n(request.begin() + static_cast<std::ptrdiff_t>(at + 2), updated.general.size(), updated.general.begin());
        else if (id == kMcnBlock)
            updated.mcnReception = request[at + 2];
        else
            updated.resend = request[at + 2];
        at += size;
    }
    if (request.size() < kBlocksAt)
        return status(kRefused);
    if (const auto forced = Forced(kUpdate))
        return status(*forced);
    m_state = updated;
    return status(0);
}

namespace {

class SmsProfileSection final : public ServerSectionOf<SmsServer> {
    SmsSection DemoState() const override { return Make({{1, 0, 167, 0, 0}, 1, 0}); }
    SmsSection BlankState() const override { return Make({}); }

    void ParseBody(xmlNode* section, SmsState& state) const override
    {
        using namespace xml;
        if (const auto general = Attribute(section, "General")) {
            const auto fields = NumberList<BYTE>(*general, "Sms General" + Where(section));
            if (fields.size() != state.general.size())
                Fail("Sms General takes five numbers" + Where(section));
            std::ranges::copy(fields, state.general.begin());
        }
        if (const auto mcn = Attribute(section, "Mcn"))
            state.mcnReception = *mcn == "none" ? std::nullopt : std::optional(NumberAttribute<BYTE>(section, "Mcn"));
        state.resend = Attribute(section, "Resend") ? NumberAttribute<BYTE>(section, "Resend") : 0;
        for (xmlNode* element : Elements(section))
            Fail("unknown element " + xml::Name(element) + " in Sms" + Where(element));
    }

    void FormatBody(xml::Writer&, xmlNode* section, const SmsState& state) const override
    {
        std::string general;
        for (const BYTE field : state.general)
            general += (general.empty() ? "" : " ") + std::to_string(field);
        xml::Writer::Attribute(section, "General", general);
        xml::Writer::Attribute(section, "Mcn", state.mcnReception ? std::to_string(*state.mcnReception) : "none");
        xml::Writer::Attribute(section, "Resend", std::to_string(state.resend));
    }
};

[[maybe_unused]] const bool kRegistered = RegisterSection(std::make_unique<SmsProfileSection>(), 64);

}  // namespace

}  // namespace phone
