// The newer messaging server's classes (servers from 12 on): the version query that picks
// the generation, the two read requests of servers 12 to 14 and from 15, the shortcut
// writes, and every prefix of every golden reply refused.
#include "serverapi/errors.h"
#include "serverapi/messaging.h"
#include "serverapi/srvmessaging.h"
#include "support/shortcut_entry.h"
#include "support/serverapi_golden.h"

namespace {

using namespace isi_test;
using namespace Qel::ServerApi;
using namespace Qel::ServerApi::SrvMessaging;

constexpr WORD kShortcuts = 0x0200;
constexpr WORD kPostcards = 0x0400;

// A shortcut "1" without a title, and a postcard "*" titled "P".
constexpr std::string_view kShortcut = "00 41 00 10 00 00 00 00 00 31 00 00 00 00 00 00";
constexpr std::string_view kPostcard = "00 42 00 10 00 00 00 00 00 2A 00 00 00 50 00 00";

const Bytes kShortcutAnswer = Frame(kResource, "01 54 01 02, " + std::string(kShortcut) + ", " + std::string(kPostcard));
const Bytes kSetAnswer = Frame(kResource, "01 52 01 00");

TEST(SrvMessaging, RequestsEncodeToTheirGoldenFrames)
{
    CCommIsiVersionGetReq version;
    CMessagingGetShortcutReq_000_000 read14;
    CMessagingGetShortcutReq_015_000 read15;
    read15.SetField1(kPostcards);
    CMessagingSetShortcutReq set;
    set.AddMessagingSbMmsShortcut(Entry<CMessagingSbMmsShortcut>(u"1", u""));
    ExpectGoldenFrames({
        {Encoded(version), "00 00 10 66 00 06 00 00, 00, F0, 12, 00"},
        {Encoded(read14), "00 00 10 66 00 06 00 00, 00, 53, 02, 00"},
        {Encoded(read15), "00 00 10 66 00 0A 00 00, 00, 53, 00, 00, 00, 00, 04, 00"},
        {Encoded(set), "00 00 10 66 00 16 00 00, 00, 51, 00, 01, 00 41 00 10 00 00 00 00 00 31 00 00 00 00 00 00"},
    });
}

// The shortcuts go first, whatever order the entries were added in.
TEST(SrvMessaging, TheWriteSendsShortcutsThenPostcards)
{
    CMessagingSetShortcutReq set;
    set.AddMessagingSbMmsPostcard(Entry<CMessagingSbMmsPostcard>(u"*", u"P"));
    set.AddMessagingSbMmsShortcut(Entry<CMessagingSbMmsShortcut>(u"1", u""));
    ExpectGoldenFrames({{Encoded(set), "00 00 10 66 00 26 00 00, 00, 51, 00, 02, " + std::string(kShortcut) + ", " + std::string(kPostcard)}});

    CMessagingSetShortcutReq untitled;
    CMessagingSbMmsShortcut noAddress;
    noAddress.SetAlphaTag(u"A");
    untitled.AddMessagingSbMmsShortcut(noAddress);
    EXPECT_EQ(CodeOf([&] { untitled.GetData(); }), Error::FieldNotSet);
    EXPECT_EQ(CodeOf([&] { noAddress.GetAddress(); }), Error::FieldNotSet);
}

TEST(SrvMessaging, ClassesTakeTheirVersionsAndOnlyTheCommonOnesBoundThem)
{
    EXPECT_EQ(CMessagingGetShortcutReq_000_000().GetIsiVersion(), CIsiVersion(14, 1));
    EXPECT_EQ(CMessagingGetShortcutReq_015_000().GetIsiVersion(), CIsiVersion(26, 21));
    EXPECT_EQ(CMessagingGetShortcutResp().GetIsiVersion(), CIsiVersion(26, 21));
    EXPECT_EQ(CMessagingSbMmsPostcard().GetIsiVersion(), CIsiVersion(26, 21));
    EXPECT_EQ(CCommIsiVersionGetReq().GetIsiVersion(), CIsiVersion(0, 31));
    EXPECT_EQ(CCommIsiVersionGetResp().GetIsiVersion(), CIsiVersion(0, 31));
    for (const CIsiVersion version : {CIsiVersion(0, 0), CIsiVersion(11, 0), CIsiVersion(14, 9), CIsiVersion(15, 0), CIsiVersion(300, 0)}) {
        EXPECT_EQ(CodeOf([&] { CMessagingGetShortcutReq_000_000().SetIsiVersion(version); }), S_OK);
        EXPECT_EQ(CodeOf([&] { CMessagingGetShortcutReq_015_000().SetIsiVersion(version); }), S_OK);
        EXPECT_EQ(CodeOf([&] { CMessagingGetShortcutResp().SetIsiVersion(version); }), S_OK);
        EXPECT_EQ(CodeOf([&] { CMessagingSbMmsShortcut().SetIsiVersion(version); }), S_OK);
    }
    EXPECT_EQ(CodeOf([] { CCommIsaEntityNotReachableResp().SetIsiVersion({0, 18}); }), Error::VersionOutOfRange);
    EXPECT_EQ(CodeOf([] { CCommServiceNotAuthenticatedResp().SetIsiVersion({0, 25}); }), Error::VersionOutOfRange);
}

// The server's major version picks the generation and the read: below 12 the older
// server's settings read, 12 to 14 the short read, from 15 the long one.
TEST(SrvMessaging, EachVersionRangeHasItsReadAndItsAnswer)
{
    struct Range {
        const char* version;  // the server's answer to the version query
        DWORD major;
        Bytes read;
        std::string_view frame;
    };
    Messaging::CReadSettingsReq settings;
    settings.AddSbMmsShortcut(Entry<Messaging::CSbMmsShortcut>(u"", u""));
    CMessagingGetShortcutReq_000_000 read14;
    read14.SetField1(kShortcuts);
    CMessagingGetShortcutReq_015_000 read15;
    const Range ranges[] = {
        {"01 F0 13 0B 02 00 00 00", 11, Encoded(settings), "00 00 10 66 00 0E 00 00, 00, 13, 00, 01, 07 08 00 00 00 00 00 00"},
        {"01 F0 13 0E 00 00 00 00", 14, Encoded(read14), "00 00 10 66 00 06 00 00, 00, 53, 02, 00"},
        {"01 F0 13 0F 01 00 00 00", 15, Encoded(read15), "00 00 10 66 00 0A 00 00, 00, 53, 00, 00, 00, 00, 02, 00"},
    };
    for (const Range& range : ranges) {
        CCommIsiVersionGetResp answer;
        answer.SetData(Frame(kResource, range.version));
        EXPECT_EQ(answer.GetIsiVersionZzz(), range.major);
        ExpectGoldenFrames({{range.read, range.frame}});
    }
    CCommIsiVersionGetResp fifteenOne;
    fifteenOne.SetData(Frame(kResource, "01 F0 13 0F 01 00 00 00"));
    EXPECT_EQ(fifteenOne.GetIsiVersionYyy(), 1u);

    // Servers from 12 on answer both reads alike; below, the settings answer carries them.
    CMessagingGetShortcutResp answer;
    answer.SetData(kShortcutAnswer);
    Messaging::CReadSettingsResp settingsAnswer;
    settingsAnswer.SetData(Frame(kResource, "01 14 00 01, 07 0C 00 00 00 31 00 00 00 00 00 00"));
    EXPECT_EQ(answer.GetMessagingSbMmsShortcut(0).GetAddress(), u"1");
    EXPECT_EQ(settingsAnswer.GetSbMmsShortcut(0).GetAddress(), u"1");
}

TEST(SrvMessaging, TheShortcutAnswerSortsItsBlocks)
{
    CMessagingGetShortcutResp answer;
    answer.SetData(kShortcutAnswer);
    EXPECT_EQ(answer.GetField1(), 1u);
    ASSERT_EQ(answer.GetMessagingSbMmsShortcutCount(), 1u);
    EXPECT_EQ(answer.GetMessagingSbMmsShortcut(0).GetAlphaTag(), u"");
    ASSERT_EQ(answer.GetMessagingSbMmsPostcardCount(), 1u);
    EXPECT_EQ(answer.GetMessagingSbMmsPostcard(0).GetAddress(), u"*");
    EXPECT_EQ(answer.GetMessagingSbMmsPostcard(0).GetAlphaTag(), u"P");

    answer.SetData(Frame(kResource, "01 54 01 00"));
    EXPECT_EQ(answer.GetField1(), 1u);
    EXPECT_EQ(answer.GetMessagingSbMmsShortcutCount() + answer.GetMessagingSbMmsPostcardCount(), 0u);
    EXPECT_EQ(CodeOf([&] { answer.GetMessagingSbMmsPostcard(0); }), Error::ListEmpty);

    CMessagingSetShortcutResp set;
    set.SetData(kSetAnswer);
    EXPECT_EQ(set.GetField1(), 1u);
}

TEST(SrvMessaging, BadRepliesAreRefused)
{
    const auto get = Into<CMessagingGetShortcutResp>();
    const auto version = Into<CCommIsiVersionGetResp>();
    ExpectRefusals({
        {"a block of id 0x0043", get, Frame(kResource, "01 54 01 01, 00 43 00 08 00 00 00 00"), Error::UnexpectedSubBlock},
        {"an 8-bit block id", get, Frame(kResource, "01 54 01 01, 41 08 00 00 00 00 00 00"), Error::UnexpectedSubBlock},
        {"non-zero padding", get, Frame(kResource, "01 54 01 01, 00 41 00 10 00 00 00 00 00 31 00 00 00 00 01 00"), Error::SubBlockEnd},
        {"a block length beyond the frame", get, Frame(kResource, "01 54 01 01, 00 41 01 00 00 00 00 00"), Error::SubBlockTooLong},
        {"the set answer's id", get, kSetAnswer, Error::WrongMessageId},
        {"another version answer", version, Frame(kResource, "01 F0 15 0F 01 00 00 00"), Error::WrongSubMessageId},
        {"a version answer that is not reachable", version, Frame(kResource, "01 F0 14 F0 00 00 00 00"), Error::EntityNotReachable},
        {"service not identified", Into<CMessagingSetShortcutResp>(), Frame(kResource, "01 F0 01 51 00 00 00 00"), Error::ServiceNotIdentified},
        {"not authenticated", get, Frame(kResource, "01 F0 17 00"), Error::ServiceNotAuthenticated},
        {"another server's frame", get, Frame(0xA7, "01 54 01 00"), Error::WrongResource},
    });
}

TEST(SrvMessaging, EveryPrefixOfEveryGoldenReplyIsRefused)
{
    ExpectEveryPrefixRefused({{Into<CMessagingGetShortcutResp>(), kShortcutAnswer},
                              {Into<CMessagingSetShortcutResp>(), kSetAnswer, {11}},
                              {Into<CCommIsiVersionGetResp>(), Frame(kResource, "01 F0 13 0F 01 00 00 00"), {13, 14, 15}}},
                             true);
    ExpectEveryPrefixRefused({{IntoBlock<CMessagingSbMmsShortcut>(), Hex(kShortcut)}, {IntoBlock<CMessagingSbMmsPostcard>(), Hex(kPostcard)}},
                             false);
}

}  // namespace
