// The bookmark text: written from a bookmark list and read back into one.
#include <gtest/gtest.h>

#include <string>

#include "wap/bookmarkparser.h"
#include "wap_support.h"

using wap_test::Refusal;
using wap_test::TextStream;
using wap_test::U16;

namespace {

struct Loaded {
    int result;
    std::string errors;
};

Loaded Load(const std::string& text, CWAPBookmarkList& list)
{
    TextStream stream(text);
    CBookmarkParser parser;
    const int result = parser.Load(&stream, list);
    return {result, parser.GetErrorMessages()};
}

std::string Saved(const CWAPBookmarkList& list)
{
    TextStream stream;
    CBookmarkParser parser;
    EXPECT_EQ(parser.Save(&stream, list), 0) << parser.GetErrorMessages();
    return stream.Text();
}

void Add(CWAPBookmarkList& list, const std::u16string& name, const std::u16string& url, BYTE goToMenu)
{
    CWAPBookmark& bookmark = list.GetAt(list.Append());
    ASSERT_TRUE(bookmark.SetName(name.c_str()));
    ASSERT_TRUE(bookmark.SetUrl(url.c_str()));
    bookmark.SetGoToMenu(goToMenu);
}

TEST(BookmarkText, IsWrittenBlockByBlock)
{
    CWAPBookmarkList list;
    EXPECT_EQ(Saved(list), "WAP-BOOKMARKS-VERSION-1.00\nEND-OF-BOOKMARKS\n");
    Add(list, u"Home", u"http://wap.example.com/", 1);
    Add(list, u"Caf\u00E9 \"&\" #1", u"http://x.example/?a=1&b=\\", 0);
    EXPECT_EQ(Saved(list),
              "WAP-BOOKMARKS-VERSION-1.00\n"
              "Bookmark\n"
              "Name = \"Home\"\n"
              "Url = \"http://wap.example.com/\"\n"
              "GoToMenu = TRUE\n"
              "Bookmark\n"
              "Name = \"Caf&#00E9 &#0022&#0026&#0022 &#00231\"\n"
              "Url = \"http://x.example/?a=1&#0026b=&#005C\"\n"
              "GoToMenu = FALSE\n"
              "END-OF-BOOKMARKS\n");
}

TEST(BookmarkText, EveryFieldReadsBackAlsoWhenAllOfItIsEscaped)
{
    CWAPBookmarkList list;
    Add(list, U16(std::string(50, 'n')), U16(std::string(255, 'u')), 1);
    // 255 characters that are all escaped take 1530 bytes: every one is written and read back.
    Add(list, std::u16string(50, u'\u20AC'), std::u16string(255, u'&'), 0);
    Add(list, u"", u"", 2);
    Add(list, u"\t\r\n", u"x", 1);
    CWAPBookmarkList read;
    const Loaded loaded = Load(Saved(list), read);
    ASSERT_EQ(loaded.result, 0) << loaded.errors;
    ASSERT_EQ(read.GetCount(), 4);
    for (LONG i = 0; i < 4; ++i) {
        EXPECT_EQ(read.GetAt(i).GetName(), list.GetAt(i).GetName()) << i;
        EXPECT_EQ(read.GetAt(i).GetUrl(), list.GetAt(i).GetUrl()) << i;
        EXPECT_EQ(read.GetAt(i).GetLocked(), 0) << i;
    }
    EXPECT_EQ(read.GetAt(0).GetGoToMenu(), 1);
    EXPECT_EQ(read.GetAt(1).GetGoToMenu(), 0);
    EXPECT_EQ(read.GetAt(2).GetGoToMenu(), 0);  // only 1 is written TRUE
    EXPECT_EQ(Load(Saved(CWAPBookmarkList()), read).result, 0);
    EXPECT_EQ(read.GetCount(), 0);
}

// A bookmark the phone keeps locked is stored with its lock and read back locked.
TEST(BookmarkText, ALockedBookmarkKeepsItsLock)
{
    CWAPBookmarkList list;
    Add(list, u"a", u"b", 0);
    list.GetAt(0).SetLocked(true);
    const std::string text = Saved(list);
    EXPECT_EQ(text, "WAP-BOOKMARKS-VERSION-1.00\nBookmark\nName = \"a\"\nUrl = \"b\"\nLocked = TRUE\nGoToMenu = FALSE\n"
                    "END-OF-BOOKMARKS\n");
    CWAPBookmarkList read;
    const Loaded loaded = Load(text, read);
    ASSERT_EQ(loaded.result, 0) << loaded.errors;
    EXPECT_EQ(read.GetAt(0).GetLocked(), 1);
}

TEST(BookmarkText, PropertiesInAnyOrderAndSpelling)
{
    CWAPBookmarkList list;
    const Loaded loaded = Load("WAP-BOOKMARKS-VERSION-1.00\n"
                               "BOOKMARK GOTOMENU = true URL = \"u1\" NAME=\"n1\" /* a comment */ LOCKED = FALSE\n"
                               "bookmark url = \"only&url\" gotomenu = False locked = false\n"
                               "Bookmark Url = \"&#0041&#00e4\"\r\n"
                               "END-OF-BOOKMARKS\n",
                               list);
    ASSERT_EQ(loaded.result, 0) << loaded.errors;
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetAt(0).GetName(), u"n1");
    EXPECT_EQ(list.GetAt(0).GetUrl(), u"u1");
    EXPECT_EQ(list.GetAt(0).GetGoToMenu(), 1);
    EXPECT_EQ(list.GetAt(1).GetName(), u"");
    EXPECT_EQ(list.GetAt(1).GetUrl(), u"only&url");
    EXPECT_EQ(list.GetAt(2).GetUrl(), u"A\u00E4");
    EXPECT_EQ(list.GetAt(2).GetGoToMenu(), 0);
}

TEST(BookmarkText, NameLimits)
{
    auto with = [](const std::string& name) {
        return "WAP-BOOKMARKS-VERSION-1.00\nBookmark\nName = \"" + name + "\"\nEND-OF-BOOKMARKS\n";
    };
    CWAPBookmarkList list;
    EXPECT_EQ(Load(with(std::string(50, 'n')), list).result, 0);
    EXPECT_EQ(list.GetAt(0).GetName().size(), 50u);
    EXPECT_EQ(Load(with(std::string(51, 'n')), list).errors, "<Line/Pos: 4/0 to Line/Pos: 5/0> \nInvalid bookmark name\n");
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(Load(with(std::string(52, 'n')), list).errors,
              "<Line/Pos: 4/0 to Line/Pos: 5/0> Error converting name from ASCII/webescape -> Unicode. Errorcode=1");
    const std::string url = "WAP-BOOKMARKS-VERSION-1.00\nBookmark\nUrl = \"" + std::string(256, 'u') + "\"\nEND-OF-BOOKMARKS\n";
    EXPECT_EQ(Load(url, list).errors, "<Line/Pos: 4/0 to Line/Pos: 5/0> \nInvalid bookmark url\n");
    EXPECT_EQ(Load("WAP-BOOKMARKS-VERSION-1.00\nBookmark\nUrl = \"" + std::string(100000, 'u') + "\"\nEND-OF-BOOKMARKS\n", list).errors,
              "<Line/Pos: 4/0 to Line/Pos: 5/0> Error converting url from ASCII/webescape -> Unicode. Errorcode=1");
}

class BookmarkTextRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(BookmarkTextRefusal, EmptiesTheListAndNamesWhyAndWhere)
{
    CWAPBookmarkList list;
    list.Append();
    const Loaded loaded = Load(GetParam().text, list);
    EXPECT_EQ(loaded.result, 2);
    EXPECT_EQ(loaded.errors, GetParam().errors);
    EXPECT_EQ(list.GetCount(), 0);
}

// The reader joins the stored lines with a line feed and a carriage return, so every line but
// the first begins at position 1 with that carriage return.
const std::string kStart = "WAP-BOOKMARKS-VERSION-1.00\nBookmark\n";

INSTANTIATE_TEST_SUITE_P(
    Texts, BookmarkTextRefusal,
    testing::Values(
        Refusal{"Empty", "", "<Line/Pos: 0/0 to Line/Pos: 0/0> EOF expected in the end of input.\n"},
        Refusal{"BlockWithoutProperties", kStart + "END-OF-BOOKMARKS\n",
                "<Line/Pos: 3/0 to Line/Pos: 4/0> Token not in choice list, current token: endmark"},
        Refusal{"TwoNames", kStart + "Name = \"a\"\nName = \"b\"\nEND-OF-BOOKMARKS\n",
                "<Line/Pos: 5/0 to Line/Pos: 6/0> Bookmark name is already given"},
        Refusal{"TwoUrls", kStart + "Url = \"a\" Url = \"b\"\nEND-OF-BOOKMARKS\n",
                "<Line/Pos: 4/0 to Line/Pos: 5/0> Bookmark url is already given"},
        Refusal{"TwoLockedLines", kStart + "Locked = FALSE\nLocked = FALSE\nEND-OF-BOOKMARKS\n",
                "<Line/Pos: 5/0 to Line/Pos: 6/0> Locked property is already given"},
        Refusal{"TwoGoToMenuLines", kStart + "GoToMenu = TRUE\nGoToMenu = FALSE\nEND-OF-BOOKMARKS\n",
                "<Line/Pos: 5/0 to Line/Pos: 6/0> GoToMenu property is already given"},
        Refusal{"MixedCase", kStart + "bookMark\n", "<Line/Pos: 3/0 to Line/Pos: 3/2> Unknown token, starting with : b"},
        Refusal{"RawCharacter", kStart + "Name = \"\xE4\"\nEND-OF-BOOKMARKS\n",
                "<Line/Pos: 4/0 to Line/Pos: 5/0> Error converting name from ASCII/webescape -> Unicode. Errorcode=4"},
        Refusal{"BadEscape", kStart + "Url = \"&#12\"\nEND-OF-BOOKMARKS\n",
                "<Line/Pos: 4/0 to Line/Pos: 5/0> Error converting url from ASCII/webescape -> Unicode. Errorcode=3"},
        Refusal{"FlagWithoutWord", kStart + "GoToMenu = \"TRUE\"\nEND-OF-BOOKMARKS\n",
                "<Line/Pos: 3/12 to Line/Pos: 4/0> Token not in choice list, current token: str"},
        // The last line is not taken without its line feed.
        Refusal{"EndWithoutLineFeed", kStart + "Url = \"u\"\nEND-OF-BOOKMARKS",
                "<Line/Pos: 4/0 to Line/Pos: 4/1> EOF expected in the end of input.\n"}),
    wap_test::RefusalName);

TEST(BookmarkText, WritingFailures)
{
    CWAPBookmarkList list;
    Add(list, u"a", u"b", 0);
    CBookmarkParser none;
    EXPECT_EQ(none.Save(nullptr, list), 3);
    EXPECT_EQ(std::string(none.GetErrorMessages()), "<Line/Pos: 0/0 to Line/Pos: 0/0> Pointer to stream was NULL");
    TextStream failing;
    failing.FailFromWrite(2);
    CBookmarkParser parser;
    EXPECT_EQ(parser.Save(&failing, list), 3);
    EXPECT_EQ(std::string(parser.GetErrorMessages()), "<Line/Pos: 0/0 to Line/Pos: 0/0> Writing to stream failed!");
    EXPECT_EQ(failing.Text(), "WAP-BOOKMARKS-VERSION-1.00\n");
    CBookmarkParser reader;
    EXPECT_EQ(reader.Load(nullptr, list), 3);
    EXPECT_EQ(list.GetCount(), 1);
}

TEST(BookmarkList, IndexesOutsideTheListThrow)
{
    CWAPBookmarkList list;
    EXPECT_THROW(list.GetAt(0), CVectorError);
    EXPECT_EQ(list.Append(), 0);
    EXPECT_EQ(list.Append(), 1);
    EXPECT_THROW(list.GetAt(-1), CVectorError);
    EXPECT_THROW(list.GetAt(2), CVectorError);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    CWAPBookmark bookmark;
    EXPECT_TRUE(bookmark.SetName(u"old"));
    EXPECT_FALSE(bookmark.SetName(U16(std::string(51, 'x')).c_str()));
    EXPECT_EQ(bookmark.GetName(), u"old");
    EXPECT_TRUE(bookmark.SetLocked(true));
    EXPECT_EQ(bookmark.GetLocked(), 1);
    EXPECT_TRUE(bookmark.SetLocked(false));
    EXPECT_EQ(bookmark.GetLocked(), 0);
}

}  // namespace
