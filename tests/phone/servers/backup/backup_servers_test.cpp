// The simulated phone's backup and ISA-settings servers at the byte level: their replies,
// the statuses of requests and files they cannot use, the time a backup takes, and their
// sections of the phone profile.
#include <gtest/gtest.h>

#include "phone/frame.h"
#include "phone/phone.h"
#include "phone/profile.h"
#include "phone/servers/backup_server.h"
#include "phone/servers/iss.h"
#include "platform/clock.h"

namespace {

using phone::BackupServer;
using phone::Frame;

Frame Request(BYTE resource, BYTE messageId, const Frame& body)
{
    Frame frame(phone::kHeaderSize, 0);
    frame[phone::offset::kSenderDevice] = 0x10;
    frame[phone::offset::kResource] = resource;
    frame.push_back(0x21);
    frame.push_back(messageId);
    frame.insert(frame.end(), body.begin(), body.end());
    phone::WriteLength(frame);
    return frame;
}

// A path block of `path`, `units` counted (its own count when none).
Frame PathBlock(std::u16string_view path, std::optional<WORD> units = {})
{
    Frame block{0x08, 0x00, 0x00, 0x00};
    const WORD count = units.value_or(static_cast<WORD>(path.size() + 1));
    block.push_back(static_cast<BYTE>(count >> 8));
    block.push_back(static_cast<BYTE>(count));
    for (const char16_t unit : path) {
        block.push_back(static_cast<BYTE>(unit >> 8));
        block.push_back(static_cast<BYTE>(unit));
    }
    block.insert(block.end(), {0x00, 0x00});
    while (block.size() % 4 != 0)
        block.push_back(0);
    block[3] = static_cast<BYTE>(block.size());
    return block;
}

Frame Job(DWORD mask, const Frame& blocks, BYTE count = 1)
{
    Frame body{0x00, 0x00, static_cast<BYTE>(mask >> 24), static_cast<BYTE>(mask >> 16), static_cast<BYTE>(mask >> 8),
               static_cast<BYTE>(mask), 0x00, 0x00, 0x00, count};
    body.insert(body.end(), blocks.begin(), blocks.end());
    return body;
}

std::vector<BYTE> Bytes(std::initializer_list<int> values) { return {values.begin(), values.end()}; }

class PhoneBackupServer : public ::testing::Test {
protected:
    PhoneBackupServer()
    {
        files->AddFolder(u"C:");
        phone::BackupServerState state;
        state.types = {{0x01, 0x2A, 3}};  // the bits 0x01, 0x02, 0x08, 0x20
        state.data = {{0x01, Bytes({'s'})}, {0x20, Bytes({'c', 'c'})}};
        router.AddServer(std::make_unique<BackupServer>(state, BackupServer::kDefaultVersion, files));
    }

    BackupServer& Server() { return dynamic_cast<BackupServer&>(*router.FindServer(BackupServer::kResource)); }

    // The reply's bytes from byte 10 on.
    Frame Ask(BYTE messageId, const Frame& body)
    {
        router.Accept(Request(BackupServer::kResource, messageId, body));
        const std::optional<Frame> reply = router.Emit(INFINITE);
        EXPECT_TRUE(reply);
        EXPECT_EQ(phone::ByteAt(*reply, phone::offset::kMessageId), messageId + 1);
        return reply ? Frame(reply->begin() + 10, reply->end()) : Frame{};
    }
    BYTE Status(BYTE messageId, const Frame& body) { return Ask(messageId, body).at(0); }

    platform::ScopedVirtualClock clock;
    std::shared_ptr<phone::FileStore> files = std::make_shared<phone::FileStore>();
    phone::Phone router;
};

TEST_F(PhoneBackupServer, TheRegisteredTypesAndABackupAnswerInTheirLayouts)
{
    EXPECT_EQ(Ask(BackupServer::kGetRegisteredTypes, {0x00, 0x00}),
              Bytes({0x00, 0x01, 0x01, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x03, 0x00, 0x00}));

    const Frame answer = Ask(BackupServer::kBackup, Job(0xFF, PathBlock(u"C:\\B\\x.vbf")));
    const std::vector<BYTE> file = Server().BackupFile(0xFF);
    EXPECT_EQ(file, Bytes({'V', 'B', 'F', '1', 0, 0, 0, 0x2B, 0, 0, 0, 4,     // types 0x01 0x02 0x08 0x20
                           0, 0, 0, 0x01, 0, 0, 0, 1, 's',                    //
                           0, 0, 0, 0x02, 0, 0, 0, 0,                         // no data
                           0, 0, 0, 0x08, 0, 0, 0, 0,                         //
                           0, 0, 0, 0x20, 0, 0, 0, 2, 'c', 'c'}));
    Frame expected{0x00, 0x02, 0x02, 0x00, 0x00, 0x0C, 0, 0, 0, 0x2B, 0, 0, 0, static_cast<BYTE>(file.size())};
    const Frame path = PathBlock(u"C:\\B\\x.vbf");
    expected.insert(expected.end(), path.begin(), path.end());
    EXPECT_EQ(answer, expected);
    ASSERT_NE(files->Find(u"C:\\B\\x.vbf"), nullptr);
    EXPECT_EQ(files->Find(u"C:\\B\\x.vbf")->content, file);
}

TEST_F(PhoneBackupServer, RequestsAndFilesItCannotUseGetTheirStatuses)
{
    files->AddFolder(u"C:\\Folder");
    files->AddFile(u"C:\\taken.vbf", {'x'});
    files->AddFile(u"C:\\bad.vbf", {'V', 'B', 'F', '2', 0, 0, 0, 0, 0, 0, 0, 0});
    files->AddFile(u"C:\\short.vbf", {'V', 'B', 'F', '1', 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 5, 'a'});
    files->AddFile(u"C:\\twice.vbf", {'V', 'B', 'F', '1', 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0});
    files->AddFile(u"C:\\tail.vbf", {'V', 'B', 'F', '1', 0, 0, 0, 0, 0, 0, 0, 0, 7});
    struct Case {
        const char* what;
        BYTE request;
        Frame body;
        BYTE status;
    };
    const Case cases[] = {
        {"no block", BackupServer::kBackup, Job(1, {}, 0), BackupServer::kBadPath},
        {"another block", BackupServer::kBackup, Job(1, {0x02, 0x00, 0x00, 0x08, 0, 0, 0, 0}), BackupServer::kBadPath},
        {"more units than the block", BackupServer::kBackup, Job(1, PathBlock(u"C:\\x", 9)), BackupServer::kBadPath},
        {"no drive", BackupServer::kBackup, Job(1, PathBlock(u"Q:\\x.vbf")), BackupServer::kBadPath},
        {"a drive alone", BackupServer::kBackup, Job(1, PathBlock(u"C:")), BackupServer::kBadPath},
        {"a folder", BackupServer::kBackup, Job(1, PathBlock(u"C:\\Folder")), BackupServer::kBadPath},
        {"no phone name", BackupServer::kBackup, Job(1, PathBlock(u"C:\\a?b")), BackupServer::kBadPath},
        {"a file there", BackupServer::kBackup, Job(1, PathBlock(u"C:\\taken.vbf")), BackupServer::kFileExists},
        {"no type registered", BackupServer::kBackup, Job(0x100, PathBlock(u"C:\\new.vbf")), BackupServer::kNothingRegistered},
        {"no file", BackupServer::kRestore, Job(1, PathBlock(u"C:\\none.vbf")), BackupServer::kNoFile},
        {"a folder to restore", BackupServer::kRestore, Job(1, PathBlock(u"C:\\Folder")), BackupServer::kNoFile},
        {"another file", BackupServer::kRestore, Job(1, PathBlock(u"C:\\taken.vbf")), BackupServer::kNotABackup},
        {"another form", BackupServer::kRestore, Job(1, PathBlock(u"C:\\bad.vbf")), BackupServer::kNotABackup},
        {"a type cut short", BackupServer::kRestore, Job(1, PathBlock(u"C:\\short.vbf")), BackupServer::kNotABackup},
        {"a type twice", BackupServer::kRestore, Job(1, PathBlock(u"C:\\twice.vbf")), BackupServer::kNotABackup},
        {"bytes after the types", BackupServer::kRestore, Job(1, PathBlock(u"C:\\tail.vbf")), BackupServer::kNotABackup},
    };
    const auto before = Server().Current();
    for (const Case& c : cases)
        EXPECT_EQ(Status(c.request, c.body), c.status) << c.what;
    EXPECT_EQ(Server().Current(), before);
    EXPECT_EQ(files->Find(u"C:\\new.vbf"), nullptr);

    BackupServer withoutFiles({}, BackupServer::kDefaultVersion, nullptr);
    EXPECT_EQ(withoutFiles.Handle(Request(BackupServer::kResource, BackupServer::kBackup, Job(1, PathBlock(u"C:\\x"))))[0][10],
              BackupServer::kNoFileStore);
}

TEST_F(PhoneBackupServer, ARestoreTakesTheRegisteredTypesOfItsMaskFromTheFile)
{
    ASSERT_EQ(Status(BackupServer::kBackup, Job(0xFF, PathBlock(u"C:\\b.vbf"))), 0);
    Server().Current().data = {{0x02, Bytes({'o', 'l', 'd'})}, {0x08, Bytes({'k'})}};
    EXPECT_EQ(Ask(BackupServer::kRestore, Job(0x0B, PathBlock(u"C:\\b.vbf"))), Bytes({0x00, 0x00, 0x00, 0x03}));
    // 0x01 and 0x02 and 0x08 came from the file (0x02 and 0x08 without data); 0x20 was not asked.
    EXPECT_EQ(Server().Current().data, (std::map<DWORD, std::vector<BYTE>>{{0x01, Bytes({'s'})}}));
}

TEST_F(PhoneBackupServer, ABackupOrRestoreIsAnsweredWhenTheServerIsDone)
{
    Server().Current().answerDelayMs = 3000;
    router.Accept(Request(BackupServer::kResource, BackupServer::kGetRegisteredTypes, {0x00, 0x00}));
    EXPECT_TRUE(router.Emit(0));  // at once
    router.Accept(Request(BackupServer::kResource, BackupServer::kBackup, Job(1, PathBlock(u"C:\\b.vbf"))));
    EXPECT_NE(files->Find(u"C:\\b.vbf"), nullptr);
    EXPECT_FALSE(router.Emit(2999));
    EXPECT_TRUE(router.Emit(1));
    router.Accept(Request(BackupServer::kResource, BackupServer::kRestore, Job(1, PathBlock(u"C:\\b.vbf"))));
    EXPECT_FALSE(router.Emit(2999));
    EXPECT_TRUE(router.Emit(1));

    Server().ForceStatus(BackupServer::kBackup, 22);
    EXPECT_EQ(Status(BackupServer::kBackup, Job(1, PathBlock(u"C:\\c.vbf"))), 22);
    EXPECT_EQ(files->Find(u"C:\\c.vbf"), nullptr);
}

TEST(PhoneIssServer, TheImportTakesTheSettingsFilesOrLogsWhyNot)
{
    auto files = std::make_shared<phone::FileStore>();
    phone::IssServer server({}, phone::IssServer::kDefaultVersion, files);
    const Frame import = Request(phone::IssServer::kResource, phone::IssServer::kImportVariantDefaults, {});
    const auto status = [&] {
        const std::vector<Frame> replies = server.Handle(import);
        EXPECT_EQ(replies.size(), 1u);
        EXPECT_EQ(Frame(replies[0].begin() + 9, replies[0].end()), Bytes({0x05, replies[0][10], 0, 0, 0}));
        return replies[0][10];
    };
    EXPECT_EQ(status(), 0);  // nothing to import
    files->AddFile(u"C:\\predefhiddenfolder\\predefisasettings\\a.wbxml", {0x01});
    files->AddFile(u"C:\\predefhiddenfolder\\predefisasettings\\b.WBXML", {0x02});
    files->AddFile(u"C:\\predefhiddenfolder\\predefisasettings\\c.txt", {'?'});
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(server.Current().imported, (std::vector<std::u16string>{u"a.wbxml", u"b.WBXML"}));

    files->AddFile(u"C:\\predefhiddenfolder\\predefisasettings\\d.wbxml", {});
    files->AddFile(u"C:\\predefhiddenfolder\\predefisasettings\\e.wbxml", {0x04});
    EXPECT_EQ(status(), phone::IssServer::kImportFailed);
    EXPECT_EQ(server.Current().imported, (std::vector<std::u16string>{u"a.wbxml", u"b.WBXML"}));
    const phone::FileStore::Entry* log = files->Find(phone::IssServer::kImportLog);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(std::string(log->content.begin(), log->content.end()),
              "ISM: C:\\predefhiddenfolder\\predefisasettings\\d.wbxml: the file is empty\r\n"
              "ISM: C:\\predefhiddenfolder\\predefisasettings\\e.wbxml: no WBXML document (first byte 0x04)\r\n");

    EXPECT_EQ(server.Handle(Request(phone::IssServer::kResource, 0x06, {}))[0][9], phone::kCommonMessage);
}

TEST(PhoneProfileOfBackups, TheBackupAndVariantSectionsRoundTrip)
{
    phone::Profile profile = phone::Profile::Demo();
    auto& backup = profile.Section<phone::BackupServerSection>().state;
    backup.answerDelayMs = 1500;
    backup.data[0x400] = Bytes({0x00, 0xFF});
    profile.Section<phone::IssSection>().state.imported = {u"operator.wbxml", u"\u00e9.wbxml"};
    std::string xml, error;
    ASSERT_TRUE(phone::FormatProfile(profile, xml, error)) << error;
    EXPECT_NE(xml.find("<BackupServer AnswerDelayMs=\"1500\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Data Type=\"0x400\" Bytes=\"00FF\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Imported Name=\"operator.wbxml\"/>"), std::string::npos) << xml;
    phone::Profile parsed;
    ASSERT_TRUE(phone::ParseProfile(xml, parsed, error)) << error;
    EXPECT_EQ(parsed, profile);

    // The phone's state is the profile's, and comes back as it changed.
    const phone::ProfiledPhone made = phone::MakePhone(profile);
    auto& router = dynamic_cast<phone::Phone&>(*made.phone);
    auto& server = dynamic_cast<BackupServer&>(*router.FindServer(BackupServer::kResource));
    EXPECT_EQ(server.Current(), backup);
    server.Current().data.erase(0x400);
    backup.data.erase(0x400);
    EXPECT_EQ(phone::CurrentProfile(made), profile);

    for (const char* refused : {"<BackupServer><Data Type=\"0x3\" Bytes=\"00\"/></BackupServer>",
                                "<BackupServer><Data Type=\"0x1\"/><Data Type=\"0x1\"/></BackupServer>",
                                "<BackupServer><Type Field1=\"1\"/></BackupServer>", "<BackupServer><Other/></BackupServer>",
                                "<VariantSettings><Imported/></VariantSettings>"}) {
        phone::Profile ignored;
        EXPECT_FALSE(phone::ParseProfile(std::string("<PhoneProfile Version=\"1\">") + refused + "</PhoneProfile>", ignored, error))
            << refused;
    }
}

}  // namespace
