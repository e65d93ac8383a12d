// Texts both ways: every character type, byte order, fixed or dynamic field and terminator;
// the encoder's refusals; malformed bytes, which fail without a read outside them.
#include <optional>

#include "codec_test.h"

using namespace codec_test;
using namespace ProductDataError;

namespace {

constexpr DWORD BE = 0, LE = 1;
constexpr std::optional<DWORD> kToEnd;  // a dynamic text: every byte left, WriteString

struct TextCase {
    const char* what;
    DWORD type;
    DWORD order;  // also the BCD digit order, both ways
    std::optional<DWORD> size;
    bool terminator;
    Bytes bytes;
    std::u16string text;
};

const TextCase kRoundTrips[] = {
    {"8-bit, terminated", PdAscii, BE, kToEnd, true, {0x41, 0x42, 0x00}, u"AB"},
    {"8-bit codes above 127 are Latin-1", PdAscii, LE, kToEnd, true, {0xE9, 0x80, 0xFF, 0x00}, u"\u00E9\u0080\u00FF"},
    {"8-bit, fixed, full", PdAscii, BE, 5, false, {0x31, 0x32, 0x33, 0x34, 0x35}, u"12345"},
    {"8-bit, fixed, padded", PdAscii, BE, 5, false, {0x31, 0x32, 0x00, 0x00, 0x00}, u"12"},
    {"8-bit, fixed, terminated", PdAscii, LE, 4, true, {0x31, 0x32, 0x33, 0x00}, u"123"},
    {"8-bit, fixed, empty", PdAscii, BE, 3, true, {0x00, 0x00, 0x00}, u""},
    {"UCS-2 big-endian", PdUcs2, BE, kToEnd, true, {0x00, 0x41, 0x20, 0xAC, 0x00, 0x00}, u"A\u20AC"},
    {"UCS-2 little-endian", PdUcs2, LE, kToEnd, true, {0x41, 0x00, 0xAC, 0x20, 0x00, 0x00}, u"A\u20AC"},
    {"UCS-2 surrogate pair", PdUcs2, BE, kToEnd, true, {0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x00}, u"\U0001F600"},
    {"UCS-2 fixed, padded", PdUcs2, LE, 3, true, {0x41, 0x00, 0x00, 0x00, 0x00, 0x00}, u"A"},
    {"UCS-2 fixed, full", PdUcs2, BE, 2, false, {0x00, 0x41, 0x00, 0x42}, u"AB"},
    {"UTF-8, one to four bytes", PdUtf8, BE, kToEnd, true,
     {0x7F, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 0x00}, u"\u007F\u00E9\u20AC\U0001F600"},
    {"UTF-8, largest of each form", PdUtf8, LE, kToEnd, false,
     {0xDF, 0xBF, 0xEF, 0xBF, 0xBF, 0xF4, 0x8F, 0xBF, 0xBF}, u"\u07FF\uFFFF\U0010FFFF"},
    {"UTF-8, fixed, padded", PdUtf8, BE, 6, true, {0x41, 0xC3, 0xA9, 0x00, 0x00, 0x00}, u"A\u00E9"},
    {"BCD big-endian", PdBcd, BE, 2, false, {0x12, 0x34}, u"1234"},
    {"BCD little-endian", PdBcd, LE, 2, false, {0x21, 0x43}, u"1234"},
    {"BCD fixed, padded", PdBcd, BE, 3, false, {0x12, 0x3F, 0xFF}, u"123FFF"},
    {"BCD digits 10 to 15", PdBcd, LE, kToEnd, false, {0xBA, 0xDC, 0xFE}, u"ABCDEF"},
    // A BCD reader never stops at a digit, so a terminator digit would come back as text.
    {"BCD, dynamic, asked for a terminator", PdBcd, LE, kToEnd, true, {0x21, 0xF3}, u"123F"},
};

TEST(Texts, BytesToTextToBytes)
{
    for (const auto& c : kRoundTrips) {
        SCOPED_TRACE(c.what);
        CPdDecoder decoder = Decoder(c.bytes);
        CPdEncoder encoder = Encoder();
        std::u16string text = u"stale";
        if (c.size) {
            decoder.ReadFixedString(c.order, c.type, c.order, text, *c.size);
            encoder.WriteFixedString(c.order, c.type, c.terminator, text, *c.size);
        } else {
            decoder.ReadStringToEnd(c.order, c.type, c.order, text);
            encoder.WriteString(c.order, c.type, c.terminator, text);
        }
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(decoder.BytesLeft(), 0u);
        EXPECT_EQ(Result(encoder), c.bytes);
    }
}

struct ReadCase {
    const char* what;
    DWORD type;
    DWORD order;
    DWORD flag;
    std::optional<DWORD> size;
    Bytes bytes;
    std::u16string text;
    std::size_t left;  // bytes after the field
};

const ReadCase kReads[] = {
    {"the rest of a field after its terminator is dropped", PdAscii, BE, 0, 4, {0x31, 0x32, 0x00, 0x41}, u"12", 0},
    {"a field leaves what follows it", PdAscii, BE, 0, 2, {0x31, 0x32, 0x33}, u"12", 1},
    {"BCD 21 high nibble first", PdBcd, BE, 0, 1, {0x21}, u"21", 0},
    {"BCD 21 low nibble first", PdBcd, BE, 1, 1, {0x21}, u"12", 0},
    {"BCD nibbles follow the flag, not the byte order", PdBcd, LE, 0, kToEnd, {0x21, 0x43}, u"2143", 0},
    {"BCD never ends at a zero digit", PdBcd, BE, 0, kToEnd, {0x00, 0x10}, u"0010", 0},
    {"UTF-8 7F C3 A9", PdUtf8, BE, 0, kToEnd, {0x7F, 0xC3, 0xA9}, u"\u007F\u00E9", 0},
    {"UTF-8 three-byte surrogate unit", PdUtf8, BE, 0, kToEnd, {0xED, 0xA0, 0x80}, u"\xD800", 0},
    {"UCS-2 bytes after the terminator are dropped", PdUcs2, LE, 0, kToEnd, {0x41, 0x00, 0x00, 0x00, 0x42, 0x00}, u"A", 0},
    {"UCS-2 lone surrogate as it is", PdUcs2, BE, 0, kToEnd, {0xDC, 0x00}, u"\xDC00", 0},
    {"8-bit text without terminator ends with the bytes", PdAscii, BE, 0, kToEnd, {0x41, 0x42}, u"AB", 0},
    {"UTF-8 text without terminator ends with the bytes", PdUtf8, BE, 0, kToEnd, {0x41, 0xC3, 0xA9}, u"A\u00E9", 0},
    {"UCS-2 text without terminator ends with the bytes", PdUcs2, BE, 0, kToEnd, {0x00, 0x41}, u"A", 0},
    {"no bytes give an empty text", PdAscii, BE, 0, kToEnd, {}, u"", 0},
    {"no bytes give an empty 16-bit text", PdUcs2, BE, 0, kToEnd, {}, u"", 0},
    {"a field of size 0 is empty", PdUcs2, BE, 0, 0, {0x00, 0x41}, u"", 2},
};

TEST(Texts, ReadingStopsAtTheTerminatorOrTheFieldsEnd)
{
    for (const auto& c : kReads) {
        SCOPED_TRACE(c.what);
        CPdDecoder decoder = Decoder(c.bytes);
        std::u16string text = u"stale";
        if (c.size)
            decoder.ReadFixedString(c.order, c.type, c.flag, text, *c.size);
        else
            decoder.ReadStringToEnd(c.order, c.type, c.flag, text);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(decoder.BytesLeft(), c.left);
    }
}

struct MalformedCase {
    const char* what;
    DWORD type;
    std::optional<DWORD> size;
    Bytes bytes;
    HRESULT code;
    const char* text;
};

const MalformedCase kMalformed[] = {
    {"8-bit field larger than the bytes", PdAscii, 5, {0x41, 0x42, 0x00, 0x00}, ReadPastEnd, "Volume: read past the end of the data"},
    {"16-bit field larger than the bytes", PdUcs2, 3, {0x00, 0x41, 0x00, 0x00, 0x00}, ReadPastEnd, "read past the end"},
    {"BCD field larger than the bytes", PdBcd, 2, {0x12}, ReadPastEnd, "read past the end"},
    {"huge field size", PdUcs2, 0xFFFFFFFF, {0x00, 0x41}, ReadPastEnd, "read past the end"},
    {"odd byte count of a 16-bit text", PdUcs2, kToEnd, {0x00, 0x41, 0x00}, CannotRead,
     "Volume: cannot read: 16-bit text of an odd number of bytes (3)"},
    {"stray continuation byte", PdUtf8, kToEnd, {0x41, 0x80}, CannotRead, "Volume: cannot read: malformed UTF-8 at byte 1"},
    {"form cut by the end of the bytes", PdUtf8, kToEnd, {0xC3}, CannotRead, "malformed UTF-8 at byte 0"},
    {"form cut by the end of a field", PdUtf8, 2, {0x41, 0xE2, 0x82, 0xAC}, CannotRead, "malformed UTF-8 at byte 1"},
    {"continuation byte missing", PdUtf8, kToEnd, {0xC3, 0x41}, CannotRead, "malformed UTF-8 at byte 0"},
    {"zero in place of a continuation", PdUtf8, kToEnd, {0xE2, 0x82, 0x00}, CannotRead, "malformed UTF-8 at byte 0"},
    {"overlong two-byte form", PdUtf8, kToEnd, {0xC0, 0x80}, CannotRead, "malformed UTF-8"},
    {"overlong three-byte form", PdUtf8, kToEnd, {0xE0, 0x9F, 0xBF}, CannotRead, "malformed UTF-8"},
    {"overlong four-byte form", PdUtf8, kToEnd, {0xF0, 0x8F, 0xBF, 0xBF}, CannotRead, "malformed UTF-8"},
    {"beyond U+10FFFF", PdUtf8, kToEnd, {0xF4, 0x90, 0x80, 0x80}, CannotRead, "malformed UTF-8"},
    {"lead byte F8", PdUtf8, kToEnd, {0xF8, 0x88, 0x80, 0x80, 0x80}, CannotRead, "malformed UTF-8"},
    {"unknown character type", 4, kToEnd, {0x41}, CannotRead, "Volume: cannot read: Unknown character type"},
    {"unknown character type, fixed", 0xFFFFFFFF, 1, {0x41}, CannotRead, "Unknown character type"},
};

TEST(Texts, MalformedBytesFailAndKeepThePosition)
{
    for (const auto& c : kMalformed) {
        SCOPED_TRACE(c.what);
        CPdDecoder decoder = Decoder(c.bytes);
        std::u16string text = u"kept";
        ExpectFailure(
            [&] {
                if (c.size)
                    decoder.ReadFixedString(BE, c.type, 0, text, *c.size);
                else
                    decoder.ReadStringToEnd(BE, c.type, 0, text);
            },
            c.code, {"Data item error: ", c.text});
        EXPECT_EQ(text, u"kept");
        EXPECT_EQ(decoder.BytesLeft(), c.bytes.size());
    }
}

struct WriteCase {
    const char* what;
    DWORD type;
    DWORD order;
    std::optional<DWORD> size;
    bool terminator;
    std::u16string text;
    Bytes bytes;
};

const WriteCase kWrites[] = {
    {"BCD odd digit count gets a digit 15", PdBcd, BE, kToEnd, false, u"123", {0x12, 0x3F}},
    {"BCD odd digit count, low nibble first", PdBcd, LE, kToEnd, false, u"123", {0x21, 0xF3}},
    {"BCD lower-case letters and a blank", PdBcd, BE, kToEnd, false, u"ab c", {0xAB, 0xFC}},
    {"BCD with a terminator writes none", PdBcd, BE, kToEnd, true, u"12", {0x12}},
    {"BCD fixed, padded with digit 15", PdBcd, LE, 3, true, u"1", {0xF1, 0xFF, 0xFF}},
    {"BCD empty text, fixed", PdBcd, BE, 1, false, u"", {0xFF}},
    {"8-bit fixed of 3 without terminator fills the field", PdAscii, BE, 3, false, u"abc", {0x61, 0x62, 0x63}},
    {"8-bit empty text with terminator", PdAscii, BE, kToEnd, true, u"", {0x00}},
    {"8-bit empty text without terminator", PdAscii, BE, kToEnd, false, u"", {}},
    {"UCS-2 little-endian with terminator", PdUcs2, LE, kToEnd, true, u"A", {0x41, 0x00, 0x00, 0x00}},
    {"UCS-2 empty text with terminator", PdUcs2, BE, kToEnd, true, u"", {0x00, 0x00}},
    {"UTF-8 lone surrogate as three bytes", PdUtf8, BE, kToEnd, false, u"\xD800", {0xED, 0xA0, 0x80}},
    {"UTF-8 reversed surrogates stay two units", PdUtf8, BE, kToEnd, false, u"\xDC00\xD800", {0xED, 0xB0, 0x80, 0xED, 0xA0, 0x80}},
    {"UTF-8 surrogate pair as four bytes", PdUtf8, BE, kToEnd, true, u"\U0001F600", {0xF0, 0x9F, 0x98, 0x80, 0x00}},
    {"UTF-8 fixed counts bytes", PdUtf8, BE, 3, false, u"\u00E9", {0xC3, 0xA9, 0x00}},
};

TEST(Texts, WrittenUnits)
{
    for (const auto& c : kWrites) {
        SCOPED_TRACE(c.what);
        CPdEncoder encoder = Encoder();
        if (c.size)
            encoder.WriteFixedString(c.order, c.type, c.terminator, c.text, *c.size);
        else
            encoder.WriteString(c.order, c.type, c.terminator, c.text);
        EXPECT_EQ(Result(encoder), c.bytes);
    }
}

struct RefusedCase {
    const char* what;
    DWORD type;
    std::optional<DWORD> size;
    bool terminator;
    std::u16string text;
    HRESULT code;
    const char* message;
};

const RefusedCase kRefused[] = {
    {"8-bit character above 255", PdAscii, kToEnd, false, u"A\u0141", CharacterAbove255,
     "character '\u0141' (code 321) does not fit an 8-bit text"},
    {"character not allowed in BCD", PdBcd, kToEnd, false, u"12G", NotABcdCharacter,
     "character 'G' (code 71) is not allowed in a BCD text"},
    {"BCD, fixed: the character is checked too", PdBcd, 4, false, u"1+", NotABcdCharacter, "character '+' (code 43)"},
    {"unknown character type", 4, kToEnd, true, u"A", CannotWrite, "Volume: cannot write: Unknown character type"},
    {"unknown character type, fixed", 7, 4, true, u"A", CannotWrite, "Volume: cannot write: Unknown character type"},
    {"8-bit text and terminator longer than the field", PdAscii, 3, true, u"abc", TextAndTerminatorTooLong,
     "Volume: the text 'abc' and its terminator are longer than its 3 units"},
    {"8-bit text longer than the field", PdAscii, 3, false, u"abcd", TextTooLong, "Volume: the text 'abcd' is longer than its 3 units"},
    {"UCS-2 text and terminator longer than the field", PdUcs2, 2, true, u"ab", TextAndTerminatorTooLong, "longer than its 2 units"},
    {"UTF-8 counts its bytes", PdUtf8, 1, false, u"\u00E9", TextTooLong, "the text '\u00E9' is longer than its 1 units"},
    {"BCD text longer than the field", PdBcd, 2, false, u"12345", BcdTextTooLong, "Volume: the BCD text '12345' is longer than its 2 bytes"},
    {"field larger than a value may be", PdAscii, 65536, false, u"a", NoRoom, "Volume: no room for the encoded data"},
    {"16-bit field larger than a value may be", PdUcs2, 40000, false, u"a", NoRoom, "no room"},
    {"huge field", PdUcs2, 0xFFFFFFFF, true, u"a", NoRoom, "no room"},
    {"huge BCD field", PdBcd, 0xFFFFFFFF, false, u"1", NoRoom, "no room"},
};

TEST(Texts, RefusedWritesKeepTheBytesWrittenBefore)
{
    for (const auto& c : kRefused) {
        SCOPED_TRACE(c.what);
        CPdEncoder encoder = Encoder();
        encoder.PushByte(0x99);
        ExpectFailure(
            [&] {
                if (c.size)
                    encoder.WriteFixedString(BE, c.type, c.terminator, c.text, *c.size);
                else
                    encoder.WriteString(BE, c.type, c.terminator, c.text);
            },
            c.code, {"Data item error: ", c.message});
        EXPECT_EQ(Result(encoder), Bytes{0x99});
    }
}

TEST(Texts, AValueMayHaveTheBytesOfOneMessage)
{
    CPdEncoder encoder = Encoder();
    encoder.WriteFixedString(BE, PdAscii, false, u"a", CPdEncoder::kMaxBytes - 1);
    encoder.PushByte(0x01);
    EXPECT_EQ(Fails([&] { encoder.PushByte(0x02); }).code, NoRoom);
    EXPECT_EQ(Fails([&] { encoder.WriteString(BE, PdAscii, false, u"b"); }).code, NoRoom);
    const Bytes bytes = Result(encoder);
    ASSERT_EQ(bytes.size(), CPdEncoder::kMaxBytes);
    EXPECT_EQ(bytes.front(), 'a');
    EXPECT_EQ(bytes.back(), 0x01);
}

TEST(Encoder, ResultHandsOverTheBytesAndLeavesTheEncoderEmpty)
{
    CPdEncoder encoder = Encoder();
    encoder.WriteString(BE, PdAscii, true, u"on");
    const PdBytes first = encoder.GetResult();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (Bytes{'o', 'n', 0}));
    EXPECT_TRUE(encoder.GetResult()->empty());
    encoder.PushByte(7);
    EXPECT_EQ(*encoder.GetResult(), Bytes{7});
    EXPECT_EQ(*first, (Bytes{'o', 'n', 0}));
}

}  // namespace
