// The older messaging server's classes (servers below 12): the settings requests with
// their fixed list order, the shortcut and postcard blocks, the font-settings layout the
// version chooses, the version windows and every prefix of every golden reply refused.
#include "serverapi/errors.h"
#include "serverapi/messaging.h"
#include "support/shortcut_entry.h"
#include "support/serverapi_golden.h"

namespace {

using namespace isi_test;
using namespace Qel::ServerApi;
using namespace Qel::ServerApi::Messaging;

// A shortcut "+1" titled "A", and a postcard address "*" without a title.
constexpr std::string_view kShortcut = "07 10 00 00 00 2B 00 31 00 00 00 41 00 00 00 00";
constexpr std::string_view kPostcard = "09 0C 00 00 00 2A 00 00 00 00 00 00";

const Bytes kReadAnswer = Frame(kResource, "01 14 00 02, " + std::string(kShortcut) + ", " + std::string(kPostcard));
const Bytes kFontAnswer = Frame(kResource, "01 14 00 01, 02 04 01 00");

TEST(Messaging, RequestsEncodeToTheirGoldenFrames)
{
    CReadSettingsReq shortcuts;
    shortcuts.AddSbMmsShortcut(Entry<CSbMmsShortcut>(u"", u""));
    CReadSettingsReq postcards;
    postcards.AddSbMmsPostcard(Entry<CSbMmsPostcard>(u"", u""));
    CWriteSettingsReq write;
    write.AddSbMmsShortcut(Entry<CSbMmsShortcut>(u"+1", u"A"));
    write.AddSbMmsPostcard(Entry<CSbMmsPostcard>(u"*", u""));
    ExpectGoldenFrames({
        {Encoded(shortcuts), "00 00 10 66 00 0E 00 00, 00, 13, 00, 01, 07 08 00 00 00 00 00 00"},
        {Encoded(postcards), "00 00 10 66 00 0E 00 00, 00, 13, 00, 01, 09 08 00 00 00 00 00 00"},
        {Encoded(write), "00 00 10 66 00 22 00 00, 00, 11, 00, 02, " + std::string(kPostcard) + ", " + std::string(kShortcut)},
    });
}

// Whatever order the blocks were added in, a request writes its eight lists in one order.
TEST(Messaging, ARequestWritesItsListsInTheirFixedOrder)
{
    CWriteSettingsReq write;
    write.AddSbMmsShortcut(Entry<CSbMmsShortcut>(u"", u""));
    write.AddSbMmsPostcard(Entry<CSbMmsPostcard>(u"", u""));
    write.AddSbIncomingMmsMsg(CSbIncomingMmsMsg());
    write.AddSbGraphIcon(CSbGraphIcon());
    write.AddSbFontSettings_004_000(CSbFontSettings_004_000());
    write.AddSbCharacterSupport(CSbCharacterSupport());
    write.AddSbAllowMmsReception(CSbAllowMmsReception());
    ExpectGoldenFrames({{Encoded(write),
                         "00 00 10 66 00 2A 00 00, 00, 11, 00, 07, 05 04 00 00, 08 04 00 00, 02 04 01 00, 04 04 00 00, "
                         "06 04 00 00, 09 08 00 00 00 00 00 00, 07 08 00 00 00 00 00 00"}});

    // At 3.7 the old font layout is written, and a later block refuses that version.
    CWriteSettingsReq old;
    old.SetIsiVersion({3, 7});
    old.AddSbFontSettings_003_005(CSbFontSettings_003_005());
    ExpectGoldenFrames({{Encoded(old), "00 00 10 66 00 0A 00 00, 00, 11, 00, 01, 02 04 01 00"}});
    old.AddSbMmsShortcut(Entry<CSbMmsShortcut>(u"", u""));
    EXPECT_EQ(CodeOf([&] { old.GetData(); }), Error::VersionOutOfRange);
}

TEST(Messaging, ClassesTakeTheirVersionsAndBounds)
{
    EXPECT_EQ(CReadSettingsReq().GetIsiVersion(), CIsiVersion(11, 0));
    EXPECT_EQ(CSbMmsShortcut().GetIsiVersion(), CIsiVersion(11, 0));
    EXPECT_EQ(CSbFontSettings_003_005().GetIsiVersion(), CIsiVersion(3, 7));
    EXPECT_EQ(CCommServiceNotIdentifiedResp().GetIsiVersion(), CIsiVersion(0, 26));
    struct Case {
        const char* what;
        std::function<void()> set;
        HRESULT code;
    };
    const Case cases[] = {
        {"old font settings at 3.5", [] { CSbFontSettings_003_005().SetIsiVersion({3, 5}); }, S_OK},
        {"old font settings at 3.9", [] { CSbFontSettings_003_005().SetIsiVersion({3, 9}); }, S_OK},
        {"old font settings at 3.4", [] { CSbFontSettings_003_005().SetIsiVersion({3, 4}); }, Error::VersionOutOfRange},
        {"old font settings at 4.0", [] { CSbFontSettings_003_005().SetIsiVersion({4, 0}); }, Error::VersionOutOfRange},
        {"new font settings at 3.9", [] { CSbFontSettings_004_000().SetIsiVersion({3, 9}); }, Error::VersionOutOfRange},
        {"graph icon at 3.6", [] { CSbGraphIcon().SetIsiVersion({3, 6}); }, S_OK},
        {"shortcut at 6.0", [] { CSbMmsShortcut().SetIsiVersion({6, 0}); }, Error::VersionOutOfRange},
        {"character support at 10.0", [] { CSbCharacterSupport().SetIsiVersion({10, 0}); }, Error::VersionOutOfRange},
        {"postcard at 10.2", [] { CSbMmsPostcard().SetIsiVersion({10, 2}); }, S_OK},
        {"read answer at 3.4", [] { CReadSettingsResp().SetIsiVersion({3, 4}); }, Error::VersionOutOfRange},
        {"write answer at 300.0", [] { CWriteSettingsResp().SetIsiVersion({300, 0}); }, S_OK},
        {"read request at 0.0", [] { CReadSettingsReq().SetIsiVersion({0, 0}); }, S_OK},
        {"not authenticated at 0.25", [] { CCommServiceNotAuthenticatedResp().SetIsiVersion({0, 25}); }, Error::VersionOutOfRange},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodeOf(c.set), c.code) << c.what;
}

TEST(Messaging, ShortcutsNeedBothTextsAndFitTheirLength)
{
    CSbMmsShortcut untitled;
    untitled.SetAddress(u"1");
    EXPECT_EQ(CodeOf([&] { untitled.GetData(); }), Error::FieldNotSet);
    EXPECT_EQ(CodeOf([&] { untitled.GetAlphaTag(); }), Error::FieldNotSet);
    CReadSettingsReq read;
    read.AddSbMmsShortcut(untitled);
    EXPECT_EQ(CodeOf([&] { read.GetData(); }), Error::FieldNotSet);

    // 124 units with both terminators fill the 8-bit length; one more cannot be written.
    const std::u16string sixtyOne(61, u'9');
    auto longest = Entry<CSbMmsShortcut>(sixtyOne, sixtyOne);
    EXPECT_EQ(Encoded(longest).size(), 252u);
    auto tooLong = Entry<CSbMmsShortcut>(sixtyOne + u'9', sixtyOne);
    EXPECT_EQ(CodeOf([&] { tooLong.GetData(); }), Error::SubBlockTooLarge);
}

TEST(Messaging, TheReadAnswerSortsItsBlocksIntoTheirLists)
{
    CReadSettingsResp response;
    response.SetData(kReadAnswer);
    ASSERT_EQ(response.GetSbMmsShortcutCount(), 1u);
    EXPECT_EQ(response.GetSbMmsShortcut(0).GetAddress(), u"+1");
    EXPECT_EQ(response.GetSbMmsShortcut(0).GetAlphaTag(), u"A");
    ASSERT_EQ(response.GetSbMmsPostcardCount(), 1u);
    EXPECT_EQ(response.GetSbMmsPostcard(0).GetAddress(), u"*");
    EXPECT_EQ(response.GetSbMmsPostcard(0).GetAlphaTag(), u"");

    response.SetData(Frame(kResource, "01 14 00 00"));
    EXPECT_EQ(response.GetSbMmsShortcutCount() + response.GetSbMmsPostcardCount() + response.GetSbGraphIconCount() +
                  response.GetSbFontSettings_003_005Count() + response.GetSbFontSettings_004_000Count() +
                  response.GetSbAllowMmsReceptionCount() + response.GetSbIncomingMmsMsgCount() +
                  response.GetSbCharacterSupportCount(),
              0u);
    EXPECT_EQ(CodeOf([&] { response.GetSbMmsShortcut(0); }), Error::ListEmpty);
}

// A text without its terminator ends with its block.
TEST(Messaging, TextsEndAtAZeroUnitOrAtTheEndOfTheirBlock)
{
    CSbMmsShortcut shortcut;
    shortcut.Decode(Hex("07 08 00 00 00 00 00 41"));
    EXPECT_EQ(shortcut.GetAddress(), u"");
    EXPECT_EQ(shortcut.GetAlphaTag(), u"A");
    shortcut.Decode(Hex("07 08 00 00 00 31 00 32"));
    EXPECT_EQ(shortcut.GetAddress(), u"12");
    EXPECT_EQ(shortcut.GetAlphaTag(), u"");
}

TEST(Messaging, TheVersionChoosesTheFontSettingsLayout)
{
    CReadSettingsResp current;
    current.SetData(kFontAnswer);
    EXPECT_EQ(current.GetSbFontSettings_004_000Count(), 1u);
    EXPECT_EQ(current.GetSbFontSettings_003_005Count(), 0u);
    EXPECT_EQ(current.GetSbFontSettings_004_000(0).GetField1(), 1u);

    CReadSettingsResp old;
    old.SetIsiVersion({3, 7});
    old.SetData(kFontAnswer);
    EXPECT_EQ(old.GetSbFontSettings_003_005Count(), 1u);
    EXPECT_EQ(old.GetSbFontSettings_004_000Count(), 0u);
}

TEST(Messaging, BadRepliesAreRefused)
{
    const auto read = Into<CReadSettingsResp>();
    const auto atVersion = [](CIsiVersion version) {
        return [version](const Bytes& bytes) {
            CReadSettingsResp response;
            response.SetIsiVersion(version);
            response.SetData(bytes);
        };
    };
    ExpectRefusals({
        {"a block of id 3", read, Frame(kResource, "01 14 00 01, 03 04 00 00"), Error::UnexpectedSubBlock},
        {"font settings at 256.0", atVersion({256, 0}), kFontAnswer, Error::UnexpectedSubBlock},
        {"a postcard at 10.1", atVersion({10, 1}), Frame(kResource, "01 14 00 01, " + std::string(kPostcard)), Error::VersionOutOfRange},
        {"non-zero shortcut padding", read, Frame(kResource, "01 14 00 01, 07 10 00 00 00 2B 00 31 00 00 00 41 00 00 00 01"), Error::SubBlockEnd},
        {"a shortcut length beyond the frame", read, Frame(kResource, "01 14 00 01, 07 20 00 00 00 00 00 00"), Error::SubBlockTooLong},
        {"fewer blocks than counted", read, Frame(kResource, "01 14 00 02, 02 04 01 00"), Error::NoSubBlockId},
        {"the write answer's id", read, Frame(kResource, "01 12 00 00"), Error::WrongMessageId},
        {"service not identified", Into<CWriteSettingsResp>(), Frame(kResource, "01 F0 01 11 00 00 00 00"), Error::ServiceNotIdentified},
        {"entity not reachable", read, Frame(kResource, "01 F0 14 13 00 00 00 00"), Error::EntityNotReachable},
    });
}

TEST(Messaging, EveryPrefixOfEveryGoldenReplyIsRefused)
{
    ExpectEveryPrefixRefused({{Into<CReadSettingsResp>(), kReadAnswer},
                              {Into<CReadSettingsResp>(), kFontAnswer},
                              {Into<CWriteSettingsResp>(), Frame(kResource, "01 12 00 01, 07 08 00 00 00 00 00 00")}},
                             true);
    ExpectEveryPrefixRefused({{IntoBlock<CSbMmsShortcut>(), Hex(kShortcut)}, {IntoBlock<CSbMmsPostcard>(), Hex(kPostcard)}}, false);
}

}  // namespace
