#include "trav/msgwtls.h"

#include <optional>

namespace {

constexpr BYTE kStoreRequest = 0x6F;
constexpr BYTE kStoreReply = 0x70;
constexpr BYTE kReadRequest = 0x75;
constexpr BYTE kReadReply = 0x76;

namespace at {
constexpr std::size_t kStatus = 2;
constexpr std::size_t kNextContext = 3;
constexpr std::size_t kLast = 4;  // of the read reply
constexpr std::size_t kValueA = 5;
constexpr std::size_t kContentLength = 7;
constexpr std::size_t kValueB = 9;
constexpr std::size_t kLength1 = 13;
}  // namespace at

bool IsType(BYTE valueB) { return valueB >= 1 && valueB <= 4; }

bool FitsLengths(const CCertificate& certificate)
{
    return certificate.field1.size() <= 0xFF && certificate.field2.size() <= 0xFF && certificate.field3.size() <= 0xFF &&
           certificate.field4.size() <= 0xFFFF && certificate.content.size() <= 0xFFFF;
}

// The read reply's fields one after another: each length, when not 0, replaces its field.
class CReplyCursor {
public:
    CReplyCursor(const CTravReader& reply, std::size_t at) : m_reply(reply), m_at(at) {}

    bool Field(std::size_t lengthBytes, std::vector<BYTE>& field)
    {
        std::span<const BYTE> bytes;
        if (!Next(lengthBytes, bytes))
            return false;
        if (!bytes.empty())
            field.assign(bytes.begin(), bytes.end());
        return true;
    }
    // A length of `lengthBytes` bytes and as many bytes after it.
    bool Next(std::size_t lengthBytes, std::span<const BYTE>& bytes)
    {
        const std::optional<DWORD> length = Length(lengthBytes);
        const auto taken = length ? m_reply.Bytes(m_at + lengthBytes, *length) : std::nullopt;
        if (!taken)
            return false;
        bytes = *taken;
        m_at += lengthBytes + *length;
        return true;
    }

private:
    std::optional<DWORD> Length(std::size_t lengthBytes) const
    {
        if (lengthBytes == 1)
            return m_reply.U8(m_at);
        return m_reply.U16(m_at);
    }

    const CTravReader& m_reply;
    std::size_t m_at;
};

}  // namespace

LONG CMsgWtls::MsgStoreCertificate(const CCertificate& certificate, BYTE* status, CWtlsErrorInfo* errorInfo)
{
    if (!IsType(certificate.valueB))
        return Refuse(VornStatus::InvalidParameter, "MsgStoreCertificate:Invalid type of certificate");
    if (!FitsLengths(certificate))
        return Refuse(TravStatus::InvalidKeyValue, "MsgStoreCertificate:a field is longer than its length can state;TRAV=0x%X",
                      TravStatus::InvalidKeyValue);
    const std::size_t fields =
        certificate.field1.size() + certificate.field2.size() + certificate.field3.size() + certificate.field4.size();
    const std::vector<certificate_chain::Fragment> fragments = certificate_chain::WtlsFragments(fields, certificate.content.size());
    if (fragments.empty())
        return Refuse(TravStatus::InvalidKeyValue,
                      "MsgStoreCertificate:fields of %u bytes leave no room in a request of 1000 bytes;TRAV=0x%X",
                      static_cast<unsigned>(fields), TravStatus::InvalidKeyValue);

    const std::span<const BYTE> content = certificate.content;
    BYTE context = 0;
    std::size_t sent = 0;
    for (const certificate_chain::Fragment& fragment : fragments) {
        // The lengths the last request gives; the others give 0 and the fields all the same.
        const auto length = [&](const std::vector<BYTE>& field) { return fragment.last ? static_cast<DWORD>(field.size()) : 0; };
        InitTravMsg(kStoreRequest, kStoreReply);
        CTravWriter request(*m_pSendTravMsg);
        request.U8(context).U8(fragment.last ? 1 : 0).U16(certificate.valueA).U16(static_cast<DWORD>(content.size()));
        request.U8(certificate.valueB).Zeros(3);
        request.U8(length(certificate.field1)).Bytes(certificate.field1);
        request.U8(length(certificate.field2)).Bytes(certificate.field2);
        request.U8(length(certificate.field3)).U8(certificate.valueC).Bytes(certificate.field3);
        request.U16(length(certificate.field4)).Bytes(certificate.field4);
        request.U16(static_cast<DWORD>(fragment.size)).Bytes(content.subspan(sent, fragment.size));
        m_pSendTravMsg->wDataLength = static_cast<WORD>(request.Position());

        BYTE server = 0;
        if (const LONG result = ExchangeStoreRequest(server, context); result != 0)
            return result;
        if (server != 0) {
            if (status)
                *status = server;
            if (errorInfo) {
                errorInfo->m_wFragmentLength = static_cast<WORD>(content.size());
                errorInfo->m_byType = certificate.valueB;
            }
            return TRAV_OK;
        }
        sent += fragment.size;
    }
    return TRAV_OK;
}

LONG CMsgWtls::MsgReadCertificate(BYTE index, CCertificate* certificate, BYTE* status)
{
    if (!certificate || !status)
        return Refuse(E_POINTER, "MsgReadCertificate:NULL parameter");
    const ReadLayout layout{.resource = kResource,
                            .requestId = kReadRequest,
                            .responseId = kReadReply,
                            .status = at::kStatus,
                            .last = at::kLast,
                            .contentLength = at::kContentLength,
                            .nextContext = at::kNextContext,
                            .firstFailure = "MsgReadCertificate;TRAV=0x%X",
                            .laterFailure = "MsgReadCertificate (Context != 0);TRAV=0x%X"};
    return ReadChain(layout, index, *certificate, *status,
                     [&](CCertificate& taken, CFragmentChain& chain) { return TakeReadReply(taken, chain); });
}

LONG CMsgWtls::TakeReadReply(CCertificate& certificate, CFragmentChain& chain)
{
    const CTravReader reply(*m_pResponseTravMsg);
    if (!reply.Has(0, at::kLength1))
        return TravStatus::TooShortBuffer;
    CReplyCursor cursor(reply, at::kLength1);
    std::span<const BYTE> fragment;
    if (!cursor.Field(1, certificate.field1) || !cursor.Field(1, certificate.field2) || !cursor.Field(2, certificate.field4) ||
        !cursor.Next(2, fragment))
        return TravStatus::TooShortBuffer;
    certificate.valueA = *reply.U16(at::kValueA);
    certificate.valueB = *reply.U8(at::kValueB);
    return chain.Take(fragment, reply.U8(at::kLast) == 1) ? TRAV_OK : VornStatus::NotFound;
}
