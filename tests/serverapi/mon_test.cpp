// The monitor server's automatic-SMS switch: its golden frames, the reply's lower version
// bound, and every prefix of the golden reply refused.
#include "serverapi/errors.h"
#include "serverapi/mon.h"
#include "support/serverapi_golden.h"

namespace {

using namespace isi_test;
using namespace Qel::ServerApi;
using namespace Qel::ServerApi::Mon;

const Bytes kSwitched = Frame(kResource, "01 2C 00 00");

TEST(Mon, TheSwitchEncodesToItsGoldenFrame)
{
    CVantorAutosmsCtrlReq off;
    off.SetField1(1);
    CVantorAutosmsCtrlReq on;
    ExpectGoldenFrames({
        {Encoded(off), "00 00 10 38 00 06 00 00 00 2B 01 00"},
        {Encoded(on), "00 00 10 38 00 06 00 00 00 2B 00 00"},
    });
}

TEST(Mon, TheReplyReadsItsStatus)
{
    CVantorAutosmsCtrlResp reply;
    EXPECT_EQ(reply.GetIsiVersion(), CIsiVersion(25, 16));
    reply.SetData(kSwitched);
    EXPECT_EQ(reply.GetField1(), 0u);
    reply.SetData(Frame(kResource, "01 2C 05 00"));
    EXPECT_EQ(reply.GetField1(), 5u);
}

TEST(Mon, TheReplyTakesVersionsFrom20_19)
{
    CVantorAutosmsCtrlResp reply;
    EXPECT_EQ(CodeOf([&] { reply.SetIsiVersion({20, 19}); }), S_OK);
    EXPECT_EQ(CodeOf([&] { reply.SetIsiVersion({20, 18}); }), Error::VersionOutOfRange);
    CVantorAutosmsCtrlReq request;
    EXPECT_EQ(CodeOf([&] { request.SetIsiVersion({0, 1}); }), S_OK);
    EXPECT_EQ(CCommServiceNotIdentifiedResp().GetIsiVersion(), CIsiVersion(0, 31));
}

TEST(Mon, BadRepliesAreRefused)
{
    const auto reply = Into<CVantorAutosmsCtrlResp>();
    ExpectRefusals({
        {"another server's frame", reply, Frame(0x02, "01 2C 00 00"), Error::WrongResource},
        {"another message", reply, Frame(kResource, "01 2B 00 00"), Error::WrongMessageId},
        {"service not identified", reply, Frame(kResource, "01 F0 01 2B 00 00 00 00"), Error::ServiceNotIdentified},
    });
}

TEST(Mon, EveryPrefixOfTheGoldenReplyIsRefused)
{
    ExpectEveryPrefixRefused({{Into<CVantorAutosmsCtrlResp>(), kSwitched, {11}}}, true);
}

}  // namespace
