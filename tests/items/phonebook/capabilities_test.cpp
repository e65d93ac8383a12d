// What the phone's phonebook can hold: the setters' ranges, the growth of the list, and the
// field list the phone reports, from scripted replies.
#include <gtest/gtest.h>

#include "support/phonebook_support.h"
#include "platform/hresult.h"

namespace {

using namespace phonebook_test;

struct Field {
    BYTE type;
    WORD length;
    BYTE count;
};

// The memory-status reply with `locations`.
Bytes MemoryStatus(WORD locations)
{
    return {0x00, 0x04, 0x00, 0x05, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x10, 0x00, 0x00, 0x08,
            static_cast<BYTE>(locations >> 8), static_cast<BYTE>(locations), 0x00, 0x00};
}

// The field-list reply: the number types, then one format per field, then two zero bytes.
Bytes FieldList(std::initializer_list<Field> fields, std::initializer_list<BYTE> types)
{
    Bytes data = {0x00, 0x26, 0x00, static_cast<BYTE>(1 + fields.size()), 0x32, 0x00, 0x00, 0x00,
                  static_cast<BYTE>(types.size())};
    data.insert(data.end(), types);
    while ((data.size() - 4) % 4 != 0)
        data.push_back(0);
    data[7] = static_cast<BYTE>(data.size() - 4);
    for (const Field& f : fields)
        data.insert(data.end(), {0x1D, 0x00, 0x00, 0x0C, f.type, 0x00, static_cast<BYTE>(f.length >> 8),
                                 static_cast<BYTE>(f.length), 0x00, f.count, 0x00, 0x00});
    data.insert(data.end(), {0x00, 0x00});
    return data;
}

class FieldNumbers : public trav_test::TravPhone {
protected:
    FieldNumbers() : TravPhone(0x03) { EXPECT_EQ(book.SetIKvtConnection(Kvt()), 0); }

    CVornPhoneBook book{nullptr};
};

TEST_F(FieldNumbers, TheFieldListSetsTheLimitsAndTheFlags)
{
    server->Script({MemoryStatus(300),
                    FieldList({{0x07, 0x2C01, 1}, {0x46, 0x2C01, 1}, {0x08, 0x2C01, 2}, {0x0A, 80, 1}, {0x0B, 40, 3},
                               {0x1E, 0, 5}, {0x33, 0, 1}, {0x45, 0, 1}, {0x37, 0, 1}, {0x54, 32, 1}, {0x57, 0, 1},
                               {0x65, 0, 1}, {0x48, 20, 1}, {0x52, 0x2C01, 1}, {0x38, 10, 2}, {0x77, 1, 1}},
                              {1, 3, 0, 32, 33})});
    PhoneBookFieldNumbers values;
    values.urlCount = 9;  // not reported: kept
    bool answered = false;
    ASSERT_EQ(book.VornPhoneBookGetFieldNumber(values, &answered), 0) << book.GetErrorText();
    EXPECT_TRUE(answered);
    // A length above 10,000 came low byte first for the names, not for a text kind.
    EXPECT_EQ(values.nameLength, 300);
    EXPECT_EQ(values.firstNameLength, 300);
    EXPECT_EQ(values.formattedNameLength, 300);
    EXPECT_EQ(values.emailLength, 11265);
    EXPECT_EQ(values.emailCount, 2);
    EXPECT_EQ(values.urlCount, 9);
    EXPECT_EQ(values.numbers, 3);
    EXPECT_EQ(values.callerGroups, 5);
    EXPECT_EQ(values.wvIdCount, 2);
    EXPECT_EQ(values.entries, 300u);
    EXPECT_EQ(values.numberTypes, 0x80000005u);  // codes 1, 3 and 32; 0 and 33 name no bit
    EXPECT_EQ(values.images, 1);
    EXPECT_EQ(values.videos, 1);

    const PhoneBookCapabilities& c = book.Capabilities();
    EXPECT_EQ(c.maxEntries, 300u);
    EXPECT_EQ(c.maxTextLength, 11265u);
    EXPECT_EQ(c.maxTextItems, 9);  // the URL count the caller gave
    EXPECT_EQ(c.maxNumbers, 3);
    EXPECT_EQ(c.maxNumberLength, 40u);
    EXPECT_EQ(c.maxNameLength, 300u);
    EXPECT_EQ(c.callerGroups, 5);
    EXPECT_EQ(c.imagesSupported, 1);
    EXPECT_EQ(c.videosSupported, 1);
    EXPECT_EQ(c.ringTonesSupported, 1);
    EXPECT_EQ(c.title, 1);
    EXPECT_EQ(c.birthday, 1);
    EXPECT_EQ(c.favourites, 1);
    EXPECT_EQ(c.firstNamePronunciation, 1);
    EXPECT_EQ(c.formattedName, 1);
    EXPECT_EQ(c.company, 0);
    EXPECT_STREQ(book.GetErrorText(), "CVornPhoneBook::VornPhoneBookGetFieldNumber=77|");  // an unknown field
}

TEST_F(FieldNumbers, AFailedQueryKeepsWhatTheCallerGave)
{
    server->Script({});  // no reply to either
    book.SetTimeout(1);
    PhoneBookFieldNumbers values;
    values.nameLength = 17;
    values.emailCount = -1;
    values.emailLength = -1;
    bool answered = true;
    EXPECT_NE(book.VornPhoneBookGetFieldNumber(values, &answered), 0);
    EXPECT_FALSE(answered);
    EXPECT_EQ(values.entries, 200u);
    EXPECT_EQ(book.Capabilities().maxEntries, 200u);
    EXPECT_EQ(book.Capabilities().maxNameLength, 17u);
    EXPECT_EQ(book.Capabilities().maxTextItems, 0);  // the largest of 0 and the counts
}

TEST_F(FieldNumbers, APhoneWithoutTextKindsLeavesNoRoomForTextItems)
{
    server->Script({MemoryStatus(10), FieldList({{0x07, 20, 1}}, {})});
    PhoneBookFieldNumbers values;
    ASSERT_EQ(book.VornPhoneBookGetFieldNumber(values), 0);
    EXPECT_EQ(book.Capabilities().maxTextItems, 0);
    PhoneBookStruct record(1, 5);
    EXPECT_EQ(book.AddTextItem(&record, u"a", 8, 1), VornStatus::ListFull);
    EXPECT_EQ(book.AddTextItem(&record, u"a", 8, 0), VornStatus::ListFull);
    EXPECT_TRUE(record.textItems.empty());
}

TEST_F(FieldNumbers, TheWriteFlagsComeFromTheFieldList)
{
    const Bytes list = FieldList({{0x09, 100, 1}, {0x4A, 0, 2}, {0x46, 20, 1}, {0x47, 20, 0}}, {1});
    server->Script({list, list});
    BYTE postal = 0xEE, extended = 0xEE, separate = 0xEE;
    ASSERT_EQ(book.VornPhoneBookGetAddressType(&postal, &extended), 0);
    EXPECT_EQ(postal, 1);
    EXPECT_EQ(extended, 1);
    ASSERT_EQ(book.VornPhoneBookGetNameType(&separate), 0);
    EXPECT_EQ(separate, 0);  // the later of the two decides
    book.SetTimeout(1);
    ASSERT_EQ(book.VornPhoneBookGetAddressType(&postal, &extended), 0);  // no reply: none
    EXPECT_EQ(postal, 0);
    EXPECT_EQ(extended, 0);
    separate = 7;
    ASSERT_EQ(book.VornPhoneBookGetNameType(&separate), 0);
    EXPECT_EQ(separate, 7);  // unchanged
    EXPECT_EQ(book.VornPhoneBookGetNameType(nullptr), E_POINTER);
}

TEST(PhoneBookLimits, TheSettersTakeTheirRanges)
{
    CVornPhoneBook book(nullptr);
    EXPECT_EQ(book.SetMaxNumberLength(0), E_INVALIDARG);
    EXPECT_EQ(book.SetMaxNumberLength(121), E_INVALIDARG);
    EXPECT_EQ(book.SetMaxNumberLength(120), 0);
    EXPECT_EQ(book.Capabilities().maxNumberLength, 120u);
    EXPECT_EQ(book.SetMaxTextLength(65535), E_INVALIDARG);
    EXPECT_EQ(book.SetMaxTextLength(65534), 0);
    for (auto setter : {&CVornPhoneBook::SetMaxTextItems, &CVornPhoneBook::SetMaxNumbers, &CVornPhoneBook::SetMaxNameLength,
                        &CVornPhoneBook::SetFieldLengthLimitA, &CVornPhoneBook::SetFieldLengthLimitB,
                        &CVornPhoneBook::SetFieldLengthLimitC, &CVornPhoneBook::SetMaxRingTones})
        EXPECT_EQ((book.*setter)(0), E_INVALIDARG);
    EXPECT_EQ(book.Capabilities().maxNameLength, 30u);  // the refusals changed nothing
    book.SetSkipVoiceDialDataRead(0);
    EXPECT_EQ(book.Capabilities().skipVoiceDialDataRead, 0);
}

TEST(PhoneBookLimits, MoreEntriesGrowTheListAndFewerReleaseNothing)
{
    CVornPhoneBook book(nullptr);
    EXPECT_EQ(book.SetMaxEntries(150), 0);  // no list: only the number
    EXPECT_EQ(book.FirstEntry(), nullptr);
    PhoneBookStruct* first = nullptr;
    ASSERT_EQ(book.VornAllocateMemory(&first, 200, 5), 0);
    book.ReplaceEntries(first, 200);
    ASSERT_EQ(book.SetMaxEntries(250), 0);
    EXPECT_EQ(LastEntry(book.FirstEntry())->location, 250);
    EXPECT_EQ(FindEntry(book.FirstEntry(), 201)->memory, 5);
    EXPECT_EQ(book.LocationCount(), 250);
    ASSERT_EQ(book.SetMaxEntries(100), 0);
    EXPECT_EQ(LastEntry(book.FirstEntry())->location, 250);
    EXPECT_EQ(book.LocationCount(), 100);
    EXPECT_EQ(book.SetMaxEntries(65535), E_INVALIDARG);
    EXPECT_EQ(book.Capabilities().maxEntries, 100u);
}

}  // namespace
