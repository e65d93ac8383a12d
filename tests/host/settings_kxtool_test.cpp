// The twenty settings groups through kxtool, as a user runs it, and the settings in phone
// profiles.
#include <gtest/gtest.h>

#include "support/settings_support.h"
#include "support/run_kxtool.h"
#include "phone/profile.h"

namespace {

using kxtooltest::RunKxtool;
using namespace settings_test;

// Gives the rows as name:version pairs, with a comma before each one but the first. Backup and
// restore both take this text, so they ask for the same items.
std::string ItemsArgument()
{
    std::string items;
    for (const CItemIdentity& row : TwentyRows())
        items += (items.empty() ? "" : ",") + platform::wide_to_utf8(row.name.view()) + ":" + platform::wide_to_utf8(row.version.view());
    return items;
}

TEST(SettingsKxtool, TheDemoPhonesGroupsRestoreIntoAProfileOfOtherSettings)
{
    test_support::TempFolder folder;
    const std::string backup = (folder.path() / "settings.kxb").string();
    const auto backedUp = RunKxtool({"backup", "--phone", "demo", "--out", backup, "--items", ItemsArgument()});
    ASSERT_EQ(backedUp.status, 0) << backedUp.err;
    const auto shown = RunKxtool({"show", backup});
    // Searching backwards from position 0 can match at the very start alone, so this tests how the
    // output begins.
    EXPECT_EQ(shown.out.rfind(backup + ": 20 items\n", 0), 0u) << shown.out;
    EXPECT_NE(shown.out.find("<BluetoothSettings Version=\"1.0\">"), std::string::npos) << shown.out;
    // The two escaped bytes are one non-ASCII letter in UTF-8, so the name must survive the way
    // through backup and display.
    EXPECT_NE(shown.out.find("<Value>KX Phone \xC3\x98lst</Value>"), std::string::npos) << shown.out;

    const std::string path = (folder.path() / "phone.xml").string();
    phone::Profile profile = phone::Profile::Demo();
    // The target starts with other settings than the backup holds; otherwise a restore that did
    // nothing would pass.
    profile.Section<phone::SettingsSection>().settings = Differing(phone::DemoSettings());
    std::string error;
    ASSERT_TRUE(host::SaveProfile(path, profile, error)) << error;
    const auto restored = RunKxtool({"restore", "--phone", path, "--in", backup, "--items", ItemsArgument()});
    ASSERT_EQ(restored.status, 0) << restored.err;
    // The command ran on the profile file, so the result is loaded from there; the profile in
    // memory still has the differing settings.
    phone::Profile after;
    ASSERT_TRUE(host::LoadProfile(path, after, error)) << error;
    EXPECT_EQ(after.Section<phone::SettingsSection>().settings, phone::DemoSettings());
}

TEST(SettingsProfile, SettingsAreHexBytesByNumber)
{
    phone::Profile profile;
    // Nvd numbers are written in hex and Garbage numbers in decimal, while the bytes 13 and C4
    // become 13C4 without a separator.
    profile.Section<phone::SettingsSection>().settings.nvd[0x2001] = {0x13, 0xC4};
    // A setting with no bytes is still a setting: it becomes an element without content and must
    // come back as an empty value, not vanish.
    profile.Section<phone::SettingsSection>().settings.garbage[255] = {};
    std::string xml, error;
    ASSERT_TRUE(phone::FormatProfile(profile, xml, error)) << error;
    EXPECT_NE(xml.find("<Settings>\n    <Nvd Number=\"0x2001\">13C4</Nvd>\n    <Garbage Number=\"255\"/>\n  </Settings>"),
              std::string::npos)
        << xml;
    phone::Profile parsed;
    ASSERT_TRUE(phone::ParseProfile(xml, parsed, error)) << error;
    EXPECT_EQ(parsed.Section<phone::SettingsSection>().settings, profile.Section<phone::SettingsSection>().settings);

    // 255 was accepted above, so 256 is the first number out of range. The numbers 1 and 0x1 are
    // the same, so duplicates are found by value and not by spelling.
    const std::pair<const char*, const char*> refused[] = {
        {"<Nvd Number=\"1\">13C</Nvd>", "Nvd (line 1): an odd number of hex digits"},
        {"<Nvd Number=\"1\">1 3</Nvd>", "Nvd (line 1): a blank inside a byte"},
        {"<Nvd Number=\"1\">1G</Nvd>", "Nvd (line 1): 'G' is no hex digit"},
        {"<Garbage Number=\"256\">00</Garbage>", "is no number of its range"},
        {"<Garbage Number=\"1\"/><Garbage Number=\"0x1\">00</Garbage>", "Garbage (line 1): a number given twice"},
        {"<Other/>", "unknown element Other in Settings"},
    };
    for (const auto& [settings, reason] : refused) {
        const std::string text =
            std::string("<?xml version=\"1.0\"?><PhoneProfile Version=\"1\"><Settings>") + settings + "</Settings></PhoneProfile>";
        EXPECT_FALSE(phone::ParseProfile(text, parsed, error)) << settings;
        EXPECT_NE(error.find(reason), std::string::npos) << settings << ": " << error;
    }
}

}  // namespace
