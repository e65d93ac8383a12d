// --class: data items that a class serves without a row of the component table (the kinds of
// ConnectivitySettings), backed up, shown and restored like the rows.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/kxtool_options.h"
#include "support/run_kxtool.h"

namespace {

using host::tool::ClassItem;
using kxtooltest::ReadFile;
using kxtooltest::RunKxtool;
namespace fs = std::filesystem;

TEST(KxtoolClassOption, NamesAClassAndItsDataItems)
{
    host::tool::ToolOptions options;
    std::string error;
    const std::vector<std::string> args = {"backup", "--phone", "demo", "--out", "b", "--class",
                                           "ConnectivitySettings:Wap Settings,CConnectivitySettings:Wap Bookmarks:2.0"};
    ASSERT_TRUE(host::tool::ParseArguments(args, options, error)) << error;
    EXPECT_EQ(options.classItems, (std::vector<ClassItem>{{"ConnectivitySettings", "Wap Settings", "1.0"},
                                                         {"CConnectivitySettings", "Wap Bookmarks", "2.0"}}));
    EXPECT_TRUE(options.items.empty());
    for (const char* bad : {"ConnectivitySettings", ":Wap Settings", "ConnectivitySettings:", "A:B:", "A:B:C:D", "A:B,,C:D"}) {
        const std::vector<std::string> refused = {"backup", "--phone", "demo", "--out", "b", "--class", bad};
        EXPECT_FALSE(host::tool::ParseArguments(refused, options, error)) << bad;
        EXPECT_NE(error.find("in --class (CLASS:NAME or CLASS:NAME:VERSION)"), std::string::npos) << error;
    }
}

class KxtoolClass : public ::testing::Test {
protected:
    std::string At(const char* name) const { return (folder.path() / name).string(); }
    test_support::TempFolder folder;
};

TEST_F(KxtoolClass, KindsAreBackedUpShownAndRestoredIntoABlankPhone)
{
    ASSERT_EQ(RunKxtool({"phone", "init", "--blank", At("blank.xml")}).status, 0);
    const std::string kinds = "ConnectivitySettings:Wap Settings,ConnectivitySettings:Java Email SMTP Conn Settings";
    const auto saved = RunKxtool({"backup", "--phone", "demo", "--out", At("b.kxb"), "--class", kinds});
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.out, "Wap Settings\t1.0\tok\nJava Email SMTP Conn Settings\t1.0\tok\n");

    const auto shown = RunKxtool({"show", At("b.kxb")});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("Wap Settings 1.0 (class CConnectivitySettings, storage \"Wap Settings 1.0\", stream \"Wap "
                             "Settings\")\n"),
              std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find("      <Wap_Settings Version=\"1.0\">\n        <![CDATA[\n          WAP_SETTINGS_FILE_V3\n"),
              std::string::npos);
    EXPECT_NE(shown.out.find("          EMAILSMTPMAILSERVER = \"smtp.mail.example\"\n"), std::string::npos);

    // Without --items and --class a restore takes every item the backup holds.
    const auto restored = RunKxtool({"restore", "--phone", At("blank.xml"), "--in", At("b.kxb")});
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(restored.out, saved.out);
    EXPECT_NE(ReadFile(At("blank.xml")).find("Name=\"Operator Internet\""), std::string::npos);

    const auto again = RunKxtool({"backup", "--phone", At("blank.xml"), "--out", At("again.kxb"), "--class", kinds});
    ASSERT_EQ(again.status, 0) << again.err;
    const auto shownAgain = RunKxtool({"show", At("again.kxb")});
    EXPECT_EQ(shownAgain.out.substr(shownAgain.out.find('\n')), shown.out.substr(shown.out.find('\n')));

    // --class chooses among them.
    const auto one = RunKxtool({"restore", "--phone", At("blank.xml"), "--in", At("b.kxb"), "--class",
                                "CConnectivitySettings:Wap Settings"});
    EXPECT_EQ(one.out, "Wap Settings\t1.0\tok\n");
    const auto none = RunKxtool({"restore", "--phone", At("blank.xml"), "--in", At("b.kxb"), "--class",
                                 "ConnectivitySettings:Wap Bookmarks"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("holds no item ConnectivitySettings:Wap Bookmarks:1.0"), std::string::npos) << none.err;
}

TEST_F(KxtoolClass, RowsAndClassItemsTogetherAndUnknownClasses)
{
    const auto both = RunKxtool({"backup", "--phone", "demo", "--out", At("b.kxb"), "--items", "WapBookmarks", "--class",
                                 "ConnectivitySettings:Wap Bookmarks"});
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out, "WapBookmarks\t1.0\tok\nWap Bookmarks\t1.0\tok\n");

    const auto unknown = RunKxtool({"backup", "--phone", "demo", "--out", At("c.kxb"), "--class", "NoSuchClass:X"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("kxtool: the module has no class NoSuchClass\n"), std::string::npos) << unknown.err;
    // A kind the class does not serve fails as its item.
    const auto refused = RunKxtool({"backup", "--phone", "demo", "--out", At("c.kxb"), "--class", "ConnectivitySettings:wap settings"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find("wap settings\t1.0\tfailed\t0x841F1E01: "), std::string::npos) << refused.out;
    EXPECT_FALSE(fs::exists(At("c.kxb")));
}

}  // namespace
