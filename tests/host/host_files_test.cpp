// How the host writes its files, in-process: the temporary beside a target, with and without
// a name; the log file's opening rules; the outputs refused in kxtool's own installation; and
// the frame dumps kept out of the log.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "host/diagnostic_log.h"
#include "host/host_files.h"
#include "support/run_kxtool.h"

namespace {

using host::NamedFile;
using host::ReplacingFile;
using kxtooltest::ReadFile;
namespace fs = std::filesystem;

std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

mode_t ModeOf(const fs::path& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Whether the folder's file system makes unnamed files.
bool HasUnnamedFiles(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

class HostFiles : public ::testing::Test {
protected:
    fs::path Path(const std::string& name) const { return folder.path() / name; }
    test_support::TempFolder folder;
};

TEST_F(HostFiles, TheTemporaryStaysOutOfSightUntilCommitAndGoesWithoutOne)
{
    struct Case {
        ReplacingFile::Temporary temporary;
        bool unnamed;  // whether the temporary may be unnamed
    };
    const bool unnamedHere = HasUnnamedFiles(folder.path());
    for (const Case c : {Case{ReplacingFile::Temporary::Unnamed, unnamedHere}, Case{ReplacingFile::Temporary::Named, false}}) {
        SCOPED_TRACE(c.unnamed ? "unnamed" : "named");
        fs::remove_all(folder.path() / "x");
        fs::create_directory(folder.path() / "x");
        const fs::path target = folder.path() / "x" / "out.kxb";
        std::ofstream(target) << "old";
        fs::permissions(target, static_cast<fs::perms>(0640));
        std::string error;
        {
            ReplacingFile file;
            ASSERT_TRUE(file.Open(target.string(), error, 0600, c.temporary)) << error;
            EXPECT_EQ(file.Unnamed(), c.unnamed);
            ASSERT_TRUE(file.Write("new bytes", error));
            // Beside the target while written: nothing, or the named temporary.
            EXPECT_EQ(Names(target.parent_path()).size(), c.unnamed ? 1u : 2u);
        }  // destroyed without a commit
        EXPECT_EQ(Names(target.parent_path()), std::vector<std::string>{"out.kxb"});
        EXPECT_EQ(ReadFile(target), "old");

        ReplacingFile file;
        ASSERT_TRUE(file.Open(target.string(), error, 0600, c.temporary)) << error;
        ASSERT_TRUE(file.Write("new bytes", error) && file.Commit(error)) << error;
        EXPECT_EQ(Names(target.parent_path()), std::vector<std::string>{"out.kxb"});
        EXPECT_EQ(ReadFile(target), "new bytes");
        EXPECT_EQ(ModeOf(target), 0640u);  // a rewritten file keeps its mode

        const fs::path fresh = folder.path() / "x" / "new.kxb";
        const mode_t mask = ::umask(027);
        ASSERT_TRUE(host::ReplaceFile(fresh.string(), "fresh", error, 0666)) << error;
        ::umask(mask);
        EXPECT_EQ(ModeOf(fresh), 0640u);  // a new one takes its mode under the umask
    }
}

TEST_F(HostFiles, ALogFileIsAppendedToOnlyWhereItIsARegularFileOfOneName)
{
    std::ofstream(Path("kept.log")) << "earlier\n";
    fs::permissions(Path("kept.log"), static_cast<fs::perms>(0644));
    std::ofstream(Path("victim")) << "not to be touched";
    fs::create_symlink(Path("victim"), Path("link.log"));
    fs::create_hard_link(Path("victim"), Path("hard.log"));
    ASSERT_EQ(::mkfifo(Path("fifo.log").c_str(), 0600), 0);
    fs::create_directory(Path("folder.log"));
    struct Case {
        std::string name;
        std::string reason;  // empty: opened
    };
    const Case cases[] = {
        {"new.log", ""},
        {"kept.log", ""},
        {"link.log", "it is a symbolic link, which is not written through"},
        {"hard.log", "it has further names (hard links), which are not written through"},
        {"fifo.log", "it is not a regular file"},
        {"folder.log", "it is a folder"},
        {"none/new.log", "No such file or directory"},
    };
    const mode_t mask = ::umask(022);
    for (const Case& c : cases) {
        std::string reason;
        bool created = false;
        std::FILE* file = host::OpenAppendingFile(Path(c.name).string(), reason, 0600, &created);
        EXPECT_EQ(file != nullptr, c.reason.empty()) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
        EXPECT_EQ(created, c.name == "new.log");
        if (file) {
            std::fputs("appended\n", file);
            std::fclose(file);
        }
    }
    ::umask(mask);
    EXPECT_EQ(ModeOf(Path("new.log")), 0600u);
    EXPECT_EQ(ModeOf(Path("kept.log")), 0644u);
    EXPECT_EQ(ReadFile(Path("kept.log")), "earlier\nappended\n");
    EXPECT_EQ(ReadFile(Path("victim")), "not to be touched");
}

TEST_F(HostFiles, ALogThatWroteNothingLeavesNoFileItMade)
{
    std::ofstream(Path("empty-before.log")).flush();
    std::string reason;
    for (const std::string name : {"quiet.log", "empty-before.log", "spoken.log"}) {
        auto log = host::TextLog::Open(Path(name).string(), 1, reason);
        ASSERT_TRUE(log) << reason;
        CComQIPtr<IDiagnosticLogRecordWrite> writer(log);
        ASSERT_TRUE(writer);
        writer->WriteText(3, 32, "class CTest", "above the level: not written");
        if (name == "spoken.log")
            writer->WriteText(1, 32, "class CTest", "an error");
    }
    EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{"empty-before.log", "spoken.log"}));
    EXPECT_EQ(ReadFile(Path("spoken.log")), "[1] 32 text class CTest: an error\n");
}

TEST(HostLog, FrameDumpsKeepTheirCountButNotTheirBytes)
{
    using host::LoggedRecord;
    struct Case {
        std::string text;
        std::string logged;
    };
    const std::string hundred = [] {
        std::string dump = "00";
        for (int i = 1; i < 100; ++i)
            dump += ",4a";
        return dump + "|Truncated|";
    }();
    const Case cases[] = {
        {"Instance: 1, Message sent: 00,00,10,d1,00,07", "Instance: 1, Message sent: 6 bytes, not logged (--trace writes the frames)"},
        {"Message received: 4A", "Message received: 1 bytes, not logged (--trace writes the frames)"},
        {"Instance: 2, Message received: " + hundred,
         "Instance: 2, Message received: more than 100 bytes, not logged (--trace writes the frames)"},
        // Only a dump of bytes is one: other texts stay as they are.
        {"Message sent: to the phone", "Message sent: to the phone"},
        {"Message sent: 00,0", "Message sent: 00,0"},
        {"Instance: 1, Contacts written: 6", "Instance: 1, Contacts written: 6"},
    };
    for (const Case& c : cases) {
        const LoggedRecord record{LoggedRecord::Value, 2, "class CPhonebook", c.text, {2}};
        LoggedRecord expected = record;
        expected.text = c.logged;
        EXPECT_EQ(host::WithoutFrameBytes(record), expected) << c.text;
    }
}

TEST_F(HostFiles, OutputsInTheInstallationAreRefusedByFolderFileAndLink)
{
    fs::create_directories(Path("inst/lib"));
    fs::create_directory(Path("work"));
    std::ofstream(Path("inst/lib/module.so")) << "module";
    std::ofstream(Path("registry.txt")) << "registry";
    fs::create_directory_symlink(Path("inst/lib"), Path("work/to-lib"));
    fs::create_symlink(Path("inst/lib/module.so"), Path("work/module-link"));
    fs::create_hard_link(Path("registry.txt"), Path("work/registry-again.txt"));
    const std::vector<std::string> folders{Path("inst/lib/").string()};
    const std::vector<std::string> files{Path("registry.txt").string()};
    struct Case {
        std::string path;
        bool refused;
    };
    const Case cases[] = {
        {Path("inst/lib/module.so").string(), true},
        {Path("inst/lib/new.kxb").string(), true},  // no file yet: the folder is the installation's
        {Path("work/../inst/lib/new.kxb").string(), true},
        {Path("work/to-lib/new.kxb").string(), true},
        {Path("work/module-link").string(), true},
        {Path("registry.txt").string(), true},
        {Path("work/registry-again.txt").string(), true},
        {Path("inst/new.kxb").string(), false},
        {Path("work/b.kxb").string(), false},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(!host::CheckOutsideInstallation({NamedFile{"--out", c.path}}, folders, files, error), c.refused)
            << c.path << ": " << error;
        if (c.refused) {
            EXPECT_EQ(error.rfind("--out names " + c.path, 0), 0u) << error;
        }
    }
}

}  // namespace
