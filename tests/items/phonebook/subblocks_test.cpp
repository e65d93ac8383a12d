// An entry on the wire: each sub-block builder against its golden bytes, the payload of an
// entry write and its count, and entry replies read back into records.
#include <gtest/gtest.h>

#include <functional>

#include "support/phonebook_support.h"
#include "platform/hresult.h"
#include "vorn/vorn_phonebook/phonebooksubblocks.h"

namespace {

using namespace phonebook_test;

// Runs one builder on a fresh buffer and returns just what it wrote. The 0xEE fill makes padding
// that a builder skips, instead of writing as 0, show up against the golden bytes. The returned
// size must agree with the writer's position.
Bytes Packed(const std::function<std::size_t(CTravWriter&)>& pack)
{
    Bytes buffer(512, 0xEE);
    CTravWriter out(buffer);
    const std::size_t size = pack(out);
    EXPECT_TRUE(out.Ok());
    EXPECT_EQ(size, out.Position());
    buffer.resize(out.Position());
    return buffer;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(EntrySubBlocks, EachBuilderWritesItsLayout)
{
    ContactFile photo;
    photo.fileId = 0x12345678;
    photo.category = 2;
    photo.checksum = 0xBEEF;  // not sent
    ContactRingTone tone;
    tone.kind = 2;
    tone.fileId = 0xF0000001;
    tone.category = 3;
    const Bytes list = {0xAA, 0xBB, 0xCC};
    // The rows share a head: the type, a subtype, the length in two bytes with the high one first,
    // then the index. The length includes head and padding and is a multiple of four. For abc, 6
    // bytes come before the text and 8 hold three characters and the 0 character; these 14 are
    // padded to 16, so the length is 00 10 while the text's own length stays 08. A number of type
    // 0xFFFF goes out as type 1.
    const struct {
        const char* what;
        std::function<std::size_t(CTravWriter&)> pack;
        const char* golden;
    } cases[] = {
        {"a name", [](CTravWriter& w) { return PackTextSubBlock(w, 0x07, 0, 0x80, u"Anna"); },
         "07 00 00 10 80 0A 00 41 00 6E 00 6E 00 61 00 00"},
        {"a text padded", [](CTravWriter& w) { return PackTextSubBlock(w, 0x0A, 0, 0x81, u"abc"); },
         "0A 00 00 10 81 08 00 61 00 62 00 63 00 00 00 00"},
        {"an e-mail with its type", [](CTravWriter& w) { return PackTextSubBlock(w, 0x08, 2, 0x82, u"x@y"); },
         "08 02 00 10 82 08 00 78 00 40 00 79 00 00 00 00"},
        {"an empty text", [](CTravWriter& w) { return PackTextSubBlock(w, 0x52, 0, 0x83, u""); },
         "52 00 00 08 83 02 00 00"},
        {"a number", [](CTravWriter& w) { return PackNumberSubBlock(w, "+358", 3, 0x81); },
         "0B 00 00 14 81 03 00 00 00 0A 00 2B 00 33 00 35 00 38 00 00"},
        {"a number of no type", [](CTravWriter& w) { return PackNumberSubBlock(w, "09", 0xFFFF, 0x82); },
         "0B 00 00 10 82 01 00 00 00 06 00 30 00 39 00 00"},
        {"a tone reference", [](CTravWriter& w) { return PackToneReferenceSubBlock(w, RingToneReference(5, 0x1234), 0x83); },
         "0C 00 00 08 83 00 12 34"},
        {"a caller group", [](CTravWriter& w) { return PackCallerGroupSubBlock(w, 2, 0x84); }, "1E 00 00 08 84 02 00 00"},
        {"a distribution list", [&](CTravWriter& w) { return PackDistributionListSubBlock(w, 7, list, 0x85); },
         "2E 00 00 0C 85 07 00 03 AA BB CC 00"},
        {"a voice dial", [](CTravWriter& w) { return PackVoiceDialBlock(w, 0x0102, 0x81, 0x86); }, "2F 00 00 08 86 81 01 02"},
        {"a photograph", [&](CTravWriter& w) { return PackPhotographSubBlock(w, photo, 0x87); },
         "33 00 00 10 87 00 00 00 12 34 56 78 00 00 00 02"},
        {"a video", [&](CTravWriter& w) { return PackVideoSubBlock(w, photo, 0x88); },
         "45 00 00 10 88 00 00 00 12 34 56 78 00 00 00 02"},
        {"a ring tone with its kind", [&](CTravWriter& w) { return PackRingToneSubBlock(w, tone, 0x89); },
         "37 02 00 10 89 00 00 00 F0 00 00 01 00 00 00 03"},
        {"a birthday", [](CTravWriter& w) { return PackBirthdaySubBlock(w, 1980, 5, 17, 0x8A); },
         "57 00 00 0C 8A 00 07 BC 05 11 00 00"},
        {"a favourite", [](CTravWriter& w) { return PackFavouriteSubBlock(w, 0x81, 0x8B); }, "65 00 00 08 8B 81 00 00"},
        {"an address head", [](CTravWriter& w) { return PackExtendedAddressHead(w, 1, 2, 0x8C); }, "4A 00 00 08 8C 01 00 02"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Packed(c.pack), Hex(c.golden)) << c.what;
}

TEST(EntrySubBlocks, ATextIsCutToWhatItsOneByteLengthCarries)
{
    // 130 characters and the 0 character need 262 bytes, more than a one-byte length can say. The
    // largest even length is 254 (0xFE), which is 127 characters including the 0.
    const std::u16string longText(130, u'x');
    const Bytes packed = Packed([&](CTravWriter& w) { return PackTextSubBlock(w, 0x0A, 0, 0x80, longText); });
    ASSERT_EQ(packed.size(), 260u);  // 6 + 126 characters and the 0 character, padded
    EXPECT_EQ(packed[5], 0xFE);
    EXPECT_EQ(packed[2] << 8 | packed[3], 260);
}

TEST(EntrySubBlocks, ABuilderWithoutRoomWritesNothing)
{
    // Ten bytes have room for the head but not for the 16 of the whole sub-block. Position 0 and
    // the untouched 0xEE show that room is checked before the first byte is written.
    Bytes buffer(10, 0xEE);
    CTravWriter out(buffer);
    PackTextSubBlock(out, 0x07, 0, 0x80, u"Anna");
    EXPECT_FALSE(out.Ok());
    EXPECT_EQ(out.Position(), 0u);
    EXPECT_EQ(buffer, Bytes(10, 0xEE));
}

class EntryPayload : public ::testing::Test {
protected:
    // A phone that takes caller groups, five numbers and one text item. Extended addresses and
    // separate names stay off until a test turns them on.
    EntryPayload()
    {
        book.SetCallerGroupSupport(1);
        book.SetMaxNumbers(5);
        book.SetMaxTextItems(1);
    }
    // Returns the payload cut to the reported length. The length starts at -1 and is clamped to 0,
    // so a failure yields an empty payload whether it was left alone or set to 0. The record is
    // not const because the conversion shortens its texts.
    Bytes Convert(PhoneBookStruct& record, LONG expected = 0)
    {
        Bytes payload(CVornPhoneBook::kPayloadSize, 0xEE);
        SHORT length = -1;
        EXPECT_EQ(book.ConvertStructToMsg(payload, &record, &length, record.location), expected) << book.GetErrorText();
        payload.resize(static_cast<std::size_t>(std::max<SHORT>(length, 0)));
        return payload;
    }
    WORD Counted(PhoneBookStruct& record)
    {
        WORD count = 0xEEEE;
        EXPECT_EQ(book.FindNumberOfSubBlock(&record, &count), 0);
        return count;
    }

    CVornPhoneBook book{nullptr};
};

TEST_F(EntryPayload, TheHeadAndTheSubBlocksInTheirOrderWithRunningIndexes)
{
    PhoneBookStruct anna(7, 5);
    anna.name = u"Anna";
    ASSERT_EQ(book.AddPhoneNumber(&anna, "+358", 3, 0), 0);
    ASSERT_EQ(book.AddPhoneNumber(&anna, "09", 2, 0), 0);
    // Set last but sent second: the sub-blocks follow a fixed order of name, group and numbers,
    // not the order of the calls.
    anna.callerGroup = 2;
    // The 16-byte head holds memory 05, location 00 07 and, in its last byte, the count 4. The
    // indexes run on from 80 across sub-blocks of different types.
    EXPECT_EQ(Convert(anna), Cat({Hex("01 00 00 10 FF 05 00 07 00 00 00 00 00 00 00 04"),
                                  Hex("07 00 00 10 80 0A 00 41 00 6E 00 6E 00 61 00 00"),
                                  Hex("1E 00 00 08 81 02 00 00"),
                                  Hex("0B 00 00 14 82 03 00 00 00 0A 00 2B 00 33 00 35 00 38 00 00"),
                                  Hex("0B 00 00 10 83 02 00 00 00 06 00 30 00 39 00 00")}));
}

TEST_F(EntryPayload, TheCountIsWhatIsSent)
{
    PhoneBookStruct empty(1, 5);
    EXPECT_EQ(Counted(empty), 0);
    EXPECT_EQ(Convert(empty).at(15), 0);

    // A name, two numbers, a note (one text item at most) and a birthday.
    PhoneBookStruct record(1, 5);
    record.name = u"Bo";
    book.AddPhoneNumber(&record, "1", 1, 0);
    book.AddPhoneNumber(&record, "2", 1, 0);
    book.AddTextItem(&record, u"note", 10, 0);
    record.birthdayDay = 17;
    record.birthdayMonth = 5;
    record.birthdayYear = 1980;
    EXPECT_EQ(Counted(record), 5);
    EXPECT_EQ(Convert(record).at(15), 5);

    // Fields the phone does not take are neither sent nor counted.
    record.firstNamePronunciation = u"bo";  // no first-name pronunciation on this phone
    record.title = u"Dr";                    // no title, no separate names
    record.birthdayDay = 0;                  // no day: no birthday
    record.favourites[0] = 1;                // no favourites
    EXPECT_EQ(Counted(record), 4);
    const Bytes payload = Convert(record);
    EXPECT_EQ(payload.at(15), 4);
    // The head, then Bo in 6 + 6 bytes, two one-character numbers of 10 + 4 padded to 16 each, and
    // the note in 6 + 10: 76 bytes, which leaves no place for a field that was not counted.
    EXPECT_EQ(payload.size(), 16u + 12 + 2 * 16 + 16);

    // An extended address counts once with its subfields, each of which has its own index.
    book.SetMaxNumbers(1);
    PhoneBookStruct home(1, 5);
    ExtendedAddressStruct* address = book.AppendExtendedAddress(&home, 2, 1);
    address->fields[ExtendedAddressStruct::kStreet] = u"St";
    address->fields[ExtendedAddressStruct::kCountry] = u"FI";
    EXPECT_EQ(Counted(home), 0);  // no extended addresses on this phone
    book.Capabilities().extendedAddress = 1;
    EXPECT_EQ(Counted(home), 1);
    // Three sub-blocks with indexes 80, 81 and 82, but a count of 1: subfields use up indexes
    // without being counted. Address fields left empty are not sent.
    EXPECT_EQ(Convert(home), Cat({Hex("01 00 00 10 FF 05 00 01 00 00 00 00 00 00 00 01"), Hex("4A 00 00 08 80 01 00 02"),
                                  Hex("4C 00 00 0C 81 06 00 53 00 74 00 00"), Hex("50 00 00 0C 82 06 00 46 00 49 00 00")}));
}

TEST_F(EntryPayload, TextsAreCutInTheRecordToTheLimits)
{
    book.Capabilities().separateNames = 1;
    PhoneBookStruct record(1, 5);
    record.firstName = u"Annabelle";
    record.name = u"Annabelle Berg";  // a phone of separate names takes first and last name
    record.title = std::u16string(40, u't');
    // This limit cuts the first name to 4 characters, but the title comes out with 32, so the
    // title has a limit of its own.
    book.SetFieldLengthLimitA(4);
    const Bytes payload = Convert(record);
    EXPECT_EQ(payload.at(15), 2);
    EXPECT_EQ(record.firstName, u"Anna");
    EXPECT_EQ(record.title, std::u16string(32, u't'));
    EXPECT_EQ(record.name, u"Annabelle Berg");  // not sent, not cut

    // A contact of a whole name only keeps it on a phone of separate names.
    PhoneBookStruct whole(2, 5);
    whole.name = u"Chen Li";
    EXPECT_EQ(Convert(whole).at(16), 0x07);
}

TEST_F(EntryPayload, AnEntryThatNoRequestCarriesIsRefused)
{
    // Raised first so that AddTextItem accepts 200 items and the refusal is left to the
    // conversion. At 12 bytes each they come to 2400 bytes.
    book.SetMaxTextItems(200);
    PhoneBookStruct record(1, 5);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(book.AddTextItem(&record, u"n", 10, 0), 0);
    EXPECT_EQ(Convert(record, VornStatus::NotFound), Bytes());
    EXPECT_STREQ(book.GetErrorText(), "CVornPhoneBook::ConvertStructToMsg(Too many fields);VORN=80041004|");
    SHORT length = 0;
    EXPECT_EQ(book.ConvertStructToMsg({}, &record, &length, 1), E_POINTER);
}

// Reply data as the read operations hand it over: UTID, message id, 0, 1, the location
// header of `location` with `count` fields, the sub-blocks.
Bytes Reply(WORD location, BYTE count, std::initializer_list<Bytes> blocks)
{
    // The first four bytes precede the location header, so the count sits at byte 19, not at byte
    // 15 as in a payload.
    Bytes data = Hex("00 08 00 01 01 00 00 10 FF 05");
    // The count is the caller's and not the number of blocks, so a test can claim more fields than
    // the reply holds, or leave the subfields of an address uncounted.
    data.insert(data.end(), {static_cast<BYTE>(location >> 8), static_cast<BYTE>(location), 0, 0, 0, 0, 0, 0, 0, count});
    for (const Bytes& block : blocks)
        data.insert(data.end(), block.begin(), block.end());
    return data;
}

class EntryReply : public EntryPayload {
protected:
    // Reads a reply into a new record and returns its description as text. The location comes from
    // the argument 3 and not from the reply: a reply for location 9 is still described as location
    // 3.
    std::string Read(const Bytes& reply, LONG expected = 0)
    {
        PhoneBookStruct record(0, 5);
        Bytes buffer = reply;
        buffer.resize(reply.size() + 64, 0);  // the zeros after a reply, as the messages leave them
        indexes.fill(0xEEEE);
        EXPECT_EQ(book.ConvertMsgToStruct(buffer, &record, 3, &indexes), expected) << book.GetErrorText();
        return Describe(record, true);
    }
    std::array<WORD, kPhoneBookNumbers> indexes{};
};

TEST_F(EntryReply, TheFieldsOfAReplyFillTheRecord)
{
    const Bytes reply = Reply(9, 8, {Hex("07 00 00 10 80 0A 00 41 00 6E 00 6E 00 61 00 00"),
                                     Hex("0B 00 00 14 82 03 00 00 00 0A 00 2B 00 33 00 35 00 38 00 00"),
                                     Hex("0B 00 00 10 83 02 00 00 00 06 00 30 00 39 00 00"),
                                     Hex("08 02 00 10 84 08 00 78 00 40 00 79 00 00 00 00"),
                                     Hex("1E 00 00 08 85 07 00 00"),  // a group outside 1 to 5
                                     Hex("57 00 00 0C 86 00 07 BC 05 11 00 00"),
                                     Hex("65 00 00 08 87 83 00 00"),  // the home number is a favourite
                                     Hex("1F 00 00 08 88 00 00 00")});  // carried, ignored
    // Indexes print in decimal, 0x82 as 130. Group 7 becomes 0 without failing the read, and the
    // favourite's 0x83 is the index of number2, whose type 2 is reported. The e-mail's subtype 2
    // is dropped at this level, hence item 8/0.
    EXPECT_EQ(Read(reply), "name=Anna\n"
                           "number1=+358 type 3 key -1 index 130\n"
                           "number2=09 type 2 key -1 index 131\n"
                           "preferred 1 group 0 location 3 birthday 1980-5-17 memory 5\n"
                           "item 8/0=x@y\n"
                           "favourite type 2\n"
                           "addresses 0 listed 0\n");
    EXPECT_EQ(indexes[0], 0x82);
    EXPECT_EQ(indexes[1], 0x83);
    EXPECT_EQ(indexes[2], 0xEEEE);
    book.SetContactsLevel(3);
    EXPECT_NE(Read(reply).find("item 8/2=x@y"), std::string::npos);  // the e-mail type above level 2
}

TEST_F(EntryReply, TheWalkEndsAtAZeroTypeAndCountsAnAddressOnce)
{
    const Bytes name = Hex("07 00 00 0C 80 06 00 42 00 6F 00 00");
    // The count claims three fields and one follows; the zeros that Read appends end the walk
    // without an error. The other values are those of fields the reply did not bring.
    EXPECT_EQ(Read(Reply(1, 3, {name})), "name=Bo\npreferred 65535 group -1 location 3 birthday 0-0-0 memory 5\naddresses 0 listed 0\n");
    // Four sub-blocks for a count of 2. If street and country were counted, the walk would end
    // after the street and lose both the country and the name behind it.
    const std::string address = Read(Reply(1, 2, {Hex("4A 00 00 08 80 01 00 02"), Hex("4C 00 00 0C 81 06 00 53 00 74 00 00"),
                                                  Hex("50 00 00 0C 82 06 00 46 00 49 00 00"), name}));
    EXPECT_NE(address.find("name=Bo"), std::string::npos) << address;
    EXPECT_NE(address.find("address kind 1: - St - - - FI\naddresses 1 listed 1"), std::string::npos) << address;
}

TEST_F(EntryReply, WhatNoRecordCanHoldFailsClearly)
{
    // A sixth number has no slot: five are kept, and so are five indexes.
    Bytes six = Reply(1, 6, {});
    for (BYTE i = 0; i < 6; ++i) {
        // The text is the digit i followed by 1, so the numbers run from 01 to 51 and can be told
        // apart in the record.
        const Bytes number = {0x0B, 0x00, 0x00, 0x10, static_cast<BYTE>(0x80 + i), 0x01, 0, 0, 0, 0x06, 0x00,
                              static_cast<BYTE>('0' + i), 0x00, 0x31, 0x00, 0x00};
        six.insert(six.end(), number.begin(), number.end());
    }
    // The failure comes at the sixth number, so the first five stay in the record despite the
    // status; the fifth is 41 with index 0x84, or 132.
    const std::string read = Read(six, VornStatus::NotFound);
    EXPECT_NE(read.find("number5=41 type 1 key -1 index 132"), std::string::npos) << read;
    EXPECT_EQ(indexes[4], 0x84);
    EXPECT_STREQ(book.GetErrorText(), "CVornPhoneBook::AddPhoneNumber ;VORN=80041004|");

    // The error text is compared whole, so what the failure before left is cleared first.
    book.Clear();
    Read(Reply(1, 1, {Hex("4C 00 00 0C 81 06 00 53 00 74 00 00")}), VornStatus::NotFound);
    EXPECT_STREQ(book.GetErrorText(), "CVornPhoneBook::ConvertMsgToStruct, PND_EXTENDED_ADDRESS_SUBFIELD failed;VORN=80041004|");
    book.Clear();
    // Type 99 is an error, unlike 1F, which the reader passes over.
    Read(Reply(1, 1, {Hex("99 00 00 08 80 00 00 00")}), VornStatus::NotFound);
    EXPECT_STREQ(book.GetErrorText(), "CVornPhoneBook::VornConvertUnicodeToChar;VORN=80041004|");
    // Lengths that reach past the reply, or claim less than a sub-block's head.
    const Bytes liars[] = {Reply(1, 1, {Hex("07 00 00 40 80 0A 00 41")}), Reply(1, 1, {Hex("07 00 00 02 80 0A")}),
                           Reply(1, 1, {Hex("07 00 00 08 80 0A 00 41")}), Reply(1, 1, {Hex("0B 00 00 08 80 01 00 00")})};
    // In turn: 0x40 reaches past the end, 2 is shorter than the head, 8 bytes cannot hold a text
    // that claims 0A, and 8 bytes end before a number's text length, which is the tenth byte.
    for (const Bytes& liar : liars) {
        book.Clear();
        PhoneBookStruct record(0, 5);
        // Called directly and not through Read, whose 64 extra zeros would give the claimed 0x40
        // bytes room, so that the first case would no longer be cut short.
        EXPECT_EQ(book.ConvertMsgToStruct(liar, &record, 1, nullptr), VornStatus::NotFound);
        EXPECT_STREQ(book.GetErrorText(), "CVornPhoneBook::ConvertMsgToStruct(Sub-block cut short);VORN=80041004|");
    }
    PhoneBookStruct record(0, 5);
    EXPECT_EQ(book.ConvertMsgToStruct({}, &record, 1, nullptr), E_POINTER);
}

}  // namespace
