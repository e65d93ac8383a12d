// The schema shapes the settings and radio servers brought, each alone: a count that counts
// more than its list, a length field after a field of the header, a deferred field and a
// sub-block member under a name of its own, encoded and decoded.
#include "serverapi/errors.h"
#include "serverapi/shapes.h"
#include "support/serverapi_golden.h"

namespace {

using namespace isi_test;
using namespace Qel::ServerApi;
using namespace Qel::ServerApi::Shapes;

CPart Part(DWORD value)
{
    CPart part;
    part.SetValue(value);
    return part;
}

CTagged Tagged(DWORD tag, DWORD value)
{
    CTagged tagged;
    tagged.SetTag(tag);
    tagged.SetValue(value);
    return tagged;
}

TEST(Shapes, ACountWithPlusCountsMoreThanItsList)
{
    CPlusReq request;
    request.AddValues(0xAA);
    ExpectGoldenFrames({{Encoded(request), "00 00 10 7E 00 06 00 00 00 01 03 AA"}});

    CPlusResp response;
    response.SetData(Frame(kResource, "01 02 04 AA BB"));
    ASSERT_EQ(response.GetValuesCount(), 2u);
    EXPECT_EQ(response.GetValues(1), 0xBBu);
    response.SetData(Frame(kResource, "01 02 02"));
    EXPECT_EQ(response.GetValuesCount(), 0u);
    // A wire count below what it counts besides the list is refused, not wrapped.
    EXPECT_EQ(CodeOf([&] { response.SetData(Frame(kResource, "01 02 01 AA")); }), Error::CountTooLarge);
    EXPECT_EQ(CodeOf([&] { response.SetData(Frame(kResource, "01 02 00")); }), Error::CountTooLarge);
}

TEST(Shapes, ALengthAfterAHeaderFieldIsWrittenAndReadThere)
{
    CTagged tagged = Tagged(0x5A, 0x33);
    ExpectGoldenFrames({{Encoded(tagged), "09 5A 08 00 33 00 00 00"}});
    CTagged read;
    EXPECT_EQ(read.Decode(Hex("09 5A 08 00 33 00 00 00, 07 04")), 8u);
    EXPECT_EQ(read.GetTag(), 0x5Au);
    EXPECT_EQ(read.GetValue(), 0x33u);
    EXPECT_EQ(CodeOf([&] { read.Decode(Hex("09 5A 0C 00 33 00 00 00")); }), Error::SubBlockTooLong);
    EXPECT_EQ(CodeOf([&] { read.Decode(Hex("09 5A 08 00 33 00 01 00")); }), Error::SubBlockEnd);
}

TEST(Shapes, ADeferredFieldFailsAsADeferredField)
{
    CTagged wide = Tagged(1, 0x100);
    EXPECT_EQ(CodeOf([&] { wide.GetData(); }), Error::DeferredTooLarge);
    CTagged wideTag = Tagged(0x100, 1);
    EXPECT_EQ(CodeOf([&] { wideTag.GetData(); }), Error::ValueTooLarge);
}

TEST(Shapes, ANamedMemberIsCountedWithTheBlocksAfterIt)
{
    CHeadReq request;
    EXPECT_EQ(CodeOf([&] { request.GetData(); }), Error::FieldNotSet);
    request.SetHead(Part(1));
    request.AddTagged(Tagged(2, 3));
    request.AddPart(Part(4));
    ExpectGoldenFrames({{Encoded(request), "00 00 10 7E 00 15 00 00 00 03 03, 07 04 01 00, 07 04 04 00, 09 02 08 00 03 00 00 00"}});

    CHeadResp response;
    EXPECT_EQ(CodeOf([&] { response.GetHead(); }), Error::FieldNotSet);
    response.SetData(Frame(kResource, "01 04 03, 07 04 01 00, 09 02 08 00 03 00 00 00, 07 04 04 00"));
    EXPECT_EQ(response.GetHead().GetValue(), 1u);
    ASSERT_EQ(response.GetPartCount(), 1u);
    EXPECT_EQ(response.GetPart(0).GetValue(), 4u);
    EXPECT_EQ(response.GetTagged(0).GetTag(), 2u);
    response.SetData(Frame(kResource, "01 04 01, 07 04 09 00"));
    EXPECT_EQ(response.GetHead().GetValue(), 9u);
    EXPECT_EQ(response.GetPartCount(), 0u);
    EXPECT_EQ(CodeOf([&] { response.SetData(Frame(kResource, "01 04 00, 07 04 01 00")); }), Error::CountTooLarge);
    EXPECT_EQ(CodeOf([&] { response.SetData(Frame(kResource, "01 04 01, 09 02 08 00 03 00 00 00")); }), Error::UnexpectedSubBlock);
}

}  // namespace
