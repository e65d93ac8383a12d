#include "wap/wapidentifiers.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

namespace wap {
namespace {

struct Choice {
    BYTE value;
    const char16_t* text;
};

// One identifier as declared: its group and either its limit or its values (the last the
// default). A port number is free text with limit 0.
struct Declaration {
    const char* name;
    BYTE group;
    ULONG maxLength;
    std::span<const Choice> values = {};
    int sinceServerVersion = 0;
};

constexpr Choice kAuthorization[] = {{1, u"Secure"}, {0, u"Normal"}};
constexpr Choice kDataCallType[] = {{0, u"Analog"}, {1, u"ISDN"}};
constexpr Choice kDataSpeed[] = {{0, u"Autobaud"}, {5, u"43200"}, {6, u"38400"}, {4, u"28800"},
                                 {3, u"19200"},    {2, u"14400"}, {1, u"9600"}};
constexpr Choice kContextType[] = {{0, u"Always online"}, {1, u"When needed"}};
constexpr Choice kUssdAddressType[] = {{1, u"Service number"}, {0, u"IP Address"}};
constexpr Choice kOnOff[] = {{1, u"On"}, {0, u"Off"}};
constexpr Choice kBearer[] = {{1, u"SMS"}, {4, u"GPRS"}, {3, u"USSD"}, {5, u"GUTS"}, {6, u"Data TDMA"}, {2, u"Data GSM"}};
constexpr Choice kConnectionType[] = {{0, u"Temporary"}, {1, u"Continuous"}};
constexpr Choice kSetLock[] = {{2, u"Bootstrapped"}, {1, u"Locked"}, {0, u"Unlocked"}};
constexpr Choice kLoginType[] = {{0, u"Manual"}, {1, u"Automatic"}};
constexpr Choice kEnabled[] = {{1, u"Enabled"}, {0, u"Disabled"}};
constexpr Choice kProxyId[] = {{1, u"1"}, {2, u"2"}, {3, u"3"}, {4, u"4"}};
constexpr Choice kAddressType[] = {{0, u"address IPV4"}, {1, u"address IPV6"}, {2, u"address E164"}, {3, u"address ALPHA"}};
constexpr Choice kTerminalAuthorization[] = {{2, u"http basic"}, {3, u"http digest"}, {4, u"http wtls_ss"}};
constexpr Choice kProxyAuthorization[] = {{2, u"http basic"}, {3, u"http digest"}};
constexpr Choice kSmtpAuthorization[] = {{15, u"Cram MD5"}, {16, u"Digest MD5"}, {10, u"Login"}, {11, u"Plain"}, {7, u"None"}};
constexpr Choice kYesNo[] = {{1, u"Yes"}, {0, u"No"}};
constexpr Choice kSecureLogin[] = {{13, u"APOP"},        {15, u"Cram MD5"}, {16, u"Digest MD5"}, {14, u"GSSAPI"},
                                   {17, u"Kerberos V4"}, {10, u"Login"},    {11, u"Plain"},      {12, u"SKEY"}};
constexpr Choice kServerType[] = {{0, u"POP3"}, {1, u"IMAP4"}};
constexpr Choice kRetrievalMethod[] = {{0, u"Latest"}, {1, u"Latest unread"}};

constexpr ULONG kPort = 0;

using namespace Group;

// clang-format off
constexpr Declaration kDeclarations[] = {
    {"SMSDESTADDRESS", kSms, 20},
    {"SMSGWADDRESS", kSms, 21},
    {"CSDAUTHORIZATION", kGsmData, 0, kAuthorization},
    {"CSDDATACALLTYPE", kGsmData, 0, kDataCallType},
    {"CSDDATASPEED", kGsmData, 0, kDataSpeed},
    {"CSDDESTADDRESS", kGsmData, 20},
    {"CSDGWADDRESS", kGsmData, 21},
    {"CSDUSERNAME", kGsmData, 32},
    {"CSDPASSWORD", kGsmData, 20},
    {"TDMACSDAUTHORIZATION", kTdmaData, 0, kAuthorization},
    {"TDMACSDDATACALLTYPE", kTdmaData, 0, kDataCallType},
    {"TDMACSDDATASPEED", kTdmaData, 0, kDataSpeed},
    {"TDMACSDDESTADDRESS", kTdmaData, 20},
    {"TDMACSDGWADDRESS", kTdmaData, 21},
    {"TDMACSDUSERNAME", kTdmaData, 32},
    {"TDMACSDPASSWORD", kTdmaData, 20},
    {"GPRSAUTHORIZATION", kGprs, 0, kAuthorization},
    {"GPRSCONTEXTTYPE", kGprs, 0, kContextType},
    {"GPRSACCESSPOINT", kGprs, 100},
    {"GPRSIPADDRESS", kGprs, 20},
    {"GPRSUSERNAME", kGprs, 32},
    {"GPRSPASSWORD", kGprs, 20},
    {"USSDDESTADDRESSTYPE", kUssd, 0, kUssdAddressType},
    {"USSDDESTADDRESS", kUssd, 20},
    {"USSDGWADDRESS", kUssd, 10},
    {"SET NAME", kSet, 20},
    {"HOMEPAGE", kSet, 100},
    {"SECURITY", kSet, 0, kOnOff},
    {"ACTIVE BEARER", kSet, 0, kBearer},
    {"CONNECTION TYPE", kSet, 0, kConnectionType},
    {"SETLOCK", kSet, 0, kSetLock},
    {"CSDLOGINTYPE", kGsmData, 0, kLoginType},
    {"GPRSLOGINTYPE", kGprs, 0, kLoginType},
    {"TDMACSDLOGINTYPE", kTdmaData, 0, kLoginType},
    {"PRIMPROXY", kProxies, 100},
    {"PRIMPROXYPORT", kProxies, kPort},
    {"SECPROXY", kProxies, 100},
    {"SECPROXYPORT", kProxies, kPort},
    {"CSDPOSTDIALWINDOW", kGsmData, 0, kEnabled, 5},
    {"TDMACSDPOSTDIALWINDOW", kTdmaData, 0, kEnabled, 5},
    {"PROXIESENABLED", kProxies, 0, kEnabled, 6},
    {"PROXYDATAENABLE", kProxyData, 0, kEnabled, 7},
    {"PROXYDATAONEPROXYID", kProxyData, 0, kProxyId},
    {"PROXYDATAONEPORTID", kProxyData, kPort},
    {"PROXYDATAONEADDRESSTYPE", kProxyData, 0, kAddressType},
    {"PROXYDATAONEPUSHENABLE", kProxyData, 0, kEnabled},
    {"PROXYDATAONEPULLENABLE", kProxyData, 0, kEnabled},
    {"PROXYDATAONEADDRESS", kProxyData, 100},
    {"PROXYDATATWOPROXYID", kProxyData, 0, kProxyId},
    {"PROXYDATATWOPORTID", kProxyData, kPort},
    {"PROXYDATATWOADDRESSTYPE", kProxyData, 0, kAddressType},
    {"PROXYDATATWOPUSHENABLE", kProxyData, 0, kEnabled},
    {"PROXYDATATWOPULLENABLE", kProxyData, 0, kEnabled},
    {"PROXYDATATWOADDRESS", kProxyData, 100},
    {"PROXYDATATHREEPROXYID", kProxyData, 0, kProxyId},
    {"PROXYDATATHREEPORTID", kProxyData, kPort},
    {"PROXYDATATHREEADDRESSTYPE", kProxyData, 0, kAddressType},
    {"PROXYDATATHREEPUSHENABLE", kProxyData, 0, kEnabled},
    {"PROXYDATATHREEPULLENABLE", kProxyData, 0, kEnabled},
    {"PROXYDATATHREEADDRESS", kProxyData, 100},
    {"PROXYDATAFOURPROXYID", kProxyData, 0, kProxyId},
    {"PROXYDATAFOURPORTID", kProxyData, kPort},
    {"PROXYDATAFOURADDRESSTYPE", kProxyData, 0, kAddressType},
    {"PROXYDATAFOURPUSHENABLE", kProxyData, 0, kEnabled},
    {"PROXYDATAFOURPULLENABLE", kProxyData, 0, kEnabled},
    {"PROXYDATAFOURADDRESS", kProxyData, 100},
    {"PROXYDATACREDENTIALTERMINALAUTHORIZATIONTYPE", kProxyData, 0, kTerminalAuthorization},
    {"PROXYDATACREDENTIALPROXYAUTHORIZATIONTYPE", kProxyData, 0, kProxyAuthorization},
    {"PROXYDATACREDENTIALTERMINALUSERNAME", kProxyData, 100},
    {"PROXYDATACREDENTIALTERMINALPASSWORD", kProxyData, 100},
    {"PROXYDATACREDENTIALPROXYUSERNAME", kProxyData, 100},
    {"PROXYDATACREDENTIALPROXYPASSWORD", kProxyData, 100},
    {"DNSADDRESSPRIMARY", kDns, 100, {}, 7},
    {"DNSADDRESSSECONDARY", kDns, 100, {}, 7},
    {"WIRELESSVILLAGESERVICENAME", kSet, 50},
    {"WIRELESSVILLAGEHOMEPAGE", kSet, 200},
    {"WIRELESSVILLAGEUSERID", kSet, 50},
    {"WIRELESSVILLAGEUSERPASSWORD", kSet, 50},
    {"WIRELESSVILLAGEBRANDINGPROVIDER", kSet, 25},
    {"WIRELESSVILLAGEBRANDINGELEMENTS", kSet, 512},
    {"EMAILSMTPMAILBOXNAME", kSet, 50},
    {"EMAILSMTPMYEMAILADDR", kSet, 100},
    {"EMAILSMTPREPLYTOADDR", kSet, 100},
    {"EMAILSMTPMYEMAILNAME", kSet, 100},
    {"EMAILSMTPMAILSERVER", kSet, 200},
    {"EMAILSMTPUSERNAME", kSet, 50},
    {"EMAILSMTPUSERPASSWORD", kSet, 50},
    {"EMAILSMTPSIGNATURE", kSet, 500},
    {"EMAILSMTPOUTGOINGPORT", kSet, kPort},
    {"EMAILSMTPUSEAUTHORIZATION", kSet, 0, kSmtpAuthorization},
    {"EMAILSMTPINCLUDESIGNATURE", kSet, 0, kYesNo},
    {"EMAILPOP3MAILBOXNAME", kSet, 50},
    {"EMAILPOP3MAILSERVER", kSet, 200},
    {"EMAILPOP3USERNAME", kSet, 50},
    {"EMAILPOP3USERPASSWORD", kSet, 50},
    {"EMAILPOP3INCOMINGPORT", kSet, kPort},
    {"EMAILPOP3MAILSTORETRIEVE", kSet, kPort},
    {"EMAILPOP3SECURELOGIN", kSet, 0, kSecureLogin},
    {"EMAILPOP3INCOMINGSERVERTYPE", kSet, 0, kServerType},
    {"EMAILIMAP4MAILBOXNAME", kSet, 50},
    {"EMAILIMAP4MAILSERVER", kSet, 200},
    {"EMAILIMAP4USERNAME", kSet, 50},
    {"EMAILIMAP4USERPASSWORD", kSet, 50},
    {"EMAILIMAP4INCOMINGPORT", kSet, kPort},
    {"EMAILIMAP4MAILSTORETRIEVE", kSet, kPort},
    {"EMAILIMAP4RETRIEVALMETHOD", kSet, 0, kRetrievalMethod},
    {"POCSERVERADDRESS", kSet, 200},
    {"POCDOMAIN", kSet, 50},
    {"POCUSERNAME", kSet, 50},
    {"POCUSERPASSWORD", kSet, 50},
    {"POCDEFAULTNICKNAME", kSet, 50},
    {"POCOPERATORHOMEPAGE", kSet, 200},
    {"VIDEOSTREAMINGMINUDPPORT", kSet, kPort},
    {"VIDEOSTREAMINGMAXUDPPORT", kSet, kPort},
    {"SYNCMLSETTINGNAME", kSet, 50},
    {"SYNCMLHOMEPAGE", kSet, 200},
    {"SYNCMLUSERNAME", kSet, 50},
    {"SYNCMLPASSWORD", kSet, 50},
    {"SYNCMLDATABASEVCARD", kSet, 100},
    {"SYNCMLDATABASEVCARDSELECTED", kSet, 0, kYesNo},
    {"SYNCMLDATABASEVCALENDAR", kSet, 100},
    {"SYNCMLDATABASEVCALENDARSELECTED", kSet, 0, kYesNo},
    {"SYNCMLDATABASENOTES", kSet, 100},
    {"SYNCMLDATABASENOTESSELECTED", kSet, 0, kYesNo},
};

// The application kinds' identifiers need server version 7.
constexpr int kApplicationServerVersion = 7;

constexpr SettingsKind kKinds[] = {
    {0, "WAP_SETTINGS_FILE_V3", "WAP_SETTINGS_FILE_V2", "WAP_SETTINGS_SET", nullptr},
    {1, "MMS_SETTINGS_FILE_V3", "MMS_SETTINGS_FILE_V2", "MMS_SETTINGS_SET", nullptr},
    {3, "SYNCML_SETTINGS_FILE_V3", "SYNCML_SETTINGS_FILE_V2", "SYNCML_SETTINGS_SET", "SYNCML"},
    {4, "WIRELESSVILLAGE_SETTINGS_FILE_V3", "WIRELESSVILLAGE_SETTINGS_FILE_V2", "WIRELESSVILLAGE_SETTINGS_SET", "WIRELESSVILLAGE"},
    {9, "JAVA_EMAIL_SMTP_SETTINGS_FILE_V3", "JAVA_EMAIL_SMTP_SETTINGS_FILE_V2", "JAVA_EMAIL_SMTP__SETTINGS_SET", "EMAILSMTP"},
    {7, "JAVA_EMAIL_POP3_SETTINGS_FILE_V3", "JAVA_EMAIL_POP3_SETTINGS_FILE_V2", "JAVA_EMAIL_POP3__SETTINGS_SET", "EMAILPOP3"},
    {8, "JAVA_EMAIL_IMAP4_SETTINGS_FILE_V3", "JAVA_EMAIL_IMAP4_SETTINGS_FILE_V2", "JAVA_EMAIL_IMAP4__SETTINGS_SET", "EMAILIMAP4"},
    {5, "POC_SETTINGS_FILE_V3", "POC_SETTINGS_FILE_V2", "POC_SETTINGS_SET", "POC"},
    {6, "VIDEO_STREAMING_SETTINGS_FILE_V3", "VIDEO_STREAMING_SETTINGS_FILE_V2", "VIDEO_STREAMING_SETTINGS_SET", "VIDEOSTREAMING"},
};
// clang-format on

int ApplicationSetType(std::string_view name)
{
    for (const SettingsKind& kind : kKinds) {
        if (kind.applicationPrefix && name.starts_with(kind.applicationPrefix))
            return kind.setType;
    }
    return -1;
}

struct Table {
    std::vector<IdentifierRow> rows;
    std::vector<Identifier> identifiers;
    std::unordered_map<std::string_view, std::size_t> byName;

    Table()
    {
        for (const Declaration& declaration : kDeclarations) {
            const int setType = ApplicationSetType(declaration.name);
            const Choice last = declaration.values.empty() ? Choice{0, nullptr} : declaration.values.back();
            identifiers.push_back({declaration.name, rows.size(), std::max<std::size_t>(declaration.values.size(), 1),
                                   declaration.group, declaration.maxLength, !declaration.values.empty(), setType,
                                   setType >= 0 ? kApplicationServerVersion : declaration.sinceServerVersion, last.value,
                                   last.text});
            if (declaration.values.empty())
                rows.push_back({declaration.name, 0, nullptr, declaration.group, declaration.maxLength});
            for (const Choice& choice : declaration.values)
                rows.push_back({declaration.name, choice.value, choice.text, declaration.group, 0});
            byName.emplace(declaration.name, identifiers.size() - 1);
        }
    }
};

const Table& TheTable()
{
    static const Table table;
    return table;
}

}  // namespace

std::span<const IdentifierRow> Identifier::Rows() const
{
    return IdentifierRows().subspan(firstRow, rowCount);
}

std::span<const IdentifierRow> IdentifierRows()
{
    return TheTable().rows;
}

std::span<const Identifier> Identifiers()
{
    return TheTable().identifiers;
}

const Identifier* FindIdentifier(std::string_view name)
{
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    const Table& table = TheTable();
    const auto found = table.byName.find(upper);
    return found == table.byName.end() ? nullptr : &table.identifiers[found->second];
}

std::string KeywordOf(std::string_view identifier)
{
    std::string keyword(identifier);
    std::replace(keyword.begin(), keyword.end(), ' ', '_');
    return keyword;
}

std::span<const SettingsKind> SettingsKinds()
{
    return kKinds;
}

const SettingsKind* FindSettingsKind(int setType)
{
    for (const SettingsKind& kind : kKinds) {
        if (kind.setType == setType)
            return &kind;
    }
    return nullptr;
}

}  // namespace wap
