#include <gtest/gtest.h>

#include <string>

#include "trav/ucs2.h"

namespace {

TEST(Ucs2, StringHelpers)
{
    EXPECT_EQ(WideStrLen(nullptr), 0);
    EXPECT_EQ(WideStrLen(u"abc"), 3);
    char16_t copy[8] = {u'x', u'x', u'x', u'x', u'x'};
    WideStrCopy(copy, u"ab");
    EXPECT_EQ(std::u16string(copy), u"ab");
    WideStrCopy(nullptr, u"ab");
    const std::tuple<const char16_t*, const char16_t*, int> comparisons[] = {
        {u"abc", u"abc", 0}, {u"abc", u"abd", 1}, {u"abc", u"ab", 1}, {u"", u"", 0}, {nullptr, u"", 1}, {u"", nullptr, 1},
    };
    for (const auto& [a, b, result] : comparisons)
        EXPECT_EQ(WideStrCompare(a, b), result);
    char narrow[] = "aB1-z";
    AsciiToUpper(narrow);
    EXPECT_STREQ(narrow, "AB1-Z");
    char16_t wide[] = u"ab\u00E4";
    WideToUpper(wide);
    EXPECT_EQ(wide[0], u'A');
    EXPECT_EQ(wide[1], u'B');

    BYTE bytes[8] = {};
    WideToBigEndian(u"A\u20AC", bytes);
    EXPECT_EQ(std::vector<BYTE>(bytes, bytes + 6), (std::vector<BYTE>{0x00, 0x41, 0x20, 0xAC, 0x00, 0x00}));
    const char16_t source[] = {0x0041, 0x20AC, 0};
    char16_t swapped[3] = {};
    SwapWideBytes(source, swapped, 2);
    EXPECT_EQ(swapped[0], 0x4100);
    EXPECT_EQ(swapped[1], 0xAC20);
    EXPECT_EQ(swapped[2], 0);
}

TEST(Ucs2, WebEscapesDecode)
{
    struct Case {
        const char* text;
        WORD capacity;
        int status;
        std::u16string decoded;  // with status 0
    };
    const Case cases[] = {
        {"", 4, WebEscape::kDone, u""},
        {"abc", 4, WebEscape::kDone, u"abc"},
        {"abcd", 4, WebEscape::kFull, u""},
        {"a&b", 8, WebEscape::kDone, u"a&b"},
        {"&#0041", 8, WebEscape::kDone, u"A"},
        {"x&#00e4y", 8, WebEscape::kDone, u"x\u00E4y"},
        {"&#20AC&", 8, WebEscape::kDone, u"\u20AC&"},
        {"&#004", 8, WebEscape::kCutShort, u""},
        {"ab&#", 8, WebEscape::kCutShort, u""},
        {"&#00G1", 8, WebEscape::kBadDigit, u""},
        {"a\x7F", 8, WebEscape::kNotPrintable, u""},
        {"a\xC3\xA4", 8, WebEscape::kNotPrintable, u""},
        {"tab\there", 16, WebEscape::kNotPrintable, u""},
    };
    for (const Case& c : cases) {
        char16_t out[16] = {};
        EXPECT_EQ(WebEscapeToUnicode(c.text, out, c.capacity), c.status) << c.text;
        if (c.status == WebEscape::kDone) {
            EXPECT_EQ(std::u16string(out), c.decoded) << c.text;
        }
    }
    char16_t out[4];
    EXPECT_EQ(WebEscapeToUnicode(nullptr, out, 4), WebEscape::kNullArgument);
    EXPECT_EQ(WebEscapeToUnicode("a", nullptr, 4), WebEscape::kNullArgument);
}

TEST(Ucs2, WebEscapesEncode)
{
    struct Case {
        const char16_t* text;
        WORD capacity;
        int status;
        const char* encoded;
    };
    const Case cases[] = {
        {u"", 1, WebEscape::kDone, ""},
        {u"http://x.y/", 32, WebEscape::kDone, "http://x.y/"},
        {u"\u00E4", 7, WebEscape::kDone, "&#00E4"},
        {u"\u00E4", 6, WebEscape::kFull, nullptr},
        {u"\"\\#&", 32, WebEscape::kDone, "&#0022&#005C&#0023&#0026"},
        {u"a\nb\u007F", 32, WebEscape::kDone, "a&#000Ab&#007F"},
        {u"abc", 3, WebEscape::kFull, nullptr},
        {u"abc", 4, WebEscape::kDone, "abc"},
    };
    for (const Case& c : cases) {
        char out[64] = {};
        EXPECT_EQ(UnicodeToWebEscape(c.text, out, c.capacity), c.status);
        if (c.encoded) {
            EXPECT_STREQ(out, c.encoded);
        }
    }
    char out[4];
    EXPECT_EQ(UnicodeToWebEscape(nullptr, out, 4), WebEscape::kNullArgument);
}

// What one direction writes, the other reads back.
TEST(Ucs2, WebEscapesRoundTrip)
{
    const std::u16string text = u"Caf\u00E9 \"&#\" \u20AC\\";
    char escaped[128] = {};
    ASSERT_EQ(UnicodeToWebEscape(text.c_str(), escaped, sizeof escaped), WebEscape::kDone);
    char16_t back[64] = {};
    ASSERT_EQ(WebEscapeToUnicode(escaped, back, 64), WebEscape::kDone);
    EXPECT_EQ(std::u16string(back), text);
}

}  // namespace
