// The settings text: written from a CWapData and read back with CWapParse.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "wap/wapdata.h"
#include "wap/wapparse.h"
#include "wap/wapstatus.h"
#include "wap_support.h"

using wap_test::Refusal;
using wap_test::TextStream;
using wap_test::U16;

namespace {

std::string Written(const CWapData& data, int setType, int serverVersion = 0, int fileVersion = 3)
{
    TextStream stream;
    EXPECT_EQ(data.Save(&stream, setType, serverVersion, fileVersion), 0);
    return stream.Text();
}

struct Parsed {
    int result;
    std::string errors;      // the parse error text
    std::string truncated;   // the identifiers cut
};

Parsed Load(const std::string& text, CWapData& data)
{
    std::istringstream input(text);
    CWapParse parser;
    const int result = parser.Load(input, data);
    return {result, parser.GetErrorMessages(), parser.GetErrorText()};
}

std::u16string Value(const CWapset& set, const char* identifier)
{
    std::u16string value;
    EXPECT_TRUE(set.GetValue(identifier, value)) << identifier;
    return value;
}

constexpr char kHeader[] = "WAP_SETTINGS_FILE_V3\n\nACTIVESET = \"1\"\nVISIBLE = \"YES\"\n";

TEST(SettingsText, AWapSetIsWrittenLineByLineInTableOrder)
{
    CWapData data;
    data.SetSetCount(1);
    CWapset& set = *data.GetSet(0);
    ASSERT_TRUE(set.SetValue("GPRSACCESSPOINT", u"internet"));
    ASSERT_TRUE(set.SetValue("GPRSCONTEXTTYPE", u"When needed"));
    ASSERT_TRUE(set.SetValue("SET NAME", u"Caf\u00E9 & \"more\""));
    ASSERT_TRUE(set.SetValue("HOMEPAGE", u"http://wap.example.com/#top"));
    ASSERT_TRUE(set.SetValue("ACTIVE BEARER", u"GPRS"));
    EXPECT_EQ(Written(data, 0),
              "WAP_SETTINGS_FILE_V3\n"
              "\n"
              "ACTIVESET = \"1\"\n"
              "VISIBLE = \"YES\"\n"
              "\n"
              "WAP_SETTINGS_SET\n"
              "GPRSAUTHORIZATION = \"Normal\"\n"
              "GPRSCONTEXTTYPE = \"When needed\"\n"
              "GPRSACCESSPOINT = \"internet\"\n"
              "GPRSIPADDRESS = \"\"\n"
              "GPRSUSERNAME = \"\"\n"
              "GPRSPASSWORD = \"\"\n"
              "SET_NAME = \"Caf&#00E9 &#0026 &#0022more&#0022\"\n"
              "HOMEPAGE = \"http://wap.example.com/&#0023top\"\n"
              "SECURITY = \"Off\"\n"
              "ACTIVE_BEARER = \"GPRS\"\n"
              "CONNECTION_TYPE = \"Continuous\"\n"
              "SETLOCK = \"Unlocked\"\n"
              "GPRSLOGINTYPE = \"Automatic\"\n");
}

TEST(SettingsText, HeaderWordsOfEveryKindAndVersion)
{
    CWapData data;
    data.SetHeaderValue("ACTIVESET", u"4");
    data.SetHeaderValue("VISIBLE", u"no");
    EXPECT_EQ(Written(data, 7, 0, 2), "JAVA_EMAIL_POP3_SETTINGS_FILE_V2\n\nACTIVESET = \"5\"\nVISIBLE = \"NO\"\n");
    data.SetSetCount(1);
    EXPECT_EQ(Written(data, 9).substr(0, 51), "JAVA_EMAIL_SMTP_SETTINGS_FILE_V3\n\nACTIVESET = \"5\"\nV");
    EXPECT_NE(Written(data, 9).find("\n\nJAVA_EMAIL_SMTP__SETTINGS_SET\n"), std::string::npos);
    TextStream stream;
    EXPECT_EQ(data.Save(&stream, 2, 0, 3), WapStatus::NotFound);
    EXPECT_EQ(stream.Text(), "");
}

TEST(SettingsText, WriteFailuresEndTheWriting)
{
    CWapData data;
    data.SetSetCount(2);
    TextStream header;
    header.FailFromWrite(1);
    EXPECT_EQ(data.Save(&header, 0, 0, 3), WapStatus::FileError);
    TextStream set;
    set.FailFromWrite(4);
    EXPECT_EQ(data.Save(&set, 0, 0, 3), WapStatus::NotFound);
    EXPECT_EQ(set.Text(), std::string(kHeader) + "\nWAP_SETTINGS_SET\nSET_NAME = \"\"\n");
    EXPECT_FALSE(data.GetSet(0)->WriteSet(nullptr, 0, 0, 3));
    EXPECT_FALSE(data.GetSet(0)->WriteSet(&set, 2, 0, 3));
}

// A value of every kind an identifier takes: each enumerated text, the longest free text with
// characters that must be escaped, the smallest and largest port.
std::vector<std::u16string> ValuesOf(const wap::Identifier& identifier)
{
    std::vector<std::u16string> values;
    if (identifier.enumerated) {
        for (const wap::IdentifierRow& row : identifier.Rows())
            values.emplace_back(row.text);
    } else if (identifier.IsPort()) {
        values = {u"1", u"65535", u""};
    } else {
        std::u16string text;
        const std::u16string pattern = u"a\"#&\\\u00E9\u20AC\t~ Z";
        while (text.size() < identifier.maxLength)
            text += pattern[text.size() % pattern.size()];
        values = {text, u"x"};
    }
    return values;
}

// The words of the stored text as its readers know them, spelt out here rather than taken
// from the writer's own tables: a misspelt table would otherwise agree with itself.
TEST(SettingsText, HeadersAndKeywordsAreSpeltAsTheStoredTextHasThem)
{
    struct Kind {
        int setType;
        const char* fileHeaderV3;
        const char* fileHeaderV2;
        const char* setHeader;
    };
    const Kind kinds[] = {
        {0, "WAP_SETTINGS_FILE_V3", "WAP_SETTINGS_FILE_V2", "WAP_SETTINGS_SET"},
        {1, "MMS_SETTINGS_FILE_V3", "MMS_SETTINGS_FILE_V2", "MMS_SETTINGS_SET"},
        {3, "SYNCML_SETTINGS_FILE_V3", "SYNCML_SETTINGS_FILE_V2", "SYNCML_SETTINGS_SET"},
        {4, "WIRELESSVILLAGE_SETTINGS_FILE_V3", "WIRELESSVILLAGE_SETTINGS_FILE_V2", "WIRELESSVILLAGE_SETTINGS_SET"},
        {5, "POC_SETTINGS_FILE_V3", "POC_SETTINGS_FILE_V2", "POC_SETTINGS_SET"},
        {6, "VIDEO_STREAMING_SETTINGS_FILE_V3", "VIDEO_STREAMING_SETTINGS_FILE_V2", "VIDEO_STREAMING_SETTINGS_SET"},
        {7, "JAVA_EMAIL_POP3_SETTINGS_FILE_V3", "JAVA_EMAIL_POP3_SETTINGS_FILE_V2", "JAVA_EMAIL_POP3__SETTINGS_SET"},
        {8, "JAVA_EMAIL_IMAP4_SETTINGS_FILE_V3", "JAVA_EMAIL_IMAP4_SETTINGS_FILE_V2", "JAVA_EMAIL_IMAP4__SETTINGS_SET"},
        {9, "JAVA_EMAIL_SMTP_SETTINGS_FILE_V3", "JAVA_EMAIL_SMTP_SETTINGS_FILE_V2", "JAVA_EMAIL_SMTP__SETTINGS_SET"},
    };
    CWapData data;
    data.SetSetCount(1);
    ASSERT_TRUE(data.GetSet(0)->SetValue("SET NAME", u"Work"));
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.setHeader);
        const std::string body = "ACTIVESET = \"1\"\nVISIBLE = \"YES\"\n\n" + std::string(kind.setHeader) + "\nSET_NAME = \"Work\"\n";
        EXPECT_EQ(Written(data, kind.setType, 0, 3).substr(0, std::string(kind.fileHeaderV3).size() + 2 + body.size()),
                  kind.fileHeaderV3 + std::string("\n\n") + body);
        EXPECT_EQ(Written(data, kind.setType, 0, 2).substr(0, std::string(kind.fileHeaderV2).size()), kind.fileHeaderV2);
    }

    // An identifier is written with its blanks as '_'.
    struct Line {
        const char* identifier;
        const char16_t* value;
        const char* written;
    };
    const Line lines[] = {
        {"CONNECTION TYPE", u"Continuous", "CONNECTION_TYPE = \"Continuous\""},
        {"ACTIVE BEARER", u"GPRS", "ACTIVE_BEARER = \"GPRS\""},
        {"SECURITY", u"Off", "SECURITY = \"Off\""},
        {"GPRSACCESSPOINT", u"internet", "GPRSACCESSPOINT = \"internet\""},
        {"PRIMPROXYPORT", u"8080", "PRIMPROXYPORT = \"8080\""},
        {"SECPROXY", u"10.0.0.1", "SECPROXY = \"10.0.0.1\""},
    };
    for (const Line& line : lines) {
        CWapData one;
        one.SetSetCount(1);
        ASSERT_TRUE(one.GetSet(0)->SetValue(line.identifier, line.value)) << line.identifier;
        EXPECT_NE(Written(one, 0).find(std::string("\n") + line.written + "\n"), std::string::npos) << Written(one, 0);
    }
}

// The writer and the reader agree on every identifier of the table, with each kind of value.
TEST(SettingsText, EveryIdentifierOfTheTableIsReadBackAsWrittenWithEachOfItsValues)
{
    for (const wap::Identifier& identifier : wap::Identifiers()) {
        const int setType = identifier.applicationSetType >= 0 ? identifier.applicationSetType : 0;
        for (const std::u16string& value : ValuesOf(identifier)) {
            SCOPED_TRACE(std::string(identifier.name) + " in set type " + std::to_string(setType));
            CWapData data;
            data.SetSetCount(2);
            ASSERT_TRUE(data.GetSet(1)->SetValue(identifier.name, value.c_str()));
            const std::string text = Written(data, setType);
            EXPECT_NE(text.find(" = \""), std::string::npos);

            CWapData read;
            const Parsed parsed = Load(text, read);
            ASSERT_EQ(parsed.result, 0) << parsed.errors << "\n" << text;
            ASSERT_EQ(read.GetSetCount(), 2u);
            EXPECT_EQ(Value(*read.GetSet(1), identifier.name), value);
            EXPECT_EQ(Value(*read.GetSet(0), identifier.name), Value(*data.GetSet(0), identifier.name));
            EXPECT_TRUE(read.GetSet(1)->HasGroup(identifier.group) || identifier.group == 0);
            EXPECT_EQ(Written(read, setType), text);
        }
    }
}

TEST(SettingsText, TheHeaderAndAllSetsReadBack)
{
    CWapData data;
    data.SetHeaderValue("ACTIVESET", u"12");
    data.SetHeaderValue("VISIBLE", u"NO");
    data.SetSetCount(29);
    for (ULONG i = 0; i < 29; ++i)
        data.GetSet(i)->SetValue("SET NAME", U16("set " + std::to_string(i)).c_str());
    data.GetSet(5)->SetValue("PRIMPROXYPORT", u"8080");
    const std::string text = Written(data, 1);
    CWapData read;
    EXPECT_EQ(Load(text, read).result, 0);
    EXPECT_EQ(read.GetActiveSet(), 12);
    EXPECT_FALSE(read.IsVisible());
    EXPECT_EQ(read.GetSetCount(), 29u);
    EXPECT_EQ(Value(*read.GetSet(28), "SET NAME"), u"set 28");
    EXPECT_TRUE(read.GetSet(5)->HasGroup(7));
    EXPECT_FALSE(read.GetSet(4)->HasGroup(7));
    EXPECT_EQ(Written(read, 1), text);
}

TEST(SettingsText, ASetBeyondThe29thIsRefusedInsteadOfOverwritingTheLast)
{
    std::string text = kHeader;
    for (int i = 1; i <= 30; ++i)
        text += "\nWAP_SETTINGS_SET\nSET_NAME = \"set " + std::to_string(i) + "\"\n";
    CWapData read;
    const Parsed parsed = Load(text, read);
    EXPECT_EQ(parsed.result, 1);
    EXPECT_EQ(parsed.errors, "<Line/Pos: 94/0 to Line/Pos: 94/9> Too many settings sets: set 30 is beyond the 29 kept\n");
    EXPECT_EQ(read.GetSetCount(), 29u);
    EXPECT_EQ(Value(*read.GetSet(28), "SET NAME"), u"set 29");
}

TEST(SettingsText, ValuesLongerThanTheirLimitAreCutAndReported)
{
    for (const wap::Identifier& identifier : wap::Identifiers()) {
        if (identifier.enumerated || identifier.IsPort())
            continue;
        SCOPED_TRACE(identifier.name);
        const std::string keyword = wap::KeywordOf(identifier.name);
        const std::string longest(identifier.maxLength, 'v');
        CWapData exact;
        EXPECT_EQ(Load(std::string(kHeader) + "\nWAP_SETTINGS_SET\n" + keyword + " = \"" + longest + "\"\n", exact).result, 0);
        EXPECT_EQ(Value(*exact.GetSet(0), identifier.name), U16(longest));

        CWapData cut;
        const Parsed parsed = Load(std::string(kHeader) + "\nWAP_SETTINGS_SET\n" + keyword + " = \"" + longest + "&#0041\"\n", cut);
        EXPECT_EQ(parsed.result, 2);
        EXPECT_EQ(Value(*cut.GetSet(0), identifier.name), U16(longest));
        EXPECT_EQ(parsed.truncated, "Identifier " + std::string(identifier.name) + " has been truncated because the string was too long\n|");
    }
}

TEST(SettingsText, AValueOfAnyLengthIsReadAndCut)
{
    const std::string huge(200000, 'h');
    CWapData data;
    const Parsed parsed = Load(std::string(kHeader) + "\nWAP_SETTINGS_SET\nHOMEPAGE = \"" + huge + "&#0041\"\nSET_NAME = \"n\"\n", data);
    EXPECT_EQ(parsed.result, 2);
    EXPECT_EQ(Value(*data.GetSet(0), "HOMEPAGE"), U16(std::string(100, 'h')));
    EXPECT_EQ(Value(*data.GetSet(0), "SET NAME"), u"n");
    CWapData bad;
    EXPECT_EQ(Load(std::string(kHeader) + "\nWAP_SETTINGS_SET\nHOMEPAGE = \"" + huge + "\t\"\n", bad).result, 1);
}

TEST(SettingsText, VersionsAndKindsChooseTheLinesWritten)
{
    CWapData data;
    data.SetSetCount(1);
    CWapset& set = *data.GetSet(0);
    set.SetValue("DNSADDRESSPRIMARY", u"10.0.0.1");
    set.SetValue("PRIMPROXY", u"proxy");
    set.SetValue("CSDPOSTDIALWINDOW", u"Enabled");
    set.SetValue("SYNCMLUSERNAME", u"user");
    set.SetValue("WIRELESSVILLAGEUSERID", u"id");
    auto has = [](const std::string& text, const char* keyword) { return text.find(std::string("\n") + keyword + " = ") != std::string::npos; };
    for (int version : {0, 7}) {
        const std::string text = Written(data, 0, version);
        EXPECT_TRUE(has(text, "DNSADDRESSPRIMARY") && has(text, "DNSADDRESSSECONDARY")) << version;
        EXPECT_TRUE(has(text, "PROXIESENABLED") && has(text, "CSDPOSTDIALWINDOW")) << version;
        EXPECT_FALSE(has(text, "SYNCMLUSERNAME") || has(text, "WIRELESSVILLAGEUSERID")) << version;
    }
    const std::string six = Written(data, 0, 6);
    EXPECT_FALSE(has(six, "DNSADDRESSPRIMARY") || has(six, "DNSADDRESSSECONDARY") || has(six, "PROXYDATAENABLE"));
    EXPECT_TRUE(has(six, "PROXIESENABLED"));
    EXPECT_FALSE(has(Written(data, 0, 5), "PROXIESENABLED"));
    EXPECT_TRUE(has(Written(data, 0, 5), "CSDPOSTDIALWINDOW"));
    EXPECT_FALSE(has(Written(data, 0, 4), "CSDPOSTDIALWINDOW"));

    const std::string syncml = Written(data, 3);
    EXPECT_TRUE(has(syncml, "SYNCMLUSERNAME") && has(syncml, "SYNCMLDATABASENOTESSELECTED"));
    for (const char* other : {"WIRELESSVILLAGEUSERID", "EMAILSMTPUSERNAME", "EMAILPOP3USERNAME", "EMAILIMAP4USERNAME", "POCUSERNAME", "VIDEOSTREAMINGMINUDPPORT"})
        EXPECT_FALSE(has(syncml, other)) << other;
    EXPECT_FALSE(has(Written(data, 3, 6), "SYNCMLUSERNAME"));
    // A version-2 file writes every kind's identifiers.
    const std::string v2 = Written(data, 0, 0, 2);
    EXPECT_TRUE(has(v2, "SYNCMLUSERNAME") && has(v2, "WIRELESSVILLAGEUSERID") && has(v2, "POCDOMAIN"));
}

// The text of a phone without sets is read back as no sets, so that its backup restores.
TEST(SettingsText, DataWithoutSetsIsWrittenAndReadBack)
{
    CWapData data;
    ASSERT_TRUE(data.SetHeaderValue("VISIBLE", u"NO"));
    ASSERT_TRUE(data.SetHeaderValue("ACTIVESET", u"2"));
    const std::string text = Written(data, 0);
    CWapData read;
    const Parsed parsed = Load(text, read);
    ASSERT_EQ(parsed.result, 0) << parsed.errors;
    EXPECT_EQ(read.GetSetCount(), 0u);
    EXPECT_FALSE(read.IsVisible());
    EXPECT_EQ(read.GetActiveSet(), 2);
    EXPECT_EQ(Written(read, 0), text);
    // A set header still needs its lines.
    EXPECT_EQ(Load(text + "\nWAP_SETTINGS_SET\n", read).result, 1);
}

TEST(SettingsText, EmptySetNameAndCommentsAndAnyHeaderWords)
{
    CWapData read;
    const Parsed parsed = Load("/* a backup */ POC_SETTINGS_FILE_V2\r\n\tVISIBLE=\"yes\" ACTIVESET = \"\"\r\n"
                               "MMS_SETTINGS_SET SET_NAME = \"\" /* twice */ SET_NAME=\"x&y\" EMAILSMTPUSERNAME = \"u\"\r\n",
                               read);
    ASSERT_EQ(parsed.result, 0) << parsed.errors;
    EXPECT_EQ(read.GetActiveSet(), 0);
    EXPECT_TRUE(read.IsVisible());
    EXPECT_EQ(Value(*read.GetSet(0), "SET NAME"), u"x&y");
    EXPECT_EQ(Value(*read.GetSet(0), "EMAILSMTPUSERNAME"), u"u");
    CWapData comment;
    EXPECT_EQ(Load(std::string(kHeader) + "\nWAP_SETTINGS_SET\nSET_NAME = \"\"\n/* never closed\n", comment).result, 0);
}

class SettingsTextRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(SettingsTextRefusal, NamesWhyAndWhere)
{
    CWapData read;
    const Parsed parsed = Load(GetParam().text, read);
    EXPECT_EQ(parsed.result, 1);
    EXPECT_EQ(parsed.errors, GetParam().errors);
}

const std::string kSet = std::string(kHeader) + "\nWAP_SETTINGS_SET\n";

INSTANTIATE_TEST_SUITE_P(
    Texts, SettingsTextRefusal,
    testing::Values(
        Refusal{"Empty", "", "<Line/Pos: 0/0 to Line/Pos: 0/0> EOF expected in the end of input.\n"},
        Refusal{"NoHeaderWord", "SET_NAME = \"x\"\n", "<Line/Pos: 1/1 to Line/Pos: 1/9> EOF expected in the end of input.\n"},
        Refusal{"SetWithoutLines", kSet + "WAP_SETTINGS_SET\nSET_NAME = \"\"\n",
                "<Line/Pos: 7/0 to Line/Pos: 8/0> Token not in choice list, current token: WAPSetHeader"},
        Refusal{"HeaderWordAsFirstLine", kSet + "VISIBLE = \"YES\"\n",
                "<Line/Pos: 7/0 to Line/Pos: 7/8> Token not in choice list, current token: visible"},
        Refusal{"HeaderValueAfterSet", kSet + "SET_NAME = \"\"\nACTIVESET = \"1\"\n",
                "<Line/Pos: 8/0 to Line/Pos: 8/10> EOF expected in the end of input.\n"},
        Refusal{"UnquotedValue", kSet + "SECURITY = 1\n", "<Line/Pos: 7/11 to Line/Pos: 8/0> EOF expected in the end of input.\n"},
        Refusal{"RawTab", kSet + "SET_NAME = \"a\tb\"\n",
                "<Line/Pos: 8/0 to Line/Pos: 8/0> Error converting data to unicode. Errorcode: 4\n"},
        Refusal{"BadDigit", kSet + "SET_NAME = \"&#00G1\"\n",
                "<Line/Pos: 8/0 to Line/Pos: 8/0> Error converting data to unicode. Errorcode: 2\n"},
        Refusal{"EscapeCutShort", kSet + "SET_NAME = \"ab&#00\"\n",
                "<Line/Pos: 8/0 to Line/Pos: 8/0> Error converting data to unicode. Errorcode: 3\n"},
        Refusal{"BadEnumeratedValue", kSet + "SECURITY = \"maybe\"\n",
                "<Line/Pos: 8/0 to Line/Pos: 8/0> Error setting data for identifier.\nIdentifier: SECURITY\nData: maybe\n"},
        Refusal{"ValueErrorsPointPastTheValue", kSet + "SET_NAME = \"a\tb\" HOMEPAGE = \"\"\n",
                "<Line/Pos: 7/17 to Line/Pos: 7/26> Error converting data to unicode. Errorcode: 4\n"},
        Refusal{"BadPort", kSet + "PRIMPROXYPORT = \"65536\"\n",
                "<Line/Pos: 8/0 to Line/Pos: 8/0> Error setting data for identifier.\nIdentifier: PRIMPROXYPORT\nData: 65536\n"},
        Refusal{"BadActiveSet", "WAP_SETTINGS_FILE_V3\nACTIVESET = \"100\"\n",
                "<Line/Pos: 3/0 to Line/Pos: 3/0> Error setting headerdata for identifier.\nIdentifier: ACTIVESET\nData: 100"},
        Refusal{"BadHeaderEscape", "WAP_SETTINGS_FILE_V3\nVISIBLE = \"&#zzzz\"\n",
                "<Line/Pos: 3/0 to Line/Pos: 3/0> Error converting data to unicode. Errorcode: 2"},
        Refusal{"KeywordRunsOn", kSet + "PRIMPROXYX = \"\"\n", "<Line/Pos: 7/0 to Line/Pos: 7/10> Unknown token, starting with : X"},
        Refusal{"LowerCaseKeyword", kSet + "set_name = \"\"\n", "<Line/Pos: 7/0 to Line/Pos: 7/1> Unknown token, starting with : s"},
        Refusal{"UnknownPunctuation", kSet + "SET_NAME : \"\"\n", "<Line/Pos: 7/9 to Line/Pos: 7/10> Unknown token, starting with : :"},
        Refusal{"OpenString", kSet + "SET_NAME = \"never closed\n",
                "<Line/Pos: 7/11 to Line/Pos: 8/0> End of File found during read of string"}),
    wap_test::RefusalName);

TEST(SettingsText, ThePrefixKeywordsScanApart)
{
    CWapData read;
    const Parsed parsed = Load(kSet + "PRIMPROXYPORT = \"80\"\nPRIMPROXY=\"p\"\nPRIMPROXY = \"q\"\nSECPROXYPORT=\"81\"\n", read);
    ASSERT_EQ(parsed.result, 0) << parsed.errors;
    EXPECT_EQ(Value(*read.GetSet(0), "PRIMPROXYPORT"), u"80");
    EXPECT_EQ(Value(*read.GetSet(0), "PRIMPROXY"), u"q");
    EXPECT_EQ(Value(*read.GetSet(0), "SECPROXYPORT"), u"81");
}

TEST(SettingsText, AnEscapedTabIsAccepted)
{
    CWapData read;
    ASSERT_EQ(Load(kSet + "SET_NAME = \"a&#0009b&#00e9\"\n", read).result, 0);
    EXPECT_EQ(Value(*read.GetSet(0), "SET NAME"), u"a\tb\u00E9");
}

}  // namespace
