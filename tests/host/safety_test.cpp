// kxtool under hostile and broken input, run as a user runs it: no crash, no file lost or
// changed where a run is refused or ended by a signal, messages that name what failed, and
// the exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "host/host_files.h"
#include "host/kxtool_backupfile.h"
#include "host/kxtool_catalog.h"
#include "host/simulated_phone.h"
#include "support/run_kxtool.h"

namespace {

using kxtooltest::Lines;
using kxtooltest::ReadFile;
using kxtooltest::RunKxtool;
using kxtooltest::ToolRun;
using kxtooltest::ToolSetup;
namespace fs = std::filesystem;

// Every entry of a folder: its kind, mode and bytes, to compare before and after a run.
struct Entry {
    // One of "file", "link", "fifo" or "other". A subfolder counts as "other", so a snapshot
    // records that it is there and its mode, not what lies inside it.
    std::string kind;
    mode_t mode = 0;
    // The content of a regular file, the target text of a symbolic link, and empty for the other
    // kinds.
    std::string bytes;
    // Compares kind, mode and bytes, which lets whole snapshots be compared with EXPECT_EQ. Inode
    // and times are no part of it: a file rewritten with the same bytes and mode counts as
    // unchanged.
    bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

// Reads the direct entries of the folder into a map keyed by file name. The map keeps them sorted
// by name whatever order the directory gives, and tests that list the names rely on that order.
Snapshot Take(const fs::path& folder)
{
    Snapshot snapshot;
    for (const auto& item : fs::directory_iterator(folder)) {
        // lstat describes a symbolic link itself, where stat would describe its target. A planted
        // link that was replaced by a regular file therefore shows up as a change of kind.
        struct stat st {};
        ::lstat(item.path().c_str(), &st);
        Entry entry{S_ISREG(st.st_mode) ? "file" : S_ISLNK(st.st_mode) ? "link" : S_ISFIFO(st.st_mode) ? "fifo" : "other",
                    st.st_mode & 07777};
        // The content is read for regular files alone. Opening a FIFO for reading would block
        // until somebody opened it for writing, and the test would hang.
        if (S_ISREG(st.st_mode))
            entry.bytes = ReadFile(item.path());
        if (S_ISLNK(st.st_mode))
            entry.bytes = fs::read_symlink(item.path()).string();
        snapshot[item.path().filename().string()] = entry;
    }
    return snapshot;
}

// Creates the file or truncates it in place, then sets the mode explicitly, so the umask of the
// test process has no influence on it. Tests also use this to put a file back as a snapshot
// recorded it.
void Write(const fs::path& path, const std::string& bytes, mode_t mode = 0644)
{
    std::ofstream(path, std::ios::binary) << bytes;
    fs::permissions(path, static_cast<fs::perms>(mode));
}

mode_t ModeOf(const fs::path& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    // The mask drops the file type bits, leaving the permission bits with set-user-ID,
    // set-group-ID and sticky.
    return st.st_mode & 07777;
}

// Puts one stream with the given bytes into an open storage. The ASSERT macros return from this
// helper alone, so after a failure the caller runs on, with the test already marked as failed.
// They also require the function to return void.
void AddStream(IStorage* storage, const std::u16string& name, const std::string& bytes)
{
    CComPtr<IStream> stream;
    ASSERT_EQ(storage->CreateStream(name.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream), S_OK);
    ASSERT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr), S_OK);
}

// A backup of settings items, each with the document given (none: no stream at all).
void WriteSettingsBackup(const fs::path& path, const std::vector<std::pair<std::string, std::optional<std::string>>>& items)
{
    CComPtr<IStorage> root;
    ASSERT_EQ(StgCreateMemoryStorage(&root), S_OK);
    // The index grows as the elements are made: each new entry is built from the entries before it
    // and added after its storage exists. It goes into the root once at the end, before the root
    // is saved to the path.
    std::vector<host::tool::IndexEntry> index;
    for (const auto& [name, document] : items) {
        const host::tool::IndexEntry entry = host::tool::NewIndexEntry(name, "1.0", index);
        CComPtr<IStorage> storage;
        // Widens the name character by character, which is right for ASCII names; the storage
        // interface takes UTF-16.
        const std::u16string storageName(entry.storage.begin(), entry.storage.end());
        ASSERT_EQ(root->CreateStorage(storageName.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &storage),
                  S_OK);
        // Without a document the storage stays empty while the index still names a stream for it,
        // which gives a backup whose stream is missing. An empty string is a different case: the
        // stream exists and holds zero bytes.
        if (document)
            AddStream(storage, std::u16string(entry.stream.begin(), entry.stream.end()), *document);
        index.push_back(entry);
    }
    ASSERT_EQ(host::tool::WriteIndex(root, index), S_OK);
    ASSERT_EQ(host::tool::SaveBackupFile(root, path.string()), S_OK);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class KxtoolSafety : public ::testing::Test {
protected:
    fs::path Path(const std::string& name) const { return folder.path() / name; }
    std::string At(const std::string& name) const { return Path(name).string(); }

    // A phone profile and a backup of the demo phone's settings, as a user has them.
    void MakeProfileAndBackup()
    {
        // The profile has to exist first, since the backup reads the phone from it. Tests count on
        // exactly these names, p.xml and b.kxb, with two settings items in the backup.
        ASSERT_EQ(RunKxtool({"phone", "init", At("p.xml")}).status, 0);
        const ToolRun backup = RunKxtool({"backup", "--phone", At("p.xml"), "--out", At("b.kxb"), "--items",
                                          "CameraSettings,ScreenSaver"});
        ASSERT_EQ(backup.status, 0) << backup.err;
    }

    // GoogleTest builds a new fixture object for each test, so no test sees the files of another.
    test_support::TempFolder folder;
};

TEST_F(KxtoolSafety, InputsThatAreNoRegularFileEndWithAMessageNotACrash)
{
    struct Case {
        std::string path;
        std::string reason;
    };
    // Each path fails at a different point. The folder and the endless device are turned down by
    // their kind. /proc/self/mem reports itself as a regular file and can be opened, but reading
    // at offset 0 fails with EIO, so it exercises the error path of the read itself.
    const Case cases[] = {
        {folder.path().string(), "it is a folder"},
        {"/dev/zero", "it is not a regular file"},
        {"/proc/self/mem", "Input/output error"},
    };
    for (const Case& c : cases) {
        for (const ToolRun& run : {RunKxtool({"show", c.path}), RunKxtool({"restore", "--phone", "demo", "--in", c.path})}) {
            EXPECT_EQ(run.status, 1) << c.path << run.err;
            EXPECT_EQ(run.signal, 0);
            // Compared whole, not searched: one line with the path and the reason, and nothing
            // else on standard error.
            EXPECT_EQ(run.err, "kxtool: cannot read " + c.path + ": " + c.reason + "\n");
        }
    }
    const ToolRun profile = RunKxtool({"backup", "--phone", "/dev/zero", "--out", At("b.kxb")});
    EXPECT_EQ(profile.status, 1);
    EXPECT_EQ(profile.err, "kxtool: cannot read /dev/zero: it is not a regular file\n");
    // The failed backup must not have created b.kxb, nor left a temporary file behind.
    EXPECT_TRUE(Take(folder.path()).empty());
}

TEST_F(KxtoolSafety, RunsThatWouldDestroyAFileAreRefusedAndLeaveEveryFileAsItWas)
{
    MakeProfileAndBackup();
    // Opening a FIFO for writing waits for a reader, and here there is none. The tool has to look
    // at the kind of file before it opens it, or the run would hang.
    ASSERT_EQ(::mkfifo(At("node").c_str(), 0600), 0);
    // The link is made while its target does not exist yet, which symlink allows. The next line
    // creates the target as a regular file of its own, so a write through the link would change
    // the bytes of victim.
    fs::create_symlink(Path("victim"), Path("link"));
    Write(Path("victim"), "not to be touched", 0640);
    // A second name for the same inode. Comparing path strings cannot tell that p-again.xml and
    // p.xml are one file; the case below expects the tool to notice it all the same.
    fs::create_hard_link(Path("p.xml"), Path("p-again.xml"));
    const Snapshot before = Take(folder.path());

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The cases cover outputs of the wrong kind and pairs of options that meet in one file: by
    // equal paths, by a hard link and by a path with "/./" in it. For the last two the message
    // gives the path as --phone spells it, not as --out does.
    const Case cases[] = {
        {{"backup", "--phone", "demo", "--out", At("node")}, "cannot write " + At("node") + ": it is not a regular file"},
        {{"backup", "--phone", "demo", "--out", At("link")}, "cannot write " + At("link") + ": it is a symbolic link"},
        {{"restore", "--phone", "demo", "--in", At("b.kxb"), "--trace", At("b.kxb")},
         "--in and --trace name the same file " + At("b.kxb")},
        {{"backup", "--phone", At("p.xml"), "--out", At("x.kxb"), "--trace", At("p.xml")},
         "--phone and --trace name the same file " + At("p.xml")},
        {{"backup", "--phone", At("p.xml"), "--out", At("p.xml")}, "--out and --phone name the same file " + At("p.xml")},
        {{"backup", "--phone", At("p.xml"), "--out", At("p-again.xml")},
         "--out and --phone name the same file " + At("p.xml")},
        {{"backup", "--phone", At("p.xml"), "--out", folder.path().string() + "/./p.xml"},
         "--out and --phone name the same file " + At("p.xml")},
        {{"restore", "--phone", At("p.xml"), "--in", At("b.kxb"), "--trace", At("node")},
         "--trace: cannot write " + At("node") + ": it is not a regular file"},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunKxtool(c.args);
        EXPECT_EQ(run.status, 1) << testing::PrintToString(c.args);
        EXPECT_TRUE(Has(run.err, c.message)) << run.err;
        // No item result was printed, so the refusal came before the run reported any work.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Take(folder.path()), before) << testing::PrintToString(c.args);
    }
}

TEST_F(KxtoolSafety, ALinkPlantedBesideTheProfileIsNotFollowed)
{
    MakeProfileAndBackup();
    Write(Path("victim"), "not to be touched", 0640);
    // These are names that a temporary file for p.xml could plausibly have. If the tool opened one
    // of them without exclusive creation, the new profile would be written through the link into
    // victim.
    for (const std::string name : {"p.xml.new", ".p.xml.new", "p.xml.tmp"})
        fs::create_symlink(Path("victim"), Path(name));
    // A restore rewrites the profile, so this run does need a temporary file beside p.xml.
    const ToolRun run = RunKxtool({"restore", "--phone", At("p.xml"), "--in", At("b.kxb"), "--trace", At("t.txt")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(Path("victim")), "not to be touched");
    EXPECT_TRUE(fs::is_symlink(Path("p.xml.new")));
    // Only the trace is new.
    std::vector<std::string> names;
    for (const auto& [name, entry] : Take(folder.path()))
        names.push_back(name);
    // The list is in map order, with the dot of ".p.xml.new" sorting before the letters. Comparing
    // the whole list also shows that the run left no temporary file of its own.
    EXPECT_EQ(names, (std::vector<std::string>{".p.xml.new", "b.kxb", "p.xml", "p.xml.new", "p.xml.tmp", "t.txt", "victim"}));
}

TEST_F(KxtoolSafety, NewFilesAre0600UnderTheUmaskAndRewrittenOnesKeepTheirMode)
{
    MakeProfileAndBackup();
    EXPECT_EQ(ModeOf(Path("p.xml")), 0600u);
    EXPECT_EQ(ModeOf(Path("b.kxb")), 0600u);
    // Both modes differ from the 0600 of a new file. If the tool replaced a file without carrying
    // its mode over, the checks below would find 0600 instead of 0640 and 0604.
    fs::permissions(Path("p.xml"), static_cast<fs::perms>(0640));
    fs::permissions(Path("b.kxb"), static_cast<fs::perms>(0604));
    ASSERT_EQ(RunKxtool({"restore", "--phone", At("p.xml"), "--in", At("b.kxb"), "--trace", At("t.txt")}).status, 0);
    EXPECT_EQ(ModeOf(Path("p.xml")), 0640u);
    EXPECT_EQ(ModeOf(Path("t.txt")), 0600u);
    ASSERT_EQ(RunKxtool({"backup", "--phone", "demo", "--out", At("b.kxb"), "--items", "ScreenSaver"}).status, 0);
    EXPECT_EQ(ModeOf(Path("b.kxb")), 0604u);

    ToolSetup strict;
    // 0600 with the bits of 0277 taken away leaves 0400. The owner has no write permission on the
    // new file either, yet the backup must still be written in full and end with status 0.
    strict.umask = 0277;
    ASSERT_EQ(RunKxtool({"backup", "--phone", "demo", "--out", At("new.kxb"), "--items", "ScreenSaver"}, strict).status, 0);
    EXPECT_EQ(ModeOf(Path("new.kxb")), 0400u);
}

TEST_F(KxtoolSafety, AWritePastTheFileSizeLimitEndsCleanlyWithTheTemporaryRemoved)
{
    MakeProfileAndBackup();
    const Snapshot before = Take(folder.path());
    ToolSetup limited;
    limited.fileSizeLimit = 8192;  // below the size of a backup, a profile and a trace, above what kxtool says
    const ToolRun backup = RunKxtool({"backup", "--phone", "demo", "--out", At("b.kxb")}, limited);
    // Writing past a process's file size limit raises SIGXFSZ, which ends the process by default.
    // Signal 0 together with the text of EFBIG, "File too large", shows that the tool got the
    // error back from the write and reported it itself.
    EXPECT_EQ(backup.signal, 0);
    EXPECT_EQ(backup.status, 1);
    EXPECT_TRUE(Has(backup.err, "kxtool: cannot write " + At("b.kxb") + ": File too large\n")) << backup.err;
    // The output existed before the run. The snapshot shows that the old backup is still complete
    // and that the partly written replacement is gone.
    EXPECT_EQ(Take(folder.path()), before);

    const ToolRun restore =
        RunKxtool({"restore", "--phone", At("p.xml"), "--in", At("b.kxb"), "--trace", At("t.txt")}, limited);
    EXPECT_EQ(restore.signal, 0);
    EXPECT_EQ(restore.status, 1);  // the phone took the items, but its profile could not be written: nothing was
    EXPECT_TRUE(Has(restore.err, "kxtool: the phone state was not saved: cannot write " + At("p.xml") + ": File too large;"))
        << restore.err;
    // Covers both outputs of the restore: p.xml is as it was, and there is neither a t.txt nor a
    // temporary file.
    EXPECT_EQ(Take(folder.path()), before);
}

TEST_F(KxtoolSafety, DamagedItemDocumentsGiveTheirOwnError)
{
    struct Case {
        std::string item;
        std::optional<std::string> document;
        std::string message;
    };
    // The documents fail at different depths: a document type declaration, a stream of zero bytes,
    // well-formed XML with the wrong root element, and std::nullopt for a stream that is not there
    // at all. The same damage gives different texts for different items, so each case carries its
    // own.
    const Case cases[] = {
        {"FtdMode", "<!DOCTYPE x [<!ENTITY e \"e\">]><SettingsData/>", "Stream FtdMode is not well-formed XML: "},
        {"FtdMode", "", "Stream FtdMode is not well-formed XML: "},
        {"FtdMode", "<?xml version=\"1.0\"?><Wrong/>",
         "No element of that name and version: /SettingsData/FtdMode[@Version=1.0]/Mode"},
        {"CameraSettings", "<!DOCTYPE x [<!ENTITY e \"e\">]><SettingsData/>", "the stream holds no well-formed settings"},
        {"ScreenSaver", "", "the stream holds no well-formed settings document"},
        {"ScreenSaver", std::nullopt, "0x80030002: "},
    };
    for (const Case& c : cases) {
        // The second item is in the backup but not named in --items, so the run is about c.item
        // alone and its failure makes the status 1, not 3.
        WriteSettingsBackup(Path("b.kxb"), {{c.item, c.document}, {"CallSettings", std::nullopt}});
        const ToolRun run = RunKxtool({"restore", "--phone", "demo", "--in", At("b.kxb"), "--items", c.item});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(Has(run.err, "kxtool: restore " + c.item + " 1.0: 0x")) << run.err;
        EXPECT_TRUE(Has(run.err, c.message)) << c.item << ": " << run.err;
        EXPECT_FALSE(Has(run.err, "Unknown exception")) << run.err;
    }
}

TEST_F(KxtoolSafety, BrokenProfilesNameTheFileAndExitOne)
{
    Write(Path("empty.xml"), "");
    Write(Path("text.xml"), "not xml");
    ASSERT_EQ(RunKxtool({"phone", "init", At("p.xml")}).status, 0);
    const std::string profile = ReadFile(Path("p.xml"));
    // The Info section cut out by hand: std::regex recurses per character of a profile this long.
    std::string withoutInfo = profile;
    // Erases from the start of "<Info" to the end of "</Info>", whose length is the 7 below. With
    // infoAt 100 and infoEnd 180 that is 87 characters, 100 to 186.
    const std::size_t infoAt = withoutInfo.find("<Info");
    const std::size_t infoEnd = withoutInfo.find("</Info>");
    if (infoAt != std::string::npos && infoEnd != std::string::npos)
        withoutInfo.erase(infoAt, infoEnd + 7 - infoAt);
    Write(Path("noinfo.xml"), withoutInfo);
    // Stops the test if nothing was cut out. Otherwise the last run below would be made with a
    // complete profile and would say nothing about missing product information.
    ASSERT_NE(ReadFile(Path("noinfo.xml")), profile);

    const ToolRun empty = RunKxtool({"backup", "--phone", At("empty.xml"), "--out", At("b.kxb")});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "kxtool: not a phone profile: " + At("empty.xml") + ": the file is empty\n");
    const ToolRun missing = RunKxtool({"backup", "--phone", At("none.xml"), "--out", At("b.kxb")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "kxtool: cannot read " + At("none.xml") + ": No such file or directory\n");
    const ToolRun corrupt = RunKxtool({"backup", "--phone", At("text.xml"), "--out", At("b.kxb")});
    EXPECT_EQ(corrupt.status, 1);
    EXPECT_TRUE(Has(corrupt.err, "kxtool: not a phone profile: " + At("text.xml") + ": ")) << corrupt.err;
    // The command line was right and the file was wrong, so the usage text has no place in the
    // message.
    EXPECT_FALSE(Has(corrupt.err, "Usage:"));
    // A phone without product information: the items that read it say what the phone answered.
    const ToolRun noInfo = RunKxtool({"backup", "--phone", At("noinfo.xml"), "--out", At("b.kxb"), "--items",
                                      "VariantVersionVerifier,ScreenSaver"});
    // Status 3 stands for a partial run: VariantVersionVerifier fails on the missing section while
    // ScreenSaver is still backed up.
    EXPECT_EQ(noInfo.status, 3) << noInfo.err;
    EXPECT_FALSE(Has(noInfo.err, "Unexpected standard exception")) << noInfo.err;
    EXPECT_TRUE(Has(noInfo.err, "kxtool: backup VariantVersionVerifier 1.0: 0x8403")) << noInfo.err;
}

TEST_F(KxtoolSafety, SettingsThatCannotBeUsedAreNamedWithTheReason)
{
    const std::string registry = (test_support::program_folder() / "kx_registry.txt").string();
    std::string moved = ReadFile(registry);
    // Gives the registry a library name that does not exist and leaves the rest of the text as it
    // is. The message is expected to name that library.
    moved = std::regex_replace(moved, std::regex("libkx_productdata_dataitems\\.so"), "libkx_gone.so");
    Write(Path("moved.txt"), moved);
    struct Case {
        ToolSetup setup;
        std::string message;
    };
    // The first member of the setup is the registry, the second the environment. std::nullopt sets
    // no registry for the run, whereas an empty string is a setting in its own right and has its
    // own message.
    const Case cases[] = {
        {{std::nullopt, {{"KX_ACP", "99999"}}}, "kxtool: KX_ACP=99999: not a code page this system converts"},
        {{std::nullopt, {{"KX_ACP", "utf8"}}}, "kxtool: KX_ACP=utf8: not a code page"},
        {{std::string()}, "kxtool: KX_REGISTRY is empty"},
        {{At("none.txt")}, "kxtool: the registry file " + At("none.txt") + " (KX_REGISTRY) cannot be read: No such file"},
        {{At("moved.txt")}, "libkx_gone.so"},
        {{std::nullopt, {{"KX_LOG", At("no/log.txt")}}},
         "kxtool: KX_LOG=" + At("no/log.txt") + ": the log file cannot be opened: No such file or directory"},
        {{std::nullopt, {{"KX_LOG", "-"}, {"KX_LOG_LEVEL", "loud"}}}, "kxtool: KX_LOG_LEVEL=loud: not a level"},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunKxtool({"backup", "--phone", "demo", "--out", At("b.kxb")}, c.setup);
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_TRUE(Has(run.err, c.message)) << run.err;
        // Each of these settings has to fail before the output is created.
        EXPECT_FALSE(fs::exists(Path("b.kxb")));
    }
    const ToolRun trace = RunKxtool({"backup", "--phone", "demo", "--out", At("b.kxb"), "--trace", At("no/t.txt")});
    EXPECT_EQ(trace.status, 1);
    EXPECT_EQ(trace.err, "kxtool: --trace: cannot write " + At("no/t.txt") +
                             ": cannot create a file in its folder: No such file or directory\n");
}

TEST_F(KxtoolSafety, TheStorageLibrarysOwnWarningsGoToTheLogNotToStandardError)
{
    MakeProfileAndBackup();
    const std::string bytes = ReadFile(Path("b.kxb"));
    // Half of a valid backup: the file begins as a compound file should but ends too early, so the
    // failure comes from the storage library and not from a check of the file's kind.
    Write(Path("cut.kxb"), bytes.substr(0, bytes.size() / 2));
    const ToolRun run = RunKxtool({"show", At("cut.kxb")});
    EXPECT_EQ(run.status, 1);
    // rfind with position 0 can match at the start alone, so this tests for a prefix. The code and
    // text after "0x" are left open.
    EXPECT_EQ(run.err.rfind("kxtool: cannot open " + At("cut.kxb") + ": 0x", 0), 0u) << run.err;
    // Exactly one line. A warning that the library printed to standard error itself would add
    // another and fail here.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;

    ToolSetup logged;
    logged.environment = {{"KX_LOG", At("log.txt")}, {"KX_LOG_LEVEL", "6"}};
    // The same failing run with a log: the warning missing from standard error must turn up there,
    // under the library's own log domain.
    EXPECT_EQ(RunKxtool({"show", At("cut.kxb")}, logged).status, 1);
    EXPECT_TRUE(Has(ReadFile(Path("log.txt")), "glib:libgsf")) << ReadFile(Path("log.txt"));
}

TEST_F(KxtoolSafety, ExitStatusesTellSuccessPartialAndTotalFailureApart)
{
    // ZenqServiceAddresses 1.0 serves a contact-service server below 3.0; the demo's is 3.1.
    // It says so itself, and such a row does not make a run of all items partial.
    const std::size_t rows = Lines(RunKxtool({"list"}).out).size();
    const ToolRun all = RunKxtool({"backup", "--phone", "demo", "--out", At("all.kxb")});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_TRUE(Has(all.err, "kxtool: backup: " + std::to_string(rows - 2) + " ok, 1 not for this phone, 1 nothing to store\n"))
        << all.err;
    EXPECT_TRUE(Has(all.out, "ZenqServiceAddresses\t1.0\tnot for this phone\t0x84102D05: ")) << all.out;

    const ToolRun named =
        RunKxtool({"backup", "--phone", "demo", "--out", At("named.kxb"), "--items", "ScreenSaver,ZenqServiceAddresses:1.0"});
    // The row that left the run of all items at status 0 makes it 3 here, because it was asked for
    // by name. The backup is still written with the item that succeeded.
    EXPECT_EQ(named.status, 3);
    EXPECT_EQ(named.out.rfind("ScreenSaver\t1.0\tok\nZenqServiceAddresses\t1.0\tnot for this phone\t0x84102D05: ", 0), 0u)
        << named.out;
    EXPECT_TRUE(fs::exists(Path("named.kxb")));

    WriteSettingsBackup(Path("half.kxb"), {{"ScreenSaver", std::nullopt}});
    const ToolRun good = RunKxtool({"backup", "--phone", "demo", "--out", At("one.kxb"), "--items", "CameraSettings"});
    ASSERT_EQ(good.status, 0);
    const ToolRun restore = RunKxtool({"restore", "--phone", "demo", "--in", At("all.kxb"), "--items",
                                       "CameraSettings,ContentPackageVersionVerifier"});
    // One item restored and one that cannot be restored is a partial result.
    EXPECT_EQ(restore.status, 3) << restore.err;
    EXPECT_TRUE(Has(restore.err, "kxtool: restore: 1 ok, 1 not restorable\n")) << restore.err;
    // The sole item of this backup has no stream. With nothing restored the failure is total,
    // which is status 1 and not 3.
    EXPECT_EQ(RunKxtool({"restore", "--phone", "demo", "--in", At("half.kxb")}).status, 1);

    const ToolRun version = RunKxtool({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("kxtool ", 0), 0u);
    const ToolRun help = RunKxtool({"--help"});
    EXPECT_TRUE(Has(help.out, "  3  some items failed, the others were written")) << help.out;
}

TEST_F(KxtoolSafety, OutputThatCannotBeWrittenAndMissingStreamsFailTheRun)
{
    ToolSetup full;
    // /dev/full accepts being opened and fails every write with ENOSPC. With buffered output such
    // an error may not appear until the buffer is flushed, so the tool has to check the flush too
    // in order to end with 1.
    full.standardOut = "/dev/full";
    const ToolRun list = RunKxtool({"list"}, full);
    EXPECT_EQ(list.status, 1);
    EXPECT_EQ(list.err, "kxtool: cannot write the standard output: No space left on device\n");

    // One element lacks its stream and the other has one. The gap is noted in the listing on
    // standard output, and the run still fails with a count on standard error.
    WriteSettingsBackup(Path("b.kxb"), {{"ScreenSaver", std::nullopt}, {"CameraSettings", "<SettingsData/>"}});
    const ToolRun show = RunKxtool({"show", At("b.kxb")});
    EXPECT_EQ(show.status, 1);
    EXPECT_TRUE(Has(show.out, "  (the stream \"ScreenSaver\" is missing)\n")) << show.out;
    EXPECT_TRUE(Has(show.err, "kxtool: " + At("b.kxb") + ": 1 of the elements")) << show.err;
}

TEST(KxtoolFailureText, ACodeWithoutErrorInformationTakesItsTextFromTheMessageTables)
{
    // The casts are needed because HRESULT is a signed 32-bit type and these literals are above
    // its positive range. The first two codes have a text to be found; the third has none and gets
    // the fallback wording.
    EXPECT_EQ(host::tool::SystemFailure(static_cast<HRESULT>(0x840E0003)).Describe(), "0x840E0003: Unknown exception");
    EXPECT_EQ(host::tool::SystemFailure(E_NOTIMPL).Describe(), "0x80004001: Not implemented");
    EXPECT_EQ(host::tool::SystemFailure(static_cast<HRESULT>(0x8FFF1234)).Describe(), "0x8FFF1234: no error information");
}


// --- Signals at chosen moments -----------------------------------------------------------

// A moment of a run, told by a line of its standard error, and what the run writes.
struct Moment {
    // Becomes the last part of the test's name, so it must be unique among the moments and hold
    // nothing but letters, digits and underscores.
    std::string name;
    std::string what;
    std::vector<std::string> args;  // {} stands for the test's folder
    // Part of a line, not the whole of it. The signal goes out at the first line that contains it.
    std::string line;
    // Chooses the checks after the run: a restore may have changed the profile, a backup must not
    // have.
    bool restore;
};

// All of these runs write a trace over an existing t.txt. The restore reads c.kxb, which the test
// body has to create before the run.
const Moment kMoments[] = {
    {"BackupAtItsSecondItem", "a backup at its second item", {"backup", "--phone", "{}/p.xml", "--out", "{}/b.kxb", "--trace", "{}/t.txt"},
     "T9Dictionary 1.0: ", false},
    {"BackupLateInItsRun", "a backup late in its run", {"backup", "--phone", "{}/p.xml", "--out", "{}/b.kxb", "--trace", "{}/t.txt"},
     "VyrFiles 1.0: ", false},
    // Before the pauses: 5 s after the entries, then 2 s and 2 s round the speed dials.
    {"RestoreWritingContacts", "a restore writing contacts",
     {"restore", "--phone", "{}/p.xml", "--in", "{}/c.kxb", "--items", "Contacts", "--trace", "{}/t.txt"},
     "Contacts Rv20_FMAN: 55%", true},
};

class KxtoolSignals : public KxtoolSafety, public ::testing::WithParamInterface<Moment> {
protected:
    // kxtool with `signal` sent once a line of its standard error holds `moment.line`.
    ToolRun RunSignalled(const Moment& moment, int signal)
    {
        std::vector<std::string> args;
        for (const std::string& arg : moment.args)
            args.push_back(std::regex_replace(arg, std::regex("\\{\\}"), folder.path().string()));
        // Keeps it to one signal per run, though later lines may match as well. If kill fails it
        // stays false, and the next matching line tries again.
        bool sent = false;
        ToolSetup setup;
        setup.onErrorLine = [&](pid_t pid, const std::string& line) {
            if (!sent && Has(line, moment.line))
                sent = ::kill(pid, signal) == 0;
        };
        ToolRun run = RunKxtool(args, setup);
        // If the line never came, the run ended undisturbed and the caller's checks would be about
        // the wrong thing. This failure shows the cause together with what the tool did print.
        EXPECT_TRUE(sent) << "no line " << moment.line << " in " << run.err;
        return run;
    }

    // Whether an output's temporary has no name here, so that even a killed run leaves none.
    bool UnnamedTemporaries() const
    {
        // Opens an output in the test's folder in the way the tool does and asks whether its
        // temporary is unnamed. If the open fails the answer is false, which selects the weaker
        // check after SIGKILL. Call it after the snapshot has been taken, so that the probe cannot
        // appear in it.
        host::ReplacingFile probe;
        std::string error;
        return probe.Open(At("probe"), error) && probe.Unnamed();
    }
};

TEST_P(KxtoolSignals, EveryTerminatingSignalEndsTheRunLeavingNothingBesideItsFiles)
{
    const Moment& moment = GetParam();
    MakeProfileAndBackup();
    ASSERT_EQ(RunKxtool({"backup", "--phone", "demo", "--out", At("c.kxb"), "--items", "Contacts"}).status, 0);
    // An earlier trace with a mode of its own, so that the runs have an existing file to replace
    // and t.txt is among the names from the start.
    Write(Path("t.txt"), "an old trace\n", 0640);
    const Snapshot before = Take(folder.path());
    // Names alone, for the runs where the content of t.txt, and of p.xml in a restore, may rightly
    // differ afterwards.
    auto names = [](const Snapshot& snapshot) {
        std::vector<std::string> list;
        for (const auto& [name, entry] : snapshot)
            list.push_back(name);
        return list;
    };
    // By default each of these signals ends a process. SIGKILL has to stay last: where temporaries
    // have names, a killed run may leave one in the folder, and the comparison of names for a
    // later signal would then fail.
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGXCPU, SIGVTALRM, SIGKILL};
    for (const int signal : signals) {
        SCOPED_TRACE(moment.what + ", " + strsignal(signal));
        const ToolRun run = RunSignalled(moment, signal);
        const Snapshot after = Take(folder.path());
        if (signal == SIGKILL) {
            // SIGKILL cannot be caught, so the process has no chance to clean up or to choose an
            // exit status.
            EXPECT_EQ(run.signal, SIGKILL);
            // Nothing was put in place; with unnamed temporaries nothing stays beside it either.
            if (UnnamedTemporaries())
                EXPECT_EQ(after, before);
            else
                EXPECT_EQ(after.at("b.kxb"), before.at("b.kxb"));
        } else {
            // The signal was caught: the process ended by itself with status 4, the one for an
            // interrupted run, and was not killed.
            EXPECT_EQ(run.signal, 0) << run.err;
            EXPECT_EQ(run.status, 4) << run.err;
            EXPECT_TRUE(Has(run.err, ": interrupted after ")) << run.err;
            EXPECT_EQ(names(after), names(before));  // no temporary beside any file
            EXPECT_EQ(after.at("b.kxb"), before.at("b.kxb"));
            EXPECT_EQ(after.at("c.kxb"), before.at("c.kxb"));
            if (moment.restore) {
                // The signal arrived while the Rv20_FMAN row was being written, so the Rv20_FILE2
                // row after it must be reported as not started.
                EXPECT_TRUE(Has(run.out, "Contacts\tRv20_FILE2\tnot run\n")) << run.out;
                // The profile holds the phone's state as the run left it, whole.
                phone::Profile profile;
                std::string error;
                EXPECT_TRUE(host::LoadProfile(At("p.xml"), profile, error)) << error;
                EXPECT_EQ(after.at("p.xml").mode, 0600u);
            } else {
                EXPECT_EQ(after.at("p.xml"), before.at("p.xml"));
            }
        }
        // The next run starts from the same files.
        for (const std::string name : {"p.xml", "t.txt"})
            Write(Path(name), before.at(name).bytes, before.at(name).mode);
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, KxtoolSignals, ::testing::ValuesIn(kMoments),
                         [](const auto& info) { return info.param.name; });

// --- Outputs onto kxtool's own installation ------------------------------------------------

TEST_F(KxtoolSafety, NoOutputIsWrittenIntoKxtoolsOwnInstallation)
{
    MakeProfileAndBackup();
    const fs::path bin = test_support::program_folder();
    const std::string registry = (bin / "kx_registry.txt").string();
    // A registry elsewhere that names this build's tree, and one that names a module in a
    // folder of the test's own.
    fs::create_directory(Path("reg"));
    ASSERT_EQ(RunKxtool({"install", "--dir", bin.string(), "--registry", At("reg/registry.txt")}).status, 0);
    fs::create_directory(Path("inst"));
    // Not a loadable library. What matters is that the registry below names it, which is expected
    // to make its folder count as part of the installation.
    Write(Path("inst/libkx_productdata_dataitems.so"), "a module");
    Write(Path("inst/p.xml"), ReadFile(Path("p.xml")), 0600);
    // A registry with a single class, whose module path is relative. The cases that use it expect
    // inst, beside this registry file, to be refused for outputs.
    Write(Path("custom.txt"), "[HKEY_CLASSES_ROOT\\CLSID\\{06FA320F-B4ED-4A7A-889D-58549A24E2A1}\\InprocServer32]\n"
                              "@=path:\"inst/libkx_productdata_dataitems.so\"\n");
    fs::create_symlink(registry, Path("to-registry"));
    // A cheap fingerprint of a file. Replacing the file changes the inode, and writing in place
    // changes the modification time, which is kept to the nanosecond.
    auto stamp = [](const fs::path& file) {
        struct stat st {};
        ::stat(file.c_str(), &st);
        return std::tuple(st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    };
    const std::string installed[] = {"kx_registry.txt", "libkx_productdata_dataitems.so", "libkx_server_msg.so",
                                     "demo_product_configuration.xml", "wap_app_mappings.ini", "kxtool"};
    std::map<std::string, decltype(stamp(bin))> stamps;
    for (const std::string& name : installed)
        stamps[name] = stamp(bin / name);
    const Snapshot before = Take(folder.path());

    struct Case {
        std::vector<std::string> args;
        std::string refused;  // the output as the message names it
        ToolSetup setup;
    };
    // A file that does not exist. Refusing it shows that the folder as a whole is guarded, not
    // just the files already in it.
    const std::string newInBin = (bin / "kxtool-never-written.kxb").string();
    const std::string demo = "demo";
    // The refusals cover each kind of output: --out, --trace, the FILE of phone init, KX_LOG and
    // the profile a restore would rewrite. They also cover detours to the same place, through
    // "..", through a symbolic link and through another registry. Even list is refused when KX_LOG
    // points at the registry.
    const Case cases[] = {
        {{"backup", "--phone", demo, "--out", registry}, "--out names " + registry},
        {{"backup", "--phone", demo, "--out", (bin / "libkx_productdata_dataitems.so").string()}, "--out names "},
        {{"backup", "--phone", demo, "--out", (bin / "libkx_server_msg.so").string()}, "--out names "},
        {{"backup", "--phone", demo, "--out", (bin / "demo_product_configuration.xml").string()}, "--out names "},
        {{"backup", "--phone", demo, "--out", (bin / ".." / bin.filename() / "kxtool-never-written.kxb").string()},
         "--out names "},
        {{"backup", "--phone", demo, "--out", At("to-registry")}, "--out names " + At("to-registry")},
        {{"backup", "--phone", demo, "--out", At("x.kxb"), "--trace", (bin / "wap_app_mappings.ini").string()},
         "--trace names "},
        {{"restore", "--phone", demo, "--in", At("b.kxb"), "--trace", newInBin}, "--trace names " + newInBin},
        {{"phone", "init", newInBin}, "FILE names " + newInBin},
        {{"backup", "--phone", demo, "--out", At("x.kxb")}, "KX_LOG names " + registry, {std::nullopt, {{"KX_LOG", registry}}}},
        {{"list"}, "KX_LOG names " + registry, {std::nullopt, {{"KX_LOG", registry}}}},
        {{"backup", "--phone", demo, "--out", At("reg/registry.txt")}, "--out names " + At("reg/registry.txt"),
         {At("reg/registry.txt")}},
        {{"backup", "--phone", demo, "--out", newInBin}, "--out names " + newInBin, {At("reg/registry.txt")}},
        {{"restore", "--phone", At("inst/p.xml"), "--in", At("b.kxb")}, "--phone names " + At("inst/p.xml"), {At("custom.txt")}},
        {{"backup", "--phone", demo, "--out", At("inst/b.kxb")}, "--out names " + At("inst/b.kxb"), {At("custom.txt")}},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunKxtool(c.args, c.setup);
        EXPECT_EQ(run.status, 1) << testing::PrintToString(c.args) << run.err;
        EXPECT_TRUE(Has(run.err, "kxtool: " + c.refused)) << run.err;
        // Tells this refusal apart from others that could name the same option and path.
        EXPECT_TRUE(Has(run.err, "kxtool's installation")) << run.err;
        EXPECT_EQ(run.out, "");
        for (const std::string& name : installed)
            EXPECT_EQ(stamp(bin / name), stamps[name]) << name << " changed by " << testing::PrintToString(c.args);
        EXPECT_FALSE(fs::exists(newInBin));
        EXPECT_EQ(Take(folder.path()), before) << testing::PrintToString(c.args);
    }
    // Beside the installation a backup is written as ever, also into the folder of a registry
    // file that names a tree elsewhere.
    for (const std::optional<std::string>& named : {std::optional<std::string>(), std::optional(At("reg/registry.txt"))}) {
        const ToolRun run = RunKxtool({"backup", "--phone", demo, "--out", At("reg/b.kxb"), "--items", "ScreenSaver"}, named);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::exists(Path("reg/b.kxb")));
        // Removed so that the check in the second round cannot be met by the file of the first.
        fs::remove(Path("reg/b.kxb"));
    }
}

// --- The log file -----------------------------------------------------------------------------

TEST_F(KxtoolSafety, TheLogFileIsWrittenAsEveryOtherFileAndHoldsNoFrames)
{
    MakeProfileAndBackup();
    Write(Path("victim"), "not to be touched", 0640);
    Write(Path("kept.log"), "an earlier run\n", 0644);
    fs::create_symlink(Path("victim"), Path("link.log"));
    // Another name for victim. Unlike a symbolic link it is a regular file in its own right, so
    // its link count is what gives it away.
    fs::create_hard_link(Path("victim"), Path("hard.log"));
    ASSERT_EQ(::mkfifo(At("fifo.log").c_str(), 0600), 0);
    const Snapshot before = Take(folder.path());
    // Contacts are included so that personal data crosses the link to the phone, which gives the
    // check on logged bytes something to find.
    const std::vector<std::string> backup = {"backup", "--phone", "demo", "--out", At("x.kxb"), "--items",
                                             "ScreenSaver,Contacts:Rv20_FMAN"};

    struct Case {
        std::vector<std::string> args;
        std::string log;
        std::string refusal;  // empty: the run goes on and writes the log
    };
    // The first two cases go through, one with a new log and one with an existing log. Then come
    // files of the wrong kind, and then logs that meet another file of the same run. x.kxb and
    // t.txt do not exist yet, so there the match must be found from the paths, without a file to
    // compare.
    const Case cases[] = {
        {backup, "new.log", ""},
        {backup, "kept.log", ""},
        {backup, "link.log", "KX_LOG=" + At("link.log") + ": the log file cannot be opened: it is a symbolic link"},
        {backup, "hard.log", "KX_LOG=" + At("hard.log") + ": the log file cannot be opened: it has further names"},
        {backup, "fifo.log", "KX_LOG=" + At("fifo.log") + ": the log file cannot be opened: it is not a regular file"},
        {{"backup", "--phone", "demo", "--out", At("b.kxb")}, "b.kxb", "--out and KX_LOG name the same file " + At("b.kxb")},
        {{"backup", "--phone", "demo", "--out", At("x.kxb")}, "x.kxb", "--out and KX_LOG name the same file " + At("x.kxb")},
        {{"backup", "--phone", At("p.xml"), "--out", At("x.kxb")}, "p.xml", "--phone and KX_LOG name the same file"},
        {{"restore", "--phone", "demo", "--in", At("b.kxb"), "--trace", At("t.txt")}, "t.txt",
         "--trace and KX_LOG name the same file " + At("t.txt")},
        {{"restore", "--phone", "demo", "--in", At("b.kxb")}, "b.kxb", "--in and KX_LOG name the same file"},
        {{"show", At("b.kxb")}, "b.kxb", "FILE and KX_LOG name the same file"},
    };
    // With umask 0 nothing is masked, so the 0600 expected of a new log must come from the tool
    // itself. A log created with 0666 would end up as 0644 in the first round and 0666 in the
    // second.
    for (const mode_t umask : {mode_t{022}, mode_t{0}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.log + " " + testing::PrintToString(c.args));
            ToolSetup setup{std::nullopt, {{"KX_LOG", At(c.log)}, {"KX_LOG_LEVEL", "6"}}};
            setup.umask = umask;
            const ToolRun run = RunKxtool(c.args, setup);
            Snapshot after = Take(folder.path());
            if (!c.refusal.empty()) {
                EXPECT_EQ(run.status, 1);
                EXPECT_TRUE(Has(run.err, "kxtool: " + c.refusal)) << run.err;
                EXPECT_EQ(after, before);  // no log, no output, the planted files as they were
                continue;
            }
            EXPECT_EQ(run.status, 0) << run.err;
            const std::string log = after[c.log].bytes;
            EXPECT_EQ(after[c.log].mode, c.log == "new.log" ? 0600u : 0644u);
            // An existing log is appended to: the earlier text stays in front and the first new
            // line, which starts with a bracket, follows it directly.
            EXPECT_TRUE(log.starts_with(c.log == "kept.log" ? "an earlier run\n[" : "[")) << log.substr(0, 80);
            // The exchanges show, their bytes (the contacts among them) do not.
            EXPECT_TRUE(Has(log, "Message sent: 22 bytes, not logged (--trace writes the frames)")) << log.substr(0, 400);
            // Matches a dump that begins with two hex digits and a comma, such as "Message sent:
            // 1e,". The permitted line "Message sent: 22 bytes" does not match, because a space
            // follows its two digits.
            EXPECT_FALSE(std::regex_search(log, std::regex("Message (sent|received): [0-9a-f]{2},")));
            EXPECT_EQ(after.at("victim"), before.at("victim"));
            // Puts the folder back to the state in the snapshot, which later refusals are compared
            // with. Removing new.log also makes the second umask round create it afresh.
            fs::remove(Path("x.kxb"));
            if (c.log == "new.log")
                fs::remove(Path("new.log"));
            else
                Write(Path(c.log), before.at(c.log).bytes, before.at(c.log).mode);
        }
    }
    // A run that logs nothing leaves no log behind.
    const ToolRun quiet = RunKxtool({"backup", "--phone", "demo", "--out", At("x.kxb"), "--items", "ScreenSaver"},
                                    ToolSetup{std::nullopt, {{"KX_LOG", At("quiet.log")}}});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_FALSE(fs::exists(Path("quiet.log")));
}

}  // namespace
