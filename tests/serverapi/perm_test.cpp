// The permanent-memory server's classes: golden frames, the replies' sub-blocks, the
// record block that decodes only, and every prefix of every golden reply refused.
#include "serverapi/errors.h"
#include "serverapi/perm.h"
#include "support/serverapi_golden.h"

namespace {

using namespace isi_test;
using namespace Qel::ServerApi;
using namespace Qel::ServerApi::Perm;

constexpr BYTE kT9Group = 0x5B;

// A read reply of one record block holding 0xAA 0xBB: the data at frame bytes 24 and 25.
const Bytes kRecordRead = Frame(kResource, "01 05 00 01, 00 00 00 00 00 00 00 10 00 00 00 02 AA BB 00 00");
const Bytes kSizeQuery = Frame(kResource, "01 0D 00 01, 06 08 00 00 00 00 10 00");

TEST(Perm, RequestsEncodeToTheirGoldenFrames)
{
    CPmPreallocatedAppendReq append(kT9Group, 0);
    for (const DWORD value : {1, 2, 3})
        append.AddData(value);
    CPmUsageQueryReq usage(kT9Group);
    CPmRecordReadReq read(kT9Group, 0, 0, 0x100);
    CPmRecordSizeQueryReq size(kT9Group, 1);
    CPmReservationQueryReq reservation(kT9Group);
    CPmRecordReallocateReq reallocate(kT9Group, 1, 0x2000);
    CPmPreallocatedCommitReq commit(kT9Group, 1);
    ExpectGoldenFrames({
        {Encoded(usage), "00 00 10 23 00 06 00 00 00 10 00 5B"},
        {Encoded(read), "00 00 10 23 00 12 00 00 00 04 00 5B 00 00 00 00 00 00 00 00 00 00 01 00"},
        {Encoded(append), "00 00 10 23 00 11 00 00 00 2E 00 5B 00 00 00 00 00 00 00 03 01 02 03"},
        {Encoded(size), "00 00 10 23 00 0A 00 00 00 0C 00 5B 00 01 00 00"},
        {Encoded(reservation), "00 00 10 23 00 06 00 00 00 26 00 5B"},
        {Encoded(reallocate), "00 00 10 23 00 0E 00 00 00 2A 00 5B 00 01 00 00 00 00 20 00"},
        {Encoded(commit), "00 00 10 23 00 0A 00 00 00 30 00 5B 00 01 00 00"},
    });
}

TEST(Perm, ClassesTakeTheServersVersionsAndAnyOther)
{
    EXPECT_EQ(CPmUsageQueryReq(1).GetIsiVersion(), CIsiVersion(5, 1));
    EXPECT_EQ(CSbPmData().GetIsiVersion(), CIsiVersion(5, 1));
    EXPECT_EQ(CCommServiceNotIdentifiedResp().GetIsiVersion(), CIsiVersion(0, 31));
    CPmRecordReadResp response;
    EXPECT_EQ(CodeOf([&] { response.SetIsiVersion({0, 0}); }), S_OK);
    EXPECT_EQ(CodeOf([&] { CCommIsaEntityNotReachableResp().SetIsiVersion({0, 18}); }), Error::VersionOutOfRange);
}

TEST(Perm, TheSizeRepliesReadTheirSizeBlocks)
{
    CPmRecordSizeQueryResp size;
    size.SetData(kSizeQuery);
    EXPECT_EQ(size.GetField1(), 0u);
    ASSERT_EQ(size.GetSbPmSizeCount(), 1u);
    EXPECT_EQ(size.GetSbPmSize(0).GetSize(), 0x1000u);

    CPmUsageQueryResp usage;
    usage.SetData(Frame(kResource, "01 11 02 02, 06 08 00 00 00 00 00 10, 06 08 00 00 FF FF FF FF"));
    EXPECT_EQ(usage.GetField1(), 2u);
    EXPECT_EQ(usage.GetSbPmSize(1).GetSize(), 0xFFFFFFFFu);

    CPmReservationQueryResp empty;
    empty.SetData(Frame(kResource, "01 27 00 00"));
    EXPECT_EQ(empty.GetSbPmSizeCount(), 0u);
    EXPECT_EQ(CodeOf([&] { empty.GetSbPmSize(0); }), Error::ListEmpty);
    EXPECT_EQ(CodeOf([&] { CSbPmSize().GetSize(); }), Error::FieldNotSet);
}

TEST(Perm, TheWriteRepliesReadTheirRequestIds)
{
    CPmPreallocatedAppendResp append;
    append.SetData(Frame(kResource, "01 2F 00 01, 05 04 07 00"));
    ASSERT_EQ(append.GetSbPmRequestIdCount(), 1u);
    EXPECT_EQ(append.GetSbPmRequestId(0).GetField1(), 7u);

    CPmPreallocatedCommitResp commit;
    commit.SetData(Frame(kResource, "01 31 03 00"));
    EXPECT_EQ(commit.GetField1(), 3u);

    CPmRecordReallocateResp reallocate;
    EXPECT_EQ(CodeOf([&] { reallocate.SetData(Frame(kResource, "01 2B 00 01, 06 08 00 00 00 00 10 00")); }), Error::UnexpectedSubBlock);
}

TEST(Perm, TheRecordBlockDecodesItsDataAtFrameByte24)
{
    CPmRecordReadResp read;
    read.SetData(kRecordRead);
    ASSERT_EQ(read.GetSbPmDataCount(), 1u);
    const CSbPmData& data = read.GetSbPmData(0);
    ASSERT_EQ(data.GetDataCount(), 2u);
    EXPECT_EQ(data.GetData(1), 0xBBu);
    const Bytes raw = *read.GetData();
    EXPECT_EQ(ToHex(Bytes(raw.begin() + 24, raw.end())), "AA BB 00 00");
}

TEST(Perm, TheRecordBlockCannotBeEncoded)
{
    CSbPmData data;
    data.AddData(1);
    const Failure failure = FailureOf([&] { data.GetData(); });
    EXPECT_EQ(failure.code, Error::EncodeUnsupported);
    EXPECT_NE(failure.text.find("Qel::ServerApi::Perm::CSbPmData::Encode()"), std::string::npos) << failure.text;
}

TEST(Perm, BadRepliesAreRefused)
{
    const auto read = Into<CPmRecordReadResp>();
    const auto size = Into<CPmRecordSizeQueryResp>();
    const std::string record = "01 05 00 01, 00 00 00 00 00 00 ";  // up to the record's length
    ExpectRefusals({
        {"a size block in the read reply", read, Frame(kResource, "01 05 00 01, 06 08 00 00 00 00 10 00"), Error::UnexpectedSubBlock},
        {"a request-id block in a size reply", size, Frame(kResource, "01 0D 00 01, 05 04 07 00"), Error::UnexpectedSubBlock},
        {"a data count above 65535", read, Frame(kResource, record + "00 10 00 01 00 00 AA BB 00 00"), Error::CountTooLarge},
        {"a record length beyond the frame", read, Frame(kResource, record + "01 10 00 00 00 02 AA BB 00 00"), Error::SubBlockTooLong},
        {"non-zero record padding", read, Frame(kResource, record + "00 10 00 00 00 02 AA BB 00 01"), Error::SubBlockEnd},
        {"a data count beyond the record", read, Frame(kResource, record + "00 10 00 00 00 09 AA BB 00 00"), Error::ReadPastEnd},
        {"another server's frame", size, Frame(0x39, "01 0D 00 00"), Error::WrongResource},
        {"service not identified", size, Frame(kResource, "01 F0 01 0D 00 00 00 00"), Error::ServiceNotIdentified},
    });
}

TEST(Perm, EveryPrefixOfEveryGoldenReplyIsRefused)
{
    ExpectEveryPrefixRefused({{Into<CPmRecordReadResp>(), kRecordRead},
                              {Into<CPmRecordSizeQueryResp>(), kSizeQuery},
                              {Into<CPmPreallocatedAppendResp>(), Frame(kResource, "01 2F 00 01, 05 04 07 00")}},
                             true);
    ExpectEveryPrefixRefused(IntoBlock<CSbPmData>(), Hex("00 00 00 00 00 00 00 10 00 00 00 02 AA BB 00 00"), false);
}

}  // namespace
