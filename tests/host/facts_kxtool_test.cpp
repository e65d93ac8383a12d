// kxtool over the product-fact items, as a user runs it: a backup of the demo phone, what
// show prints of it, what another reader of compound files finds in it, and phone profiles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/item_test.h"
#include "host/kxtool_options.h"
#include "host/kxtool_show.h"
#include "support/run_kxtool.h"

namespace {

using kxtooltest::ReadFile;
using kxtooltest::RunKxtool;
namespace fs = std::filesystem;

const char kItems[] =
    "McuSwVersionVerifier,PpmInfoVerifier,AdspSwVersionVerifier,ApeSwCoreVersionVerifier,ApeTestVersionVerifier,FtdMode,"
    "FtdModeVerifier,ContentPackageVersionVerifier,VariantVersionVerifier,VariantCertificateVerifier";

// Each item with the document it stores from the demo phone, each line after the first four
// blanks in.
const std::pair<std::string, std::string> kDocuments[] = {
    {"McuSwVersionVerifier",
     "    <SettingsData><McuSwVersionVerifier Version=\"1.0\"><VersionString>V 21.0.045\n"
     "    12-03-08\n    RM-424\n    (c) Velmora</VersionString></McuSwVersionVerifier></SettingsData>\n"},
    {"PpmInfoVerifier",
     "    <SettingsData><PpmInfoVerifier Version=\"1.0\"><VersionString>V 21.0.045\n"
     "    EN DE FR</VersionString></PpmInfoVerifier></SettingsData>\n"},
    {"AdspSwVersionVerifier",
     "    <SettingsData><AdspSwVersionVerifier Version=\"1.0\"><VersionString>ADSP 5.0.1</VersionString>"
     "</AdspSwVersionVerifier></SettingsData>\n"},
    {"ApeSwCoreVersionVerifier",
     "    <SettingsData><ApeSwCoreVersionVerifier Version=\"1.0\"><VersionString>APE 21.045</VersionString>"
     "</ApeSwCoreVersionVerifier></SettingsData>\n"},
    {"ApeTestVersionVerifier",
     "    <SettingsData><ApeTestVersionVerifier Version=\"1.0\"><VersionString>APE TEST 21.045.2</VersionString>"
     "</ApeTestVersionVerifier></SettingsData>\n"},
    {"FtdMode", "    <SettingsData><FtdMode Version=\"1.0\"><Mode>Operator</Mode></FtdMode></SettingsData>\n"},
    {"FtdModeVerifier", "    <SettingsData><FtdModeVerifier Version=\"1.0\"><Mode>Operator</Mode></FtdModeVerifier></SettingsData>\n"},
    // The demo configuration asks for every content location.
    {"ContentPackageVersionVerifier",
     "    <SettingsData><ContentPackageVersionVerifier Version=\"1.0\"><VersionString Location=\"UDA_APE\">UDA 011.002"
     "</VersionString><VersionString Location=\"HDD_APE\">HDD 003.001</VersionString><VersionString Location=\"MC_APE\">"
     "MC 001.000</VersionString></ContentPackageVersionVerifier></SettingsData>\n"},
    {"VariantVersionVerifier",
     "    <SettingsData><VariantVersionVerifier Version=\"1.0\"><VersionString>031.003.45</VersionString>"
     "</VariantVersionVerifier></SettingsData>\n"},
    {"VariantCertificateVerifier",
     "    <SettingsData><VariantCertificateVerifier Version=\"1.0\"><SupportedBands><Gsm850/><Gsm900/><Gsm1800/><Gsm1900/>"
     "<WcdmaFddBand1/><WcdmaFddBand2/><WcdmaFddBand5/><WcdmaFddBand8/></SupportedBands></VariantCertificateVerifier>"
     "</SettingsData>\n"},
};

// The sub-storage kxtool gives an item: its name and version, cut to the 31 characters of a
// compound file's element name.
std::string StorageOf(const std::string& item) { return (item + " 1.0").substr(0, 31); }

class FactsKxtool : public ::testing::Test {
protected:
    std::string Backup(const std::string& phone)
    {
        const std::string out = (folder.path() / "facts.kxb").string();
        const auto run = RunKxtool({"backup", "--phone", phone, "--out", out, "--items", kItems});
        EXPECT_EQ(run.status, 0) << run.err;
        return out;
    }

    std::string InitProfile(const std::string& name = "phone.xml")
    {
        const std::string path = (folder.path() / name).string();
        const auto run = RunKxtool({"phone", "init", path});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        return path;
    }

    test_support::TempFolder folder;
};

TEST_F(FactsKxtool, ABackupOfTheDemoPhoneShowsEachItemsDocument)
{
    const std::string backup = Backup("demo");
    const auto shown = RunKxtool({"show", backup});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out.rfind(backup + ": 10 items\n", 0), 0u);
    for (const auto& [item, document] : kDocuments) {
        const std::string heading = item + " 1.0 (storage \"" + StorageOf(item) + "\", stream \"" + item + "\")\n";
        const std::size_t at = shown.out.find(heading);
        ASSERT_NE(at, std::string::npos) << item << "\n" << shown.out;
        const std::string body = "  stream " + item + ", ";
        EXPECT_EQ(shown.out.compare(at + heading.size(), body.size(), body), 0) << item;
        std::string stored = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + document;
        for (std::size_t blanks; (blanks = stored.find("\n    ")) != std::string::npos;)
            stored.erase(blanks + 1, 4);
        EXPECT_NE(shown.out.find(host::tool::ShowContent(stored, "    "), at), std::string::npos) << item << "\n" << shown.out;
    }
}

TEST_F(FactsKxtool, TheBackupIsACompoundFileWithOneSettingsDocumentPerItem)
{
    if (std::system("/usr/bin/python3 -c 'import olefile' > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 with olefile is not available";
    const std::string backup = Backup("demo");
    const fs::path script = folder.path() / "read.py";
    std::ofstream(script) << R"(import sys, olefile
from xml.dom import minidom
ole = olefile.OleFileIO(sys.argv[1])
for path in sorted(ole.listdir(streams=True, storages=False)):
    if path == ["KxBackupIndex"]:
        continue
    document = minidom.parseString(ole.openstream(path).read())
    root = document.documentElement
    items = [n for n in root.childNodes if n.nodeType == n.ELEMENT_NODE]
    print("/".join(path), root.tagName, len(items), items[0].tagName, items[0].getAttribute("Version"))
)";
    const fs::path listing = folder.path() / "listing.txt";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script.string() + " " + backup + " > " + listing.string()).c_str()), 0);
    std::string expected;
    std::vector<std::string> items;
    for (const auto& [item, document] : kDocuments)
        items.push_back(item);
    std::ranges::sort(items);
    for (const std::string& item : items)
        expected += StorageOf(item) + "/" + item + " SettingsData 1 " + item + " 1.0\n";
    EXPECT_EQ(ReadFile(listing), expected);
}

TEST_F(FactsKxtool, PhoneInitWritesTheDemoProfileAndNeverOverwrites)
{
    const std::string path = InitProfile();
    phone::Profile loaded;
    std::string error;
    ASSERT_TRUE(host::LoadProfile(path, loaded, error)) << error;
    EXPECT_EQ(loaded, phone::Profile::Demo());

    const std::string before = ReadFile(path);
    const auto again = RunKxtool({"phone", "init", path});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "kxtool: phone init: " + path + " exists already; a profile is not overwritten\n");
    EXPECT_EQ(ReadFile(path), before);
}

TEST_F(FactsKxtool, ARestoreWritesThePhonesStateBackIntoItsProfile)
{
    const std::string backup = Backup("demo");  // FTD mode Operator
    const std::string path = InitProfile();
    phone::Profile profile = phone::Profile::Demo();
    profile.ftdMode = phone::ftd::kIdle;
    profile.otherSections = {"<Contacts><Entry>kept</Entry></Contacts>"};
    std::string error;
    ASSERT_TRUE(host::SaveProfile(path, profile, error)) << error;

    // A backup reads the profile's phone and leaves the file as it is.
    const std::string before = ReadFile(path);
    const auto read = RunKxtool({"backup", "--phone", path, "--out", (folder.path() / "b2.kxb").string(), "--items", "FtdMode"});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(ReadFile(path), before);
    const auto shown = RunKxtool({"show", (folder.path() / "b2.kxb").string()});
    EXPECT_NE(shown.out.find("<Mode>Idle</Mode>"), std::string::npos) << shown.out;

    const auto run = RunKxtool({"restore", "--phone", path, "--in", backup, "--items", "FtdMode"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "FtdMode\t1.0\tok\n");
    phone::Profile after;
    ASSERT_TRUE(host::LoadProfile(path, after, error)) << error;
    profile.ftdMode = phone::ftd::kOperator;
    EXPECT_EQ(after, profile);
}

TEST_F(FactsKxtool, AFileThatIsNoProfileFailsTheRunWithTheReason)
{
    const fs::path path = folder.path() / "bad.xml";
    std::ofstream(path) << "<PhoneProfile Version=\"1\"><Versions><Mcu/></Versions></PhoneProfile>";
    const auto run = RunKxtool({"backup", "--phone", path.string(), "--out", (folder.path() / "b.kxb").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("kxtool: not a phone profile: " + path.string() + ": unknown element Mcu in Versions (line 1)\n", 0),
              0u)
        << run.err;
    EXPECT_FALSE(fs::exists(folder.path() / "b.kxb"));
}

TEST_F(FactsKxtool, ThePhoneCommandTakesInitAndAFile)
{
    using host::tool::ParseArguments;
    host::tool::ToolOptions options;
    std::string error;
    const std::vector<std::string> good{"phone", "init", "p.xml"};
    ASSERT_TRUE(ParseArguments(good, options, error)) << error;
    EXPECT_EQ(options.command, host::tool::Command::PhoneInit);
    EXPECT_EQ(options.file, "p.xml");
    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{"phone"}, "phone needs a command: phone init FILE"},
        {{"phone", "--out", "x"}, "phone needs a command: phone init FILE"},
        {{"phone", "reset", "p.xml"}, "unknown command 'phone reset'"},
        {{"phone", "init"}, "phone init needs a FILE"},
        {{"phone", "init", "a", "b"}, "unexpected argument 'b'"},
        {{"phone", "init", "a", "--dir", "d"}, "unknown option '--dir' for phone init"},
    };
    for (const auto& [args, reason] : bad) {
        EXPECT_FALSE(ParseArguments(args, options, error));
        EXPECT_EQ(error, reason);
    }
    EXPECT_EQ(RunKxtool({"phone"}).status, 2);
}

}  // namespace
