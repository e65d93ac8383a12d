#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <tuple>

#include "base/log.h"
#include "comm/ostreldll.h"
#include "comm/streamerror.h"
#include "comm_test_support.h"

namespace {

using namespace Qel::Communication;
using comm_test::FakeFolder;
using comm_test::TakeErrorDescription;

class Binding : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::test::ResetRegistry();
        SetErrorInfo(0, nullptr);
    }
    void TearDown() override { platform::test::ResetRegistry(); }

    static std::string ModulePath(HMODULE module)
    {
        char path[MAX_PATH] = {};
        GetModuleFileNameA(module, path, MAX_PATH);
        return path;
    }
    static std::size_t BoundCount(const COstrelDll& binding)
    {
        std::size_t count = 0;
#define KX_COUNT_BOUND(name) count += binding.Olk().name != nullptr;
        KX_OLK_FUNCTIONS(KX_COUNT_BOUND)
#undef KX_COUNT_BOUND
        return count;
    }
};

struct LinkCase {
    const char* variant;
    HRESULT result;
    std::size_t bound;      // functions bound
    const char* text;       // in the error information; null: none expected
};

TEST_F(Binding, LinkLibraryByItsProductVersionAndFunctions)
{
    const LinkCase cases[] = {
        {"link_v5", StreamError::Success, 21, nullptr},
        // Below version 5 the receive count and the time stamps are not looked for.
        {"link_v4_without_rx", StreamError::Success, 19, nullptr},
        {"link_v5_without_rx", StreamError::FunctionMissing, 0, "The communication library lacks the function OLKGetRxMessageCount"},
        {"link_v3", StreamError::LibraryTooOld, 0, "The communication library is older than version 4"},
        {"link_unversioned", StreamError::NoVersionResource, 0, "The version resource of the communication library cannot be read"},
        {"link_without_sent", StreamError::FunctionMissing, 0, "The communication library lacks the function OLKSetOnSentCallBack"},
        {"no_such_variant", StreamError::LibraryNotLoaded, 0, "The communication library cannot be loaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        comm_test::UseLinkLibrary(c.variant);
        COstrelLinkDll link(nullptr);
        EXPECT_EQ(link.LoadAndBind(), c.result);
        EXPECT_EQ(BoundCount(link), c.bound);
        EXPECT_EQ(link.IsLoaded(), c.result == StreamError::Success);
        const std::string text = TakeErrorDescription();
        if (c.text)
            EXPECT_EQ(text, std::string("Communication stream error: ") + c.text);
        else
            EXPECT_EQ(text, "");
    }
}

TEST_F(Binding, VersionThreeIsRefusedWhateverItsFileVersionAndUnloaded)
{
    comm_test::UseLinkLibrary("link_v3");
    const std::u16string path = FakeFolder("link_v3") + u"\\ostrel_link.dll";
    {
        COstrelLinkDll link(nullptr);
        ASSERT_EQ(link.LoadAndBind(), StreamError::LibraryTooOld);
        EXPECT_EQ(link.GetProductMajorVersion(), 3);
        EXPECT_EQ(link.GetModule(), nullptr);
    }
    EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr);
}

TEST_F(Binding, KeepsTheProductMajorVersion)
{
    comm_test::UseLinkLibrary("link_v4_without_rx");
    COstrelLinkDll link(nullptr);
    ASSERT_EQ(link.LoadAndBind(), StreamError::Success);
    EXPECT_EQ(link.GetProductMajorVersion(), 4);
    EXPECT_EQ(link.Olk().OLKGetRxMessageCount, nullptr);
    EXPECT_EQ(link.Olk().OLKEnableTimeStamp, nullptr);
    EXPECT_NE(link.Olk().OLKSetOnReceivedCallBack, nullptr);
}

TEST_F(Binding, LinkRegistryKeyAndValue)
{
    COstrelLinkDll link(nullptr);
    EXPECT_EQ(link.LoadAndBind(), StreamError::LinkKeyMissing);
    EXPECT_EQ(TakeErrorDescription(),
              "Communication stream error: The registry key Software\\Velmora\\QEL\\Communication API cannot be opened");

    platform::test::SetRegistryValue(comm_test::kLinkKey, u"Other", u"x");
    EXPECT_EQ(link.LoadAndBind(), StreamError::LinkValueMissing);
    EXPECT_EQ(TakeErrorDescription(), "Communication stream error: The registry value StreamsDll cannot be read");

    platform::test::SetRegistryValue(comm_test::kLinkKey, u"StreamsDll", DWORD{7});
    EXPECT_EQ(link.LoadAndBind(), StreamError::LinkValueMissing);

    // A value longer than the 261 bytes the folder may take.
    platform::test::SetRegistryValue(comm_test::kLinkKey, u"StreamsDll", std::u16string(300, u'a'));
    EXPECT_EQ(link.LoadAndBind(), StreamError::LinkValueMissing);

    platform::test::SetRegistryValue(comm_test::kLinkKey, u"StreamsDll", FakeFolder("link_v5"), REG_EXPAND_SZ);
    EXPECT_EQ(link.LoadAndBind(), StreamError::Success);
}

TEST_F(Binding, FolderWithAndWithoutTrailingSeparatorGiveTheSameLibrary)
{
    std::string paths[3];
    const std::u16string folders[] = {FakeFolder("link_v5"), FakeFolder("link_v5") + u"\\", FakeFolder("link_v5") + u"/"};
    for (int i = 0; i < 3; ++i) {
        platform::test::SetRegistryValue(comm_test::kLinkKey, u"StreamsDll", folders[i]);
        COstrelLinkDll link(nullptr);
        ASSERT_EQ(link.LoadAndBind(), StreamError::Success);
        paths[i] = ModulePath(link.GetModule());
    }
    EXPECT_EQ(paths[0], (comm_test::ProgramFolder() / "comm_fakes" / "link_v5" / "libostrel_link.so").string());
    EXPECT_EQ(paths[1], paths[0]);
    EXPECT_EQ(paths[2], paths[0]);
}

TEST_F(Binding, APathBeyondTheLimitIsRefusedNotCut)
{
    // Cut to 259 characters, the path would end in a part of the library's name, which the
    // loader completes with ".dll" to the name of another library: that one is there.
    const auto temp = std::filesystem::temp_directory_path() / ("kx_comm_binding_" + std::to_string(::getpid()));
    std::filesystem::create_directories(temp);
    const std::string folder = temp.string() + std::string(250 - temp.string().size(), '/');
    const std::string cutName = (folder + "ostrel_link.dll").substr(folder.size(), 259 - folder.size());
    ASSERT_EQ(cutName, "ostrel_li");
    std::filesystem::copy_file(comm_test::ProgramFolder() / "comm_fakes" / "link_v5" / "libostrel_link.so",
                               temp / ("lib" + cutName + ".so"), std::filesystem::copy_options::overwrite_existing);
    platform::test::SetRegistryValue(comm_test::kLinkKey, u"StreamsDll", platform::utf8_to_wide(folder));

    COstrelLinkDll link(nullptr);
    EXPECT_EQ(link.LoadAndBind(), StreamError::LibraryNotLoaded);
    EXPECT_FALSE(link.IsLoaded());
    std::filesystem::remove_all(temp);
}

TEST_F(Binding, CoreLibraryNeedsEveryFunctionButNoVersion)
{
    comm_test::UseCoreLibrary("core");
    COstrelCoreDll core(nullptr);
    ASSERT_EQ(core.LoadAndBind(), StreamError::Success);
    EXPECT_EQ(BoundCount(core), kOlkFunctionCount);

    comm_test::UseCoreLibrary("core_without_key");
    COstrelCoreDll withoutKey(nullptr);
    EXPECT_EQ(withoutKey.LoadAndBind(), StreamError::FunctionMissing);
    EXPECT_EQ(TakeErrorDescription(), "Communication stream error: The communication library lacks the function OLKSetReservationKey");
    EXPECT_FALSE(withoutKey.IsLoaded());
    EXPECT_EQ(BoundCount(withoutKey), 0u);
}

TEST_F(Binding, CoreRegistryFailuresCarryTheRegistryErrorAndKey)
{
    COstrelCoreDll core(nullptr);
    EXPECT_EQ(core.LoadAndBind(), StreamError::CoreNotLocated);
    EXPECT_EQ(TakeErrorDescription(),
              "Communication stream error: The core communication library cannot be located: error 2 reading SOFTWARE\\Velmora\\Brimo");

    platform::test::SetRegistryValue(comm_test::kCoreKey, u"Other", u"x");
    EXPECT_EQ(core.LoadAndBind(), StreamError::CoreNotLocated);
    EXPECT_EQ(TakeErrorDescription(),
              "Communication stream error: The core communication library cannot be located: error 2 reading SOFTWARE\\Velmora\\Brimo");

    comm_test::UseCoreLibrary("link_v5");  // a folder without the core library
    EXPECT_EQ(core.LoadAndBind(), StreamError::LibraryNotLoaded);
}

TEST_F(Binding, FailuresAreLoggedAtLevelOne)
{
    struct : IDLogInterface {
        void Write(LONG, const char*, const CLogRecord&) override {}
        void Write(LONG level, const CLogRecord& record) override { records.emplace_back(level, record.Text(), record.Value(0)); }
        void Write(LONG, const char*, LONG, const CLogRecord&) override {}
        std::vector<std::tuple<LONG, std::string, LONG>> records;
    } log;
    COstrelLinkDll link(&log);
    EXPECT_EQ(link.LoadAndBind(), StreamError::LinkKeyMissing);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(std::get<0>(log.records[0]), kLogLevelError);
    EXPECT_EQ(std::get<2>(log.records[0]), StreamError::LinkKeyMissing);
}

}  // namespace
