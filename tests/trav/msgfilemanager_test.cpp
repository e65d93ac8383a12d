// The FMAN file-manager messages against a scripted file server: the request frames, the
// header reply with its sub-blocks, the id lists, and every reply that claims more than it holds.
#include <gtest/gtest.h>

#include <functional>

#include "support/files_phone.h"
#include "kxapi/olk.h"
#include "trav/msgfilemanager.h"

namespace {

using namespace files_test;

constexpr const char* kCutShort = "'Reply shorter than its fields claim';MSG=0x80042003|";

// The fixed part of a header: the name, 2024-07-14 18:30:02, the numbers and the flags; the
// bytes the reader skips are 0xEE.
Bytes FixedPart(std::u16string_view name)
{
    Bytes fixed = Units(name);
    fixed.resize(200, 0);
    return Concat({fixed, Hex("07 E8 07 0E 12 1E 02 EE 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 00 01 00 02 00 01 EE EE EE")});
}

Bytes SubBlock(DWORD type, const Bytes& payload) { return Concat({U32(8 + static_cast<DWORD>(payload.size())), U32(type), payload}); }

// The header reply; its length field counts the fixed part and the sub-blocks unless given.
Bytes HeaderReply(const Bytes& fixed, std::initializer_list<Bytes> subBlocks = {}, std::optional<DWORD> length = {})
{
    Bytes header = fixed;
    for (const Bytes& block : subBlocks)
        header.insert(header.end(), block.begin(), block.end());
    return Reply(0x15, Concat({{0x01, 0x00}, U32(length.value_or(static_cast<DWORD>(header.size()))), header}));
}

const Bytes kExtPayload = Hex("01 00 A1 A2 A3 A4 B0 01 B0 02 B0 03 B0 04 EE EE C0 00 00 01 C0 00 00 02 C0 00 00 03 "
                              "C0 00 00 04 07 E7 0C 1F 17 3B 3A EE");
const Bytes kJavaPayload = Hex("11 12 13 05 14 15 16 17");

Bytes IdList(BYTE id, std::initializer_list<DWORD> ids)
{
    Bytes fields = Concat({{0x01, 0x00}, U32(static_cast<DWORD>(ids.size()))});
    for (DWORD entry : ids)
        fields = Concat({fields, U32(entry)});
    return Reply(id, fields);
}

std::vector<DWORD> Ids(const CItemList& list)
{
    std::vector<DWORD> ids;
    for (WORD i = 0; i < list.GetCount(); ++i)
        ids.push_back(list.At(i));
    return ids;
}

// The messages, with the response record in reach.
class FileManager : public CMsgFileManager {
public:
    FileManager() : CMsgBase(nullptr), CMsgFileManager(nullptr) {}
    using CMsgBase::m_pResponseTravMsg;
};

class FileManagerMessages : public ScriptedFilePhone {
protected:
    FileManagerMessages() { EXPECT_EQ(fm.SetIKvtConnection(Kvt()), 0); }

    // Reads the header of file 3 from `reply`.
    LONG ReadHeader(const Bytes& reply, CFileHeaderRecord& record)
    {
        server->Script({reply});
        return fm.MsgGetHeader(record);
    }

    FileManager fm;
};

TEST_F(FileManagerMessages, TheRequestFrames)
{
    server->Script({HeaderReply(FixedPart(u"x")), IdList(0x39, {3, 1}), IdList(0x31, {})});
    CFileHeaderRecord record(0x00010003);
    ASSERT_EQ(fm.MsgGetHeader(record), 0) << fm.GetErrorText();
    CItemList path;
    ASSERT_EQ(fm.MsgQueryFolderPath(0x00010003, path), 0) << fm.GetErrorText();
    CItemList found;
    ASSERT_EQ(fm.MsgSearchForMatchingFiles(0x00010001, u"x.jpg", found), 0) << fm.GetErrorText();

    Bytes name = Units(u"x.jpg");
    name.resize(200, 0);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{Hex("14 00 00 00 01 00 03"), Hex("38 00 00 00 01 00 03"),
                                          Concat({Hex("30 00 00 00 01 00 01 01 00 01 00 00 00 00 00"), name})}));
    const std::vector<phone::Frame> frames = server->Requests();
    EXPECT_EQ(frames[0][phone::offset::kResource], 0x6D);
    EXPECT_EQ(frames[2].size(), 8u + 216u);
    EXPECT_EQ(server->RequestData()[1][0], 1);  // each request its own UTID
}

TEST_F(FileManagerMessages, TheFixedPartOfAHeader)
{
    CFileHeaderRecord record(3);
    ASSERT_EQ(ReadHeader(HeaderReply(FixedPart(u"Holiday.jpg")), record), 0) << fm.GetErrorText();
    EXPECT_EQ(std::u16string(record.GetName()), u"Holiday.jpg");
    const CDateTime& time = record.GetDateTime();
    EXPECT_EQ((std::vector<int>{time.GetYear(), time.GetMonth(), time.GetDay(), time.GetHour(), time.GetMinute(), time.GetSecond()}),
              (std::vector<int>{2024, 7, 14, 18, 30, 2}));
    EXPECT_EQ(record.GetDword1(), 0x11223344u);
    EXPECT_EQ(record.GetWord1(), 0x5566);
    EXPECT_EQ(record.GetWord2(), 0x7788);
    EXPECT_EQ(record.GetDword2(), 0x99AABBCCu);
    EXPECT_EQ(record.GetDword3(), 0xDDEEFF00u);
    EXPECT_EQ((std::vector<bool>{record.GetFlag(1), record.GetFlag(2), record.GetFlag(3), record.GetFlag(4), record.GetFlag(5)}),
              (std::vector<bool>{true, false, true, false, true}));
    EXPECT_FALSE(record.IsExtHeaderValid());
    EXPECT_FALSE(record.IsJavaHeaderValid());
    EXPECT_EQ(record.GetItemList().GetCount(), 0);

    // A name of all 100 characters has no terminator: it ends at its field, whose end the
    // reader clears in the reply.
    const std::u16string full(100, u'n');
    ASSERT_EQ(ReadHeader(HeaderReply(FixedPart(full)), record), 0);
    EXPECT_EQ(std::u16string(record.GetName()), full);
    EXPECT_EQ(fm.m_pResponseTravMsg->abyData[208], 0);
    EXPECT_EQ(fm.m_pResponseTravMsg->abyData[209], 0);
    EXPECT_EQ(record.GetDateTime().GetYear(), 2024);

    // A header length of 0 leaves the record as it was.
    CFileHeaderRecord untouched(3);
    ASSERT_EQ(ReadHeader(Reply(0x15, Hex("01 00 00 00 00 00")), untouched), 0);
    EXPECT_EQ(untouched.GetName(), nullptr);
    EXPECT_EQ(untouched.GetDword2(), 0xFFFFFFFFu);
}

TEST_F(FileManagerMessages, TheSubBlocksOfAHeader)
{
    CFileHeaderRecord ext(3);
    ASSERT_EQ(ReadHeader(HeaderReply(FixedPart(u"a"), {SubBlock(2, kExtPayload)}), ext), 0) << fm.GetErrorText();
    ASSERT_TRUE(ext.IsExtHeaderValid());
    const CExtHeader& e = ext.GetExtHeader();
    EXPECT_TRUE(e.GetFlag1());
    EXPECT_FALSE(e.GetFlag2());
    EXPECT_EQ((std::vector<DWORD>{e.GetByte(1), e.GetByte(4), e.GetWord(1), e.GetWord(4), e.GetDword(1), e.GetDword(4)}),
              (std::vector<DWORD>{0xA1, 0xA4, 0xB001, 0xB004, 0xC0000001, 0xC0000004}));
    EXPECT_EQ((std::vector<int>{e.GetDateTime().GetYear(), e.GetDateTime().GetMonth(), e.GetDateTime().GetSecond()}),
              (std::vector<int>{2023, 12, 58}));
    EXPECT_FALSE(ext.IsJavaHeaderValid());

    CFileHeaderRecord java(3);
    ASSERT_EQ(ReadHeader(HeaderReply(FixedPart(u"a"), {SubBlock(4, kJavaPayload)}), java), 0) << fm.GetErrorText();
    ASSERT_TRUE(java.IsJavaHeaderValid());
    const CJavaHeader& j = java.GetJavaHeader();
    EXPECT_EQ((std::vector<int>{j.GetByte(1), j.GetByte(2), j.GetByte(3), j.GetByte(4), j.GetByte(7)}),
              (std::vector<int>{0x11, 0x12, 0x13, 0x14, 0x17}));
    EXPECT_TRUE(j.GetFlag());

    // Any other first type is a list of ids; a second sub-block of type 3, which follows the
    // first (at 288 after an extended header), replaces it; one of another type is ignored.
    const Bytes three = Concat({U32(1), U32(2), U32(3)});
    const Bytes ten = Concat({U32(10), U32(11), U32(12), U32(13), U32(14), U32(15), U32(16), U32(17), U32(18), U32(19)});
    struct Case {
        const char* name;
        Bytes reply;
        std::vector<DWORD> ids;
    };
    const Case cases[] = {
        {"type 3", HeaderReply(FixedPart(u"a"), {SubBlock(3, three)}), {1, 2, 3}},
        {"type 7", HeaderReply(FixedPart(u"a"), {SubBlock(7, three)}), {1, 2, 3}},
        {"an empty list", HeaderReply(FixedPart(u"a"), {SubBlock(3, {})}), {}},
        {"a second list at 288", HeaderReply(FixedPart(u"a"), {SubBlock(3, ten), SubBlock(3, Concat({U32(8), U32(9)}))}), {8, 9}},
        {"a second list after a short first", HeaderReply(FixedPart(u"a"), {SubBlock(4, kJavaPayload), SubBlock(3, U32(5))}), {5}},
        {"a second block of another type", HeaderReply(FixedPart(u"a"), {SubBlock(3, three), SubBlock(2, kExtPayload)}), {1, 2, 3}},
        {"a rest too short for a second block", HeaderReply(FixedPart(u"a"), {SubBlock(3, three), Hex("00 00 00")}), {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFileHeaderRecord record(3);
        ASSERT_EQ(ReadHeader(c.reply, record), 0) << fm.GetErrorText();
        EXPECT_EQ(Ids(record.GetItemList()), c.ids);
    }
    const Bytes second = HeaderReply(FixedPart(u"a"), {SubBlock(3, ten), SubBlock(3, {})});
    EXPECT_EQ(Bytes(second.begin() + 288, second.begin() + 296), Hex("00 00 00 08 00 00 00 03"));  // at 288 after an extended header
}

// Every length a header reply carries is bounded by the header, and the header by the reply:
// a reply that claims more is refused and the record keeps what it had.
TEST_F(FileManagerMessages, AHeaderThatClaimsMoreThanItHoldsIsRefused)
{
    const Bytes fixed = FixedPart(u"a");
    struct Case {
        const char* name;
        Bytes reply;
    };
    const Case cases[] = {
        {"no header length", Reply(0x15, Hex("01 00 00 00"))},
        {"a length past the reply", HeaderReply(fixed, {}, 233)},
        {"a length short of the fixed part", HeaderReply(Bytes(100, 0), {}, 100)},
        {"a length that wraps", HeaderReply(fixed, {}, 0xFFFFFFFF)},
        {"a sub-block shorter than its head", HeaderReply(fixed, {Hex("00 00 00 04 00 00 00 03")})},
        {"a sub-block past the header", HeaderReply(fixed, {Concat({U32(0x10), U32(3), U32(1)})})},
        {"a sub-block that wraps the rest", HeaderReply(fixed, {Concat({U32(0xFFFFFFF8), U32(3)})})},
        {"an extended header cut short", HeaderReply(fixed, {SubBlock(2, Bytes(kExtPayload.begin(), kExtPayload.end() - 1))})},
        {"a Java header cut short", HeaderReply(fixed, {SubBlock(4, Hex("11 12 13"))})},
        {"a second list past the header", HeaderReply(fixed, {SubBlock(4, kJavaPayload), Concat({U32(0x20), U32(3), U32(1)})})},
        {"a second list shorter than its head", HeaderReply(fixed, {SubBlock(4, kJavaPayload), Concat({U32(4), U32(3)})})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFileHeaderRecord record(3);
        EXPECT_EQ(ReadHeader(c.reply, record), TravStatus::TooShortBuffer);
        EXPECT_EQ(fm.GetErrorCode(), TravStatus::TooShortBuffer);
        EXPECT_EQ(std::string(fm.GetErrorText()), std::string("CMsgFileManager::MsgGetHeader,") + kCutShort);
        EXPECT_EQ(record.GetName(), nullptr);
        EXPECT_EQ(record.GetItemList().GetCount(), 0);
        EXPECT_FALSE(record.IsJavaHeaderValid());
    }
}

TEST_F(FileManagerMessages, AnFmanStatusFailsWithItsTextAndLeavesNoSuccessCode)
{
    CFileHeaderRecord record(3);
    ASSERT_EQ(ReadHeader(Reply(0x15, Hex("02 00 00 00 00 00")), record), TravStatus::NoMessage);
    EXPECT_EQ(fm.GetErrorCode(), TravStatus::NoMessage);  // never the positive status byte
    EXPECT_STREQ(fm.GetErrorText(),
                 "CMsgFileManager::MsgGetHeader,'FMAN status(0x2)!=FMAN_OK - If the specified file does not exist';MSG=0x80042006|");
    server->Script({Reply(0x39, Hex("17 00"))});
    CItemList list;
    EXPECT_EQ(fm.MsgQueryFolderPath(3, list), TravStatus::NoMessage);
    EXPECT_STREQ(fm.GetErrorText(),
                 "CMsgFileManager::MsgQueryFolderPath,'FMAN status(0x17)!=FMAN_OK - Unknown Fman status code';MSG=0x80042006|");
    server->Script({Reply(0x31, Hex("0D 00"))});
    EXPECT_EQ(fm.MsgSearchForMatchingFiles(1, u"a", list), TravStatus::NoMessage);
    EXPECT_STREQ(fm.GetErrorText(),
                 "CMsgFileManager::MsgSearchForMatchingFiles,'FMAN status(0xd)!=FMAN_OK - If the file is locked';MSG=0x80042006|");
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(FileManagerMessages, TheFolderPathList)
{
    CItemList list;
    server->Script({IdList(0x39, {0x00010003, 0x00010002, 0x00010001})});
    ASSERT_EQ(fm.MsgQueryFolderPath(0x00010003, list), 0);
    EXPECT_EQ(Ids(list), (std::vector<DWORD>{0x00010003, 0x00010002, 0x00010001}));

    struct Case {
        const char* name;
        Bytes reply;
        LONG result;
        std::string text;
    };
    const Case cases[] = {
        {"an empty path", IdList(0x39, {}), TravStatus::NoMessage,
         "CMsgFileManager::MsgQueryFolderPath,'The replied folder path is empty.';MSG=0x80042006|"},
        {"a count past the reply", Reply(0x39, Concat({{0x01, 0x00}, U32(2), U32(1)})), TravStatus::TooShortBuffer,
         std::string("CMsgFileManager::MsgQueryFolderPath,") + kCutShort},
        {"a count above 16 bits", Reply(0x39, Concat({{0x01, 0x00}, U32(0x10001), U32(1)})), TravStatus::TooShortBuffer,
         "CMsgFileManager::MsgQueryFolderPath,'Too many folder id's returned (65537) it is only possible to handle (65535) "
         "folder id's.';MSG=0x80042003|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CItemList empty;
        server->Script({c.reply});
        EXPECT_EQ(fm.MsgQueryFolderPath(3, empty), c.result);
        EXPECT_EQ(fm.GetErrorCode(), c.result);
        EXPECT_EQ(fm.GetErrorText(), c.text);
        EXPECT_EQ(empty.GetCount(), 0);
    }
    // A list that holds the entries already does not grow.
    server->Script({IdList(0x39, {1, 2})});
    EXPECT_EQ(fm.MsgQueryFolderPath(3, list), TravStatus::NoMessage);
    EXPECT_STREQ(fm.GetErrorText(), "CMsgFileManager::MsgQueryFolderPath,'Unable to allocate item list for replied folder path.';MSG=0x80042006|");
}

TEST_F(FileManagerMessages, TheSearchAndItsNames)
{
    CItemList list;
    server->Script({IdList(0x31, {0x00010005, 0x00010003})});
    ASSERT_EQ(fm.MsgSearchForMatchingFiles(0x00010001, std::u16string(99, u'n').c_str(), list), 0) << fm.GetErrorText();
    EXPECT_EQ(Ids(list), (std::vector<DWORD>{0x00010005, 0x00010003}));
    EXPECT_EQ(Sent().back().size() + 1, 216u);
    EXPECT_EQ(Sent().back()[15 + 198], 0);  // the terminator fills the field's last unit

    struct Case {
        const char* name;
        std::optional<std::u16string> searched;
        std::string text;
    };
    const Case refused[] = {
        {"no name", std::nullopt, "'Invalid parameter. The filename pointer is a null pointer.'"},
        {"an empty name", u"", "'Invalid parameter. The filename is empty.'"},
        {"100 characters", std::u16string(100, u'n'), "'Invalid parameter. Length of search name > 100 characters.'"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const std::size_t before = Sent().size();
        EXPECT_EQ(fm.MsgSearchForMatchingFiles(1, c.searched ? c.searched->c_str() : nullptr, list), TravStatus::InvalidKeyValue);
        EXPECT_EQ(fm.GetErrorCode(), TravStatus::InvalidKeyValue);
        EXPECT_EQ(fm.GetErrorText(), "CMsgFileManager::CreateMsgSearchForMatchingFiles," + c.text + ";MSG=0x8004200a|");
        EXPECT_EQ(Sent().size(), before);
    }

    // No match leaves the list as it was; a count the list cannot take, or the reply does
    // not hold, is refused.
    CItemList kept(1);
    server->Script({IdList(0x31, {})});
    ASSERT_EQ(fm.MsgSearchForMatchingFiles(1, u"a", kept), 0);
    EXPECT_EQ(kept.GetCount(), 1);
    server->Script({Reply(0x31, Concat({{0x01, 0x00}, U32(65536)}))});
    EXPECT_EQ(fm.MsgSearchForMatchingFiles(1, u"a", kept), TravStatus::TooShortBuffer);
    EXPECT_STREQ(fm.GetErrorText(), "CMsgFileManager::MsgSearchForMatchingFiles,'Too many files id's returned (65536) it is only "
                                    "possible to handle (65535) file id's.';MSG=0x80042003|");
    server->Script({Reply(0x31, Concat({{0x01, 0x00}, U32(65535), U32(1)}))});
    EXPECT_EQ(fm.MsgSearchForMatchingFiles(1, u"a", kept), TravStatus::TooShortBuffer);
    EXPECT_EQ(fm.GetErrorText(), std::string("CMsgFileManager::MsgSearchForMatchingFiles,") + kCutShort);
    server->Script({IdList(0x31, {7})});
    EXPECT_EQ(fm.MsgSearchForMatchingFiles(1, u"a", kept), TravStatus::TooShortBuffer);
    EXPECT_STREQ(fm.GetErrorText(), "CMsgFileManager::MsgSearchForMatchingFiles,'Unable to allocate item list for replied file path "
                                    "list.';MSG=0x80042003|");
    EXPECT_EQ(kept.GetCount(), 1);
}

struct Call {
    const char* name;
    Bytes golden;
    std::function<LONG(CMsgFileManager&)> call;
};

std::vector<Call> GoldenCalls()
{
    return {
        {"MsgGetHeader", HeaderReply(FixedPart(u"a"), {SubBlock(2, kExtPayload), SubBlock(3, U32(4))}),
         [](CMsgFileManager& fm) {
             CFileHeaderRecord record(3);
             return fm.MsgGetHeader(record);
         }},
        {"MsgGetHeader", HeaderReply(FixedPart(u"a"), {SubBlock(4, kJavaPayload)}),
         [](CMsgFileManager& fm) {
             CFileHeaderRecord record(3);
             return fm.MsgGetHeader(record);
         }},
        {"MsgQueryFolderPath", IdList(0x39, {3, 2, 1}),
         [](CMsgFileManager& fm) {
             CItemList list;
             return fm.MsgQueryFolderPath(3, list);
         }},
        {"MsgSearchForMatchingFiles", IdList(0x31, {5, 3}),
         [](CMsgFileManager& fm) {
             CItemList list;
             return fm.MsgSearchForMatchingFiles(1, u"x.jpg", list);
         }},
    };
}

TEST_F(FileManagerMessages, EveryPrefixOfEveryGoldenReplyIsRefused)
{
    for (const Call& c : GoldenCalls()) {
        SCOPED_TRACE(c.name);
        for (std::size_t length = 0; length < c.golden.size(); ++length) {
            server->Script({Bytes(c.golden.begin(), c.golden.begin() + static_cast<std::ptrdiff_t>(length))});
            const LONG result = c.call(fm);
            ASSERT_LT(result, 0) << "prefix " << length << " of " << c.golden.size();
            EXPECT_EQ(fm.GetErrorCode(), result);
            EXPECT_NE(std::string(fm.GetErrorText()).find(std::string("CMsgFileManager::") + c.name + ","), std::string::npos)
                << fm.GetErrorText();
        }
        server->Script({c.golden});
        EXPECT_EQ(c.call(fm), 0) << fm.GetErrorText();
    }
}

TEST_F(FileManagerMessages, TheInjectedReplyFaultsOfTheMessageBaseApply)
{
    for (const Call& c : GoldenCalls()) {
        for (const auto& [name, fault] : ReplyFaults()) {
            SCOPED_TRACE(std::string(c.name) + ", " + name);
            server->Script({c.golden});
            router->InjectFault(fault);
            const LONG result = c.call(fm);
            EXPECT_LT(result, 0);
            EXPECT_EQ(fm.GetErrorCode(), result);
            EXPECT_TRUE(std::string(fm.GetErrorText()).ends_with(FormatPiece("CMsgFileManager::%s,'lStatus != TRAV_OK';TRAV=0x%x|", c.name, result)))
                << fm.GetErrorText();
            router->ClearFaults();
        }
    }
    server->Script({IdList(0x39, {3, 1})});
    router->InjectFault(phone::Fault::Silence());
    CItemList list;
    EXPECT_EQ(fm.MsgQueryFolderPath(3, list), olk::kTimeout);
    EXPECT_EQ(list.GetCount(), 0);
}

}  // namespace
