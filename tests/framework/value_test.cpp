// Setting values between the phone's bytes and the document's text: every value the phone holds
// comes back as the same bytes, and a text that is not a value of its setting is refused.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>

#include "base/exceptions.h"
#include "framework/pdcodec.h"
#include "framework/settingvalue.h"
#include "support/settings_support.h"

namespace {

using namespace settings_test;
using Bytes = std::vector<unsigned char>;

// Builds the one-setting record the tests hand to the codec. The defaults, big-endian UCS-2 with
// no bytes, suit tests that only encode, since there the record just describes the field.
std::unique_ptr<CInfoBase> Described(DWORD type, DWORD size, DWORD order = SettingBigEndian, DWORD stringType = PdUcs2,
                                     Bytes data = {})
{
    return Record(u"S", type, size, std::move(data), {}, order, stringType);
}

// The expected bytes of a double, made from its bit pattern without the codec, so that a mistake
// in the codec cannot hide in the expectation.
Bytes BitsOf(double value, DWORD order)
{
    const auto bits = std::bit_cast<ULONGLONG>(value);
    Bytes bytes(8);
    // The value's bytes are taken from the top down, and the order decides only where each lands.
    // 1.5 is 0x3FF8000000000000: i = 0 gives 0x3F, stored at index 0 big-endian and at index 7
    // little-endian.
    for (int i = 0; i < 8; ++i)
        bytes[static_cast<std::size_t>(order == SettingBigEndian ? i : 7 - i)] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    return bytes;
}

// No terminator is added, so "ABCD" gives exactly four bytes and can stand for a field filled to
// its end.
Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The HRESULT of what `body` throws; S_OK when it throws nothing.
HRESULT Thrown(const std::function<void()>& body)
{
    try {
        body();
    } catch (const Qel::CHrException& e) {
        return e.GetHResult();
    }
    // A refusal by empty result also ends here, so S_OK says only that nothing was thrown, not
    // that a value was encoded.
    return S_OK;
}

// One row of the round trip. The bytes are both the decoder's input and what the encoder must
// return. The size is the field's, in bytes, and can exceed the bytes held: a dynamic text "AB" in
// a field of 8 has three.
struct RoundTrip {
    const char* what;
    DWORD type;
    DWORD size;
    DWORD order;
    DWORD stringType;
    Bytes bytes;
    std::u16string text;
};

TEST(SettingValue, EveryValueComesBackAsItsBytes)
{
    // The expected texts follow from the bytes: FF 80 as signed 16 is 65408 - 65536 = -128, and
    // the denormal with only its lowest bit set has 5e-324 as its shortest text. For BCD the byte
    // order picks which half of a byte comes first: 21 43 reads 2143 big-endian, high half first,
    // and 1234 little-endian, low half first.
    const RoundTrip cases[] = {
        {"unsigned 8", SettingUInt8, 1, SettingBigEndian, PdUcs2, {0xFF}, u"255"},
        {"unsigned 16 big-endian", SettingUInt16, 2, SettingBigEndian, PdUcs2, {0x12, 0x34}, u"4660"},
        {"unsigned 16 little-endian", SettingUInt16, 2, SettingLittleEndian, PdUcs2, {0x34, 0x12}, u"4660"},
        {"unsigned 32", SettingUInt32, 4, SettingBigEndian, PdUcs2, {0xFF, 0xFF, 0xFF, 0xFF}, u"4294967295"},
        {"signed 8", SettingInt8, 1, SettingBigEndian, PdUcs2, {0xFF}, u"-1"},
        {"signed 16", SettingInt16, 2, SettingBigEndian, PdUcs2, {0xFF, 0x80}, u"-128"},
        {"signed 32 little-endian", SettingInt32, 4, SettingLittleEndian, PdUcs2, {0, 0, 0, 0x80}, u"-2147483648"},
        {"double 1.5", SettingDouble, 8, SettingBigEndian, PdUcs2, BitsOf(1.5, SettingBigEndian), u"1.5"},
        {"double 0.1", SettingDouble, 8, SettingBigEndian, PdUcs2, BitsOf(0.1, SettingBigEndian), u"0.1"},
        {"double pi", SettingDouble, 8, SettingLittleEndian, PdUcs2, BitsOf(3.141592653589793, SettingLittleEndian),
         u"3.141592653589793"},
        {"double below eight decimals", SettingDouble, 8, SettingBigEndian, PdUcs2, BitsOf(1e-9, SettingBigEndian), u"1e-09"},
        {"double negative zero", SettingDouble, 8, SettingBigEndian, PdUcs2, BitsOf(-0.0, SettingBigEndian), u"-0"},
        {"double denormal", SettingDouble, 8, SettingBigEndian, PdUcs2, {0, 0, 0, 0, 0, 0, 0, 1}, u"5e-324"},
        {"double infinity", SettingDouble, 8, SettingBigEndian, PdUcs2,
         BitsOf(std::numeric_limits<double>::infinity(), SettingBigEndian), u"inf"},
        {"8-bit fixed text", SettingStringFixed, 4, SettingBigEndian, PdAscii, {'A', 'B', 0, 0}, u"AB"},
        // A fixed field has Size bytes: an 8-bit field of 20 holds 20 characters, not 10.
        {"8-bit fixed text of 20", SettingStringFixed, 20, SettingBigEndian, PdAscii, Ascii("ABCDEFGHIJKLMNOPQRST"),
         u"ABCDEFGHIJKLMNOPQRST"},
        {"UTF-8 fixed text of 6", SettingStringFixed, 6, SettingBigEndian, PdUtf8, {0xC3, 0xA9, 'a', 'b', 'c', 'd'}, u"\u00E9abcd"},
        {"terminated fixed text", SettingStringFixedZeroTerminated, 4, SettingBigEndian, PdAscii, {'A', 'B', 0, 0}, u"AB"},
        // A text that fills its field was read without a terminator, and goes back so.
        {"terminated fixed text filling its field", SettingStringFixedZeroTerminated, 4, SettingBigEndian, PdAscii,
         Ascii("ABCD"), u"ABCD"},
        {"dynamic text", SettingStringDynamicZeroTerminated, 8, SettingBigEndian, PdAscii, {'A', 'B', 0}, u"AB"},
        {"dynamic text filling its field", SettingStringDynamicZeroTerminated, 4, SettingBigEndian, PdAscii, Ascii("ABCD"),
         u"ABCD"},
        {"UCS-2 fixed text big-endian", SettingStringFixed, 8, SettingBigEndian, PdUcs2, {0, 'A', 0, 'B', 0, 0, 0, 0}, u"AB"},
        {"UCS-2 dynamic text little-endian", SettingStringDynamicZeroTerminated, 6, SettingLittleEndian, PdUcs2,
         {'A', 0, 0x3A, 0x04, 0, 0}, u"A\u043A"},
        {"UCS-2 dynamic text filling its field", SettingStringDynamicZeroTerminated, 4, SettingBigEndian, PdUcs2,
         {0, 'A', 0, 'B'}, u"AB"},
        {"UTF-8 dynamic text", SettingStringDynamicZeroTerminated, 4, SettingBigEndian, PdUtf8, {0xC3, 0xA9, 0}, u"\u00E9"},
        // BCD digits are read in the order the encoder writes them: by the byte order.
        {"BCD big-endian", SettingStringFixed, 2, SettingBigEndian, PdBcd, {0x21, 0x43}, u"2143"},
        {"BCD little-endian", SettingStringFixed, 2, SettingLittleEndian, PdBcd, {0x21, 0x43}, u"1234"},
        {"BCD with its filler digit", SettingStringDynamicZeroTerminated, 2, SettingLittleEndian, PdBcd, {0x12, 0xF3}, u"213F"},
        {"BCD terminated", SettingStringFixedZeroTerminated, 2, SettingBigEndian, PdBcd, {0x12, 0x3F}, u"123F"},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.what);
        const auto record = Described(c.type, c.size, c.order, c.stringType, c.bytes);
        const std::u16string text = DecodeSettingValue(*record, nullptr);
        // A wrong text does not stop the row, so the encoder is still tried on what was decoded.
        EXPECT_EQ(text, c.text);
        // The decoded text is encoded, not the expected one, against the same record, so type,
        // size and both orders are the same both ways.
        const std::optional<Bytes> bytes = EncodeSettingValue(*record, text, nullptr);
        // This must end the test, because the next line dereferences the optional; the rows after
        // a refused one are then not run.
        ASSERT_TRUE(bytes);
        // The length is compared too: fixed text must be padded with zeros to its field, while
        // dynamic text must stop after its terminator.
        EXPECT_EQ(*bytes, c.bytes);
    }
}

// A text that is no number of its type gives an empty result here, not an exception.
TEST(SettingValue, OnlyAWholeNumberOfItsRangeIsANumber)
{
    struct Case {
        DWORD type;
        const char16_t* text;
    };
    // The limits are missed by one: 4294967296 is 2^32, and 2147483648 is one above the largest
    // signed 32-bit value. U+FF15 is a full-width five, a digit in Unicode but not in ASCII, and
    // 1e999 is beyond the range of a double.
    const Case refused[] = {
        {SettingUInt32, u"abc"},  {SettingUInt32, u"-1"},         {SettingUInt32, u"4294967296"},
        {SettingUInt32, u" 5"},   {SettingUInt32, u"5 "},         {SettingUInt32, u"5x"},
        {SettingUInt32, u"+5"},   {SettingUInt32, u"0x10"},       {SettingUInt32, u""},
        {SettingUInt8, u"\uFF15"}, {SettingInt32, u"2147483648"}, {SettingInt32, u"-2147483649"},
        {SettingInt16, u"--1"},   {SettingDouble, u"abc"},        {SettingDouble, u"1.5 "},
        {SettingDouble, u"1e999"}, {SettingDouble, u""},
    };
    for (const Case& c : refused) {
        // The integer records are four bytes wide even for the 8-bit and 16-bit types, so a
        // refusal here comes from the text and not from a narrow field.
        const auto record = Described(c.type, c.type == SettingDouble ? 8 : 4);
        EXPECT_FALSE(EncodeSettingValue(*record, c.text, nullptr)) << platform::wide_to_utf8(c.text);
    }

    const auto unsigned32 = Described(SettingUInt32, 4);
    // An empty optional never equals a Bytes value, so these comparisons also fail when the text
    // is refused.
    EXPECT_EQ(EncodeSettingValue(*unsigned32, u"4294967295", nullptr), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(EncodeSettingValue(*unsigned32, u"007", nullptr), (Bytes{0, 0, 0, 7}));
    const auto signed32 = Described(SettingInt32, 4, SettingLittleEndian);
    // -2 is 0xFFFFFFFE in 32 bits, and little-endian puts the FE first.
    EXPECT_EQ(EncodeSettingValue(*signed32, u"-2", nullptr), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
    // A document of eight decimals still reads.
    const auto real = Described(SettingDouble, 8);
    EXPECT_EQ(EncodeSettingValue(*real, u"1.50000000", nullptr), BitsOf(1.5, SettingBigEndian));
}

TEST(SettingValue, ValuesOutOfTheirFieldFailInTheCodec)
{
    // 256 is a whole number, so it is not refused as text; it needs nine bits, and the failure is
    // thrown when it has to fit one byte.
    EXPECT_EQ(Thrown([] { EncodeSettingValue(*Described(SettingUInt8, 1), u"256", nullptr); }),
              ProductDataError::UnsignedOutOfRange);
    EXPECT_EQ(Thrown([] { EncodeSettingValue(*Described(SettingInt8, 1), u"-129", nullptr); }),
              ProductDataError::SignedOutOfRange);
    // The lowest value of a signed byte still fits, which places the limit exactly between -128
    // and -129.
    EXPECT_EQ(Thrown([] { EncodeSettingValue(*Described(SettingInt8, 1), u"-128", nullptr); }), S_OK);
    const std::u16string twentyOne(21, u'x');
    EXPECT_EQ(Thrown([&] { EncodeSettingValue(*Described(SettingStringFixed, 20, 0, PdAscii), twentyOne, nullptr); }),
              ProductDataError::TextTooLong);
    // The same 21 characters fail with a different code in a terminated field. The terminator is
    // not what makes them too long, as a text that exactly fills such a field is taken without
    // one.
    EXPECT_EQ(Thrown([&] {
                  EncodeSettingValue(*Described(SettingStringFixedZeroTerminated, 20, 0, PdAscii), twentyOne, nullptr);
              }),
              ProductDataError::TextAndTerminatorTooLong);
    // A UCS-2 field of 20 bytes holds 10 units.
    EXPECT_EQ(Thrown([] {
                  EncodeSettingValue(*Described(SettingStringFixed, 20, 0, PdUcs2), std::u16string(11, u'x'), nullptr);
              }),
              ProductDataError::TextTooLong);
    // The longest text that fits: 10 units of two bytes fill the 20 bytes exactly.
    EXPECT_EQ(EncodeSettingValue(*Described(SettingStringFixed, 20, 0, PdUcs2), std::u16string(10, u'x'), nullptr)->size(),
              20u);
}

TEST(SettingValue, ANumberReadFromNoBytesFails)
{
    // The record has a size of 2 but holds no bytes, and the number is read from the bytes held,
    // so the read runs past their end. Text has no such minimum: no bytes give an empty text.
    EXPECT_EQ(Thrown([] { DecodeSettingValue(*Described(SettingUInt16, 2), nullptr); }), ProductDataError::ReadPastEnd);
    EXPECT_EQ(DecodeSettingValue(*Described(SettingStringDynamicZeroTerminated, 8, 0, PdAscii), nullptr), u"");
}

TEST(SettingValue, FileIdentifiersAreThirtyTwoBitsInTheSettingsByteOrder)
{
    // The lowest byte comes first, so 78 56 34 12 is 0x12345678; a big-endian reading would give
    // 0x78563412.
    const auto little = Described(SettingFile, 4, SettingLittleEndian, PdUcs2, {0x78, 0x56, 0x34, 0x12});
    EXPECT_EQ(DecodeFileId(*little, nullptr), 0x12345678u);
    EXPECT_EQ(EncodeFileId(*little, 0x12345678u, nullptr), (Bytes{0x78, 0x56, 0x34, 0x12}));
}

}  // namespace
