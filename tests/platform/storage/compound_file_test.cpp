// Compound files on disk: what we write, other readers read; what others write, we read; damaged files
// give errors; a commit replaces the file whole or not at all.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/guid.h"
#include "storage_test_util.h"

namespace {

using namespace storage_test;

// Put on a nested storage, and different from the root's class, so that a mix-up of the two shows
// in the dump.
constexpr CLSID kItemClass = platform::make_guid("{7A451F58-1992-481A-97D1-301D5CF5F3CD}");
constexpr CLSID kRootClass = platform::make_guid("{00020906-0000-0000-C000-000000000046}");

std::string hex(std::span<const BYTE> bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (BYTE b : bytes) {
        // High half first, in lower case, as Python's hex() prints it: 0x4F becomes "4f". The
        // dumps are compared as text, so the case matters.
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}
std::string hex(std::string_view text) { return hex(std::span(reinterpret_cast<const BYTE*>(text.data()), text.size())); }

// The null class becomes an empty string and the braces are cut off, because the Python script
// prints classes in that form.
std::string clsid_text(const CLSID& clsid)
{
    if (clsid == CLSID_NULL) return "";
    std::string text = platform::to_string(clsid);
    return text.substr(1, text.size() - 2);
}

// One line per element, "D path|class" or "S path|bytes" (path and bytes in hex), sorted, after "R|class"
// for the root: the form the olefile script below prints.
void dump(IStorage* storage, const std::string& prefix, std::vector<std::string>& lines)
{
    for (const auto& [name, type] : list_elements(storage)) {
        const std::string path = prefix + platform::wide_to_utf8(name);
        if (type == STGTY_STORAGE) {
            CComPtr<IStorage> child;
            // The ASSERT macros need a void function, which is why the lines are collected through
            // a reference. A failure ends only this level; its caller goes on with the next
            // element.
            ASSERT_EQ(storage->OpenStorage(name.c_str(), nullptr, kOpenRead, nullptr, 0, &child), S_OK);
            STATSTG stat{};
            // Without the name in the answer there is nothing to free afterwards.
            ASSERT_EQ(child->Stat(&stat, STATFLAG_NONAME), S_OK);
            lines.push_back("D " + hex(path) + "|" + clsid_text(stat.clsid));
            dump(child, path + "/", lines);
        } else {
            lines.push_back("S " + hex(path) + "|" + hex(read_stream(storage, name.c_str())));
        }
    }
}

std::vector<std::string> dump(IStorage* root)
{
    STATSTG stat{};
    EXPECT_EQ(root->Stat(&stat, STATFLAG_NONAME), S_OK);
    std::vector<std::string> lines{"R|" + clsid_text(stat.clsid)};
    dump(root, "", lines);
    // The first line, the root's, keeps its place, and the rest is sorted as the script sorts its
    // own, so the order of enumeration does not matter. All lines are plain ASCII, so both sorts
    // agree.
    std::sort(lines.begin() + 1, lines.end());
    return lines;
}

// The dump with the stream at path (at the root) holding bytes instead.
std::vector<std::string> replace_stream(std::vector<std::string> lines, const OLECHAR* path, std::span<const BYTE> bytes)
{
    // The closing "|" makes the whole path match; without it a longer name beginning with the same
    // bytes would be replaced too.
    const std::string start = "S " + hex(platform::wide_to_utf8(path)) + "|";
    for (std::string& line : lines)
        if (line.starts_with(start)) line = start + hex(bytes);
    return lines;
}

// The whole stream, read from its start.
std::vector<BYTE> read_stream_bytes(IStream* stream)
{
    STATSTG stat{};
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    std::vector<BYTE> bytes(stat.cbSize.QuadPart);
    // This moves the caller's stream: afterwards its position is at the end, so a caller must seek
    // before it writes.
    EXPECT_EQ(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr), S_OK);
    ULONG read = 0;
    EXPECT_EQ(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read), S_OK);
    EXPECT_EQ(read, bytes.size());
    return bytes;
}

// Opens and reads everything, ignoring failures: for trees read from damaged files.
void walk(IStorage* storage, int depth = 0)
{
    CComPtr<IEnumSTATSTG> e;
    // The depth limit keeps the recursion, and with it the stack, bounded when a damaged directory
    // yields an extremely deep tree.
    if (depth > 300 || FAILED(storage->EnumElements(0, nullptr, 0, &e))) return;
    STATSTG stat{};
    while (e->Next(1, &stat, nullptr) == S_OK) {
        if (stat.type == STGTY_STORAGE) {
            CComPtr<IStorage> child;
            if (SUCCEEDED(storage->OpenStorage(stat.pwcsName, nullptr, kOpenRead, nullptr, 0, &child))) walk(child, depth + 1);
        } else {
            CComPtr<IStream> child;
            std::vector<BYTE> buffer(stat.cbSize.QuadPart);
            if (SUCCEEDED(storage->OpenStream(stat.pwcsName, nullptr, kOpenRead, 0, &child)))
                child->Read(buffer.data(), static_cast<ULONG>(buffer.size()), nullptr);
        }
        // Next allocates the name for each element and the caller frees it, here only after the
        // open calls above have used it.
        CoTaskMemFree(stat.pwcsName);
    }
}

// A tree with what a backup holds: nested storages, an empty stream, streams in the mini stream and
// in big sectors (4096 bytes and more), a storage with a class, names outside ASCII.
void build_sample(IStorage* root)
{
    ASSERT_EQ(root->SetClass(kRootClass), S_OK);
    ASSERT_EQ(write_stream(root, u"Empty", {}), S_OK);
    ASSERT_EQ(write_stream(root, u"Contacts", bytes_of("<?xml version='1.0'?><SettingsData/>")), S_OK);
    // This stream and the next lie one byte apart on either side of the limit, so a wrong
    // comparison in choosing the place shows up.
    ASSERT_EQ(write_stream(root, u"Mini4095", pattern(4095, 1)), S_OK);
    ASSERT_EQ(write_stream(root, u"Big4096", pattern(4096, 2)), S_OK);
    ASSERT_EQ(write_stream(root, u"Large", pattern(100'000, 3)), S_OK);
    ASSERT_EQ(write_stream(root, u"Grüße €", bytes_of("unicode")), S_OK);
    // The last character takes two UTF-16 units, D83D and DCF1, so the name is five units long and
    // must not be split or counted by characters.
    ASSERT_EQ(write_stream(root, u"日本語\U0001F4F1", bytes_of("cjk and a surrogate pair")), S_OK);
    CComPtr<IStorage> files, deep, empty;
    ASSERT_EQ(root->CreateStorage(u"FileBackup", kCreateWrite, 0, 0, &files), S_OK);
    ASSERT_EQ(files->SetClass(kItemClass), S_OK);
    for (int i = 1; i <= 3; ++i) {
        const std::u16string name = u"VyrFilesFile" + std::u16string(1, static_cast<char16_t>(u'0' + i));
        // The sizes are 1000, 4000 and 9000 bytes: two streams below the 4096 limit and one above
        // it in the same storage.
        ASSERT_EQ(write_stream(files, name.c_str(), pattern(1000 * i * i, i)), S_OK);
    }
    ASSERT_EQ(files->CreateStorage(u"Deep", kCreateWrite, 0, 0, &deep), S_OK);
    ASSERT_EQ(write_stream(deep, u"Blätter", pattern(7000, 9)), S_OK);
    ASSERT_EQ(root->CreateStorage(u"EmptyStorage", kCreateWrite, 0, 0, &empty), S_OK);
}

std::vector<BYTE> sample_bytes()
{
    CComPtr<IStorage> root;
    EXPECT_EQ(StgCreateMemoryStorage(&root), S_OK);
    // A failed assertion in there returns only from build_sample; the code below still runs, with
    // a partial tree.
    build_sample(root);
    std::vector<BYTE> bytes;
    EXPECT_EQ(platform::storage_to_bytes(root, bytes), S_OK);
    return bytes;
}

std::vector<BYTE> file_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, so a comparison with the expected bytes
    // fails instead of throwing.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, std::span<const BYTE> bytes)
{
    // Opening for output cuts an existing file to nothing first, and the file is closed when the
    // function returns.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs a command; its standard output, and whether it exited with 0.
bool run(const std::string& command, std::string& output)
{
    // The shell runs the command and only its standard output is collected. A command whose error
    // messages are wanted too has to redirect them itself, as the gsf call does with 2>&1.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    char buffer[65536];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    // The result is a wait status, which is 0 only if the command ended normally with exit code 0.
    // The pipe has been read to its end by then, so the command is not stuck on a full pipe.
    return pclose(pipe) == 0;
}

// The system's own Python, not one that PATH may find first.
constexpr const char* kPython = "/usr/bin/python3";

// Fails alike when the interpreter is missing and when the module is, so both lead to a skipped
// test.
bool have_olefile() { return std::system((std::string(kPython) + " -c 'import olefile' >/dev/null 2>&1").c_str()) == 0; }

// Raising on incorrect structures is stricter than the module's default. A faulty file then ends
// the script with an error, which makes run() return false, instead of being read by guesswork.
// Paths are joined with "/" and written as the hex of their UTF-8 bytes, just as dump() does.
constexpr const char* kOlefileDump = R"(import sys, olefile
ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
print('R|' + ole.root.clsid)
lines = []
for entry in ole.listdir(streams=True, storages=True):
    path = '/'.join(entry).encode('utf-8').hex()
    if ole.get_type(entry) == olefile.STGTY_STORAGE:
        lines.append('D ' + path + '|' + ole.getclsid(entry))
    else:
        lines.append('S ' + path + '|' + ole.openstream(entry).read().hex())
for line in sorted(lines):
    print(line)
)";

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // The newline that ends the last line does not produce an extra empty entry, so the result can
    // be compared directly with dump().
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class CompoundFileTest : public ::testing::Test {
protected:
    // gtest makes a new fixture for each test, so each one has a folder of its own and the file
    // names can repeat.
    TempFolder folder;
};

TEST_F(CompoundFileTest, AnIndependentReaderReadsWhatWeWrite)
{
    if (!have_olefile()) GTEST_SKIP() << kPython << " cannot import olefile (Debian package python3-olefile)";
    const std::u16string path = folder.wide("backup.ole");
    std::vector<std::string> expected;
    {
        // The root lives only in this block: it is released before the script opens the file, and
        // only the expected lines outlast it.
        CComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreateWrite, 0, &root), S_OK);
        build_sample(root);
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        expected = dump(root);
    }
    {
        std::ofstream(folder.path("dump.py")) << kOlefileDump;
    }
    std::string output;
    ASSERT_TRUE(run(std::string(kPython) + " " + folder.path("dump.py").string() + " " + folder.path("backup.ole").string(),
                    output))
        << output;
    EXPECT_EQ(split_lines(output), expected);
    // The root, seven streams in it, FileBackup with three files, Deep with one stream, and
    // EmptyStorage: 15 lines. The count keeps two equally incomplete dumps from passing as equal.
    EXPECT_EQ(expected.size(), 1u + 7 + 1 + 3 + 1 + 1 + 1);
}

TEST_F(CompoundFileTest, WeReadBackWhatWeWrite)
{
    const std::u16string path = folder.wide("backup.ole");
    std::vector<std::string> expected;
    constexpr FILETIME modified{0x5E8F0A00, 0x01DA1A2B};  // a whole number of microseconds
    {
        CComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreateWrite, 0, &root), S_OK);
        build_sample(root);
        // The time of a nested storage is set by name through its parent; the two null pointers
        // leave its other times alone. The dump holds no times, so this one is checked separately
        // after reopening.
        ASSERT_EQ(root->SetElementTimes(u"FileBackup", nullptr, nullptr, &modified), S_OK);
        expected = dump(root);
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    CComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenRead, nullptr, 0, &root), S_OK);
    EXPECT_EQ(dump(root), expected);
    CComPtr<IStorage> files;
    ASSERT_EQ(root->OpenStorage(u"FileBackup", nullptr, kOpenRead, nullptr, 0, &files), S_OK);
    STATSTG stat{};
    ASSERT_EQ(files->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.mtime.dwLowDateTime, modified.dwLowDateTime);
    EXPECT_EQ(stat.mtime.dwHighDateTime, modified.dwHighDateTime);
    ASSERT_EQ(root->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    // The root's name is the path it was opened with. It was allocated for the caller, hence the
    // call to CoTaskMemFree.
    EXPECT_EQ(std::u16string(stat.pwcsName), path);
    CoTaskMemFree(stat.pwcsName);

    // The same through bytes in memory.
    std::vector<BYTE> bytes;
    ASSERT_EQ(platform::storage_to_bytes(root, bytes), S_OK);
    CComPtr<IStorage> again;
    ASSERT_EQ(platform::open_storage_on_bytes(bytes, kOpenWrite, &again), S_OK);
    EXPECT_EQ(dump(again), expected);
}

TEST_F(CompoundFileTest, WeReadWhatLibgsfsToolWrites)
{
    if (std::system("command -v gsf >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gsf tool (Debian package libgsf-bin)";
    const auto source = folder.path("phone");
    std::filesystem::create_directories(source / "sub");
    write_file(source / "notes.txt", bytes_of("a line of text\n"));
    write_file(source / "Grüße.txt", bytes_of("unicode name"));
    write_file(source / "empty", {});
    write_file(source / "sub" / "photo.jpg", pattern(20'000, 4));
    std::string output;
    // Changing into the folder first makes "phone" the name of the top storage instead of a long
    // path.
    ASSERT_TRUE(run("cd " + folder.path("").string() + " && gsf createole made.ole phone 2>&1", output)) << output;

    CComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(folder.wide("made.ole").c_str(), nullptr, kOpenRead, nullptr, 0, &root), S_OK);
    CComPtr<IStorage> phone, sub;
    ASSERT_EQ(root->OpenStorage(u"phone", nullptr, kOpenRead, nullptr, 0, &phone), S_OK);
    EXPECT_EQ(read_stream(phone, u"notes.txt"), bytes_of("a line of text\n"));
    // Names are compared without regard to case outside ASCII as well: "Ü" finds "ü", while the
    // "ß" is the same in both.
    EXPECT_EQ(read_stream(phone, u"GRÜßE.TXT"), bytes_of("unicode name"));
    EXPECT_EQ(read_stream(phone, u"empty"), std::vector<BYTE>{});
    ASSERT_EQ(phone->OpenStorage(u"sub", nullptr, kOpenRead, nullptr, 0, &sub), S_OK);
    EXPECT_EQ(read_stream(sub, u"photo.jpg"), pattern(20'000, 4));
    EXPECT_EQ(list_elements(phone).size(), 4u);
}

TEST_F(CompoundFileTest, DamagedFilesGiveErrorsNotCrashes)
{
    const std::vector<BYTE> good = sample_bytes();
    ASSERT_GT(good.size(), 100'000u);
    // Opens the bytes and, if that works, reads the whole tree, since damage may show only when a
    // stream is followed. Only the result of opening is returned; failures while walking are
    // acceptable.
    auto open = [](std::span<const BYTE> bytes) {
        CComPtr<IStorage> root;
        HRESULT hr = platform::open_storage_on_bytes(bytes, kOpenRead, &root);
        if (SUCCEEDED(hr)) walk(root);
        return hr;
    };
    ASSERT_EQ(open(good), S_OK);

    // Not a compound file at all.
    EXPECT_EQ(open({}), STG_E_INVALIDHEADER);
    EXPECT_EQ(open(bytes_of("<?xml version='1.0'?><SettingsData/>")), STG_E_INVALIDHEADER);
    // One byte less than the eight of the signature, so there is not even enough to compare.
    EXPECT_EQ(open(std::span(good).first(7)), STG_E_INVALIDHEADER);

    // Cut short: the header is there, the rest is not.
    for (std::size_t size : {std::size_t{8}, std::size_t{76}, std::size_t{512}, std::size_t{1536}, good.size() / 2}) {
        SCOPED_TRACE(size);
        const HRESULT hr = open(std::span(good).first(size));
        EXPECT_TRUE(hr == STG_E_DOCFILECORRUPT || hr == STG_E_INVALIDHEADER) << std::hex << hr;
    }

    // Bytes changed at random, and random bytes behind a valid signature: either the tree opens and
    // reads, or the opening fails; nothing else.
    std::mt19937 random(20240601);
    // The generator has a fixed seed and its numbers are used directly, without a distribution
    // whose results may differ between libraries. Each run thus repeats the same damage and a
    // failure can be reproduced.
    for (int round = 0; round < 400; ++round) {
        std::vector<BYTE> bad = good;
        const int changes = 1 + round % 16;
        // One to sixteen bytes are changed. Odd rounds hit only the first 4096 bytes, even rounds
        // the whole file. A new byte can equal the old one, so S_OK is a valid outcome.
        for (int i = 0; i < changes; ++i) {
            // Mostly the header and the directory and allocation sectors, where damage matters most.
            const std::size_t at = round % 2 ? random() % 4096 : random() % bad.size();
            bad[at] = static_cast<BYTE>(random());
        }
        const HRESULT hr = open(bad);
        EXPECT_TRUE(hr == S_OK || hr == STG_E_DOCFILECORRUPT || hr == STG_E_INVALIDHEADER) << std::hex << hr;
    }
    for (int round = 0; round < 100; ++round) {
        // One to nine blocks of 512 bytes, so 512 to 4608 in all.
        std::vector<BYTE> bad(512 * (1 + round % 9));
        for (auto& b : bad) b = static_cast<BYTE>(random());
        // With the signature in place the reader goes on to the random fields behind it, and so an
        // invalid header is no longer an accepted answer here.
        std::copy(good.begin(), good.begin() + 8, bad.begin());
        const HRESULT hr = open(bad);
        EXPECT_TRUE(hr == S_OK || hr == STG_E_DOCFILECORRUPT) << std::hex << hr;
    }
}

// A stream read from a file reads its bytes from there until it changes: at any position, through
// clones and copies, in the mini stream and in big sectors; a change takes the stream's bytes first,
// and a commit writes changed and unchanged streams alike. Unchanged streams still read right after
// the commit has put a new file in place of the one they read from, and a tree opened on bytes in
// memory no longer needs them.
TEST_F(CompoundFileTest, StreamsReadFromTheFileUntilTheyChange)
{
    const std::u16string path = folder.wide("backup.ole");
    write_file(folder.path("backup.ole"), sample_bytes());
    CComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenWrite, nullptr, 0, &root), S_OK);
    // From here on this list is the model of the tree: each change is made to the storage and to
    // these lines, and the two are compared.
    std::vector<std::string> expected = dump(root);

    // The three cases cross different borders. "Large" is written in its middle and then cut to
    // 90,000 bytes. "Mini4095" grows from 4095 to 4090 + 60 = 4150 bytes and so passes the 4096
    // limit. "Contacts" is overwritten from the start and cut to the 15 bytes of its new text.
    struct Change {
        const OLECHAR* stream;
        ULONGLONG at;
        std::string text;     // written at `at`
        ULONGLONG size;       // the stream's size then (SetSize), 0 for unchanged
    } changes[] = {
        {u"Large", 70'000, "written into big sectors", 90'000},
        {u"Mini4095", 4090, "into the mini stream, and past its end: the stream leaves it", 0},
        {u"Contacts", 0, "<SettingsData/>", 15},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(platform::wide_to_utf8(change.stream));
        CComPtr<IStream> stream, clone;
        ASSERT_EQ(root->OpenStream(change.stream, nullptr, kOpenWrite, 0, &stream), S_OK);
        std::vector<BYTE> bytes = read_stream_bytes(stream);
        // A part of it, from the middle, through a clone.
        ASSERT_EQ(stream->Clone(&clone), S_OK);
        LARGE_INTEGER middle{};
        middle.QuadPart = static_cast<LONGLONG>(bytes.size() / 2);
        ASSERT_EQ(clone->Seek(middle, STREAM_SEEK_SET, nullptr), S_OK);
        // Asks for ten bytes more than are left, so the read must stop at the end and report the
        // smaller count.
        std::vector<BYTE> part(bytes.size() - bytes.size() / 2 + 10);
        ULONG read = 0;
        ASSERT_EQ(clone->Read(part.data(), static_cast<ULONG>(part.size()), &read), S_OK);
        part.resize(read);
        // The clone has a position of its own, so seeking it does not move the stream.
        EXPECT_EQ(part, std::vector<BYTE>(bytes.begin() + middle.QuadPart, bytes.end()));

        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(change.at);
        ASSERT_EQ(stream->Seek(at, STREAM_SEEK_SET, nullptr), S_OK);
        ASSERT_EQ(stream->Write(change.text.data(), static_cast<ULONG>(change.text.size()), nullptr), S_OK);
        // A write past the end enlarges the stream, a write inside it does not, so the model takes
        // the larger of the two sizes.
        bytes.resize(std::max<std::size_t>(bytes.size(), change.at + change.text.size()));
        std::copy(change.text.begin(), change.text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(change.at));
        if (change.size) {
            ULARGE_INTEGER size{};
            size.QuadPart = change.size;
            ASSERT_EQ(stream->SetSize(size), S_OK);
            bytes.resize(change.size);
        }
        // The clone sees what was written through the other object: the two share the bytes and
        // not the position.
        EXPECT_EQ(read_stream_bytes(clone), bytes);
        expected = replace_stream(expected, change.stream, bytes);
    }
    EXPECT_EQ(dump(root), expected);

    // A copy of the tree, in memory, has every stream's bytes.
    CComPtr<IStorage> copy;
    ASSERT_EQ(StgCreateMemoryStorage(&copy), S_OK);
    ASSERT_EQ(root->CopyTo(0, nullptr, nullptr, copy), S_OK);

    for (DWORD flags : {DWORD{STGC_DEFAULT}, DWORD{STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE}}) {
        SCOPED_TRACE(flags);
        // The size depends on the flag, 5000 and then 5004 bytes, so the second pass changes the
        // tree again. Without a change its commit would have nothing to write.
        ASSERT_EQ(write_stream(root, u"Added", pattern(5000 + flags, 5)), S_OK);
        expected = dump(root);
        ASSERT_EQ(root->Commit(flags), S_OK);
        EXPECT_EQ(dump(root), expected);  // read from the file the commit replaced
        CComPtr<IStorage> reader;
        ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenRead, nullptr, 0, &reader), S_OK);
        EXPECT_EQ(dump(reader), expected);
    }
    // The commits leave nothing else in the folder, such as a half of a replaced pair.
    EXPECT_EQ(folder.files(), std::vector<std::filesystem::path>{"backup.ole"});

    // Opened on bytes in memory, the tree keeps its own copy of them.
    std::vector<BYTE> bytes = file_bytes(folder.path("backup.ole"));
    CComPtr<IStorage> fromBytes;
    ASSERT_EQ(platform::open_storage_on_bytes(bytes, kOpenRead, &fromBytes), S_OK);
    // Overwrites the caller's bytes, so any stream that still read from them would come out as
    // zeros.
    std::fill(bytes.begin(), bytes.end(), BYTE{0});
    EXPECT_EQ(dump(fromBytes), expected);
    CComPtr<IStorage> copied;
    ASSERT_EQ(copy->OpenStorage(u"FileBackup", nullptr, kOpenRead, nullptr, 0, &copied), S_OK);
    CComPtr<IStorage> original;
    ASSERT_EQ(fromBytes->OpenStorage(u"FileBackup", nullptr, kOpenRead, nullptr, 0, &original), S_OK);
    // The copy was taken before the file was replaced twice; its nested storages must still match
    // the ones now on disk.
    EXPECT_EQ(dump(copied), dump(original));
}

TEST_F(CompoundFileTest, OpeningReportsWhatIsWrongWithThePath)
{
    CComPtr<IStorage> root;
    EXPECT_EQ(StgOpenStorage(folder.wide("missing.ole").c_str(), nullptr, kOpenRead, nullptr, 0, &root), STG_E_FILENOTFOUND);
    // The empty name gives the folder itself, which exists but cannot be opened as a file.
    EXPECT_EQ(StgOpenStorage(folder.wide("").c_str(), nullptr, kOpenRead, nullptr, 0, &root), STG_E_ACCESSDENIED);
    write_file(folder.path("text.txt"), bytes_of("just text, not a compound file"));
    EXPECT_EQ(StgOpenStorage(folder.wide("text.txt").c_str(), nullptr, kOpenRead, nullptr, 0, &root), STG_E_INVALIDHEADER);
    write_file(folder.path("empty.ole"), {});
    EXPECT_EQ(StgOpenStorage(folder.wide("empty.ole").c_str(), nullptr, kOpenRead, nullptr, 0, &root), STG_E_INVALIDHEADER);
    EXPECT_EQ(StgCreateDocfile(folder.wide("no/such/folder.ole").c_str(), kCreateWrite, 0, &root), STG_E_PATHNOTFOUND);
    // None of the failed calls above may have stored a pointer.
    EXPECT_EQ(root.p, nullptr);

    EXPECT_EQ(StgOpenStorage(nullptr, nullptr, kOpenRead, nullptr, 0, &root), STG_E_INVALIDPOINTER);
    // There is no such file either, so the answer shows that the missing result pointer is
    // reported first.
    EXPECT_EQ(StgOpenStorage(folder.wide("x").c_str(), nullptr, kOpenRead, nullptr, 0, nullptr), STG_E_INVALIDPOINTER);
    EXPECT_EQ(StgCreateDocfile(folder.wide("x").c_str(), kCreateWrite, 0, nullptr), STG_E_INVALIDPOINTER);
}

TEST_F(CompoundFileTest, RootModesAreChecked)
{
    CComPtr<IStorage> root;
    const std::u16string path = folder.wide("modes.ole");
    EXPECT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &root), STG_E_INVALIDFLAG);
    EXPECT_EQ(StgCreateDocfile(path.c_str(), kCreateWrite | 0x50, 0, &root), STG_E_INVALIDFLAG);
    EXPECT_EQ(StgCreateDocfile(path.c_str(), kCreateWrite | STGM_CONVERT, 0, &root), STG_E_INVALIDFLAG);
    // A refused mode must be noticed before the disk is touched.
    EXPECT_FALSE(std::filesystem::exists(folder.path("modes.ole")));
    // The file has to exist for the checks below; otherwise their errors could come from the
    // missing file and not from the flags.
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreateWrite, 0, &root), S_OK);
    root.Release();
    EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenWrite | STGM_CREATE, nullptr, 0, &root), STG_E_INVALIDFLAG);
    EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenWrite | STGM_DELETEONRELEASE, nullptr, 0, &root), STG_E_INVALIDFLAG);
    // Access is 0, 1 or 2 for reading, writing or both; 3 is none of them.
    EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr, 3 | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root), STG_E_INVALIDFLAG);
}

TEST_F(CompoundFileTest, CreatingReplacesAnExistingFileOnlyWithStgmCreate)
{
    const auto file = folder.path("old.ole");
    const std::vector<BYTE> old = sample_bytes();
    write_file(file, old);
    CComPtr<IStorage> root;
    EXPECT_EQ(StgCreateDocfile(folder.wide("old.ole").c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root),
              STG_E_FILEALREADYEXISTS);
    // The refused call must not have emptied the file on its way to the error.
    EXPECT_EQ(file_bytes(file), old);
    ASSERT_EQ(StgCreateDocfile(folder.wide("old.ole").c_str(), kCreateWrite, 0, &root), S_OK);
    // The file is a new, empty compound file from the start.
    CComPtr<IStorage> reader;
    // Read while root is still open and before any commit, so creating the storage alone must have
    // put a readable file on disk.
    ASSERT_EQ(platform::open_storage_on_bytes(file_bytes(file), kOpenRead, &reader), S_OK);
    EXPECT_TRUE(list_elements(reader).empty());
}

TEST_F(CompoundFileTest, ReleasingAWritableRootWithoutCommitWritesTheTree)
{
    const std::u16string path = folder.wide("direct.ole");
    {
        // There is no Commit in this block: the release at its end is what has to write the
        // stream.
        CComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreateWrite, 0, &root), S_OK);
        ASSERT_EQ(write_stream(root, u"Contacts", bytes_of("saved on release")), S_OK);
    }
    CComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenWrite, nullptr, 0, &root), S_OK);
    EXPECT_EQ(read_stream(root, u"Contacts"), bytes_of("saved on release"));
    EXPECT_EQ(folder.files(), std::vector<std::filesystem::path>{"direct.ole"});  // nothing left beside it
}

TEST_F(CompoundFileTest, AnUnchangedTreeIsNotWrittenAgain)
{
    const auto file = folder.path("backup.ole");
    write_file(file, sample_bytes());
    // The word struct is needed because the function stat has the same name as the type.
    struct stat before {}, after {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    {
        CComPtr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(folder.wide("backup.ole").c_str(), nullptr, kOpenWrite, nullptr, 0, &root), S_OK);
        // Reading must not mark the tree as changed, or the commit and the release after it would
        // write.
        read_stream(root, u"Contacts");
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // A commit that writes puts a new file in place of the old one, which would show as another
    // inode number. This is surer than comparing times.
    EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(CompoundFileTest, AReadOnlyRootChangesNothing)
{
    const auto file = folder.path("backup.ole");
    const std::vector<BYTE> original = sample_bytes();
    write_file(file, original);
    CComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(folder.wide("backup.ole").c_str(), nullptr, kOpenRead, nullptr, 0, &root), S_OK);
    CComPtr<IStream> stream;
    EXPECT_EQ(root->CreateStream(u"new", kCreateWrite, 0, 0, &stream), STG_E_ACCESSDENIED);
    // The items open their streams read-write (0x12): under a read-only root that is refused.
    EXPECT_EQ(root->OpenStream(u"Contacts", nullptr, kOpenWrite, 0, &stream), STG_E_ACCESSDENIED);
    EXPECT_EQ(root->OpenStream(u"Contacts", nullptr, kOpenRead, 0, &stream), S_OK);
    // There is nothing to write, so this succeeds instead of reporting the missing write access.
    EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    // The root goes first while a stream is still open. The file is compared only after both are
    // gone, since a release can also write.
    root.Release();
    stream.Release();
    EXPECT_EQ(file_bytes(file), original);
}

TEST_F(CompoundFileTest, AFailedCommitLeavesTheOldFileWhole)
{
    const auto file = folder.path("backup.ole");
    CComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(folder.wide("backup.ole").c_str(), kCreateWrite, 0, &root), S_OK);
    ASSERT_EQ(write_stream(root, u"first", bytes_of("committed")), S_OK);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    const std::vector<BYTE> committed = file_bytes(file);

    // A file-size limit makes the next write fail part-way, as a full disk would.
    ASSERT_EQ(write_stream(root, u"second", pattern(200'000, 7)), S_OK);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit saved = limit;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    limit.rlim_cur = 50'000;
    // Passing the limit raises SIGXFSZ, which by default ends the process. Once it is ignored, the
    // write itself fails and Commit can report it.
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const HRESULT hr = root->Commit(STGC_DEFAULT);
    // The limit and the signal handling belong to the whole process, so both are put back before
    // any check that could leave the test early.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(hr, STG_E_MEDIUMFULL);
    EXPECT_EQ(file_bytes(file), committed);
    // The partly written new file must have been removed as well.
    EXPECT_EQ(folder.files(), std::vector<std::filesystem::path>{"backup.ole"});

    // The tree is still there to commit once there is room.
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    root.Release();
    ASSERT_EQ(StgOpenStorage(folder.wide("backup.ole").c_str(), nullptr, kOpenRead, nullptr, 0, &root), S_OK);
    EXPECT_EQ(read_stream(root, u"second"), pattern(200'000, 7));
}

TEST_F(CompoundFileTest, ATransactedRootKeepsOnlyWhatIsCommitted)
{
    const std::u16string path = folder.wide("transacted.ole");
    CComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kCreateWrite | STGM_TRANSACTED, 0, &root), S_OK);
    ASSERT_EQ(write_stream(root, u"kept", bytes_of("1")), S_OK);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    // Held across the revert on purpose: the object must stay callable and answer with an error,
    // although its stream no longer exists in the tree.
    CComPtr<IStream> open;
    ASSERT_EQ(root->CreateStream(u"dropped", kCreateWrite, 0, 0, &open), S_OK);
    ASSERT_EQ(root->Revert(), S_OK);
    EXPECT_EQ(open->Write("x", 1, nullptr), STG_E_REVERTED);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((list_elements(root)), (std::vector<std::pair<std::u16string, DWORD>>{{u"kept", STGTY_STREAM}}));

    ASSERT_EQ(write_stream(root, u"lost", bytes_of("2")), S_OK);
    // A direct root would write "lost" now; a transacted one drops what was not committed.
    root.Release();  // no commit on release
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kOpenRead, nullptr, 0, &root), S_OK);
    EXPECT_EQ((list_elements(root)), (std::vector<std::pair<std::u16string, DWORD>>{{u"kept", STGTY_STREAM}}));
}

TEST_F(CompoundFileTest, ANullNameMakesATemporaryFile)
{
    CComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(nullptr, kCreateWrite | STGM_DELETEONRELEASE, 0, &root), S_OK);
    STATSTG stat{};
    ASSERT_EQ(root->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    // The file's name was chosen by the call, so asking the root is how the test learns it. The
    // text is copied before the original is freed.
    const std::filesystem::path file = platform::wide_to_utf8(stat.pwcsName);
    CoTaskMemFree(stat.pwcsName);
    ASSERT_EQ(write_stream(root, u"scratch", bytes_of("x")), S_OK);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    // Checked before the release, so that the file's absence afterwards means it was deleted and
    // not that it was never there.
    EXPECT_TRUE(std::filesystem::exists(file));
    root.Release();
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
