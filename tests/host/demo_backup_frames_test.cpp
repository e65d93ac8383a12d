// A whole backup of the demo phone exchanges the frames, and stores the documents, of a run
// made when the module loaded the communication library for each stream and unloaded it
// with the stream: the module keeps the library loaded for its life, and the library starts
// its transaction and object ids afresh when its last registration goes. The frame trace and
// the stored streams are pinned from such a run (data/demo_backup.trace, .streams).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/kxtool_backupfile.h"
#include "support/run_kxtool.h"
#include "platform/codepage.h"

namespace {

namespace fs = std::filesystem;
using kxtooltest::ReadFile;
using kxtooltest::RunKxtool;

const fs::path kData = KX_KXTOOL_TEST_DATA;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::string Fnv1a64(const std::vector<BYTE>& bytes)
{
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (const BYTE b : bytes)
        hash = (hash ^ b) * 0x100000001B3ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// One line per stream of the tree: its path, its size and a hash of its bytes, sorted.
void ListStreams(IStorage* storage, const std::string& path, std::vector<std::string>& lines)
{
    constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
    CComPtr<IEnumSTATSTG> elements;
    ASSERT_EQ(storage->EnumElements(0, nullptr, 0, &elements), S_OK);
    STATSTG stat{};
    while (elements->Next(1, &stat, nullptr) == S_OK) {
        const std::string name = path + "/" + platform::wide_to_utf8(stat.pwcsName);
        if (stat.type == STGTY_STORAGE) {
            CComPtr<IStorage> child;
            EXPECT_EQ(storage->OpenStorage(stat.pwcsName, nullptr, kRead, nullptr, 0, &child), S_OK) << name;
            if (child) {
                ListStreams(child, name, lines);
            }
        } else {
            CComPtr<IStream> child;
            std::vector<BYTE> bytes(stat.cbSize.QuadPart);
            ULONG read = 0;
            EXPECT_EQ(storage->OpenStream(stat.pwcsName, nullptr, kRead, 0, &child), S_OK) << name;
            if (child) {
                EXPECT_EQ(child->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read), S_OK) << name;
            }
            EXPECT_EQ(read, bytes.size()) << name;
            lines.push_back(name + "\t" + std::to_string(bytes.size()) + "\t" + Fnv1a64(bytes));
        }
        CoTaskMemFree(stat.pwcsName);
    }
}

// The first line where `actual` departs from `expected`, for a message that shows it.
void ExpectSameLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected, const char* what)
{
    const auto [a, e] = std::ranges::mismatch(actual, expected);
    if (a == actual.end() && e == expected.end())
        return;
    const auto line = a - actual.begin();
    ADD_FAILURE() << what << " departs at line " << line + 1 << " of " << expected.size() << ":\n  pinned: "
                  << (e == expected.end() ? "(end)" : *e) << "\n  now:    " << (a == actual.end() ? "(end)" : *a);
}

TEST(DemoBackup, FramesAndDocumentsAreThoseOfALibraryLoadedForEachStream)
{
    test_support::TempFolder folder;
    const fs::path backup = folder.path() / "b.kxb";
    const fs::path trace = folder.path() / "t.txt";
    const auto run = RunKxtool({"backup", "--phone", "demo", "--out", backup.string(), "--trace", trace.string()});
    ASSERT_TRUE(fs::exists(backup)) << run.err;

    const std::vector<std::string> frames = Lines(ReadFile(trace));
    EXPECT_GT(frames.size(), 700u);
    ExpectSameLines(frames, Lines(ReadFile(kData / "demo_backup.trace")), "the frame trace");

    CComPtr<IStorage> root;
    std::string error;
    ASSERT_EQ(host::tool::OpenBackupFile(backup.string(), root, error), S_OK) << error;
    std::vector<std::string> streams;
    ListStreams(root, "", streams);
    std::ranges::sort(streams);
    ExpectSameLines(streams, Lines(ReadFile(kData / "demo_backup.streams")), "the stored streams");
}

}  // namespace
