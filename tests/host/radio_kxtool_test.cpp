// The five items as a user runs them with kxtool, over the demo phone.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_kxtool.h"

namespace {

using kxtooltest::RunKxtool;

TEST(RadioItemsWithKxtool, TheFiveItemsBackUpShowAndRestoreAndAutoSmsLeavesNoTraceInTheBackup)
{
    test_support::TempFolder folder;
    const std::string backup = (folder.path() / "b.kxb").string();
    const std::string items = "AutoSMS,RadioChannels,CellInfoDisplayState,ColorSchemes,ZenqServiceAddresses:1.1";
    const auto saved = RunKxtool({"backup", "--phone", "demo", "--out", backup, "--items", items});
    // AutoSMS is restore-only: its backup stores nothing, which --items asked for by name.
    EXPECT_EQ(saved.status, 3) << saved.err;
    EXPECT_EQ(saved.out, "AutoSMS\t1.0\tnothing to store\nRadioChannels\t1.0\tok\nCellInfoDisplayState\t1.0\tok\n"
                         "CellInfoDisplayState\t1.1\tok\nColorSchemes\t1.0\tok\nZenqServiceAddresses\t1.1\tok\n");
    EXPECT_NE(saved.err.find("kxtool: backup: 5 ok, 1 nothing to store\n"), std::string::npos) << saved.err;

    // The backup holds the five that stored something, and nothing of AutoSMS.
    const auto shown = RunKxtool({"show", backup});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out.rfind(backup + ": 5 items\n", 0), 0u) << shown.out;
    EXPECT_EQ(shown.out.find("AutoSMS"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("<State>On</State>"), std::string::npos);

    const auto restored = RunKxtool({"restore", "--phone", "demo", "--in", backup});
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_NE(restored.err.find("kxtool: restore: 5 ok\n"), std::string::npos) << restored.err;

    // AutoSMS alone writes no file, and says why.
    const std::string alone = (folder.path() / "autosms.kxb").string();
    const auto nothing = RunKxtool({"backup", "--phone", "demo", "--out", alone, "--items", "AutoSMS"});
    EXPECT_EQ(nothing.status, 1) << nothing.err;
    EXPECT_EQ(nothing.out, "AutoSMS\t1.0\tnothing to store\n");
    EXPECT_NE(nothing.err.find("kxtool: nothing to back up: a restore-only item stores nothing, so " + alone +
                               " is not written (its restore takes a document made elsewhere)\n"),
              std::string::npos)
        << nothing.err;
    EXPECT_FALSE(std::filesystem::exists(alone));
}

}  // namespace
