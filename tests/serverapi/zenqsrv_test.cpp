// The contact-service server's classes in both layouts: golden frames below 3.0 and from
// 3.0, the fixed number and the padded name, the read replies' version windows, the
// version query, and every prefix of every golden reply refused.
#include "serverapi/errors.h"
#include "serverapi/zenqsrv.h"
#include "support/serverapi_golden.h"

namespace {

using namespace isi_test;
using namespace Qel::ServerApi;
using namespace Qel::ServerApi::ZenqSrv;

// The 22 units of a number: the text's units, then zero units.
std::string Number(std::string_view units) { return ZeroPadded(units, 44); }

const std::string k123 = Number("00 31 00 32 00 33");
// "Ab" with its terminator, padded to byte 64 of the frame below 3.0; no padding from 3.0.
const Bytes kRead000 = Frame(kResource, "01 0E 00 03" + k123 + "00 41 00 62 00 00, 00 00");
const Bytes kRead003 = Frame(kResource, "01 0E 07 02 00 03" + k123 + "00 41 00 62 00 00");
const Bytes kWritten = Frame(kResource, "01 0C 00 00");
const Bytes kVersion = Frame(kResource, "01 F0 13 03 01 00 00 00");

TEST(ZenqSrv, RequestsEncodeToTheirGoldenFramesInBothLayouts)
{
    CReadServiceInfoReq read;
    CWriteServiceInfoReq_000_000 write000(0, u"", u"A");
    CWriteServiceInfoReq_003_000 write003(1, 2, 0, u"", u"A");
    CWriteServiceInfoReq_000_000 number000(3, u"123", u"Ab");
    CCommIsiVersionGetReq version;
    ExpectGoldenFrames({
        {Encoded(read), "00 00 10 CF 00 06 00 00 00 0D 00 00"},
        // 56 bytes up to the name, its unit and terminator: 60, no padding.
        {Encoded(write000), "00 00 10 CF 00 36 00 00 00 0B 00 00" + Number("") + "00 41 00 00"},
        // 58 bytes up to the name, 4 of name and terminator, 2 of padding: 64.
        {Encoded(write003), "00 00 10 CF 00 3A 00 00 00 0B 01 02 00 00" + Number("") + "00 41 00 00 00 00"},
        {Encoded(number000), "00 00 10 CF 00 3A 00 00 00 0B 00 03" + k123 + "00 41 00 62 00 00 00 00"},
        {Encoded(version), "00 00 10 CF 00 06 00 00 00 F0 12 00"},
    });
}

TEST(ZenqSrv, ANumberHoldsAt21Characters)
{
    const std::u16string longest(21, u'9');
    CWriteServiceInfoReq_000_000 fits(21, longest, u"");
    const Bytes encoded = Encoded(fits);
    EXPECT_EQ(encoded[54], 0x00);  // the terminator in the 22nd unit
    EXPECT_EQ(encoded[53], 0x39);
    CWriteServiceInfoReq_003_000 tooLong(1, 1, 22, longest + u"9", u"");
    EXPECT_EQ(CodeOf([&] { tooLong.GetData(); }), Error::TerminatedTextTooLong);
}

TEST(ZenqSrv, TheReadRepliesReadTheirLayouts)
{
    CReadServiceInfoResp_000_000 old;
    EXPECT_EQ(CodeOf([&] { old.GetNumber(); }), Error::FieldNotSet);
    old.SetData(kRead000);
    EXPECT_EQ(old.GetField1(), 0u);
    EXPECT_EQ(old.GetField2(), 3u);
    EXPECT_EQ(old.GetNumber(), u"123");
    EXPECT_EQ(old.GetName(), u"Ab");

    CReadServiceInfoResp_003_000 current;
    current.SetData(kRead003);
    EXPECT_EQ(current.GetCcid(), 7u);
    EXPECT_EQ(current.GetRank(), 2u);
    EXPECT_EQ(current.GetField3(), 0u);
    EXPECT_EQ(current.GetNumber(), u"123");
    EXPECT_EQ(current.GetName(), u"Ab");

    // A name that runs to the end of the frame without its terminator.
    CReadServiceInfoResp_000_000 open;
    open.SetData(Frame(kResource, "01 0E 05 00" + Number("") + "00 41 00 42"));
    EXPECT_EQ(open.GetField1(), 5u);
    EXPECT_EQ(open.GetNumber(), u"");
    EXPECT_EQ(open.GetName(), u"AB");

    CWriteServiceInfoResp written;
    written.SetData(Frame(kResource, "01 0C 00 04"));
    EXPECT_EQ(written.GetField1(), 4u);
}

TEST(ZenqSrv, TheVersionQueryReadsMajorAndMinor)
{
    CCommIsiVersionGetResp version;
    version.SetData(kVersion);
    EXPECT_EQ(version.GetIsiVersionZzz(), 3u);
    EXPECT_EQ(version.GetIsiVersionYyy(), 1u);
    EXPECT_EQ(version.GetIsiVersion(), CIsiVersion(0, 31));
}

TEST(ZenqSrv, EachLayoutTakesItsOwnVersions)
{
    EXPECT_EQ(CReadServiceInfoResp_000_000().GetIsiVersion(), CIsiVersion(2, 0));
    EXPECT_EQ(CWriteServiceInfoReq_000_000(0, u"", u"").GetIsiVersion(), CIsiVersion(2, 0));
    EXPECT_EQ(CReadServiceInfoResp_003_000().GetIsiVersion(), CIsiVersion(3, 1));
    EXPECT_EQ(CWriteServiceInfoReq_003_000(0, 0, 0, u"", u"").GetIsiVersion(), CIsiVersion(3, 1));
    EXPECT_EQ(CReadServiceInfoReq().GetIsiVersion(), CIsiVersion(3, 1));

    CReadServiceInfoResp_000_000 old;
    EXPECT_EQ(CodeOf([&] { old.SetIsiVersion({2, 9}); }), S_OK);
    EXPECT_EQ(CodeOf([&] { old.SetIsiVersion({3, 0}); }), Error::VersionOutOfRange);
    CReadServiceInfoResp_003_000 current;
    EXPECT_EQ(CodeOf([&] { current.SetIsiVersion({3, 0}); }), S_OK);
    EXPECT_EQ(CodeOf([&] { current.SetIsiVersion({2, 9}); }), Error::VersionOutOfRange);

    // The requests leave the choice to the caller.
    CWriteServiceInfoReq_000_000 write(0, u"", u"");
    EXPECT_EQ(CodeOf([&] { write.SetIsiVersion({3, 1}); }), S_OK);
    EXPECT_EQ(CodeOf([&] { write.GetData(); }), S_OK);
    CWriteServiceInfoResp written;
    EXPECT_EQ(CodeOf([&] { written.SetIsiVersion({0, 0}); }), S_OK);
}

TEST(ZenqSrv, BadRepliesAreRefused)
{
    ExpectRefusals({
        {"a number cut short", Into<CReadServiceInfoResp_000_000>(), Frame(kResource, "01 0E 00 03 00 31 00 32 00 33 00 00"),
         Error::ReadPastEnd},
        {"the write reply as a read reply", Into<CReadServiceInfoResp_003_000>(), kWritten, Error::WrongMessageId},
        {"another server's frame", Into<CWriteServiceInfoResp>(), Frame(0x0E, "01 0C 00 00"), Error::WrongResource},
        {"another common reply", Into<CCommIsiVersionGetResp>(), Frame(kResource, "01 F0 12 00 00 00 00 00"),
         Error::WrongSubMessageId},
        {"service not identified", Into<CCommIsiVersionGetResp>(), Frame(kResource, "01 F0 01 F0 12 00 00 00"),
         Error::ServiceNotIdentified},
    });
}

TEST(ZenqSrv, EveryPrefixOfEveryGoldenReplyIsRefused)
{
    // The name runs to the end of the frame: cut inside it with its length, a reply is whole.
    const std::set<std::size_t> fromTheName = {56, 57, 58, 59, 60, 61, 62, 63};
    const std::set<std::size_t> fromTheName003 = {58, 59, 60, 61, 62, 63};
    ExpectEveryPrefixRefused({{Into<CReadServiceInfoResp_000_000>(), kRead000, fromTheName},
                              {Into<CReadServiceInfoResp_003_000>(), kRead003, fromTheName003},
                              {Into<CWriteServiceInfoResp>(), kWritten},
                              {Into<CCommIsiVersionGetResp>(), kVersion, {13, 14, 15}}},
                             true);
}

}  // namespace
