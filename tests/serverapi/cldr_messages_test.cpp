// The calendar server's messages: used ids, deletion, entry read and write, the version
// query and the common replies; golden frames both ways and every prefix of every golden
// reply refused.
#include "cldr_test_support.h"

namespace {

using namespace cldr_test;

TEST(CldrMessages, RequestsEncodeToTheirGoldenFrames)
{
    CDeleteAllNotesReq deleteAll;
    deleteAll.SetField1(0xFFFF);
    deleteAll.SetField3(2);
    CGetUsedNoteIdsReq usedIds;
    usedIds.SetField1(0xFFFF);
    usedIds.SetField2(0x12345678);
    usedIds.SetField3(1);
    CEntryReadReq read;
    read.AddSbEntryIndexValue(CSbEntryIndexValue(7));  // added first, written after the type
    read.AddSbEntryTypeValue(CSbEntryTypeValue(1));
    CEntryReadReq noSelector;
    CCommIsiVersionGetReq version;
    ExpectGoldenFrames({
        {Encoded(version), "00 00 10 13 00 06 00 00 00 F0 12 00"},
        {Encoded(deleteAll), "00 00 10 13 00 0B 00 00 00 A6 FF FF 00 00 00 00 02"},
        {Encoded(usedIds), "00 00 10 13 00 0B 00 00 00 9E FF FF 12 34 56 78 01"},
        {Encoded(read), "00 00 10 13 00 16 00 00 00 B5 00 02 01 02 00 08 00 00 00 01 01 06 00 08 00 00 00 07"},
        {Encoded(noSelector), "00 00 10 13 00 06 00 00 00 B5 00 00"},
    });
}

TEST(CldrMessages, TheUsedIdsRequestNeedsItsStartId)
{
    CGetUsedNoteIdsReq request;
    EXPECT_EQ(CodeOf([&] { request.GetData(); }), Error::FieldNotSet);
    request.SetField2(0);
    EXPECT_EQ(ToHex(Encoded(request)), "00 00 10 13 00 0B 00 00 00 9E 00 00 00 00 00 00 00");
    request.SetField1(0x10000);
    EXPECT_EQ(CodeOf([&] { request.GetData(); }), Error::ValueTooLarge);
    request.SetField1(0);
    request.SetField3(256);
    EXPECT_EQ(CodeOf([&] { request.GetData(); }), Error::ValueTooLarge);
}

TEST(CldrMessages, AnEntryIsWrittenInTheLayoutOfTheVersion)
{
    for (const auto& [version, tail] : {std::pair{CIsiVersion(3, 9), "00"}, {CIsiVersion(4, 0), "C8"}, {CIsiVersion(5, 7), "C8"}}) {
        SCOPED_TRACE(version.GetMajor() * 100 + version.GetMinor());
        CEntryWriteReq write;
        write.SetIsiVersion(version);
        write.AddSbEntry(SampleEntry(version));
        EXPECT_EQ(ToHex(Encoded(write)), ToHex(Hex("00 00 10 13 00 2E 00 00 00 B7 00 01 " + SampleEntryHex(tail))));
    }
}

TEST(CldrMessages, ABlockOutsideTheRequestsVersionFailsTheWholeRequest)
{
    CEntryWriteReq write;
    write.SetIsiVersion({3, 6});
    write.AddSbEntry(SampleEntry({5, 7}));
    const Failure failure = FailureOf([&] { write.GetData(); });
    EXPECT_EQ(failure.code, Error::VersionOutOfRange);
    EXPECT_NE(failure.text.find("Qel::ServerApi::Cldr::CSbDtstartDateTime_004_000::SetIsiVersion()"), std::string::npos)
        << failure.text;

    CEntryReadReq sorted;
    sorted.SetIsiVersion({4, 0});
    sorted.AddSbSortOrderValue_004_001(CSbSortOrderValue_004_001(1));
    EXPECT_EQ(CodeOf([&] { sorted.GetData(); }), Error::VersionOutOfRange);
    CEntryReadReq wanted;
    wanted.SetIsiVersion({4, 0});
    wanted.AddSbWantedDayDateTime_000_000(CSbWantedDayDateTime_000_000(2009, 1, 1, 0, 0, 0));
    EXPECT_EQ(CodeOf([&] { wanted.GetData(); }), Error::VersionOutOfRange);
}

TEST(CldrMessages, UsedIdsAndDeletionRepliesDecode)
{
    CGetUsedNoteIdsResp ids;
    ids.SetData(kUsedIds);
    EXPECT_EQ(ids.GetField1(), 7u);
    EXPECT_EQ(ids.GetField2(), 12u);
    ASSERT_EQ(ids.GetNoteIdsCount(), 3u);
    EXPECT_EQ(ids.GetNoteIds(2), 12u);

    ids.SetData(Frame(kResource, "01 9F 00 06 00 00 00 00"));
    EXPECT_EQ(ids.GetField1(), 6u);
    EXPECT_EQ(ids.GetNoteIdsCount(), 0u);
    EXPECT_EQ(CodeOf([&] { ids.GetNoteIds(0); }), Error::ListEmpty);
    EXPECT_EQ(CodeOf([&] { ids.SetData(Frame(kResource, "01 9F 04 00 00 00 00 00 00 00 00 05")); }), Error::ReadPastEnd);

    CDeleteAllNotesResp deleted;
    EXPECT_EQ(CodeOf([&] { deleted.GetField2(); }), Error::FieldNotSet);
    deleted.SetData(kDeleted);
    EXPECT_EQ(deleted.GetField1(), 9u);
    EXPECT_EQ(deleted.GetField2(), 0x10u);
}

TEST(CldrMessages, EntryRepliesDecodeTheirBlocks)
{
    CEntryReadResp read;
    read.SetData(kEntryRead);
    ASSERT_EQ(read.GetSbEntryCount(), 1u);
    const CSbEntry& entry = read.GetSbEntry(0);
    EXPECT_EQ(entry.GetSbCategoryValue(0).GetValue(), 2u);
    EXPECT_EQ(entry.GetSbSummaryText(0).GetText(), u"Hi");
    EXPECT_EQ(entry.GetSbDtstartDateTime_004_000(0).GetField9(), 8u);

    read.SetData(Frame(kResource, "01 B6 07 00"));
    EXPECT_EQ(read.GetField1(), 7u);
    EXPECT_EQ(read.GetSbEntryCount(), 0u);

    CEntryWriteResp written;
    written.SetData(kEntryWritten);
    ASSERT_EQ(written.GetSbEntryIdValueCount(), 1u);
    EXPECT_EQ(written.GetSbEntryIdValue(0).GetValue(), 42u);
    EXPECT_EQ(CodeOf([&] { written.SetData(Frame(kResource, "01 B8 00 01 01 02 00 08 00 00 00 2A")); }), Error::UnexpectedSubBlock);
}

TEST(CldrMessages, CommonRepliesAndForeignFramesAreRefused)
{
    ExpectRefusals({
        {"service not identified", Into<CEntryReadResp>(), Frame(kResource, "01 F0 01 B5 00 00 00 00"), Error::ServiceNotIdentified},
        {"entity not reachable", Into<CGetUsedNoteIdsResp>(), Frame(kResource, "01 F0 14 9E 00 00 00 00"), Error::EntityNotReachable},
        {"not authenticated", Into<CDeleteAllNotesResp>(), Frame(kResource, "01 F0 17 00"), Error::ServiceNotAuthenticated},
        {"a 10-byte frame with 0xF0", Into<CEntryWriteResp>(), Frame(kResource, "01 F0"), Error::WrongMessageId},
        {"another common message", Into<CEntryWriteResp>(), Frame(kResource, "01 F0 55 00 00 00 00 00"), Error::WrongMessageId},
        {"another version answer", Into<CCommIsiVersionGetResp>(), Frame(kResource, "01 F0 55 05 07 00 00 00"),
         Error::WrongSubMessageId},
        {"another server's frame", Into<CEntryReadResp>(), Frame(0x39, "01 B6 00 00"), Error::WrongResource},
    });
    const Failure notIdentified = FailureOf([] { CEntryReadResp().SetData(Frame(kResource, "01 F0 01 B5 00 00 00 00")); });
    EXPECT_NE(notIdentified.text.find("0x13 does not know the message 0xB5"), std::string::npos) << notIdentified.text;

    CCommIsiVersionGetResp version;
    version.SetData(kVersion);
    EXPECT_EQ(version.GetIsiVersionZzz(), 5u);
    EXPECT_EQ(version.GetIsiVersionYyy(), 7u);
}

TEST(CldrMessages, EveryPrefixOfEveryGoldenReplyIsRefused)
{
    ExpectEveryPrefixRefused({{Into<CGetUsedNoteIdsResp>(), kUsedIds},
                              {Into<CDeleteAllNotesResp>(), kDeleted},
                              {Into<CEntryReadResp>(), kEntryRead},
                              {Into<CEntryWriteResp>(), kEntryWritten},
                              {At<CEntryReadResp>({3, 9}), kEntryReadOld},
                              {Into<CCommIsiVersionGetResp>(), kVersion, {13, 14, 15}}},
                             true);
}

}  // namespace
