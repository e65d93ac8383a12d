// The encoder on its own: field widths and byte orders, deferred fields, sub-block lengths
// and alignment, and the text encodings.
#include "support/serverapi_golden.h"
#include "serverapi/encoder.h"

namespace {

using namespace isi_test;
using namespace Qel::ServerApi;

const OperationName kName{"Qel::ServerApi::Probe::CTest", "Encode()"};

class Encoder : public ::testing::Test {
protected:
    CIsiEncoder block{kName, {1, 0}, CoderKind::DataBlock};
    Bytes Written() { return *block.Finish(); }
};

TEST(EncoderMessage, ARequestWithoutFieldsIsItsHeaderAndId)
{
    CIsiEncoder message({"Qel::ServerApi::Nvd::CTest", "GetData()"}, {1, 17}, CoderKind::Message, 0x43);
    message.WriteTransactionId();
    message.WriteId(kBigEndian, 8, 0x05);
    EXPECT_EQ(ToHex(*message.Finish()), "00 00 10 43 00 04 00 00 00 05");
}

TEST(EncoderMessage, AFrameLongerThanItsLengthFieldHoldsFails)
{
    CIsiEncoder message(kName, {1, 0}, CoderKind::Message, 0x43);
    message.WriteFiller(8 * 0xFFFF);
    EXPECT_EQ(CodeOf([&] { message.Finish(); }), Error::MessageTooLong);
}

TEST_F(Encoder, FieldsHonourTheirWidthAndByteOrder)
{
    block.WriteField(kBigEndian, 32, 0xFFFFFFFF);
    block.WriteField(kLittleEndian, 32, 0x11223344);
    block.WriteField(kBigEndian, 16, 0x1122);
    block.WriteField(kLittleEndian, 16, 0x1122);
    EXPECT_EQ(ToHex(Written()), "FF FF FF FF 44 33 22 11 11 22 22 11");
}

TEST_F(Encoder, AValueTooWideForItsFieldFailsNamingTheField)
{
    EXPECT_EQ(CodeOf([&] { block.WriteField(kBigEndian, 8, 256); }), Error::ValueTooLarge);
    const Failure failure = FailureOf([&] { block.WriteField(kBigEndian, 16, 0x10000, "Year"); });
    EXPECT_EQ(failure.code, Error::ValueTooLarge);
    EXPECT_NE(failure.text.find("CTest::Encode() Field: Year"), std::string::npos) << failure.text;
}

TEST_F(Encoder, ADeferredCountTakesTheFormsItsWidthHolds)
{
    const CFieldRef count = block.ReserveField(kBigEndian, 8);
    const CFieldRef wide = block.ReserveField(kLittleEndian, 16);
    EXPECT_EQ(CodeOf([&] { count.SetValue(300); }), Error::DeferredTooLarge);
    EXPECT_EQ(CodeOf([&] { count.SetValue(-129); }), Error::DeferredTooLarge);
    count.SetValue(-1);
    wide.SetValue(0x0102);
    EXPECT_EQ(ToHex(Written()), "FF 02 01");
}

TEST_F(Encoder, AListMustHoldTheCountItIsWrittenWith)
{
    EXPECT_EQ(CodeOf([&] { block.EncodeValueList(kBigEndian, 8, {1, 2, 3}, 4); }), Error::CountMismatch);
    block.EncodeValueList(kBigEndian, 16, {1, 2}, 2);
    EXPECT_EQ(ToHex(Written()), "00 01 00 02");
}

TEST(EncoderSubBlock, ItsSizeMustBeAMultipleOfFourAndFitItsLengthField)
{
    CIsiEncoder unaligned(kName, {1, 0}, CoderKind::SubBlock);
    unaligned.WriteId(kBigEndian, 8, 1);
    unaligned.BeginLength(kBigEndian, 8);
    unaligned.WriteFiller(32);
    EXPECT_EQ(CodeOf([&] { unaligned.Finish(); }), Error::SubBlockNotAligned);
    unaligned.AlignTo(32);
    EXPECT_EQ(ToHex(*unaligned.Finish()), "01 08 00 00 00 00 00 00");

    CIsiEncoder large(kName, {1, 0}, CoderKind::SubBlock);
    large.WriteId(kBigEndian, 8, 1);
    large.BeginLength(kBigEndian, 8);
    large.WriteFiller(8 * 258);
    EXPECT_EQ(CodeOf([&] { large.Finish(); }), Error::SubBlockTooLarge);

    CIsiEncoder wide(kName, {1, 0}, CoderKind::SubBlock);
    EXPECT_EQ(CodeOf([&] { wide.BeginLength(kBigEndian, 32); }), Error::EncodeUnsupported);
}

TEST(EncoderSubBlock, ABlockInsideAMessageAlignsFromItsOwnFirstByte)
{
    CIsiEncoder message(kName, {1, 0}, CoderKind::Message, 0x7E);
    message.WriteTransactionId();
    message.WriteId(kBigEndian, 8, 0x31);
    message.WriteFiller(8);
    {
        CIsiEncoder inner(kName, {1, 0}, CoderKind::SubBlock, 0, &message);
        inner.WriteId(kBigEndian, 8, 0x09);
        inner.BeginLength(kBigEndian, 8);
        inner.WriteField(kBigEndian, 8, 0xAB);
        inner.AlignTo(32);
        inner.Complete();
    }
    EXPECT_EQ(ToHex(*message.Finish()), "00 00 10 7E 00 09 00 00 00 31 00 09 04 AB 00");
}

struct TextCase {
    CharType type;
    BYTE order;
    bool terminator;
    std::u16string text;
    const char* bytes;
};
void PrintTo(const TextCase& c, std::ostream* out) { *out << "type " << int(c.type) << " order " << int{c.order} << ": " << c.bytes; }

class EncoderText : public ::testing::TestWithParam<TextCase> {};

TEST_P(EncoderText, WritesTheUnitsOfItsCharacterType)
{
    const TextCase& c = GetParam();
    CIsiEncoder block(kName, {1, 0}, CoderKind::DataBlock);
    block.WriteString(c.order, c.type, c.terminator, c.text);
    EXPECT_EQ(ToHex(*block.Finish()), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Types, EncoderText,
                         ::testing::Values(TextCase{CharType::Bit8, kBigEndian, true, u"Ab", "41 62 00"},
                                           TextCase{CharType::Bcd, kBigEndian, false, u"123", "12 3F"},
                                           TextCase{CharType::Bcd, kLittleEndian, false, u"12a ", "21 FA"},
                                           TextCase{CharType::Ucs2, kBigEndian, true, u"C:", "00 43 00 3A 00 00"},
                                           TextCase{CharType::Ucs2, kLittleEndian, false, u"C", "43 00"},
                                           TextCase{CharType::Utf8, kBigEndian, false, u"A\u00E9", "41 C3 A9"},
                                           TextCase{CharType::Utf8, kBigEndian, true, u"\u20AC", "E2 82 AC 00"}));

TEST_F(Encoder, ACountedTextCountsItsUnitsWithTheTerminator)
{
    const CFieldRef count = block.ReserveField(kBigEndian, 16);
    block.WriteCountedString(kBigEndian, CharType::Ucs2, true, u"C:\\a", count);
    EXPECT_EQ(ToHex(Written()), "00 05 00 43 00 3A 00 5C 00 61 00 00");
}

TEST_F(Encoder, FixedTextsArePaddedAndRefusedWhenLonger)
{
    block.WriteFixedString(kBigEndian, CharType::Bcd, false, u"123", 3);
    block.WriteFixedString(kBigEndian, CharType::Bit8, true, u"0800", 5);
    EXPECT_EQ(CodeOf([&] { block.WriteFixedString(kBigEndian, CharType::Bcd, false, u"1234567", 3); }), Error::BcdTextTooLong);
    EXPECT_EQ(CodeOf([&] { block.WriteFixedString(kBigEndian, CharType::Bit8, true, u"08000", 5); }), Error::TerminatedTextTooLong);
    EXPECT_EQ(CodeOf([&] { block.WriteFixedString(kBigEndian, CharType::Ucs2, false, u"abc", 2); }), Error::TextTooLong);
    EXPECT_EQ(ToHex(Written()), "12 3F FF 30 38 30 30 00");
}

TEST_F(Encoder, CharactersATextTypeCannotHoldFail)
{
    EXPECT_EQ(CodeOf([&] { block.WriteString(kBigEndian, CharType::Bit8, false, u"\u0100"); }), Error::CharacterTooLarge);
    EXPECT_EQ(CodeOf([&] { block.WriteString(kBigEndian, CharType::Bcd, false, u"12x"); }), Error::BadBcdCharacter);
    const Failure unknown = FailureOf([&] { block.WriteString(kBigEndian, static_cast<CharType>(4), false, u"a"); });
    EXPECT_EQ(unknown.code, Error::EncodeUnsupported);
    EXPECT_NE(unknown.text.find("Unknown character type"), std::string::npos) << unknown.text;
}

}  // namespace
