// The five items as a user runs them with kxtool, over the demo phone.
#include <gtest/gtest.h>

#include "kxtool/run_kxtool.h"

namespace {

using kxtooltest::RunKxtool;

TEST(RadioItemsWithKxtool, TheFiveItemsBackUpShowAndRestoreAndAutoSmsSaysItIsRestoreOnly)
{
    test_support::TempFolder folder;
    const std::string backup = (folder.path() / "b.kxb").string();
    const std::string items = "AutoSMS,RadioChannels,CellInfoDisplayState,ColorSchemes,ZenqServiceAddresses:1.1";
    const auto saved = RunKxtool({"backup", "--phone", "demo", "--out", backup, "--items", items});
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.out, "AutoSMS\t1.0\tok\nRadioChannels\t1.0\tok\nCellInfoDisplayState\t1.0\tok\nCellInfoDisplayState\t1.1\tok\n"
                         "ColorSchemes\t1.0\tok\nZenqServiceAddresses\t1.1\tok\n");

    // The backup lacks AutoSMS's stream, and show says why.
    const auto shown = RunKxtool({"show", backup});
    EXPECT_EQ(shown.status, 1) << shown.err;
    EXPECT_NE(shown.out.find("AutoSMS 1.0 (storage \"AutoSMS 1.0\", stream \"AutoSMS\")\n"
                             "  (the stream \"AutoSMS\" is missing)\n"
                             "  (nothing stored: a restore-only item stores nothing, and cannot be restored from here)\n"),
              std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find("<State>On</State>"), std::string::npos);

    // AutoSMS fails where its stream is opened, not silently; the others restore.
    const auto restored = RunKxtool({"restore", "--phone", "demo", "--in", backup});
    EXPECT_EQ(restored.status, 3) << restored.err;
    EXPECT_EQ(restored.out.rfind("AutoSMS\t1.0\tfailed\t0x80030002: ", 0), 0u) << restored.out;
    EXPECT_NE(restored.err.find("kxtool: restore: 5 ok, 1 failed, 0 not available\n"), std::string::npos) << restored.err;
}

}  // namespace
