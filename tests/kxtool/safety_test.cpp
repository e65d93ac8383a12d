// kxtool under hostile and broken input, run as a user runs it: no crash, no file lost or
// changed where a run is refused, messages that name what failed, and the exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "host/kxtool_backupfile.h"
#include "host/kxtool_catalog.h"
#include "kxtool/run_kxtool.h"

namespace {

using kxtooltest::ReadFile;
using kxtooltest::RunKxtool;
using kxtooltest::ToolRun;
using kxtooltest::ToolSetup;
namespace fs = std::filesystem;

// Every entry of a folder: its kind, mode and bytes, to compare before and after a run.
struct Entry {
    std::string kind;
    mode_t mode = 0;
    // The content of a regular file or the target of a symbolic link; empty for the other kinds.
    std::string bytes;
    bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

// Looks with lstat, so a symbolic link is recorded as a link and not as what it leads to. Only
// regular files are read: opening a fifo to read would wait for a writer. Subfolders are not
// entered, and times are not recorded, so two snapshots differ only by names, kinds, modes and
// contents.
Snapshot Take(const fs::path& folder)
{
    Snapshot snapshot;
    for (const auto& item : fs::directory_iterator(folder)) {
        struct stat st {};
        ::lstat(item.path().c_str(), &st);
        Entry entry{S_ISREG(st.st_mode) ? "file" : S_ISLNK(st.st_mode) ? "link" : S_ISFIFO(st.st_mode) ? "fifo" : "other",
                    st.st_mode & 07777};
        if (S_ISREG(st.st_mode))
            entry.bytes = ReadFile(item.path());
        if (S_ISLNK(st.st_mode))
            entry.bytes = fs::read_symlink(item.path()).string();
        snapshot[item.path().filename().string()] = entry;
    }
    return snapshot;
}

void Write(const fs::path& path, const std::string& bytes, mode_t mode = 0644)
{
    std::ofstream(path, std::ios::binary) << bytes;
    // Set after the stream is closed and not left to its creation, so that the mode is the one
    // asked for whatever the umask.
    fs::permissions(path, static_cast<fs::perms>(mode));
}

// Follows a symbolic link, unlike Take. A missing file gives 0, since the structure starts out
// zeroed.
mode_t ModeOf(const fs::path& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// A failing ASSERT leaves only this function; the test that called it is marked as failed but goes
// on.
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
    std::vector<host::tool::IndexEntry> index;
    for (const auto& [name, document] : items) {
        // The index so far is handed in to make the next entry, so each entry has to be added
        // before the following one is asked for.
        const host::tool::IndexEntry entry = host::tool::NewIndexEntry(name, "1.0", index);
        CComPtr<IStorage> storage;
        // Widens byte by byte, which is right for ASCII names only.
        const std::u16string storageName(entry.storage.begin(), entry.storage.end());
        ASSERT_EQ(root->CreateStorage(storageName.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &storage),
                  S_OK);
        // No document and an empty document are two kinds of damage: the first leaves a storage
        // without its stream although the index still lists it, the second a stream of zero bytes.
        if (document)
            AddStream(storage, std::u16string(entry.stream.begin(), entry.stream.end()), *document);
        index.push_back(entry);
    }
    // The index goes into the root storage before the file is made from it; the other way round,
    // the file would lack it.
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
        // The order matters, as the backup reads the profile that the first run creates. Two items
        // are enough for the tests here and keep the runs short.
        ASSERT_EQ(RunKxtool({"phone", "init", At("p.xml")}).status, 0);
        const ToolRun backup = RunKxtool({"backup", "--phone", At("p.xml"), "--out", At("b.kxb"), "--items",
                                          "CameraSettings,ScreenSaver"});
        ASSERT_EQ(backup.status, 0) << backup.err;
    }

    test_support::TempFolder folder;
};

TEST_F(KxtoolSafety, InputsThatAreNoRegularFileEndWithAMessageNotACrash)
{
    struct Case {
        std::string path;
        std::string reason;
    };
    // Three ways of being unreadable. A folder and a device can be refused by their kind, and
    // /dev/zero has to be, since reading it never ends. /proc/self/mem passes for a regular file,
    // so only the read itself fails, and its reason is the system's text.
    const Case cases[] = {
        {folder.path().string(), "it is a folder"},
        {"/dev/zero", "it is not a regular file"},
        {"/proc/self/mem", "Input/output error"},
    };
    for (const Case& c : cases) {
        for (const ToolRun& run : {RunKxtool({"show", c.path}), RunKxtool({"restore", "--phone", "demo", "--in", c.path})}) {
            EXPECT_EQ(run.status, 1) << c.path << run.err;
            // The run ended by itself and was not killed. The exact comparison below also allows
            // no second line on standard error.
            EXPECT_EQ(run.signal, 0);
            EXPECT_EQ(run.err, "kxtool: cannot read " + c.path + ": " + c.reason + "\n");
        }
    }
    const ToolRun profile = RunKxtool({"backup", "--phone", "/dev/zero", "--out", At("b.kxb")});
    EXPECT_EQ(profile.status, 1);
    EXPECT_EQ(profile.err, "kxtool: cannot read /dev/zero: it is not a regular file\n");
    // The output file of the refused backup was not created either, nor any temporary beside it.
    EXPECT_TRUE(Take(folder.path()).empty());
}

TEST_F(KxtoolSafety, RunsThatWouldDestroyAFileAreRefusedAndLeaveEveryFileAsItWas)
{
    MakeProfileAndBackup();
    // A fifo without a reader: a program that simply opened it to write would hang here instead of
    // failing.
    ASSERT_EQ(::mkfifo(At("node").c_str(), 0600), 0);
    fs::create_symlink(Path("victim"), Path("link"));
    Write(Path("victim"), "not to be touched", 0640);
    // A second name for the same file. Comparing the paths would not reveal it; the files
    // themselves have to be compared.
    fs::create_hard_link(Path("p.xml"), Path("p-again.xml"));
    // Taken when all the traps are in place, and compared again after each run.
    const Snapshot before = Take(folder.path());

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The targets are either no plain file (fifo, symbolic link) or a file that the same run also
    // reads. The second kind is reached by the same path, by a hard link and by a detour through
    // "/./". In the last two the message gives the path of --phone, not the one typed for --out.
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
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Take(folder.path()), before) << testing::PrintToString(c.args);
    }
}

TEST_F(KxtoolSafety, ALinkPlantedBesideTheProfileIsNotFollowed)
{
    MakeProfileAndBackup();
    Write(Path("victim"), "not to be touched", 0640);
    // Likely names for a temporary file beside the profile. If the new profile were written
    // through one of them, the bytes would land in the victim.
    for (const std::string name : {"p.xml.new", ".p.xml.new", "p.xml.tmp"})
        fs::create_symlink(Path("victim"), Path(name));
    const ToolRun run = RunKxtool({"restore", "--phone", At("p.xml"), "--in", At("b.kxb"), "--trace", At("t.txt")});
    // The links do not make the run fail: the profile is still saved, by way of another name.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(Path("victim")), "not to be touched");
    EXPECT_TRUE(fs::is_symlink(Path("p.xml.new")));
    // Only the trace is new.
    std::vector<std::string> names;
    // The snapshot is a map, so the names come out sorted, which is the order of the expected
    // list. A temporary file left behind would show up as one more name.
    for (const auto& [name, entry] : Take(folder.path()))
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{".p.xml.new", "b.kxb", "p.xml", "p.xml.new", "p.xml.tmp", "t.txt", "victim"}));
}

TEST_F(KxtoolSafety, NewFilesAre0600UnderTheUmaskAndRewrittenOnesKeepTheirMode)
{
    MakeProfileAndBackup();
    EXPECT_EQ(ModeOf(Path("p.xml")), 0600u);
    EXPECT_EQ(ModeOf(Path("b.kxb")), 0600u);
    // The two modes differ from 0600 and from each other, so a rewritten file that got the mode of
    // a new one would be noticed. The restore rewrites the profile, the later backup the backup
    // file, and the trace is new.
    fs::permissions(Path("p.xml"), static_cast<fs::perms>(0640));
    fs::permissions(Path("b.kxb"), static_cast<fs::perms>(0604));
    ASSERT_EQ(RunKxtool({"restore", "--phone", At("p.xml"), "--in", At("b.kxb"), "--trace", At("t.txt")}).status, 0);
    EXPECT_EQ(ModeOf(Path("p.xml")), 0640u);
    EXPECT_EQ(ModeOf(Path("t.txt")), 0600u);
    ASSERT_EQ(RunKxtool({"backup", "--phone", "demo", "--out", At("b.kxb"), "--items", "ScreenSaver"}).status, 0);
    EXPECT_EQ(ModeOf(Path("b.kxb")), 0604u);

    ToolSetup strict;
    // The umask takes bits away from 0600 but is not ignored: 0600 without the bits of 0277 leaves
    // 0400. The file must still be written in full, although its final mode does not let its owner
    // write.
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
    // Passing the limit raises SIGXFSZ, which by default kills the process. Signal 0 together with
    // "File too large" shows that the write came back with an error that was handled.
    EXPECT_EQ(backup.signal, 0);
    EXPECT_EQ(backup.status, 1);
    EXPECT_TRUE(Has(backup.err, "kxtool: cannot write " + At("b.kxb") + ": File too large\n")) << backup.err;
    // The old backup is still there byte for byte, so the new one was not written over it in
    // place, and no half-written file is left.
    EXPECT_EQ(Take(folder.path()), before);

    const ToolRun restore =
        RunKxtool({"restore", "--phone", At("p.xml"), "--in", At("b.kxb"), "--trace", At("t.txt")}, limited);
    EXPECT_EQ(restore.signal, 0);
    EXPECT_EQ(restore.status, 1);  // the phone took the items, but its profile could not be written: nothing was
    EXPECT_TRUE(Has(restore.err, "kxtool: the phone state was not saved: cannot write " + At("p.xml") + ": File too large;"))
        << restore.err;
    // The unchanged folder also means that no trace file remains, although one was asked for.
    EXPECT_EQ(Take(folder.path()), before);
}

TEST_F(KxtoolSafety, DamagedItemDocumentsGiveTheirOwnError)
{
    struct Case {
        std::string item;
        std::optional<std::string> document;
        std::string message;
    };
    // The cases go from a document type declaration, over no bytes at all and a wrong root
    // element, to a missing stream, which gives the storage's code 0x80030002
    // (STG_E_FILENOTFOUND). Items word the same damage differently: FtdMode names its stream, the
    // other two speak of the stream's settings.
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
        // The second item has no stream either, but --items leaves it out, so it must not
        // influence the result.
        WriteSettingsBackup(Path("b.kxb"), {{c.item, c.document}, {"CallSettings", std::nullopt}});
        const ToolRun run = RunKxtool({"restore", "--phone", "demo", "--in", At("b.kxb"), "--items", c.item});
        // 1 and not 3, because the only item asked for failed.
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
    const std::size_t infoAt = withoutInfo.find("<Info");
    const std::size_t infoEnd = withoutInfo.find("</Info>");
    // The 7 is the length of "</Info>", so the closing tag goes too. If a tag is not found,
    // nothing is cut, and the check below stops the test instead of letting it run on a whole
    // profile.
    if (infoAt != std::string::npos && infoEnd != std::string::npos)
        withoutInfo.erase(infoAt, infoEnd + 7 - infoAt);
    Write(Path("noinfo.xml"), withoutInfo);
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
    EXPECT_FALSE(Has(corrupt.err, "Usage:"));
    // A phone without product information: the items that read it say what the phone answered.
    const ToolRun noInfo = RunKxtool({"backup", "--phone", At("noinfo.xml"), "--out", At("b.kxb"), "--items",
                                      "VariantVersionVerifier,ScreenSaver"});
    // 3 stands for a partial result: VariantVersionVerifier fails for want of the product
    // information, while ScreenSaver does not need it and is stored.
    EXPECT_EQ(noInfo.status, 3) << noInfo.err;
    EXPECT_FALSE(Has(noInfo.err, "Unexpected standard exception")) << noInfo.err;
    // Only the first digits of the code are fixed here.
    EXPECT_TRUE(Has(noInfo.err, "kxtool: backup VariantVersionVerifier 1.0: 0x8403")) << noInfo.err;
}

TEST_F(KxtoolSafety, SettingsThatCannotBeUsedAreNamedWithTheReason)
{
    const std::string registry = (test_support::program_folder() / "kx_registry.txt").string();
    // A copy of the registry in which one library has a name that does not exist. The installed
    // file is not touched; the run is pointed to the copy through KX_REGISTRY.
    std::string moved = ReadFile(registry);
    moved = std::regex_replace(moved, std::regex("libkx_productdata_dataitems\\.so"), "libkx_gone.so");
    Write(Path("moved.txt"), moved);
    struct Case {
        ToolSetup setup;
        std::string message;
    };
    // The first member of a setup is the registry path, the second the other variables. No value
    // leaves KX_REGISTRY unset, while an empty string sets it to nothing, and that is reported as
    // an error of its own.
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
        // The settings are refused before the output file comes into being.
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
    // Half of a real backup: it begins as one should, but the rest of its structure is gone, which
    // makes the storage library complain as well.
    Write(Path("cut.kxb"), bytes.substr(0, bytes.size() / 2));
    const ToolRun run = RunKxtool({"show", At("cut.kxb")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("kxtool: cannot open " + At("cut.kxb") + ": 0x", 0), 0u) << run.err;
    // A single line is kxtool's own message, so a warning from the library on standard error would
    // be counted here.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;

    ToolSetup logged;
    // With a log file and this level, the library's warnings can be read under their own name.
    // That shows they are redirected and not lost.
    logged.environment = {{"KX_LOG", At("log.txt")}, {"KX_LOG_LEVEL", "6"}};
    EXPECT_EQ(RunKxtool({"show", At("cut.kxb")}, logged).status, 1);
    EXPECT_TRUE(Has(ReadFile(Path("log.txt")), "glib:libgsf")) << ReadFile(Path("log.txt"));
}

TEST_F(KxtoolSafety, ExitStatusesTellSuccessPartialAndTotalFailureApart)
{
    // ZenqServiceAddresses 1.0 serves a contact-service server below 3.0; the demo's is 3.1.
    // It says so itself, and such a row does not make a run of all items partial.
    const ToolRun all = RunKxtool({"backup", "--phone", "demo", "--out", At("all.kxb")});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_TRUE(Has(all.err, "kxtool: backup: 68 ok, 1 not for this phone, 1 nothing to store\n")) << all.err;
    EXPECT_TRUE(Has(all.out, "ZenqServiceAddresses\t1.0\tnot for this phone\t0x84102D05: ")) << all.out;

    // The same row that leaves a run of all items at status 0 makes this one partial, because here
    // it was asked for by name and version.
    const ToolRun named =
        RunKxtool({"backup", "--phone", "demo", "--out", At("named.kxb"), "--items", "ScreenSaver,ZenqServiceAddresses:1.0"});
    EXPECT_EQ(named.status, 3);
    EXPECT_EQ(named.out.rfind("ScreenSaver\t1.0\tok\nZenqServiceAddresses\t1.0\tnot for this phone\t0x84102D05: ", 0), 0u)
        << named.out;
    // A partial result still leaves a usable file with the items that succeeded.
    EXPECT_TRUE(fs::exists(Path("named.kxb")));

    WriteSettingsBackup(Path("half.kxb"), {{"ScreenSaver", std::nullopt}});
    const ToolRun good = RunKxtool({"backup", "--phone", "demo", "--out", At("one.kxb"), "--items", "CameraSettings"});
    ASSERT_EQ(good.status, 0);
    // Both items are in the backup, but only one can be restored, so the result is partial. The
    // run on half.kxb below has a single item, whose stream is missing; with nothing restored the
    // status is 1.
    const ToolRun restore = RunKxtool({"restore", "--phone", "demo", "--in", At("all.kxb"), "--items",
                                       "CameraSettings,ContentPackageVersionVerifier"});
    EXPECT_EQ(restore.status, 3) << restore.err;
    EXPECT_TRUE(Has(restore.err, "kxtool: restore: 1 ok, 1 not restorable\n")) << restore.err;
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
    // Writing to /dev/full fails with "No space left on device". With buffered output that may
    // show only at the final flush, so the exit status cannot be settled before it.
    full.standardOut = "/dev/full";
    const ToolRun list = RunKxtool({"list"}, full);
    EXPECT_EQ(list.status, 1);
    EXPECT_EQ(list.err, "kxtool: cannot write the standard output: No space left on device\n");

    // The first item is listed without a stream, the second has one. The gap is noted in the
    // output at its place, then counted on standard error, and the status tells a script that the
    // listing is not complete.
    WriteSettingsBackup(Path("b.kxb"), {{"ScreenSaver", std::nullopt}, {"CameraSettings", "<SettingsData/>"}});
    const ToolRun show = RunKxtool({"show", At("b.kxb")});
    EXPECT_EQ(show.status, 1);
    EXPECT_TRUE(Has(show.out, "  (the stream \"ScreenSaver\" is missing)\n")) << show.out;
    EXPECT_TRUE(Has(show.err, "kxtool: " + At("b.kxb") + ": 1 of the elements")) << show.err;
}

TEST(KxtoolFailureText, ACodeWithoutErrorInformationTakesItsTextFromTheMessageTables)
{
    // Calls the function directly, without running the program. The three codes take three ways:
    // one with a text of its own in the message tables, a standard system code, and one that no
    // table knows, which still gives its number and a plain remark.
    EXPECT_EQ(host::tool::SystemFailure(static_cast<HRESULT>(0x840E0003)).Describe(), "0x840E0003: Unknown exception");
    EXPECT_EQ(host::tool::SystemFailure(E_NOTIMPL).Describe(), "0x80004001: Not implemented");
    EXPECT_EQ(host::tool::SystemFailure(static_cast<HRESULT>(0x8FFF1234)).Describe(), "0x8FFF1234: no error information");
}

}  // namespace
