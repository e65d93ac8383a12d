/*
 * Checks string and version resources read out of modules. Strings are looked up by module handle
 * and number, version data by file name and then by a path inside the block that was read. The
 * failing cases check the last error too, which tells a missing entry, a missing resource type, a
 * missing module and a short buffer apart.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/lasterror.h"
#include "platform/resources.h"
#include "support/test_support.h"

namespace {

TEST(StringResources, ByIdCutToTheBuffer)
{
    // As a data file the module is opened for its resources only, and none of its code runs.
    HMODULE server = LoadLibraryExW(u"kx_test_server.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(server, nullptr);
    char16_t buffer[64];
    EXPECT_EQ(LoadStringW(server, 1, buffer, 64), 12);
    EXPECT_EQ(std::u16string_view(buffer), u"First string");
    // String tables are stored in blocks of 16, so 0x1B = 27 lies in the second block, at index
    // 11, and tests more than the first block.
    EXPECT_EQ(LoadStringW(server, 0x1B, buffer, 64), 26);
    // The buffer length counts the terminator: 6 leaves room for five characters.
    EXPECT_EQ(LoadStringW(server, 1, buffer, 6), 5);
    EXPECT_EQ(std::u16string_view(buffer), u"First");

    const char16_t* own = nullptr;
    // With length 0 the call stores a pointer to the resource's own text. That text has no
    // terminator, so the returned length must be used, and it is valid only while the module is
    // loaded.
    EXPECT_EQ(LoadStringW(server, 2, reinterpret_cast<LPWSTR>(&own), 0), 6);
    EXPECT_EQ(std::u16string_view(own, 6), u"Second");

    char narrow[64];
    EXPECT_EQ(LoadStringA(server, 2, narrow, sizeof narrow), 6);
    EXPECT_STREQ(narrow, "Second");
    EXPECT_EQ(LoadStringA(server, 2, narrow, 0), 0);

    SetLastError(0);
    // Number 3 falls into the same block as 1 and 2, so the block is found but the entry is not. A
    // module without any strings gives the other error, checked in the next test.
    EXPECT_EQ(LoadStringW(server, 3, buffer, 64), 0);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    FreeLibrary(server);
}

TEST(StringResources, AModuleHasOnlyItsOwn)
{
    HMODULE strings = LoadLibraryExW(u"kx_test_strings.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HMODULE client = LoadLibraryExW(u"kx_test_client.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(strings, nullptr);
    ASSERT_NE(client, nullptr);
    char16_t buffer[16];
    EXPECT_EQ(LoadStringW(strings, 7, buffer, 16), 5);
    SetLastError(0);
    EXPECT_EQ(LoadStringW(client, 7, buffer, 16), 0);  // its library's strings are not the client's
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_EQ(LoadStringW(nullptr, 7, buffer, 16), 0);  // nor the program's
    FreeLibrary(client);
    FreeLibrary(strings);
    int notAModule = 0;
    EXPECT_EQ(LoadStringW(reinterpret_cast<HMODULE>(&notAModule), 7, buffer, 16), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(VersionResources, FixedPartOfTheRootBlock)
{
    std::u16string path = test_support::program_folder_backslashed() + u"\\kx_test_server.dll";
    // Starts at a value other than zero so that the 0 expected below must have been written by the
    // call.
    DWORD handle = 99;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_GT(size, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(handle, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), handle, size, block.data()));

    // Will point into block and is no copy, so block has to outlive it.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID*>(&fixed), &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00030004u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00040007u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x0000000Bu);
    EXPECT_EQ(HIWORD(fixed->dwProductVersionMS), 4);

    EXPECT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &length));
    EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904B0\\ProductVersion", reinterpret_cast<LPVOID*>(&fixed), &length));
    std::vector<BYTE> junk(size, 0);
    EXPECT_FALSE(VerQueryValueW(junk.data(), u"\\", reinterpret_cast<LPVOID*>(&fixed), &length));
    // One byte too few is refused as a whole, not answered with a cut block.
    EXPECT_FALSE(GetFileVersionInfoA("kx_test_server.dll", 0, size - 1, block.data()));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(VersionResources, MissingVersionOrFile)
{
    DWORD handle = 0;
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSizeW(u"kx_test_strings.dll", &handle), 0u);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_EQ(GetFileVersionInfoSizeA("kx_test_client.dll", &handle), 0u);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_EQ(GetFileVersionInfoSizeA("kx_no_such_module.dll", &handle), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    BYTE block[64];
    EXPECT_FALSE(GetFileVersionInfoW(u"kx_no_such_module.dll", 0, sizeof block, block));
}

}  // namespace
