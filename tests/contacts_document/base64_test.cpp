#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorn/vorn_phonebook/base64.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes Of(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(Base64, EncodesAndDecodesTheStandardVectors)
{
    const struct {
        const char* bytes;
        const char* text;
    } cases[] = {{"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Base64Encode(Of(c.bytes), 200), c.text) << c.bytes;
        EXPECT_EQ(Base64Decode(c.text), Of(c.bytes)) << c.text;
    }
    Bytes all(256);
    for (int i = 0; i < 256; ++i)
        all[static_cast<std::size_t>(i)] = static_cast<BYTE>(255 - i);
    EXPECT_EQ(Base64Decode(Base64Encode(all, 7)), all);
}

TEST(Base64, ALineFeedComesOnceALineHoldsTheLineLength)
{
    const std::string full = Base64Encode(Bytes(150, 0xFF), 200);
    EXPECT_EQ(full, std::string(200, '/'));
    const std::string longer = Base64Encode(Bytes(151, 0xFF), 200);
    EXPECT_EQ(longer, std::string(200, '/') + "\n/w==");
    // The fill characters count on their line; a length of 0 never breaks.
    EXPECT_EQ(Base64Encode(Of("ab"), 3), "YWI\n=");
    EXPECT_EQ(Base64Encode(Bytes(300, 0), 0), std::string(400, 'A'));
}

TEST(Base64, DecodingSkipsWhiteSpaceAndEndsAtTheFirstCharacterOutsideTheAlphabet)
{
    const struct {
        std::string_view text;
        const char* bytes;
    } cases[] = {
        {"Zm9v\r\nYmFy", "foobar"},
        {" Z m\t9 v\nYg==", "foob"},
        {"Zm9v*YmFy", "foo"},       // junk ends the text
        {"Zm9vY", "foo"},           // a last single character gives nothing
        {"Zm9=YmFy", "fo"},         // so does the fill character
        {std::string_view("Zm\0Yg", 5), "f"},  // and a NUL
    };
    for (const auto& c : cases)
        EXPECT_EQ(Base64Decode(c.text), Of(c.bytes)) << c.text;
}

}  // namespace
