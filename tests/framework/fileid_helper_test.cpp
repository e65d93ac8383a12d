// CFileIdHelper against the simulated phone's file server, over the real communication
// library: both generations both ways, the search layout that the server's version chooses
// (with the exact request bytes), the status maps, and replies that go wrong.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "base/exceptions.h"
#include "comm/stream.h"
#include "framework/fileidhelper.h"
#include "host/simulated_phone.h"
#include "phone/phone.h"
#include "phone/servers/file.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/registry.h"
#include "serverapi/errors.h"
#include "support/serverapi_golden.h"
#include "support/error_info.h"

namespace {

using isi_test::Hex;
using isi_test::ToHex;
using Bytes = std::vector<BYTE>;
using phone::FileServer;

// The communication library beside the test program, as the installation registers it.
struct ProgramsLibraries {
    ProgramsLibraries()
    {
        std::u16string folder = platform::utf8_to_wide(std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
        std::replace(folder.begin(), folder.end(), u'/', u'\\');
        platform::test::ResetRegistry();
        platform::test::SetRegistryValue(u"HKEY_LOCAL_MACHINE\\Software\\Velmora\\QEL\\Communication API", u"StreamsDll", folder);
    }
    ~ProgramsLibraries() { platform::test::ResetRegistry(); }
};

// What an action throws, as the COM boundary reports it; S_OK when it throws nothing.
template <class Action>
HRESULT CodeOf(Action&& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        return TranslateException(nullptr, e);
    }
    return S_OK;
}

// The phone's files: the first root, Data (FMAN 0x00010001), holds what FMAN finds.
//   Data\Images\x.jpg   FMAN 0x00010003      Data\Sounds\x.jpg   0x00010005
//   Data\Sounds\ring.mid 0x00010006          Data\x\ab           0x00010008
//   Data\b              0x00010009           C:\media\clip.3gp   File2 0x1000000C
class FileIdHelperTest : public ::testing::Test {
protected:
    FileIdHelperTest()
    {
        store->AddFile(u"Data\\Images\\x.jpg");
        store->AddFile(u"Data\\Sounds\\x.jpg");
        store->AddFile(u"Data\\Sounds\\ring.mid");
        store->AddFile(u"Data\\x\\ab");
        store->AddFile(u"Data\\b");
        store->AddFile(u"C:\\media\\clip.3gp");
        store->AddFile(u"D:\\edge", {}, {0x0FFFFFFF, 0xF0000000});
        phone->AddServer(std::make_unique<FileServer>(store));
    }
    ~FileIdHelperTest() override { std::filesystem::remove(tracePath); }

    // The requests the phone was sent since the last call.
    std::vector<Bytes> TakeRequests()
    {
        std::ifstream trace(tracePath);
        std::vector<Bytes> requests;
        std::size_t line = 0;
        for (std::string text; std::getline(trace, text); ++line)
            if (line >= m_traceLinesRead && text.starts_with("> "))
                requests.push_back(Hex(text.substr(2)));
        m_traceLinesRead = line;
        return requests;
    }

    DWORD FManId(std::u16string_view path) const { return store->Find(path)->fmanId; }
    DWORD File2Id(std::u16string_view path) const { return store->Find(path)->file2Id; }

    ProgramsLibraries libraries;
    platform::ScopedVirtualClock clock;
    std::shared_ptr<phone::FileStore> store = std::make_shared<phone::FileStore>();
    std::shared_ptr<phone::Phone> phone = std::make_shared<phone::Phone>();
    const std::filesystem::path tracePath =
        std::filesystem::temp_directory_path() / ("kx_fileid_trace_" + std::to_string(::getpid()) + ".txt");
    host::SimulatedPhone setup = host::ConnectSimulatedPhone({host::LinkKind::Plain, tracePath.string()}, phone);
    Qel::Communication::CStream stream{setup.link, u"FileIdHelperTest", 0x10000, nullptr, 1};
    CFileIdHelper helper{stream, nullptr};

private:
    std::size_t m_traceLinesRead = 0;
};

TEST_F(FileIdHelperTest, TheGenerationIsToldByTheTopBitsOrThePathsForm)
{
    struct IdCase {
        DWORD id;
        int type;
    };
    for (const IdCase& c : {IdCase{0, 0}, IdCase{0x0FFFFFFF, 0}, IdCase{0x10000000, 1}, IdCase{0x80000000, 1}, IdCase{0xF0000000, 1}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(helper.GetFileIdType(c.id), c.type);
    }
    struct PathCase {
        const char16_t* path;
        int type;
    };
    for (const PathCase& c : {PathCase{u"C:\\a", 1}, PathCase{u"c:", 1}, PathCase{u"\\a\\b.txt", 0}, PathCase{u"ab:", 0},
                              PathCase{u"a", 0}, PathCase{u":", 0}, PathCase{u"", 0}, PathCase{u"\\:", 0}}) {
        SCOPED_TRACE(platform::wide_to_utf8(c.path));
        EXPECT_EQ(helper.GetFileIdType(CStringW(c.path)), c.type);
    }
}

TEST(FileStatusMaps, EachStatusHasItsCode)
{
    struct Case {
        BYTE status;
        DWORD file2;
        DWORD fman;
    };
    const Case cases[] = {
        {0, 0, 0x841F0380},          {1, 0x841F0300, 0x841F039A}, {2, 0x841F0301, 0x841F0381}, {25, 0x841F0318, 0x841F0398},
        {26, 0x841F0319, 0x841F039A}, {27, 0x841F031A, 0x841F039A}, {254, 0x841F031A, 0x841F039A}, {255, 0x841F031A, 0x841F0399},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.status});
        EXPECT_EQ(static_cast<DWORD>(CFileIdHelper::File2StatusToHResult(c.status)), c.file2);
        EXPECT_EQ(static_cast<DWORD>(CFileIdHelper::FManStatusToHResult(c.status)), c.fman);
    }
    for (int s = 1; s <= 26; ++s)
        EXPECT_EQ(static_cast<DWORD>(CFileIdHelper::File2StatusToHResult(static_cast<BYTE>(s))), 0x841F0300u + s - 1);
    for (int s = 2; s <= 25; ++s)
        EXPECT_EQ(static_cast<DWORD>(CFileIdHelper::FManStatusToHResult(static_cast<BYTE>(s))), 0x841F0380u + s - 1);
}

TEST_F(FileIdHelperTest, File2IdentifiersAndPathsGoBothWays)
{
    for (const char16_t* path : {u"C:\\media\\clip.3gp", u"C:\\media", u"D:\\edge"}) {
        SCOPED_TRACE(platform::wide_to_utf8(path));
        CStringW read;
        helper.GetFilePathFromId(File2Id(path), read);
        EXPECT_EQ(read.view(), path);
        DWORD id = 0;
        helper.GetFileIdFromPath(CStringW(path), id);
        EXPECT_EQ(id, File2Id(path));
    }

    // One exchange each way, no version query.
    TakeRequests();
    CStringW path;
    helper.GetFilePathFromId(0x1000000C, path);
    DWORD id = 0;
    helper.GetFileIdFromPath(u"C:\\media\\clip.3gp", id);
    const std::vector<Bytes> requests = TakeRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(ToHex(Bytes(requests[0].begin() + 9, requests[0].end())), "84 00 00 10 00 00 0C");
    EXPECT_EQ(ToHex(Bytes(requests[1].begin() + 9, requests[1].end())),
              "82 00 12 00 43 00 3A 00 5C 00 6D 00 65 00 64 00 69 00 61 00 5C 00 63 00 6C 00 69 00 70 00 2E 00 33 00 67 00 70 00 00");
}

TEST_F(FileIdHelperTest, AnFManPathIsTheFoldersPathAndTheNameInBackslashForm)
{
    struct Case {
        const char16_t* file;
        const char16_t* path;
    };
    // The folder Data/Images gains a slash, the slashes turn, and Data before the first
    // backslash goes; a file in the root has the folder Data.
    for (const Case& c : {Case{u"Data\\Images\\x.jpg", u"\\Images\\x.jpg"}, Case{u"Data\\b", u"\\b"}, Case{u"Data\\x\\ab", u"\\x\\ab"},
                          Case{u"D:\\edge", u"\\edge"}}) {
        SCOPED_TRACE(platform::wide_to_utf8(c.file));
        CStringW path;
        helper.GetFilePathFromId(FManId(c.file), path);
        EXPECT_EQ(path.view(), c.path);
    }

    // The name first, then the folder.
    TakeRequests();
    CStringW path;
    helper.GetFilePathFromFManId(0x00010003, path);
    const std::vector<Bytes> requests = TakeRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0][9], FileServer::kNameGet);
    EXPECT_EQ(requests[1][9], FileServer::kQueryFolderPathString);
}

TEST_F(FileIdHelperTest, TheServersVersionChoosesTheSearchLayout)
{
    Bytes fixed = Hex("30 00 00 00 01 00 01 01 0B 01 00 00 00 00 00 61 00 62");
    fixed.resize(14 + 2 * 99, 0);  // 99 units in all
    const Bytes counted = Hex("30 00 00 00 01 00 01 01 0B 01 00 00 00 00 04 00 61 00 62 00 00");
    struct Case {
        phone::IsiVersion version;
        const Bytes& search;
    };
    for (const Case& c : {Case{{13, 2}, fixed}, Case{{13, 255}, fixed}, Case{{14, 0}, counted}, Case{{28, 1}, counted}}) {
        SCOPED_TRACE(c.version.major * 1000 + c.version.minor);
        phone->SetIsiVersion(FileServer::kResource, c.version);
        TakeRequests();
        DWORD id = 0;
        helper.GetFileIdFromPath(u"\\x\\ab", id);
        EXPECT_EQ(id, FManId(u"Data\\x\\ab"));

        // The version is asked on every call; then the search; then the match's own path.
        const std::vector<Bytes> requests = TakeRequests();
        ASSERT_EQ(requests.size(), 4u);
        EXPECT_EQ(ToHex(Bytes(requests[0].begin() + 9, requests[0].end())), "F0 12 00");
        const Bytes& search = requests[1];
        ASSERT_GT(search.size(), 9u);
        EXPECT_EQ(ToHex(Bytes(search.begin() + 2, search.begin() + 4)), "10 6D");
        EXPECT_EQ(std::size_t{search[4]} << 8 | search[5], search.size() - 6);
        EXPECT_EQ(Bytes(search.begin() + 9, search.end()), c.search);
        EXPECT_EQ(requests[2][9], FileServer::kNameGet);
        EXPECT_EQ(requests[3][9], FileServer::kQueryFolderPathString);
    }
}

TEST_F(FileIdHelperTest, ANameOfNinetyNineCharactersFillsTheOldLayoutWithoutAZeroUnit)
{
    const std::u16string name(99, u'n');
    store->AddFile(u"Data\\" + name);
    phone->SetIsiVersion(FileServer::kResource, {13, 2});
    TakeRequests();
    DWORD id = 0;
    helper.GetFManIdFromFilePath000_000(CStringW(u"\\" + name), id);
    EXPECT_EQ(id, FManId(u"Data\\" + name));
    const std::vector<Bytes> requests = TakeRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].size(), 23u + 2 * 99);
    EXPECT_EQ(requests[0].back(), u'n');
}

TEST_F(FileIdHelperTest, AnFManSearchFindsTheFileAtThePathNotOneOfTheSameNameElsewhere)
{
    // x.jpg stands in two folders: each path finds its own file.
    DWORD id = 0;
    helper.GetFileIdFromPath(u"\\Images\\x.jpg", id);
    EXPECT_EQ(id, FManId(u"Data\\Images\\x.jpg"));
    helper.GetFileIdFromPath(u"\\Sounds\\x.jpg", id);
    EXPECT_EQ(id, FManId(u"Data\\Sounds\\x.jpg"));
    // What stands before the first backslash counts for nothing, as in the paths FMAN gives.
    helper.GetFManIdFromFilePath014_000(u"Data\\Sounds\\ring.mid", id);
    EXPECT_EQ(id, FManId(u"Data\\Sounds\\ring.mid"));

    // ring.mid is only in Sounds: the one match is not the file asked for.
    id = 0x1234;
    EXPECT_EQ(static_cast<DWORD>(CodeOf([&] { helper.GetFileIdFromPath(u"\\Images\\ring.mid", id); })), 0x841F039Au);
    EXPECT_EQ(id, 0x1234u);
    EXPECT_EQ(static_cast<DWORD>(CodeOf([&] { helper.GetFileIdFromPath(u"\\Images\\none.jpg", id); })), 0x841F039Au);
    const std::string text = test_support::TakeErrorDescription();
    EXPECT_NE(text.find("File server"), std::string::npos) << text;
    EXPECT_NE(text.find("Request: 00,00,10,6d,00,"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(",31,01,00,00,00,00,00")) << text;  // the reply: no match
    EXPECT_EQ(id, 0x1234u);
}

TEST_F(FileIdHelperTest, AStatusTheServerAnswersIsReportedWithTheExchangesBytes)
{
    struct Case {
        const char* name;
        std::function<void()> action;
        DWORD code;
        const char* reply;  // the reply's bytes from byte 9 on, as the text shows them
    };
    CStringW path = u"kept";
    DWORD id = 7;
    const Case cases[] = {
        {"an FMAN identifier the phone does not know", [&] { helper.GetFilePathFromId(0x00012345, path); }, 0x841F0381,
         "4f,02,00"},
        {"a File2 identifier the phone does not know", [&] { helper.GetFilePathFromId(0x10012345, path); }, 0x841F0300,
         "85,01,00,00,00,00,00"},
        {"a File2 path the phone does not know", [&] { helper.GetFileIdFromPath(u"C:\\none", id); }, 0x841F0300,
         "83,01,00,00,00,00,00"},
        {"a search from a folder that is gone", [&] {
             store = std::make_shared<phone::FileStore>();
             phone->AddServer(std::make_unique<FileServer>(store));
             helper.GetFManIdFromFilePath014_000(u"\\x\\ab", id);
         },
         0x841F0381, "31,02,00,00,00,00,00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<DWORD>(CodeOf(c.action)), c.code);
        const std::string text = test_support::TakeErrorDescription();
        EXPECT_TRUE(text.starts_with("Data item error: File server answered with ")) << text;
        EXPECT_NE(text.find(std::string(c.reply)), std::string::npos) << text;
        EXPECT_EQ(path.view(), u"kept");
        EXPECT_EQ(id, 7u);
    }
}

TEST_F(FileIdHelperTest, RepliesThatGoWrongGiveErrors)
{
    using phone::Fault;
    using Qel::ServerApi::Error::EntityNotReachable;
    using Qel::ServerApi::Error::ServiceNotAuthenticated;
    using Qel::ServerApi::Error::WrongLength;
    struct Case {
        const char* name;
        Fault fault;
        std::function<void()> action;
        HRESULT code;
    };
    CStringW path;
    DWORD id = 0;
    auto search = [&] { helper.GetFManIdFromFilePath014_000(u"\\Sounds\\x.jpg", id); };  // two matches
    const Case cases[] = {
        {"a search reply without its status", Fault::Truncated(10), search, hr(0x840E0503)},
        {"a search reply cut in its count", Fault::Truncated(14), search, hr(0x840E0503)},
        {"a search reply with fewer matches than it counts", Fault::Truncated(20), search, hr(0x840E0503)},
        {"a common reply in place of the search reply is read as a status", Fault::EntityNotReachable(), search, hr(0x841F0393)},
        {"a name reply cut short", Fault::Truncated(12), [&] { helper.GetFilePathFromId(0x00010003, path); }, WrongLength},
        {"a path reply with a lying length", Fault::LyingLength(2), [&] { helper.GetFilePathFromId(0x1000000C, path); }, WrongLength},
        {"an entity not reachable", Fault::EntityNotReachable(), [&] { helper.GetFilePathFromId(0x00010003, path); }, EntityNotReachable},
        {"a version query that needs authentication", Fault::NotAuthenticated(), [&] { helper.GetFileIdFromPath(u"\\b", id); },
         ServiceNotAuthenticated},
        {"silence", Fault::Silence(), [&] { helper.GetFileIdFromPath(u"C:\\media", id); }, hr(0x8400940B)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        phone->InjectFault(Fault(c.fault).ForResource(FileServer::kResource));
        EXPECT_EQ(CodeOf(c.action), c.code);
        phone->ClearFaults();
        test_support::TakeErrorDescription();
    }
    // The helper goes on as before.
    helper.GetFManIdFromFilePath014_000(u"\\Sounds\\x.jpg", id);
    EXPECT_EQ(id, FManId(u"Data\\Sounds\\x.jpg"));
}

TEST_F(FileIdHelperTest, ASearchNameTooLongForAFrameIsRefusedBeforeSending)
{
    const std::u16string name(40000, u'n');
    TakeRequests();
    DWORD id = 0;
    EXPECT_EQ(CodeOf([&] { helper.GetFManIdFromFilePath014_000(CStringW(u"\\" + name), id); }), E_INVALIDARG);
    EXPECT_TRUE(TakeRequests().empty());
}

}  // namespace
