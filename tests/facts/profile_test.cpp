#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "phone/profile.h"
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
    profile.info.contentPackage = "\n";
    profile.info.contents = {{0, "zero"}, {65535, "highest"}, {4, "four"}, {4, "again"}};
    profile.info.rofs = {{6, ""}};
    profile.info.bands = {{0, 0, 0}, {0x2, 0xFFFFFFFF, 0x80000001}};
    profile.ftdMode = -1;
    EXPECT_EQ(Parsed(Formatted(profile)), profile);

    Profile absent;  // every part left out
    absent.ftdMode = 7;
    EXPECT_EQ(Parsed(Formatted(absent)), absent);
    EXPECT_EQ(Parsed(WithBody("")), Profile());  // the defaults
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
        {WithBody("<Info><Content>x</Content></Info>"), "Content lacks the attribute Code (line 2)"},
        {WithBody("<Info><Rofs Code=\"65536\">x</Rofs></Info>"), "Rofs Code (line 2): '65536' is no number of its range"},
        {WithBody("<Info><Content Code=\"-1\">x</Content></Info>"), "Content Code (line 2): '-1' is no number of its range"},
        {WithBody("<Info><RatBands Technologies=\"1\" Gsm=\"1\"/></Info>"), "RatBands lacks the attribute Wcdma (line 2)"},
        {WithBody("<Info><RatBands Technologies=\"1\" Gsm=\"1\" Wcdma=\"1\">x</RatBands></Info>"),
         "unexpected content in RatBands (line 2)"},
        {WithBody("<Info><Variant/><Variant/></Info>"), "Variant given twice (line 2)"},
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

TEST(PhoneProfile, EveryCutOfAProfileIsReadOrRefusedCleanly)
{
    const std::string xml = Formatted(Profile::Demo());
    for (std::size_t size = 0; size < xml.size(); ++size) {
        Profile profile;
        std::string error;
        if (!phone::ParseProfile(std::string_view(xml).substr(0, size), profile, error)) {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(PhoneProfile, FilesAreWrittenWholeAndReadBack)
{
    test_support::TempFolder folder;
    const std::string path = (folder.path() / "phone.xml").string();
    std::string error;
    ASSERT_TRUE(phone::SaveProfile(path, Profile::Demo(), error)) << error;
    Profile loaded;
    ASSERT_TRUE(phone::LoadProfile(path, loaded, error)) << error;
    EXPECT_EQ(loaded, Profile::Demo());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);  // no file left beside it

    EXPECT_FALSE(phone::SaveProfile((folder.path() / "none" / "phone.xml").string(), Profile::Demo(), error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_FALSE(phone::LoadProfile((folder.path() / "missing.xml").string(), loaded, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    std::ofstream(path) << "<PhoneProfile Version=\"1\"><FtdMode>x</FtdMode></PhoneProfile>";
    EXPECT_FALSE(phone::LoadProfile(path, loaded, error));
    EXPECT_EQ(error, path + ": FtdMode (line 1): 'x' is no number of its range");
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
}  // namespace phone
