// The radio server's classes: golden frames of its requests and of its two header forms,
// the channel reply's mandatory block counted with the records after it, the limits of the
// channel block's name, and every prefix of every golden reply refused.
#include "serverapi/errors.h"
#include "serverapi/radio.h"
#include "support/serverapi_golden.h"

namespace {

using namespace isi_test;
using namespace Qel::ServerApi;
using namespace Qel::ServerApi::Radio;

constexpr DWORD kFrequency = 87500;  // 0x000155CC
constexpr DWORD kStereo = 10;

// Field1 17, stereo, index 1 (Field5 2), 87.5 MHz.
CChannelInfo Channel(std::u16string_view name)
{
    CChannelInfo channel;
    channel.SetAudioMode(kStereo);
    channel.SetField3(0);
    channel.SetChannelIndex(1);
    channel.SetField5(2);
    channel.SetFrequency(kFrequency);
    channel.SetName(name);
    return channel;
}

CSetInfo Set(std::u16string_view name, std::initializer_list<DWORD> channels, DWORD field1 = 0)
{
    CSetInfo set;
    set.SetField1(field1);
    set.SetField2(name);
    for (const DWORD channel : channels)
        set.AddChannels(channel);
    return set;
}

CQuorvaChannelInfo Code(std::u16string_view code)
{
    CQuorvaChannelInfo info;
    info.SetQuorvaCode(code);
    return info;
}

constexpr std::string_view kChannelPop = "00 14 03 11 0A 00 01 02 00 01 55 CC 00 50 00 6F 00 70 00 00";
constexpr std::string_view kCodeAB = "04 00 00 0C 02 00 00 41 00 42 00 00";
constexpr std::string_view kRds = "03 08 12 34 80 00 80 00";
constexpr std::string_view kSetOfTwo = "01 00 00 14 03 02 00 00 00 73 00 65 00 74 00 00 00 01 00 00";

const Bytes kChannelRead = Frame(kResource, "01 06 00 03, " + std::string(kChannelPop) + ", " + std::string(kCodeAB) + ", " +
                                                std::string(kRds));
const Bytes kChannelAlone = Frame(kResource, "01 06 00 01, 00 0C 00 11 0A 00 01 02 00 01 55 CC");
const Bytes kSetsRead = Frame(kResource, "01 0E 00 02, " + std::string(kSetOfTwo) + ", 01 00 00 0C 00 01 07 00 05 00 00 00");
const Bytes kOk = Frame(kResource, "01 15 00 00");

TEST(Radio, BlocksEncodeInBothHeaderForms)
{
    CChannelInfo empty = Channel(u"");
    CChannelInfo pop = Channel(u"Pop");
    CSetInfo set = Set(u"set", {0, 1});
    CQuorvaChannelInfo code = Code(u"AB");
    CRdsChannelInfo rds;
    rds.SetField1(0x1234);
    ExpectGoldenFrames({
        {Encoded(empty), "00 0C 00 11 0A 00 01 02 00 01 55 CC"},
        {Encoded(pop), kChannelPop},   // 12 + 6, padded to 20
        {Encoded(set), kSetOfTwo},     // 8, the name padded to 16, two channels padded to 20
        {Encoded(code), kCodeAB},
        {Encoded(rds), kRds},
    });
}

TEST(Radio, RequestsEncodeToTheirGoldenFrames)
{
    CSetReadReq readSets;
    CChannelReadReq readChannel(5, 0);
    CSetUploadReq upload;
    upload.AddSetInfo(Set(u"set", {0, 1}));
    CChannelSave2Req saveOne;
    saveOne.SetField2(0);
    saveOne.AddChannelInfo(Channel(u""));
    // The service code added first is still written after the channel.
    CChannelSave2Req saveWithCode;
    saveWithCode.SetField2(0);
    saveWithCode.AddQuorvaChannelInfo(Code(u"AB"));
    saveWithCode.AddChannelInfo(Channel(u""));
    ExpectGoldenFrames({
        {Encoded(readSets), "00 00 10 3E 00 06 00 00 00 0D 00 00"},
        {Encoded(readChannel), "00 00 10 3E 00 06 00 00 00 05 05 00"},
        {Encoded(upload), "00 00 10 3E 00 1A 00 00 00 11 00 01 " + std::string(kSetOfTwo)},
        {Encoded(saveOne), "00 00 10 3E 00 16 00 00 00 23 00 00 00 00 00 01 00 0C 00 11 0A 00 01 02 00 01 55 CC"},
        {Encoded(saveWithCode),
         "00 00 10 3E 00 22 00 00 00 23 00 00 00 00 00 02 00 0C 00 11 0A 00 01 02 00 01 55 CC " + std::string(kCodeAB)},
    });
}

TEST(Radio, AChannelNameHoldsAt120Units)
{
    CChannelInfo longest = Channel(std::u16string(120, u'x'));
    EXPECT_EQ(Encoded(longest).size(), 252u);
    CChannelInfo tooLong = Channel(std::u16string(121, u'x'));
    EXPECT_EQ(CodeOf([&] { tooLong.GetData(); }), Error::SubBlockTooLarge);
    CChannelInfo unset;
    EXPECT_EQ(CodeOf([&] { unset.GetData(); }), Error::FieldNotSet);
    CChannelSave2Req withoutField2;
    EXPECT_EQ(CodeOf([&] { withoutField2.GetData(); }), Error::FieldNotSet);
}

TEST(Radio, TheChannelReplyReadsItsMandatoryBlockAndTheRecordsAfterIt)
{
    CChannelReadResp reply;
    EXPECT_EQ(CodeOf([&] { reply.GetMandatorySubBlock(); }), Error::FieldNotSet);
    reply.SetData(kChannelRead);
    const CChannelInfo& channel = reply.GetMandatorySubBlock();
    EXPECT_EQ(channel.GetFrequency(), kFrequency);
    EXPECT_EQ(channel.GetName(), u"Pop");
    EXPECT_EQ(channel.GetAudioMode(), kStereo);
    EXPECT_EQ(channel.GetChannelIndex(), 1u);
    ASSERT_EQ(reply.GetQuorvaChannelInfoCount(), 1u);
    EXPECT_EQ(reply.GetQuorvaChannelInfo(0).GetQuorvaCode(), u"AB");
    ASSERT_EQ(reply.GetRdsChannelInfoCount(), 1u);
    EXPECT_EQ(reply.GetRdsChannelInfo(0).GetField1(), 0x1234u);

    CChannelReadResp alone;
    alone.SetData(kChannelAlone);
    EXPECT_EQ(alone.GetMandatorySubBlock().GetName(), u"");
    EXPECT_EQ(alone.GetQuorvaChannelInfoCount(), 0u);
    EXPECT_EQ(alone.GetRdsChannelInfoCount(), 0u);
}

TEST(Radio, TheSetAndOkRepliesReadTheirFields)
{
    CSetReadResp sets;
    sets.SetData(kSetsRead);
    EXPECT_EQ(sets.GetField1(), 0u);
    ASSERT_EQ(sets.GetSetInfoCount(), 2u);
    const CSetInfo& first = sets.GetSetInfo(0);
    EXPECT_EQ(first.GetField2(), u"set");
    ASSERT_EQ(first.GetChannelsCount(), 2u);
    EXPECT_EQ(first.GetChannels(1), 1u);
    const CSetInfo& second = sets.GetSetInfo(1);
    EXPECT_EQ(second.GetField1(), 7u);
    EXPECT_EQ(second.GetField2(), u"");
    EXPECT_EQ(second.GetChannels(0), 5u);

    COkResp ok;
    ok.SetData(Frame(kResource, "01 15 03 00"));
    EXPECT_EQ(ok.GetField1(), 3u);
}

TEST(Radio, ClassesTakeTheServersVersionsAndAnyOther)
{
    EXPECT_EQ(CSetReadReq().GetIsiVersion(), CIsiVersion(6, 2));
    CChannelReadResp reply;
    EXPECT_EQ(reply.GetIsiVersion(), CIsiVersion(6, 2));
    EXPECT_EQ(CodeOf([&] { reply.SetIsiVersion({0, 0}); }), S_OK);
    EXPECT_EQ(CodeOf([&] { reply.SetIsiVersion({255, 255}); }), S_OK);
    CChannelInfo channel;
    EXPECT_EQ(channel.GetIsiVersion(), CIsiVersion(6, 2));
    EXPECT_EQ(channel.GetField1(), 17u);
    EXPECT_EQ(CRdsChannelInfo().GetField2(), 0x8000u);
    EXPECT_EQ(CodeOf([&] { CCommServiceNotAuthenticatedResp().SetIsiVersion({0, 25}); }), Error::VersionOutOfRange);
}

TEST(Radio, BadRepliesAreRefused)
{
    const auto channel = Into<CChannelReadResp>();
    const std::string alone = "00 0C 00 11 0A 00 01 02 00 01 55 CC";
    ExpectRefusals({
        {"a count of 0", channel, Frame(kResource, "01 06 00 00, " + alone), Error::CountTooLarge},
        {"a first block not the channel", channel, Frame(kResource, "01 06 00 01, " + std::string(kRds)), Error::UnexpectedSubBlock},
        {"a further block of another id", channel, Frame(kResource, "01 06 00 02, " + alone + ", 05 04 00 00"),
         Error::UnexpectedSubBlock},
        {"a further channel block", channel, Frame(kResource, "01 06 00 02, " + alone + ", " + alone), Error::UnexpectedSubBlock},
        {"fewer blocks than counted", channel, Frame(kResource, "01 06 00 03, " + alone + ", " + std::string(kRds)),
         Error::NoSubBlockId},
        {"a channel block in the set reply", Into<CSetReadResp>(), Frame(kResource, "01 0E 00 01, " + alone),
         Error::UnexpectedSubBlock},
        {"a name longer than its block", channel, Frame(kResource, "01 06 00 01, 00 0C 09 11 0A 00 01 02 00 01 55 CC"),
         Error::ReadPastEnd},
        {"service not identified", Into<COkResp>(), Frame(kResource, "01 F0 01 23 00 00 00 00"), Error::ServiceNotIdentified},
    });
}

TEST(Radio, EveryPrefixOfEveryGoldenReplyIsRefused)
{
    ExpectEveryPrefixRefused({{Into<CChannelReadResp>(), kChannelRead},
                              {Into<CChannelReadResp>(), kChannelAlone},
                              {Into<CSetReadResp>(), kSetsRead},
                              {Into<COkResp>(), kOk, {11}}},
                             true);
    ExpectEveryPrefixRefused(IntoBlock<CSetInfo>(), Hex(kSetOfTwo), false);
    ExpectEveryPrefixRefused(IntoBlock<CChannelInfo>(), Hex(kChannelPop), false);
}

}  // namespace
