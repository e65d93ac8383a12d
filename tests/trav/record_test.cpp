#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "trav/travrecord.h"

namespace {

TEST(TravRecord, TheWriterPutsBigEndianFieldsAndPadsBlocks)
{
    auto record = std::make_unique<TravMessage>();
    CTravWriter writer(*record);
    const char16_t text[] = u"A\u00E4";
    writer.U8(0x12).U16(0x3456).U32(0x789ABCDE);
    const std::size_t block = writer.Position();
    writer.U8(0x0B).U8(0).U16(0).Ucs2({text, 2}).PadTo4(block).PatchU16(block + 2, writer.Position() - block);
    ASSERT_TRUE(writer.Ok());
    const std::vector<BYTE> expected = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0x0B, 0x00, 0x00, 0x08, 0x00, 0x41, 0x00, 0xE4};
    EXPECT_EQ(std::vector<BYTE>(record->abyData + 2, record->abyData + 2 + expected.size()), expected);
    EXPECT_EQ(writer.Position(), 2 + expected.size() + 0);  // the block of 8 needs no padding
}

TEST(TravRecord, AWriteThatDoesNotFitWritesNothing)
{
    auto record = std::make_unique<TravMessage>();
    CTravWriter writer(*record, 2, 8);
    EXPECT_TRUE(writer.Fits(6));
    EXPECT_FALSE(writer.Fits(7));
    writer.U32(0x01020304).U32(0x05060708);
    EXPECT_FALSE(writer.Ok());
    EXPECT_EQ(writer.Position(), 6u);
    EXPECT_EQ(record->abyData[6], 0);
    writer.U8(1);  // a failed writer stays failed
    EXPECT_EQ(writer.Position(), 6u);
    EXPECT_EQ(PaddedTo4(13), 16u);
    EXPECT_EQ(PaddedTo4(20), 20u);
}

TEST(TravRecord, TheReaderAnswersNothingPastTheBytesReceived)
{
    auto record = std::make_unique<TravMessage>();
    record->abyData[0] = 1;
    record->abyData[1] = 2;
    record->abyData[2] = 3;
    record->abyData[5] = 9;  // stale, beyond the data length
    record->wDataLength = 4;
    const CTravReader reader(*record);
    EXPECT_EQ(reader.U8(3), BYTE{0});
    EXPECT_EQ(reader.U8(4), std::nullopt);
    EXPECT_EQ(reader.U16(2), WORD{0x0300});
    EXPECT_EQ(reader.U16(3), std::nullopt);
    EXPECT_EQ(reader.U32(0), DWORD{0x01020300});
    EXPECT_EQ(reader.U32(1), std::nullopt);
    EXPECT_FALSE(reader.Bytes(2, 3).has_value());
    EXPECT_FALSE(reader.Bytes(SIZE_MAX, 2).has_value());
    EXPECT_FALSE(reader.Block(1, SIZE_MAX).has_value());
    const auto block = reader.Block(1, 2);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->U16(0), WORD{0x0203});
    EXPECT_EQ(block->U8(2), std::nullopt);

    record->wDataLength = 0xFFFF;  // never more than the area
    EXPECT_EQ(CTravReader(*record).Size(), TRAV_DATA_MAX_LEN);
}

TEST(TravRecord, ARecordZeroedOnDemandReadsAsZeroedWhereverItIsTaken)
{
    const auto zeroAt = [](const TravMessage& record, std::size_t from, std::size_t to) {
        return std::all_of(record.abyData + from, record.abyData + to, [](BYTE b) { return b == 0; });
    };
    const auto record = TravMessage::ZeroedOnDemand();
    EXPECT_TRUE(zeroAt(*record, 0, TravMessage::kZeroedHead));
    CTravWriter(*record, 1000).U8(7);  // far past the head: what lies before it reads as zero
    record->Reach(1200);               // as a request of 1200 bytes is sent
    EXPECT_TRUE(zeroAt(*record, 0, 1000));
    EXPECT_EQ(record->abyData[1000], 7);
    EXPECT_TRUE(zeroAt(*record, 1001, 1200));

    std::fill_n(record->Overwrite(0, 1100), 1100, BYTE{0xAA});  // a reply received into it
    record->ClearData(travdata::kMessageId);
    EXPECT_EQ(record->abyData[0], 0xAA);
    EXPECT_TRUE(zeroAt(*record, 1, 1200));

    TravMessage whole;  // zeroed whole: cleared whole
    whole.abyData[TRAV_DATA_MAX_LEN - 1] = 5;
    whole.ClearData();
    EXPECT_TRUE(zeroAt(whole, 0, TRAV_DATA_MAX_LEN));
}

}  // namespace
