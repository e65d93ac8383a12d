// The built libraries as the module finds them: their names, versions and exported
// functions, and the variants built for the tests of the module's binding.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "kxapi/olk.h"
#include "platform/codepage.h"
#include "platform/module.h"
#include "platform/resources.h"

namespace {

const std::vector<std::string> kAllFunctions = {
    "OLKRegister",          "OLKUnregister",       "OLKSend",
    "OLKCancelSend",        "OLKReceive",          "OLKClearBuffer",
    "OLKCancelReceive",     "OLKDefineFilter",     "OLKEnableUserFilter",
    "OLKClearFilter",       "OLKSubscribeEvents",  "OLKUnSubscribeEvents",
    "OLKSetOnSentCallBack", "OLKReleaseCallBack",  "OLKGetObjectID",
    "OLKEnableObjectIDFilter", "OLKReleaseObjectID", "OLKGetUTID",
    "OLKSetOnReceivedCallBack", "OLKGetRxMessageCount", "OLKEnableTimeStamp",
    "OLKSetReservationKey",
};

// The path of a library as the module builds it: a folder, a backslash, the file name.
std::u16string LibraryPath(const std::string& folder, const char16_t* file)
{
    const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    return platform::utf8_to_wide((bin / folder).string()) + u"\\" + file;
}

// The major and minor number of the product version.
std::pair<int, int> ProductVersion(const std::u16string& path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSize(path.c_str(), &ignored);
    std::vector<BYTE> data(size);
    if (size == 0 || !GetFileVersionInfo(path.c_str(), 0, size, data.data()))
        return {-1, -1};
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValue(data.data(), u"\\", reinterpret_cast<void**>(&info), &length))
        return {-1, -1};
    return {static_cast<int>(info->dwProductVersionMS >> 16), static_cast<int>(info->dwProductVersionMS & 0xFFFF)};
}

std::vector<std::string> MissingFunctions(HMODULE module)
{
    std::vector<std::string> missing;
    for (const std::string& name : kAllFunctions)
        if (!GetProcAddress(module, name.c_str()))
            missing.push_back(name);
    return missing;
}

struct Library {
    const char* folder;
    const char16_t* file;
    std::pair<int, int> productVersion;
    std::vector<std::string> missing;
};
void PrintTo(const Library& c, std::ostream* out) { *out << c.folder << "/" << platform::wide_to_utf8(c.file); }

std::string LibraryName(const ::testing::TestParamInfo<Library>& info)
{
    std::string name = info.param.folder == std::string(".") ? "bin" : info.param.folder;
    name += std::u16string_view(info.param.file) == u"ostrel_link.dll" ? "_link" : "_core";
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class LibraryFiles : public ::testing::TestWithParam<Library> {};

TEST_P(LibraryFiles, HaveTheirVersionAndFunctions)
{
    const Library& expected = GetParam();
    const std::u16string path = LibraryPath(expected.folder, expected.file);
    EXPECT_EQ(ProductVersion(path), expected.productVersion);
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(MissingFunctions(module), expected.missing);
    FreeLibrary(module);
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, LibraryFiles,
    ::testing::Values(
        Library{".", u"ostrel_link.dll", {5, 2}, {}}, Library{".", u"ostrel_core.dll", {5, 2}, {}},
        Library{"olk_variants/link_v3", u"ostrel_link.dll", {3, 9}, {}},
        Library{"olk_variants/link_v4", u"ostrel_link.dll", {4, 1}, {"OLKGetRxMessageCount", "OLKEnableTimeStamp"}},
        Library{"olk_variants/link_v5_without_rx_count", u"ostrel_link.dll", {5, 0}, {"OLKGetRxMessageCount"}},
        Library{"olk_variants/link_without_cancel_send", u"ostrel_link.dll", {5, 2}, {"OLKCancelSend"}},
        Library{"olk_variants/core_without_reservation_key", u"ostrel_core.dll", {5, 2}, {"OLKSetReservationKey"}}),
    LibraryName);

TEST(LibraryFiles, TheTooOldLinkLibraryTellsANewFileVersion)
{
    const std::u16string path = LibraryPath("olk_variants/link_v3", u"ostrel_link.dll");
    DWORD ignored = 0;
    std::vector<BYTE> data(GetFileVersionInfoSize(path.c_str(), &ignored));
    ASSERT_TRUE(GetFileVersionInfo(path.c_str(), 0, static_cast<DWORD>(data.size()), data.data()));
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValue(data.data(), u"\\", reinterpret_cast<void**>(&info), &length));
    EXPECT_EQ(info->dwFileVersionMS >> 16, 5u);
}

}  // namespace
