#include "wap/wapparse.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <string_view>

#include "wap/webtext.h"

namespace {

// The word table in the order the scanner tries it: a keyword stands after every keyword it
// begins ("PRIMPROXYPORT" before "PRIMPROXY"). The header words of every kind stand between
// the two lists.
constexpr const char* kWordsBeforeHeaders[] = {
    "SET_NAME", "HOMEPAGE", "CONNECTION_TYPE", "SECURITY", "ACTIVE_BEARER", "SETLOCK", "SMSDESTADDRESS",
    "SMSGWADDRESS", "CSDAUTHORIZATION", "CSDDATACALLTYPE", "CSDDATASPEED", "CSDDESTADDRESS", "CSDGWADDRESS",
    "CSDUSERNAME", "CSDPASSWORD", "CSDLOGINTYPE", "GPRSAUTHORIZATION", "GPRSCONTEXTTYPE", "GPRSACCESSPOINT",
    "GPRSIPADDRESS", "GPRSUSERNAME", "GPRSPASSWORD", "GPRSLOGINTYPE", "USSDDESTADDRESSTYPE", "USSDDESTADDRESS",
    "USSDGWADDRESS", "TDMACSDAUTHORIZATION", "TDMACSDDATACALLTYPE", "TDMACSDDATASPEED", "TDMACSDDESTADDRESS",
    "TDMACSDGWADDRESS", "TDMACSDUSERNAME", "TDMACSDPASSWORD", "TDMACSDLOGINTYPE", "VISIBLE", "ACTIVESET",
    "PRIMPROXYPORT", "PRIMPROXY", "SECPROXYPORT", "SECPROXY",
};

constexpr const char* kWordsAfterHeaders[] = {
    "CSDPOSTDIALWINDOW", "TDMACSDPOSTDIALWINDOW", "PROXIESENABLED", "PROXYDATAENABLE",
    "PROXYDATAONEPROXYID", "PROXYDATAONEPORTID", "PROXYDATAONEADDRESSTYPE", "PROXYDATAONEPUSHENABLE",
    "PROXYDATAONEPULLENABLE", "PROXYDATAONEADDRESS",
    "PROXYDATATWOPROXYID", "PROXYDATATWOPORTID", "PROXYDATATWOADDRESSTYPE", "PROXYDATATWOPUSHENABLE",
    "PROXYDATATWOPULLENABLE", "PROXYDATATWOADDRESS",
    "PROXYDATATHREEPROXYID", "PROXYDATATHREEPORTID", "PROXYDATATHREEADDRESSTYPE", "PROXYDATATHREEPUSHENABLE",
    "PROXYDATATHREEPULLENABLE", "PROXYDATATHREEADDRESS",
    "PROXYDATAFOURPROXYID", "PROXYDATAFOURPORTID", "PROXYDATAFOURADDRESSTYPE", "PROXYDATAFOURPUSHENABLE",
    "PROXYDATAFOURPULLENABLE", "PROXYDATAFOURADDRESS",
    "PROXYDATACREDENTIALTERMINALAUTHORIZATIONTYPE", "PROXYDATACREDENTIALPROXYAUTHORIZATIONTYPE",
    "PROXYDATACREDENTIALTERMINALUSERNAME", "PROXYDATACREDENTIALTERMINALPASSWORD",
    "PROXYDATACREDENTIALPROXYUSERNAME", "PROXYDATACREDENTIALPROXYPASSWORD",
    "WIRELESSVILLAGESERVICENAME", "WIRELESSVILLAGEHOMEPAGE", "WIRELESSVILLAGEUSERID",
    "WIRELESSVILLAGEUSERPASSWORD", "WIRELESSVILLAGEBRANDINGPROVIDER", "WIRELESSVILLAGEBRANDINGELEMENTS",
    "EMAILSMTPMAILBOXNAME", "EMAILSMTPMYEMAILADDR", "EMAILSMTPREPLYTOADDR", "EMAILSMTPMYEMAILNAME",
    "EMAILSMTPMAILSERVER", "EMAILSMTPUSERNAME", "EMAILSMTPUSERPASSWORD", "EMAILSMTPSIGNATURE",
    "EMAILSMTPUSEAUTHORIZATION", "EMAILSMTPOUTGOINGPORT", "EMAILSMTPINCLUDESIGNATURE",
    "EMAILPOP3MAILBOXNAME", "EMAILPOP3MAILSERVER", "EMAILPOP3USERNAME", "EMAILPOP3USERPASSWORD",
    "EMAILPOP3INCOMINGPORT", "EMAILPOP3MAILSTORETRIEVE", "EMAILPOP3SECURELOGIN", "EMAILPOP3INCOMINGSERVERTYPE",
    "EMAILIMAP4MAILBOXNAME", "EMAILIMAP4MAILSERVER", "EMAILIMAP4USERNAME", "EMAILIMAP4USERPASSWORD",
    "EMAILIMAP4INCOMINGPORT", "EMAILIMAP4MAILSTORETRIEVE", "EMAILIMAP4RETRIEVALMETHOD",
    "POCSERVERADDRESS", "POCUSERNAME", "POCUSERPASSWORD", "POCOPERATORHOMEPAGE", "POCDEFAULTNICKNAME",
    "POCDOMAIN", "VIDEOSTREAMINGMINUDPPORT", "VIDEOSTREAMINGMAXUDPPORT",
    "SYNCMLSETTINGNAME", "SYNCMLHOMEPAGE", "SYNCMLUSERNAME", "SYNCMLPASSWORD", "SYNCMLDATABASEVCARDSELECTED",
    "SYNCMLDATABASEVCALENDARSELECTED", "SYNCMLDATABASENOTESSELECTED", "SYNCMLDATABASEVCARD",
    "SYNCMLDATABASEVCALENDAR", "SYNCMLDATABASENOTES", "DNSADDRESSSECONDARY", "DNSADDRESSPRIMARY",
};

constexpr const char* kFileHeaderToken = "WAPSettingsheader";
constexpr const char* kSetHeaderToken = "WAPSetHeader";

// A keyword's token is its text in lower case without underscores, but for the header words
// and two names the system spells short.
std::string TokenOf(std::string_view keyword)
{
    if (keyword == "PROXYDATACREDENTIALTERMINALAUTHORIZATIONTYPE")
        return "proxydatacredentialterminalauthorizatiotype";
    if (keyword == "PROXYDATACREDENTIALPROXYAUTHORIZATIONTYPE")
        return "proxydatacredentialproxyauthorizatiotype";
    std::string token;
    for (char c : keyword) {
        if (c != '_')
            token += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return token;
}

struct Keyword {
    std::string keyword;
    std::string token;
};

// The 153 keywords with their tokens, made once; the tables and the rules point into them.
const std::vector<Keyword>& Keywords()
{
    static const std::vector<Keyword> keywords = [] {
        std::vector<Keyword> list;
        for (const char* word : kWordsBeforeHeaders)
            list.push_back({word, TokenOf(word)});
        for (const wap::SettingsKind& kind : wap::SettingsKinds()) {
            list.push_back({kind.fileHeaderV2, kFileHeaderToken});
            list.push_back({kind.fileHeaderV3, kFileHeaderToken});
            list.push_back({kind.setHeader, kSetHeaderToken});
        }
        for (const char* word : kWordsAfterHeaders)
            list.push_back({word, TokenOf(word)});
        return list;
    }();
    return keywords;
}

const char* TokenOfKeyword(std::string_view keyword)
{
    for (const Keyword& entry : Keywords()) {
        if (entry.keyword == keyword)
            return entry.token.c_str();
    }
    return nullptr;
}

enum RuleIndex {
    kFile, kHeader, kHeaderOptions, kHeaderData, kHeaderIdentifier, kVisible, kActiveSet, kSets, kSet, kSetupSet,
    kSetOptions, kSetOption, kDataIdentifier, kFirstIdentifierRule
};

}  // namespace

// The grammar's rules: the fixed ones, then one per identifier of the table, all the
// alternatives of `dataidentifier`.
const std::vector<CWapParse::Rule>& CWapParse::Rules()
{
    static const std::vector<Rule> rules = [] {
        using P = CPTLPart;
        std::vector<Rule> list = {
            // A header alone is the text of a phone without sets, as the writer writes it.
            {"WAPSettingsFile", Rule::Sequence, {P::Of(kHeader), P::Maybe(kSets)}},
            {"header", Rule::Sequence, {P::Terminal(kFileHeaderToken), P::Maybe(kHeaderOptions)}, &CWapParse::HeaderRead},
            {"headeroptions", Rule::Repeat, {P::Of(kHeaderData)}},
            {"headerdata", Rule::Sequence, {P::Of(kHeaderIdentifier), P::Terminal("eq"), P::Terminal("str")}, &CWapParse::StoreHeaderValue},
            {"headeridentifier", Rule::Choice, {P::Of(kVisible), P::Of(kActiveSet)}},
            {"rulevisible", Rule::Sequence, {P::Terminal("visible")}, &CWapParse::TakeIdentifierName, "VISIBLE"},
            {"ruleactiveset", Rule::Sequence, {P::Terminal("activeset")}, &CWapParse::TakeIdentifierName, "ACTIVESET"},
            {"sets", Rule::Repeat, {P::Of(kSet)}},
            {"set", Rule::Sequence, {P::Of(kSetupSet), P::Of(kSetOptions)}},
            {"setupset", Rule::Sequence, {P::Terminal(kSetHeaderToken)}, &CWapParse::BeginSet},
            {"wapsetoptions", Rule::Repeat, {P::Of(kSetOption)}},
            {"wapsetoption", Rule::Sequence, {P::Of(kDataIdentifier), P::Terminal("eq"), P::Terminal("str")}, &CWapParse::StoreSetValue},
            {"dataidentifier", Rule::Choice, {}},
        };
        for (const wap::Identifier& identifier : wap::Identifiers()) {
            const char* token = TokenOfKeyword(wap::KeywordOf(identifier.name));
            list[kDataIdentifier].parts.push_back(P::Of(static_cast<int>(list.size())));
            list.push_back({std::string("rule") + token, Rule::Sequence, {P::Terminal(token)}, &CWapParse::TakeIdentifierName,
                            identifier.name});
        }
        return list;
    }();
    return rules;
}

CWapParse::CWapParse() : m_entries(Rules().size(), -1) {}

int CWapParse::DefineTokens()
{
    if (!SetScannerStrings(QuotedTextScanner()))
        return 0;
    m_punctuation.Add("=", "eq");
    for (const Keyword& entry : Keywords())
        m_words.Add(entry.keyword.c_str(), entry.token.c_str());
    return 1;
}

int CWapParse::Load(std::istream& input, CWapData& data)
{
    data.ResetSets();
    m_data = &data;
    if (!Parse(&input, nullptr))
        return 1;
    return m_truncated ? 2 : 0;
}

int CWapParse::StartRule(char** value)
{
    return RunToEnd(*this, Rules(), m_entries, kFile, value, "eof", "EOF expected in the end of input.\n");
}

// The reports of values cut start afresh with every text.
bool CWapParse::HeaderRead(Match&)
{
    m_errorText.clear();
    m_truncated = false;
    return true;
}

bool CWapParse::TakeIdentifierName(Match& match)
{
    m_identifier = match.argument;
    return true;
}

bool CWapParse::StoreHeaderValue(Match& match)
{
    const std::string& text = match.values.back().text;
    try {
        std::u16string value;
        if (const int status = wap::WebUnescape(text, value))
            return Refuse("Error converting data to unicode. Errorcode: " + std::to_string(status));
        if (!m_data->SetHeaderValue(m_identifier.c_str(), value.c_str()))
            return Refuse("Error setting headerdata for identifier.\nIdentifier: " + m_identifier + "\nData: " + text);
    } catch (const std::bad_alloc&) {
        return Refuse("FATAL: Memory allocation failed");
    }
    if (m_identifier == "ACTIVESET")
        m_data->DecrementActiveSet();
    return true;
}

// The data keeps at most 29 sets in use: a text with more is refused rather than letting the
// later sets overwrite the last one.
bool CWapParse::BeginSet(Match&)
{
    ++m_setCounter;
    if (m_data->SetSetCount(m_setCounter) != m_setCounter)
        return Refuse("Too many settings sets: set " + std::to_string(m_setCounter) + " is beyond the " +
                      std::to_string(m_data->GetAllocatedCount() - 1) + " kept\n");
    return true;
}

bool CWapParse::StoreSetValue(Match& match)
{
    const std::string& text = match.values.back().text;
    CWapset* set = m_data->GetSet(m_setCounter - 1);
    try {
        std::u16string value;
        if (const int status = wap::WebUnescape(text, value))
            return Refuse("Error converting data to unicode. Errorcode: " + std::to_string(status) + "\n");
        if (!set->SetValue(m_identifier.c_str(), value.c_str()))
            return Refuse("Error setting data for identifier.\nIdentifier: " + m_identifier + "\nData: " + text + "\n");
        if (set->IsTruncated()) {
            m_errorText += "Identifier " + m_identifier + " has been truncated because the string was too long\n|";
            m_truncated = true;
        }
    } catch (const std::bad_alloc&) {
        return Refuse("FATAL: Memory allocation failed");
    }
    return true;
}
