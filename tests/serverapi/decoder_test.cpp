// The decoder on its own: the frame check, fields, fillers, sub-block ends and texts, and
// that no length or count from the phone leads it past the bytes.
#include "support/serverapi_golden.h"
#include "serverapi/decoder.h"

namespace {

using namespace isi_test;
using namespace Qel::ServerApi;

const OperationName kName{"Qel::ServerApi::Nvd::CGetResp", "SetData()"};

HRESULT FrameCheck(const Bytes& frame) { return CodeOf([&] { CIsiDecoder(kName, {1, 17}, CoderKind::Message, frame, 0x43); }); }

TEST(DecoderFrame, IsCheckedForSizeResourceAndLength)
{
    EXPECT_EQ(FrameCheck(Hex("00 10 00 43 00 01 00")), Error::MessageTooShort);
    EXPECT_EQ(FrameCheck(Frame(0x43, "01 06")), S_OK);

    const Failure resource = FailureOf([&] { CIsiDecoder(kName, {1, 17}, CoderKind::Message, Frame(0x44, "01 06"), 0x43); });
    EXPECT_EQ(resource.code, Error::WrongResource);
    EXPECT_NE(resource.text.find("from resource 0x44, not from 0x43"), std::string::npos) << resource.text;

    Bytes lying = Frame(0x43, "01 06 00 00 00 00");
    lying[5] = 10;
    const Failure length = FailureOf([&] { CIsiDecoder(kName, {1, 17}, CoderKind::Message, lying, 0x43); });
    EXPECT_EQ(length.code, Error::WrongLength);
    EXPECT_NE(length.text.find("says 10 bytes where the message has 8"), std::string::npos) << length.text;
}

TEST(DecoderFrame, IdsAreExpectedAndBytesAfterTheFieldsIgnored)
{
    const Bytes frame = Frame(0x43, "01 06 AA 00 FF FF");
    CIsiDecoder decoder(kName, {1, 17}, CoderKind::Message, frame, 0x43);
    decoder.SkipTransactionId();
    EXPECT_EQ(CodeOf([&] { decoder.ExpectMessageId(kBigEndian, 8, 0x08); }), Error::WrongMessageId);

    CIsiDecoder again(kName, {1, 17}, CoderKind::Message, frame, 0x43);
    again.SkipTransactionId();
    again.ExpectMessageId(kBigEndian, 8, 0x06);
    EXPECT_EQ(again.ReadFieldValue(kBigEndian, 8), 0xAAu);
    EXPECT_EQ(again.EndSubBlock(), 11u);
}

TEST(Decoder, ReadsPastTheEndFailAndFillersStopAtIt)
{
    const Bytes bytes = Hex("01 02 03");
    CIsiDecoder decoder(kName, {1, 0}, CoderKind::DataBlock, bytes);
    EXPECT_EQ(decoder.ReadFieldValue(kLittleEndian, 16), 0x0201u);
    EXPECT_EQ(CodeOf([&] { decoder.ReadFieldValue(kBigEndian, 16); }), Error::ReadPastEnd);
    decoder.SkipFiller(32);
    decoder.AlignTo(32);
    EXPECT_EQ(decoder.Position(), 3u);
    EXPECT_EQ(CodeOf([&] { decoder.PeekSubBlockId(8); }), Error::NoSubBlockId);
}

TEST(Decoder, ACountTheBytesCannotHoldIsRefusedBeforeAnythingIsRead)
{
    const Bytes bytes = Hex("01 02 03");
    CIsiDecoder decoder(kName, {1, 0}, CoderKind::DataBlock, bytes);
    std::vector<DWORD> values;
    EXPECT_EQ(CodeOf([&] { decoder.DecodeValueList(kBigEndian, 16, values, 2); }), Error::ReadPastEnd);
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(CodeOf([&] { decoder.CheckCount16(0x10000); }), Error::CountTooLarge);
}

struct EndCase {
    const char* block;
    HRESULT code;
    std::size_t occupies;
};
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.block; }

class DecoderSubBlockEnd : public ::testing::TestWithParam<EndCase> {};

// A block of id 9 whose fields take 9 bytes: id, length, 8, 16 and 32 bits.
TEST_P(DecoderSubBlockEnd, TheBytesUpToTheDeclaredLengthMustBeZero)
{
    const Bytes bytes = Hex(GetParam().block);
    std::size_t occupies = 0;
    const HRESULT code = CodeOf([&] {
        CIsiDecoder decoder({"Qel::ServerApi::Probe::CSbNine", "Decode()"}, {1, 0}, CoderKind::SubBlock, bytes);
        decoder.ExpectSubBlockId(kBigEndian, 8, 9);
        decoder.ReadSubBlockLength(kBigEndian, 8);
        decoder.ReadFieldValue(kBigEndian, 8);
        decoder.ReadFieldValue(kBigEndian, 16);
        decoder.ReadFieldValue(kBigEndian, 32);
        occupies = decoder.EndSubBlock();
    });
    EXPECT_EQ(code, GetParam().code);
    EXPECT_EQ(occupies, GetParam().occupies);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecoderSubBlockEnd,
                         ::testing::Values(EndCase{"09 0C 01 00 02 00 00 00 03 00 00 00", S_OK, 12},
                                           EndCase{"09 0C 01 00 02 00 00 00 03 00 00 00 FF", S_OK, 12},
                                           EndCase{"09 0C 01 00 02 00 00 00 03 00 05 00", Error::SubBlockEnd, 0},
                                           EndCase{"09 08 01 00 02 00 00 00 03 00 00 00", Error::SubBlockEnd, 0},
                                           EndCase{"09 10 01 00 02 00 00 00 03 00 00 00", Error::SubBlockTooLong, 0},
                                           EndCase{"08 0C 01 00 02 00 00 00 03 00 00 00", Error::UnexpectedSubBlock, 0},
                                           EndCase{"09 09 01 00 02 00 00 00", Error::SubBlockTooLong, 0},
                                           EndCase{"09 08 01 00 02 00 00 00", Error::ReadPastEnd, 0}));

struct TextCase {
    CharType type;
    BYTE order;
    const char* bytes;
    std::u16string text;
};
void PrintTo(const TextCase& c, std::ostream* out) { *out << "type " << int(c.type) << " order " << int{c.order} << ": " << c.bytes; }

class DecoderText : public ::testing::TestWithParam<TextCase> {};

TEST_P(DecoderText, ReadsCharactersToTheTerminatorOrTheEnd)
{
    const Bytes bytes = Hex(GetParam().bytes);
    CIsiDecoder decoder(kName, {1, 0}, CoderKind::DataBlock, bytes);
    std::u16string text;
    decoder.ReadStringToEnd(GetParam().order, GetParam().type, text);
    EXPECT_EQ(text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Types, DecoderText,
                         ::testing::Values(TextCase{CharType::Bit8, kBigEndian, "41 62 00 43", u"Ab"},
                                           TextCase{CharType::Bcd, kBigEndian, "12 3F", u"123F"},
                                           TextCase{CharType::Bcd, kLittleEndian, "21 FA", u"12AF"},
                                           TextCase{CharType::Ucs2, kBigEndian, "00 43 00 3A 00", u"C:"},
                                           TextCase{CharType::Ucs2, kLittleEndian, "43 00 00 00 44 00", u"C"},
                                           TextCase{CharType::Utf8, kBigEndian, "41 7F C3 A9 E2 82 AC", u"\u0041\u007F\u00E9\u20AC"}));

TEST(Decoder, AFixedTextStopsAtItsTerminatorAndSkipsTheRestOfItsUnits)
{
    const Bytes bytes = Hex("00 41 00 00 00 42 00 43 00 44");
    CIsiDecoder decoder(kName, {1, 0}, CoderKind::DataBlock, bytes);
    std::u16string text;
    decoder.ReadFixedString(kBigEndian, CharType::Ucs2, text, 4);
    EXPECT_EQ(text, u"A");
    EXPECT_EQ(decoder.Position(), 8u);
    std::u16string rest;
    EXPECT_EQ(CodeOf([&] { decoder.ReadFixedString(kBigEndian, CharType::Ucs2, rest, 2); }), Error::ReadPastEnd);
}

TEST(Decoder, ATruncatedUtf8FormOrUnknownTypeFails)
{
    const Bytes bytes = Hex("41 E2 82");
    CIsiDecoder decoder(kName, {1, 0}, CoderKind::DataBlock, bytes);
    std::u16string text;
    EXPECT_EQ(CodeOf([&] { decoder.ReadStringToEnd(kBigEndian, CharType::Utf8, text); }), Error::ReadPastEnd);
    EXPECT_EQ(CodeOf([&] { decoder.ReadStringToEnd(kBigEndian, static_cast<CharType>(9), text); }), Error::DecodeUnsupported);
}

}  // namespace
