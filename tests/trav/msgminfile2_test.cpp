// The File2 messages against a scripted file server: the request frames, the replies, the
// refusals, and every reply that holds less than its status promises.
#include <gtest/gtest.h>

#include <functional>

#include "support/files_phone.h"
#include "kxapi/olk.h"
#include "trav/msgminfile2.h"

namespace {

using namespace files_test;

class File2Messages : public ScriptedFilePhone {
protected:
    File2Messages() { EXPECT_EQ(file2.SetIKvtConnection(Kvt()), 0); }

    struct GoldenCall {
        const char* operation;
        Bytes golden;
        std::function<LONG()> call;
    };
    // Each operation with the reply it takes whole.
    std::vector<GoldenCall> GoldenCalls();

    CMsgMinFile2 file2{nullptr};
    BYTE status = 0xEE;
    DWORD value = 0;
    WORD crc = 0;
    WCHAR16 path[8] = {};
};

const Bytes kOpenReply = Reply(0x73, Hex("00 00 00 00 00 07"));
const Bytes kCloseReply = Reply(0x75, Hex("00"));
const Bytes kCrcReply = Reply(0x67, Hex("00 00 A6 35"));
const Bytes kIdReply = Reply(0x83, Hex("00 00 10 00 00 03"));
const Bytes kPathReply = Reply(0x85, Concat({Hex("00 00 00 04"), Units(u"C:\\x")}));

std::vector<File2Messages::GoldenCall> File2Messages::GoldenCalls()
{
    return {
        {"MsgMinFile2FileOpen", kOpenReply, [this] { return file2.MsgMinFile2FileOpen(0, 1, u"C:\\a", &value, &status); }},
        {"MsgMinFile2FileClose", kCloseReply, [this] { return file2.MsgMinFile2FileClose(7, &status); }},
        {"MsgMinFile2CRCCalculation", kCrcReply, [this] { return file2.MsgMinFile2CRCCalculation(7, &crc, &status); }},
        {"MsgMinFile2GetItemIdFromPath", kIdReply, [this] { return file2.MsgMinFile2GetItemIdFromPath(u"C:\\a", &value, &status); }},
        {"MsgMinFile2GetPathFromItemId", kPathReply,
         [this] { return file2.MsgMinFile2GetPathFromItemId(0x10000003, path, std::size(path), &status); }},
    };
}

TEST_F(File2Messages, TheRequestFramesAndTheirReplies)
{
    server->Script({kOpenReply, kOpenReply, kCloseReply, kCrcReply, kIdReply, kPathReply});
    DWORD handle = 0;
    ASSERT_EQ(file2.MsgMinFile2FileOpen(0, 1, u"C:\\x.jpg", &handle, &status), 0) << file2.GetErrorText();
    EXPECT_EQ(handle, 7u);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(file2.MsgMinFile2FileOpen(2, 3, u"C:\\x.jpeg", &handle, &status), 0);
    ASSERT_EQ(file2.MsgMinFile2FileClose(5, &status), 0);
    WORD crc = 0;
    ASSERT_EQ(file2.MsgMinFile2CRCCalculation(5, &crc, &status), 0);
    EXPECT_EQ(crc, 0xA635);
    DWORD id = 0;
    ASSERT_EQ(file2.MsgMinFile2GetItemIdFromPath(u"C:\\x", &id, &status), 0);
    EXPECT_EQ(id, 0x10000003u);
    WCHAR16 path[5] = {u'?', u'?', u'?', u'?', u'?'};
    ASSERT_EQ(file2.MsgMinFile2GetPathFromItemId(0x10000003, path, 5, &status), 0);
    EXPECT_EQ(std::u16string(path), u"C:\\x");

    // A path of 8 characters: 18 at 4-5 and 24 data bytes; of 9: 20 and 28, two of them filler.
    EXPECT_EQ(Sent(), (std::vector<Bytes>{Concat({Hex("72 00 01 00 12"), Units(u"C:\\x.jpg"), Hex("00 00")}),
                                          Concat({Hex("72 02 03 00 14"), Units(u"C:\\x.jpeg"), Hex("00 00 00 00")}),
                                          Hex("74 00 00 00 00 00 05"), Hex("66 00 00 00 00 00 05"),
                                          Concat({Hex("82 00 05"), Units(u"C:\\x"), Hex("00 00")}),
                                          Hex("84 00 00 10 00 00 03")}));
    EXPECT_EQ(server->RequestData()[0].size(), 24u);
    EXPECT_EQ(server->RequestData()[1].size(), 28u);
    EXPECT_EQ(server->RequestData()[4].size(), 14u);  // 2 n + 6, not aligned
}

TEST_F(File2Messages, AServerStatusFailsWithItsTextAndReachesTheCaller)
{
    DWORD handle = 0x55;
    server->Script({Reply(0x73, Hex("06 00 00 00 00 00"))});
    EXPECT_EQ(file2.MsgMinFile2FileOpen(0, 1, u"C:\\none", &handle, &status), VornStatus::General);
    EXPECT_EQ(status, 6);
    EXPECT_EQ(handle, 0x55u);
    EXPECT_EQ(file2.GetErrorCode(), VornStatus::General);  // never the status byte
    EXPECT_STREQ(file2.GetErrorText(),
                 "CMsgMinFile2::MsgMinFile2FileOpen,'File Server status(0x6)!=FILE2_OK - No such a file or directory';MSG=0x80041001|");

    const struct {
        Bytes reply;
        std::function<LONG()> call;
        const char* text;
    } cases[] = {
        {Reply(0x67, Hex("02")), [&] { WORD crc = 0; return file2.MsgMinFile2CRCCalculation(1, &crc, &status); },
         "CMsgMinFile2::MsgMinFile2CRCCalculation,'File Server status(0x2)!=FILE2_OK - Not a valid file descriptor';MSG=0x80041001|"},
        {Reply(0x83, Hex("0E")), [&] { DWORD id = 0; return file2.MsgMinFile2GetItemIdFromPath(u"C:\\a", &id, &status); },
         "CMsgMinFile2::MsgMinFile2GetItemIdFromPath,'File Server status(0xe)!=FILE2_OK - Unknown File2 status code';MSG=0x80041001|"},
        {Reply(0x85, Hex("01")), [&] { WCHAR16 path[4]; return file2.MsgMinFile2GetPathFromItemId(0x10000001, path, 4, &status); },
         "CMsgMinFile2::MsgMinFile2GetPathFromItemId,'File Server status(0x1)!=FILE2_OK - Fail';MSG=0x80041001|"},
    };
    for (const auto& c : cases) {
        server->Script({c.reply});
        EXPECT_EQ(c.call(), VornStatus::General);
        EXPECT_STREQ(file2.GetErrorText(), c.text);
        EXPECT_NE(status, 0);
    }

    // The close leaves the judgement to its caller.
    server->Script({Reply(0x75, Hex("02"))});
    file2.Clear();
    EXPECT_EQ(file2.MsgMinFile2FileClose(1, &status), 0);
    EXPECT_EQ(status, 2);
    EXPECT_STREQ(file2.GetErrorText(), "");
}

TEST_F(File2Messages, BadArgumentsAndPathsThatDoNotFitAreRefusedUnsent)
{
    DWORD value = 0;
    WCHAR16 buffer[8];
    const std::u16string longest(255, u'p');
    const std::u16string tooLong(256, u'p');
    const struct {
        const char* name;
        std::function<LONG()> call;
        const char* text;
    } cases[] = {
        {"open without a path", [&] { return file2.MsgMinFile2FileOpen(0, 1, nullptr, &value, &status); },
         "MsgMinFile2FileOpen,NULL passed;TRAV=0x8004200a|"},
        {"open without a status", [&] { return file2.MsgMinFile2FileOpen(0, 1, u"C:\\a", &value, nullptr); },
         "MsgMinFile2FileOpen,NULL passed;TRAV=0x8004200a|"},
        {"open of a path beyond the request",
         [&] { return file2.MsgMinFile2FileOpen(0, 1, std::u16string(16379, u'p').c_str(), &value, &status); },
         "CMsgMinFile2::MsgMinFile2FileOpen,path too long for the request;TRAV=0x8004200a|"},
        {"close without a status", [&] { return file2.MsgMinFile2FileClose(1, nullptr); },
         "CMsgMinFile2::MsgMinFile2FileClose,NULL passed;TRAV=0x8004200a|"},
        {"CRC without its out value", [&] { return file2.MsgMinFile2CRCCalculation(1, nullptr, &status); },
         "CMsgMinFile2::MsgMinFile2CRCCalculation,NULL passed;TRAV=0x8004200a|"},
        {"id of no path", [&] { return file2.MsgMinFile2GetItemIdFromPath(nullptr, &value, &status); },
         "CMsgMinFile2::MsgMinFile2GetItemIdFromPath,NULL passed;TRAV=0x8004200a|"},
        {"id of a path over 255 characters", [&] { return file2.MsgMinFile2GetItemIdFromPath(tooLong.c_str(), &value, &status); },
         "CMsgWapset::PackParam; Error invalid argument (too long string; >255)|"
         "CMsgMinFile2::MsgMinFile2GetItemIdFromPath,path not sent;TRAV=0x8004200a|"},
        {"path into no buffer", [&] { return file2.MsgMinFile2GetPathFromItemId(0x10000001, nullptr, 8, &status); },
         "CMsgMinFile2::MsgMinFile2GetPathFromItemId,NULL passed;TRAV=0x8004200a|"},
        {"path into no room", [&] { return file2.MsgMinFile2GetPathFromItemId(0x10000001, buffer, 0, &status); },
         "CMsgMinFile2::MsgMinFile2GetPathFromItemId,NULL passed;TRAV=0x8004200a|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), TravStatus::InvalidKeyValue);
        EXPECT_EQ(file2.GetErrorCode(), TravStatus::InvalidKeyValue);
        EXPECT_STREQ(file2.GetErrorText(), c.text);
    }
    EXPECT_TRUE(Sent().empty());

    // The longest path each takes is sent.
    server->Script({kIdReply, kOpenReply});
    ASSERT_EQ(file2.MsgMinFile2GetItemIdFromPath(longest.c_str(), &value, &status), 0);
    EXPECT_EQ(Sent().back().size() + 1, 2 * 255 + 6u);
    EXPECT_EQ(Sent().back()[2], 0x00);  // 256 characters with the terminator
    EXPECT_EQ(Sent().back()[1], 0x01);
    ASSERT_EQ(file2.MsgMinFile2FileOpen(0, 1, std::u16string(16378, u'p').c_str(), &value, &status), 0);
    EXPECT_EQ(Sent().back().size() + 1, 32764u);
}

TEST_F(File2Messages, APathLongerThanTheBufferIsRefusedAndTheBufferKept)
{
    WCHAR16 buffer[4] = {u'k', u'e', u'p', 0};
    server->Script({kPathReply});
    EXPECT_EQ(file2.MsgMinFile2GetPathFromItemId(0x10000003, buffer, 4, &status), TravStatus::TooShortBuffer);
    EXPECT_STREQ(file2.GetErrorText(),
                 "CMsgMinFile2::MsgMinFile2GetPathFromItemId,'Path of 4 characters longer than the buffer of 3';MSG=0x80042003|");
    EXPECT_EQ(std::u16string(buffer), u"kep");
    server->Script({Reply(0x85, Hex("00 00 00 00"))});
    ASSERT_EQ(file2.MsgMinFile2GetPathFromItemId(0x10000003, buffer, 1, &status), 0);
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(File2Messages, EveryPrefixOfEveryGoldenReplyIsRefused)
{
    for (const GoldenCall& c : GoldenCalls()) {
        SCOPED_TRACE(c.operation);
        for (std::size_t length = 0; length < c.golden.size(); ++length) {
            server->Script({Bytes(c.golden.begin(), c.golden.begin() + static_cast<std::ptrdiff_t>(length))});
            const LONG result = c.call();
            ASSERT_LT(result, 0) << "prefix " << length << " of " << c.golden.size();
            EXPECT_EQ(file2.GetErrorCode(), result);
            EXPECT_NE(std::string(file2.GetErrorText()), "");
        }
        server->Script({c.golden});
        EXPECT_EQ(c.call(), 0) << file2.GetErrorText();
    }
}

TEST_F(File2Messages, AFailedExchangeIsPassedOnWithTheOperationsPiece)
{
    for (const GoldenCall& c : GoldenCalls()) {
        if (std::string_view(c.operation) == "MsgMinFile2FileClose")
            continue;  // below
        for (const auto& [name, fault] : ReplyFaults()) {
            SCOPED_TRACE(std::string(c.operation) + ", " + name);
            server->Script({c.golden});
            router->InjectFault(fault);
            status = 0xEE;
            const LONG result = c.call();
            EXPECT_LT(result, 0);
            EXPECT_EQ(file2.GetErrorCode(), result);
            EXPECT_EQ(status, 0xEE);  // no status came
            EXPECT_TRUE(std::string(file2.GetErrorText())
                            .ends_with(FormatPiece("CMsgMinFile2::%s,SendTravMsg;TRAV=0x%lx|", c.operation, result)))
                << file2.GetErrorText();
            router->ClearFaults();
        }
    }
    // The close adds no piece of its own.
    router->InjectFault(phone::Fault::Silence());
    EXPECT_EQ(file2.MsgMinFile2FileClose(7, &status), olk::kTimeout);
    EXPECT_TRUE(std::string(file2.GetErrorText()).ends_with(";8400940B|")) << file2.GetErrorText();
}

}  // namespace
