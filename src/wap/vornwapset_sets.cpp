// All settings sets of one set type between the WAP connection server and CWapData: the set
// record of a server of version 2 and later (with the application blocks of the application
// types), the set and bearer messages of version 1, and the header values VISIBLE and
// ACTIVESET.
#include <string>
#include <variant>

#include "wap/bearers.h"
#include "wap/vornwapset.h"

namespace {

using wap::Group::kDns;
using wap::Group::kGprs;
using wap::Group::kGsmData;
using wap::Group::kProxies;
using wap::Group::kProxyData;
using wap::Group::kSms;
using wap::Group::kTdmaData;
using wap::Group::kUssd;
constexpr BYTE kGutsGroup = 5;

// The record keeps the sets 0 to 28: the data keeps 29 in use.
constexpr BYTE kSetsKept = CWapData::kInitialSets - 1;
constexpr BYTE kLocked = 1;

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// One identifier and the record field it travels in: a text, an enumerated value's number,
// or a port (a number in the record, its decimal text in the set).
template <class Block>
struct Field {
    const char* identifier;
    std::variant<std::u16string Block::*, BYTE Block::*, WORD Block::*> member;
};

std::u16string Decimal(unsigned number)
{
    const std::string text = std::to_string(number);
    return {text.begin(), text.end()};
}

template <class Block, std::size_t N>
void StoreFields(CWapset& set, const Block& block, const Field<Block> (&fields)[N], const std::string& prefix = {})
{
    for (const Field<Block>& field : fields) {
        const std::string identifier = prefix + field.identifier;
        std::visit(Overloaded{[&](std::u16string Block::*text) { set.SetValue(identifier.c_str(), (block.*text).c_str()); },
                              [&](BYTE Block::*value) { set.SetEnumValue(identifier.c_str(), block.*value); },
                              [&](WORD Block::*port) { set.SetValue(identifier.c_str(), Decimal(block.*port).c_str()); }},
                   field.member);
    }
}

template <class Block, std::size_t N>
void FillFields(Block& block, const CWapset& set, const Field<Block> (&fields)[N], const std::string& prefix = {})
{
    for (const Field<Block>& field : fields) {
        const std::string identifier = prefix + field.identifier;
        std::visit(Overloaded{[&](std::u16string Block::*text) {
                                  block.*text = set.GetValueText(identifier.c_str()).value_or(u"");
                              },
                              [&](BYTE Block::*value) { set.GetEnumValue(identifier.c_str(), block.*value); },
                              [&](WORD Block::*port) { set.GetIntValue(identifier.c_str(), block.*port); }},
                   field.member);
    }
}

const Field<WapSmsBearer> kSmsFields[] = {{"SMSDESTADDRESS", &WapSmsBearer::destination},
                                          {"SMSGWADDRESS", &WapSmsBearer::gateway}};
// After "CSD" or "TDMACSD"; a version-1 server knows the first seven.
const Field<WapCsdBearer> kCsdFields[] = {
    {"AUTHORIZATION", &WapCsdBearer::authorization}, {"DATACALLTYPE", &WapCsdBearer::dataCallType},
    {"DATASPEED", &WapCsdBearer::dataSpeed},         {"DESTADDRESS", &WapCsdBearer::destination},
    {"GWADDRESS", &WapCsdBearer::gateway},           {"USERNAME", &WapCsdBearer::userName},
    {"PASSWORD", &WapCsdBearer::password},           {"LOGINTYPE", &WapCsdBearer::loginType},
    {"POSTDIALWINDOW", &WapCsdBearer::postDialWindow}};
const Field<WapCsdBearer> kVersionOneCsdFields[] = {
    {"CSDAUTHORIZATION", &WapCsdBearer::authorization}, {"CSDDATACALLTYPE", &WapCsdBearer::dataCallType},
    {"CSDDATASPEED", &WapCsdBearer::dataSpeed},         {"CSDDESTADDRESS", &WapCsdBearer::destination},
    {"CSDGWADDRESS", &WapCsdBearer::gateway},           {"CSDUSERNAME", &WapCsdBearer::userName},
    {"CSDPASSWORD", &WapCsdBearer::password}};
const Field<WapUssdBearer> kUssdFields[] = {{"USSDDESTADDRESSTYPE", &WapUssdBearer::destinationType},
                                            {"USSDDESTADDRESS", &WapUssdBearer::destination},
                                            {"USSDGWADDRESS", &WapUssdBearer::gateway}};
const Field<WapGprsBearer> kGprsFields[] = {
    {"GPRSAUTHORIZATION", &WapGprsBearer::authorization}, {"GPRSCONTEXTTYPE", &WapGprsBearer::contextType},
    {"GPRSACCESSPOINT", &WapGprsBearer::accessPoint},     {"GPRSIPADDRESS", &WapGprsBearer::ipAddress},
    {"GPRSUSERNAME", &WapGprsBearer::userName},           {"GPRSPASSWORD", &WapGprsBearer::password},
    {"GPRSLOGINTYPE", &WapGprsBearer::loginType}};
const Field<WapGprsBearer> kVersionOneGprsFields[] = {
    {"GPRSAUTHORIZATION", &WapGprsBearer::authorization}, {"GPRSCONTEXTTYPE", &WapGprsBearer::contextType},
    {"GPRSACCESSPOINT", &WapGprsBearer::accessPoint},     {"GPRSIPADDRESS", &WapGprsBearer::ipAddress},
    {"GPRSUSERNAME", &WapGprsBearer::userName},           {"GPRSPASSWORD", &WapGprsBearer::password}};
const Field<WapProxies> kProxiesFields[] = {{"PROXIESENABLED", &WapProxies::enabled},
                                            {"PRIMPROXY", &WapProxies::primary},
                                            {"PRIMPROXYPORT", &WapProxies::primaryPort},
                                            {"SECPROXY", &WapProxies::secondary},
                                            {"SECPROXYPORT", &WapProxies::secondaryPort}};
const Field<WapDns> kDnsFields[] = {{"DNSADDRESSPRIMARY", &WapDns::primary}, {"DNSADDRESSSECONDARY", &WapDns::secondary}};
const Field<WapProxyData> kProxyDataFields[] = {
    {"PROXYDATAENABLE", &WapProxyData::enable},
    {"PROXYDATACREDENTIALTERMINALAUTHORIZATIONTYPE", &WapProxyData::terminalAuthorizationType},
    {"PROXYDATACREDENTIALPROXYAUTHORIZATIONTYPE", &WapProxyData::proxyAuthorizationType},
    {"PROXYDATACREDENTIALTERMINALUSERNAME", &WapProxyData::terminalUserName},
    {"PROXYDATACREDENTIALTERMINALPASSWORD", &WapProxyData::terminalPassword},
    {"PROXYDATACREDENTIALPROXYUSERNAME", &WapProxyData::proxyUserName},
    {"PROXYDATACREDENTIALPROXYPASSWORD", &WapProxyData::proxyPassword}};
// After "PROXYDATAONE" ... "PROXYDATAFOUR".
const Field<WapProxyEntry> kProxyEntryFields[] = {
    {"PROXYID", &WapProxyEntry::proxyId},         {"PORTID", &WapProxyEntry::portId},
    {"ADDRESSTYPE", &WapProxyEntry::addressType}, {"PUSHENABLE", &WapProxyEntry::pushEnable},
    {"PULLENABLE", &WapProxyEntry::pullEnable},   {"ADDRESS", &WapProxyEntry::address}};
constexpr const char* kProxyEntryPrefixes[] = {"PROXYDATAONE", "PROXYDATATWO", "PROXYDATATHREE", "PROXYDATAFOUR"};

BYTE EnumOf(const CWapset& set, const char* identifier)
{
    BYTE value = 0;
    set.GetEnumValue(identifier, value);
    return value;
}

std::u16string TextOf(const CWapset& set, const char* identifier) { return set.GetValueText(identifier).value_or(u""); }

// The record's parts into the set, in the order SMS, GSM data, USSD, GPRS, TDMA data,
// proxies, DNS, proxy data; each part present marks its group.
void StoreParts(CWapset& set, const WapSettingsSetRecord& record)
{
    const auto part = [&](const auto& block, BYTE group, auto store) {
        if (block) {
            store(*block);
            set.SetGroup(group);
        }
    };
    part(record.sms, kSms, [&](const WapSmsBearer& b) { StoreFields(set, b, kSmsFields); });
    part(record.gsmCsd, kGsmData, [&](const WapCsdBearer& b) { StoreFields(set, b, kCsdFields, "CSD"); });
    part(record.ussd, kUssd, [&](const WapUssdBearer& b) { StoreFields(set, b, kUssdFields); });
    part(record.gprs, kGprs, [&](const WapGprsBearer& b) { StoreFields(set, b, kGprsFields); });
    if (record.guts)
        set.SetGroup(kGutsGroup);
    part(record.tdmaCsd, kTdmaData, [&](const WapCsdBearer& b) { StoreFields(set, b, kCsdFields, "TDMACSD"); });
    part(record.proxies, kProxies, [&](const WapProxies& b) { StoreFields(set, b, kProxiesFields); });
    part(record.dns, kDns, [&](const WapDns& b) { StoreFields(set, b, kDnsFields); });
    part(record.proxyData, kProxyData, [&](const WapProxyData& b) {
        StoreFields(set, b, kProxyDataFields);
        for (std::size_t i = 0; i < b.entries.size(); ++i)
            StoreFields(set, b.entries[i], kProxyEntryFields, kProxyEntryPrefixes[i]);
    });
}

// The parts of the groups the set marks.
void FillParts(WapSettingsSetRecord& record, const CWapset& set)
{
    const auto part = [&](auto& block, BYTE group, auto fill) {
        if (set.HasGroup(group))
            fill(block.emplace());
    };
    part(record.sms, kSms, [&](WapSmsBearer& b) { FillFields(b, set, kSmsFields); });
    part(record.gsmCsd, kGsmData, [&](WapCsdBearer& b) { FillFields(b, set, kCsdFields, "CSD"); });
    part(record.ussd, kUssd, [&](WapUssdBearer& b) { FillFields(b, set, kUssdFields); });
    part(record.gprs, kGprs, [&](WapGprsBearer& b) { FillFields(b, set, kGprsFields); });
    record.guts = set.HasGroup(kGutsGroup);
    part(record.tdmaCsd, kTdmaData, [&](WapCsdBearer& b) { FillFields(b, set, kCsdFields, "TDMACSD"); });
    part(record.proxies, kProxies, [&](WapProxies& b) { FillFields(b, set, kProxiesFields); });
    part(record.proxyData, kProxyData, [&](WapProxyData& b) {
        FillFields(b, set, kProxyDataFields);
        for (std::size_t i = 0; i < b.entries.size(); ++i)
            FillFields(b.entries[i], set, kProxyEntryFields, kProxyEntryPrefixes[i]);
    });
    part(record.dns, kDns, [&](WapDns& b) { FillFields(b, set, kDnsFields); });
}

bool IsApplicationType(BYTE setType) { return setType >= 3 && setType <= 9; }

}  // namespace

// --- reading -----------------------------------------------------------------------------------

LONG CVornWapset::VornReadSetsFromPhone(BYTE setType)
{
    Clear();
    ResetSets();
    if (const Answer answer = RegisterFor(setType); !answer.Accepted()) {
        AppendError("\nUnable to register to WAP_CONN server.\n");
        return Refused(answer);
    }
    m_currentSetType = setType;
    bool hidden = true;
    LONG result = 0;
    const BYTE version = ServerVersion();
    if (version == 0) {
        AppendError("\nWAP_CONN server returned an unsupported version.\nWAP_CONN server version: %i", 0);
        SetSetCount(0);
    } else if (version == 1) {
        result = LoadFromProduct();
    } else {
        if (version >= 3) {
            BYTE state = 1, status = kAccepted;
            const LONG asked = MsgAreLockedSetsViewable(&state, &status);
            hidden = asked != 0 || status != kAccepted || state != 0;
            if (asked != 0 || status != kAccepted) {
                AppendError("\nUnable to get security status from WAP_CONN server.\nHiding locked sets\n");
                result = asked;
            }
        }
        if (result == 0)
            result = LoadFromProduct2();
    }
    if (result == 0) {
        SetHeaderValue("VISIBLE", hidden ? u"NO" : u"YES");
        BYTE active = 0, status = kAccepted;
        const LONG asked = MsgReadActiveSet(&active, &status);
        if (asked != 0 || status != kAccepted) {
            AppendError("Unable to get the current active settings set from the WAP_CONN server.\nSetting settings set 1 "
                        "active\nTRAV return value: 0x%08X\nWAP_CONN Server status: %d\n",
                        asked, static_cast<int>(status));
            active = 0;
        }
        SetHeaderValue("ACTIVESET", Decimal(active).c_str());
        result = asked;
    }
    if (const Answer answer = Unregister(); !answer.Accepted()) {
        AppendError("\nUnable to unregister from WAP_CONN server.\n");
        Refused(answer);
        if (answer.result != 0)
            return answer.result;
    }
    return result;
}

LONG CVornWapset::LoadFromProduct2()
{
    LONG result = 0;
    ULONG read = 0;
    for (BYTE index = 0;; ++index) {
        WapSettingsSetRecord record;
        BYTE status = kAccepted;
        const LONG transport = MsgReadSet2(index, &record, &status);
        if (transport == 0 && status == kInvalidIndex)
            break;
        if (transport != 0 || status != kAccepted) {
            AppendError("\nWAP Settings VORN Class; LoadFromProduct2; Failed to read settings set from WAP_CONN server. "
                        "TRAV=0x%08X",
                        transport);
            result = Refused({transport, status});
            break;
        }
        // The settings text holds at most 29 sets: a 30th would overwrite the last one kept.
        if (index == kSetsKept) {
            AppendError("\nWAP Settings VORN Class; LoadFromProduct2; The phone holds more than %i settings sets; "
                        "they cannot all be kept",
                        static_cast<int>(kSetsKept));
            result = VornStatus::FileError;
            break;
        }
        SetSetCount(++read);
        ReadOn next = ReadOn::Continue;
        if (IsApplicationType(m_currentSetType)) {
            result = ReadApplicationValues(index, next);
            if (next == ReadOn::Now)
                break;
        }
        CWapset& set = *GetSet(index);
        const auto bearer = ActiveBearerOfServerNumber(record.activeBearer);
        if (!bearer) {
            AppendError("\nWAP Settings VORN Class; LoadFromProduct2; WAP_CONN server retuned unknown bearer as active bearer");
        } else {
            set.SetValue("SET NAME", record.setName.c_str());
            set.SetValue("HOMEPAGE", record.homepage.c_str());
            set.SetEnumValue("CONNECTION TYPE", record.connectionType);
            set.SetEnumValue("ACTIVE BEARER", *bearer);
            set.SetEnumValue("SECURITY", record.security);
            set.SetEnumValue("SETLOCK", record.setLock);
            StoreParts(set, record);
        }
        if (next == ReadOn::AfterThisSet)
            break;
    }
    SetSetCount(read);
    return result;
}

// The application block of an application set: its values go into the set, or (status 3, no
// block) the type's defaults. The reading of sets ends after this set when the block's values
// could not be taken, at once when the block could not be had.
LONG CVornWapset::ReadApplicationValues(BYTE setIndex, ReadOn& next)
{
    std::vector<BYTE> block;
    BYTE status = kAccepted;
    const LONG transport = MsgReadApplicationCharacteristicSettings(setIndex, &block, &status);
    if (transport == 0 && status == kAccepted) {
        const LONG result = DeconstructASCSubblocks(setIndex, block);
        if (result != 0)
            next = ReadOn::AfterThisSet;
        return result;
    }
    if (transport == 0 && status == 3) {
        SetApplicationDefaults(*GetSet(setIndex));
        return 0;
    }
    AppendError("\nWAP Settings VORN Class; LoadFromProduct2; Failed to extract Application Characteristic Settings "
                "data from sub blocks.");
    next = ReadOn::Now;
    return Refused({transport, status});
}

void CVornWapset::SetApplicationDefaults(CWapset& set)
{
    const auto empty = [&](std::initializer_list<const char*> identifiers) {
        for (const char* identifier : identifiers)
            set.SetValue(identifier, u"");
    };
    switch (m_currentSetType) {
    case 9:
        empty({"EMAILSMTPMAILBOXNAME", "EMAILSMTPMYEMAILADDR", "EMAILSMTPREPLYTOADDR", "EMAILSMTPMYEMAILNAME",
               "EMAILSMTPMAILSERVER", "EMAILSMTPUSERNAME", "EMAILSMTPUSERPASSWORD", "EMAILSMTPSIGNATURE"});
        set.SetEnumValue("EMAILSMTPUSEAUTHORIZATION", 10);
        set.SetEnumValue("EMAILSMTPINCLUDESIGNATURE", 1);
        break;
    case 7:
        empty({"EMAILPOP3MAILBOXNAME", "EMAILPOP3MAILSERVER", "EMAILPOP3USERNAME", "EMAILPOP3USERPASSWORD"});
        set.SetEnumValue("EMAILPOP3SECURELOGIN", 10);
        set.SetEnumValue("EMAILPOP3INCOMINGSERVERTYPE", 0);
        break;
    case 8:
        empty({"EMAILIMAP4MAILBOXNAME", "EMAILIMAP4MAILSERVER", "EMAILIMAP4USERNAME", "EMAILIMAP4USERPASSWORD"});
        set.SetEnumValue("EMAILIMAP4RETRIEVALMETHOD", 0);
        break;
    case 5:
        empty({"POCSERVERADDRESS", "POCDOMAIN", "POCUSERNAME", "POCUSERPASSWORD", "POCDEFAULTNICKNAME",
               "POCOPERATORHOMEPAGE"});
        break;
    case 4:
        empty({"WIRELESSVILLAGESERVICENAME", "WIRELESSVILLAGEHOMEPAGE", "WIRELESSVILLAGEUSERID",
               "WIRELESSVILLAGEUSERPASSWORD", "WIRELESSVILLAGEBRANDINGPROVIDER", "WIRELESSVILLAGEBRANDINGELEMENTS"});
        break;
    case 3:
        empty({"SYNCMLSETTINGNAME", "SYNCMLHOMEPAGE", "SYNCMLUSERNAME", "SYNCMLPASSWORD", "SYNCMLDATABASEVCARD",
               "SYNCMLDATABASEVCALENDAR", "SYNCMLDATABASENOTES"});
        for (const char* selected :
             {"SYNCMLDATABASEVCARDSELECTED", "SYNCMLDATABASEVCALENDARSELECTED", "SYNCMLDATABASENOTESSELECTED"})
            set.SetEnumValue(selected, 0);
        break;
    default: break;
    }
    set.ClearApplicationValue();
}

LONG CVornWapset::LoadFromProduct()
{
    bool failed = false;
    ULONG read = 0;
    LONG result = 0;
    for (BYTE index = 0;; ++index) {
        std::u16string name, homepage;
        BYTE bearer = 0, records[16] = {}, connectionType = 0, security = 0, status = kAccepted;
        WORD length = sizeof records;
        const LONG transport =
            MsgReadSet(index, &name, &homepage, &bearer, records, &length, &connectionType, &security, &status);
        if (transport == 0 && status == kInvalidIndex)
            break;
        if (transport != 0 || status != kAccepted) {
            AppendError("\nUnable to read settings set %i from WAP_CONN server.\nTRAV=0x%08X", static_cast<int>(index),
                        transport);
            result = Refused({transport, status});
            break;
        }
        if (index == kSetsKept) {
            AppendError("\nThe phone holds more than %i settings sets; they cannot all be kept", static_cast<int>(kSetsKept));
            result = VornStatus::FileError;
            break;
        }
        SetSetCount(++read);
        CWapset& set = *GetSet(index);
        set.SetValue("SET NAME", name.c_str());
        set.SetValue("HOMEPAGE", homepage.c_str());
        set.SetEnumValue("ACTIVE BEARER", WapBearerForRecordNumber(bearer, index, connectionType));
        set.SetEnumValue("CONNECTION TYPE", connectionType);
        set.SetEnumValue("SECURITY", security);
        bool unknown = false;
        ReadVersionOneBearers(index, {records, length}, connectionType, failed, unknown);
        if (unknown)
            break;
    }
    SetSetCount(read);
    if (result != 0)
        return result;
    return failed ? VornStatus::General : 0;
}

void CVornWapset::ReadVersionOneBearers(BYTE setIndex, std::span<const BYTE> records, BYTE connectionType, bool& failed,
                                        bool& unknown)
{
    CWapset& set = *GetSet(setIndex);
    for (const BYTE record : records) {
        const BYTE bearer = WapBearerForRecordNumber(record, setIndex, connectionType);
        BYTE status = kAccepted;
        LONG transport = 0;
        const char* name = nullptr;
        switch (bearer) {
        case 1: {
            WapSmsBearer sms;
            if ((transport = MsgReadSMSBearer(record, &sms, &status)) == 0 && status == kAccepted)
                StoreFields(set, sms, kSmsFields);
            name = "SMS";
            break;
        }
        case 2: {
            WapCsdBearer csd;
            if ((transport = MsgReadCSDBearer(record, &csd, &status)) == 0 && status == kAccepted)
                StoreFields(set, csd, kVersionOneCsdFields);
            name = "CSD";
            break;
        }
        case 3: {
            WapUssdBearer ussd;
            if ((transport = MsgReadUSSDBearer(record, &ussd, &status)) == 0 && status == kAccepted)
                StoreFields(set, ussd, kUssdFields);
            name = "USSD";
            break;
        }
        case 4: {
            WapGprsBearer gprs;
            if ((transport = MsgReadGPRSBearer(record, &gprs, &status)) == 0 && status == kAccepted)
                StoreFields(set, gprs, kVersionOneGprsFields);
            name = "GPRS";
            break;
        }
        case 5: set.SetGroup(kGutsGroup); continue;
        default:
            AppendError("\nUnknown bearer type! Bearerindex = %i, setno = %i", static_cast<int>(record),
                        static_cast<int>(setIndex));
            failed = true;
            unknown = true;
            continue;
        }
        if (transport == 0 && status == kAccepted) {
            set.SetGroup(bearer);
            continue;
        }
        AppendError("\nUnable to read %s bearer in settings set %i from WAP_CONN server.", name, static_cast<int>(setIndex));
        Refused({transport, status});
        failed = true;
    }
}

// --- writing ------------------------------------------------------------------------------------

LONG CVornWapset::VornWriteSetsToPhone(bool writeLocked, BYTE setType)
{
    Clear();
    if (const Answer answer = RegisterFor(setType); !answer.Accepted()) {
        AppendError("\nUnable to register to WAP_CONN server. ");
        return Refused(answer);
    }
    m_currentSetType = setType;
    LONG result = WriteSetsToPhone(writeLocked);
    if (result == 0)
        result = WriteHeaderValues();
    if (const Answer answer = Unregister(); !answer.Accepted()) {
        AppendError("\nUnable to unregister from WAP_CONN server. ");
        return Refused(answer);
    }
    return result;
}

LONG CVornWapset::WriteSetsToPhone(bool writeLocked)
{
    switch (ServerVersion()) {
    case 0:
        AppendError("\nWAP_CONN server returned an unsupported version.\nWAP_CONN version: %i", 0);
        // Sets it cannot take are not dropped as if they were written.
        if (GetSetCount() > 0) {
            AppendError("\nThe %u settings sets are not written: this version of the WAP_CONN server takes none",
                        static_cast<unsigned>(GetSetCount()));
            return VornStatus::FileError;
        }
        return 0;
    case 1: return Save2Product();
    default: return Save2Product2(writeLocked);
    }
}

LONG CVornWapset::WriteHeaderValues()
{
    std::u16string visible, active;
    if (!GetHeaderValue("VISIBLE", visible) || !GetHeaderValue("ACTIVESET", active)) {
        AppendError("\nUnable to get the security status from the storage! Error in code!");
        return VornStatus::FileError;
    }
    BYTE status = kAccepted;
    if (ServerVersion() >= 3) {
        const LONG result = MsgSetLockedSetsViewable(visible == u"YES" ? 0 : 1, &status);
        if (result != 0 || status != kAccepted) {
            if (result == 0)
                ReportServerStatus(status);
            AppendError("Unable to set the security status to the WAP_CONN server.\nTRAV return value: 0x%08X\nWAP_CONN "
                        "Server status: %d\n",
                        result, static_cast<int>(status));
            return VornStatus::FileError;
        }
    }
    unsigned number = 0;
    for (char16_t c : active)
        number = number * 10 + static_cast<unsigned>(static_cast<BYTE>(c) - '0');
    status = kAccepted;
    const LONG result = MsgWriteActiveSet(static_cast<BYTE>(number), &status);
    if (result != 0 || status != kAccepted) {
        AppendError("Unable to set the active set to the WAP_CONN server.\nTRAV return value: 0x%08X\nWAP_CONN Server "
                    "status: %d\n",
                    result, static_cast<int>(status));
        return VornStatus::FileError;
    }
    return 0;
}

LONG CVornWapset::Save2Product2(bool writeLocked)
{
    for (ULONG i = 0; i < GetSetCount() && i < kSetsKept; ++i) {
        const BYTE index = static_cast<BYTE>(i);
        const CWapset& set = *GetSet(index);
        const BYTE lock = EnumOf(set, "SETLOCK");
        if (!writeLocked && lock == kLocked)
            continue;
        const auto bearer = ServerBearerNumber(EnumOf(set, "ACTIVE BEARER"));
        if (!bearer) {
            AppendError("\nWAP Settings VORN Class; Save2Product2; set %i has an active bearer the server does not know",
                        static_cast<int>(index));
            return VornStatus::FileError;
        }
        WapSettingsSetRecord record;
        record.setName = TextOf(set, "SET NAME");
        record.homepage = TextOf(set, "HOMEPAGE");
        record.activeBearer = *bearer;
        record.connectionType = EnumOf(set, "CONNECTION TYPE");
        record.security = EnumOf(set, "SECURITY");
        record.setLock = lock == 2 && ServerVersion() >= kHighestServerVersion ? 2 : 0;
        FillParts(record, set);

        BYTE status = kAccepted;
        if (writeLocked) {
            const LONG result = MsgSettingsSetUnLock(index, &status);
            if (result != 0 || status != kAccepted) {
                AppendError("\nWAP Settings VORN Class; Save2Product2; Failed to unlock settings set %i; TRAV=0x%08X",
                            static_cast<int>(index), result);
                return Refused({result, status});
            }
        }
        status = kAccepted;
        if (const LONG result = MsgWriteSet2(index, &record, &status); result != 0 || status != kAccepted) {
            AppendError("\nWAP Settings VORN Class; Save2Product2; Failed to write settings set %i; TRAV=0x%08X",
                        static_cast<int>(index), result);
            return Refused({result, status});
        }
        if (IsApplicationType(m_currentSetType) && set.HasApplicationValue()) {
            std::vector<BYTE> block;
            BYTE count = 0;
            if (const LONG result = ConstructASCSubblocks(index, &block, &count); result != 0) {
                AppendError("\nWAP Settings VORN Class; Save2Product2; Failed to creatApplication Characteristic Settings "
                            "sub blocks");
                return result;
            }
            status = kAccepted;
            if (const LONG result = MsgWriteApplicationCharacteristicSettings(index, count, block, &status);
                result != 0 || status != kAccepted) {
                AppendError("\nWAP Settings VORN Class; Save2Product2; Failed to write settings set %i; TRAV=0x%08X",
                            static_cast<int>(index), result);
                return Refused({result, status});
            }
        }
        if (writeLocked && lock == kLocked) {
            status = kAccepted;
            if (const LONG result = MsgSettingsSetLock(index, &status); result != 0 || status != kAccepted) {
                AppendError("\nWAP Settings VORN Class; Save2Product2; Failed to lock settings set %i TRAV=0x%08X",
                            static_cast<int>(index), result);
                return Refused({result, status});
            }
        }
    }
    return 0;
}

LONG CVornWapset::Save2Product()
{
    for (ULONG i = 0; i < GetSetCount() && i < kSetsKept; ++i) {
        const BYTE index = static_cast<BYTE>(i);
        const CWapset& set = *GetSet(index);
        if (set.HasGroup(kTdmaData)) {
            AppendError("\nUnable to write SET %i to product\nTDMA Data is not supported by this version of the WAP_CONN "
                        "server. use GSM Data instead (same functionallity)",
                        static_cast<int>(index));
            return VornStatus::FileError;
        }
        if (EnumOf(set, "SETLOCK") == kLocked) {
            AppendError("\nUnable to write SET %i to product\nThis version of the WAP_CONN server does not support locks "
                        "of settings set.",
                        static_cast<int>(index));
            return VornStatus::FileError;
        }
        const BYTE bearer = EnumOf(set, "ACTIVE BEARER");
        const BYTE connectionType = EnumOf(set, "CONNECTION TYPE");
        BYTE status = kAccepted;
        LONG result = MsgWriteSet(index, TextOf(set, "SET NAME").c_str(), TextOf(set, "HOMEPAGE").c_str(),
                                  WapBearerRecordNumber(bearer, index, 0), WapBearerRecordNumber(bearer, index, 1),
                                  connectionType, EnumOf(set, "SECURITY"), &status);
        if (result != 0 || status != kAccepted) {
            AppendError("\nUnable to write SET %i to product", static_cast<int>(index));
            return Refused({result, status});
        }
        for (BYTE group = kSms; group <= kGprs; ++group) {
            if (!set.HasGroup(group))
                continue;
            const BYTE record = WapBearerRecordNumber(group, index, connectionType);
            status = kAccepted;
            const char* name = nullptr;
            if (group == kSms) {
                WapSmsBearer sms;
                FillFields(sms, set, kSmsFields);
                result = MsgWriteSMSBearer(record, &sms, &status);
                name = "SMS";
            } else if (group == kGsmData) {
                WapCsdBearer csd;
                FillFields(csd, set, kVersionOneCsdFields);
                result = MsgWriteCSDBearer(record, &csd, &status);
                name = "CSD";
            } else if (group == kUssd) {
                WapUssdBearer ussd;
                FillFields(ussd, set, kUssdFields);
                result = MsgWriteUSSDBearer(record, &ussd, &status);
                name = "USSD";
            } else {
                WapGprsBearer gprs;
                FillFields(gprs, set, kVersionOneGprsFields);
                result = MsgWriteGPRSBearer(record, &gprs, &status);
                name = "GPRS";
            }
            if (result != 0 || status != kAccepted) {
                AppendError("\nUnable to write %s bearer in set %i to product", name, static_cast<int>(index));
                return Refused({result, status});
            }
        }
    }
    return 0;
}
