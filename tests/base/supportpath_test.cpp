#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/errortext.h"
#include "platform/module.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

// A support module of a name of our own in the places the search looks at, removed at the end.
class SupportPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char self[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        ownFolder = fs::path(self).parent_path();
        name = "kx_search_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        common = fs::temp_directory_path() / ("kx_common_" + name);
        ::setenv("KX_COMMON_FILES", common.c_str(), 1);
    }
    void TearDown() override
    {
        for (const auto& f : created) fs::remove(f);
        fs::remove_all(common);
        ::unsetenv("KX_COMMON_FILES");
    }
    void Place(const fs::path& folder)
    {
        fs::create_directories(folder);
        created.push_back(folder / ("lib" + name + ".so"));
        std::ofstream(created.back()) << "module";
    }
    std::string Dll() const { return name + ".dll"; }
    fs::path Resolved(const std::string& path) const { return fs::weakly_canonical(platform::native_path_a(path)); }

    fs::path ownFolder, common;
    std::string name;
    std::vector<fs::path> created;
};

TEST_F(SupportPathTest, OwnFolderWinsOverTheOthers)
{
    Place(ownFolder);
    Place(ownFolder.parent_path() / "kx_libs");
    Place(common / "Velmora/Qel/Product API Libraries");
    EXPECT_EQ(Resolved(GetSupportDllPath(Dll())), fs::weakly_canonical(ownFolder / ("lib" + name + ".so")));
}

TEST_F(SupportPathTest, ThenTheLibrariesFolderBesideIt)
{
    Place(ownFolder.parent_path() / "kx_libs");
    Place(common / "Velmora/Qel/Product API Libraries");
    const std::string path = GetSupportDllPath(Dll());
    EXPECT_NE(path.find("..\\kx_libs\\"), std::string::npos) << path;
    EXPECT_TRUE(PathFileExistsA(path.c_str()));
}

TEST_F(SupportPathTest, ThenTheProductApiLibrariesUnderCommonFiles)
{
    Place(common / "Velmora/Qel/Product API Libraries");
    EXPECT_EQ(GetSupportDllPath(Dll()), common.string() + "\\Velmora\\Qel\\Product API Libraries\\" + Dll());
}

TEST_F(SupportPathTest, LastTheCommunicationApiFolderWhetherItExistsOrNot)
{
    const std::string path = GetSupportDllPath(Dll());
    EXPECT_EQ(path, common.string() + "\\Velmora\\Qel\\Communication API\\" + Dll());
    EXPECT_FALSE(PathFileExistsA(path.c_str()));
}

TEST(SupportPath, TheTwoMessageModulePathsAreResolvedOnce)
{
    const std::string& first = GetDataItemsMessageDllPath();
    EXPECT_TRUE(PathFileExistsA(first.c_str())) << first;
    ::setenv("KX_COMMON_FILES", "/nowhere", 1);
    EXPECT_EQ(&GetDataItemsMessageDllPath(), &first);
    EXPECT_EQ(GetDataItemsMessageDllPath(), first);
    EXPECT_TRUE(PathFileExistsA(GetFrameworkMessageDllPath().c_str()));
    ::unsetenv("KX_COMMON_FILES");
}

TEST(ServerName, FromTheResourceByteOfTheMessage)
{
    const BYTE info[] = {0x00, 0x00, 0x10, 0x1B, 0x00, 0x04, 0x00, 0x00, 0x01, 0x00};
    EXPECT_FALSE(GetServerNameFromMessage(info).empty());
    const BYTE unknown[] = {0x00, 0x00, 0x10, 0xFE, 0x00, 0x02};
    EXPECT_EQ(GetServerNameFromMessage(unknown), "");
    const BYTE truncated[] = {0x00, 0x00};
    EXPECT_EQ(GetServerNameFromMessage(truncated), "");
}

}  // namespace
