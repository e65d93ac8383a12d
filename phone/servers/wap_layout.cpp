/*
 * Turns the parts of a set into framed sub-blocks and back, and maps version-1 bearers to record
 * numbers. Writing opens a sub-block, appends its content and closes it, which fills in the
 * length; nested sub-blocks close before their parent. Reading takes one bounded sub-block and
 * picks fields at fixed offsets that mirror the writer's, so a change to one side needs the same
 * change to the other. The server version decides which fields carry a value and whether DNS
 * exists. A sub-block that fails to parse leaves the set as it was.
 */
#include "phone/servers/wap_layout.h"

namespace phone::wap_layout {

namespace {

// Sub-block ids.
constexpr BYTE kSms = 0, kCsd = 1, kUssd = 2, kGprs = 3, kTdma = 4, kGuts = 5, kProxies = 6, kProxyData = 7,
               kProxyEntry = 8, kCredentials = 9, kDns = 0x15, kDnsAddress = 0x16;
// Lies above the record numbers in use (0 to 49), so FromRecordNumber gives nothing for it.
constexpr BYTE kNoRecord = 0xFF;

}  // namespace

// The count is one byte, so the text must have at most 255 characters, the limit ReadAttributes
// puts on profile texts.
void AppendPacked(Frame& body, const std::u16string& text)
{
    body.push_back(static_cast<BYTE>(text.size()));
    ucs2::Append(body, text);
}

// The two zero bytes hold the place of the length until Close is called with the returned offset.
// An offset is used because a pointer or iterator into the frame could be invalidated as it grows.
std::size_t Open(Frame& body, BYTE id, BYTE second)
{
    const std::size_t start = body.size();
    body.insert(body.end(), {id, second, 0, 0});
    return start;
}
// Padding comes first, so the stored length covers the header, the content and the fill, and a
// reader can step to the next sub-block by adding it. The length is 16-bit and big-endian.
void Close(Frame& body, std::size_t start)
{
    ucs2::Align(body, 4 - start % 4);
    const std::size_t length = body.size() - start;
    body[start + 2] = static_cast<BYTE>(length >> 8);
    body[start + 3] = static_cast<BYTE>(length);
}

// Bearers 1, 2 and 5 are interleaved in threes from 0, bearer 3 starts at 30 and bearer 4 at 40.
// Set 2 with variant 1 gives r = 5, so its numbers are 15, 16 and 17 for bearers 1, 2 and 5, then
// 35 and 45. The ranges stay apart as long as r is below 10.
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

// The inverse of RecordNumber, except that the variant is dropped: 16 / 3 / 2 gives set 2 and 16 %
// 3 = 1 gives bearer 2, and 13, the same bearer with variant 0, gives the same record. The set may
// not exist in the phone, so the caller has to check it.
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

// The TDMA bearer (4) has no version-1 counterpart and maps to 0, as does a number past the table.
BYTE VersionOneBearer(BYTE bearer)
{
    constexpr BYTE kBearers[] = {1, 2, 3, 4, 0, 5};
    return bearer < std::size(kBearers) ? kBearers[bearer] : 0;
}
// Refuses 0, which VersionOneBearer uses for "none", so that it cannot be taken for a real bearer.
std::optional<BYTE> RecordBearer(BYTE versionOneBearer)
{
    constexpr BYTE kBearers[] = {0, kBearerSms, kBearerCsd, kBearerUssd, kBearerGprs, kBearerGuts};
    if (versionOneBearer == 0 || versionOneBearer >= std::size(kBearers))
        return std::nullopt;
    return kBearers[versionOneBearer];
}

// Goes by the parts present, not by the set's chosen bearer, and lists them in ascending order. A
// TDMA part adds nothing.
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

namespace {

// Serves both the GSM and the TDMA data call, which differ in their id alone.
void AppendCsd(Frame& body, BYTE id, const WapCsdData& csd, BYTE version)
{
    const std::size_t start = Open(body, id);
    const bool isdn = csd.callType == 1;
    // The speed has two places, one for each call type, and the unused one holds 1. Call type 1
    // with speed 3 writes 1, 3; call type 0 with speed 3 writes 3, 1. ParseCsd picks the place by
    // the call type.
    body.insert(body.end(), {csd.authorization, csd.callType, isdn ? BYTE{1} : csd.speed, isdn ? csd.speed : BYTE{1},
                             csd.login});
    AppendPacked(body, csd.destination);
    // Takes the place of the zero byte that stands between the other texts. Below version 5 it is
    // still written, as 0, so the texts after it keep their positions.
    body.push_back(version >= 5 ? csd.postDial : 0);
    AppendPacked(body, csd.gateway);
    body.push_back(0);
    AppendPacked(body, csd.user);
    body.push_back(0);
    AppendPacked(body, csd.password);
    Close(body, start);
}

}  // namespace

// The conditions here must match those in SubBlockCount, or the count would differ from the
// sub-blocks written. The application block is not among them.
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
    // Has no content: its presence is the whole message, which is why ParseSubBlock reads nothing
    // more from it.
    if (set.guts)
        Close(body, Open(body, kGuts));
    if (set.tdma)
        AppendCsd(body, kTdma, *set.tdma, version);
    if (set.proxies) {
        const WapProxiesData& proxies = *set.proxies;
        // The enabled value travels in the second header byte, and is 0 below version 6.
        const std::size_t start = Open(body, kProxies, version >= 6 ? proxies.enabled : 0);
        body.push_back(static_cast<BYTE>(proxies.primary.size()));
        body.push_back(static_cast<BYTE>(proxies.secondary.size()));
        wire::AppendBig(body, proxies.primaryPort, 2);
        wire::AppendBig(body, proxies.secondaryPort, 2);
        // Proxy addresses take one byte per character here, not two, so each character must be at
        // most 0xFF; ParseSet refuses others.
        for (const std::u16string* text : {&proxies.primary, &proxies.secondary})
            for (char16_t c : *text)
                body.push_back(static_cast<BYTE>(c));
        Close(body, start);
    }
    if (set.proxyData) {
        const WapProxyDataData& data = *set.proxyData;
        const std::size_t start = Open(body, kProxyData);
        // The 5 is the number of nested sub-blocks that follow, four entries and the credentials.
        // All of the entries are written, blank ones too, because the reader expects each at its
        // position.
        body.insert(body.end(), {version >= 7 ? data.enable : BYTE{0}, 5, 0, 0});
        for (const WapProxyEntryData& entry : data.entries) {
            const std::size_t at = Open(body, kProxyEntry);
            body.insert(body.end(), {entry.id, static_cast<BYTE>(entry.address.size())});
            wire::AppendBig(body, entry.port, 2);
            body.insert(body.end(), {entry.addressType, entry.push, entry.pull, 0});
            ucs2::Append(body, entry.address);
            Close(body, at);
        }
        // The four lengths stand together ahead of the texts, with the second authorization byte
        // between the pairs. The texts therefore follow without separators, in the order of their
        // lengths.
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

// Each presence test adds 0 or 1.
int SubBlockCount(const WapPhoneSet& set, BYTE version)
{
    return set.sms.has_value() + set.csd.has_value() + set.ussd.has_value() + set.gprs.has_value() + set.guts +
           set.tdma.has_value() + set.proxies.has_value() + set.proxyData.has_value() + (set.dns && version >= 7);
}

namespace {

// Packed texts, one skipped byte before each but the first.
bool ReadSeparated(const Data& block, std::size_t at, std::initializer_list<std::u16string*> texts)
{
    // The position is a copy, so the caller's does not move. Texts read before a failure stay
    // changed, which is why callers pass fields of a local part. For a two-character text at 5,
    // the characters end at 9, byte 10 is skipped and the next count is read at 11.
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
    // Reads are bounded, so a login byte at offset 8 proves that offsets 4 to 7 are there too.
    // Testing it first is what allows the other values to be dereferenced.
    if (!login || *type > 1)
        return std::nullopt;
    csd.authorization = *authorization;
    csd.callType = *type;
    csd.speed = *type == 1 ? *second : *first;
    csd.login = *login;
    std::size_t at = 9;
    auto destination = block.Packed(at);
    // Packed has moved the position to the byte after the destination, which is the post-dial
    // byte; the gateway's count comes right after it.
    const auto postDial = block.U8(at);
    if (!destination || !postDial || !ReadSeparated(block, at + 1, {&csd.gateway, &csd.user, &csd.password}))
        return std::nullopt;
    csd.destination = std::move(*destination);
    csd.postDial = version >= 5 ? *postDial : 0;
    return csd;
}

}  // namespace

// The block must have at least its id byte; Data::Block ensures this by refusing lengths under 4.
// Each case fills a local part and moves it into the set at the end, replacing an earlier part of
// the same kind.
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
        // The highest of the three fixed offsets, so its presence covers the reads at 4 and 5
        // below.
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
        // A complete secondary port means that the first ten bytes exist. The sum then has to fit
        // the block before subspan and the iterators use it: two 11-character proxies need 10 + 11
        // + 11 = 32 bytes.
        if (!secondaryPort || 10 + std::size_t{*first} + *second > block.Size())
            return false;
        proxies.enabled = version >= 6 ? *block.U8(1) : 0;
        proxies.primaryPort = *primaryPort;
        proxies.secondaryPort = *secondaryPort;
        const auto bytes = block.Bytes().subspan(10);
        // Each byte widens to one character, the reverse of the narrowing in AppendSubBlocks.
        proxies.primary.assign(bytes.begin(), bytes.begin() + *first);
        proxies.secondary.assign(bytes.begin() + *first, bytes.begin() + *first + *second);
        set.proxies = std::move(proxies);
        return true;
    }
    case kProxyData: {
        WapProxyDataData data;
        const auto enable = block.U8(4);
        // A missing byte compares unequal to 5, so a block that is too short is refused by the
        // same test.
        if (!enable || block.U8(5) != 5u)
            return false;
        data.enable = version >= 7 ? *enable : 0;
        std::size_t at = 8;
        // The order is fixed: entries at positions 0 to 3, then the credentials at 4. Another id
        // at a position, or a nested length that runs past the block, refuses the whole sub-block.
        for (int position = 0; position < 5; ++position) {
            const auto entry = block.Block(at);
            if (!entry)
                return false;
            if (position < 4 && entry->U8(0) == kProxyEntry) {
                WapProxyEntryData& proxy = data.entries[static_cast<std::size_t>(position)];
                const auto count = entry->U8(5), pull = entry->U8(10);
                const auto port = entry->U16(6);
                auto address = count ? entry->Raw(12, *count) : std::nullopt;
                // The pull byte at offset 10 is the last fixed field read, so once it is present
                // the id, port, address type and push can be dereferenced.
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
                    // Raw does not move the position as Packed does, so it is advanced here by two
                    // bytes per character.
                    text += 2 * std::size_t{count};
                }
            } else {
                return false;
            }
            // The size includes the padding, so this lands on the next nested header.
            at += entry->Size();
        }
        set.proxyData = std::move(data);
        return true;
    }
    case kDns: {
        // Servers below version 7 do not write this sub-block, and do not accept it either.
        if (version < 7 || block.U8(7) != 2u)
            return false;
        WapDnsData dns;
        std::size_t at = 8;
        for (std::u16string* address : {&dns.primary, &dns.secondary}) {
            const auto sub = block.Block(at);
            const auto count = sub ? sub->U8(4) : std::nullopt;
            auto text = count ? sub->Raw(6, *count) : std::nullopt;
            // The text is tested first: it exists only if the nested block does, so the id can
            // then be read through sub.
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

}  // namespace phone::wap_layout
