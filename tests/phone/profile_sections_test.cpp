// The phone profile's sections as the servers own them: each server's state and ISI version
// in its own section, the blank phone, and what a kept section reads back as.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/simulated_phone.h"
#include "kxtool/run_kxtool.h"
#include "phone/demo_settings.h"
#include "phone/phone.h"
#include "phone/profile.h"
#include "phone/section.h"
#include "phone/servers/file.h"
#include "phone/servers/info.h"
#include "platform/test_support.h"

namespace {

using phone::Profile;

std::string Formatted(const Profile& profile)
{
    std::string xml, error;
    EXPECT_TRUE(phone::FormatProfile(profile, xml, error)) << error;
    return xml;
}

Profile Parsed(const std::string& xml)
{
    Profile profile;
    std::string error;
    EXPECT_TRUE(phone::ParseProfile(xml, profile, error)) << error << "\n" << xml;
    return profile;
}

phone::Phone& RouterOf(const phone::ProfiledPhone& made) { return dynamic_cast<phone::Phone&>(*made.phone); }

TEST(ProfileSections, EveryServerRegistersItsSectionInTheOrderOfTheFile)
{
    std::vector<std::string> names;
    for (const phone::ProfileSection* section : phone::RegisteredSections())
        names.emplace_back(section->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Info", "Settings", "FileSystem"}));
}

// Kept sections are read back as they were written, whatever the file declared: a character
// beyond ASCII once came back as a reference the first time and as itself the second.
TEST(ProfileSections, AKeptSectionReadsBackAsItWasWritten)
{
    const std::string cases[] = {
        "<PhoneProfile Version=\"1\"><i N=\"&#x407;\"/></PhoneProfile>",
        "<PhoneProfile Version=\"1\"><i>&#x407; \xC3\xA9</i></PhoneProfile>",
        "<PhoneProfile Version=\"1\"><i N=\"\xD0\x87\">&#x1F600;</i></PhoneProfile>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><PhoneProfile Version=\"1\"><i N=\"\xE9\"/></PhoneProfile>",
    };
    for (const std::string& xml : cases) {
        const Profile first = Parsed(xml);
        ASSERT_EQ(first.otherSections.size(), 1u) << xml;
        const Profile second = Parsed(Formatted(first));
        EXPECT_EQ(second, first) << xml;
        EXPECT_EQ(second.otherSections, first.otherSections) << xml;
        EXPECT_EQ(Formatted(second), Formatted(first)) << xml;
    }
    EXPECT_EQ(Parsed(cases[0]).otherSections, std::vector<std::string>{"<i N=\"\xD0\x87\"/>"});
}

TEST(ProfileSections, TheServersVersionsAreSettingsWrittenOnlyWhenNotTheirOwn)
{
    const std::string demo = Formatted(Profile::Demo());
    EXPECT_EQ(demo.find("NvdIsiVersion"), std::string::npos) << demo;
    EXPECT_EQ(demo.find("<FileSystem"), std::string::npos) << demo;  // profiles of earlier builds stay as they were

    Profile profile = Profile::Demo();
    auto& settings = profile.Section<phone::SettingsSection>();
    settings.nvdVersion = {2, 3};
    settings.garbageVersion = {16, 0};
    profile.Section<phone::FileSection>().version = {13, 2};
    const std::string xml = Formatted(profile);
    EXPECT_NE(xml.find("<Settings NvdIsiVersion=\"2.3\" GarbageIsiVersion=\"16.0\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<FileSystem IsiVersion=\"13.2\" DemoFiles=\"1\"/>"), std::string::npos) << xml;
    EXPECT_EQ(Parsed(xml), profile);

    const phone::ProfiledPhone made = phone::MakePhone(profile);
    phone::Phone& router = RouterOf(made);
    EXPECT_EQ(router.FindServer(phone::NvdServer::kResource)->Version(), (phone::IsiVersion{2, 3}));
    EXPECT_EQ(router.FindServer(phone::GarbageServer::kResource)->Version(), (phone::IsiVersion{16, 0}));
    EXPECT_EQ(router.FindServer(phone::FileServer::kResource)->Version(), (phone::IsiVersion{13, 2}));
    router.SetIsiVersion(phone::NvdServer::kResource, {2, 4});
    settings.nvdVersion = {2, 4};
    EXPECT_EQ(phone::CurrentProfile(made), profile);
}

TEST(ProfileSections, APhoneHasTheDemosFilesUnlessItsProfileListsItsOwn)
{
    const phone::ProfiledPhone demo = phone::MakePhone(Profile::Demo());
    ASSERT_TRUE(demo.facts->Files());
    EXPECT_NE(demo.facts->Files()->Find(u"C:\\Images\\stars.jpg"), nullptr);

    const Profile own = Parsed("<PhoneProfile Version=\"1\"><FileSystem/></PhoneProfile>");
    EXPECT_FALSE(own.Section<phone::FileSection>().demoFiles);
    const phone::ProfiledPhone made = phone::MakePhone(own);
    EXPECT_EQ(made.facts->Files()->Find(u"C:\\Images\\stars.jpg"), nullptr);
    EXPECT_EQ(made.facts->Files().get(), &dynamic_cast<phone::FileServer&>(*RouterOf(made).FindServer(phone::FileServer::kResource)).Store());

    std::string error;
    Profile refused;
    EXPECT_FALSE(phone::ParseProfile("<PhoneProfile Version=\"1\"><FileSystem><File/></FileSystem></PhoneProfile>", refused, error));
    EXPECT_EQ(error, "unknown element File in FileSystem (line 1)");
    EXPECT_FALSE(phone::ParseProfile("<PhoneProfile Version=\"1\"><FileSystem/><FileSystem/></PhoneProfile>", refused, error));
    EXPECT_EQ(error, "FileSystem given twice (line 1)");
}

TEST(ProfileSections, TheBlankPhoneIsTheDemosModelWithoutUserData)
{
    const Profile blank = phone::MakeBlankProfile();
    const Profile demo = Profile::Demo();
    EXPECT_EQ(blank.versions, demo.versions);
    EXPECT_EQ(blank.ftdMode, phone::ftd::kRd);
    EXPECT_TRUE(blank.otherSections.empty());

    // Every setting the demo has, of its size, every byte zero.
    const phone::StoredSettings& settings = blank.Section<phone::SettingsSection>().settings;
    const phone::StoredSettings& demoSettings = demo.Section<phone::SettingsSection>().settings;
    ASSERT_EQ(settings.nvd.size(), demoSettings.nvd.size());
    ASSERT_EQ(settings.garbage.size(), demoSettings.garbage.size());
    auto zeroOfItsSize = [](const auto& mine, const auto& theirs) {
        for (const auto& [number, bytes] : mine) {
            EXPECT_EQ(bytes.size(), theirs.at(number).size()) << number;
            EXPECT_TRUE(std::ranges::all_of(bytes, [](BYTE b) { return b == 0; })) << number;
        }
    };
    zeroOfItsSize(settings.nvd, demoSettings.nvd);
    zeroOfItsSize(settings.garbage, demoSettings.garbage);

    // The model's identity, with a product profile of no values.
    const phone::InfoState& info = blank.Section<phone::InfoSection>().state;
    const phone::InfoState& demoInfo = demo.Section<phone::InfoSection>().state;
    EXPECT_EQ(info.versions, demoInfo.versions);
    EXPECT_EQ(info.productTexts, demoInfo.productTexts);
    EXPECT_EQ(info.customerDefaults, demoInfo.customerDefaults);
    ASSERT_EQ(info.profile.at(1).size(), demoInfo.profile.at(1).size());
    for (std::size_t i = 0; i < info.profile.at(1).size(); ++i)
        EXPECT_EQ(info.profile.at(1)[i], demoInfo.profile.at(1)[i] & 0xFFFF0000);

    // Every server there at the demo's version; no files.
    const phone::ProfiledPhone made = phone::MakePhone(blank);
    const phone::ProfiledPhone demoPhone = phone::MakePhone(demo);
    for (const BYTE resource : {phone::InfoServer::kResource, phone::NvdServer::kResource, phone::GarbageServer::kResource,
                                phone::FileServer::kResource}) {
        ASSERT_NE(RouterOf(made).FindServer(resource), nullptr) << int{resource};
        EXPECT_EQ(RouterOf(made).FindServer(resource)->Version(), RouterOf(demoPhone).FindServer(resource)->Version());
    }
    EXPECT_EQ(made.facts->Files()->Find(u"C:\\Images\\stars.jpg"), nullptr);
    EXPECT_EQ(made.facts->Files()->FindFman(phone::FileStore::kFmanRootId), nullptr);

    EXPECT_EQ(Parsed(Formatted(blank)), blank);
    EXPECT_EQ(phone::CurrentProfile(made), blank);
}

class BlankPhoneInit : public ::testing::Test {
protected:
    test_support::TempFolder folder;
    const std::string path = (folder.path() / "blank.xml").string();
};

TEST_F(BlankPhoneInit, KxtoolWritesTheBlankPhoneAndARestoreFillsIt)
{
    using kxtooltest::RunKxtool;
    const auto init = RunKxtool({"phone", "init", "--blank", path});
    ASSERT_EQ(init.status, 0) << init.err;
    Profile loaded;
    std::string error;
    ASSERT_TRUE(host::LoadProfile(path, loaded, error)) << error;
    EXPECT_EQ(loaded, phone::MakeBlankProfile());

    // A restore into it shows what the restore wrote: the call and contacts settings
    // (garbage settings 29 to 35, NVD area 0x2011) and nothing else.
    const std::string backup = (folder.path() / "demo.kxb").string();
    const std::string items = "CallSettings,ContactsSettings";
    const auto backedUp = RunKxtool({"backup", "--phone", "demo", "--out", backup, "--items", items});
    ASSERT_EQ(backedUp.status, 0) << backedUp.err;
    const auto restored = RunKxtool({"restore", "--phone", path, "--in", backup});
    ASSERT_EQ(restored.status, 0) << restored.err;
    ASSERT_TRUE(host::LoadProfile(path, loaded, error)) << error;
    phone::StoredSettings expected = phone::MakeBlankProfile().Section<phone::SettingsSection>().settings;
    const phone::StoredSettings demo = phone::DemoSettings();
    for (BYTE number = 29; number <= 35; ++number)
        expected.garbage[number] = demo.garbage.at(number);
    expected.nvd[0x2011] = demo.nvd.at(0x2011);
    EXPECT_EQ(loaded.Section<phone::SettingsSection>().settings, expected);

    EXPECT_EQ(RunKxtool({"phone", "init", "--blank", "--blank", path}).status, 2);
    EXPECT_EQ(RunKxtool({"backup", "--blank", "--phone", "demo", "--out", backup}).status, 2);
}

}  // namespace
