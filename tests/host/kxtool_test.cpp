#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "host/kxtool_backupfile.h"
#include "support/run_kxtool.h"

namespace {

using kxtooltest::Lines;
using kxtooltest::ReadFile;
using kxtooltest::RunKxtool;
namespace fs = std::filesystem;

std::vector<std::string> FilesIn(const fs::path& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path().filename().string());
    std::ranges::sort(files);
    return files;
}

void AddStream(IStorage* storage, const char16_t* name, const std::string& bytes)
{
    CComPtr<IStream> stream;
    ASSERT_EQ(storage->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream), S_OK);
    ASSERT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr), S_OK);
}

CComPtr<IStorage> AddStorage(IStorage* storage, const char16_t* name)
{
    CComPtr<IStorage> child;
    EXPECT_EQ(storage->CreateStorage(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &child), S_OK);
    return child;
}

const char kAutoSmsDocument[] =
    "<?xml version=\"1.0\"?>\n<SettingsData>\n  <AutoSMS Version=\"1.0\"/>\n</SettingsData>\n";

// A backup as kxtool writes it: AutoSMS 1.0 with its document, and an item this module
// does not serve, whose sub-storage holds a storage with a binary stream.
void WriteBackup(const fs::path& path)
{
    CComPtr<IStorage> root;
    ASSERT_EQ(StgCreateMemoryStorage(&root), S_OK);
    AddStream(AddStorage(root, u"AutoSMS 1.0"), u"AutoSMS", kAutoSmsDocument);
    auto foo = AddStorage(root, u"Foo 9.9");
    auto files = AddStorage(foo, u"Files");
    AddStream(files, u"blob", std::string("\x00\x01\xFF", 3));
    AddStream(files, u"x\x1B[2J", "a name with an escape sequence");
    files.Release();
    foo.Release();
    ASSERT_EQ(host::tool::WriteIndex(root, {{"AutoSMS", "1.0", "AutoSMS 1.0", "AutoSMS"},
                                            {"Foo", "9.9", "Foo 9.9", "Files"}}),
              S_OK);
    ASSERT_EQ(host::tool::SaveBackupFile(root, path.string()), S_OK);
}

class KxtoolTest : public ::testing::Test {
protected:
    test_support::TempFolder folder;
};

TEST_F(KxtoolTest, ListPrintsTheSeventyRowsOfTheComponentTable)
{
    const auto run = RunKxtool({"list"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 70u);
    EXPECT_EQ(lines.front(), "AutoSMS\t1.0");
    EXPECT_EQ(lines[40], "DateTimeUiSettings\t2.0");
    EXPECT_EQ(lines.back(), "BackupServer\t1.0");
}

TEST_F(KxtoolTest, ARegistryWithoutTheModuleFailsWithTheHresultAndItsText)
{
    const fs::path empty = folder.path() / "empty.txt";
    std::ofstream(empty) << "; nothing registered\n";
    const auto run = RunKxtool({"list"}, empty.string());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("kxtool: cannot list the data items: 0x80040154: ", 0), 0u) << run.err;
}

TEST_F(KxtoolTest, HelpGoesToStandardOutput)
{
    for (const auto& args : {std::vector<std::string>{"--help"}, {"backup", "--help"}}) {
        const auto run = RunKxtool(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.rfind("Usage: kxtool COMMAND [OPTIONS]\n", 0), 0u);
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(KxtoolTest, BadArgumentsExitTwoWithAUsageLine)
{
    const std::string out = (folder.path() / "b.kxb").string();
    const std::vector<std::string> cases[] = {
        {},
        {"frobnicate"},
        {"backup", "--phone", "demo"},
        {"backup", "--phone", "demo", "--out", out, "--items", "T9Dictionary,,AutoSMS"},
        {"backup", "--phone", "demo", "--out", out, "--items", "NoSuchItem,T9Dictionary:9.9"},
        {"restore", "--in", out},
        {"show"},
    };
    for (const auto& args : cases) {
        const auto run = RunKxtool(args);
        EXPECT_EQ(run.status, 2) << testing::PrintToString(args);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("\nUsage: kxtool COMMAND [OPTIONS]; kxtool --help tells more.\n"), std::string::npos)
            << run.err;
    }
    EXPECT_NE(RunKxtool(cases[4]).err.find("kxtool: no data item NoSuchItem, T9Dictionary:9.9 (kxtool list shows them)\n"),
              std::string::npos);
    EXPECT_TRUE(FilesIn(folder.path()).empty());
}

// The demo's contact-service server is 3.1, which ZenqServiceAddresses 1.0 does not serve.
TEST_F(KxtoolTest, ABackupInWhichNoItemSucceedsReportsItsTextAndLeavesNoFile)
{
    const fs::path out = folder.path() / "b.kxb";
    const auto run = RunKxtool({"backup", "--phone", "demo", "--out", out.string(), "--items", "ZenqServiceAddresses:1.0"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.rfind("ZenqServiceAddresses\t1.0\tnot for this phone\t0x84102D05: ", 0), 0u) << run.out;
    EXPECT_NE(run.err.find("kxtool: backup: 0 ok, 1 not for this phone\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("kxtool: no item was backed up: " + out.string() + " is not written\n"), std::string::npos);
    EXPECT_TRUE(FilesIn(folder.path()).empty());

    // An earlier backup under that name stays as it was.
    WriteBackup(out);
    const std::string before = ReadFile(out);
    const auto again = RunKxtool({"backup", "--phone", "demo", "--out", out.string(), "--items", "ZenqServiceAddresses:1.0"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(Lines(again.out).size(), 1u);  // the item that fails
    EXPECT_EQ(ReadFile(out), before);
    EXPECT_EQ(FilesIn(folder.path()), std::vector<std::string>{"b.kxb"});
}

TEST_F(KxtoolTest, ABackupIntoAFolderIsRefusedBeforeAnyItemRuns)
{
    const auto run = RunKxtool({"backup", "--phone", "demo", "--out", folder.path().string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kxtool: cannot write " + folder.path().string() + ": it is a folder\n");
    const auto missing = RunKxtool({"backup", "--phone", "demo", "--out", (folder.path() / "none" / "b.kxb").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
}

TEST_F(KxtoolTest, ShowPrintsTheItemsTheirStreamsAndDocuments)
{
    const fs::path backup = folder.path() / "b.kxb";
    WriteBackup(backup);
    const auto run = RunKxtool({"show", backup.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, backup.string() +
                           ": 2 items\n"
                           "AutoSMS 1.0 (storage \"AutoSMS 1.0\", stream \"AutoSMS\")\n"
                           "  stream AutoSMS, " + std::to_string(sizeof kAutoSmsDocument - 1) + " bytes\n"
                           "    <?xml version=\"1.0\"?>\n"
                           "    <SettingsData>\n"
                           "      <AutoSMS Version=\"1.0\"/>\n"
                           "    </SettingsData>\n"
                           "Foo 9.9 (storage \"Foo 9.9\", stream \"Files\")\n"
                           "  storage Files\n"
                           "    stream blob, 3 bytes\n"
                           "      (binary: 00 01 FF)\n"
                           "    stream x?[2J, 30 bytes\n"
                           "      a name with an escape sequence\n");
}

TEST_F(KxtoolTest, RestoreRunsTheItemsTheBackupHoldsAndLeavesTheFileAsItWas)
{
    const fs::path backup = folder.path() / "b.kxb";
    WriteBackup(backup);
    const std::string before = ReadFile(backup);
    const auto run = RunKxtool({"restore", "--phone", "demo", "--in", backup.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "AutoSMS\t1.0\tfailed\t0x841E8004: Item stream error: No element of that name and version: SettingsData/AutoSMS/Switch\n"
              "Foo\t9.9\tfailed\t0x80004005: this module serves no such data item\n");
    EXPECT_EQ(ReadFile(backup), before);

    const auto selected = RunKxtool({"restore", "--phone", "demo", "--in", backup.string(), "--items", "AutoSMS:1.0"});
    EXPECT_EQ(selected.out,
              "AutoSMS\t1.0\tfailed\t0x841E8004: Item stream error: No element of that name and version: SettingsData/AutoSMS/Switch\n");

    const auto absent = RunKxtool({"restore", "--phone", "demo", "--in", backup.string(), "--items", "T9Dictionary"});
    EXPECT_EQ(absent.status, 1);
    EXPECT_EQ(absent.out, "");
    EXPECT_EQ(absent.err, "kxtool: " + backup.string() + ": holds no item T9Dictionary\n");
}

TEST_F(KxtoolTest, FilesThatAreNoBackupAreRefused)
{
    const fs::path text = folder.path() / "text.txt";
    std::ofstream(text) << "plain text";
    const fs::path bare = folder.path() / "bare.cfb";
    CComPtr<IStorage> root;
    ASSERT_EQ(StgCreateMemoryStorage(&root), S_OK);
    ASSERT_EQ(host::tool::SaveBackupFile(root, bare.string()), S_OK);

    for (const auto& command : {"show", "restore"}) {
        auto run = [&](const fs::path& file) {
            return command == std::string("show") ? RunKxtool({"show", file.string()})
                                                  : RunKxtool({"restore", "--phone", "demo", "--in", file.string()});
        };
        const auto notCompound = run(text);
        EXPECT_EQ(notCompound.status, 1);
        EXPECT_EQ(notCompound.err.rfind("kxtool: cannot open " + text.string() +
                                            ": it is not a compound file, so no kxtool backup: 0x800300FB: ", 0),
                  0u)
            << notCompound.err;
        const auto noIndex = run(bare);
        EXPECT_EQ(noIndex.status, 1);
        EXPECT_EQ(noIndex.err, "kxtool: " + bare.string() + ": the file has no index stream: it is not a kxtool backup\n");
    }
}

TEST_F(KxtoolTest, InstallWritesTheRegistryFileOfAFolder)
{
    const fs::path registry = folder.path() / "registry.txt";
    const std::string bin = test_support::program_folder().string();
    const auto run = RunKxtool({"install", "--dir", bin, "--registry", registry.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    // The paths are relative to the registry file, so that a moved tree still works.
    const std::string text = ReadFile(registry);
    const std::string relative = fs::relative(bin, folder.path()).string();
    EXPECT_NE(text.find("\"StreamsDll\"=path:\"" + relative + "\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("@=path:\"" + relative + "/libkx_productdata_dataitems.so\"\n"), std::string::npos);
    // The registry that kxtool writes lets it find the classes.
    EXPECT_EQ(Lines(RunKxtool({"list"}, registry.string()).out).size(), 70u);

    const auto missing = RunKxtool({"install", "--dir", folder.path().string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "kxtool: install: no module " + (folder.path() / "libkx_productdata_dataitems.so").string() + "\n");
}

}  // namespace
