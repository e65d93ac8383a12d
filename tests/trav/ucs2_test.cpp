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

}  // namespace
