#include "phone/servers/zenq.h"

#include "phone/isi.h"
#include "phone/servers/server_section.h"
#include "phone/servers/ucs2.h"

namespace phone {

namespace {

// Where the number starts in a read reply or a write request of each layout.
constexpr std::size_t kNumberAt = 12;
constexpr std::size_t kRankedNumberAt = 14;

}  // namespace

bool ZenqServer::Ranked() const
{
    const IsiVersion version = Version();
    return version.major > kRankedVersion.major || (version.major == kRankedVersion.major && version.minor >= kRankedVersion.minor);
}

std::vector<Frame> ZenqServer::Handle(const Frame& request)
{
    switch (ByteAt(request, offset::kMessageId)) {
    case kRead: return {Read(request)};
    case kWrite: return {Write(request)};
    default: return {ServiceNotIdentified(request)};
    }
}

Frame ZenqServer::Read(const Frame& request) const
{
    const BYTE status = Forced(kRead).value_or(0);
    const auto length = static_cast<BYTE>(m_state.number.size());
    Frame body = Ranked() ? Frame{m_state.contactId, m_state.rank, status, length} : Frame{status, length};
    ucs2::AppendFixed(body, m_state.number, kNumberUnits);
    ucs2::Append(body, m_state.name);
    body.insert(body.end(), {0x00, 0x00});  // the name's zero unit
    ucs2::Align(body, offset::kMessageId + 1);
    return Reply(request, kReadResp, body);
}

Frame ZenqServer::Write(const Frame& request)
{
    const bool ranked = Ranked();
    const std::size_t numberAt = ranked ? kRankedNumberAt : kNumberAt;
    const auto status = [&](BYTE value) { return Reply(request, kWriteResp, Frame{0x00, value}); };
    std::size_t end = 0;
    auto number = ucs2::ReadTerminated(request, numberAt, kNumberUnits, end);
    auto name = ucs2::ReadTerminated(request, numberAt + 2 * kNumberUnits, request.size(), end);
    if (!number || !name)
        return status(kRefused);
    if (const auto forced = Forced(kWrite))
        return status(*forced);
    m_state.number = std::move(*number);
    m_state.name = std::move(*name);
    if (ranked) {
        m_state.contactId = request[offset::kSubMessageId];
        m_state.rank = request[offset::kSubMessageId + 1];
    }
    return status(0);
}

namespace {

class ZenqProfileSection final : public ServerSectionOf<ZenqServer> {
    ZenqSection DemoState() const override { return Make({u"+358401234567", u"Zenq Care", 7, 2}); }
    ZenqSection BlankState() const override { return Make({}); }

    void ParseBody(xmlNode* section, ZenqState& state) const override
    {
        using namespace xml;
        state.number = Units(Attribute(section, "Number").value_or(""));
        state.name = Units(Attribute(section, "Name").value_or(""));
        if (state.number.size() >= ZenqServer::kNumberUnits)
            Fail("ContactService Number: more than 21 characters" + Where(section));
        state.contactId = Attribute(section, "ContactId") ? NumberAttribute<BYTE>(section, "ContactId") : 0;
        state.rank = Attribute(section, "Rank") ? NumberAttribute<BYTE>(section, "Rank") : 0;
        for (xmlNode* element : Elements(section))
            Fail("unknown element " + xml::Name(element) + " in ContactService" + Where(element));
    }

    void FormatBody(xml::Writer&, xmlNode* section, const ZenqState& state) const override
    {
        xml::Writer::Attribute(section, "Number", xml::Utf8(state.number));
        xml::Writer::Attribute(section, "Name", xml::Utf8(state.name));
        xml::Writer::Attribute(section, "ContactId", std::to_string(state.contactId));
        xml::Writer::Attribute(section, "Rank", std::to_string(state.rank));
    }
};

[[maybe_unused]] const bool kRegistered = RegisterSection(std::make_unique<ZenqProfileSection>(), 61);

}  // namespace

}  // namespace phone
