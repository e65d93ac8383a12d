// The File2 service against a scripted file server: the CRC of a path, which closes what it
// opened on every road, the conversions, and the tests of ids and paths.
#include <gtest/gtest.h>

#include "support/files_phone.h"
#include "kxapi/olk.h"
#include "vorn/vornminfile2.h"

namespace {

using namespace files_test;

const Bytes kOpened = Reply(0x73, Hex("00 00 00 00 00 07"));
const Bytes kCrc = Reply(0x67, Hex("00 00 A6 35"));
const Bytes kClosed = Reply(0x75, Hex("00 00"));
const Bytes kCloseOfHandle7 = Hex("74 00 00 00 00 00 07");

class File2Service : public ScriptedFilePhone {
protected:
    File2Service() { EXPECT_EQ(file2.SetIKvtConnection(Kvt()), 0); }

    CVornMinFile2 file2{nullptr};
};

TEST_F(File2Service, TheCrcOfAPathOpensAsksAndCloses)
{
    server->Script({kOpened, kCrc, kClosed});
    WORD crc = 0;
    ASSERT_EQ(file2.VornFile2GetCRC(u"C:\\x.jpg", &crc), 0) << file2.GetErrorText();
    EXPECT_EQ(crc, 0xA635);
    const std::vector<Bytes> sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(Bytes(sent[0].begin(), sent[0].begin() + 3), Hex("72 00 01"));  // modes 0 and 1
    EXPECT_EQ(sent[1], Hex("66 00 00 00 00 00 07"));
    EXPECT_EQ(sent[2], kCloseOfHandle7);
}

TEST_F(File2Service, TheFileIsClosedOnEveryRoad)
{
    const BYTE kNoSuchFile = 6;
    struct Case {
        const char* name;
        std::vector<Bytes> replies;
        LONG result;
        LONG code;
        std::string textEnd;
        bool closed;
    };
    const Case cases[] = {
        {"the server refuses the open", {Reply(0x73, Hex("06"))}, VornStatus::General, VornStatus::General,
         "CVornMinFile2::VornFile2GetCRC, File Server error;SRV_109=0x6|VORN=0x80041001|", false},
        {"the server refuses the CRC", {kOpened, Reply(0x67, {kNoSuchFile}), kClosed}, VornStatus::General, VornStatus::General,
         "'File Server status(0x6)!=FILE2_OK - No such a file or directory';MSG=0x80041001|"
         "CVornMinFile2::VornFile2GetCRC, File Server error;SRV_109=0x6|VORN=0x80041001|",
         true},
        {"the CRC's reply never comes", {kOpened, Reply(0x11, Hex("00 00 A6 35")), kClosed}, VornStatus::TravFailed, olk::kTimeout,
         "CMsgMinFile2::MsgMinFile2CRCCalculation,SendTravMsg;TRAV=0x8400940b|"
         "CVornMinFile2::VornFile2GetCRC, Unable to close file in phone;VORN=0x80041009|",
         true},
        {"the CRC's reply is cut short", {kOpened, Reply(0x67, Hex("00 00 A6")), kClosed}, VornStatus::TravFailed,
         TravStatus::TooShortBuffer,
         "'Reply shorter than its fields claim';MSG=0x80042003|CVornMinFile2::VornFile2GetCRC, Unable to close file in phone;VORN=0x80041009|",
         true},
        {"the server refuses the close", {kOpened, kCrc, Reply(0x75, Hex("02 00"))}, VornStatus::General, VornStatus::General,
         "CVornMinFile2::VornFile2GetCRC, File Server error;SRV_109=0x2|VORN=0x80041001|", true},
        {"the CRC and the close both fail", {kOpened, Reply(0x67, {kNoSuchFile}), Reply(0x75, Hex("02 00"))}, VornStatus::General,
         VornStatus::General, "SRV_109=0x6|VORN=0x80041001|CVornMinFile2::VornFile2GetCRC, File Server error;SRV_109=0x2|VORN=0x80041001|",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->Script(c.replies);
        const std::size_t before = Sent().size();
        WORD crc = 0x1234;
        file2.Clear();
        EXPECT_EQ(file2.VornFile2GetCRC(u"C:\\x.jpg", &crc), c.result);
        EXPECT_EQ(file2.GetErrorCode(), c.code);
        EXPECT_TRUE(std::string(file2.GetErrorText()).ends_with(c.textEnd)) << file2.GetErrorText();
        const std::vector<Bytes> sent = Sent();
        EXPECT_EQ(sent.size() - before, c.closed ? 3u : 1u);
        if (c.closed) {
            EXPECT_EQ(sent.back(), kCloseOfHandle7);
        }
    }
    WORD crc = 0;
    EXPECT_EQ(file2.VornFile2GetCRC(nullptr, &crc), E_POINTER);
    EXPECT_STREQ(file2.GetErrorText(), "CVornMinFile2::VornFile2GetCRC,NULL passed;VORN=0x80004003|");
}

TEST_F(File2Service, IdsAndPathsOfFile2AreToldApart)
{
    const std::pair<const char16_t*, BYTE> paths[] = {{u"C:\\Images", 1}, {u"d:/x", 1},  {u"Images\\x.jpg", 0}, {u":\\x", 0},
                                                      {u"C:x", 0},        {u"", 0},      {u"1:\\x", 0}};
    for (const auto& [path, expected] : paths) {
        BYTE isFile2 = 0xEE;
        EXPECT_EQ(file2.IsFile2Path(path, &isFile2), 0);
        EXPECT_EQ(isFile2, expected) << std::string(path, path + std::char_traits<char16_t>::length(path));
    }
    BYTE isFile2 = 0;
    EXPECT_EQ(file2.IsFile2Path(nullptr, &isFile2), E_POINTER);
    EXPECT_STREQ(file2.GetErrorText(), "CVornMinFile2::IsFile2Path,NULL passed;VORN=0x80004003|");

    EXPECT_TRUE(CVornMinFile2::IsFile2ItemId(0x10000000));
    EXPECT_TRUE(CVornMinFile2::IsFile2ItemId(0xF0000000));
    EXPECT_FALSE(CVornMinFile2::IsFile2ItemId(0x0FFFFFFF));
    EXPECT_FALSE(CVornMinFile2::IsFile2ItemId(0x00010001));
}

TEST_F(File2Service, TheConversionsRefuseWhatIsNotFile2AndPassTheServersStatusOn)
{
    std::unique_ptr<WCHAR16[]> path;
    EXPECT_EQ(file2.VornFile2GetPathFromItemId(0x00010001, path), E_INVALIDARG);
    EXPECT_STREQ(file2.GetErrorText(), "CVornMinFile2::VornFile2GetPathFromItemId, Not FIM ID;VORN=0x80070057|");
    ASSERT_TRUE(path);  // the caller's buffer, all zero
    EXPECT_EQ(path[0], 0);
    EXPECT_EQ(path[CVornMinFile2::kPathCharacters - 1], 0);

    DWORD id = 0;
    EXPECT_EQ(file2.VornFile2GetItemIdFromPath(u"Images\\x.jpg", &id), E_INVALIDARG);
    EXPECT_STREQ(file2.GetErrorText(), "CVornMinFile2::VornFile2GetItemIdFromPath, Not FIM Path;VORN=0x80070057|");
    EXPECT_EQ(file2.VornFile2GetItemIdFromPath(nullptr, &id), E_POINTER);
    EXPECT_TRUE(Sent().empty());

    const std::u16string longest(259, u'p');
    server->Script({Reply(0x85, Concat({Hex("00 00 01 03"), Units(longest)})), Reply(0x85, Concat({Hex("00 00 01 04"), Units(longest), Units(u"p")})),
                    Reply(0x85, Hex("06")), Reply(0x83, Hex("00 00 10 00 00 09")), Reply(0x83, Hex("06"))});
    ASSERT_EQ(file2.VornFile2GetPathFromItemId(0x10000009, path), 0) << file2.GetErrorText();
    EXPECT_EQ(std::u16string(path.get()), longest);
    EXPECT_EQ(file2.VornFile2GetPathFromItemId(0x10000009, path), VornStatus::TravFailed);  // 260 do not fit
    EXPECT_TRUE(std::string(file2.GetErrorText()).ends_with("CVornMinFile2::VornFile2GetPathFromItemId, error in msg sending;VORN=0x80041009|"));
    EXPECT_EQ(path[0], 0);
    EXPECT_EQ(file2.VornFile2GetPathFromItemId(0x10000009, path), VornStatus::General);
    EXPECT_TRUE(std::string(file2.GetErrorText()).ends_with("CVornMinFile2::VornFile2GetPathFromItemId, File Server error;SRV_109=0x6|VORN=0x80041001|"));
    ASSERT_EQ(file2.VornFile2GetItemIdFromPath(u"C:\\x", &id), 0);
    EXPECT_EQ(id, 0x10000009u);
    EXPECT_EQ(file2.VornFile2GetItemIdFromPath(u"C:\\x", &id), VornStatus::General);
    EXPECT_EQ(file2.GetErrorCode(), VornStatus::General);
    EXPECT_TRUE(std::string(file2.GetErrorText()).ends_with("CVornMinFile2::VornFile2GetItemIdFromPath, File Server error;SRV_109=0x6|VORN=0x80041001|"));

    router->InjectFault(phone::Fault::Silence());
    EXPECT_EQ(file2.VornFile2GetItemIdFromPath(u"C:\\x", &id), VornStatus::TravFailed);
    EXPECT_TRUE(std::string(file2.GetErrorText()).ends_with("CVornMinFile2::VornFile2GetItemIdFromPath, error in msg sending;VORN=0x80041009|"));
}

}  // namespace
