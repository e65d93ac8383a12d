// The settings server's classes: golden frames of the payload size, get and set exchanges,
// the small and large data blocks with Field1 between their id and length, a get answered
// by several replies, the blocks' lower version bound (also through the requests), and
// every prefix of every golden reply refused.
#include "serverapi/errors.h"
#include "serverapi/settings.h"
#include "support/serverapi_golden.h"

namespace {

using namespace isi_test;
using namespace Qel::ServerApi;
using namespace Qel::ServerApi::Settings;

constexpr DWORD kBinary = 0x22;

CSmallData_002_000 Small(std::initializer_list<DWORD> ids, DWORD type, std::initializer_list<DWORD> value)
{
    CSmallData_002_000 block;
    for (const DWORD id : ids)
        block.AddId(id);
    block.SetValueType(type);
    for (const DWORD byte : value)
        block.AddValue(byte);
    return block;
}

CLargeData_002_000 Large(std::initializer_list<DWORD> ids, DWORD type, DWORD first, DWORD last,
                         std::initializer_list<DWORD> segment)
{
    CLargeData_002_000 block;
    for (const DWORD id : ids)
        block.AddField5(id);
    block.SetValueType(type);
    block.SetField3(first);
    block.SetField4(last);
    for (const DWORD byte : segment)
        block.AddField6(byte);
    return block;
}

constexpr std::string_view kWholeRoot = "01 00 00 0C 01 00 00 00 00 00 00 00";
constexpr std::string_view kSmallBinary = "01 00 00 10 02 22 00 03 01 02 03 04 01 02 03 00";
constexpr std::string_view kLastSegment = "02 00 00 14 01 22 00 05 00 10 03 00 00 05 0A 0B 0C 0D 0E 00";

std::string Join(std::initializer_list<std::string_view> parts)
{
    std::string text;
    for (const std::string_view part : parts)
        text.append(part).append(" ");
    return text;
}

const Bytes kPayloadSize = Frame(kResource, "01 02 03 EA");
// A get answered three times: a whole value and a first segment, the last segment, then the
// last reply with one more whole value.
const Bytes kFirstReply = Frame(kResource, Join({"01 04 00 02", kSmallBinary,
                                                 "02 00 00 20 01 22 00 10 00 00 02 00 00 05", "00 01 02 03 04 05 06 07",
                                                 "08 09 0A 0B 0C 0D 0E 0F 00 00"}));
const Bytes kSecondReply = Frame(kResource, Join({"01 04 00 01", kLastSegment}));
const Bytes kLastReply = Frame(kResource, Join({"01 04 01 01", kWholeRoot}));
const Bytes kSetReply = Frame(kResource, "01 06 00 02, 01 01 00 0C 01 10 00 00 00 07 00 00, 01 06 00 0C 01 10 00 00 00 08 00 00");

TEST(Settings, BlocksEncodeToTheirGoldenFrames)
{
    CSmallData_002_000 root = Small({0}, 0, {});
    CSmallData_002_000 binary = Small({0x0102, 0x0304}, kBinary, {1, 2, 3});
    CLargeData_002_000 segment = Large({5}, kBinary, 0x10, 3, {0x0A, 0x0B, 0x0C, 0x0D, 0x0E});
    ExpectGoldenFrames({
        {Encoded(root), kWholeRoot},
        {Encoded(binary), kSmallBinary},
        {Encoded(segment), kLastSegment},
    });
    EXPECT_EQ(segment.GetField6Count(), 5u);
    EXPECT_EQ(segment.GetField4(), 3u);
}

TEST(Settings, RequestsEncodeToTheirGoldenFrames)
{
    CPayloadSizeReq size;
    CGetReq get;
    get.AddSmallData_002_000(Small({0}, 0, {}));
    // The large block added first is still written after the small one.
    CSetReq set;
    set.SetField1(1);
    set.AddLargeData_002_000(Large({5}, kBinary, 0x10, 3, {0x0A, 0x0B, 0x0C, 0x0D, 0x0E}));
    set.AddSmallData_002_000(Small({0x0102, 0x0304}, kBinary, {1, 2, 3}));
    ExpectGoldenFrames({
        {Encoded(size), "00 00 10 05 00 06 00 00 00 01 00 00"},
        {Encoded(get), Join({"00 00 10 05 00 12 00 00 00 03 00 01", kWholeRoot})},
        {Encoded(set), Join({"00 00 10 05 00 2A 00 00 00 05 01 02", kSmallBinary, kLastSegment})},
    });
}

TEST(Settings, EncodingRefusesWhatTheFieldsCannotHold)
{
    CSmallData_002_000 noType;
    noType.AddId(0);
    CLargeData_002_000 noIndex;
    noIndex.SetValueType(kBinary);
    CSmallData_002_000 manyIds = Small({}, 0, {});
    for (DWORD id = 0; id < 256; ++id)
        manyIds.AddId(id);
    CSmallData_002_000 wideType = Small({0}, 0x100, {});
    CSmallData_002_000 wideStatus = Small({0}, 0, {});
    wideStatus.SetField1(0x100);
    CSetReq manyBlocks;
    for (int n = 0; n < 256; ++n)
        manyBlocks.AddSmallData_002_000(Small({0}, 0, {}));
    CSetReq fewBlocks;
    for (int n = 0; n < 255; ++n)
        fewBlocks.AddSmallData_002_000(Small({0}, 0, {}));
    EXPECT_EQ(CodeOf([&] { noType.GetData(); }), Error::FieldNotSet);
    EXPECT_EQ(CodeOf([&] { noIndex.GetData(); }), Error::FieldNotSet);
    EXPECT_EQ(CodeOf([&] { manyIds.GetData(); }), Error::DeferredTooLarge);
    EXPECT_EQ(CodeOf([&] { wideType.GetData(); }), Error::DeferredTooLarge);
    EXPECT_EQ(CodeOf([&] { wideStatus.GetData(); }), Error::ValueTooLarge);
    EXPECT_EQ(CodeOf([&] { manyBlocks.GetData(); }), Error::DeferredTooLarge);
    EXPECT_EQ(CodeOf([&] { fewBlocks.GetData(); }), S_OK);
}

TEST(Settings, ThePayloadSizeReplyReadsTheRoom)
{
    CPayloadSizeResp size;
    EXPECT_EQ(CodeOf([&] { size.GetPayloadSize(); }), Error::FieldNotSet);
    size.SetData(kPayloadSize);
    EXPECT_EQ(size.GetPayloadSize(), 1002u);
}

TEST(Settings, AGetIsAnsweredBySeveralReplies)
{
    CGetResp first;
    first.SetData(kFirstReply);
    EXPECT_EQ(first.GetField1(), 0u);
    ASSERT_EQ(first.GetSmallData_002_000Count(), 1u);
    const CSmallData_002_000& whole = first.GetSmallData_002_000(0);
    EXPECT_EQ(whole.GetValueType(), kBinary);
    ASSERT_EQ(whole.GetIdCount(), 2u);
    EXPECT_EQ(whole.GetId(1), 0x0304u);
    ASSERT_EQ(whole.GetValueCount(), 3u);
    EXPECT_EQ(whole.GetValue(2), 3u);
    ASSERT_EQ(first.GetLargeData_002_000Count(), 1u);
    const CLargeData_002_000& opening = first.GetLargeData_002_000(0);
    EXPECT_EQ(opening.GetField3(), 0u);
    EXPECT_EQ(opening.GetField4(), 2u);
    EXPECT_EQ(opening.GetField5(0), 5u);
    EXPECT_EQ(opening.GetField6Count(), 16u);

    CGetResp second;
    second.SetData(kSecondReply);
    EXPECT_EQ(second.GetField1(), 0u);
    EXPECT_EQ(second.GetSmallData_002_000Count(), 0u);
    const CLargeData_002_000& closing = second.GetLargeData_002_000(0);
    EXPECT_EQ(closing.GetField3(), 0x10u);
    EXPECT_EQ(closing.GetField4(), 3u);
    EXPECT_EQ(closing.GetField6(4), 0x0Eu);

    CGetResp last;
    last.SetData(kLastReply);
    EXPECT_NE(last.GetField1(), 0u);
    EXPECT_EQ(last.GetSmallData_002_000(0).GetValueCount(), 0u);
    EXPECT_EQ(CodeOf([&] { last.GetLargeData_002_000(0); }), Error::ListEmpty);

    CGetResp empty;
    empty.SetData(Frame(kResource, "01 04 00 00"));
    EXPECT_EQ(empty.GetSmallData_002_000Count() + empty.GetLargeData_002_000Count(), 0u);
}

TEST(Settings, TheSetReplyReadsEachSettingsStatus)
{
    CSetResp reply;
    reply.SetData(kSetReply);
    ASSERT_EQ(reply.GetSmallData_002_000Count(), 2u);
    EXPECT_EQ(reply.GetSmallData_002_000(0).GetField1(), 1u);
    EXPECT_EQ(reply.GetSmallData_002_000(1).GetField1(), 6u);
    EXPECT_EQ(reply.GetSmallData_002_000(1).GetId(0), 8u);
    EXPECT_EQ(CodeOf([&] { reply.GetSmallData_002_000(2); }), Error::IndexPastEnd);
}

TEST(Settings, RepliesAndBlocksTakeVersionsFrom2_0)
{
    EXPECT_EQ(CGetReq().GetIsiVersion(), CIsiVersion(2, 1));
    EXPECT_EQ(CSmallData_002_000().GetIsiVersion(), CIsiVersion(2, 1));
    EXPECT_EQ(CCommIsaEntityNotReachableResp().GetIsiVersion(), CIsiVersion(0, 31));
    CGetResp get;
    EXPECT_EQ(CodeOf([&] { get.SetIsiVersion({2, 0}); }), S_OK);
    EXPECT_EQ(CodeOf([&] { get.SetIsiVersion({1, 9}); }), Error::VersionOutOfRange);
    EXPECT_EQ(CodeOf([&] { CSetResp().SetIsiVersion({1, 9}); }), Error::VersionOutOfRange);
    EXPECT_EQ(CodeOf([&] { CPayloadSizeResp().SetIsiVersion({1, 9}); }), Error::VersionOutOfRange);
    EXPECT_EQ(CodeOf([&] { CSmallData_002_000().SetIsiVersion({1, 9}); }), Error::VersionOutOfRange);
    EXPECT_EQ(CodeOf([&] { CLargeData_002_000().SetIsiVersion({1, 9}); }), Error::VersionOutOfRange);

    // The requests take any version, but a block they carry refuses one below 2.0.
    CGetReq request;
    request.SetIsiVersion({1, 9});
    EXPECT_EQ(CodeOf([&] { request.GetData(); }), S_OK);
    request.AddSmallData_002_000(Small({0}, 0, {}));
    EXPECT_EQ(CodeOf([&] { request.GetData(); }), Error::VersionOutOfRange);
}

TEST(Settings, BadRepliesAreRefused)
{
    const auto get = Into<CGetResp>();
    ExpectRefusals({
        {"a block of id 3", get, Frame(kResource, "01 04 00 01, 03 00 00 0C 01 00 00 00 00 00 00 00"), Error::UnexpectedSubBlock},
        {"non-zero bytes inside the length", get, Frame(kResource, "01 04 00 01, 01 00 00 0C 01 00 00 00 00 00 00 01"),
         Error::SubBlockEnd},
        {"a length beyond the frame", get, Frame(kResource, "01 04 00 01, 01 00 00 10 01 00 00 00 00 00 00 00"),
         Error::SubBlockTooLong},
        {"more ids than the block holds", get, Frame(kResource, "01 04 00 01, 01 00 00 0C 09 00 00 00 00 00 00 00"),
         Error::ReadPastEnd},
        {"fewer blocks than counted", get, Frame(kResource, "01 04 00 02, " + std::string(kWholeRoot)), Error::NoSubBlockId},
        {"the set reply as a get reply", get, kSetReply, Error::WrongMessageId},
        {"service not authenticated", Into<CPayloadSizeResp>(), Frame(kResource, "01 F0 17 00"), Error::ServiceNotAuthenticated},
    });
}

TEST(Settings, EveryPrefixOfEveryGoldenReplyIsRefused)
{
    ExpectEveryPrefixRefused({{Into<CPayloadSizeResp>(), kPayloadSize},
                              {Into<CGetResp>(), kFirstReply},
                              {Into<CGetResp>(), kSecondReply},
                              {Into<CGetResp>(), kLastReply},
                              {Into<CSetResp>(), kSetReply}},
                             true);
    ExpectEveryPrefixRefused(IntoBlock<CSmallData_002_000>(), Hex(kSmallBinary), false);
    ExpectEveryPrefixRefused(IntoBlock<CLargeData_002_000>(), Hex(kLastSegment), false);
}

}  // namespace
