// The NVD server's classes: golden frames, decoding of the replies, their failures.
#include "support/serverapi_golden.h"
#include "serverapi/errors.h"
#include "serverapi/nvd.h"

namespace {

using namespace isi_test;
using namespace Qel::ServerApi;
using namespace Qel::ServerApi::Nvd;

TEST(Nvd, RequestsEncodeToTheirGoldenFrames)
{
    CGetReq get(300, 0, 4, 8);
    EXPECT_EQ(ToHex(Encoded(get)), "00 00 10 43 00 10 00 00 00 05 00 00 00 00 01 2C 00 00 00 04 00 08");

    CSetReq set(1, 0, 2);
    set.AddData(0xAA);
    set.AddData(0xBB);
    EXPECT_EQ(ToHex(Encoded(set)), "00 00 10 43 00 14 00 00 00 07 00 00 00 00 00 01 00 00 00 02 00 02 00 00 AA BB");
}

TEST(Nvd, ADataValueOfAByteTooWideFailsTheEncoding)
{
    CSetReq set(1, 0, 2);
    set.AddData(256);
    EXPECT_EQ(CodeOf([&] { set.GetData(); }), Error::ValueTooLarge);
}

TEST(Nvd, GetRespDecodesItsCountedData)
{
    CGetResp response;
    response.SetData(Hex("00 10 00 43 00 15 00 00 01 06 00 00 00 00 01 2C 00 00 00 03 00 08 00 00 01 02 03"));
    EXPECT_EQ(response.GetField1(), 0u);
    EXPECT_EQ(response.GetField2(), 300u);
    EXPECT_EQ(response.GetField4(), 8u);
    ASSERT_EQ(response.GetDataCount(), 3u);
    EXPECT_EQ(response.GetData(2), 3u);
    EXPECT_EQ(ToHex(*response.GetData()), "00 10 00 43 00 15 00 00 01 06 00 00 00 00 01 2C 00 00 00 03 00 08 00 00 01 02 03");

    EXPECT_EQ(CodeOf([&] { response.SetData(Hex("00 10 00 43 00 14 00 00 01 06 00 00 00 00 01 2C 00 00 00 03 00 08 00 00 01 02")); }),
              Error::ReadPastEnd);
}

TEST(Nvd, SetRespTakesItsStatusFromByte10)
{
    CSetResp response;
    response.SetData(Hex("00 10 00 43 00 05 00 00 01 08 02"));
    EXPECT_EQ(response.GetField1(), 2u);
}

}  // namespace
