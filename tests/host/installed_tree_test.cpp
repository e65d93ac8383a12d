// The tree that `cmake --install` makes: under a prefix, and under DESTDIR and then moved to a
// folder whose name holds a blank, a non-ASCII letter, a quote and a line feed. Each backs up
// the working items of the demo phone and restores them into a blank phone with nothing but
// its own files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/backup_streams.h"
#include "support/run_kxtool.h"

namespace {

using kxtooltest::ReadFile;
using kxtooltest::RunKxtool;
using kxtooltest::ToolRun;
using kxtooltest::ToolSetup;
namespace fs = std::filesystem;

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

std::string Install(const fs::path& prefix, const std::string& destdir = {})
{
    const std::string command = (destdir.empty() ? std::string() : "DESTDIR=" + Quoted(destdir) + " ") + KX_CMAKE +
                                " --install " + Quoted(KX_BUILD_DIR) + " --prefix " + Quoted(prefix.string()) +
                                " >/dev/null";
    return Shell(command) == 0 ? std::string() : "failed: " + command;
}

// The rows whose folders come back with the times the phone gives them, which the whole round
// trip through a blank phone compares apart from those times.
constexpr const char* kRowsWithFolderTimes[] = {"File2Files 1.0", "VyrFiles 1.0", "FileSystemStructureVerifier 1.0",
                                                "FileSystemStructureVerifier Rv30"};

// Backs up the demo phone and restores it into a blank phone, with the installed kxtool alone
// (no KX_REGISTRY: it takes the registry beside itself), from a folder of its own; a backup
// of the restored phone then holds what the first held.
void BackUpAndRestore(const fs::path& root, const fs::path& work)
{
    ToolSetup installed;
    installed.program = (root / "bin" / "kxtool").string();
    const std::string backup = (work / "b.kxb").string();
    const std::string profile = (work / "p.xml").string();
    ASSERT_EQ(RunKxtool({"phone", "init", "--blank", profile}, installed).status, 0);
    // ZenqServiceAddresses 1.0 serves a contact-service server below 3.0; the demo's is 3.1.
    // AutoSMS is restore-only: its backup stores nothing.
    const auto rows = kxtooltest::Lines(RunKxtool({"list"}, installed).out).size();
    const ToolRun saved = RunKxtool({"backup", "--phone", "demo", "--out", backup}, installed);
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_NE(saved.err.find("kxtool: backup: " + std::to_string(rows - 2) + " ok, 1 not for this phone, 1 nothing to store\n"),
              std::string::npos)
        << saved.err;

    const ToolRun restored = RunKxtool({"restore", "--phone", profile, "--in", backup}, installed);
    // The verifiers check a phone at backup and refuse a restore, as they are meant to.
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_NE(restored.err.find("kxtool: restore: " + std::to_string(rows - 5) + " ok, 3 not restorable\n"), std::string::npos)
        << restored.err;
    for (const char* verifier : {"ContentPackageVersionVerifier", "FtdModeVerifier", "VariantVersionVerifier"})
        EXPECT_NE(restored.out.find(std::string(verifier) + "\t1.0\tnot restorable\t"), std::string::npos) << verifier;

    // The blank phone now holds what the backup held, row by row.
    const std::string again = (work / "again.kxb").string();
    ASSERT_EQ(RunKxtool({"backup", "--phone", profile, "--out", again}, installed).status, 0);
    const auto before = kxtooltest::RowsOf(backup);
    const auto after = kxtooltest::RowsOf(again);
    ASSERT_EQ(before.size(), rows - 2);
    for (const auto& [row, streams] : before) {
        ASSERT_TRUE(after.contains(row)) << row;
        if (std::ranges::count(kRowsWithFolderTimes, row) == 0)
            EXPECT_EQ(streams, after.at(row)) << row;
        else
            EXPECT_EQ(streams.size(), after.at(row).size()) << row;
    }
}

class InstalledTree : public ::testing::Test {
protected:
    test_support::TempFolder folder;
};

TEST_F(InstalledTree, APrefixAndAMovedDestdirTreeBackUpAndRestoreTheWorkingItems)
{
    const fs::path prefix = folder.path() / "usr";
    ASSERT_EQ(Install(prefix), "");
    for (const char* file : {"lib/kx/kx_registry.txt", "lib/kx/demo_product_configuration.xml", "lib/kx/libkx_server_msg.so",
                             "include/kx/kxapi/dataitem.h", "include/kx/platform/com.h", "lib/pkgconfig/kxapi.pc"})
        EXPECT_TRUE(fs::exists(prefix / file)) << file;
    fs::create_directory(folder.path() / "work");
    BackUpAndRestore(prefix, folder.path() / "work");

    // Staged under DESTDIR for /opt/kx, then moved: the registry names its files relative to itself.
    const fs::path stage = folder.path() / "stage";
    ASSERT_EQ(Install("/opt/kx", stage.string()), "");
    const fs::path moved = folder.path() / "t\xC3\xA9 \"q\nx";
    fs::rename(stage / "opt" / "kx", moved);
    const std::string registry = ReadFile(moved / "lib/kx/kx_registry.txt");
    EXPECT_EQ(registry.find("/opt/kx"), std::string::npos);
    EXPECT_EQ(registry.find(stage.string()), std::string::npos);
    fs::create_directory(folder.path() / "work2");
    BackUpAndRestore(moved, folder.path() / "work2");

    // A registry elsewhere, in a folder with the same characters, is written and read back.
    const fs::path elsewhere = folder.path() / "r\xC3\xA9g \"\n";
    fs::create_directory(elsewhere);
    ToolSetup installed;
    installed.program = (moved / "bin" / "kxtool").string();
    const std::string file = (elsewhere / "kx_registry.txt").string();
    ASSERT_EQ(RunKxtool({"install", "--dir", (moved / "lib/kx").string(), "--registry", file}, installed).status, 0);
    installed.registry = file;
    const ToolRun list = RunKxtool({"list"}, installed);
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, RunKxtool({"list"}).out);  // the rows of the build's own kxtool
}

TEST_F(InstalledTree, AHostBuildsAgainstTheInstalledHeadersThroughPkgConfig)
{
    const fs::path prefix = folder.path() / "usr";
    ASSERT_EQ(Install(prefix), "");
    const fs::path source = folder.path() / "host.cpp";
    std::ofstream(source) << "#include \"kxapi/dataitem.h\"\n#include \"kxapi/registry.h\"\n#include \"platform/com.h\"\n"
                             "int main() { IDataItemComponentDll* dll = nullptr;\n"
                             "  return FAILED(CoCreateInstance(CLSID_DataItemComponentDll, &dll)); }\n";
    const std::string pkg = "PKG_CONFIG_PATH=" + Quoted((prefix / "lib/pkgconfig").string()) + " pkg-config";
    EXPECT_EQ(Shell(pkg + " --exists kxapi"), 0);
    const std::string compile = std::string(KX_CXX) + " -std=c++20 -fsyntax-only $(" + pkg + " --cflags kxapi) " +
                                Quoted(source.string());
    EXPECT_EQ(Shell(compile), 0) << compile;
    const std::string libs = "test \"$(" + pkg + " --variable=libdir kxapi)\" -ef " + Quoted((prefix / "lib/kx").string());
    EXPECT_EQ(Shell(libs), 0) << libs;
}

}  // namespace
