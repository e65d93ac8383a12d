// Every kind of connection settings and the bookmarks, backed up from the demo phone and
// restored into a blank phone, at each server version 0 to 7: a second backup gives the same
// text.
#include <gtest/gtest.h>

#include "engine_support.h"

namespace {

using namespace engine_test;

struct Case {
    int kind;
    BYTE version;
};
void PrintTo(const Case& c, std::ostream* out) { *out << "kind " << c.kind << " v" << int{c.version}; }

class RoundTrip : public EngineTest, public ::testing::WithParamInterface<Case> {};

TEST_P(RoundTrip, ThroughABlankPhoneGivesTheSameText)
{
    const auto [kind, version] = GetParam();
    Connect(DemoAt(version));
    const std::string backup = Saved(kind);
    ASSERT_FALSE(backup.empty());
    // Below version 1 the server shows nothing; from 1 on the demo's sets and bookmarks.
    const bool bookmarks = kind == CVornWapset::kBookmarksKindCode;
    const bool shown = version >= 1;
    EXPECT_EQ(backup.find(bookmarks ? "\nBookmark\n" : "_SET\n") != std::string::npos, shown) << backup;

    Connect(BlankAt(version));
    ASSERT_EQ(Loaded(kind, backup), 0) << engine->GetErrorText();
    EXPECT_EQ(Saved(kind), backup);
}

std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (BYTE version = 0; version <= 7; ++version)
        for (int kind = CVornWapset::kFirstKindCode; kind <= CVornWapset::kLastKindCode; ++kind)
            cases.push_back({kind, version});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryKindAndVersion, RoundTrip, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) { return std::to_string(info.param.kind) + "_v" + std::to_string(info.param.version); });

// What the texts of the demo phone hold at version 7.
class DemoTexts : public EngineTest {
protected:
    void SetUp() override { Connect(DemoAt(7)); }
    static bool Has(const std::string& text, const std::string& line) { return text.find(line + "\n") != std::string::npos; }
};

TEST_F(DemoTexts, WapSetsWithEveryPart)
{
    const std::string text = Saved(8000);
    EXPECT_TRUE(text.starts_with("WAP_SETTINGS_FILE_V3\n\nACTIVESET = \"2\"\nVISIBLE = \"NO\"\n\nWAP_SETTINGS_SET\n")) << text;
    EXPECT_TRUE(Has(text, "VISIBLE = \"NO\""));
    for (const char* line : {"SET_NAME = \"Operator Internet\"", "ACTIVE_BEARER = \"GPRS\"", "GPRSACCESSPOINT = \"wap.operator\"",
                             "SMSDESTADDRESS = \"+358401111\"", "PRIMPROXYPORT = \"8080\"", "PROXIESENABLED = \"Enabled\"",
                             "PROXYDATAFOURPORTID = \"9203\"", "PROXYDATACREDENTIALTERMINALAUTHORIZATIONTYPE = \"http basic\"",
                             "DNSADDRESSSECONDARY = \"10.0.0.54\"", "SET_NAME = \"Operator Data\"", "SETLOCK = \"Locked\"",
                             "CSDDATACALLTYPE = \"ISDN\"", "CSDDATASPEED = \"19200\"", "TDMACSDDESTADDRESS = \"+1555\"",
                             "SETLOCK = \"Bootstrapped\"", "ACTIVE_BEARER = \"GUTS\"", "USSDDESTADDRESS = \"*100&#0023\""})
        EXPECT_TRUE(Has(text, line)) << line;
}

TEST_F(DemoTexts, TheApplicationKindsCarryTheirValues)
{
    const std::string smtp = Saved(8007);
    EXPECT_TRUE(smtp.starts_with("JAVA_EMAIL_SMTP_SETTINGS_FILE_V3\n"));
    for (const char* line : {"JAVA_EMAIL_SMTP__SETTINGS_SET", "EMAILSMTPMAILBOXNAME = \"Work mail\"",
                             "EMAILSMTPMAILSERVER = \"smtp.mail.example\"", "EMAILSMTPOUTGOINGPORT = \"25\"",
                             "EMAILSMTPUSEAUTHORIZATION = \"Login\"", "EMAILSMTPMYEMAILNAME = \"Alice Example\"",
                             "EMAILSMTPMYEMAILADDR = \"alice@mail.example\"", "EMAILSMTPSIGNATURE = \"Best regards\"",
                             "EMAILSMTPINCLUDESIGNATURE = \"Yes\""})
        EXPECT_TRUE(Has(smtp, line)) << line;
    const std::string pop3 = Saved(8008);
    for (const char* line : {"JAVA_EMAIL_POP3__SETTINGS_SET", "EMAILPOP3SECURELOGIN = \"APOP\"", "EMAILPOP3INCOMINGPORT = \"110\"",
                             "EMAILPOP3MAILSTORETRIEVE = \"20\"", "EMAILPOP3INCOMINGSERVERTYPE = \"POP3\""})
        EXPECT_TRUE(Has(pop3, line)) << line;
    EXPECT_TRUE(Has(Saved(8009), "EMAILIMAP4RETRIEVALMETHOD = \"Latest unread\""));
    const std::string syncml = Saved(8003);
    for (const char* line : {"SYNCMLDATABASEVCARD = \"./contacts\"", "SYNCMLDATABASENOTES = \"./notes\"",
                             "SYNCMLDATABASEVCARDSELECTED = \"Yes\"", "SYNCMLDATABASEVCALENDARSELECTED = \"No\"",
                             "SYNCMLDATABASENOTESSELECTED = \"Yes\""})
        EXPECT_TRUE(Has(syncml, line)) << line;
    EXPECT_TRUE(Has(Saved(8004), "WIRELESSVILLAGEBRANDINGELEMENTS = \"&#0022logo&#0022,&#0022theme&#0022\""));
    const std::string poc = Saved(8005);
    EXPECT_TRUE(Has(poc, "POCUSERNAME = \"alice\"") && Has(poc, "POCDOMAIN = \"poc.example\"") &&
                Has(poc, "POCDEFAULTNICKNAME = \"Alice\""));
    EXPECT_TRUE(Has(Saved(8006), "VIDEOSTREAMINGMAXUDPPORT = \"32000\""));
}

TEST_F(DemoTexts, BookmarksWithTheirLocks)
{
    EXPECT_EQ(Saved(8001), "WAP-BOOKMARKS-VERSION-1.00\n"
                           "Bookmark\nName = \"Operator home\"\nUrl = \"http://wap.operator.example/\"\nGoToMenu = TRUE\n"
                           "Bookmark\nName = \"News\"\nUrl = \"http://news.example/mobile\"\nLocked = TRUE\nGoToMenu = FALSE\n"
                           "Bookmark\nName = \"Weather\"\nUrl = \"http://weather.example/?q=a&#0026b=&#0022c&#0022\"\n"
                           "GoToMenu = FALSE\n"
                           "Bookmark\nName = \"Caf&#00E9\"\nUrl = \"http://cafe.example/\"\nGoToMenu = TRUE\n"
                           "END-OF-BOOKMARKS\n");
}

TEST_F(DemoTexts, ARestoreLocksAndUnlocksAsTheTextSays)
{
    const std::string wap = Saved(8000);
    const std::string bookmarks = Saved(8001);
    Connect(BlankAt(7));
    ASSERT_EQ(Loaded(8000, wap), 0) << engine->GetErrorText();
    ASSERT_EQ(Loaded(8001, bookmarks), 0) << engine->GetErrorText();
    const phone::WapConnectionState restored = PhoneWap();
    const auto& sets = restored.types.at(0).sets;
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0].lock, 0);
    EXPECT_EQ(sets[1].lock, 1);
    EXPECT_EQ(sets[2].lock, 2);
    EXPECT_TRUE(restored.types.at(0).lockedSetsHidden);
    EXPECT_EQ(restored.types.at(0).activeSet, 1);
    ASSERT_EQ(restored.bookmarks.size(), 4u);
    EXPECT_TRUE(restored.bookmarks[1].locked);
    EXPECT_FALSE(restored.bookmarks[0].locked);
    // A second restore over the locked ones unlocks, writes and locks again.
    ASSERT_EQ(Loaded(8000, wap), 0) << engine->GetErrorText();
    ASSERT_EQ(Loaded(8001, bookmarks), 0) << engine->GetErrorText();
    EXPECT_EQ(PhoneWap(), restored);
}

}  // namespace
