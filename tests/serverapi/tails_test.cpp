// The two tails of a class: an item skipped when read (and never written), and zero bytes
// to the end of a message or block.
#include "serverapi/errors.h"
#include "serverapi/tails.h"
#include "support/serverapi_golden.h"

namespace {

using namespace isi_test;
using namespace Qel::ServerApi;
using namespace Qel::ServerApi::Tails;

TEST(Tails, ASkippedItemTakesTheRestOfItsBlockUnread)
{
    CSbOpaque block;
    EXPECT_EQ(block.Decode(Hex("05 08 07 FF FF FF FF FF, 09")), 8u);
    EXPECT_EQ(block.GetField1(), 7u);
    EXPECT_EQ(block.GetNever(), 0u);

    COpaqueData data;
    EXPECT_EQ(data.Decode(Hex("12 34 FF FF FF")), 5u);
    EXPECT_EQ(data.GetField1(), 0x1234u);

    CHoldsOpaque response;
    response.SetData(Frame(kResource, "01 02 03 02, 05 04 01 00, 05 08 02 FF FF FF FF FF"));
    ASSERT_EQ(response.GetSbOpaqueCount(), 2u);
    EXPECT_EQ(response.GetSbOpaque(1).GetField1(), 2u);
}

TEST(Tails, ASkippedItemCannotBeWritten)
{
    const Failure failure = FailureOf([] { CSbOpaque().GetData(); });
    EXPECT_EQ(failure.code, Error::EncodeUnsupported);
    EXPECT_NE(failure.text.find("Opaque bytes"), std::string::npos) << failure.text;
    EXPECT_EQ(CodeOf([] { COpaqueData().GetData(); }), Error::EncodeUnsupported);
}

TEST(Tails, ZerosAreWrittenAsNothingAndReadAsZerosOnly)
{
    CZeroPadded data;
    data.SetField1(3);
    ExpectGoldenFrames({{Encoded(data), "03"}});
    EXPECT_EQ(data.Decode(Hex("04 00 00 00")), 4u);
    EXPECT_EQ(data.GetField1(), 4u);
    EXPECT_EQ(CodeOf([&] { data.Decode(Hex("04 00 01 00")); }), Error::SubBlockEnd);
}

TEST(Tails, EveryResponseEndsInZeros)
{
    CHoldsOpaque response;
    EXPECT_EQ(CodeOf([&] { response.SetData(Frame(kResource, "01 02 00 00 00 00")); }), S_OK);
    ExpectRefusals({
        {"a byte after the blocks", Into<CHoldsOpaque>(), Frame(kResource, "01 02 00 00 00 01"), Error::SubBlockEnd},
        {"a byte after a common reply", Into<CCommServiceNotAuthenticatedResp>(), Frame(kResource, "01 F0 17 00 01"), Error::SubBlockEnd},
        {"a short skipped block", Into<CHoldsOpaque>(), Frame(kResource, "01 02 00 01, 05 01 07 00"), Error::SubBlockEnd},
    });
}

}  // namespace
