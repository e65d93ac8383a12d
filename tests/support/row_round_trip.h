// A row's road as a user runs it with kxtool: backed up from the demo phone, shown, and
// restored into a blank phone profile.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "backup_streams.h"
#include "run_kxtool.h"

namespace kxtooltest {

// Backs up `items` (the --items list) from the demo phone, expecting `backedUp` on standard
// output; every text of `shown` must be in what show prints; then restores the backup into a
// blank phone, every item succeeding. The restore must have written each row: the blank
// phone's backup of it differs from the first, the restored phone's equals it. Returns the
// restored profile's text.
inline std::string BackUpShowAndRestoreIntoABlankPhone(const std::string& items, const std::string& backedUp,
                                                       const std::vector<std::string>& shown)
{
    test_support::TempFolder folder;
    auto backUp = [&](const std::string& phone, const std::string& name) {
        const std::string file = (folder.path() / name).string();
        const auto saved = RunKxtool({"backup", "--phone", phone, "--out", file, "--items", items});
        EXPECT_EQ(saved.status, 0) << saved.err;
        return std::pair{saved, file};
    };
    const auto [saved, backup] = backUp("demo", "b.kxb");
    EXPECT_EQ(saved.out, backedUp);

    const auto show = RunKxtool({"show", backup});
    EXPECT_EQ(show.status, 0) << show.err;
    for (const std::string& text : shown)
        EXPECT_NE(show.out.find(text), std::string::npos) << text << " not in\n" << show.out;

    const std::string profile = (folder.path() / "blank.xml").string();
    EXPECT_EQ(RunKxtool({"phone", "init", "--blank", profile}).status, 0);
    const auto blank = RowsOf(backUp(profile, "blank.kxb").second);
    const auto restored = RunKxtool({"restore", "--phone", profile, "--in", backup});
    EXPECT_EQ(restored.status, 0) << restored.err;
    const auto count = std::count(backedUp.begin(), backedUp.end(), '\n');
    EXPECT_NE(restored.err.find("kxtool: restore: " + std::to_string(count) + " ok\n"),
              std::string::npos)
        << restored.err;

    const auto first = RowsOf(backup);
    const auto again = RowsOf(backUp(profile, "again.kxb").second);
    EXPECT_EQ(first.size(), static_cast<std::size_t>(count));
    for (const auto& [row, streams] : first) {
        EXPECT_FALSE(blank.contains(row) && blank.at(row) == streams) << row << ": a blank phone backs it up so already";
        EXPECT_TRUE(again.contains(row) && again.at(row) == streams) << row << ": the restored phone backs it up otherwise";
    }
    return ReadFile(profile);
}

}  // namespace kxtooltest
