#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "host/kxtool_backupfile.h"
#include "host/kxtool_catalog.h"
#include "host/subsystem_access.h"
#include "platform/codepage.h"
#include "platform/registry.h"
#include "support/test_support.h"

namespace {

using namespace host::tool;
namespace fs = std::filesystem;

std::string Folded(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(BackupIndex, EntriesGetValidElementNamesUniqueWithoutRegardToCase)
{
    std::vector<IndexEntry> taken;
    auto add = [&](const std::string& name, const std::string& version) {
        taken.push_back(NewIndexEntry(name, version, taken));
        return taken.back();
    };
    EXPECT_EQ(add("AutoSMS", "1.0"), (IndexEntry{"AutoSMS", "1.0", "AutoSMS 1.0", "AutoSMS"}));
    EXPECT_EQ(add("AUTOSMS", "1.0").storage, "AUTOSMS 1.0~2");
    EXPECT_EQ(add("PreprogrammedMMSDestinationAddresses", "1.0"),
              (IndexEntry{"PreprogrammedMMSDestinationAddresses", "1.0", "PreprogrammedMMSDestinationAddr",
                          "PreprogrammedMMSDestinationAddr"}));
    EXPECT_EQ(add("PreprogrammedMMSDestinationAddresses", "2.0").storage, "PreprogrammedMMSDestinationAd~2");
    EXPECT_EQ(add("a/b\\c", "1:0!"), (IndexEntry{"a/b\\c", "1:0!", "a_b_c 1_0_", "a_b_c"}));
    for (int n = 3; n <= 11; ++n)
        add("PreprogrammedMMSDestinationAddresses", std::to_string(n));
    EXPECT_EQ(taken.back().storage, "PreprogrammedMMSDestinationA~11");
}

// kxtool keeps the names of its index as it goes; an entry it does not keep (its item failed)
// leaves its name free. The names are those made against the whole index each time.
TEST(BackupIndex, KeptNamesGiveTheNamesOfTheIndex)
{
    struct Step {
        const char* name;
        bool kept;
    };
    const Step steps[] = {{"AutoSMS", true}, {"autosms", false}, {"AUTOSMS", true}, {"AutoSMS", true},
                          {"KxBackupIndex", true}, {"PreprogrammedMMSDestinationAddresses", true},
                          {"PreprogrammedMMSDestinationAddressez", true}, {"AutoSMS", false}, {"AutoSMS", true}};
    std::vector<IndexEntry> index;
    IndexNames names;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const IndexEntry entry = NewIndexEntry(step.name, "1.0", names);
        EXPECT_EQ(entry, NewIndexEntry(step.name, "1.0", index));
        EXPECT_FALSE(names.Contains(platform::utf8_to_wide(entry.storage)));
        if (step.kept) {
            EXPECT_TRUE(names.Add(entry));
            index.push_back(entry);
        }
    }
    EXPECT_EQ(index.back().storage, "AutoSMS 1.0~4");
}

TEST(BackupIndex, EveryRowOfTheComponentTableGetsItsOwnSubStorage)
{
    test_support::ScopedEnv registry("KX_REGISTRY", (test_support::program_folder() / "kx_registry.txt").string());
    platform::registry::Reset();
    auto access = host::BuildSubsystemAccess();
    std::vector<Component> catalog;
    Failure failure;
    ASSERT_TRUE(LoadCatalog(access->GetUnknown(), catalog, failure)) << failure.Describe();
    ASSERT_EQ(catalog.size(), 70u);
    std::vector<IndexEntry> index;
    std::set<std::string> names;
    for (const Component& component : catalog) {
        index.push_back(NewIndexEntry(component.name, component.version, index));
        EXPECT_TRUE(IsElementName(platform::utf8_to_wide(index.back().storage))) << index.back().storage;
        EXPECT_TRUE(IsElementName(platform::utf8_to_wide(index.back().stream))) << index.back().stream;
        names.insert(Folded(index.back().storage));
    }
    EXPECT_EQ(names.size(), 70u);
    EXPECT_EQ(index[64].storage, "CalendarItems Rv20_SRV_VER_3_6_");
}

TEST(BackupIndex, TheIndexTextReadsBackAsWritten)
{
    const std::vector<IndexEntry> entries = {{"AutoSMS", "1.0", "AutoSMS 1.0", "AutoSMS"},
                                             {"Contacts", "Rv20_FMAN", "Contacts Rv20_FMAN", "Contacts"},
                                             {"Wap Settings", "1.0", "Wap Settings 1.0", "Wap Settings", "CConnectivitySettings"}};
    const std::string text = FormatIndex(entries);
    EXPECT_EQ(text, "kxtool backup 1\nAutoSMS\t1.0\tAutoSMS 1.0\tAutoSMS\nContacts\tRv20_FMAN\tContacts Rv20_FMAN\tContacts\n"
                    "Wap Settings\t1.0\tWap Settings 1.0\tWap Settings\tCConnectivitySettings\n");
    std::vector<IndexEntry> read;
    std::string error;
    ASSERT_TRUE(ParseIndex(text, read, error)) << error;
    EXPECT_EQ(read, entries);
    ASSERT_TRUE(ParseIndex("kxtool backup 1\n", read, error));
    EXPECT_TRUE(read.empty());
}

TEST(BackupIndex, AMangledIndexIsRefusedWithTheReason)
{
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "the index does not begin with \"kxtool backup 1\""},
        {"kxtool backup 2\n", "the index does not begin with \"kxtool backup 1\""},
        {"kxtool backup 1\nA\t1.0\tA 1.0\n", "index line 2: 3 fields, not 4 or 5"},
        {"kxtool backup 1\nA\t1.0\tA 1.0\tA\tX\tY\n", "index line 2: 6 fields, not 4 or 5"},
        {"kxtool backup 1\n\n", "index line 2: 1 fields, not 4 or 5"},
        {"kxtool backup 1\nA\t\tA 1.0\tA\n", "index line 2: an empty field or a control character"},
        {"kxtool backup 1\nA\t1.0\tA\r1.0\tA\n", "index line 2: an empty field or a control character"},
        {"kxtool backup 1\nA\t1.0\tA/1.0\tA\n", "index line 2: an element name against the compound-file rules"},
        {"kxtool backup 1\nA\t1.0\tA 1.0\t" + std::string(32, 'S') + "\n",
         "index line 2: an element name against the compound-file rules"},
        {"kxtool backup 1\nA\t1.0\tA 1.0\tA\nB\t1.0\ta 1.0\tB\n", "index line 3: the sub-storage \"a 1.0\" is named twice"},
        {"kxtool backup 1\nA\t1.0\tkxbackupindex\tA\n", "index line 2: the sub-storage \"kxbackupindex\" is named twice"},
    };
    for (const auto& c : cases) {
        std::vector<IndexEntry> entries;
        std::string error;
        EXPECT_FALSE(ParseIndex(c.text, entries, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

class BackupFileTest : public ::testing::Test {
protected:
    // A backup with one item whose sub-storage holds a stream.
    CComPtr<IStorage> Backup()
    {
        CComPtr<IStorage> root, item;
        CComPtr<IStream> stream;
        EXPECT_EQ(StgCreateMemoryStorage(&root), S_OK);
        EXPECT_EQ(root->CreateStorage(u"AutoSMS 1.0", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &item), S_OK);
        EXPECT_EQ(item->CreateStream(u"AutoSMS", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream), S_OK);
        EXPECT_EQ(stream->Write("<SettingsData/>", 15, nullptr), S_OK);
        EXPECT_EQ(WriteIndex(root, {{"AutoSMS", "1.0", "AutoSMS 1.0", "AutoSMS"}}), S_OK);
        return root;
    }
    std::vector<std::string> FilesInFolder()
    {
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            files.push_back(entry.path().filename().string());
        return files;
    }
    static std::string Bytes(const fs::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    test_support::TempFolder folder;
};

TEST_F(BackupFileTest, ASavedBackupOpensWithItsIndexAndLeavesNothingBeside)
{
    const fs::path path = folder.path() / "b.kxb";
    ASSERT_EQ(SaveBackupFile(Backup(), path.string()), S_OK);
    EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"b.kxb"});
    CComPtr<IStorage> root;
    std::string error;
    ASSERT_EQ(OpenBackupFile(path.string(), root, error), S_OK) << error;
    std::vector<IndexEntry> index;
    ASSERT_EQ(ReadIndex(root, index, error), S_OK) << error;
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index[0].storage, "AutoSMS 1.0");

    // What an item writes into the opened backup never reaches the file.
    const std::string before = Bytes(path);
    CComPtr<IStream> extra;
    ASSERT_EQ(root->CreateStream(u"Extra", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &extra), S_OK);
    extra.Release();
    root.Release();
    EXPECT_EQ(Bytes(path), before);
}

TEST_F(BackupFileTest, AFailedSaveLeavesWhatWasThereAndNoTemporaryFile)
{
    const fs::path occupied = folder.path() / "b.kxb";
    fs::create_directory(occupied);
    std::ofstream(occupied / "keep") << "kept";
    EXPECT_TRUE(FAILED(SaveBackupFile(Backup(), occupied.string())));
    EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"b.kxb"});
    EXPECT_EQ(Bytes(occupied / "keep"), "kept");
    EXPECT_EQ(SaveBackupFile(Backup(), (folder.path() / "missing" / "b.kxb").string()), STG_E_WRITEFAULT);
    EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"b.kxb"});
}

TEST_F(BackupFileTest, FilesThatAreNoBackupAreRefused)
{
    const fs::path text = folder.path() / "text.txt";
    std::ofstream(text) << "not a compound file";
    CComPtr<IStorage> root;
    std::string error;
    EXPECT_EQ(OpenBackupFile(text.string(), root, error), STG_E_INVALIDHEADER);
    EXPECT_EQ(error, "");
    const std::string none = (folder.path() / "none").string();
    EXPECT_EQ(OpenBackupFile(none, root, error), STG_E_READFAULT);
    EXPECT_EQ(error, "cannot read " + none + ": No such file or directory");

    CComPtr<IStorage> empty;
    ASSERT_EQ(StgCreateMemoryStorage(&empty), S_OK);
    std::vector<IndexEntry> index;
    EXPECT_TRUE(FAILED(ReadIndex(empty, index, error)));
    EXPECT_EQ(error, "the file has no index stream: it is not a kxtool backup");

    CComPtr<IStream> stream;
    ASSERT_EQ(empty->CreateStream(kIndexStreamName, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream), S_OK);
    stream->Write("kxtool backup 1\nA\t1.0\n", 22, nullptr);
    stream.Release();
    EXPECT_EQ(ReadIndex(empty, index, error), STG_E_DOCFILECORRUPT);
    EXPECT_EQ(error, "index line 2: 2 fields, not 4 or 5");
}

// Every name of a long index is checked against all before it, without regard to case, up to
// the last line. (Its cost per entry, once quadratic, is measured in bench_backup_index.)
TEST(BackupIndex, FortyThousandEntriesReadBackAndACaseFoldedRepeatOnTheLastLineIsRefused)
{
    std::vector<IndexEntry> entries;
    for (int n = 0; n < 40000; ++n)
        entries.push_back({"Item" + std::to_string(n), "1.0", "S" + std::to_string(n), "Item"});
    std::vector<IndexEntry> parsed;
    std::string error;
    ASSERT_TRUE(ParseIndex(FormatIndex(entries), parsed, error)) << error;
    EXPECT_EQ(parsed, entries);
    entries.push_back({"Again", "1.0", "s39999", "Item"});
    EXPECT_FALSE(ParseIndex(FormatIndex(entries), parsed, error));
    EXPECT_EQ(error, "index line 40002: the sub-storage \"s39999\" is named twice");
}

}  // namespace
