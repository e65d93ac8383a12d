#include "phone/servers/certificate_server.h"

#include <algorithm>
#include <string_view>

#include "phone/profile_xml.h"
#include "phone/servers/wire.h"

namespace phone {

namespace {

// Bytes of a fixed rule: the same demo phone every time.
std::vector<BYTE> Pattern(std::size_t size, DWORD seed)
{
    std::vector<BYTE> bytes(size);
    for (BYTE& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<BYTE>(seed >> 16);
    }
    return bytes;
}

// A DER SEQUENCE of `size` bytes in all, as an X.509 certificate begins.
std::vector<BYTE> DerBody(std::size_t size, DWORD seed)
{
    std::vector<BYTE> body = Pattern(size, seed);
    const std::size_t inner = size - 4;
    body[0] = 0x30;
    body[1] = 0x82;
    body[2] = static_cast<BYTE>(inner >> 8);
    body[3] = static_cast<BYTE>(inner);
    return body;
}

std::vector<BYTE> Text(std::string_view text) { return {text.begin(), text.end()}; }

struct FieldAttribute {
    const char* name;
    std::vector<BYTE> PhoneCertificate::*field;
};
constexpr FieldAttribute kFields[] = {
    {"Field1", &PhoneCertificate::field1}, {"Field2", &PhoneCertificate::field2}, {"Field3", &PhoneCertificate::field3},
    {"Field4", &PhoneCertificate::field4}, {"Field6", &PhoneCertificate::field6}, {"Field7", &PhoneCertificate::field7},
    {"Content", &PhoneCertificate::content},
};

}  // namespace

CertificateReads::Step CertificateReads::Next(const Frame& request, const std::vector<PhoneCertificate>& certificates,
                                              std::optional<BYTE> forced)
{
    const auto refuse = [&](BYTE status) {
        m_reading.reset();
        return Step{status};
    };
    FieldCursor in(request, 2);
    const DWORD context = in.Big(1);
    const auto index = static_cast<BYTE>(in.Big(1));
    if (!in.Ok())
        return refuse(certificate_status::kInvalidRequest);
    if (forced)
        return refuse(*forced);
    if (context == 0)
        m_reading = Reading{0, index, 0};
    else if (!m_reading || m_reading->context != context || m_reading->index != index)
        return refuse(certificate_status::kInvalidRequest);
    if (index == 0 || index > certificates.size())
        return refuse(certificate_status::kNoCertificate);

    const PhoneCertificate& certificate = certificates[index - 1];
    Step step{certificate_status::kOk, &certificate, std::min(m_reading->sent, certificate.content.size())};
    step.size = std::min(kCertificateReplyFragment, certificate.content.size() - step.from);
    step.last = step.from + step.size == certificate.content.size();
    if (step.last) {
        m_reading.reset();
    } else {
        step.nextContext = m_contexts.Next();
        *m_reading = Reading{step.nextContext, index, step.from + step.size};
    }
    return step;
}

FieldCursor::FieldCursor(const Frame& request, std::size_t dataOffset) : m_request(request), m_at(kHeaderSize + dataOffset) {}

DWORD FieldCursor::Big(std::size_t bytes)
{
    const auto value = wire::ReadBig(m_request, m_at, bytes);
    m_at += bytes;
    m_ok = m_ok && value.has_value();
    return value.value_or(0);
}

std::vector<BYTE> FieldCursor::Bytes(std::size_t count)
{
    if (!m_ok || m_at > m_request.size() || count > m_request.size() - m_at) {
        m_ok = false;
        return {};
    }
    const auto first = m_request.begin() + static_cast<std::ptrdiff_t>(m_at);
    m_at += count;
    return {first, first + static_cast<std::ptrdiff_t>(count)};
}

std::vector<BYTE> FieldCursor::Slot(std::size_t slot)
{
    const DWORD length = Big(1);
    if (length > slot)
        m_ok = false;
    std::vector<BYTE> field = Bytes(length);
    Bytes(slot - std::min<std::size_t>(length, slot));
    return field;
}

void AppendSlot(Frame& body, const std::vector<BYTE>& field, std::size_t slot)
{
    body.push_back(static_cast<BYTE>(field.size()));
    body.insert(body.end(), field.begin(), field.end());
    body.insert(body.end(), slot - field.size(), 0);
}

BYTE StoreCertificate(std::vector<PhoneCertificate>& certificates, PhoneCertificate certificate)
{
    if (std::ranges::find(certificates, certificate) != certificates.end())
        return certificate_status::kAlreadyStored;
    certificates.push_back(std::move(certificate));
    return certificate_status::kOk;
}

namespace {

std::vector<PhoneCertificate> DemoCertificates(bool wim)
{
    struct Made {
        WORD valueA;
        BYTE type;
        std::size_t size;
        const char* label;
    };
    constexpr Made kMade[] = {
        {0x0001, 1, 1186, "Velmora Root CA"},
        {0x0002, 2, 2305, "Velmora Services CA 2"},
        {0x0003, 3, 745, "wap.velmora.example"},
    };
    std::vector<PhoneCertificate> certificates;
    DWORD seed = 0x5EED;
    for (const Made& made : kMade) {
        PhoneCertificate certificate;
        certificate.valueA = made.valueA;
        certificate.type = made.type;
        certificate.valueC = wim ? 0x41 : 0x01;
        certificate.field1 = Pattern(20, ++seed);  // the key identifier
        certificate.field2 = Pattern(8, ++seed);   // the serial number
        const std::vector<BYTE> usage = Pattern(4, ++seed);
        if (wim && made.type != 3)
            certificate.field3 = usage;
        certificate.field4 = Text(made.label);
        certificate.content = DerBody(made.size, ++seed);
        if (wim) {
            certificate.field6 = Pattern(20, ++seed);  // the issuer's key identifier
            certificate.field7 = {0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x01,
                                  0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x02};
        }
        certificates.push_back(std::move(certificate));
    }
    return certificates;
}

}  // namespace

std::vector<PhoneCertificate> DemoWimCertificates() { return DemoCertificates(true); }
std::vector<PhoneCertificate> DemoWtlsCertificates() { return DemoCertificates(false); }

std::vector<PhoneCertificate> ParseCertificates(xmlNode* section)
{
    using namespace xml;
    std::vector<PhoneCertificate> certificates;
    for (xmlNode* element : Elements(section)) {
        if (Name(element) != "Certificate")
            Fail("unknown element " + Name(element) + " in " + Name(section) + Where(element));
        PhoneCertificate certificate;
        certificate.valueA = NumberAttribute<WORD>(element, "ValueA");
        certificate.type = NumberAttribute<BYTE>(element, "Type");
        certificate.valueC = Attribute(element, "ValueC") ? NumberAttribute<BYTE>(element, "ValueC") : 0;
        for (const FieldAttribute& field : kFields) {
            const auto text = Attribute(element, field.name);
            certificate.*field.field = text ? HexBytes(*text, std::string(field.name) + Where(element)) : std::vector<BYTE>();
            const std::size_t most = field.field == &PhoneCertificate::field4 || field.field == &PhoneCertificate::content ? 0xFFFF : 0xFF;
            if ((certificate.*field.field).size() > most)
                Fail(std::string(field.name) + ": more bytes than its length states" + Where(element));
        }
        certificates.push_back(std::move(certificate));
    }
    return certificates;
}

void FormatCertificates(xml::Writer& out, xmlNode* section, const std::vector<PhoneCertificate>& certificates)
{
    for (const PhoneCertificate& certificate : certificates) {
        xmlNode* element = out.Element(section, "Certificate");
        xml::Writer::Attribute(element, "ValueA", xml::Hex(certificate.valueA));
        xml::Writer::Attribute(element, "Type", std::to_string(certificate.type));
        xml::Writer::Attribute(element, "ValueC", xml::Hex(certificate.valueC));
        for (const FieldAttribute& field : kFields)
            if (!(certificate.*field.field).empty())
                xml::Writer::Attribute(element, field.name, xml::HexText(certificate.*field.field));
    }
}

}  // namespace phone
