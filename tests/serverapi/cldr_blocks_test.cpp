// The calendar server's sub-blocks: the 32-bit values, the UCS-2 texts, both date-time
// layouts, the entry container with its 31 lists and the reference container, with the
// version windows of every class.
#include "cldr_test_support.h"

namespace {

using namespace cldr_test;

TEST(CldrBlocks, ValuesEncodeToTheirGoldenFrames)
{
    CSbTodoStatusValue status;
    CSbRruleCountValue count(10);
    CSbEntryIdValue widest(0xFFFFFFFF);
    EXPECT_EQ(ToHex(Encoded(status)), "01 08 00 08 00 00 00 01");
    EXPECT_EQ(ToHex(Encoded(count)), "01 0C 00 08 00 00 00 0A");
    EXPECT_EQ(ToHex(Encoded(widest)), "01 01 00 08 FF FF FF FF");
    CSbEntryIdValue decoded;
    decoded.SetData(Encoded(widest));
    EXPECT_EQ(decoded.GetValue(), 0xFFFFFFFFu);

    CSbRruleCountValue unset;
    const Failure failure = FailureOf([&] { unset.GetData(); });
    EXPECT_EQ(failure.code, Error::FieldNotSet);
    EXPECT_NE(failure.text.find("Qel::ServerApi::Cldr::CSbRruleCountValue::Encode()"), std::string::npos) << failure.text;
    EXPECT_EQ(CodeOf([&] { unset.GetValue(); }), Error::FieldNotSet);
}

TEST(CldrBlocks, AValueTakesZeroBytesInsideItsLengthAndRefusesOthers)
{
    CSbEntryIdValue value;
    value.Decode(Hex("01 01 00 0C 00 00 01 00 00 00 00 00"));
    EXPECT_EQ(value.GetValue(), 256u);
    EXPECT_EQ(CodeOf([&] { value.Decode(Hex("01 01 00 0C 00 00 01 00 00 00 01 00")); }), Error::SubBlockEnd);
    EXPECT_EQ(CodeOf([&] { value.Decode(Hex("01 02 00 08 00 00 01 00")); }), Error::UnexpectedSubBlock);
}

TEST(CldrBlocks, TextsAreCountedUcs2WithoutTerminator)
{
    CSbSummaryText hi(u"Hi");
    CSbSummaryText empty(u"");
    CSbLocationText one(u"A");
    CSbDescriptionText wide(u"\u00E9\u20AC");
    EXPECT_EQ(ToHex(Encoded(hi)), "02 01 00 0C 00 02 00 48 00 69 00 00");
    EXPECT_EQ(ToHex(Encoded(empty)), "02 01 00 08 00 00 00 00");
    EXPECT_EQ(ToHex(Encoded(one)), "02 03 00 08 00 01 00 41");
    EXPECT_EQ(ToHex(Encoded(wide)), "02 02 00 0C 00 02 00 E9 20 AC 00 00");

    CSbSummaryText decoded;
    decoded.Decode(Encoded(empty));
    EXPECT_EQ(decoded.GetText(), u"");
    decoded.Decode(Hex("02 01 00 0C 00 03 00 41 00 00 00 42"));  // read to the zero, all three units taken
    EXPECT_EQ(decoded.GetText(), u"A");
    EXPECT_EQ(CodeOf([&] { decoded.Decode(Hex("02 01 00 0C 00 02 00 48 00 69 00 01")); }), Error::SubBlockEnd);
    EXPECT_EQ(CodeOf([&] { decoded.Decode(Hex("02 01 00 0C 00 05 00 48 00 69 00 00")); }), Error::ReadPastEnd);
    EXPECT_EQ(CodeOf([&] { CSbPhoneNumberText().GetData(); }), Error::FieldNotSet);
    EXPECT_EQ(CodeOf([&] { CSbPhoneNumberText().GetText(); }), Error::FieldNotSet);
}

TEST(CldrBlocks, ATextLongerThanItsLengthFieldHoldsIsRefused)
{
    CSbSummaryText longest(std::u16string(32763, u'x'));
    EXPECT_EQ(Encoded(longest).size(), 65532u);
    CSbSummaryText tooLong(std::u16string(32764, u'x'));
    EXPECT_EQ(CodeOf([&] { tooLong.GetData(); }), Error::SubBlockTooLarge);
    CSbSummaryText beyondItsCount(std::u16string(65536, u'x'));
    EXPECT_EQ(CodeOf([&] { beyondItsCount.GetData(); }), Error::DeferredTooLarge);
}

TEST(CldrBlocks, BothDateTimeLayoutsAt39And40And57)
{
    const CSbDtstartDateTime_000_000 old(2009, 12, 31, 23, 59, 58);
    const CSbDtstartDateTime_004_000 zoned(2009, 12, 31, 23, 59, 58, 1, 1, 8);
    const std::string date = "03 01 00 0C 07 D9 0C 1F 17 3B 3A ";
    const struct {
        CIsiVersion version;
        HRESULT old;
        HRESULT zoned;
    } cases[] = {
        {{3, 9}, S_OK, Error::VersionOutOfRange},
        {{4, 0}, Error::VersionOutOfRange, S_OK},
        {{5, 7}, Error::VersionOutOfRange, S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version.GetMajor() * 100 + c.version.GetMinor());
        CSbDtstartDateTime_000_000 before = old;
        CSbDtstartDateTime_004_000 after = zoned;
        EXPECT_EQ(CodeOf([&] { before.SetIsiVersion(c.version); }), c.old);
        EXPECT_EQ(CodeOf([&] { after.SetIsiVersion(c.version); }), c.zoned);
        if (c.old == S_OK) {
            EXPECT_EQ(ToHex(Encoded(before)), date + "00");
        }
        if (c.zoned == S_OK) {
            EXPECT_EQ(ToHex(Encoded(after)), date + "C8");
        }

        // A start in an entry read at this version lands in the list of its layout.
        CSbEntry entry;
        entry.SetIsiVersion(c.version);
        entry.Decode(Hex("00 01 00 14 00 00 00 01, 03 01 00 0C 07 D9 0C 1F 17 3B 3A 45"));
        EXPECT_EQ(entry.GetSbDtstartDateTime_000_000Count(), c.old == S_OK ? 1u : 0u);
        ASSERT_EQ(entry.GetSbDtstartDateTime_004_000Count(), c.zoned == S_OK ? 1u : 0u);
        if (c.zoned == S_OK) {
            const CSbDtstartDateTime_004_000& start = entry.GetSbDtstartDateTime_004_000(0);
            EXPECT_EQ(start.GetSecond(), 58u);
            EXPECT_EQ(start.GetField7(), 0u);
            EXPECT_EQ(start.GetInfoPresent(), 1u);
            EXPECT_EQ(start.GetField9(), 5u);
        } else {
            EXPECT_EQ(entry.GetSbDtstartDateTime_000_000(0).GetYear(), 2009u);  // the zone byte skipped
        }
    }
}

TEST(CldrBlocks, TheZoneByteCutsWideValuesAndTheFieldsRefuseThem)
{
    CSbRruleUntilDateTime_004_000 until(2009, 1, 2, 3, 4, 5, 3, 1, 64);
    EXPECT_EQ(ToHex(Encoded(until)), "03 05 00 0C 07 D9 01 02 03 04 05 C0");
    CSbExdateDateTime_000_000 month(2009, 256, 1, 0, 0, 0);
    EXPECT_EQ(CodeOf([&] { month.GetData(); }), Error::ValueTooLarge);
    CSbAalarmDateTime_004_000 unset;
    EXPECT_EQ(unset.GetField7(), 0u);
    EXPECT_EQ(unset.GetField9(), 0u);
    EXPECT_EQ(CodeOf([&] { unset.GetData(); }), Error::FieldNotSet);
    const Failure year = FailureOf([] { CSbDtstartDateTime_000_000().GetYear(); });
    EXPECT_EQ(year.code, Error::FieldNotSet);
    EXPECT_NE(year.text.find("Qel::ServerApi::Cldr::CSbDtstartDateTime_000_000::GetYear"), std::string::npos) << year.text;
}

template <class Block>
HRESULT SetTo(CIsiVersion version)
{
    Block block;
    return CodeOf([&] { block.SetIsiVersion(version); });
}

TEST(CldrBlocks, EveryVersionWindowRefusesWithItsCode)
{
    const struct {
        const char* what;
        HRESULT (*set)(CIsiVersion);
        CIsiVersion version;
        HRESULT code;
    } cases[] = {
        {"old start at 4.0", SetTo<CSbDtstartDateTime_000_000>, {4, 0}, Error::VersionOutOfRange},
        {"old start at 3.99", SetTo<CSbDtstartDateTime_000_000>, {3, 99}, S_OK},
        {"new start at 3.99", SetTo<CSbDtstartDateTime_004_000>, {3, 99}, Error::VersionOutOfRange},
        {"old exception date at 4.0", SetTo<CSbExdateDateTime_000_000>, {4, 0}, Error::VersionOutOfRange},
        {"new exception date at 3.9", SetTo<CSbExdateDateTime_004_000>, {3, 9}, Error::VersionOutOfRange},
        {"old wanted end day at 4.0", SetTo<CSbWantedEndDayDateTime_000_000>, {4, 0}, Error::VersionOutOfRange},
        {"sort order at 4.0", SetTo<CSbSortOrderValue_004_001>, {4, 0}, Error::VersionOutOfRange},
        {"sort order at 4.1", SetTo<CSbSortOrderValue_004_001>, {4, 1}, S_OK},
        {"weekday rule at 4.2", SetTo<CSbRruleBydayValue_004_003>, {4, 2}, Error::VersionOutOfRange},
        {"weekday rule at 200.0", SetTo<CSbRruleBydayValue_004_003>, {200, 0}, S_OK},
        {"alarm property at 5.0", SetTo<CSbAalarmPropertyValue_005_001>, {5, 0}, Error::VersionOutOfRange},
        {"alarm source category at 5.0", SetTo<CSbAalarmSourceCategoryValue_005_001>, {5, 0}, Error::VersionOutOfRange},
        {"alarm source instance at 5.1", SetTo<CSbAalarmSourceInstanceValue_005_001>, {5, 1}, S_OK},
        {"month-day rule at 5.0", SetTo<CSbRruleBymonthdayValue_005_001>, {5, 0}, Error::VersionOutOfRange},
        {"reference type at 5.5", SetTo<CSbReferenceTypeValue_005_006>, {5, 5}, Error::VersionOutOfRange},
        {"record id at 5.5", SetTo<CSbRecordIdValue_005_006>, {5, 5}, Error::VersionOutOfRange},
        {"field id at 5.6", SetTo<CSbFieldIdValue_005_006>, {5, 6}, S_OK},
        {"reference at 5.5", SetTo<CSbReference_005_006>, {5, 5}, Error::VersionOutOfRange},
        {"entry at 0.0", SetTo<CSbEntry>, {0, 0}, S_OK},
        {"not reachable at 0.18", SetTo<CCommIsaEntityNotReachableResp>, {0, 18}, Error::VersionOutOfRange},
        {"not authenticated at 0.25", SetTo<CCommServiceNotAuthenticatedResp>, {0, 25}, Error::VersionOutOfRange},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.set(c.version), c.code) << c.what;

    EXPECT_EQ(CSbDtstartDateTime_000_000().GetIsiVersion(), CIsiVersion(3, 9));
    EXPECT_EQ(CSbDtstartDateTime_004_000().GetIsiVersion(), CIsiVersion(5, 7));
    EXPECT_EQ(CSbEntry().GetIsiVersion(), CIsiVersion(5, 7));
    EXPECT_EQ(CCommIsiVersionGetReq().GetIsiVersion(), CIsiVersion(0, 31));
}

TEST(CldrBlocks, AnEntryWritesItsListsInOrderAndCountsThemTogether)
{
    CSbEntry empty;
    EXPECT_EQ(ToHex(Encoded(empty)), "00 01 00 08 00 00 00 00");
    CSbEntry category;
    category.AddSbCategoryValue(CSbCategoryValue(2));
    EXPECT_EQ(ToHex(Encoded(category)), "00 01 00 10 00 00 00 01 01 03 00 08 00 00 00 02");
    CSbEntry sample = SampleEntry({5, 7});
    EXPECT_EQ(ToHex(Encoded(sample)), ToHex(Hex(SampleEntryHex("C8"))));

    CSbEntry crowded;
    for (int i = 0; i < 256; ++i)
        crowded.AddSbCategoryValue(CSbCategoryValue(1));
    EXPECT_EQ(CodeOf([&] { crowded.GetData(); }), Error::DeferredTooLarge);
}

// One list of the entry: how to add an element of it, and its count.
struct EntryList {
    const char* name;
    CIsiVersion version;  // one at which the list is on the wire
    std::function<void(CSbEntry&)> add;
    std::function<DWORD(const CSbEntry&)> count;
};

template <class Block>
EntryList List(const char* name, CIsiVersion version, void (CSbEntry::*add)(const Block&), DWORD (CSbEntry::*count)() const,
               Block block)
{
    return {name, version, [=](CSbEntry& entry) { (entry.*add)(block); }, [=](const CSbEntry& entry) { return (entry.*count)(); }};
}

std::vector<EntryList> EntryLists()
{
    const CIsiVersion old{3, 9}, now{5, 7};
#define KX_LIST(NAME, VERSION, ...) List(#NAME, VERSION, &CSbEntry::Add##NAME, &CSbEntry::Get##NAME##Count, C##NAME(__VA_ARGS__))
    return {
        KX_LIST(SbEntryIdValue, old, 1),
        KX_LIST(SbEntryTypeValue, old, 2),
        KX_LIST(SbCategoryValue, old, 3),
        KX_LIST(SbRruleFreqValue, old, 4),
        KX_LIST(SbRruleIntervalValue, old, 5),
        KX_LIST(SbTodoPriorityValue, old, 6),
        KX_LIST(SbTodoStatusValue, old, 7),
        KX_LIST(SbBirthYearValue, old, 1970),
        KX_LIST(SbRruleCountValue, old, 9),
        KX_LIST(SbRruleBydayValue_004_003, CIsiVersion(4, 3), 10),
        KX_LIST(SbAalarmSourceCategoryValue_005_001, CIsiVersion(5, 1), 11),
        KX_LIST(SbAalarmSourceInstanceValue_005_001, CIsiVersion(5, 1), 12),
        KX_LIST(SbAalarmPropertyValue_005_001, CIsiVersion(5, 1), 13),
        KX_LIST(SbRruleBymonthdayValue_005_001, CIsiVersion(5, 1), 14),
        KX_LIST(SbSummaryText, old, u"summary"),
        KX_LIST(SbDescriptionText, old, u"description"),
        KX_LIST(SbLocationText, old, u"location"),
        KX_LIST(SbPhoneNumberText, old, u"+358"),
        KX_LIST(SbDtstartDateTime_000_000, old, 2009, 1, 1, 10, 0, 0),
        KX_LIST(SbDtstartDateTime_004_000, kNewLayout, 2009, 1, 1, 10, 0, 0, 0, 1, 8),
        KX_LIST(SbDtendDateTime_000_000, old, 2009, 1, 1, 11, 0, 0),
        KX_LIST(SbDtendDateTime_004_000, now, 2009, 1, 1, 11, 0, 0, 1, 1, 12),
        KX_LIST(SbAalarmDateTime_000_000, old, 2009, 1, 1, 9, 45, 0),
        KX_LIST(SbAalarmDateTime_004_000, now, 2009, 1, 1, 9, 45, 0, 0, 0, 0),
        KX_LIST(SbDalarmDateTime_000_000, old, 2009, 1, 1, 9, 50, 0),
        KX_LIST(SbDalarmDateTime_004_000, now, 2009, 1, 1, 9, 50, 0, 0, 1, 63),
        KX_LIST(SbRruleUntilDateTime_000_000, old, 2010, 1, 1, 0, 0, 0),
        KX_LIST(SbRruleUntilDateTime_004_000, now, 2010, 1, 1, 0, 0, 0, 0, 1, 4),
        KX_LIST(SbExdateDateTime_000_000, old, 2009, 1, 8, 10, 0, 0),
        KX_LIST(SbExdateDateTime_004_000, now, 2009, 1, 8, 10, 0, 0, 0, 1, 4),
        List("SbReference_005_006", CIsiVersion(5, 6), &CSbEntry::AddSbReference_005_006, &CSbEntry::GetSbReference_005_006Count,
             CSbReference_005_006()),
    };
#undef KX_LIST
}

TEST(CldrBlocks, EachOfTheEntrysListsComesBackIntoItself)
{
    const std::vector<EntryList> lists = EntryLists();
    ASSERT_EQ(lists.size(), 31u);
    for (const EntryList& list : lists) {
        SCOPED_TRACE(list.name);
        CSbEntry entry;
        entry.SetIsiVersion(list.version);
        list.add(entry);
        const Bytes bytes = Encoded(entry);
        CSbEntry decoded;
        decoded.SetIsiVersion(list.version);
        ASSERT_EQ(CodeOf([&] { decoded.Decode(bytes); }), S_OK);
        for (const EntryList& other : lists)
            EXPECT_EQ(other.count(decoded), &other == &list ? 1u : 0u) << other.name;
        EXPECT_EQ(ToHex(Encoded(decoded)), ToHex(bytes));
    }
}

TEST(CldrBlocks, AnEntryRefusesTheBlocksItsVersionDoesNotKnow)
{
    const Bytes byday = Hex("00 01 00 10 00 00 00 01, 01 16 00 08 00 00 00 02");
    const Bytes index = Hex("00 01 00 10 00 00 00 01, 01 06 00 08 00 00 00 02");
    const Bytes reference = Hex("00 01 00 18 00 00 00 01, 00 04 00 10 00 00 00 01, 01 20 00 08 00 00 00 07");
    const struct {
        const char* what;
        const Bytes& bytes;
        CIsiVersion version;
        HRESULT code;
    } cases[] = {
        {"a weekday rule at 4.2", byday, {4, 2}, Error::UnexpectedSubBlock},
        {"a weekday rule at 4.3", byday, {4, 3}, S_OK},
        {"a read selector at 3.9", index, {3, 9}, Error::UnexpectedSubBlock},
        {"a read selector at 5.7", index, {5, 7}, Error::UnexpectedSubBlock},
        {"a reference at 5.5", reference, {5, 5}, Error::UnexpectedSubBlock},
        {"a reference at 5.6", reference, {5, 6}, S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CSbEntry entry;
        entry.SetIsiVersion(c.version);
        EXPECT_EQ(CodeOf([&] { entry.Decode(c.bytes); }), c.code);
    }

    CSbEntry entry;
    entry.SetIsiVersion({5, 6});
    entry.Decode(reference);
    ASSERT_EQ(entry.GetSbReference_005_006Count(), 1u);
    EXPECT_EQ(entry.GetSbReference_005_006(0).GetSbRecordIdValue_005_006(0).GetValue(), 7u);
}

TEST(CldrBlocks, AnEntryWhoseCountDisagreesWithItsBlocksIsRefused)
{
    CSbEntry entry;
    EXPECT_EQ(CodeOf([&] { entry.Decode(Hex("00 01 00 10 00 00 00 00, 01 03 00 08 00 00 00 02")); }), Error::SubBlockEnd);
    EXPECT_EQ(CodeOf([&] { entry.Decode(Hex("00 01 00 10 00 00 00 02, 01 03 00 08 00 00 00 02")); }), Error::NoSubBlockId);
}

TEST(CldrBlocks, EveryPrefixOfEveryGoldenBlockIsRefused)
{
    ExpectEveryPrefixRefused(
        {{IntoBlock<CSbEntry>(), Hex(SampleEntryHex("C8"))},
         {At<CSbEntry>({3, 9}), Hex(SampleEntryHex("00"))},
         {At<CSbEntry>({5, 6}), Hex("00 01 00 18 00 00 00 01, 00 04 00 10 00 00 00 01, 01 20 00 08 00 00 00 07")},
         {IntoBlock<CSbSummaryText>(), Hex("02 01 00 0C 00 02 00 48 00 69 00 00")},
         {IntoBlock<CSbEntryIdValue>(), Hex("01 01 00 0C 00 00 01 00 00 00 00 00")},
         {IntoBlock<CSbExdateDateTime_000_000>(), Hex("03 06 00 0C 07 D9 0C 1F 17 3B 3A 00")},
         {IntoBlock<CSbExdateDateTime_004_000>(), Hex("03 06 00 0C 07 D9 0C 1F 17 3B 3A 45")}},
        false);
}

}  // namespace
