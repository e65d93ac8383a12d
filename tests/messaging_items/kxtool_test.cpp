// The two messaging rows as a user runs them with kxtool, over the demo phone.
#include <gtest/gtest.h>

#include "kxtool/run_kxtool.h"

namespace {

using kxtooltest::RunKxtool;

TEST(MessagingWithKxtool, BothRowsBackUpShowAndRestore)
{
    test_support::TempFolder folder;
    const std::string backup = (folder.path() / "b.kxb").string();
    const std::string items = "PreprogrammedMMSDestinationAddresses,PostcardServiceAddresses";
    const auto saved = RunKxtool({"backup", "--phone", "demo", "--out", backup, "--items", items});
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.out, "PreprogrammedMMSDestinationAddresses\t1.0\tok\nPostcardServiceAddresses\t1.0\tok\n");

    const auto shown = RunKxtool({"show", backup});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("<Title>Operator MMS</Title>"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("<Address>+358402220000</Address>"), std::string::npos) << shown.out;

    const std::string profile = (folder.path() / "blank.xml").string();
    ASSERT_EQ(RunKxtool({"phone", "init", "--blank", profile}).status, 0);
    const auto restored = RunKxtool({"restore", "--phone", profile, "--in", backup});
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_NE(restored.err.find("kxtool: restore: 2 ok, 0 failed, 0 not available\n"), std::string::npos) << restored.err;
    std::ifstream written(profile);
    const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<Shortcut Title=\"Photo blog\" Address=\"blog@mms.example.com\"/>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Postcard Title=\"Postcards\" Address=\"+358402220000\"/>"), std::string::npos) << text;
}

}  // namespace
