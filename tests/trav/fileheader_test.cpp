// The FMAN file-header values, the id list and the status texts of both file servers.
#include <gtest/gtest.h>

#include "trav/fileheader.h"
#include "trav/msgfilemanager.h"
#include "trav/msgminfile2.h"

namespace {

TEST(ItemList, GrowsKeepsItsEntriesAndRefusesABadIndex)
{
    CItemList list;
    EXPECT_EQ(list.GetCount(), 0);
    try {
        list.At(0);
        FAIL() << "no exception";
    } catch (const CItemList::CException& e) {
        EXPECT_STREQ(e.GetText(), "Unvalid index");
        const CItemList::CException copy = e;
        EXPECT_STREQ(copy.GetText(), "Unvalid index");
    }

    EXPECT_FALSE(list.Grow(0));
    ASSERT_TRUE(list.Grow(2));
    list.At(0) = 7;
    list.At(1) = 8;
    EXPECT_FALSE(list.Grow(2));  // not above the count: nothing changes
    EXPECT_FALSE(list.Grow(1));
    ASSERT_TRUE(list.Grow(3));
    EXPECT_EQ(list.At(0), 7u);
    EXPECT_EQ(list.At(1), 8u);
    EXPECT_THROW(list.At(3), CItemList::CException);

    CItemList copy;
    copy = list;
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(copy.GetCount(), 3);
    EXPECT_EQ(copy.At(1), 8u);
    EXPECT_EQ(CItemList(4).GetCount(), 4);
}

TEST(FileHeaderRecord, StartsEmptyAndTakesItsIdOnce)
{
    CFileHeaderRecord record;
    EXPECT_EQ(record.GetFileId(), 0u);
    EXPECT_EQ(record.GetName(), nullptr);
    EXPECT_FALSE(record.IsExtHeaderValid());
    EXPECT_FALSE(record.IsJavaHeaderValid());
    EXPECT_EQ(record.GetDword2(), 0xFFFFFFFFu);
    EXPECT_EQ(record.GetDateTime().GetYear(), 0);
    record.SetFileId(9);
    EXPECT_EQ(record.GetFileId(), 9u);

    CFileHeaderRecord seven(7);
    seven.SetFileId(7);
    EXPECT_EQ(seven.GetFileId(), 7u);
    try {
        seven.SetFileId(5);
        FAIL() << "no exception";
    } catch (DWORD stored) {
        EXPECT_EQ(stored, 7u);
    }
    EXPECT_EQ(seven.GetFileId(), 7u);
}

TEST(FileHeaderRecord, TakesTheNameInTheWiresOrderAndTheFlagsAsTruth)
{
    CFileHeaderRecord record;
    const WCHAR16 wire[] = {0x4100, 0x2C20, 0};  // "A" and U+202C, byte-swapped
    record.SetName(wire);
    ASSERT_NE(record.GetName(), nullptr);
    EXPECT_EQ(std::u16string(record.GetName()), u"A\u202C");
    record.SetName(nullptr);
    EXPECT_EQ(record.GetName(), nullptr);

    record.SetFlag3(0x80);
    EXPECT_TRUE(record.GetFlag(3));
    EXPECT_FALSE(record.GetFlag(1));
    CJavaHeader java;
    java.SetFlag(2);
    java.SetByte7(9);
    record.SetJavaHeader(java);
    EXPECT_TRUE(record.IsJavaHeaderValid());
    EXPECT_TRUE(record.GetJavaHeader().GetFlag());
    EXPECT_EQ(record.GetJavaHeader().GetByte(7), 9);
    CExtHeader ext;
    CDateTime time;
    time.SetYear(2024);
    ext.SetDateTime(time);
    ext.SetWord4(0xBEEF);
    record.SetExtHeader(ext);
    EXPECT_TRUE(record.IsExtHeaderValid());
    EXPECT_EQ(record.GetExtHeader().GetDateTime().GetYear(), 2024);
    EXPECT_EQ(record.GetExtHeader().GetWord(4), 0xBEEF);
}

TEST(FileServerStatusTexts, BothGenerations)
{
    EXPECT_STREQ(FmanStatusText(1), "On success");
    EXPECT_STREQ(FmanStatusText(2), "If the specified file does not exist");
    EXPECT_STREQ(FmanStatusText(19), "If attempting to delete an undeletable file ");
    EXPECT_STREQ(FmanStatusText(22), "If the offset and data size specify data outside the range of the file");
    EXPECT_STREQ(FmanStatusText(0), "Unknown Fman status code");
    EXPECT_STREQ(FmanStatusText(23), "Unknown Fman status code");
    EXPECT_STREQ(File2StatusText(0), "OK");
    EXPECT_STREQ(File2StatusText(6), "No such a file or directory");
    EXPECT_STREQ(File2StatusText(13), "OK, more data available");
    EXPECT_STREQ(File2StatusText(14), "Unknown File2 status code");
    EXPECT_STREQ(File2StatusText(0xFF), "Unknown File2 status code");
}

}  // namespace
