// A row's road as a user runs it with kxtool: backed up from the demo phone, shown, and
// restored into a blank phone profile.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kxtool/run_kxtool.h"

namespace kxtooltest {

// Backs up `items` (the --items list) from the demo phone, expecting `backedUp` on standard
// output; every text of `shown` must be in what show prints; then restores the backup into a
// blank phone, every item succeeding. Returns the restored profile's text.
inline std::string BackUpShowAndRestoreIntoABlankPhone(const std::string& items, const std::string& backedUp,
                                                       const std::vector<std::string>& shown)
{
    test_support::TempFolder folder;
    const std::string backup = (folder.path() / "b.kxb").string();
    const auto saved = RunKxtool({"backup", "--phone", "demo", "--out", backup, "--items", items});
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.out, backedUp);

    const auto show = RunKxtool({"show", backup});
    EXPECT_EQ(show.status, 0) << show.err;
    for (const std::string& text : shown)
        EXPECT_NE(show.out.find(text), std::string::npos) << text << " not in\n" << show.out;

    const std::string profile = (folder.path() / "blank.xml").string();
    EXPECT_EQ(RunKxtool({"phone", "init", "--blank", profile}).status, 0);
    const auto restored = RunKxtool({"restore", "--phone", profile, "--in", backup});
    EXPECT_EQ(restored.status, 0) << restored.err;
    const auto count = std::count(backedUp.begin(), backedUp.end(), '\n');
    EXPECT_NE(restored.err.find("kxtool: restore: " + std::to_string(count) + " ok\n"),
              std::string::npos)
        << restored.err;
    return ReadFile(profile);
}

}  // namespace kxtooltest
