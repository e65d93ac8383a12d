// The phonebook-server messages against the simulated phone's phonebook server: what they
// write is in the phone's state entry by entry and reads back as it was written; the
// speed dials, push-to-talk groups and presence records live in memories of their own.
#include <gtest/gtest.h>

#include "kxapi/link.h"
#include "kxapi/olk.h"
#include "phone/servers/phonebook.h"
#include "phonebook_test_support.h"
#include "support/item_test.h"
#include "trav/msgphonebook_old.h"

namespace {

using namespace phonebook_test;
using phone::PhonebookServer;

constexpr LONG kNoMessage = TravStatus::NoMessage;

// The 16-byte location header of an entry of `memory` at `location` with `fields` fields.
Bytes Header(BYTE kind, BYTE memory, WORD location, BYTE fields)
{
    return {0x01, 0x00, 0x00, 0x10, kind, memory, static_cast<BYTE>(location >> 8), static_cast<BYTE>(location),
            0, 0, 0, 0, 0, 0, 0, fields};
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

const Bytes kAnnaName = Hex("07 00 00 10 80 0A 00 41 00 6E 00 6E 00 61 00 00");                // "Anna"
const Bytes kAnnaCell = Hex("0B 00 00 14 81 03 00 00 00 0A 00 2B 00 33 00 35 00 38 00 00");     // "+358", cell
const Bytes kAnnaHome = Hex("0B 00 00 10 82 02 00 00 00 06 00 30 00 39 00 00");                 // "09", home
const Bytes kAnnaWork = Hex("0B 00 00 14 83 06 00 00 00 08 00 31 00 32 00 33 00 00 00 00");     // "123", work
const Bytes kAnnaGroup = Hex("1E 00 00 08 84 02 00 00");
const Bytes kBoName = Hex("07 00 00 0C 80 06 00 42 00 6F 00 00");                               // "Bo"
const Bytes kBoMail = Hex("08 01 00 10 81 0A 00 62 00 40 00 78 00 79 00 00");                   // "b@xy"

class PhoneBookOnThePhone : public test_support::ItemTest {
protected:
    explicit PhoneBookOnThePhone(const phone::Profile& profile = phone::MakeBlankProfile()) : ItemTest(profile)
    {
        CComPtr<IKvtConnection> kvt;
        EXPECT_EQ(simulated.link->QueryInterface(IID_IKvtConnection, reinterpret_cast<void**>(&kvt)), S_OK);
        EXPECT_EQ(messages.SetIKvtConnection(kvt), 0);
        EXPECT_EQ(older.SetIKvtConnection(kvt), 0);
    }
    PhonebookServer& Server()
    {
        return dynamic_cast<PhonebookServer&>(*router->FindServer(PhonebookServer::kResource));
    }
    phone::PhonebookMemory Memory(BYTE id) { return Server().Memories().at(id); }

    // Writes `entry`; the status must say "done".
    void Write(Bytes entry)
    {
        BYTE status = 0xEE;
        ASSERT_EQ(messages.MsgPhoneBookWriteEntry(0x0B, entry.data(), 0, static_cast<SHORT>(entry.size()), &status), 0)
            << messages.GetErrorText();
        ASSERT_EQ(status, 0);
    }
    // Every entry of `memory` in turn, until the phone comes round to the first again.
    std::vector<std::pair<WORD, Bytes>> ReadAll(BYTE memory)
    {
        std::vector<std::pair<WORD, Bytes>> read;
        WORD location = 0;
        for (;;) {
            BYTE status = 0xEE;
            Bytes buffer = ReplyBuffer();
            if (messages.MsgPhoneBookReadEntryNext(0x07, 0xFF, memory, buffer, &location, 0, &status) != 0 ||
                (!read.empty() && location <= read.back().first))
                return read;
            read.emplace_back(location, Bytes(buffer.begin() + 4, buffer.end()));
        }
    }

    CMsgPhoneBook messages{nullptr};
    CMsgPhonebook older{nullptr};
};

TEST_F(PhoneBookOnThePhone, TheContactsReadBackAsTheyWereWrittenEntryByEntry)
{
    BYTE status = 0xEE;
    ASSERT_EQ(messages.MsgPhoneBookMemoryReserve(5, 0x1010, 0, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Server().Reservations(), (std::set<std::pair<BYTE, WORD>>{{5, 0x1010}}));

    const Bytes anna = Cat({Header(0xFF, 5, 1, 5), kAnnaName, kAnnaCell, kAnnaHome, kAnnaWork, kAnnaGroup});
    const Bytes bo = Cat({Header(0xFF, 5, 7, 2), kBoName, kBoMail});
    Write(anna);
    Write(bo);
    // A write to location 0 takes the first free location, which the reply gives back.
    Bytes third = Cat({Header(0xFF, 5, 0, 1), kBoName});
    ASSERT_EQ(messages.MsgPhoneBookWriteEntry(0x0B, third.data(), 0, static_cast<SHORT>(third.size()), &status), 0);
    EXPECT_EQ(Bytes(third.begin() + 10, third.begin() + 12), Hex("00 02"));
    ASSERT_EQ(messages.MsgPhoneBookMemoryRelease(5, 0x1010, 0, &status), 0);
    EXPECT_TRUE(Server().Reservations().empty());

    // The phone's state, field by field.
    const phone::PhonebookMemory& contacts = Memory(5);
    ASSERT_EQ(contacts.entries.size(), 3u);
    const phone::PhonebookEntry& stored = contacts.entries.at(1);
    EXPECT_EQ(stored.kind, 0xFF);
    EXPECT_EQ(stored.fields, (std::vector<phone::PhonebookField>{
                                 phone::TextField(0x07, 0x80, u"Anna"), phone::NumberField(0x81, 3, u"+358"),
                                 phone::NumberField(0x82, 2, u"09"), phone::NumberField(0x83, 6, u"123"),
                                 {0x1E, 0, 0x84, {2, 0, 0}}}));
    EXPECT_EQ(contacts.entries.at(7).fields.at(1), phone::TextField(0x08, 0x81, u"b@xy", 1));

    // Read in turn, each entry comes back as it was written.
    const auto read = ReadAll(5);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].first, 1);
    EXPECT_EQ(Prefix(read[0].second, anna.size()), anna);
    EXPECT_EQ(read[1].first, 2);
    EXPECT_EQ(read[2].first, 7);
    EXPECT_EQ(Prefix(read[2].second, bo.size()), bo);

    // By location: an entry, an empty location, a location the memory does not have.
    Bytes buffer = ReplyBuffer();
    ASSERT_EQ(messages.MsgPhoneBookReadEntry(0x07, 0xFF, 5, buffer, 7, 0, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Bytes(buffer.begin() + 4, buffer.begin() + 4 + static_cast<std::ptrdiff_t>(bo.size())), bo);
    ASSERT_EQ(messages.MsgPhoneBookReadEntry(0x07, 0xFF, 5, buffer, 3, 0, &status), 0);
    EXPECT_EQ(status, 1);
    ASSERT_EQ(messages.MsgPhoneBookReadEntry(0x07, 0xFF, 5, buffer, 501, 0, &status), 0);
    EXPECT_EQ(status, 1);

    WORD count = 0;
    ASSERT_EQ(messages.MsgPhoneBookMemoryStatus(5, &count), 0);
    EXPECT_EQ(count, 500);  // the locations
    ASSERT_EQ(messages.MsgPhoneBookMemoryStatus(5, &count, &status), 0);
    EXPECT_EQ(count, 3);  // the entries

    // Deleted one and then all: the memory is empty, and says so.
    ASSERT_EQ(messages.MsgPhoneBookDeleteEntry(0x0F, 2, 5, 0, &status), 0);
    EXPECT_EQ(Memory(5).entries.size(), 2u);
    status = 0;
    EXPECT_EQ(messages.MsgPhoneBookDeleteEntry(0x0F, 2, 5, 0, &status), kNoMessage);
    EXPECT_EQ(status, 1);  // location empty: not "done"
    ASSERT_EQ(messages.MsgPhoneBookDeleteEntry(0x0F, 0xFFFF, 5, 0, &status), 0);
    EXPECT_TRUE(Memory(5).entries.empty());
    EXPECT_EQ(messages.MsgPhoneBookDeleteEntry(0x0F, 0xFFFF, 5, 0, &status), kNoMessage);
    EXPECT_EQ(status, 0x30);
    WORD location = 0;
    EXPECT_EQ(messages.MsgPhoneBookReadEntryNext(0x07, 0xFF, 5, buffer, &location, 0, &status), kNoMessage);
    EXPECT_EQ(status, 0x30);
}

// An extended address's head and the subfields it announces count as one field.
TEST_F(PhoneBookOnThePhone, AnAddressWithItsSubfieldsCountsOnce)
{
    const Bytes address = Cat({Hex("4A 00 00 08 80 01 00 02"), Hex("4C 00 00 0C 81 06 00 53 00 74 00 00"),
                               Hex("50 00 00 0C 82 06 00 46 00 49 00 00")});
    const Bytes entry = Cat({Header(0xFF, 5, 3, 2), address, kBoName});
    Write(entry);
    EXPECT_EQ(Memory(5).entries.at(3).fields.size(), 4u);
    const auto read = ReadAll(5);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(Prefix(read[0].second, entry.size()), entry);

    // Counted as four, the subfields are fields of their own: the write breaks its layout.
    Bytes wrong = Cat({Header(0xFF, 5, 4, 4), address, kBoName});
    BYTE status = 0xEE;
    EXPECT_EQ(messages.MsgPhoneBookWriteEntry(0x0B, wrong.data(), 0, static_cast<SHORT>(wrong.size()), &status), kNoMessage);
    EXPECT_FALSE(Memory(5).entries.contains(4));
}

// A profile holds what the messages wrote, and a phone made from it holds it again.
TEST_F(PhoneBookOnThePhone, WhatWasWrittenSurvivesTheProfile)
{
    Write(Cat({Header(0xFF, 5, 3, 5), kAnnaName, kAnnaCell, kAnnaHome, kAnnaWork, kAnnaGroup}));
    Write(Cat({Header(0x02, 0x18, 1, 1), Hex("07 00 00 0C 01 06 00 01 00 41 00 00")}));  // a control character
    const phone::Profile state = PhoneState();
    std::string text, error;
    ASSERT_TRUE(phone::FormatProfile(state, text, error)) << error;
    EXPECT_NE(text.find("<Number NumberType=\"3\" Index=\"0x81\">+358</Number>"), std::string::npos) << text;
    phone::Profile parsed;
    ASSERT_TRUE(phone::ParseProfile(text, parsed, error)) << error;
    EXPECT_EQ(parsed.Section<phone::PhonebookSection>(), state.Section<phone::PhonebookSection>());
    EXPECT_EQ(parsed.Section<phone::PhonebookSection>().memories.at(0x18).entries.at(1).kind, 0x02);
}

TEST_F(PhoneBookOnThePhone, SpeedDialsAreBoundAndReadInTheirOwnMemory)
{
    Write(Cat({Header(0xFF, 5, 4, 2), kAnnaName, kAnnaCell}));
    BYTE status = 0xEE;
    ASSERT_EQ(messages.MsgPhoneBookMemoryReserve(0xFF, 0x1020, 0, &status), 0);
    EXPECT_EQ(status, 0);
    // The bind: 31 bytes, though its sub-block's length covers 16 bytes from byte 16.
    Bytes bind = Cat({Header(0x02, 0x0E, 2, 1), Hex("1A 00 00 10 00 02 00 04 00 00 00 00 05 0B 81")});
    ASSERT_EQ(bind.size(), 31u);
    ASSERT_EQ(messages.MsgPhoneBookWriteEntry(0x0B, bind.data(), 0, 31, &status), 0) << messages.GetErrorText();
    ASSERT_EQ(messages.MsgPhoneBookMemoryRelease(0xFF, 0x1020, 0, &status), 0);
    EXPECT_EQ(Memory(0x0E).entries.at(2).fields,
              (std::vector<phone::PhonebookField>{{0x1A, 0, 0x00, {0x02, 0x00, 0x04, 0, 0, 0, 0, 0x05, 0x0B, 0x81, 0x00}}}));

    Bytes buffer = ReplyBuffer();
    ASSERT_EQ(messages.MsgPhoneBookReadSpeedDial(0x07, buffer, 2, 0, &status), 0) << messages.GetErrorText();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(buffer[4], 0x01);
    EXPECT_EQ(buffer[20], 0x1A);
    EXPECT_EQ(buffer[26] << 8 | buffer[27], 4);
    EXPECT_EQ(buffer[32], 0x05);
    EXPECT_EQ(buffer[34], 0x81);
    ASSERT_EQ(messages.MsgPhoneBookReadSpeedDialSecondMsg(0x07, buffer, 5, 4), 0);
    EXPECT_EQ(Bytes(buffer.begin() + 20, buffer.begin() + 36), kAnnaName);

    EXPECT_EQ(messages.MsgPhoneBookReadSpeedDial(0x07, buffer, 3, 0, &status), kNoMessage);
    EXPECT_EQ(status, 0x33);  // unbound
    EXPECT_EQ(messages.MsgPhoneBookReadSpeedDial(0x07, buffer, 10, 0, &status), kNoMessage);
    EXPECT_EQ(status, 0x34);  // no such key

    // The older messages read the same memory in turn, as the SIM speed dials do.
    BYTE olderStatus = 0xEE;
    ASSERT_EQ(older.MsgPhonebookReadEntry(2, 1, 0, 1, 2, 0x0E, 0, 0xFFFF, &olderStatus), 0) << older.GetErrorText();
    EXPECT_EQ(olderStatus, 0);
}

TEST_F(PhoneBookOnThePhone, PushToTalkGroupsAreWrittenAndReadBack)
{
    BYTE status = 0xEE;
    EXPECT_EQ(messages.MsgPhoneBookDeleteEntry(0x0F, 0xFFFF, 0x18, 0, &status), kNoMessage);
    EXPECT_EQ(status, 0x30);  // nothing to delete
    WORD location = 1;
    ASSERT_EQ(messages.MsgSavepoCDatatoPhone(u"Hiking", u"", u"", u"sip:hike@poc", u"anna", 0, 0, 0, &location, 0,
                                             &status),
              0)
        << messages.GetErrorText();
    location = 2;
    ASSERT_EQ(messages.MsgSavepoCDatatoPhone(u"Orion", u"", u"", u"", u"", 0, 5, 77, &location, 0, &status), 0);
    EXPECT_EQ(Memory(0x18).entries.size(), 2u);
    EXPECT_EQ(Memory(0x18).entries.at(1).kind, 0x02);
    WORD count = 0;
    ASSERT_EQ(messages.MsgPhoneBookMemoryStatus(0x18, &count), 0);
    EXPECT_EQ(count, 20);

    struct Group {
        std::u16string name, sip, nickname;
        DWORD flags, groupStatus, picture;
        WORD location;
        bool operator==(const Group&) const = default;
    };
    std::vector<Group> read;
    location = 0xFFFF;
    for (BYTE first = 1;; first = 0) {
        std::u16string name(64, 0), sip(64, 0), nickname(64, 0);
        DWORD flags = 0, groupStatus = 0, picture = 0;
        ASSERT_EQ(messages.MsgReadpoCDatafromPhone(name, nullptr, nullptr, sip, nickname, &flags, &groupStatus, &picture,
                                                   &location, first, &status),
                  0)
            << messages.GetErrorText();
        if (!read.empty() && location <= read.back().location)
            break;  // come round to the first
        read.push_back({name.c_str(), sip.c_str(), nickname.c_str(), flags, groupStatus, picture, location});
    }
    EXPECT_EQ(read, (std::vector<Group>{{u"Hiking", u"sip:hike@poc", u"anna", 0, 0, 0, 1},
                                        {u"Orion", u"", u"", 0, 0xFFFFFFFF, 77, 2}}));
}

TEST_F(PhoneBookOnThePhone, PresenceRecordsTakeTheNextFreeLocations)
{
    const Bytes hi = Cat({Header(0xFF, 0x1D, 0xFFFF, 1),
                          Hex("3A 00 00 18 80 01 02 06 00 00 00 01 00 00 00 00 00 48 00 69 00 00 00 00")});
    const Bytes away = Cat({Header(0xFF, 0x1D, 0xFFFF, 1),
                            Hex("3A 00 00 14 80 03 01 02 00 00 00 02 00 00 00 07 00 00 00 00")});
    Write(hi);
    Write(away);
    WORD count = 0;
    BYTE status = 0xEE;
    ASSERT_EQ(messages.MsgPhoneBookMemoryStatus(0x1D, &count, &status), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(status, 0);
    Bytes buffer = ReplyBuffer();
    ASSERT_EQ(messages.MsgPhoneBookReadEntry(0x07, 0xFF, 0x1D, buffer, 2, 0, &status), 0);
    EXPECT_EQ(Bytes(buffer.begin() + 20, buffer.begin() + 40), Bytes(away.begin() + 16, away.end()));
    EXPECT_EQ(buffer[10] << 8 | buffer[11], 2);
    ASSERT_EQ(messages.MsgPhoneBookReadEntry(0x07, 0xFF, 0x1D, buffer, 1, 0, &status), 0);
    EXPECT_EQ(Bytes(buffer.begin() + 20, buffer.begin() + 44), Bytes(hi.begin() + 16, hi.end()));
    ASSERT_EQ(messages.MsgPhoneBookDeleteEntry(0x0F, 0xFFFF, 0x1D, 0, &status), 0);
    ASSERT_EQ(messages.MsgPhoneBookMemoryStatus(0x1D, &count, &status), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(PhoneBookOnThePhone, TheServersRefusalsReachTheCaller)
{
    Bytes buffer = ReplyBuffer();
    BYTE status = 0xEE;
    WORD count = 0;
    WORD location = 0;
    // A memory the phone does not have.
    EXPECT_EQ(messages.MsgPhoneBookReadEntryNext(0x07, 0xFF, 0x42, buffer, &location, 0, &status), kNoMessage);
    EXPECT_EQ(status, 0x31);
    messages.Clear();
    EXPECT_EQ(messages.MsgPhoneBookMemoryStatus(0x42, &count, &status), kNoMessage);
    EXPECT_EQ(status, 0x31);
    EXPECT_EQ(messages.GetErrorText(), Piece("MsgPhoneBookMemoryStatus", "Memory Unknown", kNoMessage));
    // What the server does not support.
    messages.Clear();
    EXPECT_EQ(messages.MsgPhoneBookMemoryStatus(9, &count, &status), kNoMessage);
    EXPECT_EQ(status, 0x3D);
    EXPECT_EQ(messages.GetErrorText(), Piece("MsgPhoneBookMemoryStatus", "Feature Not supported", kNoMessage));
    ASSERT_EQ(messages.MsgPhoneBookMemoryReserve(5, 0x1030, 0, &status), 0);
    EXPECT_EQ(status, 0x3D);
    ASSERT_EQ(messages.MsgPhoneBookMemoryReserve(5, 0x1020, 0, &status), 0);
    EXPECT_EQ(status, 41);  // the speed dials are reserved as memory 0xFF
    EXPECT_TRUE(Server().Reservations().empty());

    // A full memory, a location it does not have, a layout it cannot take.
    const Bytes bind = Cat({Header(0x02, 0x0E, 0xFFFF, 1), Hex("1A 00 00 10 00 02 00 04 00 00 00 00 05 0B 81 00")});
    for (int key = 1; key <= 9; ++key)
        Write(bind);
    Bytes entry = bind;
    messages.Clear();
    EXPECT_EQ(messages.MsgPhoneBookWriteEntry(0x0B, entry.data(), 0, static_cast<SHORT>(entry.size()), &status),
              kNoMessage);
    EXPECT_EQ(messages.GetErrorText(), ServerPiece("MsgPhoneBookWriteEntry", 0x2F));
    entry = Cat({Header(0x02, 0x0E, 10, 1), Hex("1A 00 00 10 00 02 00 04 00 00 00 00 05 0B 81 00")});
    messages.Clear();
    EXPECT_EQ(messages.MsgPhoneBookWriteEntry(0x0B, entry.data(), 0, static_cast<SHORT>(entry.size()), &status),
              kNoMessage);
    EXPECT_EQ(messages.GetErrorText(), ServerPiece("MsgPhoneBookWriteEntry", 0x34));
    entry = Cat({Header(0xFF, 5, 1, 2), kAnnaName});  // counts a field it lacks
    messages.Clear();
    EXPECT_EQ(messages.MsgPhoneBookWriteEntry(0x0B, entry.data(), 0, static_cast<SHORT>(entry.size()), &status),
              kNoMessage);
    EXPECT_EQ(messages.GetErrorText(), ServerPiece("MsgPhoneBookWriteEntry", 41));
    EXPECT_TRUE(Memory(5).entries.empty());

    // The security code, as a phone that wants it answers.
    Server().ForceStatus(PhonebookServer::kReadRequest, 0x2E);
    EXPECT_EQ(messages.MsgPhoneBookReadEntry(0x07, 0xFF, 5, buffer, 1, 0, &status), kNoMessage);
    EXPECT_EQ(status, 0x2E);
    Server().ForceStatus(PhonebookServer::kDeleteRequest, 0x2E);
    EXPECT_EQ(messages.MsgPhoneBookDeleteEntry(0x0F, 0xFFFF, 5, 0, &status), kNoMessage);
    EXPECT_EQ(status, 0x2E);
}

TEST_F(PhoneBookOnThePhone, TheFieldListDescribesTheContacts)
{
    Bytes buffer = ReplyBuffer();
    ASSERT_EQ(messages.MsgPhoneBookGetFieldNumber(buffer), 0) << messages.GetErrorText();
    std::map<BYTE, std::pair<WORD, BYTE>> fields;
    std::vector<BYTE> numberTypes;
    for (std::size_t at = 4; buffer[at] == 0x1D || buffer[at] == 0x32; at += buffer[at + 2] << 8 | buffer[at + 3]) {
        if (buffer[at] == 0x32)
            numberTypes.assign(buffer.begin() + static_cast<std::ptrdiff_t>(at + 5),
                               buffer.begin() + static_cast<std::ptrdiff_t>(at + 5 + buffer[at + 4]));
        else
            fields[buffer[at + 4]] = {static_cast<WORD>(buffer[at + 6] << 8 | buffer[at + 7]), buffer[at + 9]};
    }
    EXPECT_EQ(numberTypes, (std::vector<BYTE>{1, 2, 3, 4, 6, 12}));
    EXPECT_EQ(fields.at(0x07), (std::pair<WORD, BYTE>{50, 1}));
    EXPECT_EQ(fields.at(0x0B), (std::pair<WORD, BYTE>{48, 5}));
    EXPECT_EQ(fields.at(0x08), (std::pair<WORD, BYTE>{60, 3}));
    EXPECT_EQ(fields.at(0x1E).second, 5);
    EXPECT_EQ(fields.at(0x65).second, 5);  // a favourite per number
    EXPECT_EQ(fields.size(), 22u);
}

TEST_F(PhoneBookOnThePhone, TheBlankPhoneHasNoEntries)
{
    for (const BYTE memory : {0x05, 0x06, 0x0E, 0x18, 0x1D}) {
        WORD count = 0xEEEE;
        BYTE status = 0xEE;
        ASSERT_EQ(messages.MsgPhoneBookMemoryStatus(memory, &count, &status), 0) << int(memory);
        EXPECT_EQ(count, 0) << int(memory);
        EXPECT_TRUE(ReadAll(memory).empty()) << int(memory);
    }
    const phone::Profile blank = phone::MakeBlankProfile();
    std::string text, error;
    ASSERT_TRUE(phone::FormatProfile(blank, text, error)) << error;
    EXPECT_EQ(text.find("<Phonebook"), std::string::npos);
}

class DemoPhoneBook : public PhoneBookOnThePhone {
protected:
    DemoPhoneBook() : PhoneBookOnThePhone(phone::Profile::Demo()) {}
};

TEST_F(DemoPhoneBook, TheDemoPhoneHasContactsSpeedDialsGroupsAndPresence)
{
    const auto contacts = ReadAll(5);
    ASSERT_EQ(contacts.size(), 6u);
    const Bytes& first = contacts[0].second;
    int numbers = 0;
    for (std::size_t at = 16, i = 0; i < first[15]; ++i, at += first[at + 2] << 8 | first[at + 3])
        numbers += first[at] == 0x0B;
    EXPECT_EQ(numbers, 3);
    EXPECT_EQ(ReadAll(6).size(), 3u);
    EXPECT_EQ(ReadAll(0x0E).size(), 8u);  // the keys 2 to 9

    Bytes buffer = ReplyBuffer();
    BYTE status = 0xEE;
    ASSERT_EQ(messages.MsgPhoneBookReadSpeedDial(0x07, buffer, 2, 0, &status), 0);
    EXPECT_EQ(buffer[32], 5);
    EXPECT_EQ(buffer[26] << 8 | buffer[27], 1);
    ASSERT_EQ(messages.MsgPhoneBookReadSpeedDial(0x07, buffer, 5, 0, &status), 0);
    EXPECT_EQ(buffer[32], 6);

    std::u16string name(64, 0), sip(64, 0), nickname(64, 0);
    DWORD flags = 0, groupStatus = 0, picture = 0;
    WORD location = 0xFFFF;
    ASSERT_EQ(messages.MsgReadpoCDatafromPhone(name, nullptr, nullptr, sip, nickname, &flags, &groupStatus, &picture,
                                               &location, 1, &status),
              0);
    EXPECT_EQ(std::u16string(name.c_str()), u"Hiking club");
    EXPECT_EQ(flags, 1u);
    EXPECT_EQ(groupStatus, 1u);

    WORD count = 0;
    ASSERT_EQ(messages.MsgPhoneBookMemoryStatus(0x1D, &count, &status), 0);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(messages.MsgPhoneBookReadEntry(0x07, 0xFF, 0x1D, buffer, 1, 0, &status), 0);
    EXPECT_EQ(buffer[20], 0x3A);
    EXPECT_EQ(Bytes(buffer.begin() + 36, buffer.begin() + 40), Hex("00 48 00 69"));

    char productType[16];
    ASSERT_EQ(messages.MsgPhoneBookGetProductType(productType), 0) << messages.GetErrorText();
    EXPECT_STREQ(productType, "RM-424");

    // The demo's profile reads back as it was written.
    std::string text, error;
    ASSERT_TRUE(phone::FormatProfile(phone::Profile::Demo(), text, error)) << error;
    EXPECT_NE(text.find("<Text Type=\"0x46\" Index=\"0x80\">Anna</Text>"), std::string::npos);
    phone::Profile parsed;
    ASSERT_TRUE(phone::ParseProfile(text, parsed, error)) << error;
    EXPECT_EQ(parsed.Section<phone::PhonebookSection>(), phone::Profile::Demo().Section<phone::PhonebookSection>());
}

// Every fault of the TRAV base: the exchange's status is the result and the code, the
// caller's status is not "done", and the next exchange works.
TEST_F(DemoPhoneBook, EveryInjectedFaultFailsTheExchange)
{
    const std::pair<phone::Fault, LONG> faults[] = {
        {phone::Fault::Silence(), olk::kTimeout},
        {phone::Fault::WrongTransactionId(), olk::kTimeout},
        {phone::Fault::WrongResource(0x04), olk::kTimeout},
        {phone::Fault::NotAuthenticated(), TravStatus::NotAuthenticated},
        {phone::Fault::EntityNotReachable(), olk::kTimeout},
        {phone::Fault::Truncated(16), TravStatus::TooShortBuffer},
        {phone::Fault::LyingLength(4), TravStatus::TooShortBuffer},
        {phone::Fault::Truncated(9), TravStatus::TooShortBuffer},
        {phone::Fault::UnsolicitedFirst(), 0},
        {phone::Fault::RepeatedReplies(), 0},
        {phone::Fault::Delayed(2000), 0},
    };
    Bytes buffer = ReplyBuffer();
    for (const auto& [fault, code] : faults) {
        SCOPED_TRACE(code);
        BYTE status = 0;
        WORD location = 0;
        router->InjectFault(fault);
        messages.Clear();
        EXPECT_EQ(messages.MsgPhoneBookReadEntryNext(0x07, 0xFF, 5, buffer, &location, 0, &status), code);
        if (code != 0) {
            EXPECT_EQ(messages.GetErrorCode(), code);
            EXPECT_NE(status, 0);
            const std::string text = messages.GetErrorText();
            EXPECT_TRUE(text.ends_with(Piece("MsgPhoneBookReadEntryNext", "Trav Error", code))) << text;
        } else {
            EXPECT_EQ(location, 1);
        }
        router->InjectFault(fault);
        EXPECT_EQ(messages.MsgPhoneBookMemoryReserve(5, 0x1010, 0, &status), code);
        EXPECT_EQ(status != 0, code != 0);
        // The next exchanges work.
        location = 0;
        ASSERT_EQ(messages.MsgPhoneBookReadEntryNext(0x07, 0xFF, 5, buffer, &location, 0, &status), 0);
        EXPECT_EQ(location, 1);
        ASSERT_EQ(messages.MsgPhoneBookMemoryRelease(5, 0x1010, 0, &status), 0);
    }
    router->InjectFault(phone::Fault::Silence());
    char productType[16];
    EXPECT_EQ(messages.MsgPhoneBookGetProductType(productType), olk::kTimeout);
    EXPECT_STREQ(productType, "");
}

}  // namespace

// Requests the messages never send: the server refuses them by their status, changing nothing.
TEST(PhonebookServer, RequestsThatBreakTheLayoutAreRefused)
{
    PhonebookServer server;
    const auto statusOf = [&](BYTE messageId, std::initializer_list<BYTE> body) {
        const std::vector<phone::Frame> replies = server.Handle(phone::IsiRequest(0x03, 7, messageId, body));
        EXPECT_EQ(replies.size(), 1u);
        const phone::Frame& reply = replies.at(0);
        EXPECT_EQ(reply.at(phone::offset::kTransactionId), 7);
        EXPECT_EQ(reply.at(phone::offset::kMessageId), messageId + 1);
        EXPECT_EQ(reply.at(12), 0x0F);  // the error sub-block at data byte 4
        return reply.at(16);
    };
    EXPECT_EQ(statusOf(0x25, {0x06, 0x00}), 0x3D);                                    // the field list of the SIM
    EXPECT_EQ(statusOf(0x07, {0x03, 1, 0, 1, 0xFF, 5, 0, 0, 0, 0, 0, 1, 0, 0}), 41);  // no such selector
    EXPECT_EQ(statusOf(0x07, {0x01, 1, 0, 1, 0xFF, 5, 0, 0}), 41);                    // cut before the location
    EXPECT_EQ(statusOf(0x0F, {0x00, 0x01, 0x04, 0, 0, 0x10, 0, 2, 0x01, 0xF5, 0, 0, 0, 0, 5, 0, 0, 0}), 0x34);
    EXPECT_EQ(statusOf(0x15, {0x00, 5, 0, 0, 0, 1, 0x31, 0, 0, 8, 0x10, 0x10, 0, 0}), 41);  // no reservation block
    // A last field four bytes short of its length: more than its padding is missing.
    EXPECT_EQ(statusOf(0x0B, {0x00, 0x01, 0x01, 0, 0, 0x10, 0xFF, 5, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1,
                              0x07, 0, 0, 0x10, 0x80, 0x0A, 0, 0x41, 0, 0x6E, 0, 0x6E}),
              41);
    EXPECT_EQ(server.Memories(), phone::ModelMemories());
    EXPECT_EQ(server.Handle(phone::IsiRequest(0x03, 7, 0x55)).at(0).at(phone::offset::kMessageId), phone::kCommonMessage);
}
