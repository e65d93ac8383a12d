#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/serverapi_exception.h"
#include "comm_test_support.h"
#include "platform/lasterror.h"

namespace {

using Qel::ServerApi::CException;
namespace fs = std::filesystem;

std::string ModulePath(HMODULE module)
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    return path;
}

CException Caught(const std::function<void()>& raise)
{
    try {
        raise();
    } catch (const CException& e) {
        return e;
    }
    throw std::runtime_error("nothing thrown");
}

TEST(ServerApiError, ThrowErrorFormatsTheCodesTextWithItsInserts)
{
    const CException e = Caught([] {
        Qel::ServerApi::ThrowError("kqs_nvd_isi.cpp(1942) : Error: ", hr(0x8403000C), "Qel::ServerApi::Nvd::CGetResp::SetData()",
                                   DWORD{0x43}, DWORD{0x1B});
    });
    EXPECT_EQ(e.GetHResult(), hr(0x8403000C));
    EXPECT_EQ(e.GetLocation(), "kqs_nvd_isi.cpp(1942) : Error: ");
    EXPECT_STREQ(e.what(), "Qel::ServerApi::Nvd::CGetResp::SetData(): the message comes from resource 0x1B, not from 0x43");

    const CException copy(e);
    EXPECT_STREQ(copy.what(), e.what());
    EXPECT_EQ(copy.GetLocation(), e.GetLocation());
    EXPECT_EQ(copy.GetHResult(), e.GetHResult());
}

TEST(ServerApiError, LocationNamesTheRaisingLine)
{
    const std::string location = Qel::ServerApi::ErrorLocation();
    const std::string expected = std::string(__FILE__) + "(" + std::to_string(__LINE__ - 1) + ") : Error: ";
    EXPECT_EQ(location, expected);
}

TEST(ServerApiError, TextsWithoutModuleOrCode)
{
    const platform::MessageInsert none[] = {0};
    EXPECT_EQ(Qel::ServerApi::FormatMessageText(nullptr, hr(0x84030005), {}), "No error description available");

    HMODULE framework = LoadLibraryExA("kx_framework_libps.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(framework, nullptr);
    EXPECT_EQ(Qel::ServerApi::FormatMessageText(framework, hr(0x84030005), {}), "Unable to format error description");
    FreeLibrary(framework);

    HMODULE messages = Qel::ServerApi::LoadMessageDll();
    ASSERT_NE(messages, nullptr);
    EXPECT_EQ(Qel::ServerApi::FormatMessageText(messages, hr(0x84030005), {}), "The operation is not supported");
    // A text whose inserts are not all given cannot be formatted either.
    EXPECT_EQ(Qel::ServerApi::FormatMessageText(messages, hr(0x84030001), std::span(none, 0)), "Unable to format error description");
    FreeLibrary(messages);
}

class MessageDllSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("kx_serverapi_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        platform::test::ResetRegistry();
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        platform::test::ResetRegistry();
    }
    fs::path folder;
};

TEST_F(MessageDllSearch, TheModuleBesideTheSystemWinsOverTheOthers)
{
    // A copy beside the (pretended) module, and another in the registry.
    const fs::path bin = comm_test::ProgramFolder();
    fs::copy_file(bin / "libkx_server_msg.so", folder / "libkx_server_msg.so");
    fs::create_directories(folder / "registered");
    fs::copy_file(bin / "libkx_server_msg.so", folder / "registered" / "libkx_server_msg.so");
    platform::test::SetRegistryValue(u"HKEY_LOCAL_MACHINE\\Software\\Velmora\\QEL\\QEL Server API", u"Message DLL",
                                     platform::utf8_to_wide((folder / "registered" / "kx_server_msg.dll").string()));

    HMODULE beside = Qel::ServerApi::LoadMessageDll((folder / "libkx_productdata_dataitems.so").string());
    ASSERT_NE(beside, nullptr);
    EXPECT_EQ(ModulePath(beside), (folder / "libkx_server_msg.so").string());
    FreeLibrary(beside);

    // Without a copy beside it, the bare name finds the program's own.
    fs::remove(folder / "libkx_server_msg.so");
    HMODULE byName = Qel::ServerApi::LoadMessageDll((folder / "libkx_productdata_dataitems.so").string());
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(ModulePath(byName), (bin / "libkx_server_msg.so").string());
    FreeLibrary(byName);
}

TEST_F(MessageDllSearch, APathBesideTheModuleBeyondTheLimitIsSkipped)
{
    const std::string longFolder = folder.string() + std::string(260, '/');
    fs::copy_file(comm_test::ProgramFolder() / "libkx_framework_libps.so", folder / "libkx_server_msg.so");
    HMODULE found = Qel::ServerApi::LoadMessageDll(longFolder + "libkx_productdata_dataitems.so");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(ModulePath(found), (comm_test::ProgramFolder() / "libkx_server_msg.so").string());
    FreeLibrary(found);
}

TEST(ServerApiError, ErrorInformationFromTheException)
{
    const CException e("kqs_file_isi.cpp(12) : Error: ", hr(0x84030016), "read past the end \xE9");
    SetErrorInfo(0, nullptr);
    SetErrorInfoFromException(e);
    CComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    CComBSTR source;
    CComBSTR description;
    info->GetSource(&source);
    info->GetDescription(&description);
    EXPECT_EQ(std::u16string(source.view()), u"kqs_file_isi.cpp(12) : Error: ");
    EXPECT_EQ(std::u16string(description.view()), u"read past the end \u00E9");  // from the ANSI code page
}

}  // namespace
