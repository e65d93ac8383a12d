// The garbage-settings server's classes: golden frames and the values that run to the end
// of the frame.
#include "support/serverapi_golden.h"
#include "serverapi/srvgarbage.h"

namespace {

using namespace isi_test;
using namespace Qel::ServerApi;
using namespace Qel::ServerApi::Srvgarbage;

TEST(Srvgarbage, RequestsEncodeToTheirGoldenFrames)
{
    CSettValueGetReq get(7);
    EXPECT_EQ(ToHex(Encoded(get)), "00 00 10 7A 00 06 00 00 00 02 07 00");

    CSettValueSetReq set;
    set.SetField1(7);
    for (const DWORD value : {1, 2, 3})
        set.AddSettingvalue(value);
    EXPECT_EQ(ToHex(Encoded(set)), "00 00 10 7A 00 08 00 00 00 04 07 01 02 03");

    set.AddSettingvalue(256);
    EXPECT_EQ(CodeOf([&] { set.GetData(); }), Error::ValueTooLarge);
}

TEST(Srvgarbage, TheFramesLengthSaysHowManyValuesTheReplyHolds)
{
    CSettValueGetResp response;
    response.SetData(Frame(0x7A, "01 03 07 00"));
    EXPECT_EQ(response.GetSettingvalueCount(), 0u);

    response.SetData(Frame(0x7A, "01 03 07 01 0A 0B 0C"));
    EXPECT_EQ(response.GetField1(), 7u);
    EXPECT_EQ(response.GetField2(), 1u);
    ASSERT_EQ(response.GetSettingvalueCount(), 3u);
    EXPECT_EQ(response.GetSettingvalue(2), 0x0Cu);
    const Failure past = FailureOf([&] { response.GetSettingvalue(3); });
    EXPECT_EQ(past.code, Error::IndexPastEnd);
    EXPECT_NE(past.text.find("Qel::ServerApi::Srvgarbage::CSettValueGetResp::GetSettingvalue()"), std::string::npos) << past.text;

    EXPECT_EQ(CodeOf([&] { response.SetData(Frame(0x7A, "01 03 07")); }), Error::ReadPastEnd);
}

TEST(Srvgarbage, SetRespHoldsTheNumberAndTheStatus)
{
    CSettValueSetResp response;
    response.SetData(Frame(0x7A, "01 05 07 03"));
    EXPECT_EQ(response.GetField1(), 7u);
    EXPECT_EQ(response.GetField2(), 3u);
}

}  // namespace
