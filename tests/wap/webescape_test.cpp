// The web escape, the functions and the layer's wrappers for texts of any length.
#include <gtest/gtest.h>

#include <string>

#include "document/webescape.h"
#include "wap/webtext.h"

namespace {

struct Decoding {
    const char* text;
    WORD capacity;
    int status;
    std::u16string decoded;  // on status 0
};

TEST(WebEscape, Decoding)
{
    const Decoding cases[] = {
        {"", 1, 0, u""},
        {"plain text", 20, 0, u"plain text"},
        {"&#0041", 2, 0, u"A"},
        {"&#00e4&#00E4", 3, 0, u"\u00E4\u00E4"},
        {"a & b &x", 20, 0, u"a & b &x"},
        {"abc", 4, 0, u"abc"},
        {"abcd", 4, 1, u""},
        {"&#00", 10, 3, u""},
        {"ab&#123", 10, 3, u""},
        {"&#00G1", 10, 2, u""},
        {"a\tb", 10, 4, u""},
        {"\x7F", 10, 4, u""},
        {"\xE4", 10, 4, u""},
    };
    for (const Decoding& c : cases) {
        char16_t buffer[32] = {};
        EXPECT_EQ(WebEscapeToUnicode(c.text, buffer, c.capacity), c.status) << c.text;
        if (c.status == 0) {
            EXPECT_EQ(std::u16string(buffer), c.decoded) << c.text;
        }
    }
    char16_t buffer[4];
    EXPECT_EQ(WebEscapeToUnicode(nullptr, buffer, 4), 5);
    EXPECT_EQ(WebEscapeToUnicode("a", nullptr, 4), 5);
}

TEST(WebEscape, Encoding)
{
    const std::pair<std::u16string, std::string> cases[] = {
        {u"", ""},
        {u"Plain text ~!", "Plain text ~!"},
        {u"\u00E4\"\\#&", "&#00E4&#0022&#005C&#0023&#0026"},
        {u"\t\u20AC\u007F", "&#0009&#20AC&#007F"},
    };
    for (const auto& [text, escaped] : cases) {
        char buffer[64] = {};
        EXPECT_EQ(UnicodeToWebEscape(text.c_str(), buffer, sizeof buffer), 0);
        EXPECT_EQ(std::string(buffer), escaped);
        EXPECT_EQ(wap::WebEscaped(text), escaped);
    }
    char seven[7];
    EXPECT_EQ(UnicodeToWebEscape(u"\u00E4", seven, 7), 0);
    EXPECT_EQ(std::string(seven), "&#00E4");
    EXPECT_EQ(UnicodeToWebEscape(u"\u00E4", seven, 6), 1);
    EXPECT_EQ(UnicodeToWebEscape(u"ab", seven, 2), 1);
    EXPECT_EQ(UnicodeToWebEscape(nullptr, seven, 7), 5);
}

TEST(WebText, TextsOfAnyLengthGoBothWays)
{
    std::u16string text;
    for (int i = 0; i < 70000; ++i)
        text += static_cast<char16_t>(i % 3 == 0 ? u'&' : i % 3 == 1 ? u'x' : u'\u00E9');
    const std::string escaped = wap::WebEscaped(text);
    EXPECT_EQ(escaped.size(), 70000u / 3 * 13 + 6);
    std::u16string decoded;
    EXPECT_EQ(wap::WebUnescape(escaped, decoded), 0);
    EXPECT_EQ(decoded, text);
    EXPECT_EQ(wap::WebUnescape(escaped + "\t", decoded), 4);
    EXPECT_EQ(wap::WebUnescape(escaped + "&#00", decoded), 3);
    EXPECT_EQ(wap::WebUnescape(std::string("ab\0cd", 5), decoded), 4);
}

TEST(WebText, TheCapacityCountsDecodedCharacters)
{
    std::u16string decoded;
    EXPECT_EQ(wap::WebUnescape("&#0041bc", decoded, 4), 0);
    EXPECT_EQ(decoded, u"Abc");
    EXPECT_EQ(wap::WebUnescape("&#0041bcd", decoded, 4), 1);
    // The capacity is reached before the bad byte further on.
    EXPECT_EQ(wap::WebUnescape(std::string(100000, 'a') + "\t", decoded, 52), 1);
    // A decoded 0 character ends the text.
    EXPECT_EQ(wap::WebUnescape("ab&#0000cd", decoded), 0);
    EXPECT_EQ(decoded, u"ab");
}

}  // namespace
