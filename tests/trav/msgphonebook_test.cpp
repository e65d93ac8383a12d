// The older phonebook-server messages and the voice-mailbox number.
#include <gtest/gtest.h>

#include "kxapi/olk.h"
#include "trav/msgphonebook_old.h"
#include "support/trav_phone.h"

namespace {

using namespace trav_test;

CVoiceMailboxNumber Number(const char* text)
{
    CVoiceMailboxNumber number;
    EXPECT_TRUE(number.SetNumber(text));
    return number;
}

std::string HexOf(const CVoiceMailboxNumber& number, std::size_t size = 1024)
{
    std::string text(size, 'x');
    number.GetNumberAsHex(text.data(), text.size());
    return text.c_str();
}

TEST(VoiceMailboxNumber, TheNumberInItsForms)
{
    const CVoiceMailboxNumber empty;
    EXPECT_EQ(Bytes(empty.NumberBytes().begin(), empty.NumberBytes().end()), Hex("00 00"));
    EXPECT_EQ(HexOf(empty), "");

    CVoiceMailboxNumber number = Number("123");
    EXPECT_EQ(Bytes(number.NumberBytes().begin(), number.NumberBytes().end()), Hex("00 31 00 32 00 33 00 00"));
    EXPECT_EQ(HexOf(number), "003100320033");
    EXPECT_EQ(HexOf(number, 33), "003100320033");
    EXPECT_EQ(HexOf(number, 32), "");  // below 4 x byte length + 1
    std::u16string text = u">";
    number.AppendNumberTo(text);
    EXPECT_EQ(text, u">123");

    EXPECT_TRUE(number.SetNumber(""));  // changes nothing
    EXPECT_EQ(HexOf(number), "003100320033");
    EXPECT_TRUE(number.SetNumberFromHex("002B20AC"));
    EXPECT_EQ(HexOf(number), "002B20AC");
    text.clear();
    number.AppendNumberTo(text);
    EXPECT_EQ(text, u"+\u20AC");
    EXPECT_TRUE(number.SetNumberFromHex("20ac"));
    EXPECT_EQ(HexOf(number), "20AC");

    for (const char* refused : {"", "00310", "0031003", "00G1", "0x31"}) {
        EXPECT_FALSE(number.SetNumberFromHex(refused)) << refused;
        EXPECT_EQ(HexOf(number), "20AC") << refused;
    }
    EXPECT_FALSE(number.SetNumberFromHex(nullptr));
    EXPECT_TRUE(number.SetNumber(std::string(126, '9').c_str()));
    EXPECT_FALSE(number.SetNumber(std::string(127, '9').c_str()));
    EXPECT_EQ(number.Characters(), 126u);
    EXPECT_FALSE(number.SetNumberFromHex(std::string(4 * 127, '1').c_str()));

    // A number the phone sent without room for its terminator yields nothing.
    for (const Bytes& bytes : {Bytes{}, Hex("00")}) {
        number.SetNumberBytes(bytes);
        EXPECT_EQ(HexOf(number), "");
        text.clear();
        number.AppendNumberTo(text);
        EXPECT_EQ(text, u"");
    }
}

TEST(PhonebookStatusText, TheServersTexts)
{
    EXPECT_EQ(PhonebookStatusText(33), "Phonebook Server busy (0x21)");
    EXPECT_EQ(PhonebookStatusText(47), "Phonebook Server: Memory full  (0x2f)");
    EXPECT_EQ(PhonebookStatusText(62), "Phonebook Server: Field limit exceed  (0x3e)");
    EXPECT_EQ(PhonebookStatusText(32), "Phonebook Server: Unknown Error (0x20)");
    EXPECT_EQ(PhonebookStatusText(63), "Phonebook Server: Unknown Error (0x3f)");
}

class OldPhonebook : public TravPhone {
protected:
    OldPhonebook() : TravPhone(0x03) { EXPECT_EQ(messages.SetIKvtConnection(Kvt()), 0); }

    std::vector<Bytes> Sent() const
    {
        std::vector<Bytes> sent;
        for (const Bytes& data : server->RequestData())
            sent.emplace_back(data.begin() + 1, data.end());
        return sent;
    }

    CMsgPhonebook messages{nullptr};
};

const Bytes kLocationBlock = Hex("00 01 01 00 00 10 02 09 00 01 00 00 00 00 00 00 00 01");
const Bytes kNumberBlock = Hex("0B 00 00 14 01 02 00 00 00 0A 00 2B 00 33 00 35 00 38 00 00");
const Bytes kFieldListBlock = Hex("26 00 00 08 00 00 00 00");

Bytes NumberReply(BYTE count, std::initializer_list<Bytes> subBlocks)
{
    Bytes reply = Hex("00 08");
    reply.insert(reply.end(), kLocationBlock.begin(), kLocationBlock.end());
    reply.back() = count;
    for (const Bytes& block : subBlocks)
        reply.insert(reply.end(), block.begin(), block.end());
    return reply;
}

Bytes StatusReply(BYTE id, BYTE status) { return {0x00, id, 0x00, 0x01, 0x0F, 0x00, 0x00, 0x08, status, 0x00, 0x00, 0x00}; }

TEST_F(OldPhonebook, TheVoiceMailboxWriteFrame)
{
    server->Script({StatusReply(0x0C, 0), StatusReply(0x0C, 0)});
    DWORD status = 0xFF;
    CVoiceMailboxNumber three = Number("123");
    ASSERT_EQ(messages.MsgVoiceMailboxNumberWrite(2, 0, &three, 1, &status), 0) << messages.GetErrorText();
    EXPECT_EQ(status, 0u);
    CVoiceMailboxNumber four = Number("1234");
    ASSERT_EQ(messages.MsgVoiceMailboxNumberWrite(5, 0, &four, 1, nullptr), 0);
    const std::vector<Bytes> sent = Sent();
    EXPECT_EQ(sent[0], Hex("0B 00 01 01 00 00 10 02 09 00 02 00 00 00 00 00 00 00 01 "
                           "0B 00 00 14 01 01 00 00 00 08 00 31 00 32 00 33 00 00 00 00"));
    EXPECT_EQ(sent[0].size() + 1, 40u);
    EXPECT_EQ(sent[1], Hex("0B 00 01 01 00 00 10 02 09 00 05 00 00 00 00 00 00 00 01 "
                           "0B 00 00 14 01 01 00 00 00 0A 00 31 00 32 00 33 00 34 00 00"));
}

TEST_F(OldPhonebook, TheVoiceMailboxReadFrameAndItsReplies)
{
    CVoiceMailboxNumber number;
    DWORD status = 0xFF;
    server->Script({NumberReply(1, {kNumberBlock}), NumberReply(2, {kFieldListBlock, kNumberBlock}), StatusReply(0x08, 51)});
    ASSERT_EQ(messages.MsgVoiceMailboxNumberRead(1, 0, 2, &number, &status), 0) << messages.GetErrorText();
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(HexOf(number), "002B003300350038");
    EXPECT_EQ(number.m_byFirstAttribute, 1);
    EXPECT_EQ(number.m_bySecondAttribute, 2);
    number = CVoiceMailboxNumber();
    ASSERT_EQ(messages.MsgVoiceMailboxNumberRead(1, 0, 2, &number, &status), 0) << messages.GetErrorText();
    EXPECT_EQ(HexOf(number), "002B003300350038");
    number = CVoiceMailboxNumber();
    ASSERT_EQ(messages.MsgVoiceMailboxNumberRead(1, 0, 2, &number, &status), 0);
    EXPECT_EQ(status, 51u);
    EXPECT_EQ(HexOf(number), "");
    EXPECT_EQ(Sent().at(0), Hex("07 01 01 01 01 02 09 00 00 00 00 00 02 00 00"));
}

TEST_F(OldPhonebook, AReadReplyOfTheWrongShapeIsRefused)
{
    const std::pair<Bytes, const char*> replies[] = {
        {NumberReply(1, {kFieldListBlock, kNumberBlock}), "MsgVoiceMailboxNumberRead, sb ID not PND_PHONE_NUMBER_FIELD;TRAV=0x80042006|"},
        {NumberReply(2, {kNumberBlock, kFieldListBlock}), "MsgVoiceMailboxNumberRead, sb ID not PND_FIELD_LIST_INFO;TRAV=0x80042006|"},
        {NumberReply(0, {kNumberBlock}), "MsgVoiceMailboxNumberRead, sb ID not PND_PHONE_NUMBER_FIELD;TRAV=0x80042006|"},
        {Hex("00 08 00 01 05 00 00 08 00 00 00 00"), "MsgVoiceMailboxNumberRead;TRAV=0x80042006|"},
        // Lengths and offsets the reply carries that point past its end.
        {Hex("00 08 00 01 01 00 FF F0 00 00"), "MsgVoiceMailboxNumberRead, sub-block beyond the reply;TRAV=0x80042006|"},
        {Hex("00 08 00 01 01 00 00 02"), "MsgVoiceMailboxNumberRead, sub-block beyond the reply;TRAV=0x80042006|"},
        {NumberReply(2, {Hex("26 00 00 00")}), "MsgVoiceMailboxNumberRead, sub-block beyond the reply;TRAV=0x80042006|"},
        {NumberReply(2, {Hex("26 00 7F F0")}), "MsgVoiceMailboxNumberRead, sb ID not PND_PHONE_NUMBER_FIELD;TRAV=0x80042006|"},
        {NumberReply(1, {Hex("0B 00 00 40 01 01 00 00 00 0A 00 31 00 00")}), "MsgVoiceMailboxNumberRead, sub-block beyond the reply;TRAV=0x80042006|"},
        {NumberReply(1, {Hex("0B 00 00 0C 01 01 00 00 00 FE 00 31")}), "MsgVoiceMailboxNumberRead, sub-block beyond the reply;TRAV=0x80042006|"},
        {Hex("00 08 00 01 0F 00 00 08 33"), "MsgVoiceMailboxNumberRead, status block cut short;TRAV=0x80042006|"},
    };
    for (const auto& [reply, text] : replies) {
        server->Script({reply});
        CVoiceMailboxNumber number;
        DWORD status = 0xFF;
        EXPECT_EQ(messages.MsgVoiceMailboxNumberRead(1, 0, 1, &number, &status), TravStatus::NoMessage) << text;
        EXPECT_EQ(messages.GetErrorCode(), TravStatus::NoMessage);
        EXPECT_STREQ(messages.GetErrorText(), text);
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(HexOf(number), "");
    }
}

TEST_F(OldPhonebook, EveryPrefixOfEveryGoldenReplyIsRefused)
{
    CVoiceMailboxNumber number = Number("1");
    DWORD status = 0;
    const std::vector<std::pair<Bytes, std::function<LONG()>>> replies = {
        {NumberReply(1, {kNumberBlock}), [&] { return messages.MsgVoiceMailboxNumberRead(1, 0, 1, &number, &status); }},
        {NumberReply(2, {kFieldListBlock, kNumberBlock}),
         [&] { return messages.MsgVoiceMailboxNumberRead(1, 0, 1, &number, &status); }},
        {StatusReply(0x08, 51), [&] { return messages.MsgVoiceMailboxNumberRead(1, 0, 1, &number, &status); }},
        {StatusReply(0x0C, 0), [&] { return messages.MsgVoiceMailboxNumberWrite(1, 0, &number, 1, &status); }},
    };
    for (const auto& [golden, call] : replies) {
        for (std::size_t length = 0; length < golden.size(); ++length) {
            server->Script({Bytes(golden.begin(), golden.begin() + static_cast<std::ptrdiff_t>(length))});
            EXPECT_LT(call(), 0) << "prefix " << length << " of " << golden.size();
        }
        server->Script({golden});
        EXPECT_EQ(call(), 0);
    }
}

TEST_F(OldPhonebook, TheEntryMessages)
{
    BYTE status = 0xFF;
    server->Script({Hex("00 08 00 01 01 00 00 04"), StatusReply(0x08, 51), StatusReply(0x0C, 47), Hex("00 0C 00 01")});
    ASSERT_EQ(messages.MsgPhonebookReadEntry(4, 1, 0, 1, 2, 14, 0, 7, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(messages.MsgPhonebookReadEntry(2, 1, 0, 1, 2, 14, 0, 0xFFFF, &status), TravStatus::NoMessage);
    EXPECT_EQ(status, 51);
    EXPECT_STREQ(messages.GetErrorText(), "CMsgPhonebook::MsgPhonebookReadEntry:  Phonebook Server: Location empty  (0x33)|");
    const BYTE body[] = {0xAA, 0xBB};
    EXPECT_EQ(messages.MsgPhonebookWriteEntry(5, body, 2, &status), TravStatus::NoMessage);
    EXPECT_EQ(status, 47);
    EXPECT_EQ(messages.MsgPhonebookWriteEntry(5, body, 2, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{Hex("07 04 01 00 01 02 0E 00 00 00 00 00 07 00 00"),
                                          Hex("07 02 01 00 01 02 0E 00 00 00 00 FF FF 00 00"), Hex("0B 00 05 AA BB"),
                                          Hex("0B 00 05 AA BB")}));

    EXPECT_EQ(messages.MsgPhonebookReadEntry(4, 1, 0, 1, 2, 14, 0, 7, nullptr), TravStatus::InvalidKeyValue);
    EXPECT_STREQ(messages.GetErrorText(), "CMsgPhonebook::MsgPhonebookReadEntry: Invalid parameter|");
    EXPECT_EQ(messages.MsgPhonebookWriteEntry(5, nullptr, 2, &status), TravStatus::InvalidKeyValue);

    router->InjectFault(phone::Fault::Silence());
    EXPECT_EQ(messages.MsgPhonebookReadEntry(4, 1, 0, 1, 2, 14, 0, 7, &status), olk::kTimeout);
    EXPECT_TRUE(std::string(messages.GetErrorText()).ends_with("CMsgPhonebook::MsgPhonebookReadEntry: Trav Error (0x8400940b)|"));
}

}  // namespace
