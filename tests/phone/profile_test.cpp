// The phone profile: its text, its sections as the servers own them (each server's state and
// ISI version in its own section), the blank phone, and its files as the host keeps them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/simulated_phone.h"
#include "support/run_kxtool.h"
#include "phone/demo_settings.h"
#include "phone/phone.h"
#include "phone/profile.h"
#include "phone/section.h"
#include "phone/servers/file.h"
#include "phone/servers/info.h"
#include "support/test_support.h"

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

std::string Refusal(const std::string& xml)
{
    Profile profile;
    std::string error;
    EXPECT_FALSE(phone::ParseProfile(xml, profile, error)) << xml;
    return error;
}

std::string WithBody(const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<PhoneProfile Version=\"1\">" + body + "</PhoneProfile>\n";
}

std::string ThirtyThreeMasks()
{
    std::string masks;
    for (int i = 0; i < 33; ++i)
        masks += "0x1 ";
    return masks;
}

TEST(PhoneProfile, TheDemoPhoneRoundTrips)
{
    const Profile demo = Profile::Demo();
    EXPECT_EQ(Parsed(Formatted(demo)), demo);
    EXPECT_EQ(Formatted(Parsed(Formatted(demo))), Formatted(demo));
}

TEST(PhoneProfile, TextsAreKeptExactly)
{
    Profile profile;
    profile.versions.mcuSoftware = "V 01.00\r\n20-11-07\n";
    profile.versions.ppm = "  blanks  ";
    profile.versions.adspSoftware = "<&>\"' \t";
    profile.versions.apeCore = "\u00E9\u20AC\u03A9\U0001F600";
    profile.versions.apeTest = "";  // an empty text, which is not an absent one
    profile.ftdMode = -1;
    EXPECT_EQ(Parsed(Formatted(profile)), profile);

    Profile absent;  // every part left out
    absent.ftdMode = 7;
    EXPECT_EQ(Parsed(Formatted(absent)), absent);
    EXPECT_EQ(Parsed(WithBody("")), Profile());  // the defaults
}

TEST(PhoneProfile, TheInfoServersStateRoundTrips)
{
    Profile profile;
    phone::InfoState& info = profile.Section<phone::InfoSection>().state;
    info.versions = {
        {0x6A, {}, "\n"},                       // a text of a line feed only
        {0xA5, {0xFFFF}, "caf\xE9 \xFF"},       // 8-bit characters above 0x7F
        {0xA5, {4}, "four"},
        {0xA5, {4}, "again"},                    // a kind and number twice, kept in order
        {0x75, {1, 2, 0x304}, ""},               // numbers only
        {0x82, {0xFFFFFFFF, 0, 7}, "extra"},     // more numbers than the layout has
    };
    info.productTexts = {{1, "Velmora <6720>"}, {10, ""}};
    info.productIds = {{11, {0x04, 0x21}}, {12, {}}};
    phone::InfoState::RatBands zero;
    phone::InfoState::RatBands bands;
    bands.technologies = 0x2;
    bands.bands[0] = 0x1F0;
    bands.bands[1] = 0x80000001;
    bands.bands[31] = 0x5;
    info.ratBands = {zero, bands};
    info.profile = {{1, {0x00010001, 0xFFFF0000}}, {2, {}}};
    info.customerDefaults = {{1, {0x00020000}}};
    info.statuses.ratBands = phone::info_status::kNotSupported;
    info.statuses.versionRead = 0xFF;
    profile.Section<phone::InfoSection>().version = {5, 10};
    EXPECT_EQ(Parsed(Formatted(profile)), profile);

    const std::string xml = Formatted(profile);
    EXPECT_NE(xml.find("<Info IsiVersion=\"5.10\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Version Kind=\"0xA5\" Numbers=\"0xFFFF\">caf\u00E9 \u00FF</Version>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<RatBands Technologies=\"0x0\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Status Of=\"VersionRead\">0xFF</Status>"), std::string::npos) << xml;
    EXPECT_EQ(Parsed(WithBody("<Info/>")).Section<phone::InfoSection>().version, phone::InfoServer::kVersion);
}

TEST(PhoneProfile, ModesAreNamedAndOtherNumbersWritten)
{
    EXPECT_EQ(Parsed(WithBody("<FtdMode>Idle</FtdMode>")).ftdMode, 3);
    EXPECT_EQ(Parsed(WithBody("<FtdMode>0x2</FtdMode>")).ftdMode, 2);
    EXPECT_EQ(Parsed(WithBody("<FtdMode>-5</FtdMode>")).ftdMode, -5);
    Profile profile;
    profile.ftdMode = 1;
    EXPECT_NE(Formatted(profile).find("<FtdMode>Infra</FtdMode>"), std::string::npos);
    profile.ftdMode = 12;
    EXPECT_NE(Formatted(profile).find("<FtdMode>12</FtdMode>"), std::string::npos);
}

TEST(PhoneProfile, SectionsOfLaterServersAreKeptAsTheyStand)
{
    const std::string later = "<Contacts Server=\"0x03\"><Entry Name=\"Ann &amp; Bob\">+49 1<!-- a note --></Entry><Empty/></Contacts>";
    const Profile profile = Parsed(WithBody("<!-- before -->" + later + "<FtdMode>RD</FtdMode><Files/>"));
    EXPECT_EQ(profile.otherSections, (std::vector<std::string>{later, "<Files/>"}));
    const Profile again = Parsed(Formatted(profile));
    EXPECT_EQ(again, profile);
}

TEST(PhoneProfile, WhatIsNoProfileOfThisFormIsRefusedWithItsReason)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "not XML: "},
        {"<PhoneProfile Version=\"1\">", "not XML: "},
        {"<!DOCTYPE PhoneProfile [<!ENTITY e \"x\">]><PhoneProfile Version=\"1\">&e;</PhoneProfile>",
         "a profile has no document type declaration"},
        {"<Phone Version=\"1\"/>", "the root element is not PhoneProfile"},
        {"<PhoneProfile/>", "a profile of another version than 1"},
        {"<PhoneProfile Version=\"2\"/>", "a profile of another version than 1"},
        {WithBody("text"), "unexpected content in PhoneProfile (line 2)"},
        {WithBody("<Versions><Mcu>x</Mcu></Versions>"), "unknown element Mcu in Versions (line 2)"},
        {WithBody("<Versions><Ppm>a</Ppm><Ppm>b</Ppm></Versions>"), "Ppm given twice (line 2)"},
        {WithBody("<Versions><Ppm><b/></Ppm></Versions>"), "Ppm holds more than text (line 2)"},
        {WithBody("<FtdMode>1</FtdMode><FtdMode>2</FtdMode>"), "FtdMode given twice (line 2)"},
        {WithBody("<FtdMode>Operator </FtdMode>"), "FtdMode (line 2): 'Operator ' is no number of its range"},
        {WithBody("<FtdMode>0x100000000</FtdMode>"), "FtdMode (line 2): '0x100000000' is no number of its range"},
        {WithBody("<Info><Version>x</Version></Info>"), "Version lacks the attribute Kind (line 2)"},
        {WithBody("<Info><Version Kind=\"256\">x</Version></Info>"), "Version Kind (line 2): '256' is no number of its range"},
        {WithBody("<Info><Version Kind=\"-1\">x</Version></Info>"), "Version Kind (line 2): '-1' is no number of its range"},
        {WithBody("<Info><Version Kind=\"1\" Numbers=\"1 x\"/></Info>"),
         "Version (line 2) Numbers: 'x' is no number of its range"},
        {WithBody("<Info><Version Kind=\"1\">\u0100</Version></Info>"),
         "Version holds a character above U+00FF, which its 8-bit text cannot carry (line 2)"},
        {WithBody("<Info><ProductText Item=\"1\"/><ProductText Item=\"0x1\"/></Info>"), "ProductText Item 1 given twice (line 2)"},
        {WithBody("<Info><ProductId Item=\"11\">0x100</ProductId></Info>"), "ProductId (line 2): '0x100' is no number of its range"},
        {WithBody("<Info><RatBands/></Info>"), "RatBands lacks the attribute Technologies (line 2)"},
        {WithBody("<Info><RatBands Technologies=\"1\">x</RatBands></Info>"), "unexpected content in RatBands (line 2)"},
        {WithBody("<Info><RatBands Technologies=\"1\" Bands=\"" + ThirtyThreeMasks() + "\"/></Info>"),
         "RatBands (line 2): more than 32 band masks"},
        {WithBody("<Info><Profile Customer=\"1\"/><Profile Customer=\"1\"/></Info>"), "Profile Customer 1 given twice (line 2)"},
        {WithBody("<Info><Status Of=\"Calls\">1</Status></Info>"), "Status of no family: 'Calls' (line 2)"},
        {WithBody("<Info><Status Of=\"RatBands\">1</Status><Status Of=\"RatBands\">2</Status></Info>"),
         "Status of RatBands given twice (line 2)"},
        {WithBody("<Info IsiVersion=\"8\"/>"), "Info IsiVersion (line 2): '8' is no version MAJOR.MINOR"},
        {WithBody("<Info><Bands/></Info>"), "unknown element Bands in Info (line 2)"},
    };
    for (const auto& [xml, reason] : cases) {
        const std::string error = Refusal(xml);
        EXPECT_EQ(error.substr(0, reason.size()), reason) << xml << "\n" << error;
    }
}

TEST(PhoneProfile, TextsXmlCannotCarryAreRefusedOnWriting)
{
    for (const std::string& text : {std::string("a\x01z"), std::string("\xFF"), std::string("\xC3"), std::string("a\0b", 3)}) {
        Profile profile;
        profile.versions.ppm = text;
        std::string xml, error;
        EXPECT_FALSE(phone::FormatProfile(profile, xml, error));
        EXPECT_EQ(error, "the text of Ppm holds what XML cannot carry (no UTF-8, or control characters)");
    }
}

// Where a profile file was cut short: at every section's first and last lines, and at a few
// hundred places spread over the rest. The profile's fuzz target reads cuts of every length; here
// a refused cut must say where the reading stopped, on the cut's own last line.
std::vector<std::size_t> CutPositions(const std::string& xml)
{
    std::vector<std::size_t> cuts;
    for (std::size_t at = xml.find("\n  <"); at != std::string::npos; at = xml.find("\n  <", at + 1)) {
        if (xml[at + 4] == ' ')
            continue;  // deeper than a section
        for (std::size_t cut : {at, at + 1, at + 4, at + 5})
            cuts.push_back(cut);
    }
    constexpr std::size_t kSpread = 300;
    for (std::size_t i = 0; i < kSpread; ++i)
        cuts.push_back(xml.size() * i / kSpread);
    return cuts;
}

TEST(PhoneProfile, ACutProfileIsRefusedWithTheLineWhereItStops)
{
    const std::string xml = Formatted(Profile::Demo());
    const std::vector<std::size_t> cuts = CutPositions(xml);
    ASSERT_GT(cuts.size(), 300u + 4 * 20);  // every section boundary was found
    for (const std::size_t size : cuts) {
        const std::string_view cut = std::string_view(xml).substr(0, size);
        Profile profile;
        std::string error;
        ASSERT_FALSE(phone::ParseProfile(cut, profile, error)) << size;
        const std::size_t lastLine = 1 + static_cast<std::size_t>(std::count(cut.begin(), cut.end(), '\n'));
        EXPECT_NE(error.find("(line " + std::to_string(lastLine) + ")"), std::string::npos)
            << "cut at " << size << " (line " << lastLine << "): " << error;
    }
}

TEST(PhoneProfile, FilesAreWrittenWholeAndReadBack)
{
    test_support::TempFolder folder;
    const std::string path = (folder.path() / "phone.xml").string();
    std::string error;
    ASSERT_TRUE(host::SaveProfile(path, Profile::Demo(), error)) << error;
    Profile loaded;
    ASSERT_TRUE(host::LoadProfile(path, loaded, error)) << error;
    EXPECT_EQ(loaded, Profile::Demo());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);  // no file left beside it

    EXPECT_FALSE(host::SaveProfile((folder.path() / "none" / "phone.xml").string(), Profile::Demo(), error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_FALSE(host::LoadProfile((folder.path() / "missing.xml").string(), loaded, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    std::ofstream(path) << "<PhoneProfile Version=\"1\"><FtdMode>x</FtdMode></PhoneProfile>";
    EXPECT_FALSE(host::LoadProfile(path, loaded, error));
    EXPECT_EQ(error, "not a phone profile: " + path + ": FtdMode (line 1): 'x' is no number of its range");
    EXPECT_EQ(loaded, Profile::Demo());  // untouched by the refused file
}

TEST(PhoneProfile, ThePhoneGivesItsStateBack)
{
    Profile profile = Profile::Demo();
    profile.otherSections = {"<Later/>"};
    const phone::ProfiledPhone made = phone::MakePhone(profile);
    EXPECT_EQ(phone::CurrentProfile(made), profile);
    made.facts->PrepareOperatorMode(-1);
    ASSERT_EQ(made.facts->SetFtdMode(phone::ftd::kIdle), phone::ProductFacts::ModeChange::Done);
    profile.ftdMode = phone::ftd::kIdle;
    EXPECT_EQ(phone::CurrentProfile(made), profile);
}

}  // namespace

namespace phone {
// Failures show a profile as its file.
void PrintTo(const Profile& profile, std::ostream* out)
{
    std::string xml, error;
    *out << (FormatProfile(profile, xml, error) ? xml : "(" + error + ")");
}
phone::Phone& RouterOf(const phone::ProfiledPhone& made) { return dynamic_cast<phone::Phone&>(*made.phone); }

TEST(ProfileSections, EveryServerRegistersItsSectionInTheOrderOfTheFile)
{
    std::vector<std::string> names;
    for (const phone::ProfileSection* section : phone::RegisteredSections())
        names.emplace_back(section->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Info", "Settings", "SettingsServer", "FileSystem", "Calendar", "Perm", "Upf",
                                               "OldPhonebook", "Phonebook", "Radio",
                                               "ContactService", "Panel", "Monitor", "Sms", "BackupServer",
                                               "VariantSettings", "Clock", "Call", "ModemCall", "CallTest", "Wim",
                                               "Wtls", "WapConnection", "Messaging", "NameService"}));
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
    EXPECT_NE(demo.facts->Files()->Find(u"C:\\Data\\Images\\stars.jpg"), nullptr);

    const Profile own = Parsed("<PhoneProfile Version=\"1\"><FileSystem/></PhoneProfile>");
    EXPECT_FALSE(own.Section<phone::FileSection>().demoFiles);
    const phone::ProfiledPhone made = phone::MakePhone(own);
    EXPECT_EQ(made.facts->Files()->Find(u"C:\\Data\\Images\\stars.jpg"), nullptr);
    EXPECT_EQ(made.facts->Files().get(), &dynamic_cast<phone::FileServer&>(*RouterOf(made).FindServer(phone::FileServer::kResource)).Store());

    EXPECT_EQ(Refusal("<PhoneProfile Version=\"1\"><FileSystem><File/></FileSystem></PhoneProfile>"),
              "unknown element File in FileSystem (line 1)");
    EXPECT_EQ(Refusal("<PhoneProfile Version=\"1\"><FileSystem/><FileSystem/></PhoneProfile>"), "FileSystem given twice (line 1)");
}

TEST(ProfileSections, OneSectionReadAloneReplacesItsOwnAndLeavesTheRest)
{
    const Profile blank = phone::MakeBlankProfile();
    const std::string calendar = "<Calendar><Entry Kind=\"1\" Id=\"3\"><Text Id=\"513\">Team</Text></Entry></Calendar>";
    Profile profile = blank;
    std::string error;
    ASSERT_TRUE(phone::ParseProfileSection(calendar, profile, error)) << error;
    EXPECT_TRUE(profile.sections.at("Calendar")->Equals(*Parsed(WithBody(calendar)).sections.at("Calendar")));
    profile.sections["Calendar"] = blank.sections.at("Calendar")->Clone();
    EXPECT_EQ(profile, blank);

    const std::pair<std::string, std::string> refusals[] = {
        {"", "not XML: "},
        {"<Versions/>", "Versions is no section of the profile"},
        {"<Contacts/>", "Contacts is no section of the profile"},
        {"<FileSystem><File/></FileSystem>", "unknown element File in FileSystem (line 1)"},
    };
    for (const auto& [xml, reason] : refusals) {
        Profile unchanged = blank;
        EXPECT_FALSE(phone::ParseProfileSection(xml, unchanged, error)) << xml;
        EXPECT_EQ(error.substr(0, reason.size()), reason) << xml << "\n" << error;
        EXPECT_EQ(unchanged, blank) << xml;
    }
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
    EXPECT_EQ(made.facts->Files()->Find(u"C:\\Data\\Images\\stars.jpg"), nullptr);
    for (const phone::FileStore::Entry* entry : made.facts->Files()->Entries())  // the model's drives only
        EXPECT_EQ(entry->parent, nullptr) << phone::FileStore::PathOf(*entry).size();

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

}  // namespace phone
