// The read and write passes and the speed dials against the simulated phonebook: what a write
// pass stores reads back field by field, the pauses run on the platform clock, and every road
// out of a reservation releases it.
#include <gtest/gtest.h>

#include "support/phonebook_support.h"
#include "platform/hresult.h"

namespace {

using namespace phonebook_test;

constexpr BYTE kReserve = 0x15;
constexpr BYTE kRelease = 0x17;
constexpr BYTE kWrite = 0x0B;

class Passes : public PhoneBookService {
protected:
    // The limits the phone reports.
    void AskLimits()
    {
        PhoneBookFieldNumbers values;
        ASSERT_EQ(service->VornPhoneBookGetFieldNumber(values), 0) << service->GetErrorText();
    }
    // A list of `locations` records, made the service's.
    PhoneBookStruct* NewList(LONG locations)
    {
        PhoneBookStruct* first = nullptr;
        EXPECT_EQ(service->VornAllocateMemory(&first, locations, 5), 0);
        service->ReplaceEntries(first, locations);
        return first;
    }
    // Contacts of every kind the model phone keeps, at locations 1, 2 and 5 of 6.
    void FillContacts()
    {
        PhoneBookStruct* first = NewList(6);
        PhoneBookStruct& anna = *first;
        anna.firstName = u"Anna";
        anna.lastName = u"Berg";
        anna.title = u"Dr";
        anna.company = u"Velmora";
        anna.nickname = u"Annie";
        anna.sipAddress = u"sip:anna@example.com";
        anna.callerGroup = 2;
        anna.birthdayYear = 1980;
        anna.birthdayMonth = 5;
        anna.birthdayDay = 17;
        const WORD cell = 3, home = 2, work = 6;
        ASSERT_EQ(service->SetNumberAndType(1, 1, "+358401112233", &cell, 2), 0) << service->GetErrorText();
        ASSERT_EQ(service->SetNumberAndType(1, 3, "+35891112233", &home, 8), 0);  // slot 2 left empty
        ASSERT_EQ(service->SetNumberAndType(1, 4, "+35892223344", &work, -1), 0);
        anna.preferredNumber = 1;
        ASSERT_EQ(service->AddTextItem(&anna, u"anna@example.com", 8, 1, 0), 0);
        ASSERT_EQ(service->AddTextItem(&anna, u"Tennis on Fridays", 10, 0), 0);
        PhoneBookStruct& chen = *first->next;
        chen.name = u"Chen Li";
        ASSERT_EQ(service->SetNumberAndType(2, 1, "+8613912345678", &cell, 4), 0);
        chen.preferredNumber = 1;
        PhoneBookStruct& five = *FindEntry(first, 5);
        five.name = u"Office";
        five.callerGroup = 4;
    }

    LONG WriteAll()
    {
        const LONG written = service->VornWritePhone();
        return written != 0 ? written : service->VornWriteAllSpeedNumbersToPhone();
    }
    LONG ReadAll()
    {
        const LONG read = service->VornReadPhone(nullptr);
        return read != 0 ? read : service->VornReadAllSpeedNumberFromPhone();
    }
};

TEST_F(Passes, EntriesWrittenAndReadBackAreEqualFieldByField)
{
    AskLimits();
    service->SetContactsLevel(3);  // the e-mail type travels
    FillContacts();
    const std::vector<std::string> written = DescribeList(service->FirstEntry());
    ASSERT_EQ(written.size(), 3u);

    ASSERT_EQ(WriteAll(), 0) << service->GetErrorText();
    EXPECT_TRUE(Server().Reservations().empty());
    const phone::PhonebookMemory contacts = Memory(5);
    ASSERT_EQ(contacts.entries.size(), 3u);
    EXPECT_EQ(contacts.entries.at(2).fields,
              (std::vector<phone::PhonebookField>{phone::TextField(0x07, 0x80, u"Chen Li"),
                                                  phone::NumberField(0x81, 3, u"+8613912345678")}));
    // Keys 2, 8 and 4 point to the numbers by the indexes the phone holds them under.
    const phone::PhonebookMemory keys = Memory(0x0E);
    ASSERT_EQ(keys.entries.size(), 3u);
    EXPECT_EQ(keys.entries.at(8).fields.at(0).content, Hex("02 00 01 00 00 00 00 05 0B 89 00"));
    EXPECT_EQ(keys.entries.at(4).fields.at(0).content, Hex("02 00 02 00 00 00 00 05 0B 81 00"));

    ASSERT_EQ(ReadAll(), 0) << service->GetErrorText();
    const std::vector<std::string> read = DescribeList(service->FirstEntry());
    // The numbers come back in the phone's order: slot 2 was empty.
    std::vector<std::string> expected = written;
    const std::string moved = "number3=+35891112233 type 2 key 8\nnumber4=+35892223344 type 6 key -1\n";
    expected[0].replace(expected[0].find(moved), moved.size(),
                        "number2=+35891112233 type 2 key 8\nnumber3=+35892223344 type 6 key -1\n");
    EXPECT_EQ(read, expected);
    EXPECT_EQ(service->LocationCount(), 500);

    // A second round gives the same records, indexes and all.
    const std::vector<std::string> first = DescribeList(service->FirstEntry(), true);
    Reconnect(phone::MakeBlankProfile());
    AskLimits();
    ASSERT_EQ(WriteAll(), 0) << service->GetErrorText();
    ASSERT_EQ(ReadAll(), 0) << service->GetErrorText();
    EXPECT_EQ(DescribeList(service->FirstEntry(), true), first);
}

TEST_F(Passes, TheDemoPhonesContactsAndTheirKeysRead)
{
    Reconnect(phone::Profile::Demo());
    AskLimits();
    ASSERT_EQ(ReadAll(), 0) << service->GetErrorText();
    const std::vector<std::string> read = DescribeList(service->FirstEntry());
    ASSERT_EQ(read.size(), 6u);
    EXPECT_NE(read[0].find("first=Anna\nlast=Berg\nnumber1=+358401112233 type 3 key 2\nnumber2=+35891112233 type 2 key 8\n"),
              std::string::npos) << read[0];
    EXPECT_NE(read[1].find("number1=+41791234567 type 3 key 9\nnumber2=+41441234568 type 4 key 3\n"), std::string::npos)
        << read[1];
    EXPECT_NE(read[2].find("number1=+8613912345678 type 3 key 4\n"), std::string::npos) << read[2];
    // The SIM's keys 5 to 7 are the SIM speed dials'.
}

TEST_F(Passes, ThePausesRunOnThePlatformClock)
{
    AskLimits();
    PhoneBookStruct* first = NewList(60);
    for (PhoneBookStruct* record = first; record; record = record->next.get())
        record->name = u"n";
    const ULONGLONG start = GetTickCount64();
    ASSERT_EQ(service->VornWritePhone(), 0) << service->GetErrorText();
    EXPECT_EQ(GetTickCount64() - start, 10000u);  // after the 50th entry and after the release
    EXPECT_EQ(Memory(5).entries.size(), 60u);

    const ULONGLONG keys = GetTickCount64();
    ASSERT_EQ(service->VornWriteAllSpeedNumbersToPhone(), 0);
    EXPECT_EQ(GetTickCount64() - keys, 4000u);  // before the reservation and after the release
    EXPECT_EQ(Sent(kReserve), 2u);
    EXPECT_EQ(Sent(kRelease), 2u);
}

TEST_F(Passes, EveryRoadOutOfAReservationReleasesIt)
{
    AskLimits();
    // Nothing to write: reserved, released.
    NewList(3);
    ASSERT_EQ(service->VornWritePhone(), 0);
    EXPECT_EQ(Sent(kWrite), 0u);
    EXPECT_EQ(Sent(kRelease), 1u);

    // A write the phone refuses: a location its memory does not have.
    phone::Profile small = phone::MakeBlankProfile();
    small.Section<phone::PhonebookSection>().memories[5].locations = 2;
    Reconnect(small);
    AskLimits();
    for (PhoneBookStruct* record = NewList(3); record; record = record->next.get())
        record->name = u"n";
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(service->VornWritePhone(), VornStatus::TravFailed);
    EXPECT_EQ(GetTickCount64() - start, 5000u);
    EXPECT_NE(std::string(service->GetErrorText()).find("CVornPhoneBook::WritePhone - write failed;VORN=80041009|"),
              std::string::npos) << service->GetErrorText();
    EXPECT_EQ(Memory(5).entries.size(), 2u);
    EXPECT_EQ(Sent(kRelease), 1u);
    EXPECT_TRUE(Server().Reservations().empty());

    // An entry no request carries.
    Reconnect(phone::MakeBlankProfile());
    AskLimits();
    ASSERT_EQ(service->SetMaxTextItems(200), 0);
    PhoneBookStruct* first = NewList(1);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(service->AddTextItem(first, u"n", 10, 0), 0);
    start = GetTickCount64();
    EXPECT_EQ(service->VornWritePhone(), VornStatus::NotFound);
    EXPECT_EQ(GetTickCount64() - start, 0u);
    EXPECT_NE(std::string(service->GetErrorText()).find("CVornPhoneBook::WritePhone - conversion failed;VORN=80041004|"),
              std::string::npos);
    EXPECT_EQ(Sent(kRelease), 1u);
    EXPECT_TRUE(Server().Reservations().empty());

    // A reservation the phone refuses: nothing written, released all the same.
    Reconnect(phone::MakeBlankProfile());
    for (PhoneBookStruct* record = NewList(2); record; record = record->next.get())
        record->name = u"n";
    Server().ForceStatus(kReserve, 0x21);
    EXPECT_EQ(service->VornWritePhone(), VornStatus::General);
    EXPECT_EQ(Sent(kWrite), 0u);
    EXPECT_EQ(Sent(kRelease), 1u);

    // A speed key the phone cannot bind ends the key pass, which still releases.
    Server().ForceStatus(kReserve, std::nullopt);
    const WORD cell = 3;
    ASSERT_EQ(service->SetNumberAndType(1, 1, "123", &cell, 5), 0);
    EXPECT_EQ(service->VornWriteAllSpeedNumbersToPhone(), VornStatus::NotFound);  // the entry is not on the phone
    EXPECT_EQ(Sent(kRelease), 2u);
    EXPECT_TRUE(Server().Reservations().empty());
}

TEST_F(Passes, OnlyTheKeysTwoToNineOfWrittenNumbersAreBound)
{
    AskLimits();
    ASSERT_EQ(service->SetMaxNumbers(2), 0);
    PhoneBookStruct* first = NewList(1);
    for (int slot = 0; slot < 5; ++slot)
        first->numbers[static_cast<std::size_t>(slot)] = std::to_string(slot + 1);
    first->speedKeys = {0, 9, 5, 1, 10};  // the third number is not sent: its key neither
    ASSERT_EQ(WriteAll(), 0) << service->GetErrorText();
    const phone::PhonebookMemory keys = Memory(0x0E);
    ASSERT_EQ(keys.entries.size(), 1u);
    EXPECT_EQ(keys.entries.begin()->first, 9);
    EXPECT_EQ(keys.entries.at(9).fields.at(0).content, Hex("02 00 01 00 00 00 00 05 0B 81 00"));  // unnamed: bound all the same
}

TEST_F(Passes, AnEmptyMemoryReadsAsEmptyRecordsAndTheSecurityCodeEmptiesTheList)
{
    ASSERT_EQ(service->SetMaxEntries(20), 0);
    ASSERT_EQ(service->VornReadPhone(nullptr), 0) << service->GetErrorText();
    EXPECT_EQ(service->LocationCount(), 20);
    EXPECT_EQ(LastEntry(service->FirstEntry())->location, 20);
    EXPECT_TRUE(DescribeList(service->FirstEntry()).empty());
    EXPECT_STREQ(service->GetErrorText(), "");
    ASSERT_EQ(service->VornReadAllSpeedNumberFromPhone(), 0);

    Reconnect(phone::Profile::Demo());
    Server().ForceStatus(0x07, 0x2E);
    EXPECT_EQ(service->VornReadPhone(nullptr), VornStatus::SecurityCodeAsked);
    EXPECT_EQ(service->FirstEntry(), nullptr);
    EXPECT_EQ(service->LocationCount(), 0);
    EXPECT_NE(std::string(service->GetErrorText()).find("CVornPhoneBook::ReadPhone Security code required;VORN=2e|"),
              std::string::npos);
    Server().ForceStatus(0x07, 0x21);
    EXPECT_EQ(service->VornReadPhone(nullptr), VornStatus::TravFailed);
}

TEST_F(Passes, ASpeedDialCutShortIsReadAsFarAsItsBytesGo)
{
    phone::Profile profile = phone::Profile::Demo();
    // Key 3's sub-block as the bind sends it: 15 of the 16 bytes its length would have.
    auto& key = profile.Section<phone::PhonebookSection>().memories[0x0E].entries[3];
    key.fields.at(0).content = Hex("02 00 02 00 00 00 00 05 0B 83");
    Reconnect(profile);
    AskLimits();
    ASSERT_EQ(ReadAll(), 0) << service->GetErrorText();
    EXPECT_NE(DescribeList(service->FirstEntry())[1].find("number2=+41441234568 type 4 key 3\n"), std::string::npos);
}

TEST_F(Passes, ASpeedDialIsBoundByNameAndNumber)
{
    AskLimits();
    FillContacts();
    ASSERT_EQ(service->VornWritePhone(), 0);
    ASSERT_EQ(service->VornSetSpeedDialNumber(u"chen li", "+8613912345678", 7), 0) << service->GetErrorText();
    EXPECT_EQ(Memory(0x0E).entries.at(7).fields.at(0).content, Hex("02 00 02 00 00 00 00 05 0B 81 00"));
    EXPECT_EQ(service->VornSetSpeedDialNumber(u"Chen Li", "+86", 7), VornStatus::NotFound);
    EXPECT_EQ(service->VornSetSpeedDialNumber(u"Chen Li", "", 10), E_INVALIDARG);
    EXPECT_EQ(service->VornSetSpeedDialNumber(nullptr, "", 3), E_POINTER);
}

TEST_F(Passes, DeletingAllOfAnEmptyMemoryIsNoFailure)
{
    EXPECT_EQ(service->VornDeleteAllFromPhone(5), 0);
    Reconnect(phone::Profile::Demo());
    ASSERT_EQ(service->VornDeleteAllFromPhone(5), 0);
    EXPECT_TRUE(Memory(5).entries.empty());
    Server().ForceStatus(0x0F, 0x2E);
    EXPECT_EQ(service->VornDeleteAllFromPhone(5), VornStatus::SecurityCodeAsked);
    EXPECT_NE(std::string(service->GetErrorText()).find("CVornPhoneBook::ReadPhone Security code required;VORN=2e|"),
              std::string::npos);
}

}  // namespace
