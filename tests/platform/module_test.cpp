/*
 * Checks how Windows-style module and file names are turned into shared objects and native paths,
 * and the calls that rest on this mapping: loading, finding, counting and freeing modules, file
 * attributes, the common files folder, and splitting or joining paths. The module tests load the
 * same two test modules into one process, so each test must free exactly the references it takes,
 * or a later test that counts them fails. The file tests work in a temporary folder or on scoped
 * environment variables.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/bstr.h"
#include "platform/lasterror.h"
#include "platform/module.h"
#include "support/test_support.h"

namespace {

using test_support::ScopedEnv;
using test_support::TempFolder;

// Gives an empty string when the call fails, since the length is then 0. A null module stands for
// the program itself.
std::u16string file_name(HMODULE module)
{
    char16_t name[1024] = {};
    DWORD length = GetModuleFileNameW(module, name, 1024);
    return std::u16string(name, length);
}

// Takes the path's bytes as UTF-8.
std::u16string wide(const std::filesystem::path& path) { return platform::utf8_to_wide(path.string()); }

TEST(ModuleNames, MapToSharedObjectsInTheSameFolder)
{
    // Backslashes become slashes, and a last component ending in .dll, in any case, gets the lib
    // prefix and .so. The rest of the name keeps its case, as OSTREL_LINK shows. A .dll in a
    // folder name stays, and so does a name that is nothing but ".dll".
    const std::pair<std::u16string_view, std::string_view> cases[] = {
        {u"x\\y\\kx_server_msg.dll", "x/y/libkx_server_msg.so"},
        {u"kx_server_msg.dll", "libkx_server_msg.so"},
        {u"C:\\Program Files\\Velmora\\OSTREL_LINK.DLL", "C:/Program Files/Velmora/libOSTREL_LINK.so"},
        {u"bin\\..\\kx_libs\\kx_utility_lib.Dll", "bin/../kx_libs/libkx_utility_lib.so"},
        {u"/opt/kx/lib/ostrel_core.dll", "/opt/kx/lib/libostrel_core.so"},
        {u"phonebook.ini", "phonebook.ini"},
        {u"folder.dll\\file.txt", "folder.dll/file.txt"},
        {u"data\\", "data/"},
        {u".dll", ".dll"},
        {u"caf\u00e9.dll", "libcaf\xC3\xA9.so"},
    };
    for (const auto& [path, native] : cases)
        EXPECT_EQ(platform::native_path(path), native) << platform::wide_to_utf8(path);
    EXPECT_EQ(platform::native_path_a("a\\b\\caf\xE9.dll"), "a/b/libcaf\xC3\xA9.so");  // narrow text is in the ANSI code page
}

TEST(Modules, LoadByPlatformNamesAsOneModule)
{
    HMODULE bare = LoadLibraryW(u"kx_test_server.dll");
    ASSERT_NE(bare, nullptr);
    // A bare name is expected to load from the program's own folder, under its mapped name.
    std::u16string expected = wide(test_support::program_folder() / "libkx_test_server.so");
    EXPECT_EQ(file_name(bare), expected);

    // Maps to libKX_TEST_SERVER.so, which differs in case from the real file and so is not found.
    std::u16string backslashed = test_support::program_folder_backslashed() + u"\\KX_TEST_SERVER.DLL";
    std::u16string sameFile = test_support::program_folder_backslashed() + u"\\kx_test_server.dll";
    EXPECT_EQ(LoadLibraryExW(sameFile.c_str(), nullptr, 0), bare);
    EXPECT_EQ(LoadLibraryA("kx_test_server"), bare);  // the loader's default extension
    // GetModuleHandleW finds a loaded module without adding a reference, so these two calls need
    // no free.
    EXPECT_EQ(GetModuleHandleW(u"kx_test_server.dll"), bare);
    EXPECT_EQ(GetModuleHandleW(sameFile.c_str()), bare);

    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(backslashed.c_str()), nullptr);  // the file name keeps its case
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // One free for each of the three successful loads above: by bare name, by full path and
    // without extension.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(FreeLibrary(bare));
}

TEST(Modules, ReportWhyTheyDoNotLoad)
{
    TempFolder folder;
    // Written under the mapped name, so that asking for junk.dll finds a file that exists but
    // cannot be loaded.
    std::ofstream(folder.path() / "libjunk.so") << "not a shared object";
    // The error tells a file that is absent from one that is there but is no shared object. An
    // empty name counts as absent.
    const std::pair<std::u16string, DWORD> cases[] = {
        {u"kx_no_such_module.dll", ERROR_MOD_NOT_FOUND},
        {wide(folder.path()) + u"\\missing.dll", ERROR_MOD_NOT_FOUND},
        {wide(folder.path() / "junk.dll"), ERROR_BAD_EXE_FORMAT},
        {u"", ERROR_MOD_NOT_FOUND},
    };
    for (const auto& [name, error] : cases) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(name.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), error) << platform::wide_to_utf8(name);
    }
    SetLastError(0);
    // Null is a bad argument, unlike the empty name in the table.
    EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The address of a local variable is no module. The last error was ERROR_INVALID_PARAMETER
    // before this call, so the code checked next must be new.
    EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(&folder)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Modules, FindOnlyTheirOwnExports)
{
    HMODULE server = LoadLibraryW(u"kx_test_server.dll");
    HMODULE client = LoadLibraryW(u"kx_test_client.dll");
    ASSERT_NE(server, nullptr);
    ASSERT_NE(client, nullptr);
    EXPECT_NE(GetProcAddress(server, "DllGetClassObject"), nullptr);
    EXPECT_NE(GetProcAddress(server, "kx_module_resources"), nullptr);

    // The client exports this function itself, and it reads the resources of the library the
    // client is linked to.
    auto strings = reinterpret_cast<unsigned (*)()>(GetProcAddress(client, "kx_test_client_strings"));
    ASSERT_NE(strings, nullptr);
    EXPECT_EQ(strings(), 1u);  // its library is loaded, and has resources ...
    SetLastError(0);
    // A plain dlsym on a handle also searches the libraries the module depends on. The lookup has
    // to leave those out, or the client would seem to have resources of its own.
    EXPECT_EQ(GetProcAddress(client, "kx_module_resources"), nullptr);  // ... which are not the client's
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(GetProcAddress(client, "SysAllocString"), nullptr);
    EXPECT_EQ(GetProcAddress(client, nullptr), nullptr);
    // In Win32 a name pointer this small means an ordinal. It must be turned down without being
    // read as a string.
    EXPECT_EQ(GetProcAddress(client, reinterpret_cast<LPCSTR>(std::uintptr_t{7})), nullptr);  // no ordinals

    HMODULE data = LoadLibraryExW(u"kx_test_server.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(data, nullptr);
    // The same file loaded as data has a handle of its own, apart from the one that can run code.
    EXPECT_NE(data, server);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(data, "DllGetClassObject"), nullptr);  // a data file runs no code
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Each of the three loads is freed once; the data handle counts as a load of its own.
    for (HMODULE module : {data, client, server})
        EXPECT_TRUE(FreeLibrary(module));
}

// Does nothing: the test below needs an address that lies in the program itself.
void function_of_the_program() {}

TEST(Modules, ModuleOfAnAddress)
{
    HMODULE server = LoadLibraryW(u"kx_test_server.dll");
    ASSERT_NE(server, nullptr);
    auto entry = GetProcAddress(server, "DllGetClassObject");
    HMODULE found = nullptr;
    // With this flag the name argument carries an address, hence the cast from a function pointer.
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(entry), &found));
    EXPECT_EQ(found, server);
    EXPECT_TRUE(FreeLibrary(found));  // the reference GetModuleHandleEx counted

    // SysAllocString lives in the platform library, so its address leads to that module. The test
    // does not free what module_of returns.
    HMODULE platformModule = platform::module_of(reinterpret_cast<const void*>(&SysAllocString));
    ASSERT_NE(platformModule, nullptr);
    EXPECT_EQ(file_name(platformModule), wide(test_support::program_folder() / "libkx_platform.so"));
    EXPECT_EQ(GetModuleHandleW(u"kx_platform.dll"), platformModule);

    HMODULE program = platform::module_of(reinterpret_cast<const void*>(&function_of_the_program));
    EXPECT_EQ(program, GetModuleHandleW(nullptr));
    // On Linux this link leads to the running executable, which gives a path independent of the
    // call under test.
    EXPECT_EQ(file_name(program), wide(std::filesystem::read_symlink("/proc/self/exe")));
    EXPECT_EQ(file_name(nullptr), file_name(program));

    SetLastError(0);
    // found still holds the server's handle from above, so the null checked next proves that a
    // failed call clears it.
    EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, nullptr, &found));
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(GetModuleHandleW(u"kx_no_such_module.dll"), nullptr);
    EXPECT_TRUE(FreeLibrary(server));
}

TEST(Modules, FileNameInAShortBuffer)
{
    HMODULE server = LoadLibraryW(u"kx_test_server.dll");
    ASSERT_NE(server, nullptr);
    std::u16string full = file_name(server);
    char16_t shortName[8];
    SetLastError(0);
    // Eight characters hold seven of the path and a zero. A result equal to the buffer size marks
    // the cut, as a path that fits returns its length without the zero.
    EXPECT_EQ(GetModuleFileNameW(server, shortName, 8), 8u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string_view(shortName), full.substr(0, 7));

    char narrow[1024];
    // The lengths agree as long as each character of the path takes one byte in the narrow form.
    EXPECT_EQ(GetModuleFileNameA(server, narrow, sizeof narrow), full.size());
    EXPECT_EQ(platform::to_wide(narrow), full);
    EXPECT_EQ(GetModuleFileNameA(server, narrow, 0), 0u);
    EXPECT_TRUE(FreeLibrary(server));
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(&full), shortName, 8), 0u);
}

TEST(Modules, CountReferencesUntilTheLastFree)
{
    HMODULE first = LoadLibraryW(u"kx_test_client.dll");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(LoadLibraryW(u"kx_test_client.dll"), first);
    HMODULE counted = nullptr;
    // With flags 0 the call adds a reference, unlike GetModuleHandleW.
    ASSERT_TRUE(GetModuleHandleExW(0, u"kx_test_client.dll", &counted));
    EXPECT_EQ(counted, first);
    // Two loads and the counted lookup make three references. The fourth free below must fail,
    // which holds only if no earlier test left a reference to this module.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(FreeLibrary(first));
    EXPECT_FALSE(FreeLibrary(first));  // the handle is gone with the last reference
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Files, AttributesThroughTheOneMapping)
{
    TempFolder folder;
    // The bin folder has to exist although it stays empty: the path through bin\.. is resolved by
    // the file system, which needs each step to be there.
    std::filesystem::create_directories(folder.path() / "bin");
    std::filesystem::create_directories(folder.path() / "kx_libs");
    std::ofstream(folder.path() / "kx_libs" / "libkx_utility_lib.so") << "x";
    std::ofstream(folder.path() / "phonebook.ini") << "[x]";
    std::u16string root = wide(folder.path());

    // The library is asked for by its .dll name and found as libkx_utility_lib.so. The last row
    // looks in bin, where there is no such file.
    const std::pair<std::u16string, DWORD> cases[] = {
        {root, FILE_ATTRIBUTE_DIRECTORY},
        {root + u"\\bin\\", FILE_ATTRIBUTE_DIRECTORY},
        {root + u"\\bin\\..\\kx_libs\\kx_utility_lib.dll", FILE_ATTRIBUTE_NORMAL},
        {root + u"\\phonebook.ini", FILE_ATTRIBUTE_NORMAL},
        {root + u"\\bin\\kx_utility_lib.dll", INVALID_FILE_ATTRIBUTES},
    };
    for (const auto& [path, attributes] : cases) {
        EXPECT_EQ(GetFileAttributesW(path.c_str()), attributes) << platform::wide_to_utf8(path);
        // The result is true for folders as well as for files.
        EXPECT_EQ(PathFileExistsW(path.c_str()), attributes != INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(PathFileExistsA(platform::to_narrow(path).c_str()), attributes != INVALID_FILE_ATTRIBUTES);
    }
    SetLastError(0);
    // A missing file in an existing folder and a missing folder on the way give different errors.
    EXPECT_EQ(GetFileAttributesW((root + u"\\missing.ini").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW((root + u"\\no\\such\\folder.ini").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesA(nullptr), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Files, CommonProgramFilesFolderIsASetting)
{
    char16_t wide[MAX_PATH];
    char narrow[MAX_PATH];
    {
        ScopedEnv common("KX_COMMON_FILES", "/opt/common files/");
        EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, SHGFP_TYPE_CURRENT, wide), S_OK);
        // The slash at the end of the setting is dropped.
        EXPECT_EQ(std::u16string_view(wide), u"/opt/common files");
        EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, SHGFP_TYPE_CURRENT, narrow), S_OK);
        EXPECT_STREQ(narrow, "/opt/common files");
        EXPECT_EQ(SHGetFolderPathW(nullptr, 0x0026 /* program files */, nullptr, 0, wide), E_INVALIDARG);
        // The buffer held the path from the call above, so this shows that a failure empties it.
        EXPECT_EQ(wide[0], u'\0');
    }
    ScopedEnv none("KX_COMMON_FILES", std::nullopt);
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, 0, wide), E_FAIL);
    EXPECT_EQ(wide[0], u'\0');
    // The slash and MAX_PATH letters are one character more than MAX_PATH, and the zero needs room
    // too. The call fails and does not cut the path.
    ScopedEnv tooLong("KX_COMMON_FILES", "/" + std::string(MAX_PATH, 'x'));
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, 0, narrow), E_FAIL);
    EXPECT_EQ(narrow[0], '\0');
}

TEST(Files, SplitAndMakePaths)
{
    struct Case {
        const char* path;
        const char* drive;
        const char* dir;
        const char* name;
        const char* ext;
    };
    // Both kinds of slash end the folder part, which keeps its last separator, so the four parts
    // joined give the path again. The extension starts at the last dot of the file name:
    // "archive.tar.gz" gives ".gz", and the dot in the folder "a.b" does not count.
    const Case cases[] = {
        {"C:\\dir\\x.dll", "C:", "\\dir\\", "x", ".dll"},
        {"/work/bin/libkx.so", "", "/work/bin/", "libkx", ".so"},
        {"name", "", "", "name", ""},
        {"a.b\\c", "", "a.b\\", "c", ""},
        {"dir/archive.tar.gz", "", "dir/", "archive.tar", ".gz"},
    };
    for (const auto& c : cases) {
        char drive[_MAX_DRIVE], dir[_MAX_DIR], name[_MAX_FNAME], ext[_MAX_EXT];
        _splitpath(c.path, drive, dir, name, ext);
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
    }
    char dir[_MAX_DIR];
    // Parts the caller does not want may be null.
    _splitpath("/only/the/folder.txt", nullptr, dir, nullptr, nullptr);
    EXPECT_STREQ(dir, "/only/the/");

    char path[_MAX_PATH];
    // The colon, the backslash after the folder and the dot are added where they are missing. The
    // second call already has its slash and dot, so nothing is doubled, and an empty drive gets no
    // colon.
    _makepath(path, "C", "\\dir", "x", "dll");
    EXPECT_STREQ(path, "C:\\dir\\x.dll");
    _makepath(path, "", "/work/bin/", "wap_app_mappings", ".ini");
    EXPECT_STREQ(path, "/work/bin/wap_app_mappings.ini");
}

}  // namespace
