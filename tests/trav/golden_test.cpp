// The phonebook-server messages frame by frame: each request as the phone must receive it,
// each reply as the messages read it, and every prefix of every golden reply refused.
#include <gtest/gtest.h>

#include <functional>

#include "phonebook_test_support.h"

namespace {

using namespace phonebook_test;
using trav_test::ScriptedServer;

constexpr LONG kNoMessage = TravStatus::NoMessage;
constexpr LONG kBadArgument = TravStatus::InvalidKeyValue;
constexpr LONG kCutShort = TravStatus::TooShortBuffer;

class PhoneBookGolden : public trav_test::TravPhone {
protected:
    PhoneBookGolden() : TravPhone(CMsgPhoneBook::kResource)
    {
        product = static_cast<ScriptedServer*>(&router->AddServer(std::make_unique<ScriptedServer>(0xD1, 0xD2)));
        EXPECT_EQ(messages.SetIKvtConnection(Kvt()), 0);
    }

    // The data of the last request to the phonebook server, after its UTID.
    Bytes LastSent() const
    {
        const Bytes data = server->RequestData().back();
        return Bytes(data.begin() + 1, data.end());
    }
    std::string Text() { return messages.GetErrorText(); }

    ScriptedServer* product = nullptr;
    CMsgPhoneBook messages{nullptr};
    BYTE status = 0xEE;
    Bytes buffer = ReplyBuffer();
};

// Golden replies (data from the UTID on, which the phone echoes).
const Bytes kDeleted = Hex("00 10 00 00");
const Bytes kMemoryEmptyOnDelete = Hex("00 10 00 01 0F 00 00 08 30 00 00 00");
const Bytes kWritten = Hex("00 0C 00 01 04 00 00 10 00 02 00 07 00 00 00 00 05 00 00 00");
const Bytes kPresenceEntry = Hex("00 08 00 01 01 00 00 10 FF 1D 00 03 00 00 00 00 00 00 00 01 "
                                 "3A 00 00 18 80 01 02 06 00 00 00 01 00 00 00 00 00 48 00 69 00 00 00 00");
const Bytes kContactEntry = Hex("00 08 00 01 01 00 00 10 FF 05 00 09 00 00 00 00 00 00 00 01 "
                                "0B 00 00 14 82 03 00 00 00 0A 00 2B 00 31 00 32 00 33 00 00");
// A bound key: the speed-dial sub-block claims 16 bytes, 15 arrive, as the bind request sends it.
const Bytes kSpeedDial = Hex("00 08 00 01 01 00 00 10 02 0E 00 02 00 00 00 00 00 00 00 01 "
                             "1A 00 00 10 80 02 00 01 00 00 00 00 05 0B 82");
const Bytes kLocationEmpty = Hex("00 08 00 01 0F 00 00 08 33 00 00 00");
const Bytes kFieldList = Hex("00 26 00 02 32 00 00 08 03 01 03 06 1D 00 00 0C 07 00 00 32 00 01 00 00 00 00");
const Bytes kMemoryStatus = Hex("00 04 00 05 00 00 00 00 00 00 00 01 10 00 00 08 01 02 00 03");
const Bytes kReserved = Hex("00 16 00 01 30 00 00 08 10 10 00 00");
const Bytes kReleased = Hex("00 18 00 01 30 00 00 08 10 20 00 00");
const Bytes kGroupWritten = Hex("00 0C 00 01 04 00 00 10 00 02 00 01 00 00 00 00 18 00 00 00");
const Bytes kGroup = Hex("00 08 00 01 01 00 00 10 02 18 00 01 00 00 00 00 00 00 00 07 "
                         "07 00 00 14 01 0E 00 48 00 69 00 6B 00 69 00 6E 00 67 00 00 "
                         "26 00 00 08 00 00 00 00 "
                         "34 00 00 0C 02 06 00 61 00 62 00 00 "
                         "40 00 00 08 03 01 00 00 "
                         "3F 00 00 14 04 0C 00 73 00 69 00 70 00 3A 00 61 00 00 00 00 "
                         "41 00 00 0C 05 00 00 00 00 00 00 07 "
                         "33 00 00 10 06 00 00 00 00 00 00 0C 00 00 00 01");

Bytes ProductReply(const std::string& text)
{
    Bytes reply = Hex("00 04");
    reply.insert(reply.end(), text.begin(), text.end());
    return reply;
}
const Bytes kProductType = ProductReply("V 21.0.045\n12-03-08\nRM-424\n");

TEST_F(PhoneBookGolden, DeleteEntry)
{
    server->Script({kDeleted, kMemoryEmptyOnDelete, Hex("00 10 00 01 0F 00 00 08 2F 00 00 00")});
    ASSERT_EQ(messages.MsgPhoneBookDeleteEntry(0x0F, 0xFFFF, 0x18, 0, &status), 0) << Text();
    EXPECT_EQ(LastSent(), Hex("0F 00 01 04 00 00 10 00 02 FF FF 00 00 00 00 18 00 00 00"));
    EXPECT_EQ(status, 0);

    EXPECT_EQ(messages.MsgPhoneBookDeleteEntry(0x0F, 7, 5, 0, &status), kNoMessage);
    EXPECT_EQ(LastSent(), Hex("0F 00 01 04 00 00 10 00 02 00 07 00 00 00 00 05 00 00 00"));
    EXPECT_EQ(status, 0x30);
    EXPECT_EQ(Text(), ServerPiece("MsgPhoneBookDeleteEntry", 48));
    EXPECT_EQ(Text(), "CMsgPhoneBook::MsgPhoneBookDeleteEntry([[48]] PhoneBook Server: Memory empty );VORN=80042006lx|");

    // Any other server status fails as well, and the status byte does not say "done".
    status = 0;
    messages.Clear();
    EXPECT_EQ(messages.MsgPhoneBookDeleteEntry(0x0F, 7, 5, 0, &status), kNoMessage);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(messages.GetErrorCode(), kNoMessage);

    messages.Clear();
    EXPECT_EQ(messages.MsgPhoneBookDeleteEntry(0x0F, 7, 5, 0, nullptr), kBadArgument);
    EXPECT_EQ(messages.MsgPhoneBookDeleteEntry(0x0E, 7, 5, 0, &status), kBadArgument);
    EXPECT_EQ(Text(), Piece("MsgPhoneBookDeleteEntry", "Null Parameter", kBadArgument) +
                          Piece("MsgPhoneBookDeleteEntry", "Missing operation mode", kBadArgument));
    EXPECT_EQ(server->RequestData().size(), 3u);  // the refused calls sent nothing
}

TEST_F(PhoneBookGolden, WriteEntry)
{
    Bytes entry = Hex("01 00 00 10 FF 05 00 07 00 00 00 00 00 00 00 01 07 00 00 10 80 0A 00 41 00 6E 00 6E 00 61 00 00");
    const Bytes original = entry;
    server->Script({kWritten, Hex("00 0C 00 01 11 00 00 04"), Hex("00 0C 00 01 0F 00 00 08 2F 00 00 00"),
                    Hex("00 0C 00 00")});
    ASSERT_EQ(messages.MsgPhoneBookWriteEntry(0x0B, entry.data(), 0, static_cast<SHORT>(entry.size()), &status), 0)
        << Text();
    Bytes sent = Hex("0B 00 01");
    sent.insert(sent.end(), original.begin(), original.end());
    EXPECT_EQ(LastSent(), sent);
    EXPECT_EQ(status, 0);
    // The reply's first 16 data bytes stand over the start of the entry.
    Bytes expected = Prefix(kWritten, 16);
    expected.insert(expected.end(), original.begin() + 16, original.end());
    EXPECT_EQ(entry, expected);

    messages.Clear();
    EXPECT_EQ(messages.MsgPhoneBookWriteEntry(0x0B, entry.data(), 0, 16, &status), kNoMessage);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Text(), "CMsgPhoneBook::MsgPhoneBookWriteEntry(Doesn't Support);VORN=80042006lx|");
    messages.Clear();
    EXPECT_EQ(messages.MsgPhoneBookWriteEntry(0x0B, entry.data(), 0, 16, &status), kNoMessage);
    EXPECT_EQ(Text(), ServerPiece("MsgPhoneBookWriteEntry", 47));
    messages.Clear();
    EXPECT_EQ(messages.MsgPhoneBookWriteEntry(0x0B, entry.data(), 0, 16, &status), kNoMessage);
    EXPECT_EQ(Text(), Piece("MsgPhoneBookWriteEntry", "Wrong data type", kNoMessage));

    // Refused before anything is sent: no entry, no status, another operation, no length,
    // and one the request cannot carry.
    const std::size_t requests = server->RequestData().size();
    messages.Clear();
    EXPECT_EQ(messages.MsgPhoneBookWriteEntry(0x0B, nullptr, 0, 16, &status), kBadArgument);
    EXPECT_EQ(messages.MsgPhoneBookWriteEntry(0x0B, entry.data(), 0, 16, nullptr), kBadArgument);
    EXPECT_EQ(messages.MsgPhoneBookWriteEntry(0x07, entry.data(), 0, 16, &status), kBadArgument);
    EXPECT_EQ(messages.MsgPhoneBookWriteEntry(0x0B, entry.data(), 0, 0, &status), kBadArgument);
    EXPECT_EQ(messages.MsgPhoneBookWriteEntry(0x0B, entry.data(), 0, -3, &status), kBadArgument);
    Bytes huge(32767, 0);
    EXPECT_EQ(messages.MsgPhoneBookWriteEntry(0x0B, huge.data(), 0, 32761, &status), kBadArgument);
    EXPECT_EQ(Text(), Piece("MsgPhoneBookWriteEntry", "Null Parameter", kBadArgument) +
                          Piece("MsgPhoneBookWriteEntry", "Null Parameter", kBadArgument) +
                          Piece("MsgPhoneBookWriteEntry", "Missing operation mode", kBadArgument) +
                          Piece("MsgPhoneBookWriteEntry", "Data length invalid", kBadArgument) +
                          Piece("MsgPhoneBookWriteEntry", "Data length invalid", kBadArgument) +
                          Piece("MsgPhoneBookWriteEntry", "Data length invalid", kBadArgument));
    EXPECT_EQ(server->RequestData().size(), requests);
    // The longest entry that fits is sent.
    server->Script({kWritten});
    EXPECT_EQ(messages.MsgPhoneBookWriteEntry(0x0B, huge.data(), 0, 32760, &status), 0);
    EXPECT_EQ(LastSent().size(), 32763u);
}

TEST_F(PhoneBookGolden, ReadEntry)
{
    server->Script({kPresenceEntry, kLocationEmpty, Hex("00 08 00 01 0F 00 00 08 2E 00 00 00")});
    ASSERT_EQ(messages.MsgPhoneBookReadEntry(0x07, 0xFF, 0x1D, buffer, 3, 0, &status), 0) << Text();
    EXPECT_EQ(LastSent(), Hex("07 01 01 00 01 FF 1D 00 00 00 00 00 03 00 00"));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Prefix(buffer, kPresenceEntry.size()), kPresenceEntry);
    // What did not arrive is zeros, never the bytes of an earlier reply.
    EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(kPresenceEntry.size()), buffer.end(),
                            [](BYTE b) { return b == 0; }));

    // The ends of a memory are no failure; the security code is.
    EXPECT_EQ(messages.MsgPhoneBookReadEntry(0x07, 0xFF, 0x1D, buffer, 4, 0, &status), 0);
    EXPECT_EQ(status, 1);
    messages.Clear();
    EXPECT_EQ(messages.MsgPhoneBookReadEntry(0x07, 0xFF, 0x1D, buffer, 4, 0, &status), kNoMessage);
    EXPECT_EQ(status, 0x2E);
    EXPECT_EQ(Text(), "CMsgPhoneBook::MsgPhoneBookReadEntry([[46]] PhoneBook Server: Security code missing );VORN=80042006lx|");

    messages.Clear();
    EXPECT_EQ(messages.MsgPhoneBookReadEntry(0x07, 0xFF, 5, {}, 1, 0, &status), kBadArgument);
    EXPECT_EQ(messages.MsgPhoneBookReadEntry(0x07, 0xFF, 5, buffer, 1, 0, nullptr), kBadArgument);
    EXPECT_EQ(messages.MsgPhoneBookReadEntry(0x08, 0xFF, 5, buffer, 1, 0, &status), kBadArgument);
    EXPECT_EQ(Text(), Piece("MsgPhoneBookReadEntry", "Null Parameter", kBadArgument) +
                          Piece("MsgPhoneBookReadEntry", "Null Parameter", kBadArgument) +
                          Piece("MsgPhoneBookReadEntry", "Missing operation mode", kBadArgument));

    // A reply longer than the caller's buffer is refused, not copied past it.
    server->Script({kPresenceEntry});
    Bytes small(kPresenceEntry.size() - 1, 0xEE);
    messages.Clear();
    EXPECT_EQ(messages.MsgPhoneBookReadEntry(0x07, 0xFF, 0x1D, small, 3, 0, &status), kCutShort);
    EXPECT_EQ(Text(), Piece("MsgPhoneBookReadEntry", "Buffer too small", kCutShort));
    EXPECT_NE(status, 0);
}

TEST_F(PhoneBookGolden, ReadEntryNext)
{
    server->Script({kContactEntry, Hex("00 08 00 01 0F 00 00 08 30 00 00 00")});
    WORD location = 0;
    ASSERT_EQ(messages.MsgPhoneBookReadEntryNext(0x07, 0xFF, 5, buffer, &location, 0, &status), 0) << Text();
    EXPECT_EQ(LastSent(), Hex("07 02 01 00 01 FF 05 00 00 00 00 FF FF 00 00"));
    EXPECT_EQ(location, 9);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Prefix(buffer, kContactEntry.size()), kContactEntry);

    EXPECT_EQ(messages.MsgPhoneBookReadEntryNext(0x07, 0xFF, 5, buffer, &location, 0, &status), kNoMessage);
    EXPECT_EQ(LastSent(), Hex("07 04 01 00 01 FF 05 00 00 00 00 00 09 00 00"));
    EXPECT_EQ(status, 0x30);
    EXPECT_EQ(location, 9);
    EXPECT_EQ(Text(), ServerPiece("MsgPhoneBookReadEntryNext", 0x30));

    server->Script({kContactEntry});
    location = 7;
    ASSERT_EQ(messages.MsgPhoneBookReadEntryNext(0x07, 0xFF, 5, buffer, &location, 0, &status), 0);
    EXPECT_EQ(LastSent(), Hex("07 04 01 00 01 FF 05 00 00 00 00 00 07 00 00"));
    EXPECT_EQ(location, 9);
    EXPECT_EQ(messages.MsgPhoneBookReadEntryNext(0x07, 0xFF, 5, buffer, nullptr, 0, &status), kBadArgument);
}

TEST_F(PhoneBookGolden, ReadSpeedDial)
{
    Bytes whole = kSpeedDial;
    whole.push_back(0x00);
    server->Script({kSpeedDial, whole, kLocationEmpty});
    ASSERT_EQ(messages.MsgPhoneBookReadSpeedDial(0x07, buffer, 2, 0, &status), 0) << Text();
    EXPECT_EQ(LastSent(), Hex("07 01 01 00 01 FF 0E 00 00 00 00 00 02 00 00"));
    EXPECT_EQ(status, 0);
    // The sub-block is read as far as its bytes go: the missing last byte reads as zero.
    Bytes expected = kSpeedDial;
    expected.push_back(0x00);
    EXPECT_EQ(Prefix(buffer, expected.size()), expected);
    EXPECT_EQ(buffer[20], 0x1A);
    EXPECT_EQ(buffer[32], 0x05);
    EXPECT_EQ(buffer[34], 0x82);

    ASSERT_EQ(messages.MsgPhoneBookReadSpeedDial(0x07, buffer, 3, 0, &status), 0);
    whole[0] = 1;  // the second request's UTID, which the reply echoes
    EXPECT_EQ(Prefix(buffer, whole.size()), whole);
    EXPECT_EQ(messages.MsgPhoneBookReadSpeedDial(0x07, buffer, 4, 0, &status), kNoMessage);
    EXPECT_EQ(status, 0x33);
    EXPECT_EQ(Text(), ServerPiece("MsgPhoneBookReadSpeedDial", 0x33));
}

TEST_F(PhoneBookGolden, ReadSpeedDialSecondMessage)
{
    server->Script({kContactEntry, kLocationEmpty});
    ASSERT_EQ(messages.MsgPhoneBookReadSpeedDialSecondMsg(0x07, buffer, 5, 9), 0) << Text();
    EXPECT_EQ(LastSent(), Hex("07 01 01 00 01 FF 05 00 00 00 00 00 09 00 00"));
    EXPECT_EQ(Prefix(buffer, kContactEntry.size()), kContactEntry);
    EXPECT_EQ(messages.MsgPhoneBookReadSpeedDialSecondMsg(0x07, buffer, 5, 10), kNoMessage);
    EXPECT_EQ(buffer[0], 0x33);
    EXPECT_EQ(Text(), ServerPiece("MsgPhoneBookReadSpeedDialSecondMsg", 0x33));
}

TEST_F(PhoneBookGolden, GetFieldNumber)
{
    server->Script({kFieldList, Hex("00 26 00 01 0F 00 00 08 3D 00 00 00"), Hex("00 26 00 01 05 00 00 04")});
    ASSERT_EQ(messages.MsgPhoneBookGetFieldNumber(buffer), 0) << Text();
    EXPECT_EQ(LastSent(), Hex("25 05 00"));
    // The reply less its last two bytes, then zeros.
    Bytes expected = Prefix(kFieldList, kFieldList.size() - 2);
    expected.insert(expected.end(), {0, 0});
    EXPECT_EQ(Prefix(buffer, kFieldList.size()), expected);
    EXPECT_EQ(messages.MsgPhoneBookGetFieldNumber(buffer), kNoMessage);
    EXPECT_EQ(Text(), ServerPiece("MsgPhoneBookGetFieldNumber", 0x3D));
    messages.Clear();
    EXPECT_EQ(messages.MsgPhoneBookGetFieldNumber(buffer), kNoMessage);
    EXPECT_EQ(Text(), Piece("MsgPhoneBookGetFieldNumber", "Wrong Response from Phone", kNoMessage));
}

TEST_F(PhoneBookGolden, ProductTypeAsksTheProductServer)
{
    product->Script({ProductReply("V 21.0.045\n12-03-08\nRM-424\n(c) Velmora"), kProductType, kProductType});
    char text[7] = "xxxxxx";
    ASSERT_EQ(messages.MsgPhoneBookGetProductType(text), 0) << Text();
    EXPECT_STREQ(text, "RM-424");
    const phone::Frame request = product->Requests().at(0);
    EXPECT_EQ(request[phone::offset::kResource], 0xD1);
    EXPECT_EQ(request[phone::offset::kSenderDevice], 0x10);
    EXPECT_EQ(product->RequestData().at(0), Hex("00 03 00 00 00"));  // UTID 0, outside the server's count
    ASSERT_EQ(messages.MsgPhoneBookGetProductType(text), 0);
    EXPECT_STREQ(text, "RM-424");
    EXPECT_EQ(product->RequestData().at(1), Hex("00 03 00 00 00"));

    // A line longer than the buffer is refused, the buffer left empty.
    char small[6] = "xxxxx";
    messages.Clear();
    EXPECT_EQ(messages.MsgPhoneBookGetProductType(small), kCutShort);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(Text(), Piece("MsgPhoneBookGetProductType", "Buffer too small", kCutShort));
    EXPECT_EQ(messages.MsgPhoneBookGetProductType({}), kBadArgument);
}

TEST_F(PhoneBookGolden, MemoryStatusBothForms)
{
    server->Script({kMemoryStatus, Hex("00 04 00 05 00 00 00 00 00 00 00 01 10 00 00 08 2C 01 00 03"),
                    Hex("00 04 00 05 00 00 00 00 00 00 00 00")});
    WORD count = 0;
    ASSERT_EQ(messages.MsgPhoneBookMemoryStatus(5, &count), 0) << Text();
    EXPECT_EQ(LastSent(), Hex("03 00 05 00 00 00 00"));
    EXPECT_EQ(count, 258);
    ASSERT_EQ(messages.MsgPhoneBookMemoryStatus(5, &count), 0);
    EXPECT_EQ(count, 300);  // 0x2C01 taken low byte first
    ASSERT_EQ(messages.MsgPhoneBookMemoryStatus(5, &count), 0);
    EXPECT_EQ(count, 300);  // no status sub-block: as it was

    const std::pair<Bytes, std::pair<BYTE, const char*>> refusals[] = {
        {Hex("00 04 00 1D 00 00 00 00 00 00 00 01 0F 00 00 08 31 00 00 00"), {0x31, "Memory Unknown"}},
        {Hex("00 04 00 1D 00 00 00 00 00 00 00 01 0F 00 00 08 3D 00 00 00"), {0x3D, "Feature Not supported"}},
        {Hex("00 04 00 1D 00 00 00 00 00 00 00 01 0F 00 00 08 21 00 00 00"), {1, "Wrong response message"}},
        {Hex("00 04 00 1D 00 00 00 00 00 00 00 01 32 00 00 04"), {1, "Wrong response message"}},
    };
    server->Script({kMemoryStatus});
    ASSERT_EQ(messages.MsgPhoneBookMemoryStatus(0x1D, &count, &status), 0);
    EXPECT_EQ(LastSent(), Hex("03 00 1D 00 00 00 00"));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(status, 0);
    for (const auto& [reply, expected] : refusals) {
        server->Script({reply});
        messages.Clear();
        EXPECT_EQ(messages.MsgPhoneBookMemoryStatus(0x1D, &count, &status), kNoMessage);
        EXPECT_EQ(status, expected.first);
        EXPECT_EQ(Text(), Piece("MsgPhoneBookMemoryStatus", expected.second, kNoMessage));
    }
    EXPECT_EQ(count, 3);
    messages.Clear();
    EXPECT_EQ(messages.MsgPhoneBookMemoryStatus(5, nullptr), kBadArgument);
    EXPECT_EQ(messages.MsgPhoneBookMemoryStatus(5, &count, nullptr), kBadArgument);
    EXPECT_EQ(Text(), Piece("MsgPhoneBookMemoryStatus", "NULL pointer", kBadArgument));  // set, not appended
}

TEST_F(PhoneBookGolden, ReserveAndRelease)
{
    server->Script({kReserved, kReleased, Hex("00 16 00 01 0F 00 00 08 21 00 00 00")});
    ASSERT_EQ(messages.MsgPhoneBookMemoryReserve(5, 0x1010, 0, &status), 0) << Text();
    EXPECT_EQ(LastSent(), Hex("15 00 05 00 00 00 01 30 00 00 08 10 10 00 00"));
    EXPECT_EQ(status, 0);
    ASSERT_EQ(messages.MsgPhoneBookMemoryRelease(0xFF, 0x1020, 0, &status), 0);
    EXPECT_EQ(LastSent(), Hex("17 00 FF 00 00 00 01 30 00 00 08 10 20 00 00"));
    ASSERT_EQ(messages.MsgPhoneBookMemoryReserve(5, 0x1010, 0, &status), 0);
    EXPECT_EQ(status, 0x21);  // the server's refusal is its status

    // The release waits 5 seconds for its reply and then takes the object's time-out back.
    ASSERT_EQ(messages.SetTimeout(30), 0);
    server->Script({});
    const DWORD start = GetTickCount();
    EXPECT_LT(messages.MsgPhoneBookMemoryRelease(5, 0x1010, 0, &status), 0);
    EXPECT_GE(GetTickCount() - start, 5000u);
    EXPECT_LT(GetTickCount() - start, 30000u);
    EXPECT_NE(status, 0);
    WORD timeout = 0;
    messages.GetTimeout(&timeout);
    EXPECT_EQ(timeout, 30);
    EXPECT_EQ(messages.MsgPhoneBookMemoryReserve(5, 0x1010, 0, nullptr), kBadArgument);
}

TEST_F(PhoneBookGolden, SavePushToTalkGroup)
{
    server->Script({kGroupWritten, kGroupWritten, kGroupWritten, kGroupWritten, Hex("00 0C 00 01 0F 00 00 08 2F 00 00 00")});
    WORD location = 1;
    ASSERT_EQ(messages.MsgSavepoCDatatoPhone(u"Hiking", u"", u"", u"sip:a", u"", 0, 5, 0, &location, 0, &status), 0)
        << Text();
    EXPECT_EQ(status, 0);
    const std::string name = "07 00 00 14 01 0E 00 48 00 69 00 6B 00 69 00 6E 00 67 00 00 ";
    EXPECT_EQ(LastSent(), Hex("0B 00 01 01 00 00 10 02 18 00 01 00 00 00 00 00 00 00 03 " + name +
                              "34 00 00 08 02 00 00 00 "
                              "3F 00 00 14 03 0C 00 73 00 69 00 70 00 3A 00 61 00 00 00 00"));
    location = 2;
    ASSERT_EQ(messages.MsgSavepoCDatatoPhone(u"Hiking", u"", u"", u"sip:a", u"", 0, 0, 12, &location, 0, &status), 0);
    EXPECT_EQ(LastSent(), Hex("0B 00 01 01 00 00 10 02 18 00 02 00 00 00 00 00 00 00 05 " + name +
                              "34 00 00 08 02 00 00 00 "
                              "40 00 00 08 03 00 00 00 "
                              "3F 00 00 14 04 0C 00 73 00 69 00 70 00 3A 00 61 00 00 00 00 "
                              "33 00 00 10 05 00 00 00 00 00 00 0C 00 00 00 01"));
    // The group status travels in byte 5 of its sub-block.
    ASSERT_EQ(messages.MsgSavepoCDatatoPhone(u"Hiking", u"", u"", u"", u"ab", 0, 2, 0, &location, 0, &status), 0);
    EXPECT_EQ(LastSent(), Hex("0B 00 01 01 00 00 10 02 18 00 02 00 00 00 00 00 00 00 04 " + name +
                              "34 00 00 0C 02 06 00 61 00 62 00 00 "
                              "40 00 00 08 03 02 00 00 "
                              "3F 00 00 08 04 00 00 00"));
    // Flags go last, in the layout the read takes them from.
    ASSERT_EQ(messages.MsgSavepoCDatatoPhone(u"Hiking", u"", u"", u"", u"", 7, 5, 0, &location, 0, &status), 0);
    EXPECT_EQ(LastSent(), Hex("0B 00 01 01 00 00 10 02 18 00 02 00 00 00 00 00 00 00 04 " + name +
                              "34 00 00 08 02 00 00 00 "
                              "3F 00 00 08 03 00 00 00 "
                              "41 00 00 0C 04 00 00 00 00 00 00 07"));
    messages.Clear();
    EXPECT_EQ(messages.MsgSavepoCDatatoPhone(u"Hiking", u"", u"", u"", u"", 0, 9, 0, &location, 0, &status), kNoMessage);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Text(), "CMsgPhoneBook::MsgSavepoCDatatoPhone(Request failed);Reason=2flx|");

    // A text the byte length cannot count is refused before anything is sent.
    const std::size_t requests = server->RequestData().size();
    const std::u16string longest(126, u'x');
    const std::u16string tooLong(127, u'x');
    messages.Clear();
    EXPECT_EQ(messages.MsgSavepoCDatatoPhone(tooLong.c_str(), u"", u"", u"", u"", 0, 9, 0, &location, 0, &status),
              kBadArgument);
    EXPECT_EQ(Text(), Piece("MsgSavepoCDatatoPhone", "Text too long", kBadArgument));
    EXPECT_EQ(messages.MsgSavepoCDatatoPhone(u"a", nullptr, u"", u"", u"", 0, 9, 0, &location, 0, &status), kBadArgument);
    EXPECT_EQ(messages.MsgSavepoCDatatoPhone(u"a", u"", u"", u"", u"", 0, 9, 0, &location, 0, nullptr), kBadArgument);
    EXPECT_EQ(server->RequestData().size(), requests);
    server->Script({kGroupWritten});
    EXPECT_EQ(messages.MsgSavepoCDatatoPhone(longest.c_str(), u"", u"", u"", u"", 0, 9, 0, &location, 0, &status), 0);
    EXPECT_EQ(LastSent()[19 + 5], 254);
}

TEST_F(PhoneBookGolden, ReadPushToTalkGroup)
{
    server->Script({kGroup, kLocationEmpty, Hex("00 08 00 01 0F 00 00 08 2E 00 00 00"), kGroup});
    std::u16string name(20, u'?'), sip(20, u'?'), nickname(20, u'?');
    DWORD flags = 9, groupStatus = 9, picture = 9;
    WORD location = 0xFFFF;
    ASSERT_EQ(messages.MsgReadpoCDatafromPhone(name, nullptr, nullptr, sip, nickname, &flags, &groupStatus, &picture,
                                               &location, 1, &status),
              0)
        << Text();
    EXPECT_EQ(LastSent(), Hex("07 02 01 01 01 02 18 00 00 00 00 FF FF 00 00"));
    EXPECT_EQ(std::u16string(name.c_str()), u"Hiking");
    EXPECT_EQ(std::u16string(sip.c_str()), u"sip:a");
    EXPECT_EQ(std::u16string(nickname.c_str()), u"ab");
    EXPECT_EQ(flags, 7u);
    EXPECT_EQ(groupStatus, 1u);
    EXPECT_EQ(picture, 12u);
    EXPECT_EQ(location, 1);
    EXPECT_EQ(status, 0);

    EXPECT_EQ(messages.MsgReadpoCDatafromPhone(name, nullptr, nullptr, sip, nickname, &flags, &groupStatus, &picture,
                                               &location, 0, &status),
              0);
    EXPECT_EQ(LastSent(), Hex("07 04 01 01 01 02 18 00 00 00 00 00 01 00 00"));
    EXPECT_EQ(status, 0x33);  // the end of the groups
    messages.Clear();
    EXPECT_EQ(messages.MsgReadpoCDatafromPhone(name, nullptr, nullptr, sip, nickname, &flags, &groupStatus, &picture,
                                               &location, 0, &status),
              kNoMessage);
    EXPECT_EQ(status, 0x2E);
    EXPECT_EQ(Text(), ServerPiece("MsgReadpoCDatafromPhone", 0x2E));

    // A text longer than its buffer is refused, not cut or written past it.
    std::u16string shortName(6, u'?');
    messages.Clear();
    EXPECT_EQ(messages.MsgReadpoCDatafromPhone(shortName, nullptr, nullptr, sip, nickname, &flags, &groupStatus,
                                               &picture, &location, 1, &status),
              kCutShort);
    EXPECT_EQ(Text(), Piece("MsgReadpoCDatafromPhone", "Buffer too small", kCutShort));
    EXPECT_EQ(shortName, std::u16string(6, u'?'));
    EXPECT_EQ(messages.MsgReadpoCDatafromPhone(name, nullptr, nullptr, sip, nickname, nullptr, &groupStatus, &picture,
                                               &location, 1, &status),
              kBadArgument);
}

TEST_F(PhoneBookGolden, AGroupWithoutAFieldReadsItEmpty)
{
    // No picture, flags or status: none of the group read before stays.
    server->Script({kGroup, Hex("00 08 00 01 01 00 00 10 02 18 00 02 00 00 00 00 00 00 00 01 "
                                "07 00 00 0C 01 06 00 4F 00 6B 00 00")});
    std::u16string name(20, u'?'), sip(20, u'?'), nickname(20, u'?');
    DWORD flags = 0, groupStatus = 0, picture = 0;
    WORD location = 0xFFFF;
    ASSERT_EQ(messages.MsgReadpoCDatafromPhone(name, nullptr, nullptr, sip, nickname, &flags, &groupStatus, &picture,
                                               &location, 1, &status),
              0);
    ASSERT_EQ(messages.MsgReadpoCDatafromPhone(name, nullptr, nullptr, sip, nickname, &flags, &groupStatus, &picture,
                                               &location, 0, &status),
              0);
    EXPECT_EQ(std::u16string(name.c_str()), u"Ok");
    EXPECT_EQ(std::u16string(sip.c_str()), u"");
    EXPECT_EQ(std::u16string(nickname.c_str()), u"");
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(groupStatus, 0xFFFFFFFFu);
    EXPECT_EQ(picture, 0u);
    EXPECT_EQ(location, 2);
}

TEST(PhoneBookStatusText, TheServersTextsWithTheirCodes)
{
    char text[50];
    ASSERT_EQ(CMsgPhoneBook::PhoneBookStatusText(47, text), 0);
    EXPECT_STREQ(text, "[[47]] PhoneBook Server: Memory full ");
    ASSERT_EQ(CMsgPhoneBook::PhoneBookStatusText(99, text), 0);
    EXPECT_STREQ(text, "[[99]] PhoneBook Server: Unknown Error");
    ASSERT_EQ(CMsgPhoneBook::PhoneBookStatusText(33, text), 0);
    EXPECT_STREQ(text, "[[33]] PhoneBook Server busy");
    ASSERT_EQ(CMsgPhoneBook::PhoneBookStatusText(62, text), 0);
    EXPECT_STREQ(text, "[[62]] PhoneBook Server: Field limit exceed ");
    // The longest text fits 50 bytes; a smaller buffer gets the empty text.
    ASSERT_EQ(CMsgPhoneBook::PhoneBookStatusText(46, text), 0);
    EXPECT_LT(std::strlen(text), sizeof text);
    char small[10] = "xxxxxxxxx";
    EXPECT_EQ(CMsgPhoneBook::PhoneBookStatusText(47, small), TravStatus::TooShortBuffer);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(CMsgPhoneBook::PhoneBookStatusText(47, {}), TravStatus::InvalidKeyValue);
}

// Every prefix of every golden reply: refused as cut short (the base refuses those that do
// not reach the message id), never taken for a whole reply, the status never left at 0.
TEST_F(PhoneBookGolden, EveryPrefixOfEveryGoldenReplyIsRefused)
{
    WORD location = 0;
    WORD count = 0;
    std::u16string name(40, u'?'), sip(40, u'?'), nickname(40, u'?');
    DWORD flags = 0, groupStatus = 0, picture = 0;
    Bytes entry(40, 0x01);
    struct Case {
        const char* operation;
        Bytes golden;
        LONG wholeResult;
        bool appendsTravError;
        bool withStatus;
        std::function<LONG()> call;
    };
    const Case cases[] = {
        {"MsgPhoneBookDeleteEntry", kDeleted, 0, true, true,
         [&] { return messages.MsgPhoneBookDeleteEntry(0x0F, 1, 5, 0, &status); }},
        {"MsgPhoneBookDeleteEntry", kMemoryEmptyOnDelete, kNoMessage, true, true,
         [&] { return messages.MsgPhoneBookDeleteEntry(0x0F, 1, 5, 0, &status); }},
        {"MsgPhoneBookWriteEntry", kWritten, 0, true, true,
         [&] { return messages.MsgPhoneBookWriteEntry(0x0B, entry.data(), 0, 40, &status); }},
        {"MsgPhoneBookReadEntry", kPresenceEntry, 0, true, true,
         [&] { return messages.MsgPhoneBookReadEntry(0x07, 0xFF, 0x1D, buffer, 1, 0, &status); }},
        {"MsgPhoneBookReadEntry", kLocationEmpty, 0, true, true,
         [&] { return messages.MsgPhoneBookReadEntry(0x07, 0xFF, 0x1D, buffer, 1, 0, &status); }},
        {"MsgPhoneBookReadEntryNext", kContactEntry, 0, true, true,
         [&] { return messages.MsgPhoneBookReadEntryNext(0x07, 0xFF, 5, buffer, &(location = 0), 0, &status); }},
        {"MsgPhoneBookReadSpeedDial", kSpeedDial, 0, true, true,
         [&] { return messages.MsgPhoneBookReadSpeedDial(0x07, buffer, 2, 0, &status); }},
        {"MsgPhoneBookReadSpeedDialSecondMsg", kContactEntry, 0, true, false,
         [&] { return messages.MsgPhoneBookReadSpeedDialSecondMsg(0x07, buffer, 5, 9); }},
        {"MsgPhoneBookGetFieldNumber", kFieldList, 0, true, false, [&] { return messages.MsgPhoneBookGetFieldNumber(buffer); }},
        {"MsgPhoneBookMemoryStatus", kMemoryStatus, 0, false, false,
         [&] { return messages.MsgPhoneBookMemoryStatus(5, &count); }},
        {"MsgPhoneBookMemoryStatus", kMemoryStatus, 0, false, true,
         [&] { return messages.MsgPhoneBookMemoryStatus(5, &count, &status); }},
        {"MsgPhoneBookMemoryReserve", kReserved, 0, false, true,
         [&] { return messages.MsgPhoneBookMemoryReserve(5, 0x1010, 0, &status); }},
        {"MsgPhoneBookMemoryRelease", kReleased, 0, false, true,
         [&] { return messages.MsgPhoneBookMemoryRelease(0xFF, 0x1020, 0, &status); }},
        {"MsgSavepoCDatatoPhone", kGroupWritten, 0, true, true,
         [&] {
             return messages.MsgSavepoCDatatoPhone(u"a", u"", u"", u"", u"", 0, 1, 0, &(location = 1), 0, &status);
         }},
        {"MsgReadpoCDatafromPhone", kGroup, 0, true, true,
         [&] {
             return messages.MsgReadpoCDatafromPhone(name, nullptr, nullptr, sip, nickname, &flags, &groupStatus,
                                                     &picture, &(location = 0xFFFF), 1, &status);
         }},
    };
    for (const Case& c : cases) {
        for (std::size_t length = 0; length < c.golden.size(); ++length) {
            SCOPED_TRACE(std::string(c.operation) + " prefix " + std::to_string(length) + " of " +
                         std::to_string(c.golden.size()));
            server->Script({Prefix(c.golden, length)});
            messages.Clear();
            status = 0;
            EXPECT_EQ(c.call(), kCutShort);
            EXPECT_EQ(messages.GetErrorCode(), kCutShort);
            if (c.withStatus) {
                EXPECT_NE(status, 0);
            }
            const std::string text = Text();
            if (length >= 2)
                EXPECT_EQ(text, Piece(c.operation, "Reply cut short", kCutShort));
            else if (c.appendsTravError)
                EXPECT_TRUE(text.ends_with(Piece(c.operation, "Trav Error", kCutShort))) << text;
            else
                EXPECT_TRUE(text.ends_with(";80042003|")) << text;
        }
        server->Script({c.golden});
        EXPECT_EQ(c.call(), c.wholeResult) << c.operation << ": " << Text();
    }

    // The product type's reply: its third line must end within it.
    for (std::size_t length = 0; length < kProductType.size(); ++length) {
        SCOPED_TRACE("product type prefix " + std::to_string(length));
        product->Script({Prefix(kProductType, length)});
        messages.Clear();
        char text[20];
        EXPECT_EQ(messages.MsgPhoneBookGetProductType(text), kCutShort);
        EXPECT_STREQ(text, "");
        if (length >= 2) {
            EXPECT_EQ(Text(), Piece("MsgPhoneBookGetProductType", "Reply cut short", kCutShort));
        }
    }
}

// The UTIDs of the phonebook server's requests count up, wrapping at 256.
TEST_F(PhoneBookGolden, EachRequestTakesTheNextTransactionId)
{
    server->Script({kDeleted}, true);
    for (int i = 0; i < 258; ++i)
        ASSERT_EQ(messages.MsgPhoneBookDeleteEntry(0x0F, 1, 5, 0, &status), 0);
    const std::vector<Bytes> sent = server->RequestData();
    EXPECT_EQ(sent[0][0], 0);
    EXPECT_EQ(sent[1][0], 1);
    EXPECT_EQ(sent[255][0], 255);
    EXPECT_EQ(sent[256][0], 0);
}

}  // namespace
