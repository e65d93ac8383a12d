// The SMS server's GSM settings: golden frames of both requests and of the read reply, the
// fixed order of the three sub-block lists, the upper version bound of the replies and the
// sub-blocks (also through the request that holds them), and every prefix refused.
#include "serverapi/errors.h"
#include "serverapi/sms.h"
#include "support/serverapi_golden.h"

namespace {

using namespace isi_test;
using namespace Qel::ServerApi;
using namespace Qel::ServerApi::Sms;

const Bytes kMcnOn = Frame(kResource, "01 1B 00 01, 0F 04 01 00");
const Bytes kAllThree = Frame(kResource, "01 1B 00 03, 14 04 02 00, 10 08 01 02 03 04 05 00, 0F 04 00 00");
const Bytes kUpdated = Frame(kResource, "01 19 01 00");

CGsmMcnSetting Mcn(DWORD on)
{
    CGsmMcnSetting mcn;
    mcn.SetMcnReceptionOn(on);
    return mcn;
}

TEST(Sms, RequestsEncodeToTheirGoldenFrames)
{
    CGsmSettingsReadReq read;
    read.SetField1(1);
    read.SetField2(0);
    CGsmSettingsUpdateReq update;
    update.SetField1(1);
    update.AddGsmMcnSetting(Mcn(1));

    // Added resend, MCN, general: written general, MCN, resend.
    CGsmResendSetting resend;
    resend.SetField1(2);
    CGsmSettings general;
    general.SetField1(1);
    general.SetField2(2);
    general.SetField3(3);
    general.SetField4(4);
    general.SetField5(5);
    CGsmSettingsUpdateReq all;
    all.AddGsmResendSetting(resend);
    all.AddGsmMcnSetting(Mcn(0));
    all.AddGsmSettings(general);
    ExpectGoldenFrames({
        {Encoded(read), "00 00 10 02 00 06 00 00 00 1A 01 00"},
        {Encoded(update), "00 00 10 02 00 0A 00 00 00 18 01 01 0F 04 01 00"},
        {Encoded(all), "00 00 10 02 00 16 00 00 00 18 00 03 10 08 01 02 03 04 05 00 0F 04 00 00 14 04 02 00"},
    });
}

TEST(Sms, FlaggedFieldsMustBeSet)
{
    CGsmSettingsReadReq read;
    read.SetField1(1);
    EXPECT_EQ(CodeOf([&] { read.GetData(); }), Error::FieldNotSet);
    CGsmSettingsUpdateReq update;
    update.AddGsmMcnSetting(CGsmMcnSetting());
    EXPECT_EQ(CodeOf([&] { update.GetData(); }), Error::FieldNotSet);
    EXPECT_EQ(CodeOf([&] { CGsmMcnSetting().GetMcnReceptionOn(); }), Error::FieldNotSet);
}

TEST(Sms, TheReadReplyReadsTheThreeKinds)
{
    CGsmSettingsReadResp mcn;
    mcn.SetData(kMcnOn);
    EXPECT_EQ(mcn.GetField1(), 0u);
    ASSERT_EQ(mcn.GetGsmMcnSettingCount(), 1u);
    EXPECT_EQ(mcn.GetGsmMcnSetting(0).GetMcnReceptionOn(), 1u);
    EXPECT_EQ(CodeOf([&] { mcn.GetGsmMcnSetting(1); }), Error::IndexPastEnd);

    CGsmSettingsReadResp all;
    all.SetData(kAllThree);
    ASSERT_EQ(all.GetGsmResendSettingCount(), 1u);
    EXPECT_EQ(all.GetGsmResendSetting(0).GetField1(), 2u);
    ASSERT_EQ(all.GetGsmSettingsCount(), 1u);
    EXPECT_EQ(all.GetGsmSettings(0).GetField5(), 5u);
    EXPECT_EQ(all.GetGsmMcnSetting(0).GetMcnReceptionOn(), 0u);

    CGsmSettingsReadResp none;
    none.SetData(Frame(kResource, "01 1B 04 00"));
    EXPECT_EQ(none.GetField1(), 4u);
    EXPECT_EQ(CodeOf([&] { none.GetGsmMcnSetting(0); }), Error::ListEmpty);

    CGsmSettingsUpdateResp updated;
    updated.SetData(kUpdated);
    EXPECT_EQ(updated.GetField1(), 1u);
    EXPECT_EQ(updated.GetField2(), 0u);
}

TEST(Sms, RepliesAndSubBlocksTakeVersionsBelow5_0)
{
    EXPECT_EQ(CGsmMcnSetting().GetIsiVersion(), CIsiVersion(4, 1));
    CGsmMcnSetting mcn;
    EXPECT_EQ(CodeOf([&] { mcn.SetIsiVersion({4, 9}); }), S_OK);
    EXPECT_EQ(CodeOf([&] { mcn.SetIsiVersion({5, 0}); }), Error::VersionOutOfRange);
    EXPECT_EQ(CodeOf([&] { CGsmSettings().SetIsiVersion({5, 0}); }), Error::VersionOutOfRange);
    EXPECT_EQ(CodeOf([&] { CGsmResendSetting().SetIsiVersion({5, 0}); }), Error::VersionOutOfRange);
    EXPECT_EQ(CodeOf([&] { CGsmSettingsReadResp().SetIsiVersion({5, 0}); }), Error::VersionOutOfRange);
    EXPECT_EQ(CodeOf([&] { CGsmSettingsUpdateResp().SetIsiVersion({5, 0}); }), Error::VersionOutOfRange);

    // The requests take any version, but a sub-block they carry refuses 5.0.
    CGsmSettingsUpdateReq update;
    update.SetIsiVersion({5, 0});
    EXPECT_EQ(CodeOf([&] { update.GetData(); }), S_OK);
    update.AddGsmMcnSetting(Mcn(1));
    EXPECT_EQ(CodeOf([&] { update.GetData(); }), Error::VersionOutOfRange);
}

TEST(Sms, BadRepliesAreRefused)
{
    const auto read = Into<CGsmSettingsReadResp>();
    ExpectRefusals({
        {"an unknown sub-block", read, Frame(kResource, "01 1B 00 01, 11 04 01 00"), Error::UnexpectedSubBlock},
        {"fewer sub-blocks than counted", read, Frame(kResource, "01 1B 00 02, 0F 04 01 00"), Error::NoSubBlockId},
        {"a sub-block longer than the frame", read, Frame(kResource, "01 1B 00 01, 0F 08 01 00"), Error::SubBlockTooLong},
        {"non-zero bytes inside the length", read, Frame(kResource, "01 1B 00 01, 0F 08 01 00 00 00 00 01"), Error::SubBlockEnd},
        {"entity not reachable", Into<CGsmSettingsUpdateResp>(), Frame(kResource, "01 F0 14 18 00 00 00 00"),
         Error::EntityNotReachable},
    });
}

TEST(Sms, EveryPrefixOfEveryGoldenReplyIsRefused)
{
    ExpectEveryPrefixRefused({{Into<CGsmSettingsReadResp>(), kMcnOn},
                              {Into<CGsmSettingsReadResp>(), kAllThree},
                              {Into<CGsmSettingsUpdateResp>(), kUpdated}},
                             true);
    ExpectEveryPrefixRefused(IntoBlock<CGsmSettings>(), Hex("10 08 01 02 03 04 05 00"), false);
}

}  // namespace
