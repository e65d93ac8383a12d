#include "trav/msgwim.h"

#include <algorithm>

#include "kxapi/olk.h"

namespace {

constexpr BYTE kStoreRequest = 0x1A;
constexpr BYTE kStoreReply = 0x1B;
constexpr BYTE kReadRequest = 0x1C;
constexpr BYTE kReadReply = 0x1D;
constexpr BYTE kCountRequest = 0x4D;
constexpr BYTE kCountReply = 0x4E;
constexpr BYTE kCommonMessage = 0xF0;
constexpr BYTE kVersionQuery = 0x12;
constexpr BYTE kVersionResponse = 0x13;
constexpr BYTE kNotReachable = 0x14;
constexpr std::size_t kVersionReplyBytes = 8;

using certificate_chain::kWimSlot;

// Offsets shared by the store request and the read reply, and those of each form.
namespace at {
constexpr std::size_t kContext = 2;
constexpr std::size_t kLast = 3;
constexpr std::size_t kValueA = 4;
constexpr std::size_t kContentLength = 6;
constexpr std::size_t kFragmentLength = 8;
constexpr std::size_t kValueB = 10;
constexpr std::size_t kStatus = 2;  // of the count reply
constexpr std::size_t kCount = 3;
}  // namespace at

// The read reply's places of one form.
struct FormPlaces {
    std::size_t length4;
    std::size_t status;
    std::size_t field4;
};
FormPlaces FormPlacesOf(WimForm form) { return form == WimForm::First ? FormPlaces{74, 75, 76} : FormPlaces{95, 96, 99}; }
constexpr std::size_t kLength7 = 97;
constexpr std::size_t kValueC = 98;

// The fields in 20-byte slots, each after its length: 1, 2 and 3, and in the second form 6.
struct SlotField {
    std::size_t length;
    std::vector<BYTE> CCertificate2::*field;
};
constexpr SlotField kSlotFields[] = {
    {11, &CCertificate2::field1}, {32, &CCertificate2::field2}, {53, &CCertificate2::field3}, {74, &CCertificate2::field6}};

// A length byte and its 20-byte slot.
void WriteSlot(CTravWriter& request, const std::vector<BYTE>& field)
{
    request.U8(static_cast<DWORD>(field.size())).Bytes(field).Zeros(kWimSlot - field.size());
}

bool FitsSlots(const CCertificate2& certificate, WimForm form)
{
    const auto fits = [](const std::vector<BYTE>& field) { return field.size() <= kWimSlot; };
    return fits(certificate.field1) && fits(certificate.field2) && fits(certificate.field3) &&
           (form == WimForm::First || fits(certificate.field6));
}

bool FitsLengths(const CCertificate2& certificate, WimForm form)
{
    return certificate.field4.size() <= 0xFF && certificate.content.size() <= 0xFFFF &&
           (form == WimForm::First || certificate.field7.size() <= 0xFF);
}

// The request without its fragment: 75 + length 4, or 98 + length 4 + length 7.
std::size_t StoreHeaderSize(const CCertificate2& certificate, WimForm form)
{
    return form == WimForm::First ? 75 + certificate.field4.size()
                                  : 98 + certificate.field4.size() + certificate.field7.size();
}

// A length byte that is not 0 replaces the field with the bytes of its slot or place;
// 0 keeps what an earlier reply gave. False for bytes the reply does not hold.
bool TakeField(const CTravReader& reply, std::size_t lengthAt, std::size_t fieldAt, std::vector<BYTE>& field)
{
    const auto length = reply.U8(lengthAt);
    if (!length)
        return false;
    if (*length == 0)
        return true;
    const auto bytes = reply.Bytes(fieldAt, *length);
    if (!bytes)
        return false;
    field.assign(bytes->begin(), bytes->end());
    return true;
}

}  // namespace

bool WimVersionReplyCheck(const TravMessage* received, const TravMessage* expected)
{
    if (!received || !expected || received->wResource != expected->wResource || received->wDataLength < 3)
        return false;
    const BYTE answer = received->abyData[2];
    return received->abyData[1] == expected->abyData[1] && (answer == expected->abyData[2] || answer == expected->abyData[3]);
}

LONG CMsgWim::MsgStoreCertificate(const CCertificate2& certificate, WimForm form, BYTE* status, CWimErrorInfo* errorInfo)
{
    if (!status || !errorInfo)
        return Refuse(E_POINTER, "MsgStoreCertificate:NULL parameter");
    if (!FitsSlots(certificate, form))
        return Refuse(TravStatus::InvalidKeyValue, "MsgStoreCertificate:a field is longer than its 20-byte slot;TRAV=0x%X",
                      TravStatus::InvalidKeyValue);
    if (!FitsLengths(certificate, form))
        return Refuse(TravStatus::InvalidKeyValue, "MsgStoreCertificate:a field is longer than its length can state;TRAV=0x%X",
                      TravStatus::InvalidKeyValue);

    const std::size_t header = StoreHeaderSize(certificate, form);
    const std::span<const BYTE> content = certificate.content;
    BYTE context = 0;
    for (std::size_t sent = 0;;) {
        const certificate_chain::Fragment fragment = certificate_chain::NextWimFragment(header, content.size() - sent);
        InitTravMsg(kStoreRequest, kStoreReply);
        CTravWriter request(*m_pSendTravMsg);
        request.U8(context).U8(fragment.last ? 1 : 0).U16(certificate.valueA).U16(static_cast<DWORD>(content.size()));
        request.U16(static_cast<DWORD>(fragment.size)).U8(certificate.valueB);
        WriteSlot(request, certificate.field1);
        WriteSlot(request, certificate.field2);
        WriteSlot(request, certificate.field3);
        if (form == WimForm::First) {
            request.U8(static_cast<DWORD>(certificate.field4.size())).Bytes(certificate.field4);
            request.Bytes(content.subspan(sent, fragment.size));
        } else {
            WriteSlot(request, certificate.field6);
            request.U8(static_cast<DWORD>(certificate.field4.size())).U8(static_cast<DWORD>(certificate.field7.size()));
            request.U8(certificate.valueC).Bytes(certificate.field4);
            request.Bytes(content.subspan(sent, fragment.size)).Bytes(certificate.field7);
        }
        m_pSendTravMsg->wDataLength = static_cast<WORD>(request.Position());

        BYTE server = 0;
        if (const LONG result = ExchangeStoreRequest(server, context); result != 0)
            return result;
        if (server != 0) {
            *status = server;
            errorInfo->m_wFragmentLength = static_cast<WORD>(content.size());
            errorInfo->m_byType = certificate.valueB;
            return TRAV_OK;
        }
        sent += fragment.size;
        if (fragment.last)
            return TRAV_OK;
    }
}

LONG CMsgWim::MsgReadCertificate(BYTE index, WimForm form, CCertificate2* certificate, BYTE* status)
{
    if (!certificate || !status)
        return Refuse(E_POINTER, "MsgReadCertificate:NULL parameter");
    const ReadLayout layout{.resource = kResource,
                            .requestId = kReadRequest,
                            .responseId = kReadReply,
                            .status = FormPlacesOf(form).status,
                            .last = at::kLast,
                            .contentLength = at::kContentLength,
                            .nextContext = at::kContext,
                            .firstFailure = "MsgReadCertificate;TRAV=0x%X",
                            .laterFailure = "MsgReadCertificate;TRAV=0x%X"};
    return ReadChain(layout, index, *certificate, *status,
                     [&](CCertificate2& taken, CFragmentChain& chain) { return TakeReadReply(form, taken, chain); });
}

LONG CMsgWim::TakeReadReply(WimForm form, CCertificate2& certificate, CFragmentChain& chain)
{
    const CTravReader reply(*m_pResponseTravMsg);
    const FormPlaces places = FormPlacesOf(form);
    if (!reply.Has(0, places.field4))
        return TravStatus::TooShortBuffer;
    const std::span<const SlotField> slots(kSlotFields, form == WimForm::First ? 3 : 4);
    for (const SlotField& slot : slots) {
        if (*reply.U8(slot.length) > kWimSlot)
            return TravStatus::NoMessage;
        TakeField(reply, slot.length, slot.length + 1, certificate.*slot.field);
    }
    certificate.valueA = *reply.U16(at::kValueA);
    certificate.valueB = *reply.U8(at::kValueB);
    if (!TakeField(reply, places.length4, places.field4, certificate.field4))
        return TravStatus::TooShortBuffer;
    const std::size_t fragmentAt = places.field4 + certificate.field4.size();
    const WORD fragmentLength = *reply.U16(at::kFragmentLength);
    const auto fragment = reply.Bytes(fragmentAt, fragmentLength);
    if (!fragment)
        return TravStatus::TooShortBuffer;
    if (form == WimForm::Second) {
        certificate.valueC = *reply.U8(kValueC);
        if (!TakeField(reply, kLength7, fragmentAt + fragmentLength, certificate.field7))
            return TravStatus::TooShortBuffer;
    }
    return chain.Take(*fragment, reply.U8(at::kLast) == 1) ? TRAV_OK : VornStatus::NotFound;
}

LONG CMsgWim::MsgGetServerISIVersion(BYTE reply[8])
{
    const auto fail = [&](LONG result) {
        SetErrorCode(result);
        AppendError("CMsgWim::MsgGetServerISIVersion;TRAV=0x%X", result);
        return result;
    };
    if (!reply)
        return Refuse(E_POINTER, "CMsgWim::MsgGetServerISIVersion:NULL parameter");
    InitRequest(kResource, kCommonMessage, kCommonMessage);
    m_pSendTravMsg->abyData[2] = kVersionQuery;
    m_pSendTravMsg->abyData[3] = 0;
    m_pSendTravMsg->wDataLength = 4;
    m_pResponseTravMsg->abyData[2] = kVersionResponse;
    m_pResponseTravMsg->abyData[3] = kNotReachable;
    if (const LONG sent = SendTravMsg(); sent != 0)
        return fail(sent);
    if (const LONG waited = WaitTravMsg(WimVersionReplyCheck); waited != 0)
        return fail(waited);
    const CTravReader received(*m_pResponseTravMsg);
    if (received.U8(2) == kNotReachable)
        return fail(olk::kNotSupported);
    const auto bytes = received.Bytes(0, kVersionReplyBytes);
    if (!bytes)
        return Refuse(TravStatus::TooShortBuffer, "CMsgWim::MsgGetServerISIVersion:reply cut short;TRAV=0x%X",
                      TravStatus::TooShortBuffer);
    std::copy(bytes->begin(), bytes->end(), reply);
    return TRAV_OK;
}

LONG CMsgWim::MsgGetCountOfCertificates(BYTE* serverStatus, DWORD* count)
{
    if (!serverStatus || !count)
        return Refuse(E_POINTER, "CMsgWim::MsgGetCountOfCertificates:NULL parameter");
    InitTravMsg(kCountRequest, kCountReply);
    // The selection the count asks for: 28 bytes from byte 4 on, of which bytes 16 and 21 are set.
    CTravWriter request(*m_pSendTravMsg);
    request.U8(0x01).U8(0x00).U16(0x0005).U16(0x001C).Zeros(8).U8(0x01).Zeros(4).U8(0x02).Zeros(10);
    m_pSendTravMsg->wDataLength = 32;
    if (const LONG result = IoTravMsgData12Check(); result != 0) {
        SetErrorCode(result);
        AppendError("CMsgWim::MsgGetServerISIVersion;Send error TRAV=0x%x", result);
        return result;
    }
    const CTravReader reply(*m_pResponseTravMsg);
    const auto server = reply.U8(at::kStatus);
    const auto number = reply.U8(at::kCount);
    if (!server || !number)
        return Refuse(TravStatus::TooShortBuffer, "CMsgWim::MsgGetCountOfCertificates:reply cut short;TRAV=0x%X",
                      TravStatus::TooShortBuffer);
    *serverStatus = *server;
    *count = *number;
    return TRAV_OK;
}
