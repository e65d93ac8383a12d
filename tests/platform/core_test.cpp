/*
 * Pins down the results of the platform's basic value types and text functions: GUIDs, BSTRs,
 * string classes, formatting and code page conversion. Each test compares calls with literal
 * values and shares no state with the others, so their order does not matter. Narrow text is read
 * as Windows-1252 where no other code page is named, which is why the byte 0x80 stands for the
 * euro sign.
 */
#include <gtest/gtest.h>

#include "platform/bstr.h"
#include "platform/codepage.h"
#include "platform/comptr.h"
#include "platform/cstringt.h"
#include "platform/format.h"
#include "platform/guid.h"

namespace {

TEST(Guid, ParsesFormatsAndCompares)
{
    constexpr GUID g = platform::make_guid("{7A451F58-1992-481A-97D1-301D5CF5F3CD}");
    EXPECT_EQ(g.Data1, 0x7A451F58u);
    EXPECT_EQ(g.Data2, 0x1992);
    EXPECT_EQ(g.Data4[0], 0x97);
    EXPECT_EQ(g.Data4[7], 0xCD);
    EXPECT_EQ(platform::to_string(g), "{7A451F58-1992-481A-97D1-301D5CF5F3CD}");
    EXPECT_EQ(platform::parse_guid(u"7a451f58-1992-481a-97d1-301d5cf5f3cd"), g);
    EXPECT_LT(GUID_NULL, g);
    // Refused in turn: empty text, a digit too few, a digit that is not hexadecimal, an underscore
    // in place of a dash, and an opening brace without its partner. Both braces may be absent, as
    // in the line parsed above.
    for (const char* bad : {"", "{7A451F58-1992-481A-97D1-301D5CF5F3C}", "{7A451F58-1992-481A-97D1-301D5CF5F3CG}",
                            "7A451F58_1992-481A-97D1-301D5CF5F3CD", "{7A451F58-1992-481A-97D1-301D5CF5F3CD"})
        EXPECT_FALSE(platform::parse_guid(bad)) << bad;
}

TEST(Bstr, NullIsEmptyAndEmbeddedZerosSurvive)
{
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    SysFreeString(nullptr);

    // The zero in the middle shows that the length comes from the stored count and not from a
    // search for a terminator: three characters, six bytes.
    const char16_t text[] = {u'a', 0, u'b'};
    BSTR b = SysAllocStringLen(text, 3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(SysStringByteLen(b), 6u);
    EXPECT_EQ(b[3], 0);  // always terminated
    EXPECT_EQ(platform::view(b), std::u16string_view(text, 3));
    SysFreeString(b);

    BSTR zeroed = SysAllocStringLen(nullptr, 4);
    EXPECT_EQ(platform::view(zeroed), std::u16string(4, u'\0'));
    // The string may move, so the call takes the address of the pointer and replaces it; the old
    // pointer must not be used afterwards.
    EXPECT_TRUE(SysReAllocString(&zeroed, u"xyz"));
    EXPECT_EQ(platform::view(zeroed), u"xyz");
    SysFreeString(zeroed);
}

TEST(Bstr, CComBstrOwnsItsString)
{
    CComBSTR empty;
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_EQ(static_cast<BSTR>(empty), nullptr);
    CComBSTR a(u"abc");
    // The copy has a string of its own, so appending to it leaves the first one unchanged.
    CComBSTR b = a;
    b += u"def";
    EXPECT_EQ(a, std::u16string_view(u"abc"));
    EXPECT_EQ(b, std::u16string_view(u"abcdef"));
    BSTR out = nullptr;
    // The caller receives a separate string and has to free it, while b goes on owning its own.
    EXPECT_EQ(b.CopyTo(&out), S_OK);
    EXPECT_EQ(platform::view(out), u"abcdef");
    SysFreeString(out);
    EXPECT_EQ(b.CopyTo(nullptr), E_POINTER);
}

struct FormatCase {
    std::string expected;
    std::string got;
};

TEST(Format, ConversionsOfTheCLibrary)
{
    // The width of an integer follows the conversion and its argument: -1 gives eight digits with
    // %x and sixteen with %llx. %s takes narrow or wide text, whichever is passed. The star reads
    // its width from the arguments, so 2 and an empty text give two spaces, and a missing argument
    // prints nothing.
    const FormatCase cases[] = {
        {"Instance: 7, text", platform::format("Instance: %ld, %s", 7, "text")},
        {"0x8400a00c", platform::format("0x%lx", 0x8400A00Cu)},
        {"ffffffff", platform::format("%x", -1)},              // 32 bits, as LONG
        {"-1", platform::format("%d", 0xFFFFFFFFu)},
        {"ffffffffffffffff", platform::format("%llx", -1LL)},
        {"007.010", platform::format("%03d.%03d", 7, 10)},
        {"0A,FF,", platform::format("%02X,%02X,", 10, 255)},
        {"ab   |", platform::format("%-5s|", "ab")},
        {"   ab|", platform::format("%5s|", "ab")},
        {"abc", platform::format("%.3s", "abcdef")},
        {"wide", platform::format("%s", u"wide")},
        {"1.50000000", platform::format("%.8f", 1.5)},
        {"100%", platform::format("%d%%", 100)},
        {"x", platform::format("%c", 'x')},
        {"a  ", platform::format("a%*s", 2, "")},
        {"missing: ", platform::format("missing: %s")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected);
    EXPECT_EQ(platform::format(u"%s;VORN=0x%lx", "narrow", 0x80041001u), u"narrow;VORN=0x80041001");
}

TEST(CString, OperationsTheSystemUses)
{
    CStringW s(u"  Hello, World  ");
    s.Trim();
    EXPECT_EQ(s, u"Hello, World");
    EXPECT_EQ(s.Find(u','), 5);
    EXPECT_EQ(s.Left(5), u"Hello");
    EXPECT_EQ(s.Right(5), u"World");
    EXPECT_EQ(s.Mid(7, 3), u"Wor");
    EXPECT_EQ(s.Mid(100), u"");
    // The letter occurs at 4 and 8, and the search from the end finds the later one.
    EXPECT_EQ(s.ReverseFind(u'o'), 8);
    EXPECT_EQ(s.Find(u"zz"), -1);
    // MakeUpper changes the string it is called on, so it works on a copy and s keeps its case for
    // the next check.
    EXPECT_EQ(CStringW(s).MakeUpper(), u"HELLO, WORLD");
    EXPECT_EQ(s.CompareNoCase(u"hello, world"), 0);
    CStringW r(u"a.b.c");
    // The replacement contains the text searched for, so the search must continue behind what was
    // inserted; each original dot is replaced once.
    EXPECT_EQ(r.Replace(u".", u".."), 2);
    EXPECT_EQ(r, u"a..b..c");

    CStringA list("1, 2,,3");
    int pos = 0;
    std::vector<std::string> tokens;
    // Every character of the separator text separates by itself, and runs of them are skipped, so
    // ",," yields no empty token. A negative position marks the end and must be tested before the
    // token is used.
    for (CStringA t = list.Tokenize(", ", pos); pos >= 0; t = list.Tokenize(", ", pos))
        tokens.push_back(t.str());
    EXPECT_EQ(tokens, (std::vector<std::string>{"1", "2", "3"}));

    CStringW f;
    f.Format(u"%sFile%d", u"Dir\\", 3);
    EXPECT_EQ(f, u"Dir\\File3");
    EXPECT_EQ(CStringA(CStringW(u"\u20ACuro")), "\x80uro");
    EXPECT_EQ(CStringW("\x80uro"), u"\u20ACuro");
}

TEST(CodePage, Windows1252RoundTripsEveryByte)
{
    std::string all;
    // Zero is left out, so byte b stands at index b - 1 in the checks below.
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    std::u16string wide = platform::to_wide(all, CP_ACP);
    ASSERT_EQ(wide.size(), all.size());
    EXPECT_EQ(wide[0x80 - 1], u'\u20AC');
    EXPECT_EQ(wide[0x81 - 1], u'\u0081');  // undefined in the code page: kept as the C1 control
    EXPECT_EQ(wide[0x9F - 1], u'\u0178');
    EXPECT_EQ(wide[0xE9 - 1], u'\u00E9');
    EXPECT_EQ(platform::to_narrow(wide, CP_ACP), all);
}

TEST(CodePage, CharactersOutsideTheCodePageBecomeTheDefaultCharacter)
{
    const char16_t text[] = u"a\u4E2Db\u0416";
    char out[16] = {};
    BOOL usedDefault = FALSE;
    // A length of -1 means zero-terminated input, and the terminator is then converted and counted
    // too.
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, out, sizeof out, nullptr, &usedDefault);
    EXPECT_EQ(n, 5);  // four characters and the terminating zero
    EXPECT_STREQ(out, "a?b?");
    EXPECT_TRUE(usedDefault);
}

TEST(CodePage, SizesBuffersAndUtf8)
{
    // An output size of 0 asks for the size needed: three characters and the terminator.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
    char16_t small[2];
    // Three characters do not fit into two places, and the call reports 0 instead of a shortened
    // count.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, small, 2), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, 3, small, 2), 0);

    // These characters take two, three and four bytes in UTF-8; the last is a surrogate pair in
    // UTF-16.
    std::u16string wide = u"\u00E4\u20AC\U0001F600";
    std::string utf8 = platform::to_narrow(wide, CP_UTF8);
    EXPECT_EQ(utf8, "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(platform::to_wide(utf8, CP_UTF8), wide);
    EXPECT_EQ(platform::to_wide("a\xC3", CP_UTF8), u"a\uFFFD");  // truncated sequence
    char16_t out[8];
    // With this flag a truncated sequence makes the call fail instead of yielding a replacement
    // character.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xC3", 2, out, 8), 0);
    EXPECT_EQ(platform::to_wide("\xC0\x80", CP_UTF8), u"\uFFFD\uFFFD");  // overlong
}

TEST(CodePage, OtherCodePagesGoThroughIconv)
{
    EXPECT_EQ(platform::to_wide("\xC0", 1251), u"\u0410");
    // The second character does not exist in code page 1251 and becomes a question mark.
    EXPECT_EQ(platform::to_narrow(u"\u0410\u00E9", 1251), "\xC0?");
}

}  // namespace
