#include "phone/servers/wim.h"

#include <algorithm>

#include "phone/isi.h"
#include "phone/servers/server_section.h"
#include "phone/servers/wire.h"

namespace phone {

namespace {

using namespace certificate_status;

bool AtLeast(IsiVersion version, IsiVersion least)
{
    return version.major != least.major ? version.major > least.major : version.minor >= least.minor;
}

}  // namespace

bool WimServer::SecondForm() const { return AtLeast(Version(), kSecondFormVersion); }

std::vector<Frame> WimServer::Handle(const Frame& request)
{
    switch (ByteAt(request, offset::kMessageId)) {
    case kStore:
        return {Store(request)};
    case kRead:
        return {Read(request)};
    case kCount:
        if (AtLeast(Version(), kCountVersion))
            return {Count(request)};
        return {ServiceNotIdentified(request)};
    default:
        return {ServiceNotIdentified(request)};
    }
}

Frame WimServer::Store(const Frame& request)
{
    const auto reply = [&](BYTE status, BYTE context) {
        const BYTE body[] = {status, context};
        return Reply(request, kStoreResp, body);
    };
    if (const auto forced = Forced(kStore))
        return reply(*forced, 0);

    FieldCursor in(request, 2);
    const DWORD context = in.Big(1);
    const bool last = in.Big(1) == 1;
    PhoneCertificate taken;
    taken.valueA = static_cast<WORD>(in.Big(2));
    const std::size_t contentLength = in.Big(2);
    const std::size_t fragmentLength = in.Big(2);
    taken.type = static_cast<BYTE>(in.Big(1));
    taken.field1 = in.Slot(kSlot);
    taken.field2 = in.Slot(kSlot);
    taken.field3 = in.Slot(kSlot);
    std::vector<BYTE> fragment;
    if (SecondForm()) {
        taken.field6 = in.Slot(kSlot);
        const DWORD length4 = in.Big(1);
        const DWORD length7 = in.Big(1);
        taken.valueC = static_cast<BYTE>(in.Big(1));
        taken.field4 = in.Bytes(length4);
        fragment = in.Bytes(fragmentLength);
        taken.field7 = in.Bytes(length7);
    } else {
        taken.field4 = in.Bytes(in.Big(1));
        fragment = in.Bytes(fragmentLength);
    }
    if (!in.Ok() || (context != 0 && (!m_storing || m_storing->context != context))) {
        m_storing.reset();
        return reply(kInvalidRequest, 0);
    }
    if (context == 0)
        m_storing = Storing{0, {}, contentLength};
    // Each request carries the numbers and fields again; the content grows by its fragment.
    taken.content = std::move(m_storing->certificate.content);
    taken.content.insert(taken.content.end(), fragment.begin(), fragment.end());
    m_storing->certificate = std::move(taken);
    const std::size_t gathered = m_storing->certificate.content.size();
    if (gathered > m_storing->contentLength || (last && gathered != m_storing->contentLength)) {
        m_storing.reset();
        return reply(kInvalidRequest, 0);
    }
    if (last) {
        const BYTE status = StoreCertificate(m_state.certificates, std::move(m_storing->certificate));
        m_storing.reset();
        return reply(status, 0);
    }
    m_storing->context = m_contexts.Next();
    return reply(kOk, m_storing->context);
}

Frame WimServer::Read(const Frame& request)
{
    return ReadReply(request, m_reads.Next(request, m_state.certificates, Forced(kRead)));
}

Frame WimServer::ReadReply(const Frame& request, const CertificateReads::Step& step) const
{
    static const PhoneCertificate kNone;  // the layout of a refusal, with zeros
    const PhoneCertificate& certificate = step.certificate ? *step.certificate : kNone;
    Frame body{step.nextContext, static_cast<BYTE>(step.last ? 1 : 0)};
    wire::AppendBig(body, certificate.valueA, 2);
    wire::AppendBig(body, static_cast<DWORD>(certificate.content.size()), 2);
    wire::AppendBig(body, static_cast<DWORD>(step.size), 2);
    body.push_back(certificate.type);
    for (const std::vector<BYTE>* field : {&certificate.field1, &certificate.field2, &certificate.field3})
        AppendSlot(body, *field, kSlot);
    if (SecondForm()) {
        AppendSlot(body, certificate.field6, kSlot);
        body.insert(body.end(), {static_cast<BYTE>(certificate.field4.size()), step.status,
                                 static_cast<BYTE>(certificate.field7.size()), certificate.valueC});
    } else {
        body.insert(body.end(), {static_cast<BYTE>(certificate.field4.size()), step.status});
    }
    body.insert(body.end(), certificate.field4.begin(), certificate.field4.end());
    const auto fragment = certificate.content.begin() + static_cast<std::ptrdiff_t>(step.from);
    body.insert(body.end(), fragment, fragment + static_cast<std::ptrdiff_t>(step.size));
    if (SecondForm())
        body.insert(body.end(), certificate.field7.begin(), certificate.field7.end());
    return Reply(request, kReadResp, body);
}

Frame WimServer::Count(const Frame& request) const
{
    static constexpr BYTE kSelection[] = {0x01, 0x00, 0x00, 0x05, 0x00, 0x1C};
    FieldCursor in(request, 2);
    const std::vector<BYTE> selection = in.Bytes(std::size(kSelection));
    in.Bytes(32 - 2 - std::size(kSelection));
    const bool asked = in.Ok() && std::ranges::equal(selection, kSelection);
    const BYTE body[] = {Forced(kCount).value_or(asked ? kOk : kInvalidRequest), static_cast<BYTE>(std::min<std::size_t>(m_state.certificates.size(), 0xFF))};
    return Reply(request, kCountResp, body);
}

namespace {

class WimProfileSection final : public ServerSectionOf<WimServer> {
    WimSection DemoState() const override { return Make({DemoWimCertificates()}); }
    WimSection BlankState() const override { return Make({}); }

    void ParseBody(xmlNode* section, WimState& state) const override
    {
        state.certificates = ParseCertificates(section);
        for (const PhoneCertificate& certificate : state.certificates)
            for (const std::vector<BYTE>* field : {&certificate.field1, &certificate.field2, &certificate.field3, &certificate.field6})
                if (field->size() > WimServer::kSlot)
                    xml::Fail("Wim: fields 1, 2, 3 and 6 hold at most 20 bytes" + xml::Where(section));
    }

    void FormatBody(xml::Writer& out, xmlNode* section, const WimState& state) const override
    {
        FormatCertificates(out, section, state.certificates);
    }
};

[[maybe_unused]] const bool kRegistered = RegisterSection(std::make_unique<WimProfileSection>(), 84);

}  // namespace

}  // namespace phone
