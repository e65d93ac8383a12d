#include <gtest/gtest.h>

#include <optional>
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

// A damaged text is refused whole: a picture is never stored short of its bytes.
TEST(Base64, DecodingSkipsWhiteSpaceAndRefusesADamagedText)
{
    const struct {
        std::string_view text;
        std::optional<std::string_view> bytes;
    } cases[] = {
        {"Zm9v\r\nYmFy", "foobar"},
        {" Z m\t9 v\nYg==", "foob"},
        {"Zm8= \n", "fo"},
        {"Zm9v*YmFy", std::nullopt},                  // a character outside the alphabet
        {"Zm9vY", std::nullopt},                      // a last single character
        {"Zm9=YmFy", std::nullopt},                   // text after the fill
        {"Zg===", std::nullopt},                      // fill beyond its group
        {"=Zg", std::nullopt},                        // fill first
        {std::string_view("Zm\0Yg", 5), std::nullopt},  // a NUL
    };
    for (const auto& c : cases) {
        const std::optional<Bytes> decoded = Base64Decode(c.text);
        EXPECT_EQ(decoded.has_value(), c.bytes.has_value()) << c.text;
        if (decoded && c.bytes) {
            EXPECT_EQ(*decoded, Of(*c.bytes)) << c.text;
        }
    }
    // The demo's 2,048-byte photograph with one character changed into one outside the alphabet.
    std::string picture = Base64Encode(Bytes(2048, 0x5A), 200);
    EXPECT_EQ(Base64Decode(picture), Bytes(2048, 0x5A));
    picture[100] = '%';
    EXPECT_EQ(Base64Decode(picture), std::nullopt);
}

}  // namespace
