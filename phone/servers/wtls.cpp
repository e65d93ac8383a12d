#include "phone/servers/wtls.h"

#include <algorithm>

#include "phone/isi.h"
#include "phone/phone.h"
#include "phone/profile_xml.h"
#include "phone/section.h"
#include "phone/servers/wire.h"

namespace phone {

namespace {

using namespace certificate_status;

constexpr std::size_t kFieldsAt = 12;  // length 1 of a store request
constexpr std::size_t kMostRequests = 0x100;

// The field lengths the last request of a store chain gives.
struct Lengths {
    DWORD field1 = 0, field2 = 0, field3 = 0, field4 = 0;
};

// One store request taken apart with the chain's field lengths: the fields into
// `certificate`, the fragment into `fragment`; false when it breaks the layout.
bool TakeStoreRequest(const Frame& request, const Lengths& lengths, PhoneCertificate& certificate, std::vector<BYTE>& fragment)
{
    FieldCursor in(request, kFieldsAt);
    in.Big(1);
    certificate.field1 = in.Bytes(lengths.field1);
    in.Big(1);
    certificate.field2 = in.Bytes(lengths.field2);
    in.Big(1);
    certificate.valueC = static_cast<BYTE>(in.Big(1));
    certificate.field3 = in.Bytes(lengths.field3);
    in.Big(2);
    certificate.field4 = in.Bytes(lengths.field4);
    fragment = in.Bytes(in.Big(2));
    return in.Ok();
}

// The lengths the request gives for its fields.
std::optional<Lengths> LengthsOf(const Frame& request)
{
    FieldCursor in(request, kFieldsAt);
    Lengths lengths;
    lengths.field1 = in.Big(1);
    in.Bytes(lengths.field1);
    lengths.field2 = in.Big(1);
    in.Bytes(lengths.field2);
    lengths.field3 = in.Big(1);
    in.Big(1);
    in.Bytes(lengths.field3);
    lengths.field4 = in.Big(2);
    if (!in.Ok())
        return std::nullopt;
    return lengths;
}

}  // namespace

std::vector<Frame> WtlsServer::Handle(const Frame& request)
{
    switch (ByteAt(request, offset::kMessageId)) {
    case kStore:
        return {Store(request)};
    case kRead:
        return {Read(request)};
    default:
        return {ServiceNotIdentified(request)};
    }
}

Frame WtlsServer::Store(const Frame& request)
{
    const auto reply = [&](BYTE status, BYTE context) {
        if (status != kOk)
            m_storing.reset();
        const BYTE body[] = {status, context};
        return Reply(request, kStoreResp, body);
    };
    if (const auto forced = Forced(kStore))
        return reply(*forced, 0);

    FieldCursor head(request, 2);
    const DWORD context = head.Big(1);
    const bool last = head.Big(1) == 1;
    if (!head.Ok() || (context != 0 && (!m_storing || m_storing->context != context)))
        return reply(kInvalidRequest, 0);
    if (context == 0)
        m_storing = Storing{};
    // No chain of a content the 16-bit length states needs more requests than that.
    if (m_storing->requests.size() >= kMostRequests)
        return reply(kInvalidRequest, 0);
    m_storing->requests.push_back(request);
    if (!last) {
        m_storing->context = m_contexts.Next();
        return reply(kOk, m_storing->context);
    }

    FieldCursor numbers(request, 4);
    PhoneCertificate certificate;
    certificate.valueA = static_cast<WORD>(numbers.Big(2));
    const std::size_t contentLength = numbers.Big(2);
    certificate.type = static_cast<BYTE>(numbers.Big(1));
    const std::optional<Lengths> lengths = LengthsOf(request);
    if (!lengths || certificate.type < 1 || certificate.type > 4)
        return reply(kInvalidRequest, 0);
    for (const Frame& taken : m_storing->requests) {
        std::vector<BYTE> fragment;
        if (!TakeStoreRequest(taken, *lengths, certificate, fragment))
            return reply(kInvalidRequest, 0);
        certificate.content.insert(certificate.content.end(), fragment.begin(), fragment.end());
    }
    m_storing.reset();
    if (certificate.content.size() != contentLength)
        return reply(kInvalidRequest, 0);
    return reply(StoreCertificate(m_state.certificates, std::move(certificate)), 0);
}

Frame WtlsServer::Read(const Frame& request)
{
    const CertificateReads::Step step = m_reads.Next(request, m_state.certificates, Forced(kRead));
    if (step.status != kOk) {
        const BYTE body[] = {step.status, 0, 0};
        return Reply(request, kReadResp, body);
    }
    const PhoneCertificate& certificate = *step.certificate;
    Frame body{kOk, step.nextContext, static_cast<BYTE>(step.last ? 1 : 0)};
    wire::AppendBig(body, certificate.valueA, 2);
    wire::AppendBig(body, static_cast<DWORD>(certificate.content.size()), 2);
    body.insert(body.end(), {certificate.type, 0, 0, 0});
    for (const std::vector<BYTE>* field : {&certificate.field1, &certificate.field2}) {
        body.push_back(static_cast<BYTE>(field->size()));
        body.insert(body.end(), field->begin(), field->end());
    }
    wire::AppendBig(body, static_cast<DWORD>(certificate.field4.size()), 2);
    body.insert(body.end(), certificate.field4.begin(), certificate.field4.end());
    wire::AppendBig(body, static_cast<DWORD>(step.size), 2);
    const auto fragment = certificate.content.begin() + static_cast<std::ptrdiff_t>(step.from);
    body.insert(body.end(), fragment, fragment + static_cast<std::ptrdiff_t>(step.size));
    return Reply(request, kReadResp, body);
}

namespace {

class WtlsProfileSection final : public SectionOf<WtlsSection> {
    WtlsSection BlankState() const override { return {}; }

    void ParseState(xmlNode* section, WtlsSection& parsed) const override
    {
        parsed.present = true;
        parsed.state.certificates = ParseCertificates(section);
    }

    void FormatState(xml::Writer& out, const WtlsSection& written) const override
    {
        if (!written.present)
            return;
        FormatCertificates(out, out.Element(out.Root(), WtlsSection::kName), written.state.certificates);
    }

    void BuildState(const WtlsSection& state, PhoneParts& parts) const override
    {
        if (state.present)
            parts.phone.AddServer(std::make_unique<WtlsServer>(state.state));
    }

    void ReadState(PhoneParts& parts, WtlsSection& state) const override
    {
        if (auto* server = dynamic_cast<WtlsServer*>(parts.phone.FindServer(WtlsServer::kResource))) {
            state.present = true;
            state.state = server->Current();
        }
    }
};

[[maybe_unused]] const bool kRegistered = RegisterSection(std::make_unique<WtlsProfileSection>(), 85);

}  // namespace

}  // namespace phone
