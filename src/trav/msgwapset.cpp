#include "trav/msgwapset.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// Request ids; the expected reply is the next id, a refusal any other.
namespace request {
constexpr BYTE kRegister = 0x00;
constexpr BYTE kUnRegister = 0x03;
constexpr BYTE kReadBookmark = 0x06;
constexpr BYTE kWriteBookmark = 0x09;
constexpr BYTE kDeleteBookmark = 0x0C;
constexpr BYTE kReadActiveSet = 0x0F;
constexpr BYTE kWriteActiveSet = 0x12;
constexpr BYTE kReadSet = 0x15;
constexpr BYTE kWriteSet = 0x18;
constexpr BYTE kReadBearer = 0x1B;
constexpr BYTE kWriteBearer = 0x1E;
constexpr BYTE kBookmarkLock = 0x21;
constexpr BYTE kBookmarkUnLock = 0x24;
constexpr BYTE kSetLock = 0x27;
constexpr BYTE kSetUnLock = 0x2A;
constexpr BYTE kAreLockedSetsViewable = 0x2D;
constexpr BYTE kSetLockedSetsViewable = 0x30;
constexpr BYTE kReadApplication = 0x3A;
constexpr BYTE kWriteApplication = 0x3D;
}  // namespace request

constexpr BYTE ReplyTo(BYTE requestId) { return static_cast<BYTE>(requestId + 1); }

// The bearer ids of the version-1 bearer writes.
constexpr BYTE kSmsBearerId = 0;
constexpr BYTE kCsdBearerId = 1;
constexpr BYTE kUssdBearerId = 2;
constexpr BYTE kGprsBearerId = 3;

constexpr std::size_t kSubBlockHeader = 4;
constexpr BYTE kProxyDataEntries = 5;
constexpr BYTE kDnsAddresses = 2;
// What closes a version-1 request.
constexpr BYTE kOldTrailerMark = 0x80;
constexpr std::size_t kOldTrailerZeros = 7;

using TravStatus::InvalidKeyValue;
using TravStatus::NoMessage;
using TravStatus::TooShortBuffer;

std::u16string_view View(const char16_t* text) { return text ? std::u16string_view(text) : std::u16string_view(); }

// A sub-block begun at the writer: its id, its second byte and room for its length.
std::size_t OpenSubBlock(CTravWriter& out, BYTE id, BYTE second = 0)
{
    const std::size_t start = out.Position();
    out.U8(id).U8(second).U16(0);
    return start;
}

// Pads the sub-block begun at `start` and writes its length; the bytes it took.
WORD CloseSubBlock(CTravWriter& out, std::size_t start)
{
    out.PadTo4(start);
    const std::size_t length = out.Position() - start;
    out.PatchU16(start + 2, static_cast<DWORD>(length));
    return out.Ok() ? static_cast<WORD>(length) : 0;
}

// The sub-block at `at` as a reader of its own, when its length field covers its header and
// lies within `source`.
std::optional<CTravReader> SubBlockAt(const CTravReader& source, std::size_t at)
{
    const auto length = source.U16(at + 2);
    if (!length || *length < kSubBlockHeader)
        return std::nullopt;
    return source.Block(at, *length);
}

}  // namespace

// --- text packing ---------------------------------------------------------------------------

WORD CMsgWapset::PackParam(CTravWriter& out, const char16_t* text)
{
    if (!text) {
        m_bRequestBroken = true;
        AppendError("CMsgWapset::PackParam; Error invalid argument (NULL pointer)");
        return 0;
    }
    const std::u16string_view characters(text);
    if (characters.size() > kMaxPackedCharacters) {
        m_bRequestBroken = true;
        AppendError("CMsgWapset::PackParam; Error invalid argument (too long string; >255)");
        return 0;
    }
    out.U8(static_cast<DWORD>(characters.size())).Ucs2(characters);
    return static_cast<WORD>(2 * characters.size() + 1);
}

WORD CMsgWapset::PackParam2(CTravWriter& out, const char16_t* text, std::size_t count)
{
    if (!text) {
        m_bRequestBroken = true;
        AppendError("CMsgWapset::PackParam; Error invalid argument (NULL pointer)");
        return 0;
    }
    if (count > kMaxPackedCharacters || count > View(text).size()) {
        m_bRequestBroken = true;
        AppendError("CMsgWapset::PackParam; Error invalid argument (too long string; >255)");
        return 0;
    }
    out.Ucs2({text, count});
    return static_cast<WORD>(2 * count);
}

WORD CMsgWapset::PackParam3(CTravWriter& out, const char16_t* text, std::size_t count)
{
    if (!text) {
        m_bRequestBroken = true;
        AppendError("CMsgWapset::PackParam; Error invalid argument (NULL pointer)");
        return 0;
    }
    if (count > kMaxLongText || count > View(text).size()) {
        m_bRequestBroken = true;
        AppendError("CMsgWapset::PackParam3; Error invalid argument (too long string; > 8192)");
        return 0;
    }
    out.Ucs2({text, count});
    return static_cast<WORD>(2 * count);
}

LONG CMsgWapset::UnpackParam(const CTravReader& source, std::size_t& position, std::u16string* text, std::size_t capacity)
{
    if (!text)
        return AppendFailure(InvalidKeyValue, "CMsgWapset::UnPackParam; Invalid parameter (NULL pointer)");
    const auto count = source.U8(position);
    if (!count)
        return AppendFailure(NoMessage, "CMsgWapset::UnpackParam; Error text beyond the reply");
    if (*count >= capacity)
        return AppendFailure(TooShortBuffer, "CMsgWapset::UnpackParam; Error too short buffer");
    std::size_t at = position + 1;
    if (const LONG result = UnPackParam2(source, at, *count, text); result != 0)
        return result;
    position = at;
    return TRAV_OK;
}

LONG CMsgWapset::UnPackParam2(const CTravReader& source, std::size_t& position, std::size_t count, std::u16string* text)
{
    if (!text)
        return AppendFailure(InvalidKeyValue, "CMsgWapset::UnPackParam2; Invalid parameter (NULL pointer)");
    const auto bytes = source.Bytes(position, 2 * count);
    if (!bytes)
        return AppendFailure(NoMessage, "CMsgWapset::UnPackParam2; Error text beyond the reply");
    text->clear();
    for (std::size_t i = 0; i < count; ++i)
        text->push_back(static_cast<char16_t>((*bytes)[2 * i] << 8 | (*bytes)[2 * i + 1]));
    position += 2 * count;
    return TRAV_OK;
}

// --- the exchange -----------------------------------------------------------------------------

bool CMsgWapset::ReplyFilter(const TravMessage* received, const TravMessage* expected)
{
    return received->wResource == expected->wResource && received->wDataLength > travdata::kUtid &&
           received->abyData[travdata::kUtid] == expected->abyData[travdata::kUtid];
}

LONG CMsgWapset::MsgIO()
{
    if (!m_pResponseTravMsg || !m_pSendTravMsg) {
        SetErrorCode(TravStatus::NotInitialized);
        SetError("CMsgWapset::MsgIO:'m_pResponseTravMsg or m_pSendTravMsg==NULL'");
        return TravStatus::NotInitialized;
    }
    if (const LONG result = SendTravMsg(); result != 0)
        return result;
    return WaitTravMsg(ReplyFilter);
}

CTravWriter CMsgWapset::BeginRequest(BYTE requestId)
{
    if (m_pSendTravMsg && m_pResponseTravMsg) {
        m_pSendTravMsg->ClearData();
        m_pResponseTravMsg->ClearData();
        m_pResponseTravMsg->wDataLength = 0;
    }
    InitRecords(kResource);
    m_pSendTravMsg->abyData[travdata::kMessageId] = requestId;
    m_bRequestBroken = false;
    return CTravWriter(*m_pSendTravMsg);
}

LONG CMsgWapset::Send(const char* operation, const CTravWriter& request)
{
    if (!request.Ok() || m_bRequestBroken)
        return AppendFailure(InvalidKeyValue, FormatPiece("%s failed; a value does not fit the request", operation));
    m_pSendTravMsg->wDataLength = static_cast<WORD>(request.Position());
    return MsgIO();
}

LONG CMsgWapset::CheckReply(const char* operation, BYTE replyId, BYTE* status, bool reportStatus, bool& accepted)
{
    const CTravReader reply = Reply();
    accepted = reply.U8(travdata::kMessageId) == replyId;
    if (accepted)
        return TRAV_OK;
    const auto server = reply.U8(travdata::kFirstField);
    if (!server)
        return AppendFailure(NoMessage, FormatPiece("%s failed; a reply without its status", operation));
    *status = *server;
    if (reportStatus)
        AppendError("%s failed; Server status=%i", operation, static_cast<int>(*status));
    return TRAV_OK;
}

LONG CMsgWapset::CheckBareReply(const char* operation, BYTE replyId, BYTE* status, bool reportStatus)
{
    bool accepted = false;
    const LONG result = CheckReply(operation, replyId, status, reportStatus, accepted);
    if (result == 0 && accepted)
        *status = kAccepted;
    return result;
}

LONG CMsgWapset::AppendFailure(LONG code, const std::string& text)
{
    SetErrorCode(code);
    AppendError("%s", text.c_str());
    return code;
}

LONG CMsgWapset::InvalidParameter(const char* operation)
{
    return AppendFailure(InvalidKeyValue, FormatPiece("%s failed; Invalid parameter", operation));
}

LONG CMsgWapset::ReplyCutShort(const char* operation)
{
    return AppendFailure(NoMessage, FormatPiece("%s failed; the reply ends before its values", operation));
}

LONG CMsgWapset::SimpleRequest(const char* operation, BYTE requestId, DWORD value, std::size_t size, BYTE* status,
                               bool reportStatus)
{
    if (!status)
        return InvalidParameter(operation);
    CTravWriter out = BeginRequest(requestId);
    if (size == 1)
        out.U8(value);
    else if (size == 2)
        out.U16(value);
    if (const LONG result = Send(operation, out); result != 0)
        return result;
    return CheckBareReply(operation, ReplyTo(requestId), status, reportStatus);
}

// --- registration -----------------------------------------------------------------------------

LONG CMsgWapset::MsgRegister(BYTE* status, BYTE* serverVersion, BYTE settingsType)
{
    if (!status || !serverVersion)
        return InvalidParameter("MsgRegister");
    CTravWriter out = BeginRequest(request::kRegister);
    if (settingsType != 0)
        out.U8(settingsType);
    if (const LONG result = Send("MsgRegister", out); result != 0)
        return result;
    const CTravReader reply = Reply();
    const auto version = reply.U8(travdata::kFirstField);
    if (reply.U8(travdata::kMessageId) == ReplyTo(request::kRegister)) {
        if (!version)
            return ReplyCutShort("MsgRegister");
        *serverVersion = std::min(*version, kHighestServerVersion);
        m_byServerVersion = *serverVersion;
        *status = kAccepted;
        return TRAV_OK;
    }
    // The refusal carries the version in byte 2 and the status in byte 3.
    const auto server = reply.U8(travdata::kFirstField + 1);
    if (!server)
        return ReplyCutShort("MsgRegister");
    *serverVersion = *version;
    *status = *server;
    AppendError("MsgRegister failed; Server status=%i", static_cast<int>(*status));
    return TRAV_OK;
}

LONG CMsgWapset::MsgUnRegister(BYTE* status)
{
    return SimpleRequest("MsgUnRegister", request::kUnRegister, 0, 0, status, true);
}

// --- whole sets ---------------------------------------------------------------------------------

LONG CMsgWapset::MsgReadSet2(BYTE setIndex, WapSettingsSetRecord* record, BYTE* status)
{
    constexpr const char* kName = "MsgReadSet2";
    if (!record || !status)
        return InvalidParameter(kName);
    CTravWriter out = BeginRequest(request::kReadSet);
    out.U8(setIndex);
    if (const LONG result = Send(kName, out); result != 0)
        return result;
    bool accepted = false;
    if (const LONG result = CheckReply(kName, ReplyTo(request::kReadSet), status, false, accepted); result != 0 || !accepted) {
        if (result == 0 && *status == 5)
            AppendError("MsgReadSet2 failed; Server status=%i; Reason: Invalid data is tried to read from phone. Most "
                        "probable reason for this is that phone does not support connectivity setting type, that is "
                        "tried to read from phone.",
                        5);
        else if (result == 0)
            AppendError("MsgReadSet2 failed; Server status=%i", static_cast<int>(*status));
        return result;
    }

    const CTravReader reply = Reply();
    std::size_t at = travdata::kFirstField + 1;
    if (const LONG result = UnpackParam(reply, at, &record->setName); result != 0)
        return result;
    ++at;
    if (const LONG result = UnpackParam(reply, at, &record->homepage); result != 0)
        return result;
    const auto header = reply.Bytes(at, 5);
    if (!header)
        return ReplyCutShort(kName);
    record->connectionType = (*header)[0];
    record->security = (*header)[1];
    record->activeBearer = (*header)[2];
    record->setLock = (*header)[3];
    const int count = (*header)[4];
    at = PaddedTo4(at + 5);

    record->ClearParts();
    for (int i = 0; i < count; ++i) {
        const auto id = reply.U8(at);
        const auto block = SubBlockAt(reply, at);
        if (!id || !block)
            return AppendFailure(NoMessage, FormatPiece("\nMalformed subblock in response (block %i of %i)", i, count));
        if (const LONG result = ReadSubBlock(*block, *id, *record, i, count); result != 0)
            return result;
        at += block->Size();
    }
    *status = kAccepted;
    return TRAV_OK;
}

LONG CMsgWapset::ReadSubBlock(const CTravReader& block, BYTE id, WapSettingsSetRecord& record, int index, int count)
{
    // Reads one part into `part`; a failure appends `what` with the block's place.
    auto read = [&](auto& part, auto reader, const char* what) -> LONG {
        part.emplace();
        if (const LONG result = (this->*reader)(block, &*part); result != 0) {
            AppendError("\nError reading %s subblock (block %i of %i)", what, index, count);
            return result;
        }
        return TRAV_OK;
    };
    switch (id) {
    case kSmsBlock: return read(record.sms, &CMsgWapset::ExtractSMSData, "SMS");
    case kCsdBlock: return read(record.gsmCsd, &CMsgWapset::ExtractCSDData, "GSM CSD");
    case kUssdBlock: return read(record.ussd, &CMsgWapset::ExtractUSSDData, "USSD");
    case kGprsBlock: return read(record.gprs, &CMsgWapset::ExtractGPRSData, "GPRS");
    case kTdmaCsdBlock: return read(record.tdmaCsd, &CMsgWapset::ExtractTDMACSDData, "TDMA CSD");
    case kGutsBlock: record.guts = true; return TRAV_OK;
    case kProxiesBlock: return read(record.proxies, &CMsgWapset::ExtractProxy, "Proxies");
    case kProxyDataBlock: return read(record.proxyData, &CMsgWapset::ExtractALLProxyData, "Proxies");
    case kDnsBlock:
        // The DNS data counts as present even when it could not be read.
        record.dns.emplace();
        if (ExtractDNSData(block, &*record.dns) != 0)
            AppendError("\nError reading DNS_DATA sub block (block %i of %i)", index, count);
        return TRAV_OK;
    case kSkippedBlock:
    case kSkippedHighBlock: return TRAV_OK;
    default:
        return AppendFailure(NoMessage, FormatPiece("\nUnknown subblock in response (block %i of %i)", index, count));
    }
}

LONG CMsgWapset::MsgWriteSet2(BYTE setIndex, const WapSettingsSetRecord* record, BYTE* status)
{
    constexpr const char* kName = "MsgWriteSet2";
    if (!record || !status)
        return InvalidParameter(kName);
    const WapSettingsSetRecord& set = *record;
    CTravWriter out = BeginRequest(request::kWriteSet);
    out.U8(setIndex);
    PackParam(out, set.setName.c_str());
    out.U8(set.setLock == 2 && m_byServerVersion >= kHighestServerVersion ? 2 : 0);
    PackParam(out, set.homepage.c_str());
    out.U8(set.connectionType).U8(set.security).U8(set.activeBearer).U8(static_cast<DWORD>(set.PartCount()));
    out.PadTo4(0);
    if (set.sms)
        CreateSMSSubblock(out, *set.sms);
    if (set.gprs)
        CreateGPRSSubblock(out, *set.gprs);
    if (set.ussd)
        CreateUSSDSubblock(out, *set.ussd);
    if (set.gsmCsd)
        CreateCSDSubblock(out, *set.gsmCsd);
    if (set.guts)
        CreateGUTSSubblock(out);
    if (set.tdmaCsd)
        CreateTDMACSDSubblock(out, *set.tdmaCsd);
    if (set.proxies)
        CreateProxySubblock(out, *set.proxies);
    if (set.proxyData)
        CreateAllProxyDataSubblock(out, *set.proxyData);
    if (set.dns)
        CreateDNSDataSubblock(out, *set.dns);
    if (const LONG result = Send(kName, out); result != 0)
        return result;
    bool accepted = false;
    const LONG result = CheckReply(kName, ReplyTo(request::kWriteSet), status, false, accepted);
    if (result == 0 && accepted)
        *status = kAccepted;
    if (result != 0 || accepted)
        return result;
    if (*status == 3)
        AppendError("MsgWriteSet2 failed; Server status=%i; Reason: Too many sets are tried to write to phone (most "
                    "probable cause) or phone's memory is corrupted.",
                    3);
    else if (*status == 5)
        AppendError("MsgWriteSet2 failed; Server status=%i; Reason: Invalid data is tried to write to phone. Possible "
                    "reasons for this are: Phone does not support connectivity setting type, some bearer or data "
                    "inside bearer or setting set.",
                    5);
    else
        AppendError("MsgWriteSet2 failed; Server status=%i", static_cast<int>(*status));
    return TRAV_OK;
}

// --- the set record's sub-blocks -----------------------------------------------------------------

WORD CMsgWapset::CreateSMSSubblock(CTravWriter& out, const WapSmsBearer& sms)
{
    const std::size_t start = OpenSubBlock(out, kSmsBlock);
    out.U8(0);
    PackParam(out, sms.destination.c_str());
    out.U8(0);
    PackParam(out, sms.gateway.c_str());
    return CloseSubBlock(out, start);
}

WORD CMsgWapset::WriteCsdSubblock(CTravWriter& out, BYTE id, const WapCsdBearer& csd)
{
    const std::size_t start = OpenSubBlock(out, id);
    out.U8(csd.authorization).U8(csd.dataCallType);
    WriteSpeedPair(out, csd, "CMsgWapset::CreateCSDSubblock");
    out.U8(csd.loginType);
    PackParam(out, csd.destination.c_str());
    out.U8(csd.postDialWindow);
    PackParam(out, csd.gateway.c_str());
    out.U8(0);
    PackParam(out, csd.userName.c_str());
    out.U8(0);
    PackParam(out, csd.password.c_str());
    return CloseSubBlock(out, start);
}

// (speed, 1) for an analog call, (1, speed) for ISDN; the server knows no other call type,
// so another refuses the request rather than add a byte the reader does not expect.
void CMsgWapset::WriteSpeedPair(CTravWriter& out, const WapCsdBearer& csd, const char* writer)
{
    if (csd.dataCallType > 1) {
        m_bRequestBroken = true;
        AppendError("%s; Error invalid data call type %i (0 or 1)", writer, static_cast<int>(csd.dataCallType));
        out.U8(0).U8(0);
        return;
    }
    if (csd.dataCallType == 0)
        out.U8(csd.dataSpeed).U8(1);
    else
        out.U8(1).U8(csd.dataSpeed);
}

WORD CMsgWapset::CreateCSDSubblock(CTravWriter& out, const WapCsdBearer& csd) { return WriteCsdSubblock(out, kCsdBlock, csd); }

WORD CMsgWapset::CreateTDMACSDSubblock(CTravWriter& out, const WapCsdBearer& csd)
{
    return WriteCsdSubblock(out, kTdmaCsdBlock, csd);
}

WORD CMsgWapset::CreateUSSDSubblock(CTravWriter& out, const WapUssdBearer& ussd)
{
    const std::size_t start = OpenSubBlock(out, kUssdBlock);
    out.U8(0).U8(ussd.destinationType).U8(0);
    PackParam(out, ussd.destination.c_str());
    out.U8(0);
    PackParam(out, ussd.gateway.c_str());
    return CloseSubBlock(out, start);
}

WORD CMsgWapset::CreateGPRSSubblock(CTravWriter& out, const WapGprsBearer& gprs)
{
    const std::size_t start = OpenSubBlock(out, kGprsBlock);
    out.U8(gprs.authorization).U8(gprs.contextType).U8(gprs.loginType);
    PackParam(out, gprs.accessPoint.c_str());
    out.U8(0);
    PackParam(out, gprs.ipAddress.c_str());
    out.U8(0);
    PackParam(out, gprs.userName.c_str());
    out.U8(0);
    PackParam(out, gprs.password.c_str());
    return CloseSubBlock(out, start);
}

WORD CMsgWapset::CreateGUTSSubblock(CTravWriter& out)
{
    const std::size_t start = OpenSubBlock(out, kGutsBlock);
    return CloseSubBlock(out, start);
}

// The proxies travel as 8-bit characters: a text that 8 bits cannot hold refuses the request
// rather than reach the phone changed.
WORD CMsgWapset::CreateProxySubblock(CTravWriter& out, const WapProxies& proxies)
{
    for (const std::u16string* text : {&proxies.primary, &proxies.secondary}) {
        if (text->size() > kMaxPackedCharacters ||
            std::any_of(text->begin(), text->end(), [](char16_t c) { return c > 0xFF; })) {
            m_bRequestBroken = true;
            AppendError("CMsgWapset::CreateProxySubblock; Error invalid proxy (longer than 255 characters or not 8-bit)");
        }
    }
    const std::size_t start = OpenSubBlock(out, kProxiesBlock, proxies.enabled);
    out.U8(static_cast<DWORD>(proxies.primary.size())).U8(static_cast<DWORD>(proxies.secondary.size()));
    out.U16(proxies.primaryPort).U16(proxies.secondaryPort);
    for (const std::u16string* text : {&proxies.primary, &proxies.secondary})
        for (char16_t c : *text)
            out.U8(static_cast<BYTE>(c));
    return CloseSubBlock(out, start);
}

WORD CMsgWapset::CreateAllProxyDataSubblock(CTravWriter& out, const WapProxyData& proxyData)
{
    const std::size_t start = OpenSubBlock(out, kProxyDataBlock);
    out.U8(proxyData.enable).U8(kProxyDataEntries).U16(0);
    for (const WapProxyEntry& entry : proxyData.entries) {
        const std::size_t entryStart = OpenSubBlock(out, kProxyEntryBlock);
        out.U8(entry.proxyId).U8(static_cast<DWORD>(entry.address.size())).U16(entry.portId);
        out.U8(entry.addressType).U8(entry.pushEnable).U8(entry.pullEnable).U8(0);
        PackParam2(out, entry.address.c_str(), entry.address.size());
        CloseSubBlock(out, entryStart);
    }
    const std::size_t credentialStart = OpenSubBlock(out, kCredentialBlock);
    out.U8(proxyData.terminalAuthorizationType);
    out.U8(static_cast<DWORD>(proxyData.terminalUserName.size())).U8(static_cast<DWORD>(proxyData.terminalPassword.size()));
    out.U8(proxyData.proxyAuthorizationType);
    out.U8(static_cast<DWORD>(proxyData.proxyUserName.size())).U8(static_cast<DWORD>(proxyData.proxyPassword.size()));
    for (const std::u16string* text : {&proxyData.terminalUserName, &proxyData.terminalPassword, &proxyData.proxyUserName,
                                       &proxyData.proxyPassword})
        PackParam2(out, text->c_str(), text->size());
    CloseSubBlock(out, credentialStart);
    return CloseSubBlock(out, start);
}

WORD CMsgWapset::CreateDNSDataSubblock(CTravWriter& out, const WapDns& dns)
{
    const std::size_t start = OpenSubBlock(out, kDnsBlock);
    out.U16(0).U8(0).U8(kDnsAddresses);
    for (const std::u16string* address : {&dns.primary, &dns.secondary}) {
        const std::size_t addressStart = OpenSubBlock(out, kDnsAddressBlock);
        out.U8(static_cast<DWORD>(address->size())).U8(0);
        PackParam2(out, address->c_str(), address->size());
        CloseSubBlock(out, addressStart);
    }
    return CloseSubBlock(out, start);
}

LONG CMsgWapset::NullReader(const char* reader)
{
    return AppendFailure(InvalidKeyValue, FormatPiece("CMsgWapset::%s; Invalid parameter (NULL pointer)", reader));
}

LONG CMsgWapset::UnpackSeparated(const CTravReader& block, std::size_t at, std::initializer_list<std::u16string*> texts)
{
    bool first = true;
    for (std::u16string* text : texts) {
        if (!first)
            ++at;
        first = false;
        if (const LONG result = UnpackParam(block, at, text); result != 0)
            return result;
    }
    return TRAV_OK;
}

LONG CMsgWapset::ExtractSMSData(const CTravReader& block, WapSmsBearer* sms)
{
    if (!sms)
        return NullReader("ExtractSMSData");
    return UnpackSeparated(block, 5, {&sms->destination, &sms->gateway});
}

LONG CMsgWapset::ReadCsdSubblock(const CTravReader& block, WapCsdBearer* csd, const char* reader)
{
    if (!csd)
        return NullReader(reader);
    const auto fields = block.Bytes(4, 5);
    if (!fields)
        return ReplyCutShort(reader);
    csd->authorization = (*fields)[0];
    csd->dataCallType = (*fields)[1];
    csd->dataSpeed = csd->dataCallType == 1 ? (*fields)[3] : (*fields)[2];
    csd->loginType = (*fields)[4];
    std::size_t at = 9;
    if (const LONG result = UnpackParam(block, at, &csd->destination); result != 0)
        return result;
    const auto postDial = block.U8(at);
    if (!postDial)
        return ReplyCutShort(reader);
    csd->postDialWindow = *postDial;
    return UnpackSeparated(block, at + 1, {&csd->gateway, &csd->userName, &csd->password});
}

LONG CMsgWapset::ExtractCSDData(const CTravReader& block, WapCsdBearer* csd)
{
    return ReadCsdSubblock(block, csd, "ExtractCSDData");
}

LONG CMsgWapset::ExtractTDMACSDData(const CTravReader& block, WapCsdBearer* csd)
{
    return ReadCsdSubblock(block, csd, "ExtractTDMACSDData");
}

LONG CMsgWapset::ExtractUSSDData(const CTravReader& block, WapUssdBearer* ussd)
{
    if (!ussd)
        return NullReader("ExtractUSSDData");
    const auto type = block.U8(5);
    if (!type)
        return ReplyCutShort("ExtractUSSDData");
    ussd->destinationType = *type;
    return UnpackSeparated(block, 7, {&ussd->destination, &ussd->gateway});
}

LONG CMsgWapset::ExtractGPRSData(const CTravReader& block, WapGprsBearer* gprs)
{
    if (!gprs)
        return NullReader("ExtractGPRSData");
    const auto fields = block.Bytes(4, 3);
    if (!fields)
        return ReplyCutShort("ExtractGPRSData");
    gprs->authorization = (*fields)[0];
    gprs->contextType = (*fields)[1];
    gprs->loginType = (*fields)[2];
    return UnpackSeparated(block, 7, {&gprs->accessPoint, &gprs->ipAddress, &gprs->userName, &gprs->password});
}

LONG CMsgWapset::ExtractProxy(const CTravReader& block, WapProxies* proxies)
{
    if (!proxies)
        return NullReader("ExtractProxy");
    const auto enabled = block.U8(1);
    const auto fields = block.Bytes(4, 6);
    if (!enabled || !fields)
        return ReplyCutShort("ExtractProxy");
    const std::size_t primary = (*fields)[0];
    const std::size_t secondary = (*fields)[1];
    if (primary >= kTextCapacity || secondary >= kTextCapacity)
        return AppendFailure(TooShortBuffer, "CMsgWapset::ExtractProxy; Error too short buffer");
    const auto characters = block.Bytes(10, primary + secondary);
    if (!characters)
        return ReplyCutShort("ExtractProxy");
    proxies->enabled = *enabled;
    proxies->primaryPort = static_cast<WORD>((*fields)[2] << 8 | (*fields)[3]);
    proxies->secondaryPort = static_cast<WORD>((*fields)[4] << 8 | (*fields)[5]);
    proxies->primary.assign(characters->begin(), characters->begin() + static_cast<std::ptrdiff_t>(primary));
    proxies->secondary.assign(characters->begin() + static_cast<std::ptrdiff_t>(primary), characters->end());
    return TRAV_OK;
}

LONG CMsgWapset::ExtractALLProxyData(const CTravReader& block, WapProxyData* proxyData)
{
    if (!proxyData)
        return NullReader("ExtractALLProxyData");
    const auto invalid = [this] {
        return AppendFailure(InvalidKeyValue,
                             "CMsgWapset::ExtractALLProxyData; Invalid data read from phone while reading proxy data");
    };
    const auto enable = block.U8(4);
    if (!enable || block.U8(5) != kProxyDataEntries)
        return invalid();
    proxyData->enable = *enable;
    std::size_t at = 8;
    for (std::size_t position = 1; position <= kProxyDataEntries; ++position) {
        const auto id = block.U8(at);
        const auto entry = SubBlockAt(block, at);
        if (!id || !entry)
            return invalid();
        if (*id == kProxyEntryBlock && position < kProxyDataEntries) {
            if (const LONG result = ReadProxyEntry(*entry, proxyData->entries[position - 1]); result != 0)
                return result;
        } else if (*id == kCredentialBlock) {
            if (const LONG result = ReadCredentials(*entry, *proxyData); result != 0)
                return result;
        } else {
            return invalid();
        }
        at += entry->Size();
    }
    return TRAV_OK;
}

LONG CMsgWapset::ReadProxyEntry(const CTravReader& entry, WapProxyEntry& proxy)
{
    const auto fields = entry.Bytes(4, 7);
    if (!fields)
        return ReplyCutShort("ExtractALLProxyData");
    proxy.proxyId = (*fields)[0];
    proxy.portId = static_cast<WORD>((*fields)[2] << 8 | (*fields)[3]);
    proxy.addressType = (*fields)[4];
    proxy.pushEnable = (*fields)[5];
    proxy.pullEnable = (*fields)[6];
    std::size_t at = 12;
    return UnPackParam2(entry, at, (*fields)[1], &proxy.address);
}

LONG CMsgWapset::ReadCredentials(const CTravReader& entry, WapProxyData& proxyData)
{
    const auto fields = entry.Bytes(4, 6);
    if (!fields)
        return ReplyCutShort("ExtractALLProxyData");
    proxyData.terminalAuthorizationType = (*fields)[0];
    proxyData.proxyAuthorizationType = (*fields)[3];
    const std::pair<std::size_t, std::u16string*> texts[] = {{(*fields)[1], &proxyData.terminalUserName},
                                                             {(*fields)[2], &proxyData.terminalPassword},
                                                             {(*fields)[4], &proxyData.proxyUserName},
                                                             {(*fields)[5], &proxyData.proxyPassword}};
    std::size_t at = 10;
    for (const auto& [count, text] : texts)
        if (const LONG result = UnPackParam2(entry, at, count, text); result != 0)
            return result;
    return TRAV_OK;
}

LONG CMsgWapset::ExtractDNSData(const CTravReader& block, WapDns* dns)
{
    if (!dns)
        return AppendFailure(InvalidKeyValue, "CMsgWapset::ExtractDNSData: Invalid Parameter (NULL pointer)");
    dns->primary.clear();
    dns->secondary.clear();
    const auto count = block.U8(7);
    if (!count)
        return ReplyCutShort("ExtractDNSData");
    std::size_t at = 8;
    std::u16string* addresses[] = {&dns->primary, &dns->secondary};
    for (std::size_t i = 0; i < std::min<std::size_t>(*count, kDnsAddresses); ++i) {
        const auto address = SubBlockAt(block, at);
        const auto characters = address ? address->U8(4) : std::nullopt;
        if (!characters)
            return ReplyCutShort("ExtractDNSData");
        std::size_t text = 6;
        if (const LONG result = UnPackParam2(*address, text, *characters, addresses[i]); result != 0)
            return result;
        at += address->Size();
    }
    return TRAV_OK;
}

// --- sets and bearers of a version-1 server -----------------------------------------------------

LONG CMsgWapset::MsgReadSet(BYTE setIndex, std::u16string* name, std::u16string* homepage, BYTE* bearer, BYTE* records,
                            WORD* length, BYTE* connectionType, BYTE* security, BYTE* status)
{
    constexpr const char* kName = "MsgReadSet";
    if (!name || !homepage || !bearer || !records || !length || !connectionType || !security || !status)
        return InvalidParameter(kName);
    CTravWriter out = BeginRequest(request::kReadSet);
    out.U8(setIndex);
    if (const LONG result = Send(kName, out); result != 0)
        return result;
    bool accepted = false;
    if (const LONG result = CheckReply(kName, ReplyTo(request::kReadSet), status, true, accepted); result != 0 || !accepted)
        return result;

    const CTravReader reply = Reply();
    std::size_t at = travdata::kFirstField;
    if (const LONG result = UnpackSeparatedRun(reply, at, {name, homepage}); result != 0)
        return result;
    const auto type = reply.U8(at++);
    if (!type)
        return ReplyCutShort(kName);
    // Two bearer blocks (bearer, count L, L record numbers): the first for connection type
    // 0, the second for 1.
    std::optional<std::span<const BYTE>> chosen;
    BYTE chosenBearer = 0;
    for (int block = 0; block < 2; ++block) {
        const auto head = reply.Bytes(at, 2);
        const auto numbers = head ? reply.Bytes(at + 2, (*head)[1]) : std::nullopt;
        if (!numbers)
            return ReplyCutShort(kName);
        if ((block == 1) == (*type == 1)) {
            chosen = numbers;
            chosenBearer = (*head)[0];
        }
        at += 2 + numbers->size();
    }
    const auto securityByte = reply.U8(at);
    if (!securityByte)
        return ReplyCutShort(kName);
    if (chosen->size() > *length)
        return AppendFailure(TooShortBuffer, "MsgReadSet; Too short buffer");
    std::copy(chosen->begin(), chosen->end(), records);
    *length = static_cast<WORD>(chosen->size());
    *bearer = chosenBearer;
    *connectionType = *type;
    *security = *securityByte;
    *status = kAccepted;
    return TRAV_OK;
}

LONG CMsgWapset::UnpackSeparatedRun(const CTravReader& source, std::size_t& at, std::initializer_list<std::u16string*> texts)
{
    for (std::u16string* text : texts)
        if (const LONG result = UnpackParam(source, at, text); result != 0)
            return result;
    return TRAV_OK;
}

LONG CMsgWapset::MsgWriteSet(BYTE setIndex, const char16_t* name, const char16_t* homepage, BYTE bearerType0,
                             BYTE bearerType1, BYTE connectionType, BYTE security, BYTE* status)
{
    constexpr const char* kName = "MsgWriteSet";
    if (!name || !homepage || !status)
        return InvalidParameter(kName);
    CTravWriter out = BeginRequest(request::kWriteSet);
    out.U8(setIndex);
    PackParam(out, name);
    PackParam(out, homepage);
    out.U8(connectionType).U8(bearerType0).U8(bearerType1).U8(security);
    out.U8(1).U8(kOldTrailerMark).Zeros(kOldTrailerZeros);
    if (const LONG result = Send(kName, out); result != 0)
        return result;
    return CheckBareReply(kName, ReplyTo(request::kWriteSet), status, true);
}

CTravWriter CMsgWapset::BeginBearerWrite(BYTE record, BYTE bearerId)
{
    CTravWriter out = BeginRequest(request::kWriteBearer);
    out.U8(record).U8(2).U8(bearerId);
    return out;
}

LONG CMsgWapset::SendBearerWrite(const char* operation, CTravWriter& out, BYTE* status)
{
    out.U8(kOldTrailerMark).Zeros(kOldTrailerZeros);
    if (const LONG result = Send(operation, out); result != 0)
        return result;
    return CheckBareReply(operation, ReplyTo(request::kWriteBearer), status, true);
}

LONG CMsgWapset::MsgWriteSMSBearer(BYTE record, const WapSmsBearer* bearer, BYTE* status)
{
    constexpr const char* kName = "MsgWriteSMSBearer";
    if (!bearer || !status)
        return InvalidParameter(kName);
    CTravWriter out = BeginBearerWrite(record, kSmsBearerId);
    PackParam(out, bearer->destination.c_str());
    PackParam(out, bearer->gateway.c_str());
    return SendBearerWrite(kName, out, status);
}

LONG CMsgWapset::MsgWriteCSDBearer(BYTE record, const WapCsdBearer* bearer, BYTE* status)
{
    constexpr const char* kName = "MsgWriteCSDBearer";
    if (!bearer || !status)
        return InvalidParameter(kName);
    CTravWriter out = BeginBearerWrite(record, kCsdBearerId);
    out.U8(bearer->authorization).U8(bearer->dataCallType);
    WriteSpeedPair(out, *bearer, "CMsgWapset::MsgWriteCSDBearer");
    for (const std::u16string* text : {&bearer->destination, &bearer->gateway, &bearer->userName, &bearer->password})
        PackParam(out, text->c_str());
    return SendBearerWrite(kName, out, status);
}

LONG CMsgWapset::MsgWriteUSSDBearer(BYTE record, const WapUssdBearer* bearer, BYTE* status)
{
    constexpr const char* kName = "MsgWriteUSSDBearer";
    if (!bearer || !status)
        return InvalidParameter(kName);
    CTravWriter out = BeginBearerWrite(record, kUssdBearerId);
    out.U8(bearer->destinationType);
    PackParam(out, bearer->destination.c_str());
    PackParam(out, bearer->gateway.c_str());
    return SendBearerWrite(kName, out, status);
}

LONG CMsgWapset::MsgWriteGPRSBearer(BYTE record, const WapGprsBearer* bearer, BYTE* status)
{
    constexpr const char* kName = "MsgWriteGPRSBearer";
    if (!bearer || !status)
        return InvalidParameter(kName);
    CTravWriter out = BeginBearerWrite(record, kGprsBearerId);
    out.U8(bearer->authorization).U8(bearer->contextType);
    for (const std::u16string* text : {&bearer->accessPoint, &bearer->ipAddress, &bearer->userName, &bearer->password})
        PackParam(out, text->c_str());
    return SendBearerWrite(kName, out, status);
}

LONG CMsgWapset::ReadBearer(const char* operation, BYTE record, bool given, BYTE* status,
                            const std::function<LONG(const CTravReader&)>& values)
{
    if (!given || !status)
        return InvalidParameter(operation);
    CTravWriter out = BeginRequest(request::kReadBearer);
    out.U8(record);
    if (const LONG result = Send(operation, out); result != 0)
        return result;
    // The status of an accepted read is set once its values are read.
    bool accepted = false;
    BYTE server = 0;
    if (const LONG result = CheckReply(operation, ReplyTo(request::kReadBearer), &server, true, accepted); result != 0 || !accepted) {
        if (result == 0)
            *status = server;
        return result;
    }
    if (const LONG result = values(Reply()); result != 0)
        return result;
    *status = kAccepted;
    return TRAV_OK;
}

LONG CMsgWapset::MsgReadSMSBearer(BYTE record, WapSmsBearer* bearer, BYTE* status)
{
    return ReadBearer("MsgReadSMSBearer", record, bearer, status, [&](const CTravReader& reply) {
        std::size_t at = 4;
        return UnpackSeparatedRun(reply, at, {&bearer->destination, &bearer->gateway});
    });
}

LONG CMsgWapset::MsgReadCSDBearer(BYTE record, WapCsdBearer* bearer, BYTE* status)
{
    return ReadBearer("MsgReadCSDBearer", record, bearer, status, [&](const CTravReader& reply) {
        const auto fields = reply.Bytes(4, 4);
        if (!fields)
            return ReplyCutShort("MsgReadCSDBearer");
        bearer->authorization = (*fields)[0];
        bearer->dataCallType = (*fields)[1];
        bearer->dataSpeed = bearer->dataCallType == 1 ? (*fields)[3] : (*fields)[2];
        std::size_t at = 8;
        return UnpackSeparatedRun(reply, at, {&bearer->destination, &bearer->gateway, &bearer->userName, &bearer->password});
    });
}

LONG CMsgWapset::MsgReadUSSDBearer(BYTE record, WapUssdBearer* bearer, BYTE* status)
{
    return ReadBearer("MsgReadUSSDBearer", record, bearer, status, [&](const CTravReader& reply) {
        const auto type = reply.U8(4);
        if (!type)
            return ReplyCutShort("MsgReadUSSDBearer");
        bearer->destinationType = *type;
        std::size_t at = 5;
        return UnpackSeparatedRun(reply, at, {&bearer->destination, &bearer->gateway});
    });
}

LONG CMsgWapset::MsgReadGPRSBearer(BYTE record, WapGprsBearer* bearer, BYTE* status)
{
    return ReadBearer("MsgReadGPRSBearer", record, bearer, status, [&](const CTravReader& reply) {
        const auto fields = reply.Bytes(4, 2);
        if (!fields)
            return ReplyCutShort("MsgReadGPRSBearer");
        bearer->authorization = (*fields)[0];
        bearer->contextType = (*fields)[1];
        std::size_t at = 6;
        return UnpackSeparatedRun(reply, at, {&bearer->accessPoint, &bearer->ipAddress, &bearer->userName, &bearer->password});
    });
}

// --- active set, locks, visibility ------------------------------------------------------------

LONG CMsgWapset::MsgReadActiveSet(BYTE* activeSet, BYTE* status)
{
    return ReadOneByte("MsgReadActiveSet", request::kReadActiveSet, activeSet, status, true, std::nullopt);
}

LONG CMsgWapset::ReadOneByte(const char* operation, BYTE requestId, BYTE* value, BYTE* status, bool reportStatus,
                             std::optional<BYTE> refusedValue)
{
    if (!value || !status)
        return InvalidParameter(operation);
    CTravWriter out = BeginRequest(requestId);
    if (const LONG result = Send(operation, out); result != 0)
        return result;
    const CTravReader reply = Reply();
    if (reply.U8(travdata::kMessageId) == ReplyTo(requestId)) {
        const auto read = reply.U8(travdata::kFirstField);
        if (!read)
            return ReplyCutShort(operation);
        *value = *read;
        *status = kAccepted;
        return TRAV_OK;
    }
    bool accepted = false;
    const LONG result = CheckReply(operation, ReplyTo(requestId), status, reportStatus, accepted);
    if (result == 0 && refusedValue)
        *value = *refusedValue;
    return result;
}

LONG CMsgWapset::MsgWriteActiveSet(BYTE setIndex, BYTE* status)
{
    return SimpleRequest("MsgWriteActiveSet", request::kWriteActiveSet, setIndex, 1, status, true);
}

LONG CMsgWapset::MsgSettingsSetLock(BYTE setIndex, BYTE* status)
{
    return SimpleRequest("MsgSettingsSetLock", request::kSetLock, setIndex, 1, status, false);
}

LONG CMsgWapset::MsgSettingsSetUnLock(BYTE setIndex, BYTE* status)
{
    return SimpleRequest("MsgSettingsSetUnLock", request::kSetUnLock, setIndex, 1, status, false);
}

LONG CMsgWapset::MsgAreLockedSetsViewable(BYTE* state, BYTE* status)
{
    return ReadOneByte("MsgAreLockedSetsViewable", request::kAreLockedSetsViewable, state, status, false, BYTE{1});
}

LONG CMsgWapset::MsgSetLockedSetsViewable(BYTE state, BYTE* status)
{
    return SimpleRequest("MsgSetLockedSetsViewable", request::kSetLockedSetsViewable, state, 1, status, false);
}

// --- bookmarks ------------------------------------------------------------------------------

LONG CMsgWapset::MsgReadBookmark(WORD index, std::u16string* name, std::u16string* url, WORD* location, BYTE* locked,
                                 BYTE* goToMenu, BYTE serverVersion, BYTE* status)
{
    constexpr const char* kName = "MsgReadBookmark";
    if (!name || !url || !location || !locked || !goToMenu || !status || serverVersion == 0 ||
        serverVersion > kHighestServerVersion)
        return InvalidParameter(kName);
    CTravWriter out = BeginRequest(request::kReadBookmark);
    out.U16(index);
    if (const LONG result = Send(kName, out); result != 0)
        return result;
    bool accepted = false;
    BYTE server = 0;
    if (const LONG result = CheckReply(kName, ReplyTo(request::kReadBookmark), &server, false, accepted); result != 0 || !accepted) {
        if (result == 0)
            *status = server;
        return result;
    }
    const CTravReader reply = Reply();
    const bool flags = serverVersion >= 2;
    const auto id = reply.U16(travdata::kFirstField);
    const auto menu = flags ? reply.U8(4) : std::optional<BYTE>(*goToMenu);
    if (!id || !menu)
        return ReplyCutShort(kName);
    std::size_t at = flags ? 5 : 4;
    if (const LONG result = UnpackParam(reply, at, name); result != 0)
        return result;
    if (flags)
        ++at;
    if (const LONG result = UnpackParam(reply, at, url); result != 0)
        return result;
    const auto lock = flags ? reply.U8(at) : std::optional<BYTE>(0);
    if (!lock)
        return ReplyCutShort(kName);
    *location = *id;
    *goToMenu = *menu;
    *locked = *lock;
    *status = kAccepted;
    return TRAV_OK;
}

LONG CMsgWapset::MsgWriteBookmark(WORD* location, const char16_t* name, const char16_t* url, BYTE goToMenu,
                                  BYTE serverVersion, BYTE* status)
{
    constexpr const char* kName = "MsgWriteBookmark";
    if (!location || !name || !url || !status || serverVersion == 0 || serverVersion > kHighestServerVersion ||
        goToMenu > 1)
        return InvalidParameter(kName);
    const bool flags = serverVersion >= 2;
    CTravWriter out = BeginRequest(request::kWriteBookmark);
    out.U16(*location);
    if (flags)
        out.U8(goToMenu);
    PackParam(out, name);
    if (flags)
        out.U8(0);
    PackParam(out, url);
    if (flags) {
        out.U8(0);
        out.Zeros(4 - out.Position() % 4);
    } else {
        out.U8(1).U8(kOldTrailerMark).Zeros(kOldTrailerZeros);
    }
    if (const LONG result = Send(kName, out); result != 0)
        return result;
    bool accepted = false;
    if (const LONG result = CheckReply(kName, ReplyTo(request::kWriteBookmark), status, true, accepted); result != 0 || !accepted)
        return result;
    const auto id = Reply().U16(4);
    if (!id)
        return ReplyCutShort(kName);
    *location = *id;
    *status = kAccepted;
    return TRAV_OK;
}

LONG CMsgWapset::MsgDeleteBookmark(WORD location, BYTE* status)
{
    return SimpleRequest("MsgDeleteBookmark", request::kDeleteBookmark, location, 2, status, false);
}

LONG CMsgWapset::MsgBookmarkLock(WORD location, BYTE* status)
{
    return SimpleRequest("MsgBookmarkLock", request::kBookmarkLock, location, 2, status, false);
}

LONG CMsgWapset::MsgBookmarkUnLock(WORD location, BYTE* status)
{
    return SimpleRequest("MsgBookmarkUnLock", request::kBookmarkUnLock, location, 2, status, false);
}

// --- application sub-blocks --------------------------------------------------------------------

LONG CMsgWapset::MsgReadApplicationCharacteristicSettings(BYTE setIndex, std::vector<BYTE>* block, BYTE* status)
{
    constexpr const char* kName = "MsgReadApplicationCharacteristicSettings";
    if (!block || !status)
        return InvalidParameter(kName);
    CTravWriter out = BeginRequest(request::kReadApplication);
    out.U8(setIndex).U8(1).U8(kApplicationProtocolBlock);
    if (const LONG result = Send(kName, out); result != 0)
        return result;
    bool accepted = false;
    BYTE server = 0;
    if (const LONG result = CheckReply(kName, ReplyTo(request::kReadApplication), &server, true, accepted);
        result != 0 || !accepted) {
        if (result == 0)
            *status = server;
        return result;
    }
    const CTravReader reply = Reply();
    constexpr std::size_t kBlock = 4;
    if (reply.U8(kBlock) != kApplicationProtocolBlock)
        return AppendFailure(NoMessage, "MsgReadApplicationCharacteristicSettings failed; Wrong sub block received from phone!");
    // The protocol sub-block's length covers the whole block, which must lie within the reply.
    const auto whole = SubBlockAt(reply, kBlock);
    const auto bytes = whole ? whole->Bytes(0, whole->Size()) : std::nullopt;
    if (!bytes)
        return AppendFailure(NoMessage, "MsgReadApplicationCharacteristicSettings failed; the sub blocks reach past the "
                                        "reply");
    block->assign(bytes->begin(), bytes->end());
    *status = kAccepted;
    return TRAV_OK;
}

LONG CMsgWapset::MsgWriteApplicationCharacteristicSettings(BYTE setIndex, BYTE count, std::span<const BYTE> block,
                                                           BYTE* status)
{
    constexpr const char* kName = "MsgWriteApplicationCharacteristicSettings";
    if (!status || block.empty())
        return InvalidParameter(kName);
    CTravWriter out = BeginRequest(request::kWriteApplication);
    out.U8(setIndex).U8(count).Bytes(block);
    if (const LONG result = Send(kName, out); result != 0)
        return result;
    return CheckBareReply(kName, ReplyTo(request::kWriteApplication), status, true);
}
