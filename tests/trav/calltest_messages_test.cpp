// The call servers' messages and the emergency-number entry: golden frames against a
// scripted server, and every prefix of every golden reply refused.
#include <gtest/gtest.h>

#include <functional>

#include "trav/msgcalltest.h"
#include "support/trav_phone.h"

namespace {

using namespace trav_test;

using GoldenReplies = std::vector<std::pair<Bytes, std::function<LONG()>>>;

// Each golden reply cut anywhere is refused by its operation; whole, it is taken.
void ExpectEveryPrefixRefused(ScriptedServer& server, CErrBase& messages, const GoldenReplies& replies)
{
    for (const auto& [golden, call] : replies) {
        for (std::size_t cut = 0; cut < golden.size(); ++cut) {
            server.Script({Bytes(golden.begin(), golden.begin() + static_cast<std::ptrdiff_t>(cut))});
            EXPECT_LT(call(), 0) << "prefix " << cut << " of " << golden.size();
        }
        server.Script({golden});
        EXPECT_EQ(call(), 0) << messages.GetErrorText();
    }
}

std::string HexOf(const CEmergencyNumberEntry& entry)
{
    std::string text(4 * entry.GetNumberLength() + 1, 'x');
    entry.GetNumberAsHex(text.data(), text.size());
    return text.c_str();
}

std::string Mcc(const CEmergencyNumberEntry& entry)
{
    char text[8] = "xxxxxxx";
    entry.GetMccText(text, sizeof text);
    return text;
}

std::string Mnc(const CEmergencyNumberEntry& entry)
{
    char text[8] = "xxxxxxx";
    entry.GetMncText(text, sizeof text);
    return text;
}

CEmergencyNumberEntry Entry(const char* number, const char* mcc = "", const char* mnc = "", BYTE category = 0)
{
    CEmergencyNumberEntry entry;
    EXPECT_TRUE(entry.SetNumberFromText(number));
    entry.SetMccFromText(mcc);
    entry.SetMncFromText(mnc);
    entry.SetCategory(category);
    return entry;
}

TEST(EmergencyNumberEntry, NetworkCodesAreBcdDigitValues)
{
    CEmergencyNumberEntry entry;
    EXPECT_EQ(entry.GetMcc(), 0xFFFFFFFFu);
    EXPECT_EQ(Mcc(entry), "FFF");
    entry.SetMccFromText("244");
    entry.SetMncFromText("05");
    EXPECT_EQ(entry.GetMcc(), 0xFFFFF442u);
    EXPECT_EQ(entry.GetMnc(), 0xFFFFFF50u);
    EXPECT_EQ(Mcc(entry), "244");
    EXPECT_EQ(Mnc(entry), "05");  // whatever the buffer held before
    entry.SetMccFromText("2444");  // four digits: unchanged
    EXPECT_EQ(Mcc(entry), "244");
    entry.SetMccFromText("FFFFFFFF");
    EXPECT_EQ(Mcc(entry), "244");
    entry.SetMccFromText("");
    EXPECT_EQ(entry.GetMcc(), 0xFFFFFFFFu);
    EXPECT_EQ(Mcc(entry), "FFF");
    entry.SetMncFromText("FFF");
    EXPECT_EQ(entry.GetMnc(), 0xFFFFFFFFu);
    char small[3] = {'x', 'x', 0};
    entry.GetMccText(small, sizeof small);  // below 4 bytes: untouched
    EXPECT_STREQ(small, "xx");
}

// The Quiro sub-block's three bytes carry both codes, and both come back.
TEST(EmergencyNumberEntry, ThePackedNetworkCodeKeepsMccAndMnc)
{
    struct Case {
        const char* mcc;
        const char* mnc;
        DWORD packed;
    };
    const Case cases[] = {
        {"244", "91", 0xFF19F442}, {"234", "15", 0xFF51F432}, {"310", "260", 0xFF620013},
        {"", "", 0xFFFFFFFF},      {"244", "", 0xFFFFF442},  {"", "05", 0xFF50FFFF},
    };
    for (const Case& c : cases) {
        const CEmergencyNumberEntry written = Entry("112", c.mcc, c.mnc);
        EXPECT_EQ(written.GetPackedMccMnc(), c.packed) << c.mcc << "/" << c.mnc;
        CEmergencyNumberEntry read;
        read.SetPackedMccMnc(written.GetPackedMccMnc());
        EXPECT_EQ(read.GetMcc(), written.GetMcc()) << c.mcc;
        EXPECT_EQ(read.GetMnc(), written.GetMnc()) << c.mnc;
    }
}

TEST(EmergencyNumberEntry, TheNumberInItsForms)
{
    CEmergencyNumberEntry entry = Entry("112");
    EXPECT_EQ(entry.GetByteLength(), 8u);
    EXPECT_EQ(entry.GetNumberLength(), 4u);  // the terminator counts
    EXPECT_EQ(HexOf(entry), "0031003100320000");
    EXPECT_EQ(entry.GetNumberAsText(), "112");
    std::string exact(17, 'x');
    entry.GetNumberAsHex(exact.data(), 17);
    EXPECT_EQ(exact.c_str(), std::string("0031003100320000"));
    std::string shorter(16, 'x');
    entry.GetNumberAsHex(shorter.data(), 16);  // no room: nothing written
    EXPECT_EQ(shorter, std::string(16, 'x'));

    EXPECT_FALSE(entry.SetNumberFromHex("00310031003200"));  // 14 digits: unchanged
    EXPECT_EQ(entry.GetByteLength(), 8u);
    EXPECT_TRUE(entry.SetNumberFromHex("003100310032"));
    EXPECT_EQ(entry.GetByteLength(), 8u);
    EXPECT_EQ(entry.Characters(), u"112");
    for (const char* refused : {"003G", "0x31", static_cast<const char*>(nullptr)})
        EXPECT_FALSE(entry.SetNumberFromHex(refused));
    EXPECT_TRUE(entry.SetNumberFromHex(""));  // the empty number: its terminator
    EXPECT_EQ(entry.GetByteLength(), 2u);

    const BYTE raw[] = {0x00, 0x39, 0x00, 0x31, 0x00, 0x31};
    EXPECT_TRUE(entry.SetNumberBytes(raw, sizeof raw));  // as the phone sent it: no terminator
    EXPECT_EQ(entry.GetNumberLength(), 3u);
    EXPECT_EQ(HexOf(entry), "003900310031");
    EXPECT_TRUE(entry.SetNumberBytes(nullptr, 4));  // nothing
    EXPECT_EQ(entry.GetNumberLength(), 3u);

    EXPECT_TRUE(entry.SetNumberFromText(std::string(254, '1').c_str()));
    EXPECT_FALSE(entry.SetNumberFromText(std::string(255, '1').c_str()));  // no room for the terminator
    EXPECT_FALSE(entry.SetNumberFromHex(std::string(4 * 255, '1').c_str()));

    const CEmergencyNumberEntry empty;
    const CEmergencyNumberEntry copy = empty;
    EXPECT_EQ(copy.GetByteLength(), 0u);
    EXPECT_EQ(HexOf(copy), "");
}

// ---- Vask3.5 -----------------------------------------------------------------------------

class VaskCallServer : public TravPhone {
protected:
    VaskCallServer() : TravPhone(0x01) { EXPECT_EQ(messages.SetIKvtConnection(Kvt()), 0); }
    CMsgCallTest35 messages{nullptr};
};

const Bytes kCreated = Hex("00 03 01 0B");
const Bytes kTerminated = Hex("00 04 01 0B 10 00");
const Bytes kReleased = Hex("00 09 01 85");
const Bytes kStatus = Hex("00 21 00 01 03 04 0B 05");
const Bytes kNumberSet = Hex("00 78 02 00");
const Bytes kNumberGot = Hex("00 75 01 03 00 31 00 31 00 32");
const Bytes kModeAccepted = Hex("00 81 00 00");

TEST_F(VaskCallServer, TheRequestFrames)
{
    server->Script({kCreated, kCreated, kReleased, kStatus, kNumberSet, kNumberGot, kModeAccepted});
    ASSERT_EQ(messages.MsgCallCreate(0x0B, u"112"), 0) << messages.GetErrorText();
    ASSERT_EQ(messages.MsgCallAnswer(), 0);
    ASSERT_EQ(messages.MsgCallRelease(1, 0x85), 0);
    WORD statuses[2] = {};
    WORD count = 2;
    ASSERT_EQ(messages.MsgCallStatusGet(statuses, &count), 0) << messages.GetErrorText();
    ASSERT_EQ(messages.MsgCallEmergencyNumberSet("11\xE4", 3, 2), 0) << messages.GetErrorText();
    BYTE number[16] = {};
    WORD length = 0;
    WORD index = 1;
    ASSERT_EQ(messages.MsgCallEmergencyNumberGet(number, sizeof number, &length, &index), 0) << messages.GetErrorText();
    BYTE accepted = 0;
    ASSERT_EQ(messages.MsgServerModeChange(0, &accepted), 0) << messages.GetErrorText();
    EXPECT_EQ(server->RequestData(), (std::vector<Bytes>{
                                         Hex("00 01 03 00 31 00 31 00 32 0B 00"),
                                         Hex("00 06 00 00 00 00"),
                                         Hex("00 08 01 85 00 00"),
                                         Hex("00 20 00 00"),
                                         Hex("00 77 02 03 00 31 00 31 FF E4"),  // bytes from 0x80 up as signed
                                         Hex("00 74 01 00 00 00"),
                                         Hex("00 80 00 00 00 00"),
                                     }));
    EXPECT_EQ(server->Requests()[0][3], 0x01);  // the resource
    EXPECT_EQ(statuses[0], 5);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(number), 3), "112");
    EXPECT_EQ(accepted, 1);

    messages.SendMsg10ToResource10();
    bool sent = false;
    for (const std::string& frame : Frames())
        sent |= frame == "> 00 00 10 10 00 06 00 01 00 10 01 01";
    EXPECT_TRUE(sent);
}

TEST_F(VaskCallServer, TheSecondFormsReadTheIndications)
{
    WORD callId = 0;
    WORD status = 0;
    server->Script({kCreated, kTerminated, kTerminated, Hex("00 03 02 0B")});
    ASSERT_EQ(messages.MsgCallCreate(0x0B, u"112"), 0);
    ASSERT_EQ(messages.MsgCallCreate(&callId, &status), 0) << messages.GetErrorText();
    EXPECT_EQ(callId, 1);
    EXPECT_EQ(status, 0x0000);
    ASSERT_EQ(messages.MsgCallCreate(0x0B, u"112"), 0);
    ASSERT_EQ(messages.MsgCallCreate(&callId, &status), 0);
    EXPECT_EQ(status, 0x0110);  // the terminated status byte and the cause
    ASSERT_EQ(messages.MsgCallAnswer(), 0);
    ASSERT_EQ(messages.MsgCallAnswer(&callId, &status), 0);
    EXPECT_EQ(status, 0x0F);
    ASSERT_EQ(messages.MsgCallAnswer(), 0);
    ASSERT_EQ(messages.MsgCallAnswer(&callId, &status), 0);
    EXPECT_EQ(callId, 2);
    EXPECT_EQ(status, 0x08);
    EXPECT_EQ(server->RequestData().size(), 4u);  // the second forms send nothing
}

TEST_F(VaskCallServer, ArgumentsAreRefusedBeforeAnythingIsSent)
{
    const std::u16string longest(125, u'9');
    server->Script({kCreated});
    ASSERT_EQ(messages.MsgCallCreate(0x0B, longest.c_str()), 0);
    EXPECT_EQ(server->RequestData().at(0).size(), 255u);
    for (const std::size_t length : {126, 300}) {
        EXPECT_EQ(messages.MsgCallCreate(0x0B, std::u16string(length, u'9').c_str()), TravStatus::InvalidKeyValue);
        EXPECT_STREQ(messages.GetErrorText(), "CMsgCallTest35::MsgCallCreate 'String too long';MSG=0x8004200a|");
    }
    EXPECT_EQ(messages.MsgCallCreate(0x0B, nullptr), TravStatus::InvalidKeyValue);
    EXPECT_EQ(messages.MsgCallRelease(0x100, 0x85), TravStatus::InvalidKeyValue);
    EXPECT_STREQ(messages.GetErrorText(), "CMsgCallTest35::MsgCallRelease 'too big call id';MSG=0x8004200a|");
    EXPECT_EQ(messages.MsgCallEmergencyNumberSet(std::string(126, '1').c_str(), 126, 1), TravStatus::InvalidKeyValue);
    EXPECT_EQ(server->RequestData().size(), 1u);

    WORD statuses[1] = {};
    WORD count = 0;
    server->Script({kStatus});
    EXPECT_EQ(messages.MsgCallStatusGet(statuses, &count), TravStatus::InvalidKeyValue);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(messages.GetErrorText(), "CMsgCallTest35::MsgCallStatusGet 'pwStatus array too small';MSG=0x8004200a|");

    BYTE small[3] = {};
    WORD length = 0;
    WORD index = 1;
    server->Script({kNumberGot});
    EXPECT_EQ(messages.MsgCallEmergencyNumberGet(small, 3, &length, &index), TravStatus::TooShortBuffer);
    EXPECT_STREQ(messages.GetErrorText(), "CMsgCallTest35::MsgCallEmergencyNumberGet failed - too short buffer;VORN=0x80042003|");
}

TEST_F(VaskCallServer, EveryPrefixOfEveryGoldenReplyIsRefused)
{
    WORD callId = 0, status = 0, count = 1, statuses[1] = {}, length = 0, index = 1;
    BYTE number[16] = {};
    BYTE accepted = 0;
    const GoldenReplies replies = {
        {kCreated, [&] { messages.MsgCallCreate(0x0B, u"1"); return messages.MsgCallCreate(&callId, &status); }},
        {kTerminated, [&] { messages.MsgCallCreate(0x0B, u"1"); return messages.MsgCallCreate(&callId, &status); }},
        {kCreated, [&] { messages.MsgCallAnswer(); return messages.MsgCallAnswer(&callId, &status); }},
        {kTerminated, [&] { messages.MsgCallAnswer(); return messages.MsgCallAnswer(&callId, &status); }},
        {kReleased, [&] { messages.MsgCallRelease(1, 0x85); return messages.MsgCallRelease(&status); }},
        {kStatus, [&] { count = 1; return messages.MsgCallStatusGet(statuses, &count); }},
        {kNumberSet, [&] { return messages.MsgCallEmergencyNumberSet("1", 1, 2); }},
        {kNumberGot, [&] { return messages.MsgCallEmergencyNumberGet(number, sizeof number, &length, &index); }},
        {kModeAccepted, [&] { return messages.MsgServerModeChange(0, &accepted); }},
    };
    ExpectEveryPrefixRefused(*server, messages, replies);
}

// ---- Modem call server ---------------------------------------------------------------------

class ModemCallServerMessages : public TravPhone {
protected:
    ModemCallServerMessages() : TravPhone(0xC9) { EXPECT_EQ(messages.SetIKvtConnection(Kvt()), 0); }
    CMsgCallTest messages{nullptr};
};

// A list-info block, 112 (key 1) removable with category 1 after it, 08 without one.
const Bytes kModemList = Hex("00 27 00 04 08 04 00 02 14 0C 08 00 00 01 00 02 00 31 00 32 1B 08 01 01 00 00 00 00 "
                             "14 0C 00 00 00 00 00 02 00 30 00 38");
const Bytes kModifyDone = Hex("00 25 00 00");
const Bytes kModifyCause = Hex("00 25 00 01 0C 04 10 02");

TEST_F(ModemCallServerMessages, TheReadFrameAndItsList)
{
    server->Script({kModemList, Hex("00 27 00 03 14 0C 00 00 00 02 00 02 00 31 00 32 14 0C 00 00 00 00 00 02 00 39 00 39 "
                                    "1B 08 02 05 00 00 00 00")});
    std::vector<CEmergencyNumberEntry> entries(4);
    LONG count = 0;
    ASSERT_EQ(messages.MsgEmergencyCallNumberRead(entries.data(), 4, &count), 0) << messages.GetErrorText();
    EXPECT_EQ(server->RequestData().at(0), Hex("00 26 00 00"));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(entries[0].GetNumberAsText(), "12");
    EXPECT_EQ(entries[0].GetCategory(), 1);
    EXPECT_EQ(entries[0].GetFlags(), 0x08);
    EXPECT_EQ(entries[1].GetNumberAsText(), "08");
    EXPECT_EQ(entries[1].GetCategory(), 0);

    // A number (key 2), a number (key 0) and a category (key 2): two entries, the first with it.
    std::vector<CEmergencyNumberEntry> second(4);
    ASSERT_EQ(messages.MsgEmergencyCallNumberRead(second.data(), 4, &count), 0) << messages.GetErrorText();
    EXPECT_EQ(server->RequestData().at(1), Hex("01 26 00 00"));  // the UTID counts on
    ASSERT_EQ(count, 2);
    EXPECT_EQ(second[0].GetCategory(), 5);
    EXPECT_EQ(second[0].GetNumberAsText(), "12");
    EXPECT_EQ(second[1].GetNumberAsText(), "99");
    EXPECT_EQ(second[1].GetCategory(), 0);

    server->Script({kModemList});
    EXPECT_EQ(messages.MsgEmergencyCallNumberRead(entries.data(), 1, &count), TravStatus::TooShortBuffer);
    EXPECT_STREQ(messages.GetErrorText(), "MsgEmergencyCallNumberRead, not enough space for phone returned numbers; MSG=0x80042003|");
}

TEST_F(ModemCallServerMessages, RepliesThatBreakTheirLayoutAreRefused)
{
    const std::pair<Bytes, LONG> replies[] = {
        {Hex("00 27 00 01 14 00 00 00"), TravStatus::TooShortBuffer},  // a length below 2 never loops
        {Hex("00 27 00 01 14 01 00 00"), TravStatus::TooShortBuffer},
        {Hex("00 27 00 01 14 0C 00 00 00 00 00 09 00 31"), TravStatus::TooShortBuffer},  // past the reply
        {Hex("00 27 00 01 14 08 00 00 00 00 00 02 00 31 00 32"), TravStatus::TooShortBuffer},  // past its block
        {Hex("00 27 00 01 1B 02"), TravStatus::TooShortBuffer},
        {Hex("00 27 00 01 33 04 00 00"), TravStatus::NoMessage},  // a sub-block of no known kind
        {Hex("00 27 00 02 08 04 00 00"), TravStatus::TooShortBuffer},  // fewer sub-blocks than counted
    };
    for (const auto& [reply, code] : replies) {
        server->Script({reply});
        std::vector<CEmergencyNumberEntry> entries(4);
        LONG count = -1;
        EXPECT_EQ(messages.MsgEmergencyCallNumberRead(entries.data(), 4, &count), code) << messages.GetErrorText();
        EXPECT_EQ(count, -1);
    }
}

TEST_F(ModemCallServerMessages, TheWriteRemovesTheRemovableNumbersThenAddsTheList)
{
    server->Script({kModemList, kModifyDone, kModifyDone});
    const CEmergencyNumberEntry entries[] = {Entry("112", "", "", 1), Entry("08"), Entry("118", "", "", 16)};
    DWORD cause = 0;
    ASSERT_EQ(messages.MsgEmergencyCallNumberWrite_ModemISA(entries, 3, &cause), 0) << messages.GetErrorText();
    EXPECT_EQ(cause, 0u);
    const std::vector<Bytes> sent = server->RequestData();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], Hex("01 26 00 00"));  // the add was built first, with UTID 0
    EXPECT_EQ(sent[1], Hex("02 24 00 00"));
    EXPECT_EQ(sent[2], Hex("03 24 01 05 "
                           "14 10 08 00 00 01 00 03 00 31 00 31 00 32 00 00 4C 08 01 01 00 00 00 00 "
                           "14 0C 08 00 00 00 00 02 00 30 00 38 "
                           "14 10 08 00 00 02 00 03 00 31 00 31 00 38 00 00 4C 08 02 10 00 00 00 00"));

    // No removable number: no remove request. A cause sub-block goes to the caller.
    server->Script({Hex("00 27 00 01 14 0C 00 00 00 00 00 02 00 31 00 32"), kModifyCause});
    ASSERT_EQ(messages.MsgEmergencyCallNumberWrite_ModemISA(entries, 1, &cause), 0);
    EXPECT_EQ(server->RequestData().size(), 5u);
    EXPECT_EQ(server->RequestData()[4][1], 0x24);
    EXPECT_EQ(cause, 0x0302u);

    // An entry without room for its terminator is refused before the phone is touched.
    CEmergencyNumberEntry bare;
    const BYTE one[] = {0x00};
    bare.SetNumberBytes(one, 1);
    const CEmergencyNumberEntry broken[] = {Entry("1"), bare};
    EXPECT_EQ(messages.MsgEmergencyCallNumberWrite_ModemISA(broken, 2, &cause), TravStatus::InvalidKeyValue);
    EXPECT_EQ(server->RequestData().size(), 5u);
}

TEST_F(ModemCallServerMessages, EveryPrefixOfEveryGoldenReplyIsRefused)
{
    std::vector<CEmergencyNumberEntry> entries(4);
    LONG count = 0;
    DWORD cause = 0;
    const CEmergencyNumberEntry one[] = {Entry("1")};
    const GoldenReplies replies = {
        {kModemList, [&] { return messages.MsgEmergencyCallNumberRead(entries.data(), 4, &count); }},
        {kModifyDone, [&] { return messages.MsgEmergencyCallNumberModify_ModemISA(one, 1, 1, &cause); }},
        {kModifyCause, [&] { return messages.MsgEmergencyCallNumberModify_ModemISA(one, 1, 1, &cause); }},
    };
    ExpectEveryPrefixRefused(*server, messages, replies);
}

// ---- Quiro call server ---------------------------------------------------------------------

class QuiroCallServerMessages : public TravPhone {
protected:
    QuiroCallServerMessages() : TravPhone(0x01) { EXPECT_EQ(messages.SetIKvtConnection(Kvt()), 0); }
    CMsgQuiroCallServer messages{nullptr};
};

const Bytes kQuiroList = Hex("00 66 02 07 0C 42 F4 19 03 00 31 00 31 00 32 07 0C FF FF FF 03 00 39 00 31 00 31");
const Bytes kQuiroWritten = Hex("00 64 01");

TEST_F(QuiroCallServerMessages, TheWriteAndReadFrames)
{
    server->Script({kQuiroWritten, kQuiroList});
    const CEmergencyNumberEntry entries[] = {Entry("112", "244", "91"), Entry("911")};
    DWORD status = 0;
    ASSERT_EQ(messages.MsgEmergencyCallNumberWrite(entries, 2, &status), 0) << messages.GetErrorText();
    EXPECT_EQ(status, 1u);
    std::vector<CEmergencyNumberEntry> read(4);
    LONG count = 0;
    ASSERT_EQ(messages.MsgEmergencyCallNumberRead(read.data(), 4, &count), 0) << messages.GetErrorText();
    EXPECT_EQ(server->RequestData(), (std::vector<Bytes>{
                                         Hex("00 63 02 07 0E 42 F4 19 04 00 31 00 31 00 32 00 00 "
                                             "07 0E FF FF FF 04 00 39 00 31 00 31 00 00"),
                                         Hex("00 65"),
                                     }));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(Mcc(read[0]), "244");
    EXPECT_EQ(Mnc(read[0]), "91");
    EXPECT_EQ(HexOf(read[0]), "003100310032");
    EXPECT_EQ(Mcc(read[1]), "FFF");
    EXPECT_EQ(Mnc(read[1]), "FFF");
    EXPECT_EQ(HexOf(read[1]), "003900310031");

    server->Script({kQuiroList});
    EXPECT_EQ(messages.MsgEmergencyCallNumberRead(read.data(), 1, &count), TravStatus::TooShortBuffer);
    server->Script({Hex("00 66 01 08 0C 42 F4 19 00")});
    EXPECT_EQ(messages.MsgEmergencyCallNumberRead(read.data(), 4, &count), TravStatus::NoMessage);
    EXPECT_STREQ(messages.GetErrorText(),
                 "MsgEmergencyCallNumberRead, GSM_CALL_EMERG_CODE_INFO sub-block not in response;TRAV=0x80042006|");
    EXPECT_EQ(messages.MsgEmergencyCallNumberWrite(entries, 256, &status), TravStatus::InvalidKeyValue);
}

TEST_F(QuiroCallServerMessages, EveryPrefixOfEveryGoldenReplyIsRefused)
{
    std::vector<CEmergencyNumberEntry> read(4);
    LONG count = 0;
    DWORD status = 0;
    const CEmergencyNumberEntry one[] = {Entry("1")};
    const GoldenReplies replies = {
        {kQuiroList, [&] { return messages.MsgEmergencyCallNumberRead(read.data(), 4, &count); }},
        {kQuiroWritten, [&] { return messages.MsgEmergencyCallNumberWrite(one, 1, &status); }},
    };
    ExpectEveryPrefixRefused(*server, messages, replies);
}

}  // namespace
