// The settings-server, clock-server and presence-state messages: golden frames, the refusals
// of short and refusing replies, and the phone's settings server answering them.
#include <gtest/gtest.h>

#include <functional>

#include "kxapi/link.h"
#include "messages/items/languagesettings.h"
#include "phone/servers/garbage.h"
#include "trav/msggarbage.h"
#include "trav/msgsett.h"
#include "trav/msgtime.h"
#include "support/trav_phone.h"

namespace {

using namespace trav_test;

// The request data without the UTID.
std::vector<Bytes> SentBy(const ScriptedServer& server)
{
    std::vector<Bytes> sent;
    for (const Bytes& data : server.RequestData())
        sent.emplace_back(data.begin() + 1, data.end());
    return sent;
}

// Every prefix of `golden` (from the UTID on) as the reply fails the call; the whole reply passes.
void ExpectEveryPrefixRefused(ScriptedServer& server, const Bytes& golden, const std::function<LONG()>& call,
                              std::size_t accepted = SIZE_MAX)
{
    for (std::size_t length = 0; length < std::min(golden.size(), accepted); ++length) {
        server.Script({Bytes(golden.begin(), golden.begin() + static_cast<std::ptrdiff_t>(length))});
        EXPECT_LT(call(), 0) << "prefix " << length << " of " << golden.size();
    }
    server.Script({golden});
    EXPECT_EQ(call(), 0);
}

class SettingsMessages : public TravPhone {
protected:
    SettingsMessages() : TravPhone(0x7A) { EXPECT_EQ(messages.SetIKvtConnection(Kvt()), 0); }
    CMsgSett messages{nullptr};
};

TEST_F(SettingsMessages, TheReadAndWriteFrames)
{
    server->Script({Hex("00 03 40 00 1F 02 07"), Hex("00 05 41 00"), Hex("00 03 42 00")});
    WORD length = 0xFFFF;
    BYTE status = 0xFF;
    std::vector<BYTE> value{9, 9};
    ASSERT_EQ(messages.ReadValue(0x40, &length, &value, &status, 1), 0) << messages.GetErrorText();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(value, Hex("1F 02 07"));
    const BYTE written[] = {0x02};
    ASSERT_EQ(messages.WriteValue(0x41, 1, written, &status), 0) << messages.GetErrorText();
    EXPECT_EQ(status, 0);
    // A reply of four data bytes holds an empty value.
    ASSERT_EQ(messages.ReadValue(0x42, &length, &value, &status, 1), 0);
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(value.empty());
    EXPECT_EQ(SentBy(*server), (std::vector<Bytes>{Hex("02 40 00"), Hex("04 41 02"), Hex("02 42 00")}));
}

TEST_F(SettingsMessages, ANonzeroStatusIsTheCallersCodeForAReadAndHandedBackForAWrite)
{
    WORD length = 0;
    BYTE status = 0;
    std::vector<BYTE> value;
    for (const auto& [flag, code] : {std::pair{1, TravStatus::NoMessage}, std::pair{0, items::languagesettings::SettingUnreadable}}) {
        server->Script({Hex("00 03 40 01 AA BB")});
        EXPECT_EQ(messages.ReadValue(0x40, &length, &value, &status, flag), code) << flag;
        EXPECT_EQ(messages.GetErrorCode(), code);
        EXPECT_STREQ(messages.GetErrorText(), "CMsgSett::ReadValue;STATUS=0x1.|");  // each request starts empty
        EXPECT_EQ(status, 1);
        EXPECT_TRUE(value.empty());  // nothing handed out
    }
    server->Script({Hex("00 05 41 07")});
    const BYTE byte = 0;
    EXPECT_EQ(messages.WriteValue(0x41, 1, &byte, &status), 0);
    EXPECT_EQ(status, 7);
}

TEST_F(SettingsMessages, BadArgumentsAndShortRepliesAreRefused)
{
    WORD length = 0;
    BYTE status = 0;
    std::vector<BYTE> value;
    EXPECT_EQ(messages.ReadValue(1, nullptr, &value, &status, 1), TravStatus::InvalidKeyValue);
    EXPECT_STREQ(messages.GetErrorText(), "CMsgSett::ReadValue;NULL pointer parameter.|");
    EXPECT_EQ(messages.ReadValue(1, &length, &value, nullptr, 1), TravStatus::InvalidKeyValue);
    EXPECT_EQ(messages.WriteValue(1, 1, nullptr, &status), TravStatus::InvalidKeyValue);
    EXPECT_STREQ(messages.GetErrorText(), "CMsgSett::WriteValue;NULL pointer parameter.|");
    // A value one message cannot carry is refused before anything is sent.
    const std::vector<BYTE> large(CMsgSett::kMaxValueLength + 1, 0x55);
    EXPECT_EQ(messages.WriteValue(1, static_cast<WORD>(large.size()), large.data(), &status), TravStatus::InvalidKeyValue);
    EXPECT_TRUE(server->Requests().empty());
    server->Script({Hex("00 05 01 00")});
    EXPECT_EQ(messages.WriteValue(1, static_cast<WORD>(CMsgSett::kMaxValueLength), large.data(), &status), 0)
        << messages.GetErrorText();
    EXPECT_EQ(server->RequestData().back().size(), CMsgSett::kMaxValueLength + 3);

    // A read reply under four data bytes holds no status: refused, never a negative length.
    server->Script({Hex("00 03 40")});
    EXPECT_EQ(messages.ReadValue(0x40, &length, &value, &status, 1), TravStatus::TooShortBuffer);
    EXPECT_STREQ(messages.GetErrorText(), "CMsgSett::ReadValue;reply of 3 data bytes has no status;TRAV=0x80042003|");
}

TEST_F(SettingsMessages, EveryPrefixOfTheGoldenRepliesIsRefused)
{
    WORD length = 0;
    BYTE status = 0;
    std::vector<BYTE> value;
    const BYTE byte = 1;
    // The frame's length says how long a read's value is: from the status on every prefix
    // is a reply of a shorter value.
    ExpectEveryPrefixRefused(*server, Hex("00 03 40 00 1F 02"),
                             [&] { return messages.ReadValue(0x40, &length, &value, &status, 1); }, 4);
    ExpectEveryPrefixRefused(*server, Hex("00 05 41 00"), [&] { return messages.WriteValue(0x41, 1, &byte, &status); });
}

class ClockMessages : public TravPhone {
protected:
    ClockMessages() : TravPhone(0x19) { EXPECT_EQ(messages.SetIKvtConnection(Kvt()), 0); }
    CMsgTime messages{nullptr};
};

// The clock-settings reply: reason 1, sub-block 5 with its length field 8, the eight entries.
Bytes SettingsReply(const std::vector<BYTE>& names = {1, 2, 3, 4, 5, 6, 7, 8}, BYTE reason = 1)
{
    Bytes reply = {0x00, 0x20, reason, 0x00, 0x05, 0x08};
    for (const BYTE name : names)
        reply.insert(reply.end(), {name, 0, 0, 0, 0x01, static_cast<BYTE>(0x10 + name), 0, 0});
    return reply;
}

TEST_F(ClockMessages, TheGoldenFrames)
{
    server->Script({Hex("00 1E 01"), SettingsReply(), Hex("00 02 0B")});
    ASSERT_EQ(messages.MsgClockSettingReq(8, 0x0203), 0) << messages.GetErrorText();
    ClockSettingsRecord record{};
    ASSERT_EQ(messages.MsgReadClockSettings(&record), 0) << messages.GetErrorText();
    EXPECT_EQ(record, (ClockSettingsRecord{0x0111, 0x0112, 0x0113, 0x0114, 0x0115, 0x0118}));
    ASSERT_EQ(messages.MsgSetTimeAndDate(2008, 5, 1, 12, 30, 15), 0) << messages.GetErrorText();
    EXPECT_EQ(SentBy(*server), (std::vector<Bytes>{Hex("1D 08 00 02 03 00 00"), Hex("1F 01 00"),
                                                   Hex("01 00 01 01 0C 01 03 07 D8 05 01 0C 1E 0F 00")}));
    EXPECT_EQ(server->Requests()[0][3], 0x19);
}

TEST_F(ClockMessages, TheStatusesOfSuccessAndTheRefusals)
{
    for (const BYTE ok : {0x01, 0x0A, 0x0B}) {
        server->Script({Bytes{0x00, 0x1E, ok}, Bytes{0x00, 0x02, ok}});
        EXPECT_EQ(messages.MsgClockSettingReq(8, 1), 0) << int(ok);
        EXPECT_EQ(messages.MsgSetTimeAndDate(2008, 1, 1, 0, 0, 0), 0) << int(ok);
    }
    server->Script({Hex("00 1E 02"), Hex("00 02 00")});
    EXPECT_EQ(messages.MsgClockSettingReq(8, 1), TravStatus::NoMessage);
    EXPECT_STREQ(messages.GetErrorText(), "CMsgTime::MsgClockSettingReq; error=0x2|");
    EXPECT_EQ(messages.MsgSetTimeAndDate(2008, 1, 1, 0, 0, 0), TravStatus::NoMessage);
    EXPECT_STREQ(messages.GetErrorText(), "CMsgTime::MsgClockSettingReq; error=0x2|CMsgTime::MsgSetTimeAndDate; error=0x0|");
    EXPECT_EQ(messages.GetErrorCode(), TravStatus::NoMessage);
}

TEST_F(ClockMessages, AClockSettingsReplyOutOfShapeFillsWhatCameBefore)
{
    const std::pair<Bytes, const char*> replies[] = {
        {SettingsReply({1, 2, 3, 7, 5, 6, 7, 8}), "CMsgTime::MsgReadClockSettings;invalid setting name|"},
        {SettingsReply({1, 2, 3, 4, 5, 6, 7, 8}, 0x03), "CMsgTime::MsgReadClockSettings;reason=0x3|"},
        {[] { Bytes b = SettingsReply(); b[4] = 6; return b; }(), "CMsgTime::MsgReadClockSettings;invalid SB id 6|"},
        {[] { Bytes b = SettingsReply(); b[5] = 64; return b; }(), "CMsgTime::MsgReadClockSettings;invalid lenght|"},
    };
    for (const auto& [reply, text] : replies) {
        server->Script({reply});
        ClockSettingsRecord record{};
        EXPECT_EQ(messages.MsgReadClockSettings(&record), TravStatus::NoMessage) << text;
        const std::string trail = messages.GetErrorText();
        EXPECT_TRUE(trail.ends_with(text)) << trail;
        if (reply[6 + 24] == 7) {  // the entry of name 4 out of place: the three before it are read
            EXPECT_EQ(record, (ClockSettingsRecord{0x0111, 0x0112, 0x0113, 0, 0, 0}));
        }
    }
    EXPECT_EQ(messages.MsgReadClockSettings(nullptr), TravStatus::InvalidKeyValue);
}

TEST_F(ClockMessages, EveryPrefixOfTheGoldenRepliesIsRefused)
{
    ClockSettingsRecord record{};
    ExpectEveryPrefixRefused(*server, Hex("00 1E 01"), [&] { return messages.MsgClockSettingReq(8, 1); });
    ExpectEveryPrefixRefused(*server, SettingsReply(), [&] { return messages.MsgReadClockSettings(&record); });
    ExpectEveryPrefixRefused(*server, Hex("00 02 01"), [&] { return messages.MsgSetTimeAndDate(2008, 1, 1, 0, 0, 0); });
}

}  // namespace

namespace {

using namespace trav_test;

class GarbageMessages : public TravPhone {
protected:
    GarbageMessages() : TravPhone(0x7A) { EXPECT_EQ(messages.SetIKvtConnection(Kvt()), 0); }
    CMsgGarbage messages{nullptr};
};

TEST_F(GarbageMessages, ThePresenceStateQueryAndItsTwoReplies)
{
    BYTE state = 0xFF, error = 0xFF;
    server->Script({Hex("00 03 2F 01"), Hex("00 F0 01 02 00 00 00 00")});
    ASSERT_EQ(messages.MsgGarbagePresenceStateQuery(1, &state, &error), 0) << messages.GetErrorText();
    EXPECT_EQ(state, 1);
    EXPECT_EQ(error, 0xFF);
    EXPECT_STREQ(messages.GetErrorText(), "");
    // Another reply of the server is taken too: its byte 2 is the error code.
    state = 0xFF;
    ASSERT_EQ(messages.MsgGarbagePresenceStateQuery(1, &state, &error), 0);
    EXPECT_EQ(error, 0x01);
    EXPECT_EQ(state, 0xFF);
    EXPECT_STREQ(messages.GetErrorText(), "CMsgGarbage::MsgGarbagePresenceStateQuery;Error code=0x1|");
    for (const Bytes& request : server->RequestData())
        EXPECT_EQ(Bytes(request.begin() + 1, request.end()), Hex("02 2F 00"));

    // Each query starts from an empty error state.
    server->Script({Hex("00 03 2F 00")});
    ASSERT_EQ(messages.MsgGarbagePresenceStateQuery(1, &state, &error), 0);
    EXPECT_STREQ(messages.GetErrorText(), "");
    EXPECT_EQ(messages.MsgGarbagePresenceStateQuery(1, nullptr, &error), TravStatus::InvalidKeyValue);
}

TEST_F(GarbageMessages, AFailedExchangeCarriesBothPieces)
{
    BYTE state = 0, error = 0;
    server->Script({});
    EXPECT_EQ(messages.MsgGarbagePresenceStateQuery(1, &state, &error), hr(0x8400940B));
    const std::string trail = messages.GetErrorText();
    EXPECT_TRUE(trail.ends_with("CMsgGarbage::MsgSecSrvIO;TRAV=0x8400940b|CMsgGarbage::MsgGarbagePresenceStateQuery;TRAV=0x8400940b|"))
        << trail;
}

TEST_F(GarbageMessages, EveryPrefixOfTheGoldenRepliesIsRefused)
{
    BYTE state = 0, error = 0;
    const auto query = [&] { return messages.MsgGarbagePresenceStateQuery(1, &state, &error); };
    ExpectEveryPrefixRefused(*server, Hex("00 03 2F 01"), query);
    // Of another reply only its byte 2 is read.
    ExpectEveryPrefixRefused(*server, Hex("00 F0 01 02 00 00 00 00"), query, 3);
}

class SettingsServerPhone : public test_support::ItemTest {
protected:
    SettingsServerPhone()
    {
        CComPtr<IKvtConnection> kvt;
        EXPECT_EQ(simulated.link->QueryInterface(IID_IKvtConnection, reinterpret_cast<void**>(&kvt)), S_OK);
        EXPECT_EQ(garbage.SetIKvtConnection(kvt), 0);
        EXPECT_EQ(settings.SetIKvtConnection(kvt), 0);
    }
    phone::GarbageServer& Server()
    {
        return dynamic_cast<phone::GarbageServer&>(*router->FindServer(phone::GarbageServer::kResource));
    }
    CMsgGarbage garbage{nullptr};
    CMsgSett settings{nullptr};
};

// The phone's settings server answers the TRAV forms: the presence state where other settings
// carry their status.
TEST_F(SettingsServerPhone, AnswersThePresenceStateAndTheSettingsValues)
{
    BYTE state = 0xFF, error = 0xFF;
    ASSERT_EQ(garbage.MsgGarbagePresenceStateQuery(1, &state, &error), 0) << garbage.GetErrorText();
    EXPECT_EQ(state, 0x01);
    Server().SetSetting(phone::GarbageServer::kPresenceState, {0x03});
    ASSERT_EQ(garbage.MsgGarbagePresenceStateQuery(1, &state, &error), 0);
    EXPECT_EQ(state, 0x03);

    WORD length = 0;
    BYTE status = 0xFF;
    std::vector<BYTE> value;
    ASSERT_EQ(settings.ReadValue(0x41, &length, &value, &status, 1), 0) << settings.GetErrorText();
    EXPECT_EQ(value, Bytes{0x02});
    const BYTE written[] = {0x07, 0x08};
    ASSERT_EQ(settings.WriteValue(0x41, 2, written, &status), 0);
    EXPECT_EQ(status, phone::GarbageServer::kOk);
    EXPECT_EQ(Server().Setting(0x41), (Bytes{0x07, 0x08}));
    EXPECT_EQ(settings.ReadValue(0x99, &length, &value, &status, 1), TravStatus::NoMessage);
    EXPECT_EQ(status, phone::GarbageServer::kFailed);
}

}  // namespace
