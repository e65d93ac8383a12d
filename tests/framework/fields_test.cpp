// Numbers both ways: the bytes of a setting read as a value and the value written back as
// the same bytes, by width and byte order; the encoder's range errors; reads past the end.
#include <bit>
#include <functional>
#include <limits>

#include "codec_test.h"

using namespace codec_test;
using namespace ProductDataError;

namespace {

constexpr DWORD BE = 0, LE = 1;

struct NumberCase {
    const char* what;
    bool isSigned;
    DWORD width;
    DWORD order;
    Bytes bytes;
    LONGLONG value;
};

const NumberCase kNumbers[] = {
    {"u8 FF", false, 8, BE, {0xFF}, 255},
    {"u8 00", false, 8, LE, {0x00}, 0},
    {"s8 FF", true, 8, BE, {0xFF}, -1},
    {"s8 80", true, 8, LE, {0x80}, -128},
    {"s8 7F", true, 8, BE, {0x7F}, 127},
    {"u16 FF 80 big-endian", false, 16, BE, {0xFF, 0x80}, 65408},
    {"s16 FF 80 big-endian", true, 16, BE, {0xFF, 0x80}, -128},
    {"u16 little-endian", false, 16, LE, {0x34, 0x12}, 0x1234},
    {"s16 little-endian minimum", true, 16, LE, {0x00, 0x80}, -32768},
    {"u32 big-endian", false, 32, BE, {0x12, 0x34, 0x56, 0x78}, 0x12345678},
    {"u32 little-endian", false, 32, LE, {0x78, 0x56, 0x34, 0x12}, 0x12345678},
    {"u32 maximum", false, 32, LE, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF},
    {"s32 -1", true, 32, BE, {0xFF, 0xFF, 0xFF, 0xFF}, -1},
    {"s32 minimum little-endian", true, 32, LE, {0x00, 0x00, 0x00, 0x80}, std::numeric_limits<LONG>::min()},
    {"s32 big-endian", true, 32, BE, {0x80, 0x00, 0x00, 0x01}, -2147483647},
    {"another width reads 32 bits", false, 24, BE, {0x01, 0x02, 0x03, 0x04}, 0x01020304},
    {"width 0 reads 32 bits", true, 0, LE, {0xFE, 0xFF, 0xFF, 0xFF}, -2},
};

TEST(NumberFields, BytesToValueToBytes)
{
    for (const auto& c : kNumbers) {
        SCOPED_TRACE(c.what);
        CPdDecoder decoder = Decoder(c.bytes);
        CPdEncoder encoder = Encoder();
        if (c.isSigned) {
            LONG value = 0;
            decoder.ReadSignedField(c.order, c.width, value);
            EXPECT_EQ(value, c.value);
            encoder.WriteSignedField(c.order, c.width, value);
        } else {
            DWORD value = 0;
            decoder.ReadUnsignedField(c.order, c.width, value);
            EXPECT_EQ(value, c.value);
            encoder.WriteUnsignedField(c.order, c.width, value);
        }
        EXPECT_EQ(decoder.BytesLeft(), 0u);
        EXPECT_EQ(Result(encoder), c.bytes);
    }
}

struct DoubleCase {
    const char* what;
    DWORD order;
    ULONGLONG bits;
    Bytes bytes;
};

const DoubleCase kDoubles[] = {
    {"1.0 big-endian", BE, 0x3FF0000000000000, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
    {"1.0 little-endian", LE, 0x3FF0000000000000, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
    {"1.5", BE, 0x3FF8000000000000, {0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
    {"-0.0", LE, 0x8000000000000000, {0, 0, 0, 0, 0, 0, 0, 0x80}},
    {"0.1, all 53 bits used", BE, 0x3FB999999999999A, {0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}},
    {"smallest subnormal", LE, 0x0000000000000001, {1, 0, 0, 0, 0, 0, 0, 0}},
    {"infinity", BE, 0x7FF0000000000000, {0x7F, 0xF0, 0, 0, 0, 0, 0, 0}},
    {"NaN with a payload", LE, 0x7FF8000000ABCDEF, {0xEF, 0xCD, 0xAB, 0, 0, 0, 0xF8, 0x7F}},
};

TEST(DoubleFields, BytesToValueToBytesKeepsEveryBit)
{
    for (const auto& c : kDoubles) {
        SCOPED_TRACE(c.what);
        CPdDecoder decoder = Decoder(c.bytes);
        double value = 0;
        decoder.ReadDouble(c.order, 64, value);
        EXPECT_EQ(std::bit_cast<ULONGLONG>(value), c.bits);

        CPdEncoder encoder = Encoder();
        encoder.WriteDouble(c.order, 64, value);
        EXPECT_EQ(Result(encoder), c.bytes);
    }
}

TEST(RawValues, SixtyFourBitsAsTwoHalvesInByteOrder)
{
    CPdEncoder encoder = Encoder();
    encoder.Write64(BE, 0x89ABCDEF, 0x01234567);
    encoder.Write64(LE, 0x89ABCDEF, 0x01234567);
    encoder.Write32(BE, 0xA1B2C3D4);
    encoder.Write32(LE, 0xA1B2C3D4);
    encoder.Write16(BE, 0xBEEF);
    encoder.Write16(LE, 0xBEEF);
    encoder.PushByte(0x5A);
    const Bytes bytes = Result(encoder);
    EXPECT_EQ(bytes, (Bytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01,
                            0xA1, 0xB2, 0xC3, 0xD4, 0xD4, 0xC3, 0xB2, 0xA1, 0xBE, 0xEF, 0xEF, 0xBE, 0x5A}));

    CPdDecoder decoder = Decoder(bytes);
    EXPECT_EQ(decoder.Read64(BE), 0x0123456789ABCDEFu);
    EXPECT_EQ(decoder.Read64(LE), 0x0123456789ABCDEFu);
    EXPECT_EQ(decoder.Read32(BE), 0xA1B2C3D4u);
    EXPECT_EQ(decoder.Read32(7), 0xA1B2C3D4u);  // any non-zero order is little-endian
    EXPECT_EQ(decoder.Read16(BE), 0xBEEF);
    EXPECT_EQ(decoder.Read16(LE), 0xBEEF);
    EXPECT_EQ(decoder.ReadByte(), 0x5A);
    EXPECT_EQ(decoder.BytesLeft(), 0u);
}

struct RangeCase {
    bool isSigned;
    DWORD width;
    LONGLONG value;
    Bytes written;  // empty: refused
    const char* text;
};

const RangeCase kRanges[] = {
    {true, 8, -129, {}, "the value -129 does not fit a signed 8-bit field"},
    {true, 8, -128, {0x80}, nullptr},
    {true, 8, 127, {0x7F}, nullptr},
    {true, 8, 128, {}, "the value 128 does not fit a signed 8-bit field"},
    {true, 16, -32769, {}, "the value -32769 does not fit a signed 16-bit field"},
    {true, 16, -32768, {0x80, 0x00}, nullptr},
    {true, 16, 32767, {0x7F, 0xFF}, nullptr},
    {true, 16, 32768, {}, "the value 32768 does not fit a signed 16-bit field"},
    {true, 32, std::numeric_limits<LONG>::min(), {0x80, 0, 0, 0}, nullptr},
    {true, 12, -1, {0xFF, 0xFF, 0xFF, 0xFF}, nullptr},  // other widths: 32 bits, no test
    {false, 8, 255, {0xFF}, nullptr},
    {false, 8, 256, {}, "the value 256 does not fit an unsigned 8-bit field"},
    {false, 16, 65535, {0xFF, 0xFF}, nullptr},
    {false, 16, 65536, {}, "the value 65536 does not fit an unsigned 16-bit field"},
    {false, 16, 0xFFFFFFFF, {}, "the value 4294967295 does not fit an unsigned 16-bit field"},
    {false, 32, 0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}, nullptr},
    {false, 64, 0x01020304, {0x01, 0x02, 0x03, 0x04}, nullptr},
};

TEST(NumberFields, RangeOfEightAndSixteenBits)
{
    for (const auto& c : kRanges) {
        SCOPED_TRACE(std::to_string(c.value) + (c.isSigned ? " signed " : " unsigned ") + std::to_string(c.width));
        CPdEncoder encoder = Encoder();
        const auto write = [&] {
            if (c.isSigned)
                encoder.WriteSignedField(BE, c.width, static_cast<LONG>(c.value));
            else
                encoder.WriteUnsignedField(BE, c.width, static_cast<DWORD>(c.value));
        };
        if (c.written.empty()) {
            ExpectFailure(write, c.isSigned ? SignedOutOfRange : UnsignedOutOfRange, {std::string("Volume: ") + c.text});
            EXPECT_TRUE(Result(encoder).empty());
        } else {
            write();
            EXPECT_EQ(Result(encoder), c.written);
        }
    }
}

TEST(NumberFields, RangeErrorNamesTheFieldAndKeepsTheBytesWrittenBefore)
{
    CPdEncoder encoder = Encoder();
    encoder.WriteUnsignedField(LE, 16, 0x1234);
    ExpectFailure([&] { encoder.WriteSignedField(LE, 8, 200, "Level"); }, SignedOutOfRange,
                  {"Data item error: Volume Field: Level: the value 200 does not fit a signed 8-bit field"});
    ExpectFailure([&] { encoder.WriteUnsignedField(LE, 8, 300, "Level"); }, UnsignedOutOfRange, {"Volume Field: Level: the value 300"});
    EXPECT_EQ(Result(encoder), (Bytes{0x34, 0x12}));
}

// Every read that needs more bytes than are left fails and leaves the position where it was.
TEST(NumberFields, ReadPastTheEndFailsAndKeepsThePosition)
{
    struct Read {
        const char* what;
        std::size_t bytes;
        std::function<void(CPdDecoder&)> read;
    };
    const Read reads[] = {
        {"byte", 0, [](CPdDecoder& d) { d.ReadByte(); }},
        {"16 bits", 1, [](CPdDecoder& d) { d.Read16(BE); }},
        {"32-bit field from three bytes", 3, [](CPdDecoder& d) { DWORD v; d.ReadUnsignedField(BE, 32, v); }},
        {"signed 16-bit field", 1, [](CPdDecoder& d) { LONG v; d.ReadSignedField(LE, 16, v); }},
        {"8-bit field of nothing", 0, [](CPdDecoder& d) { LONG v; d.ReadSignedField(LE, 8, v); }},
        {"other width from three bytes", 3, [](CPdDecoder& d) { LONG v; d.ReadSignedField(LE, 24, v); }},
        {"double from seven bytes", 7, [](CPdDecoder& d) { double v; d.ReadDouble(BE, 64, v); }},
        {"64 bits", 5, [](CPdDecoder& d) { d.Read64(LE); }},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.what);
        CPdDecoder decoder = Decoder(Bytes(r.bytes, 0xAB));
        ExpectFailure([&] { r.read(decoder); }, ReadPastEnd, {"Data item error: Volume: read past the end of the data"});
        EXPECT_EQ(decoder.BytesLeft(), r.bytes);
    }

    CPdDecoder decoder = Decoder({0x01, 0x02, 0x03});
    DWORD value = 0;
    EXPECT_EQ(Fails([&] { decoder.ReadUnsignedField(BE, 32, value); }).code, ReadPastEnd);
    decoder.ReadUnsignedField(BE, 16, value);
    EXPECT_EQ(value, 0x0102u);
    EXPECT_EQ(decoder.ReadByte(), 0x03);
}

}  // namespace
