// The panel server's colour-scheme classes: golden frames, the 78-byte replies with their
// fixed 32-unit string, the replies' lower version bound, and every prefix refused.
#include "serverapi/errors.h"
#include "serverapi/panel.h"
#include "support/serverapi_golden.h"

namespace {

using namespace isi_test;
using namespace Qel::ServerApi;
using namespace Qel::ServerApi::Panel;

// The 32 units of the string: "Blue" and zero units, or all zero.
std::string Scheme(std::string_view units) { return ZeroPadded(units, 64); }

const Bytes kCurrent = Frame(kResource, "01 96 00 00 05 07" + Scheme("00 42 00 6C 00 75 00 65"));
const Bytes kSaved = Frame(kResource, "01 9C 00 00 03 07" + Scheme(""));

TEST(Panel, RequestsEncodeToTheirGoldenFrames)
{
    CColorschemeCurrentReq current(0);
    CColorschemeSaveReq save(0, 3);
    ExpectGoldenFrames({
        {Encoded(current), "00 00 10 0E 00 06 00 00 00 95 00 00"},
        {Encoded(save), "00 00 10 0E 00 06 00 00 00 9B 00 03"},
    });
}

TEST(Panel, TheRepliesReadTheirIndexAndString)
{
    ASSERT_EQ(kCurrent.size(), 78u);
    CColorschemeCurrentResp current;
    EXPECT_EQ(CodeOf([&] { current.GetIndex(); }), Error::FieldNotSet);
    current.SetData(kCurrent);
    EXPECT_EQ(current.GetField1(), 0u);
    EXPECT_EQ(current.GetIndex(), 5u);
    EXPECT_EQ(current.GetField4(), 7u);
    EXPECT_EQ(current.GetField5(), u"Blue");

    CColorschemeSaveResp saved;
    saved.SetData(kSaved);
    EXPECT_EQ(saved.GetIndex(), 3u);
    EXPECT_EQ(saved.GetField5(), u"");
}

TEST(Panel, ClassesTakeTheServersVersions)
{
    EXPECT_EQ(CColorschemeCurrentReq(0).GetIsiVersion(), CIsiVersion(9, 109));
    EXPECT_EQ(CColorschemeSaveResp().GetIsiVersion(), CIsiVersion(9, 109));
    CColorschemeSaveResp saved;
    EXPECT_EQ(CodeOf([&] { saved.SetIsiVersion({5, 2}); }), S_OK);
    EXPECT_EQ(CodeOf([&] { saved.SetIsiVersion({5, 1}); }), Error::VersionOutOfRange);
    CColorschemeCurrentResp current;
    EXPECT_EQ(CodeOf([&] { current.SetIsiVersion({5, 1}); }), Error::VersionOutOfRange);
    CColorschemeSaveReq save(0, 1);
    EXPECT_EQ(CodeOf([&] { save.SetIsiVersion({1, 0}); }), S_OK);
}

TEST(Panel, BadRepliesAreRefused)
{
    const Bytes allZero = Frame(kResource, "01 96 00 00 05 07" + Scheme(""));
    ExpectRefusals({
        // The string ends early with a zero unit, yet all 32 units must be there.
        {"a reply of 77 bytes", Into<CColorschemeCurrentResp>(), Fitted(Bytes(allZero.begin(), allZero.end() - 1)),
         Error::ReadPastEnd},
        {"the save reply as the current one", Into<CColorschemeCurrentResp>(), kSaved, Error::WrongMessageId},
        {"another server's frame", Into<CColorschemeSaveResp>(), Frame(0x38, "01 9C 00 00"), Error::WrongResource},
        {"not authenticated", Into<CColorschemeSaveResp>(), Frame(kResource, "01 F0 17 00"), Error::ServiceNotAuthenticated},
    });
}

TEST(Panel, EveryPrefixOfEveryGoldenReplyIsRefused)
{
    ExpectEveryPrefixRefused({{Into<CColorschemeCurrentResp>(), kCurrent}, {Into<CColorschemeSaveResp>(), kSaved}}, true);
}

}  // namespace
