// The entry record and its lists: creation and release, text items, numbers and speed keys,
// the type and group tables.
#include <gtest/gtest.h>

#include "support/phonebook_support.h"
#include "platform/hresult.h"

namespace {

using namespace phonebook_test;

class EntryRecord : public ::testing::Test {
protected:
    // A list of `count` records of the contacts, owned by the service's first slot.
    PhoneBookStruct* List(LONG count)
    {
        PhoneBookStruct* first = nullptr;
        EXPECT_EQ(book.VornAllocateMemory(&first, count, 5), 0);
        book.ReplaceEntries(first, count);
        return first;
    }
    std::vector<WORD> Locations(const PhoneBookStruct* first)
    {
        std::vector<WORD> locations;
        for (; first; first = first->next.get())
            locations.push_back(first->location);
        return locations;
    }

    CVornPhoneBook book{nullptr};
};

TEST_F(EntryRecord, AListHoldsItsLocationsInOrderAndAnEmptiedRecordIsNewAtItsPlace)
{
    PhoneBookStruct* none = nullptr;
    ASSERT_EQ(book.VornAllocateMemory(&none, 0, 5), 0);
    EXPECT_EQ(Locations(none), std::vector<WORD>{1});
    ASSERT_EQ(book.VornFreePhoneBookStruct(0, &none), 0);  // location 0: the whole list
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(book.VornAllocateMemory(nullptr, 3, 5), E_POINTER);
    EXPECT_STREQ(book.GetErrorText(), "CVornPhonebook::VornAllocateMemory;VORN=80004003|");

    PhoneBookStruct* first = List(3);
    EXPECT_EQ(Locations(first), (std::vector<WORD>{1, 2, 3}));
    PhoneBookStruct& second = *first->next;
    EXPECT_TRUE(IsEntryEmpty(second));
    EXPECT_EQ(second.memory, 5);
    ASSERT_TRUE(second.ringToneReferences);

    second.name = u"Anna";
    second.birthdayDay = 3;
    second.favourites[2] = 1;
    book.AppendExtendedAddress(&second, 1, 0)->fields[ExtendedAddressStruct::kStreet] = u"Main St";
    ASSERT_EQ(book.AddPhoneNumber(&second, "+358", 3, 0x81), 0);
    ASSERT_EQ(book.AddTextItem(&second, u"a@b", 8, 1, 0), 0);
    EXPECT_FALSE(IsEntryEmpty(second));
    EXPECT_TRUE(HasFavourites(second));

    // Emptied, it keeps its location and its place, and nothing of the contact.
    ASSERT_EQ(book.VornFreePhoneBookStruct(2, book.FirstEntryHead()), 0);
    EXPECT_EQ(Describe(second), Describe(PhoneBookStruct(2, 5)));
    EXPECT_EQ(Locations(book.FirstEntry()), (std::vector<WORD>{1, 2, 3}));
    EXPECT_EQ(book.VornFreePhoneBookStruct(4, book.FirstEntryHead()), E_INVALIDARG);  // no such record
    EXPECT_EQ(book.VornFreePhoneBookStruct(1, nullptr), E_INVALIDARG);
}

TEST_F(EntryRecord, AVeryLongListGoesWithoutRecursion)
{
    PhoneBookStruct* first = List(0xFFFF);
    EXPECT_EQ(LastEntry(first)->location, 0xFFFF);
    book.FreeAllEntries();
    EXPECT_EQ(book.FirstEntry(), nullptr);
    PhoneBookStruct* tooLong = nullptr;
    EXPECT_EQ(book.VornAllocateMemory(&tooLong, 0x10000, 5), E_INVALIDARG);
    EXPECT_EQ(tooLong, nullptr);
}

TEST_F(EntryRecord, NumbersFillTheSlotsInOrderAndOnlyTheFirstIsPreferred)
{
    PhoneBookStruct record(1, 5);
    for (int i = 1; i <= 5; ++i) {
        ASSERT_EQ(book.AddPhoneNumber(&record, std::to_string(i).c_str(), static_cast<BYTE>(i), static_cast<BYTE>(0x80 + i)), 0);
        EXPECT_EQ(record.preferredNumber, 1);
    }
    EXPECT_EQ(record.numbers[4], "5");
    EXPECT_EQ(record.numberSubBlockIds[4], 0x85);
    book.Clear();
    EXPECT_EQ(book.AddPhoneNumber(&record, "6", 1, 0x86), VornStatus::NotFound);
    EXPECT_STREQ(book.GetErrorText(), "CVornPhoneBook::AddPhoneNumber ;VORN=80041004|");
    EXPECT_EQ(book.AddPhoneNumber(nullptr, "6", 1, 0x86), E_POINTER);
}

TEST_F(EntryRecord, TextItemsAreCutAndReplacedWithinTheirCapacity)
{
    ASSERT_EQ(book.SetMaxTextItems(3), 0);
    ASSERT_EQ(book.SetMaxTextLength(4), 0);
    PhoneBookStruct record(1, 5);
    EXPECT_EQ(book.AddTextItem(&record, u"", 8, 0), 0);  // nothing added
    EXPECT_TRUE(record.textItems.empty());
    ASSERT_EQ(book.AddTextItem(&record, u"a@example", 8, 2, 0), 0);
    ASSERT_EQ(book.AddTextItem(&record, u"note", 10, 0), 0);
    ASSERT_EQ(book.AddTextItem(&record, u"url", 0x2C, 0), 0);
    EXPECT_EQ(record.textItems[0].text, u"a@ex");  // cut to the maximum text length
    EXPECT_EQ(record.textItemCapacity, 3);
    EXPECT_EQ(book.AddTextItem(&record, u"more", 10, 0), VornStatus::ListFull);
    // Replacing: the first item of the type, else the last.
    ASSERT_EQ(book.AddTextItem(&record, u"new", 10, 1), 0);
    ASSERT_EQ(record.textItems.size(), 3u);
    EXPECT_EQ(record.textItems[0].subType, 2u);
    EXPECT_EQ(record.textItems[1].text, u"url");
    EXPECT_EQ(record.textItems[2].text, u"new");
    ASSERT_EQ(book.AddTextItem(&record, u"x", 9, 1), 0);
    EXPECT_EQ(record.textItems.back().text, u"x");
    EXPECT_EQ(record.textItems[1].text, u"url");

    ASSERT_EQ(book.RemoveTextItem(&record, 0), 0);
    ASSERT_EQ(record.textItems.size(), 2u);
    EXPECT_EQ(record.textItems[0].type, 0x2Cu);
    EXPECT_EQ(record.textItems[1].type, 9u);
    EXPECT_EQ(book.RemoveTextItem(&record, 2), VornStatus::NotFound);
    ASSERT_EQ(book.FreeTextItems(&record), 0);
    EXPECT_EQ(record.textItemCapacity, 0);
}

TEST_F(EntryRecord, ASpeedKeyIsUniqueOverTheListAndOnlyTwoToNineAreKeys)
{
    PhoneBookStruct* first = List(2);
    const WORD cell = 3;
    ASSERT_EQ(book.SetNumberAndType(1, 1, "+358401", &cell, 5), 0) << book.GetErrorText();
    ASSERT_EQ(book.SetNumberAndType(2, 3, "0401", &cell, -1), 0);
    EXPECT_EQ(first->speedKeys[0], 5);
    // Key 5 on another number leaves it nowhere else.
    ASSERT_EQ(book.SetNumberAndType(2, 3, "0401", &cell, 5), 0);
    EXPECT_EQ(first->speedKeys[0], -1);
    EXPECT_EQ(first->next->speedKeys[2], 5);
    ASSERT_EQ(book.SetNumberAndType(1, 1, "+358401", &cell, 9), 0);

    const std::pair<SHORT, const char*> refused[] = {
        {1, "CVornPhoneBook::VornSetNumberFirstAndType(Speed Number should be 2 to 9);VORN=8004100c|"},
        {10, "CVornPhoneBook::VornSetNumberFirstAndType(Parameter out of limit);VORN=8004100c|"},
        {0, "CVornPhoneBook::VornSetNumberFirstAndType(Speed Number should be 2 to 9);VORN=8004100c|"},
    };
    for (const auto& [key, text] : refused) {
        book.Clear();
        EXPECT_EQ(book.SetNumberAndType(1, 1, "1", &cell, key), VornStatus::InvalidParameter) << key;
        EXPECT_STREQ(book.GetErrorText(), text);
    }
    EXPECT_EQ(first->speedKeys[0], 9);  // the refusals changed nothing

    book.Clear();
    EXPECT_EQ(book.SetNumberAndType(1, 4, "1 2", &cell, -1), E_INVALIDARG);
    EXPECT_STREQ(book.GetErrorText(),
                 "CVornPhoneBook::VornCheckDigitOfNumber Error (0 to 9 are allowed) in PhoneNumber at index 1, VORN = 80070057|");
    EXPECT_EQ(book.SetNumberAndType(1, 5, "+0123456789wp#*", &cell, -1), 0);
    EXPECT_EQ(book.SetNumberAndType(1, 6, "1", &cell, -1), E_INVALIDARG);
    EXPECT_STREQ(book.GetErrorText(), "Invalid number index|");
    EXPECT_EQ(book.SetNumberAndType(3, 1, "1", &cell, -1), VornStatus::InvalidParameter);  // no entry there
    ASSERT_EQ(book.SetMaxNumberLength(3), 0);
    EXPECT_EQ(book.SetNumberAndType(1, 1, "1234", &cell, -1), VornStatus::InvalidParameter);

    // An empty number removes the slot's; the getter then gives none.
    ASSERT_EQ(book.SetNumberAndType(1, 5, "", &cell, -1), 0);
    std::optional<std::string> number = "stale";
    WORD type = 0, key = 0;
    ASSERT_EQ(book.VornGetNumberAndType(1, 5, number, &type, &key), 0);
    EXPECT_FALSE(number);
    EXPECT_EQ(type, 0xFFFF);
    ASSERT_EQ(book.VornGetNumberAndType(1, 1, number, &type, &key), 0);
    EXPECT_EQ(number, "+358401");
    EXPECT_EQ(key, 9);
    EXPECT_EQ(book.VornGetNumberAndType(7, 1, number, &type, &key), VornStatus::InvalidParameter);
}

TEST_F(EntryRecord, ASpeedDialIsFoundByNameAndNumber)
{
    PhoneBookStruct* first = List(3);
    first->next->name = u"Anna Berg";
    const WORD home = 2;
    ASSERT_EQ(book.SetNumberAndType(2, 2, "0901", &home, -1), 0);
    ASSERT_EQ(book.SetNumberAndType(3, 1, "0902", &home, -1), 0);  // no name
    std::string number;
    WORD type = 0, location = 0, index = 0;
    ASSERT_EQ(book.VornCheckSpeedDialNumber(first, u"anna berg", "", &number, &type, &location, &index), 0);
    EXPECT_EQ(number, "0901");
    EXPECT_EQ(location, 2);
    EXPECT_EQ(index, 2);
    ASSERT_EQ(book.VornCheckSpeedDialNumber(first, u"", "0902", &number, &type, &location, &index), 0);
    EXPECT_EQ(location, 3);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(book.VornCheckSpeedDialNumber(first, u"Bruno", "0901", &number, &type, &location, &index), VornStatus::NotFound);
}

TEST(PhoneBookTables, TypesAndGroupsByNameAndCode)
{
    EXPECT_STREQ(CVornPhoneBook::GetNumberTypeName(3), "CELL");
    EXPECT_STREQ(CVornPhoneBook::GetNumberTypeName(13), "CELL2");
    EXPECT_STREQ(CVornPhoneBook::GetNumberTypeName(99), "VOICE");
    EXPECT_STREQ(CVornPhoneBook::GetEmailTypeName(2), "INTERNET2");
    EXPECT_STREQ(CVornPhoneBook::GetEmailTypeName(0), "INTERNET");
    EXPECT_EQ(CVornPhoneBook::GetNumberTypeCode("VIDEO"), 12);
    EXPECT_EQ(CVornPhoneBook::GetNumberTypeCode("video"), 1);  // names compare exactly
    EXPECT_EQ(CVornPhoneBook::GetEmailTypeCode("X400"), 1);

    const std::pair<const char*, SHORT> groups[] = {
        {"family", 1}, {"FAMILY and friends", 1}, {"Fam", -1}, {"VIP", 2}, {"friends", 3}, {"Business", 4},
        {"other", 5}, {"No group", 0}, {"", -1}, {"Unknown", -1},
    };
    for (const auto& [text, group] : groups) {
        SHORT read = 7;
        EXPECT_EQ(CallerGroupFromString(text, &read), 0);
        EXPECT_EQ(read, group) << text;
    }
    CVornPhoneBook book(nullptr);
    std::string name;
    ASSERT_EQ(book.VornFindCallerGroupString(&name, 4), 0);
    EXPECT_EQ(name, "Business");
    ASSERT_EQ(book.VornFindCallerGroupString(&name, -1), 0);
    EXPECT_EQ(name, "Unknown");
    EXPECT_EQ(book.VornFindCallerGroupString(&name, 6), E_INVALIDARG);
    EXPECT_STREQ(book.GetErrorText(), "CVornPhoneBook::VornFindCallerGroupString;VORN=80070057|");

    EXPECT_EQ(HexTextToNumber("1aF"), 0x1AFu);
    EXPECT_EQ(HexTextToNumber("12g3"), 0x12u);  // up to the first other character
}

TEST(GrowPtrArray, GrowsByItsStepAndOwnsItsElements)
{
    CGrowPtrArray<RingToneReference> array;
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_EQ(array.GetCapacity(), 0);
    for (WORD i = 0; i < 11; ++i)
        ASSERT_TRUE(array.Add(std::make_unique<RingToneReference>(1, i)));
    EXPECT_EQ(array.GetCount(), 11);
    EXPECT_EQ(array.GetCapacity(), 20);
    EXPECT_EQ(array.GetAt(10)->value, 10);
    EXPECT_EQ(array.GetAt(11), nullptr);
    EXPECT_EQ(array.GetAt(-1), nullptr);
    array.Clear();
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_EQ(array.GetCapacity(), 0);
}

}  // namespace
