/*
 * Exercises a registry interface in the style of Windows: keys are opened under a root handle,
 * values are read with type and size, and handles are closed again. The tests fill one
 * process-wide tree, either through setters or from a text file named by the KX_REGISTRY
 * environment variable, and then read it back through the public calls. The helper query() runs
 * open, read and close in one step, and as_text() turns its bytes into a string. Later tests cover
 * expansion of environment variables, handles whose key is deleted, rereading a changed file,
 * saving, and use from several threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "support/test_support.h"

namespace {

using test_support::ScopedEnv;
using test_support::TempFolder;

// The setters take the root's name as part of the path, while RegOpenKeyExW takes the root as a
// handle. The tests therefore repeat this path without its first part whenever they read.
constexpr std::u16string_view kApiKey = u"HKEY_LOCAL_MACHINE\\Software\\Velmora\\QEL\\Communication API";

// The tree outlives a single test, so it is reset on both sides: before, against what other code
// left behind, and after, so that nothing set here reaches the next test.
class Registry : public ::testing::Test {
protected:
    void SetUp() override { platform::test::ResetRegistry(); }
    void TearDown() override { platform::test::ResetRegistry(); }

    // A member is built before SetUp and destroyed after TearDown, so both resets run with the
    // variable unset and a value from the developer's own shell cannot bring a file into the
    // tests.
    ScopedEnv noFile_{"KX_REGISTRY", std::nullopt};
};

// When the key cannot be opened only status is filled and the defaults stay, which is why the
// "missing key" case expects REG_NONE and size 0.
struct Query {
    LSTATUS status;
    DWORD type = REG_NONE;
    DWORD size = 0;
    std::vector<BYTE> data;
};

// Queries a value of HKLM\<subKey> with a buffer of `bufferSize` bytes.
Query query(std::u16string_view subKey, const char16_t* name, DWORD bufferSize)
{
    HKEY key = nullptr;
    std::u16string path(subKey);
    LSTATUS opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key);
    if (opened != static_cast<LSTATUS>(ERROR_SUCCESS))
        return {opened};
    Query q{};
    // The filler is not zero, so a terminator that the call failed to write cannot pass for one
    // that was already in the buffer.
    q.data.assign(bufferSize, 0xCC);
    // The size goes in as the capacity and comes out as the value's size in bytes. For a value
    // that does not exist it keeps the capacity, hence the 64 in the "missing value" case.
    q.size = bufferSize;
    q.status = RegQueryValueExW(key, name, nullptr, &q.type, q.data.data(), &q.size);
    // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile in a
    // function returning Query.
    EXPECT_EQ(RegCloseKey(key), static_cast<LSTATUS>(ERROR_SUCCESS));
    return q;
}

// The size counts bytes, so half of it is the number of UTF-16 units, terminator included. Call it
// only after a successful read: after ERROR_MORE_DATA the size is larger than the buffer and the
// string would run past its end.
std::u16string as_text(const Query& q) { return std::u16string(reinterpret_cast<const char16_t*>(q.data.data()), q.size / 2); }

TEST_F(Registry, ValuesByNameTypeAndSize)
{
    platform::test::SetRegistryValue(kApiKey, u"StreamsDll", u"/opt/kx/lib");
    platform::test::SetRegistryValue(kApiKey, u"Retries", DWORD{10});
    platform::test::SetRegistryValue(kApiKey, u"", u"default");
    const std::u16string sub = u"Software\\Velmora\\QEL\\Communication API";

    struct Case {
        const char* what;
        std::u16string subKey;
        const char16_t* name;
        DWORD buffer;
        LSTATUS status;
        DWORD type;
        DWORD size;
    };
    // Sizes are in bytes and include the terminator: "/opt/kx/lib" has 11 units, so (11 + 1) * 2 =
    // 24, and "default" gives (7 + 1) * 2 = 16. A buffer of 23 bytes is refused, yet type and the
    // needed size of 24 are still reported, so a caller can retry.
    const Case cases[] = {
        {"text with its zero", sub, u"StreamsDll", 64, ERROR_SUCCESS, REG_SZ, 24},
        {"names ignore case", u"SOFTWARE\\velmora\\qel\\COMMUNICATION api", u"streamsdll", 64, ERROR_SUCCESS, REG_SZ, 24},
        {"exact fit", sub, u"StreamsDll", 24, ERROR_SUCCESS, REG_SZ, 24},
        {"short buffer", sub, u"StreamsDll", 23, ERROR_MORE_DATA, REG_SZ, 24},
        {"number", sub, u"Retries", 4, ERROR_SUCCESS, REG_DWORD, 4},
        {"number, short buffer", sub, u"Retries", 3, ERROR_MORE_DATA, REG_DWORD, 4},
        {"default value by null name", sub, nullptr, 64, ERROR_SUCCESS, REG_SZ, 16},
        {"default value by empty name", sub, u"", 64, ERROR_SUCCESS, REG_SZ, 16},
        {"missing value", sub, u"InstPath", 64, ERROR_FILE_NOT_FOUND, REG_NONE, 64},
        {"missing key", u"Software\\Velmora\\Brimo", u"InstPath", 64, ERROR_FILE_NOT_FOUND, REG_NONE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Query q = query(c.subKey, c.name, c.buffer);
        EXPECT_EQ(q.status, c.status);
        EXPECT_EQ(q.type, c.type);
        EXPECT_EQ(q.size, c.size);
    }
    // The length is passed because the zero belongs to the expected text; without it the string
    // would end at the first zero and have 11 units, not 12.
    EXPECT_EQ(as_text(query(sub, u"StreamsDll", 64)), std::u16string(u"/opt/kx/lib\0", 12));
    Query number = query(sub, u"Retries", 4);
    DWORD value = 0;
    // Copied bytewise because the vector holds plain bytes, not a DWORD object.
    std::memcpy(&value, number.data.data(), 4);
    EXPECT_EQ(value, 10u);
}

TEST_F(Registry, SizeAloneAndWrongTypeAsTheCallerSeesIt)
{
    platform::test::SetRegistryValue(kApiKey, u"StreamsDll", DWORD{1});  // a number where a folder is expected
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmora\\QEL\\Communication API", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    // A null data pointer asks for the size alone, so the incoming size of 0 does not count as a
    // short buffer.
    EXPECT_EQ(RegQueryValueExW(key, u"StreamsDll", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);
    BYTE data[4];
    // With a buffer but no size the call cannot know the capacity, so it must refuse instead of
    // writing.
    EXPECT_EQ(RegQueryValueExW(key, u"StreamsDll", nullptr, &type, data, nullptr), static_cast<LSTATUS>(ERROR_INVALID_PARAMETER));
    // The reserved argument must be a null pointer; a pointer to a zero is refused as well.
    DWORD reserved = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"StreamsDll", &reserved, &type, data, &size), static_cast<LSTATUS>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// In the ANSI code page the accented letter is the single byte E9, so the text takes 7 + 1 = 8
// bytes. UTF-8 would need 9 and UTF-16 would need 16. The value is also looked up as "folder"
// though it was set as "Folder".
TEST_F(Registry, NarrowFormsCountBytesOfTheAnsiCodePage)
{
    platform::test::SetRegistryValue(kApiKey, u"Folder", u"C:\\Caf\u00e9");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Velmora\\QEL\\Communication API", 0, KEY_READ, &key), ERROR_SUCCESS);
    char data[261] = {};
    DWORD type = 0, size = sizeof data;
    ASSERT_EQ(RegQueryValueExA(key, "folder", nullptr, &type, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 8u);  // seven bytes and the zero
    EXPECT_EQ(std::string(data, size), std::string("C:\\Caf\xE9\0", 8));
    RegCloseKey(key);
}

// The reading call expands the text itself but still reports REG_EXPAND_SZ. A variable that is not
// set stays as written, and so does a lone percent sign. The result has 13 + 15 + 5 = 33 units,
// and 34 with the terminator.
TEST_F(Registry, ExpandStringsTakeTheEnvironment)
{
    ScopedEnv home("KX_TEST_HOME", "/home/kx");
    ScopedEnv unset("KX_TEST_UNSET", std::nullopt);
    platform::test::SetRegistryValue(kApiKey, u"StreamsDll", u"%KX_TEST_HOME%/lib:%KX_TEST_UNSET%:100%", REG_EXPAND_SZ);
    Query q = query(u"Software\\Velmora\\QEL\\Communication API", u"StreamsDll", 200);
    ASSERT_EQ(q.status, ERROR_SUCCESS);
    EXPECT_EQ(q.type, REG_EXPAND_SZ);
    EXPECT_EQ(as_text(q), std::u16string(u"/home/kx/lib:%KX_TEST_UNSET%:100%\0", 34));
}

TEST_F(Registry, HandlesOpenRelativeAndRefuseWriting)
{
    platform::test::SetRegistryValue(u"HKLM\\Software\\Velmora\\Brimo", u"InstPath", u"/opt/brimo");
    HKEY software = nullptr, brimo = nullptr, self = nullptr;
    // The key exists, so the refusal comes from the access mask alone, and no handle is handed
    // out.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmora\\Brimo", 0, KEY_WRITE, &brimo), static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(brimo, nullptr);
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &software), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExW(software, u"Velmora\\Brimo", 0, KEY_QUERY_VALUE, &brimo), ERROR_SUCCESS);
    // A null subkey opens the same key a second time, through a handle of its own.
    ASSERT_EQ(RegOpenKeyExW(brimo, nullptr, 0, KEY_READ, &self), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(self, u"InstPath", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    // "/opt/brimo" is 10 units, so (10 + 1) * 2 = 22 bytes.
    EXPECT_EQ(size, 22u);

    // Removing an ancestor reaches handles that are already open: brimo now reports a deleted key,
    // while software, above the removed part, still works and just no longer finds the name.
    platform::test::RemoveRegistryKey(u"HKEY_LOCAL_MACHINE\\Software\\Velmora");
    EXPECT_EQ(RegQueryValueExW(brimo, u"InstPath", nullptr, nullptr, nullptr, &size), static_cast<LSTATUS>(ERROR_KEY_DELETED));
    EXPECT_EQ(RegOpenKeyExW(software, u"Velmora", 0, KEY_READ, &self), ERROR_FILE_NOT_FOUND);

    // A handle to a deleted key must still be closed, and closing it succeeds.
    for (HKEY key : {software, brimo})
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(brimo), static_cast<LSTATUS>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExW(brimo, u"x", 0, KEY_READ, &self), static_cast<LSTATUS>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, nullptr), static_cast<LSTATUS>(ERROR_INVALID_PARAMETER));
}

void write_file(const std::filesystem::path& path, const std::string& text)
{
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the caller goes on. Binary mode keeps the mixed line ends as given.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST_F(Registry, ReadsTheFileAndReadsItAgainWhenItChanges)
{
    TempFolder folder;
    auto file = folder.path() / "registry.txt";
    // The text mixes both comment signs, a CRLF line end, escaped quotes and backslashes, and a
    // short root name. The line that is no value stands before "@", so reading the default below
    // shows that a bad line does not end its key. The dword digits are hexadecimal: 0000000A is
    // 10.
    write_file(file,
               "; the installation's registry\n"
               "[HKEY_LOCAL_MACHINE\\Software\\Velmora\\QEL\\Communication API]\n"
               "\"StreamsDll\"=\"/opt/kx/lib\"\r\n"
               "\"Quoted\"=\"a \\\"b\\\" c\\\\d\"\n"
               "\"Retries\"=dword:0000000A\n"
               "this line is no value\n"
               "@=\"default\"\n"
               "\n"
               "# the class registrations\n"
               "[HKCR\\CLSID\\{6F2D8E14-5A3B-4C7D-8E9F-0A1B2C3D4E5F}\\InprocServer32]\n"
               "@=expand:\"%KX_TEST_HOME%/libx.so\"\n"
               "[HKEY_NOWHERE\\Software]\n"
               "\"Lost\"=\"skipped with its key\"\n");
    ScopedEnv home("KX_TEST_HOME", "/home/kx");
    // Setting the variable is enough; the next query picks up the file without a load call.
    ScopedEnv registry("KX_REGISTRY", file.string());
    const std::u16string sub = u"Software\\Velmora\\QEL\\Communication API";

    EXPECT_EQ(as_text(query(sub, u"StreamsDll", 64)), std::u16string(u"/opt/kx/lib\0", 12));
    EXPECT_EQ(as_text(query(sub, u"Quoted", 64)), std::u16string(u"a \"b\" c\\d\0", 10));
    EXPECT_EQ(query(sub, u"Retries", 4).data[0], 10);
    EXPECT_EQ(as_text(query(sub, nullptr, 64)), std::u16string(u"default\0", 8));
    HKEY server = nullptr;
    // The file spells the root HKCR and the class in capitals; the handle and the lower-case path
    // must find the same key.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"clsid\\{6f2d8e14-5a3b-4c7d-8e9f-0a1b2c3d4e5f}\\InprocServer32", 0, KEY_READ, &server),
              ERROR_SUCCESS);
    char16_t path[64] = {};
    DWORD size = sizeof path;
    EXPECT_EQ(RegQueryValueExW(server, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string_view(path), u"/home/kx/libx.so");
    RegCloseKey(server);

    // An edit stays over the file; a new content of the file is seen without a reload.
    platform::test::SetRegistryValue(u"HKLM\\Software\\Velmora\\Brimo", u"InstPath", u"/opt/brimo");
    // The new text has no "Retries", so the failed query below shows that the old content of the
    // file is dropped and not merged.
    write_file(file, "[HKEY_LOCAL_MACHINE\\Software\\Velmora\\QEL\\Communication API]\n\"StreamsDll\"=\"/usr/lib/kx/with/a/longer/path\"\n");
    EXPECT_EQ(as_text(query(sub, u"StreamsDll", 128)), std::u16string(u"/usr/lib/kx/with/a/longer/path\0", 31));
    EXPECT_EQ(query(sub, u"Retries", 4).status, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(query(u"Software\\Velmora\\Brimo", u"InstPath", 64).status, ERROR_SUCCESS);

    // A reset throws away the edits but not the file: InstPath is gone, while StreamsDll can be
    // read again at the end.
    platform::test::ResetRegistry();
    EXPECT_EQ(query(u"Software\\Velmora\\Brimo", u"InstPath", 64).status, ERROR_FILE_NOT_FOUND);
    {
        ScopedEnv none("KX_REGISTRY", std::nullopt);  // another variable's value: another tree
        EXPECT_EQ(query(sub, u"StreamsDll", 128).status, ERROR_FILE_NOT_FOUND);
    }
    EXPECT_EQ(query(sub, u"StreamsDll", 128).status, ERROR_SUCCESS);
}

TEST_F(Registry, SavesWhatItReadsBack)
{
    TempFolder folder;
    auto file = (folder.path() / "saved.txt").string();
    platform::registry::SetValue(u"HKEY_CLASSES_ROOT\\CLSID\\{6F2D8E14-5A3B-4C7D-8E9F-0A1B2C3D4E5F}\\InprocServer32", u"",
                                 u"C:\\kx \"quoted\"\\kx.dll");
    platform::registry::SetValue(kApiKey, u"StreamsDll", u"%KX_TEST_HOME%\\lib", REG_EXPAND_SZ);
    platform::registry::SetValue(kApiKey, u"Retries", DWORD{0xA0B0C0D});
    // A removed key must leave no trace in the saved text, while removing a leaf must keep its
    // parent, even though that parent then holds nothing.
    platform::registry::SetValue(u"HKLM\\Software\\Empty", u"", u"");
    platform::registry::RemoveKey(u"HKLM\\Software\\Empty");
    platform::registry::SetValue(u"HKLM\\Software\\Keep\\Leaf", u"x", DWORD{1});
    platform::registry::RemoveKey(u"HKLM\\Software\\Keep\\Leaf");  // Keep stays, empty
    ASSERT_TRUE(platform::registry::Save(file));

    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    // The values come out in name order though they were set the other way round. A number is
    // written as eight lower-case hexadecimal digits with its leading zero, backslashes are
    // doubled, and the variable is saved unexpanded.
    EXPECT_NE(text.str().find("[HKEY_LOCAL_MACHINE\\Software\\Velmora\\QEL\\Communication API]\n"
                              "\"Retries\"=dword:0a0b0c0d\n"
                              "\"StreamsDll\"=expand:\"%KX_TEST_HOME%\\\\lib\"\n"),
              std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("@=\"C:\\\\kx \\\"quoted\\\"\\\\kx.dll\"\n"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("Empty"), std::string::npos);

    // Without this reset the checks below could be answered from memory instead of from the saved
    // file.
    platform::test::ResetRegistry();
    ScopedEnv registry("KX_REGISTRY", file);
    ScopedEnv home("KX_TEST_HOME", "/home/kx");
    EXPECT_EQ(as_text(query(u"Software\\Velmora\\QEL\\Communication API", u"StreamsDll", 64)), std::u16string(u"/home/kx\\lib\0", 13));
    HKEY keep = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Keep", 0, KEY_READ, &keep), ERROR_SUCCESS);
    RegCloseKey(keep);
    EXPECT_FALSE(platform::registry::Save((folder.path() / "no" / "such" / "folder.txt").string()));
}

// Each thread writes and reads a key of its own, so it must get back exactly the number it has
// just set, while all four change and search the one tree at the same time.
TEST_F(Registry, KeepsOneTreeAcrossThreads)
{
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failed] {
            std::u16string key = u"HKLM\\Software\\Threads\\T" + std::u16string(1, static_cast<char16_t>(u'0' + t));
            for (DWORD i = 0; i < 200; ++i) {
                platform::test::SetRegistryValue(key, u"n", i);
                // Cutting five characters removes "HKLM\", since query() already starts at that
                // root.
                Query q = query(key.substr(5), u"n", 4);
                DWORD value = 0;
                std::memcpy(&value, q.data.data(), 4);
                if (q.status != static_cast<LSTATUS>(ERROR_SUCCESS) || value != i)
                    failed = true;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(failed);
}

}  // namespace
