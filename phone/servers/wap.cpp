#include "phone/servers/wap.h"

#include <algorithm>
#include <span>
#include <type_traits>
#include <variant>

#include "phone/phone.h"
#include "phone/profile_xml.h"
#include "phone/section.h"
#include "phone/servers/ucs2.h"
#include "phone/servers/wire.h"
#include "platform/codepage.h"

namespace phone {

namespace {

// Request ids.
namespace request {
constexpr BYTE kRegister = 0x00, kUnRegister = 0x03, kReadBookmark = 0x06, kWriteBookmark = 0x09,
               kDeleteBookmark = 0x0C, kReadActiveSet = 0x0F, kWriteActiveSet = 0x12, kReadSet = 0x15,
               kWriteSet = 0x18, kReadBearer = 0x1B, kWriteBearer = 0x1E, kLockBookmark = 0x21,
               kUnlockBookmark = 0x24, kLockSet = 0x27, kUnlockSet = 0x2A, kAreLockedSetsViewable = 0x2D,
               kSetLockedSetsViewable = 0x30, kReadApplication = 0x3A, kWriteApplication = 0x3D;
}  // namespace request

// Sub-block ids.
constexpr BYTE kSms = 0, kCsd = 1, kUssd = 2, kGprs = 3, kTdma = 4, kGuts = 5, kProxies = 6, kProxyData = 7,
               kProxyEntry = 8, kCredentials = 9, kDns = 0x15, kDnsAddress = 0x16;
constexpr BYTE kProtocolBlock = 0x0E;
constexpr WORD kNewBookmark = 0xFFFF;

// The bearer numbers of the record layout, and the bearers of version 1 (1 SMS, 2 GSM data,
// 3 USSD, 4 GPRS, 5 GUTS) with the ids of their bearer messages.
constexpr BYTE kBearerSms = 0, kBearerCsd = 1, kBearerUssd = 2, kBearerGprs = 3, kBearerTdma [[maybe_unused]] = 4, kBearerGuts = 5;
constexpr BYTE kNoRecord = 0xFF;

// The data of a request, read by offset; every read is bounded by what came.
class Data {
public:
    explicit Data(std::span<const BYTE> frame) : m_data(frame.size() > kHeaderSize ? frame.subspan(kHeaderSize) : std::span<const BYTE>()) {}

    std::size_t Size() const { return m_data.size(); }
    std::optional<DWORD> Big(std::size_t at, std::size_t bytes) const { return wire::ReadBig(m_data, at, bytes); }
    std::optional<BYTE> U8(std::size_t at) const
    {
        const auto value = Big(at, 1);
        return value ? std::optional<BYTE>(static_cast<BYTE>(*value)) : std::nullopt;
    }
    std::optional<WORD> U16(std::size_t at) const
    {
        const auto value = Big(at, 2);
        return value ? std::optional<WORD>(static_cast<WORD>(*value)) : std::nullopt;
    }
    // A packed text at `at`, which moves past it.
    std::optional<std::u16string> Packed(std::size_t& at) const
    {
        const auto count = U8(at);
        if (!count)
            return std::nullopt;
        auto text = ucs2::Read(m_data, at + 1, *count);
        if (text)
            at += 1 + 2 * std::size_t{*count};
        return text;
    }
    std::optional<std::u16string> Raw(std::size_t at, std::size_t count) const { return ucs2::Read(m_data, at, count); }
    // The sub-block at `at` when its length lies within the data and covers its header.
    std::optional<Data> Block(std::size_t at) const
    {
        const auto length = U16(at + 2);
        if (!length || *length < 4 || at + *length > m_data.size())
            return std::nullopt;
        return Data(m_data.subspan(at, *length), 0);
    }
    std::span<const BYTE> Bytes() const { return m_data; }

private:
    Data(std::span<const BYTE> data, int) : m_data(data) {}
    std::span<const BYTE> m_data;
};

void AppendPacked(Frame& body, const std::u16string& text)
{
    body.push_back(static_cast<BYTE>(text.size()));
    ucs2::Append(body, text);
}

// A sub-block of `body`: begun with its id and second byte, closed with its padding and length.
std::size_t Open(Frame& body, BYTE id, BYTE second = 0)
{
    const std::size_t start = body.size();
    body.insert(body.end(), {id, second, 0, 0});
    return start;
}
void Close(Frame& body, std::size_t start)
{
    ucs2::Align(body, 4 - start % 4);
    const std::size_t length = body.size() - start;
    body[start + 2] = static_cast<BYTE>(length >> 8);
    body[start + 3] = static_cast<BYTE>(length);
}

// The record number of a version-1 bearer (1 to 5) of `set` for connection type `variant`.
BYTE RecordNumber(BYTE bearer, std::size_t set, BYTE variant)
{
    if (set >= WapConnectionServer::kMaxVersionOneSets || variant > 1)
        return kNoRecord;
    const BYTE r = static_cast<BYTE>(2 * set + variant);
    switch (bearer) {
    case 1: return static_cast<BYTE>(3 * r);
    case 2: return static_cast<BYTE>(3 * r + 1);
    case 5: return static_cast<BYTE>(3 * r + 2);
    case 3: return static_cast<BYTE>(30 + r);
    case 4: return static_cast<BYTE>(40 + r);
    default: return kNoRecord;
    }
}

struct Record {
    std::size_t set;
    BYTE bearer;  // 1 to 5
};

std::optional<Record> FromRecordNumber(BYTE number)
{
    constexpr BYTE kByRemainder[] = {1, 2, 5};
    if (number < 30)
        return Record{static_cast<std::size_t>(number / 3 / 2), kByRemainder[number % 3]};
    if (number < 40)
        return Record{static_cast<std::size_t>((number - 30) / 2), 3};
    if (number < 50)
        return Record{static_cast<std::size_t>((number - 40) / 2), 4};
    return std::nullopt;
}

// Between the record layout's bearer numbers and the version-1 bearers.
BYTE VersionOneBearer(BYTE bearer)
{
    constexpr BYTE kBearers[] = {1, 2, 3, 4, 0, 5};
    return bearer < std::size(kBearers) ? kBearers[bearer] : 0;
}
std::optional<BYTE> RecordBearer(BYTE versionOneBearer)
{
    constexpr BYTE kBearers[] = {0, kBearerSms, kBearerCsd, kBearerUssd, kBearerGprs, kBearerGuts};
    if (versionOneBearer == 0 || versionOneBearer >= std::size(kBearers))
        return std::nullopt;
    return kBearers[versionOneBearer];
}

// The version-1 bearers a set carries.
std::vector<BYTE> VersionOneBearers(const WapPhoneSet& set)
{
    std::vector<BYTE> bearers;
    if (set.sms)
        bearers.push_back(1);
    if (set.csd)
        bearers.push_back(2);
    if (set.ussd)
        bearers.push_back(3);
    if (set.gprs)
        bearers.push_back(4);
    if (set.guts)
        bearers.push_back(5);
    return bearers;
}

// --- the record layout's sub-blocks ---------------------------------------------------------

void AppendCsd(Frame& body, BYTE id, const WapCsdData& csd, BYTE version)
{
    const std::size_t start = Open(body, id);
    const bool isdn = csd.callType == 1;
    body.insert(body.end(), {csd.authorization, csd.callType, isdn ? BYTE{1} : csd.speed, isdn ? csd.speed : BYTE{1},
                             csd.login});
    AppendPacked(body, csd.destination);
    body.push_back(version >= 5 ? csd.postDial : 0);
    AppendPacked(body, csd.gateway);
    body.push_back(0);
    AppendPacked(body, csd.user);
    body.push_back(0);
    AppendPacked(body, csd.password);
    Close(body, start);
}

void AppendSubBlocks(Frame& body, const WapPhoneSet& set, BYTE version)
{
    if (set.sms) {
        const std::size_t start = Open(body, kSms);
        body.push_back(0);
        AppendPacked(body, set.sms->destination);
        body.push_back(0);
        AppendPacked(body, set.sms->gateway);
        Close(body, start);
    }
    if (set.csd)
        AppendCsd(body, kCsd, *set.csd, version);
    if (set.ussd) {
        const std::size_t start = Open(body, kUssd);
        body.insert(body.end(), {0, set.ussd->destinationType, 0});
        AppendPacked(body, set.ussd->destination);
        body.push_back(0);
        AppendPacked(body, set.ussd->gateway);
        Close(body, start);
    }
    if (set.gprs) {
        const std::size_t start = Open(body, kGprs);
        body.insert(body.end(), {set.gprs->authorization, set.gprs->contextType, set.gprs->login});
        AppendPacked(body, set.gprs->accessPoint);
        for (const std::u16string* text : {&set.gprs->ipAddress, &set.gprs->user, &set.gprs->password}) {
            body.push_back(0);
            AppendPacked(body, *text);
        }
        Close(body, start);
    }
    if (set.guts)
        Close(body, Open(body, kGuts));
    if (set.tdma)
        AppendCsd(body, kTdma, *set.tdma, version);
    if (set.proxies) {
        const WapProxiesData& proxies = *set.proxies;
        const std::size_t start = Open(body, kProxies, version >= 6 ? proxies.enabled : 0);
        body.push_back(static_cast<BYTE>(proxies.primary.size()));
        body.push_back(static_cast<BYTE>(proxies.secondary.size()));
        wire::AppendBig(body, proxies.primaryPort, 2);
        wire::AppendBig(body, proxies.secondaryPort, 2);
        for (const std::u16string* text : {&proxies.primary, &proxies.secondary})
            for (char16_t c : *text)
                body.push_back(static_cast<BYTE>(c));
        Close(body, start);
    }
    if (set.proxyData) {
        const WapProxyDataData& data = *set.proxyData;
        const std::size_t start = Open(body, kProxyData);
        body.insert(body.end(), {version >= 7 ? data.enable : BYTE{0}, 5, 0, 0});
        for (const WapProxyEntryData& entry : data.entries) {
            const std::size_t at = Open(body, kProxyEntry);
            body.insert(body.end(), {entry.id, static_cast<BYTE>(entry.address.size())});
            wire::AppendBig(body, entry.port, 2);
            body.insert(body.end(), {entry.addressType, entry.push, entry.pull, 0});
            ucs2::Append(body, entry.address);
            Close(body, at);
        }
        const std::size_t at = Open(body, kCredentials);
        body.insert(body.end(), {data.terminalAuthorization, static_cast<BYTE>(data.terminalUser.size()),
                                 static_cast<BYTE>(data.terminalPassword.size()), data.proxyAuthorization,
                                 static_cast<BYTE>(data.proxyUser.size()), static_cast<BYTE>(data.proxyPassword.size())});
        for (const std::u16string* text : {&data.terminalUser, &data.terminalPassword, &data.proxyUser, &data.proxyPassword})
            ucs2::Append(body, *text);
        Close(body, at);
        Close(body, start);
    }
    if (set.dns && version >= 7) {
        const std::size_t start = Open(body, kDns);
        body.insert(body.end(), {0, 0, 0, 2});
        for (const std::u16string* address : {&set.dns->primary, &set.dns->secondary}) {
            const std::size_t at = Open(body, kDnsAddress);
            body.insert(body.end(), {static_cast<BYTE>(address->size()), 0});
            ucs2::Append(body, *address);
            Close(body, at);
        }
        Close(body, start);
    }
}

int SubBlockCount(const WapPhoneSet& set, BYTE version)
{
    return set.sms.has_value() + set.csd.has_value() + set.ussd.has_value() + set.gprs.has_value() + set.guts +
           set.tdma.has_value() + set.proxies.has_value() + set.proxyData.has_value() + (set.dns && version >= 7);
}

// Packed texts, one skipped byte before each but the first.
bool ReadSeparated(const Data& block, std::size_t at, std::initializer_list<std::u16string*> texts)
{
    bool first = true;
    for (std::u16string* text : texts) {
        if (!first)
            ++at;
        first = false;
        auto read = block.Packed(at);
        if (!read)
            return false;
        *text = std::move(*read);
    }
    return true;
}

std::optional<WapCsdData> ParseCsd(const Data& block, BYTE version)
{
    WapCsdData csd;
    const auto authorization = block.U8(4), type = block.U8(5), first = block.U8(6), second = block.U8(7),
               login = block.U8(8);
    if (!login || *type > 1)
        return std::nullopt;
    csd.authorization = *authorization;
    csd.callType = *type;
    csd.speed = *type == 1 ? *second : *first;
    csd.login = *login;
    std::size_t at = 9;
    auto destination = block.Packed(at);
    const auto postDial = block.U8(at);
    if (!destination || !postDial || !ReadSeparated(block, at + 1, {&csd.gateway, &csd.user, &csd.password}))
        return std::nullopt;
    csd.destination = std::move(*destination);
    csd.postDial = version >= 5 ? *postDial : 0;
    return csd;
}

// Reads one written sub-block into `set`; false for one that breaks its layout or that this
// version does not know.
bool ParseSubBlock(const Data& block, WapPhoneSet& set, BYTE version)
{
    switch (*block.U8(0)) {
    case kSms: {
        WapSmsData sms;
        if (!ReadSeparated(block, 5, {&sms.destination, &sms.gateway}))
            return false;
        set.sms = std::move(sms);
        return true;
    }
    case kCsd:
    case kTdma: {
        auto csd = ParseCsd(block, version);
        if (!csd)
            return false;
        (*block.U8(0) == kCsd ? set.csd : set.tdma) = std::move(*csd);
        return true;
    }
    case kUssd: {
        WapUssdData ussd;
        const auto type = block.U8(5);
        if (!type || !ReadSeparated(block, 7, {&ussd.destination, &ussd.gateway}))
            return false;
        ussd.destinationType = *type;
        set.ussd = std::move(ussd);
        return true;
    }
    case kGprs: {
        WapGprsData gprs;
        const auto login = block.U8(6);
        if (!login || !ReadSeparated(block, 7, {&gprs.accessPoint, &gprs.ipAddress, &gprs.user, &gprs.password}))
            return false;
        gprs.authorization = *block.U8(4);
        gprs.contextType = *block.U8(5);
        gprs.login = *login;
        set.gprs = std::move(gprs);
        return true;
    }
    case kGuts: set.guts = true; return true;
    case kProxies: {
        WapProxiesData proxies;
        const auto first = block.U8(4), second = block.U8(5);
        const auto primaryPort = block.U16(6), secondaryPort = block.U16(8);
        if (!secondaryPort || 10 + std::size_t{*first} + *second > block.Size())
            return false;
        proxies.enabled = version >= 6 ? *block.U8(1) : 0;
        proxies.primaryPort = *primaryPort;
        proxies.secondaryPort = *secondaryPort;
        const auto bytes = block.Bytes().subspan(10);
        proxies.primary.assign(bytes.begin(), bytes.begin() + *first);
        proxies.secondary.assign(bytes.begin() + *first, bytes.begin() + *first + *second);
        set.proxies = std::move(proxies);
        return true;
    }
    case kProxyData: {
        WapProxyDataData data;
        const auto enable = block.U8(4);
        if (!enable || block.U8(5) != 5u)
            return false;
        data.enable = version >= 7 ? *enable : 0;
        std::size_t at = 8;
        for (int position = 0; position < 5; ++position) {
            const auto entry = block.Block(at);
            if (!entry)
                return false;
            if (position < 4 && entry->U8(0) == kProxyEntry) {
                WapProxyEntryData& proxy = data.entries[static_cast<std::size_t>(position)];
                const auto count = entry->U8(5), pull = entry->U8(10);
                const auto port = entry->U16(6);
                auto address = count ? entry->Raw(12, *count) : std::nullopt;
                if (!pull || !address)
                    return false;
                proxy = {*entry->U8(4), *port, *entry->U8(8), *entry->U8(9), *pull, std::move(*address)};
            } else if (position == 4 && entry->U8(0) == kCredentials) {
                if (!entry->U8(9))
                    return false;
                data.terminalAuthorization = *entry->U8(4);
                data.proxyAuthorization = *entry->U8(7);
                std::size_t text = 10;
                const std::pair<BYTE, std::u16string*> texts[] = {{*entry->U8(5), &data.terminalUser},
                                                                  {*entry->U8(6), &data.terminalPassword},
                                                                  {*entry->U8(8), &data.proxyUser},
                                                                  {*entry->U8(9), &data.proxyPassword}};
                for (const auto& [count, target] : texts) {
                    auto read = entry->Raw(text, count);
                    if (!read)
                        return false;
                    *target = std::move(*read);
                    text += 2 * std::size_t{count};
                }
            } else {
                return false;
            }
            at += entry->Size();
        }
        set.proxyData = std::move(data);
        return true;
    }
    case kDns: {
        if (version < 7 || block.U8(7) != 2u)
            return false;
        WapDnsData dns;
        std::size_t at = 8;
        for (std::u16string* address : {&dns.primary, &dns.secondary}) {
            const auto sub = block.Block(at);
            const auto count = sub ? sub->U8(4) : std::nullopt;
            auto text = count ? sub->Raw(6, *count) : std::nullopt;
            if (!text || sub->U8(0) != kDnsAddress)
                return false;
            *address = std::move(*text);
            at += sub->Size();
        }
        set.dns = std::move(dns);
        return true;
    }
    default: return false;
    }
}

// The set and bearer of a version-1 bearer record of the registered type, when it has one.
WapPhoneSet* SetOfRecord(WapSettingsOfType& type, BYTE number, BYTE& bearer)
{
    const auto record = FromRecordNumber(number);
    if (!record || record->set >= type.sets.size())
        return nullptr;
    WapPhoneSet& set = type.sets[record->set];
    if (number != RecordNumber(record->bearer, record->set, set.connectionType))
        return nullptr;
    bearer = record->bearer;
    return &set;
}

Frame Refusal(const Frame& request, BYTE status)
{
    const BYTE body[] = {status};
    return Reply(request, static_cast<BYTE>(ByteAt(request, offset::kMessageId) + 2), body);
}

Frame Done(const Frame& request, std::span<const BYTE> body = {})
{
    return Reply(request, static_cast<BYTE>(ByteAt(request, offset::kMessageId) + 1), body);
}

}  // namespace

bool WapConnectionServer::IsSetType(BYTE type) { return type <= 9 && type != 2; }

Frame WapConnectionServer::RefusalReply(const Frame& request, BYTE status) const { return Refusal(request, status); }

std::vector<Frame> WapConnectionServer::Handle(const Frame& request)
{
    std::lock_guard lock(m_mutex);
    const BYTE id = ByteAt(request, offset::kMessageId);
    if (const auto forced = m_forced.For(id)) {
        if (id != request::kRegister)
            return {Refusal(request, *forced)};
        const BYTE body[] = {WapVersion(), *forced};
        return {Reply(request, request::kRegister + 2, body)};
    }
    return {Dispatch(request, id)};
}

Frame WapConnectionServer::Dispatch(const Frame& request, BYTE id)
{
    if (id == request::kRegister)
        return Register(request);
    if (!m_registered) {
        static const BYTE known[] = {request::kUnRegister, request::kReadBookmark, request::kWriteBookmark,
                                     request::kDeleteBookmark, request::kReadActiveSet, request::kWriteActiveSet,
                                     request::kReadSet, request::kWriteSet, request::kReadBearer,
                                     request::kWriteBearer, request::kLockBookmark, request::kUnlockBookmark,
                                     request::kLockSet, request::kUnlockSet, request::kAreLockedSetsViewable,
                                     request::kSetLockedSetsViewable, request::kReadApplication,
                                     request::kWriteApplication};
        return std::ranges::find(known, id) != std::end(known) ? Refusal(request, kNotRegistered)
                                                                : ServiceNotIdentified(request);
    }
    const Data data(request);
    WapSettingsOfType& type = Current();
    switch (id) {
    case request::kUnRegister: m_registered.reset(); return Done(request);
    case request::kReadBookmark: return ReadBookmark(request);
    case request::kWriteBookmark: return WriteBookmark(request);
    case request::kDeleteBookmark:
    case request::kLockBookmark:
    case request::kUnlockBookmark: return BookmarkById(request, id);
    case request::kReadActiveSet: {
        // A server of version 0 shows no sets: none of them is active.
        const BYTE body[] = {WapVersion() == 0 ? BYTE{0} : type.activeSet};
        return Done(request, body);
    }
    case request::kWriteActiveSet: {
        const auto index = data.U8(2);
        if (!index)
            return Refusal(request, kInvalidData);
        if (WapVersion() == 0)
            return Done(request);
        if (*index >= std::max<std::size_t>(type.sets.size(), 1))
            return Refusal(request, kInvalidIndex);
        type.activeSet = *index;
        return Done(request);
    }
    case request::kReadSet: return ReadSet(request);
    case request::kWriteSet: return WriteSet(request);
    case request::kReadBearer: return ReadBearer(request);
    case request::kWriteBearer: return WriteBearer(request);
    case request::kLockSet:
    case request::kUnlockSet: return SetLock(request, id);
    case request::kAreLockedSetsViewable:
    case request::kSetLockedSetsViewable: {
        if (WapVersion() < 3)
            return Refusal(request, kInvalidData);
        if (id == request::kAreLockedSetsViewable) {
            const BYTE body[] = {static_cast<BYTE>(type.lockedSetsHidden)};
            return Done(request, body);
        }
        const auto state = data.U8(2);
        if (!state || *state > 1)
            return Refusal(request, kInvalidData);
        type.lockedSetsHidden = *state == 1;
        return Done(request);
    }
    case request::kReadApplication: return ReadApplication(request);
    case request::kWriteApplication: return WriteApplication(request);
    default: return ServiceNotIdentified(request);
    }
}

WapSettingsOfType& WapConnectionServer::Current() { return m_state.types[m_registered.value_or(0)]; }

Frame WapConnectionServer::Register(const Frame& request)
{
    const Data data(request);
    const BYTE type = data.Size() > 2 ? *data.U8(2) : 0;
    if (!IsSetType(type)) {
        const BYTE body[] = {WapVersion(), kInvalidIndex};
        return Reply(request, request::kRegister + 2, body);
    }
    m_registered = type;
    const BYTE body[] = {WapVersion()};
    return Done(request, body);
}

// --- sets --------------------------------------------------------------------------------------

Frame WapConnectionServer::ReadSet(const Frame& request)
{
    const auto index = Data(request).U8(2);
    const WapSettingsOfType& type = Current();
    const std::size_t limit = WapVersion() == 1 ? kMaxVersionOneSets : kMaxSets;
    if (!index)
        return Refusal(request, kInvalidData);
    if (WapVersion() == 0 || *index >= std::min(type.sets.size(), limit))
        return Refusal(request, kInvalidIndex);
    const WapPhoneSet& set = type.sets[*index];
    if (WapVersion() == 1)
        return ReadSetVersionOne(request, set, *index);
    // A server below version 7 knows no bootstrapped set: it shows one as unlocked.
    const BYTE lock = set.lock == 2 && WapVersion() < 7 ? 0 : set.lock;
    Frame body = {*index};
    AppendPacked(body, set.name);
    body.push_back(lock == 2 ? 2 : 0);
    AppendPacked(body, set.homepage);
    body.insert(body.end(), {set.connectionType, set.security, set.bearer, lock,
                             static_cast<BYTE>(SubBlockCount(set, WapVersion()))});
    ucs2::Align(body, 2);
    AppendSubBlocks(body, set, WapVersion());
    return Done(request, body);
}

Frame WapConnectionServer::ReadSetVersionOne(const Frame& request, const WapPhoneSet& set, BYTE index)
{
    Frame body;
    AppendPacked(body, set.name);
    AppendPacked(body, set.homepage);
    body.push_back(set.connectionType);
    const std::vector<BYTE> bearers = VersionOneBearers(set);
    for (BYTE variant = 0; variant < 2; ++variant) {
        body.push_back(RecordNumber(VersionOneBearer(set.bearer), index, variant));
        body.push_back(static_cast<BYTE>(bearers.size()));
        for (BYTE bearer : bearers)
            body.push_back(RecordNumber(bearer, index, variant));
    }
    body.push_back(set.security);
    return Done(request, body);
}

Frame WapConnectionServer::WriteSet(const Frame& request)
{
    const Data data(request);
    WapSettingsOfType& type = Current();
    const auto index = data.U8(2);
    if (WapVersion() == 0 || !index)
        return Refusal(request, kInvalidData);
    const std::size_t limit = WapVersion() == 1 ? kMaxVersionOneSets : kMaxSets;
    if (*index > type.sets.size())
        return Refusal(request, kInvalidIndex);
    if (*index == type.sets.size() && type.sets.size() >= limit)
        return Refusal(request, kNoRoom);
    if (*index < type.sets.size() && type.sets[*index].lock != 0)
        return Refusal(request, kSetLocked);
    if (WapVersion() == 1)
        return WriteSetVersionOne(request, type, *index);

    WapPhoneSet set;
    std::size_t at = 3;
    auto name = data.Packed(at);
    const auto lock = data.U8(at);
    ++at;
    auto homepage = data.Packed(at);
    const auto count = data.U8(at + 3);
    if (!name || !lock || !homepage || !count || *lock == 1 || *lock > 2 || data.U8(at + 2) > 5u)
        return Refusal(request, kInvalidData);
    set.name = std::move(*name);
    set.homepage = std::move(*homepage);
    set.connectionType = *data.U8(at);
    set.security = *data.U8(at + 1);
    set.bearer = *data.U8(at + 2);
    set.lock = *lock;
    at = (at + 4 + 3) & ~std::size_t{3};
    for (int i = 0; i < *count; ++i) {
        const auto block = data.Block(at);
        if (!block || !ParseSubBlock(*block, set, WapVersion()))
            return Refusal(request, kInvalidData);
        at += block->Size();
    }
    if (*index == type.sets.size())
        type.sets.push_back(std::move(set));
    else
        type.sets[*index] = std::move(set);
    return Done(request);
}

Frame WapConnectionServer::WriteSetVersionOne(const Frame& request, WapSettingsOfType& type, BYTE index)
{
    const Data data(request);
    std::size_t at = 3;
    auto name = data.Packed(at);
    auto homepage = data.Packed(at);
    const auto fields = data.Big(at, 4);
    if (!name || !homepage || !fields || *data.U8(at) > 1)
        return Refusal(request, kInvalidData);
    const BYTE connectionType = *data.U8(at);
    const BYTE record = *data.U8(at + 1 + connectionType);
    const auto active = FromRecordNumber(record);
    const auto bearer = active ? RecordBearer(active->bearer) : std::nullopt;
    if (!bearer || active->set != index || record != RecordNumber(active->bearer, index, connectionType))
        return Refusal(request, kInvalidData);
    WapPhoneSet set;
    set.name = std::move(*name);
    set.homepage = std::move(*homepage);
    set.connectionType = connectionType;
    set.bearer = *bearer;
    set.security = *data.U8(at + 3);
    if (index == type.sets.size())
        type.sets.push_back(std::move(set));
    else
        type.sets[index] = std::move(set);
    return Done(request);
}

Frame WapConnectionServer::ReadBearer(const Frame& request)
{
    const auto number = Data(request).U8(2);
    if (WapVersion() != 1 || !number)
        return Refusal(request, kInvalidData);
    BYTE bearer = 0;
    const WapPhoneSet* set = SetOfRecord(Current(), *number, bearer);
    if (!set)
        return Refusal(request, kInvalidIndex);
    Frame body = {*number, static_cast<BYTE>(bearer - 1)};
    const auto csd = [&](const WapCsdData& data) {
        body.insert(body.end(), {data.authorization, data.callType, data.callType == 1 ? BYTE{1} : data.speed,
                                 data.callType == 1 ? data.speed : BYTE{1}});
        for (const std::u16string* text : {&data.destination, &data.gateway, &data.user, &data.password})
            AppendPacked(body, *text);
    };
    if (bearer == 1 && set->sms) {
        AppendPacked(body, set->sms->destination);
        AppendPacked(body, set->sms->gateway);
    } else if (bearer == 2 && set->csd) {
        csd(*set->csd);
    } else if (bearer == 3 && set->ussd) {
        body.push_back(set->ussd->destinationType);
        AppendPacked(body, set->ussd->destination);
        AppendPacked(body, set->ussd->gateway);
    } else if (bearer == 4 && set->gprs) {
        body.insert(body.end(), {set->gprs->authorization, set->gprs->contextType});
        for (const std::u16string* text : {&set->gprs->accessPoint, &set->gprs->ipAddress, &set->gprs->user, &set->gprs->password})
            AppendPacked(body, *text);
    } else {
        return Refusal(request, kInvalidIndex);
    }
    return Done(request, body);
}

Frame WapConnectionServer::WriteBearer(const Frame& request)
{
    const Data data(request);
    const auto number = data.U8(2);
    const auto bearerId = data.U8(4);
    if (WapVersion() != 1 || !bearerId || data.U8(3) != 2u)
        return Refusal(request, kInvalidData);
    BYTE bearer = 0;
    WapPhoneSet* set = SetOfRecord(Current(), *number, bearer);
    if (!set)
        return Refusal(request, kInvalidIndex);
    if (bearer != *bearerId + 1)
        return Refusal(request, kInvalidData);
    std::size_t at = 5;
    const auto texts = [&](std::initializer_list<std::u16string*> targets) {
        for (std::u16string* target : targets) {
            auto text = data.Packed(at);
            if (!text)
                return false;
            *target = std::move(*text);
        }
        return true;
    };
    switch (bearer) {
    case 1: {
        WapSmsData sms;
        if (!texts({&sms.destination, &sms.gateway}))
            return Refusal(request, kInvalidData);
        set->sms = std::move(sms);
        break;
    }
    case 2: {
        WapCsdData csd;
        const auto pair = data.Big(7, 2);
        if (!pair || *data.U8(6) > 1)
            return Refusal(request, kInvalidData);
        csd.authorization = *data.U8(5);
        csd.callType = *data.U8(6);
        csd.speed = csd.callType == 1 ? *data.U8(8) : *data.U8(7);
        at = 9;
        if (!texts({&csd.destination, &csd.gateway, &csd.user, &csd.password}))
            return Refusal(request, kInvalidData);
        set->csd = std::move(csd);
        break;
    }
    case 3: {
        WapUssdData ussd;
        const auto type = data.U8(5);
        at = 6;
        if (!type || !texts({&ussd.destination, &ussd.gateway}))
            return Refusal(request, kInvalidData);
        ussd.destinationType = *type;
        set->ussd = std::move(ussd);
        break;
    }
    default: {
        WapGprsData gprs;
        const auto context = data.U8(6);
        at = 7;
        if (!context || !texts({&gprs.accessPoint, &gprs.ipAddress, &gprs.user, &gprs.password}))
            return Refusal(request, kInvalidData);
        gprs.authorization = *data.U8(5);
        gprs.contextType = *context;
        set->gprs = std::move(gprs);
        break;
    }
    }
    return Done(request);
}

Frame WapConnectionServer::SetLock(const Frame& request, BYTE id)
{
    const auto index = Data(request).U8(2);
    WapSettingsOfType& type = Current();
    if (WapVersion() < 2 || !index)
        return Refusal(request, kInvalidData);
    // Unlocking the place of a set yet to be written is nothing to do.
    if (id == request::kUnlockSet && *index >= type.sets.size())
        return Done(request);
    if (*index >= type.sets.size())
        return Refusal(request, kInvalidIndex);
    type.sets[*index].lock = id == request::kLockSet ? 1 : 0;
    return Done(request);
}

// --- bookmarks -------------------------------------------------------------------------------

Frame WapConnectionServer::ReadBookmark(const Frame& request)
{
    const auto index = Data(request).U16(2);
    if (WapVersion() == 0 || !index)
        return Refusal(request, WapVersion() == 0 ? kInvalidIndex : kInvalidData);
    if (*index >= m_state.bookmarks.size())
        return Refusal(request, kInvalidIndex);
    const WapPhoneBookmark& bookmark = m_state.bookmarks[*index];
    Frame body;
    wire::AppendBig(body, bookmark.id, 2);
    const bool flags = WapVersion() >= 2;
    if (flags)
        body.push_back(bookmark.goToMenu);
    AppendPacked(body, bookmark.name);
    if (flags)
        body.push_back(0);
    AppendPacked(body, bookmark.url);
    if (flags)
        body.push_back(bookmark.locked ? 1 : 0);
    return Done(request, body);
}

Frame WapConnectionServer::WriteBookmark(const Frame& request)
{
    const Data data(request);
    const bool flags = WapVersion() >= 2;
    const auto id = data.U16(2);
    std::size_t at = 4;
    const auto goToMenu = flags ? data.U8(at++) : std::optional<BYTE>(0);
    auto name = data.Packed(at);
    if (flags)
        ++at;
    auto url = data.Packed(at);
    if (WapVersion() == 0 || !id || !goToMenu || !name || !url || *goToMenu > 1)
        return Refusal(request, kInvalidData);
    auto& bookmarks = m_state.bookmarks;
    auto found = std::ranges::find(bookmarks, *id, &WapPhoneBookmark::id);
    if (*id == kNewBookmark) {
        if (bookmarks.size() >= kMaxBookmarks)
            return Refusal(request, kNoRoom);
        WORD next = 1;
        for (const WapPhoneBookmark& bookmark : bookmarks)
            next = std::max<WORD>(next, static_cast<WORD>(bookmark.id + 1));
        found = bookmarks.insert(bookmarks.end(), WapPhoneBookmark{next});
    } else if (found == bookmarks.end()) {
        return Refusal(request, kInvalidIndex);
    } else if (found->locked) {
        return Refusal(request, kBookmarkLocked);
    }
    found->name = std::move(*name);
    found->url = std::move(*url);
    found->goToMenu = *goToMenu;
    Frame body = {0, 0};
    wire::AppendBig(body, found->id, 2);
    return Done(request, body);
}

Frame WapConnectionServer::BookmarkById(const Frame& request, BYTE id)
{
    const auto location = Data(request).U16(2);
    if (!location || (id != request::kDeleteBookmark && WapVersion() < 2))
        return Refusal(request, kInvalidData);
    auto& bookmarks = m_state.bookmarks;
    const auto found = std::ranges::find(bookmarks, *location, &WapPhoneBookmark::id);
    if (found == bookmarks.end())
        return Refusal(request, kInvalidIndex);
    if (id == request::kDeleteBookmark) {
        if (found->locked)
            return Refusal(request, kBookmarkLocked);
        bookmarks.erase(found);
    } else {
        found->locked = id == request::kLockBookmark;
    }
    return Done(request);
}

// --- application blocks -------------------------------------------------------------------------

Frame WapConnectionServer::ReadApplication(const Frame& request)
{
    const Data data(request);
    const auto index = data.U8(2);
    WapSettingsOfType& type = Current();
    if (!index || data.U8(3) != 1u || data.U8(4) != kProtocolBlock || WapVersion() < 2)
        return Refusal(request, kInvalidData);
    if (*index >= type.sets.size())
        return Refusal(request, kInvalidIndex);
    const auto& application = type.sets[*index].application;
    if (!application || WapVersion() < 7)
        return Refusal(request, kNoRoom);
    Frame body = {*index, application->count};
    body.insert(body.end(), application->bytes.begin(), application->bytes.end());
    return Done(request, body);
}

Frame WapConnectionServer::WriteApplication(const Frame& request)
{
    const Data data(request);
    const auto index = data.U8(2);
    const auto count = data.U8(3);
    WapSettingsOfType& type = Current();
    if (!count || WapVersion() < 7)
        return Refusal(request, kInvalidData);
    if (*index >= type.sets.size())
        return Refusal(request, kInvalidIndex);
    // The block is the protocol sub-block and what follows it, as long as its length says.
    const auto length = data.U16(6);
    if (data.U8(4) != kProtocolBlock || !length || *length < 4 || 4 + std::size_t{*length} != data.Size())
        return Refusal(request, kInvalidData);
    const auto bytes = data.Bytes().subspan(4);
    type.sets[*index].application = WapApplicationBlock{*count, {bytes.begin(), bytes.end()}};
    return Done(request);
}

// --- state ------------------------------------------------------------------------------------

WapConnectionState WapConnectionServer::State() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void WapConnectionServer::SetState(WapConnectionState state)
{
    std::lock_guard lock(m_mutex);
    m_state = std::move(state);
}

void WapConnectionServer::SetServerVersion(BYTE version)
{
    std::lock_guard lock(m_mutex);
    m_state.serverVersion = version;
}

void WapConnectionServer::ForceStatus(BYTE requestId, std::optional<BYTE> status)
{
    std::lock_guard lock(m_mutex);
    m_forced.Set(requestId, status);
}

// --- the profile section -----------------------------------------------------------------------

namespace {

using namespace xml;

// The demo's application blocks, laid out as the demo "wap_app_mappings.ini" assigns the
// identifiers to their fields: a protocol sub-block (its length the whole block's) and the
// nested sub-blocks after it.
class ApplicationBlock {
public:
    explicit ApplicationBlock(BYTE code, std::array<std::u16string, 5> texts) : m_code(code), m_texts(std::move(texts)) {}

    ApplicationBlock& Address(BYTE value, const std::u16string& text, WORD number)
    {
        const std::size_t start = Open(m_nested, 0x0F);
        m_nested.insert(m_nested.end(), {value, static_cast<BYTE>(text.size()), static_cast<BYTE>(number != 0), 0});
        ucs2::Append(m_nested, text);
        if (number != 0)
            wire::AppendBig(m_nested, number, 2);
        Close(m_nested, start);
        ++m_addresses;
        return *this;
    }
    // `list` makes text 7 a packed list (Wireless Village): each item's count and characters.
    ApplicationBlock& Authentication(BYTE value, const std::u16string& user, const std::u16string& password,
                                     const std::vector<std::u16string>& list = {})
    {
        Frame packed;
        for (const std::u16string& item : list) {
            wire::AppendBig(packed, static_cast<DWORD>(item.size()), 2);
            ucs2::Append(packed, item);
        }
        const std::size_t start = Open(m_nested, 0x10);
        m_nested.insert(m_nested.end(), {value, 7, 7, 7, 7, static_cast<BYTE>(user.size()),
                                         static_cast<BYTE>(password.size()), static_cast<BYTE>(packed.size() / 2)});
        ucs2::Append(m_nested, user);
        ucs2::Append(m_nested, password);
        m_nested.insert(m_nested.end(), packed.begin(), packed.end());
        Close(m_nested, start);
        ++m_authentications;
        return *this;
    }
    ApplicationBlock& Resource(const std::u16string& database, const std::u16string& contentType)
    {
        const std::size_t start = Open(m_nested, 0x11);
        m_nested.insert(m_nested.end(), {7, 7, 7, 7, static_cast<BYTE>(database.size()), 0,
                                         static_cast<BYTE>(contentType.size()), 0, 0, 0, 1, 0});
        ucs2::Append(m_nested, database);
        ucs2::Append(m_nested, contentType);
        Close(m_nested, start);
        ++m_resources;
        return *this;
    }
    ApplicationBlock& Parameters(const std::u16string& text)
    {
        const std::size_t start = Open(m_nested, 0x14);
        wire::AppendBig(m_nested, static_cast<DWORD>(text.size()), 2);
        ucs2::Append(m_nested, text);
        Close(m_nested, start);
        ++m_parameters;
        return *this;
    }
    WapApplicationBlock Done() const
    {
        Frame block;
        const std::size_t start = Open(block, kProtocolBlock);
        block.push_back(m_code);
        for (const std::u16string& text : m_texts)
            block.push_back(static_cast<BYTE>(text.size()));
        block.insert(block.end(), {m_addresses, m_authentications, m_resources,
                                   static_cast<BYTE>(m_addresses + m_authentications + m_resources + m_parameters)});
        for (const std::u16string& text : m_texts)
            ucs2::Append(block, text);
        Close(block, start);
        block.insert(block.end(), m_nested.begin(), m_nested.end());
        block[2] = static_cast<BYTE>(block.size() >> 8);
        block[3] = static_cast<BYTE>(block.size());
        return {1, block};
    }

private:
    BYTE m_code;
    std::array<std::u16string, 5> m_texts;
    Frame m_nested;
    BYTE m_addresses = 0, m_authentications = 0, m_resources = 0, m_parameters = 0;
};

WapPhoneSet GprsSet(std::u16string name, std::u16string homepage, std::u16string accessPoint)
{
    WapPhoneSet set;
    set.name = std::move(name);
    set.homepage = std::move(homepage);
    set.connectionType = 1;
    set.bearer = kBearerGprs;
    set.gprs = WapGprsData{0, 1, 1, std::move(accessPoint), u"", u"", u""};
    return set;
}

WapPhoneSet ApplicationSet(std::u16string name, WapApplicationBlock block)
{
    WapPhoneSet set = GprsSet(std::move(name), u"", u"internet.operator");
    set.application = std::move(block);
    return set;
}

WapConnectionState DemoConnection()
{
    WapConnectionState demo;
    WapSettingsOfType& wap = demo.types[0];
    wap.activeSet = 1;
    wap.lockedSetsHidden = true;
    WapPhoneSet internet = GprsSet(u"Operator Internet", u"http://wap.operator.example/", u"wap.operator");
    internet.gprs->user = u"wap";
    internet.gprs->password = u"wap";
    internet.sms = WapSmsData{u"+358401111", u"+358402222"};
    internet.proxies = WapProxiesData{1, 8080, 9201, u"10.11.12.13", u"10.11.12.14"};
    WapProxyDataData data;
    data.enable = 1;
    for (BYTE i = 0; i < 4; ++i)
        data.entries[i] = {static_cast<BYTE>(i + 1), static_cast<WORD>(9200 + i), i, 1, static_cast<BYTE>(i % 2),
                           u"10.0.0." + std::u16string(1, static_cast<char16_t>(u'1' + i))};
    data.terminalAuthorization = 2;
    data.proxyAuthorization = 3;
    data.terminalUser = u"terminal";
    data.terminalPassword = u"secret";
    data.proxyUser = u"proxy";
    data.proxyPassword = u"pass";
    internet.proxyData = data;
    internet.dns = WapDnsData{u"10.0.0.53", u"10.0.0.54"};

    WapPhoneSet dataCall;  // a locked set over a data call
    dataCall.name = u"Operator Data";
    dataCall.homepage = u"http://data.operator.example/";
    dataCall.security = 1;
    dataCall.bearer = kBearerCsd;
    dataCall.lock = 1;
    dataCall.csd = WapCsdData{1, 1, 3, 1, 1, u"+35840999", u"10.1.1.1", u"user", u"pw"};
    dataCall.tdma = WapCsdData{0, 0, 1, 0, 0, u"+1555", u"10.2.2.2", u"t", u"p"};

    WapPhoneSet provisioned;  // bootstrapped over the air
    provisioned.name = u"Provisioned";
    provisioned.homepage = u"http://prov.example/";
    provisioned.connectionType = 1;
    provisioned.security = 1;
    provisioned.bearer = kBearerGuts;
    provisioned.lock = 2;
    provisioned.ussd = WapUssdData{1, u"*100#", u"ussdgw"};
    provisioned.guts = true;
    wap.sets = {internet, dataCall, provisioned};

    WapSettingsOfType& mms = demo.types[1];
    WapPhoneSet mmsSet = GprsSet(u"Operator MMS", u"http://mms.operator.example/", u"mms.operator");
    mmsSet.proxies = WapProxiesData{1, 8080, 8081, u"10.20.0.1", u""};
    WapPhoneSet mmsData;
    mmsData.name = u"MMS over data";
    mmsData.homepage = u"http://mms.operator.example/";
    mmsData.bearer = kBearerCsd;
    mmsData.csd = WapCsdData{0, 0, 0, 0, 0, u"+35840888", u"10.1.1.2", u"", u""};
    mms.sets = {mmsSet, mmsData};

    demo.types[3].sets = {ApplicationSet(u"Operator Sync", ApplicationBlock(3, {u"Operator Sync"})
                                                              .Address(0, u"http://sync.operator.example/sync", 0)
                                                              .Authentication(0, u"syncuser", u"syncpass")
                                                              .Resource(u"./contacts", u"text/x-vcard")
                                                              .Resource(u"./calendar", u"text/x-vcalendar")
                                                              .Resource(u"./notes", u"text/plain")
                                                              .Parameters(u"DATABASES=10100000;")
                                                              .Done())};
    demo.types[4].sets = {ApplicationSet(u"Operator IM", ApplicationBlock(2, {u"Operator IM", u"Operator"})
                                                            .Address(0, u"http://im.operator.example/", 0)
                                                            .Authentication(0, u"imuser", u"impass", {u"logo", u"theme"})
                                                            .Done())};
    demo.types[5].sets = {ApplicationSet(u"Operator PoC", ApplicationBlock(8, {u"http://poc.operator.example/"})
                                                             .Address(0, u"poc.operator.example", 0)
                                                             .Authentication(0, u"alice@poc.example", u"pocpass")
                                                             .Parameters(u"Alice")
                                                             .Done())};
    demo.types[6].sets = {ApplicationSet(u"Operator Video",
                                         ApplicationBlock(9, {}).Parameters(u"MINUDPPORT=6970;MAXUDPPORT=32000;").Done())};
    demo.types[7].sets = {ApplicationSet(u"Work mail", ApplicationBlock(10, {u"Work mail"})
                                                          .Address(0, u"pop.mail.example", 110)
                                                          .Authentication(13, u"popuser", u"poppass")
                                                          .Parameters(u"RETRIEVE=20;TYPE=POP3;")
                                                          .Done())};
    demo.types[8].sets = {ApplicationSet(u"Office mail", ApplicationBlock(11, {u"Office mail"})
                                                            .Address(0, u"imap.mail.example", 143)
                                                            .Authentication(0, u"imapuser", u"imappass")
                                                            .Parameters(u"RETRIEVE=50;METHOD=LATEST-UNREAD;")
                                                            .Done())};
    demo.types[9].sets = {ApplicationSet(
        u"Work mail", ApplicationBlock(12, {u"Work mail"})
                          .Address(0, u"smtp.mail.example", 25)
                          .Authentication(10, u"smtpuser", u"smtppass")
                          .Parameters(u"FROM=\"Alice Example\" <alice@mail.example>;REPLYTO=alice@mail.example;"
                                      u"SIGNATURE=Best regards;SIGNATURE-INCLUDED=ON;")
                          .Done())};

    demo.bookmarks = {{1, u"Operator home", u"http://wap.operator.example/", 1, false},
                      {2, u"News", u"http://news.example/mobile", 0, true},
                      {3, u"Weather", u"http://weather.example/?q=a&b=\"c\"", 0, false},
                      {4, u"Caf\u00E9", u"http://cafe.example/", 1, false}};
    return demo;
}

// The attributes of the profile's elements: bytes, words and texts by name.
template <class T>
T NumberOr(const xmlNode* element, const char* name, T otherwise = 0)
{
    return Attribute(element, name) ? NumberAttribute<T>(element, name) : otherwise;
}
std::u16string TextAttribute(const xmlNode* element, const char* name)
{
    return platform::utf8_to_wide(Attribute(element, name).value_or(""));
}
void Put(xmlNode* element, const char* name, const std::u16string& text)
{
    Writer::Attribute(element, name, platform::wide_to_utf8(text));
}
void Put(xmlNode* element, const char* name, DWORD number) { Writer::Attribute(element, name, std::to_string(number)); }

// The attributes of a part of a set: a text (at most 255 characters, as the messages carry
// them), a byte or a 16-bit number, by name.
template <class T>
struct Attr {
    const char* name;
    std::variant<std::u16string T::*, BYTE T::*, WORD T::*> member;
};

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

template <class T, std::size_t N>
void ReadAttributes(const xmlNode* element, T& part, const Attr<T> (&attributes)[N])
{
    for (const Attr<T>& attribute : attributes)
        std::visit(Overloaded{[&](std::u16string T::*text) {
                                  part.*text = TextAttribute(element, attribute.name);
                                  if ((part.*text).size() > 255)
                                      Fail(Name(element) + " " + attribute.name + ": more than 255 characters" + Where(element));
                              },
                              [&](BYTE T::*value) { part.*value = NumberOr<BYTE>(element, attribute.name); },
                              [&](WORD T::*value) { part.*value = NumberOr<WORD>(element, attribute.name); }},
                   attribute.member);
}

template <class T, std::size_t N>
void WriteAttributes(xmlNode* element, const T& part, const Attr<T> (&attributes)[N])
{
    for (const Attr<T>& attribute : attributes)
        std::visit(Overloaded{[&](std::u16string T::*text) { Put(element, attribute.name, part.*text); },
                              [&](auto T::*value) { Put(element, attribute.name, part.*value); }},
                   attribute.member);
}

const Attr<WapPhoneSet> kSetAttributes[] = {{"Name", &WapPhoneSet::name},
                                            {"Homepage", &WapPhoneSet::homepage},
                                            {"ConnectionType", &WapPhoneSet::connectionType},
                                            {"Security", &WapPhoneSet::security},
                                            {"Bearer", &WapPhoneSet::bearer},
                                            {"Lock", &WapPhoneSet::lock}};
const Attr<WapSmsData> kSmsAttributes[] = {{"Destination", &WapSmsData::destination}, {"Gateway", &WapSmsData::gateway}};
const Attr<WapCsdData> kCsdAttributes[] = {
    {"Authorization", &WapCsdData::authorization}, {"CallType", &WapCsdData::callType},
    {"Speed", &WapCsdData::speed},                 {"Login", &WapCsdData::login},
    {"PostDial", &WapCsdData::postDial},           {"Destination", &WapCsdData::destination},
    {"Gateway", &WapCsdData::gateway},             {"User", &WapCsdData::user},
    {"Password", &WapCsdData::password}};
const Attr<WapUssdData> kUssdAttributes[] = {{"DestinationType", &WapUssdData::destinationType},
                                             {"Destination", &WapUssdData::destination},
                                             {"Gateway", &WapUssdData::gateway}};
const Attr<WapGprsData> kGprsAttributes[] = {
    {"Authorization", &WapGprsData::authorization}, {"ContextType", &WapGprsData::contextType},
    {"Login", &WapGprsData::login},                 {"AccessPoint", &WapGprsData::accessPoint},
    {"IpAddress", &WapGprsData::ipAddress},         {"User", &WapGprsData::user},
    {"Password", &WapGprsData::password}};
const Attr<WapProxiesData> kProxiesAttributes[] = {
    {"Enabled", &WapProxiesData::enabled}, {"PrimaryPort", &WapProxiesData::primaryPort},
    {"SecondaryPort", &WapProxiesData::secondaryPort}, {"Primary", &WapProxiesData::primary},
    {"Secondary", &WapProxiesData::secondary}};
const Attr<WapProxyDataData> kProxyDataAttributes[] = {
    {"Enable", &WapProxyDataData::enable},
    {"TerminalAuthorization", &WapProxyDataData::terminalAuthorization},
    {"ProxyAuthorization", &WapProxyDataData::proxyAuthorization},
    {"TerminalUser", &WapProxyDataData::terminalUser},
    {"TerminalPassword", &WapProxyDataData::terminalPassword},
    {"ProxyUser", &WapProxyDataData::proxyUser},
    {"ProxyPassword", &WapProxyDataData::proxyPassword}};
const Attr<WapProxyEntryData> kProxyAttributes[] = {
    {"Id", &WapProxyEntryData::id},     {"Port", &WapProxyEntryData::port}, {"AddressType", &WapProxyEntryData::addressType},
    {"Push", &WapProxyEntryData::push}, {"Pull", &WapProxyEntryData::pull}, {"Address", &WapProxyEntryData::address}};
const Attr<WapDnsData> kDnsAttributes[] = {{"Primary", &WapDnsData::primary}, {"Secondary", &WapDnsData::secondary}};
const Attr<WapPhoneBookmark> kBookmarkAttributes[] = {{"Id", &WapPhoneBookmark::id},
                                                      {"Name", &WapPhoneBookmark::name},
                                                      {"Url", &WapPhoneBookmark::url},
                                                      {"GoToMenu", &WapPhoneBookmark::goToMenu}};

// Each optional part of a set: its element and attributes, read and written the same way.
template <class Visit>
void ForEachPart(Visit&& visit)
{
    visit("Sms", &WapPhoneSet::sms, kSmsAttributes);
    visit("GsmData", &WapPhoneSet::csd, kCsdAttributes);
    visit("Ussd", &WapPhoneSet::ussd, kUssdAttributes);
    visit("Gprs", &WapPhoneSet::gprs, kGprsAttributes);
    visit("TdmaData", &WapPhoneSet::tdma, kCsdAttributes);
    visit("Proxies", &WapPhoneSet::proxies, kProxiesAttributes);
    visit("ProxyData", &WapPhoneSet::proxyData, kProxyDataAttributes);
    visit("Dns", &WapPhoneSet::dns, kDnsAttributes);
}

void ParseProxyEntries(xmlNode* part, WapProxyDataData& data)
{
    std::size_t entry = 0;
    for (xmlNode* proxy : Elements(part)) {
        if (Name(proxy) != "Proxy" || entry == data.entries.size())
            Fail("ProxyData holds at most four Proxy elements" + Where(proxy));
        ReadAttributes(proxy, data.entries[entry++], kProxyAttributes);
    }
}

WapPhoneSet ParseSet(xmlNode* element)
{
    WapPhoneSet set;
    ReadAttributes(element, set, kSetAttributes);
    if (set.bearer > 5 || set.lock > 2 || set.connectionType > 1)
        Fail("Set: Bearer 0 to 5, Lock 0 to 2, ConnectionType 0 or 1" + Where(element));
    std::vector<std::string> seen;
    for (xmlNode* part : Elements(element)) {
        TakeOnce(seen, part);
        const std::string name = Name(part);
        bool known = false;
        ForEachPart([&](const char* partName, auto member, const auto& attributes) {
            if (name != partName)
                return;
            known = true;
            ReadAttributes(part, (set.*member).emplace(), attributes);
        });
        if (name == "ProxyData")
            ParseProxyEntries(part, *set.proxyData);
        else if (name == "Guts")
            set.guts = true;
        else if (name == "Application")
            set.application = WapApplicationBlock{NumberOr<BYTE>(part, "Count", 1), HexBytes(TextOf(part), "Application" + Where(part))};
        else if (!known)
            Fail("unknown element " + name + " in Set" + Where(part));
    }
    for (const auto* csd : {&set.csd, &set.tdma})
        if (*csd && (*csd)->callType > 1)
            Fail("Set: a CallType of 0 or 1" + Where(element));
    if (set.proxies)
        for (const std::u16string* text : {&set.proxies->primary, &set.proxies->secondary})
            if (std::ranges::any_of(*text, [](char16_t c) { return c > 0xFF; }))
                Fail("Proxies: a proxy of 8-bit characters" + Where(element));
    if (const auto& block = set.application;
        block && (block->bytes.size() < 4 || block->bytes[0] != kProtocolBlock ||
                  (std::size_t{block->bytes[2]} << 8 | block->bytes[3]) != block->bytes.size()))
        Fail("Application: a protocol sub-block (0E) whose length is the whole block's" + Where(element));
    return set;
}

void FormatSet(Writer& out, xmlNode* parent, const WapPhoneSet& set)
{
    xmlNode* element = out.Element(parent, "Set");
    WriteAttributes(element, set, kSetAttributes);
    ForEachPart([&](const char* partName, auto member, const auto& attributes) {
        if (!(set.*member))
            return;
        xmlNode* part = out.Element(element, partName);
        WriteAttributes(part, *(set.*member), attributes);
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(*(set.*member))>, WapProxyDataData>)
            for (const WapProxyEntryData& entry : set.proxyData->entries)
                WriteAttributes(out.Element(part, "Proxy"), entry, kProxyAttributes);
    });
    if (set.guts)
        out.Element(element, "Guts");
    if (set.application)
        Put(out.TextElement(element, "Application", HexText(set.application->bytes)), "Count", set.application->count);
}

class WapProfileSection final : public SectionOf<WapConnectionSection> {
    WapConnectionSection DemoState() const override
    {
        WapConnectionSection demo;
        demo.state = DemoConnection();
        return demo;
    }
    WapConnectionSection BlankState() const override { return {}; }

    void ParseState(xmlNode* section, WapConnectionSection& parsed) const override
    {
        WapConnectionState& state = parsed.state;
        state.serverVersion = NumberOr<BYTE>(section, "ServerVersion", WapConnectionServer::kHighestVersion);
        if (state.serverVersion > WapConnectionServer::kHighestVersion)
            Fail("WapConnection ServerVersion: 0 to 7" + Where(section));
        std::vector<std::string> seen;
        for (xmlNode* element : Elements(section)) {
            const std::string name = xml::Name(element);
            if (name == "Settings") {
                const BYTE type = KeyOnce<BYTE>(seen, element, "Type");
                if (!WapConnectionServer::IsSetType(type))
                    Fail("Settings Type: 0, 1 or 3 to 9" + Where(element));
                WapSettingsOfType& settings = state.types[type];
                settings.activeSet = NumberOr<BYTE>(element, "ActiveSet");
                settings.lockedSetsHidden = NumberOr<BYTE>(element, "LockedSetsHidden") != 0;
                for (xmlNode* set : Elements(element)) {
                    if (xml::Name(set) != "Set")
                        Fail("unknown element " + xml::Name(set) + " in Settings" + Where(set));
                    settings.sets.push_back(ParseSet(set));
                }
                if (settings.sets.size() > WapConnectionServer::kMaxSets)
                    Fail("Settings: at most 20 sets" + Where(element));
            } else if (name == "Bookmark") {
                KeyOnce<WORD>(seen, element, "Id");
                WapPhoneBookmark bookmark;
                ReadAttributes(element, bookmark, kBookmarkAttributes);
                bookmark.locked = NumberOr<BYTE>(element, "Locked") != 0;
                if (bookmark.id == 0 || bookmark.id == kNewBookmark || bookmark.goToMenu > 1)
                    Fail("Bookmark: an Id of 1 to 65534 and GoToMenu 0 or 1" + Where(element));
                state.bookmarks.push_back(std::move(bookmark));
            } else {
                Fail("unknown element " + name + " in WapConnection" + Where(element));
            }
        }
        if (state.bookmarks.size() > WapConnectionServer::kMaxBookmarks)
            Fail("WapConnection: at most 30 bookmarks" + Where(section));
    }

    void FormatState(Writer& out, const WapConnectionSection& written) const override
    {
        if (written == WapConnectionSection{})
            return;
        const WapConnectionState& state = written.state;
        xmlNode* section = out.Element(out.Root(), WapConnectionSection::kName);
        Put(section, "ServerVersion", state.serverVersion);
        for (const auto& [type, settings] : state.types) {
            if (settings == WapSettingsOfType{})
                continue;
            xmlNode* element = out.Element(section, "Settings");
            Put(element, "Type", type);
            Put(element, "ActiveSet", settings.activeSet);
            Put(element, "LockedSetsHidden", settings.lockedSetsHidden ? 1 : 0);
            for (const WapPhoneSet& set : settings.sets)
                FormatSet(out, element, set);
        }
        for (const WapPhoneBookmark& bookmark : state.bookmarks) {
            xmlNode* element = out.Element(section, "Bookmark");
            WriteAttributes(element, bookmark, kBookmarkAttributes);
            Put(element, "Locked", bookmark.locked ? 1 : 0);
        }
    }

    void BuildState(const WapConnectionSection& state, PhoneParts& parts) const override
    {
        parts.phone.AddServer(std::make_unique<WapConnectionServer>(state.state));
    }

    void ReadState(PhoneParts& parts, WapConnectionSection& state) const override
    {
        if (auto* server = dynamic_cast<WapConnectionServer*>(parts.phone.FindServer(WapConnectionServer::kResource)))
            state.state = server->State();
    }
};

[[maybe_unused]] const bool kRegistered = RegisterSection(std::make_unique<WapProfileSection>(), 88);

}  // namespace

}  // namespace phone
