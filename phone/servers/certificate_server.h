// What the phone's two certificate servers share (WIM 0x71 in wim.h, WTLS 0x27 in wtls.h):
// a certificate as the phone keeps it, the context bytes that tie the requests of a chain,
// the statuses, and the certificates' elements in a profile section:
//
//     <Certificate ValueA="0x0001" Type="2" ValueC="0x41" Field1="0A1B..." ... Content="3082..."/>
//
// with the fields and the content as hex text, an attribute only for a field that holds bytes
// (Field1 to Field4, Field6, Field7; the WTLS server has no fields 6 and 7).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "phone/frame.h"

struct _xmlNode;

namespace phone {

namespace xml {
class Writer;
}

struct PhoneCertificate {
    WORD valueA = 0;
    BYTE type = 0;
    BYTE valueC = 0;
    std::vector<BYTE> field1, field2, field3, field4, field6, field7;
    std::vector<BYTE> content;
    bool operator==(const PhoneCertificate&) const = default;
};

namespace certificate_status {
constexpr BYTE kOk = 0;
constexpr BYTE kInvalidRequest = 7;  // a request that breaks the layout or its chain
constexpr BYTE kNoCertificate = 8;   // no certificate at the index
constexpr BYTE kAlreadyStored = 13;  // the same certificate is held already
}  // namespace certificate_status

// The content bytes one read reply carries at most.
constexpr std::size_t kCertificateReplyFragment = 900;

// The context byte of a chain: every reply but the chain's last hands out a new one (1 to
// 255), which the next request must carry; a request with context 0 begins a chain.
class ChainContext {
public:
    BYTE Next()
    {
        m_last = static_cast<BYTE>(m_last == 0xFF ? 1 : m_last + 1);
        return m_last;
    }

private:
    BYTE m_last = 0;
};

// The read chains of one server: which certificate and which part of its content a read
// request asks for, or the status that refuses it.
class CertificateReads {
public:
    struct Step {
        BYTE status = 0;  // 0: the fragment below
        const PhoneCertificate* certificate = nullptr;
        std::size_t from = 0;
        std::size_t size = 0;
        bool last = false;
        BYTE nextContext = 0;  // 0 in the chain's last reply
    };

    // The step of the read request (data bytes 2 the context, 3 the index) among
    // `certificates`; `forced` refuses it with the status a test forces.
    Step Next(const Frame& request, const std::vector<PhoneCertificate>& certificates, std::optional<BYTE> forced);

private:
    struct Reading {
        BYTE context = 0;
        BYTE index = 0;
        std::size_t sent = 0;
    };
    std::optional<Reading> m_reading;
    ChainContext m_contexts;
};

// Reads a request's fields one after another from a data offset (0 the UTID); a read past
// the request's end yields zeros and marks the cursor broken.
class FieldCursor {
public:
    FieldCursor(const Frame& request, std::size_t dataOffset);
    DWORD Big(std::size_t bytes);
    std::vector<BYTE> Bytes(std::size_t count);
    // A length byte and its field in a slot of `slot` bytes; a longer length breaks the cursor.
    std::vector<BYTE> Slot(std::size_t slot);
    bool Ok() const { return m_ok; }

private:
    const Frame& m_request;
    std::size_t m_at;
    bool m_ok = true;
};

// Appends a length byte and the field, zero-filled to a slot of `slot` bytes.
void AppendSlot(Frame& body, const std::vector<BYTE>& field, std::size_t slot);

// Appends the certificate unless the server holds it already: the status of the store.
BYTE StoreCertificate(std::vector<PhoneCertificate>& certificates, PhoneCertificate certificate);

// The demo phone's certificates: a root, an intermediate and a server certificate of real
// sizes (about 0.7 to 2.3 KB, so that they travel in chains). The WIM server's have fields 6
// and 7 and value C 0x41; the WTLS server's are what its reads give back: value C 1, no field 3.
std::vector<PhoneCertificate> DemoWimCertificates();
std::vector<PhoneCertificate> DemoWtlsCertificates();

std::vector<PhoneCertificate> ParseCertificates(_xmlNode* section);
void FormatCertificates(xml::Writer& out, _xmlNode* section, const std::vector<PhoneCertificate>& certificates);

}  // namespace phone
