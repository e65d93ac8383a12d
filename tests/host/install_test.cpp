#include <gtest/gtest.h>

#include "host/install.h"
#include "kxapi/moduleclasses.h"
#include "platform/codepage.h"
#include "platform/registry.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::u16string Value(HKEY root, const std::u16string& key, const char16_t* name)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return u"(no key)";
    char16_t text[1024] = {};
    DWORD size = sizeof text;
    const LSTATUS status = RegQueryValueExW(opened, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(opened);
    return status == ERROR_SUCCESS ? std::u16string(text) : u"(no value)";
}

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override { platform::registry::Reset(); }
    void TearDown() override { platform::registry::Reset(); }

    test_support::TempFolder folder;
    test_support::ScopedEnv noRegistry{"KX_REGISTRY", std::nullopt};
};

TEST_F(InstallTest, TheRegistryFileNamesTheModuleForEveryClassAndTheLibraryFolders)
{
    const std::string bin = test_support::program_folder().string();
    const std::string file = (folder.path() / "registry.txt").string();
    std::string error;
    ASSERT_TRUE(host::Install(bin, file, error)) << error;

    // Read back as the system reads it: from the file alone.
    test_support::ScopedEnv registry("KX_REGISTRY", file);
    platform::registry::Reset();
    const std::u16string module = platform::utf8_to_wide(bin + "/libkx_productdata_dataitems.so");
    for (const ModuleClass& moduleClass : kModuleClasses) {
        const std::u16string key = u"CLSID\\" + platform::to_u16string(*moduleClass.clsid);
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, key + u"\\InprocServer32", nullptr), module);
        EXPECT_EQ(Value(HKEY_CLASSES_ROOT, key, nullptr), moduleClass.className);
    }
    const std::u16string libraries = platform::utf8_to_wide(bin);
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, u"Software\\Velmora\\QEL\\Communication API", u"StreamsDll"), libraries);
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Velmora\\Brimo", u"InstPath"), libraries);
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, u"Software\\Velmora\\QEL\\QEL Server API", u"Message DLL"),
              platform::utf8_to_wide(bin + "/libkx_server_msg.so"));
}

TEST_F(InstallTest, AFolderWithoutTheModuleIsNotInstalled)
{
    const std::string file = (folder.path() / "registry.txt").string();
    std::string error;
    EXPECT_FALSE(host::Install(folder.path().string(), file, error));
    EXPECT_EQ(error, "no module " + (folder.path() / "libkx_productdata_dataitems.so").string());
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
