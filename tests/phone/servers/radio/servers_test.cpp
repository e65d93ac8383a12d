// The radio, contact-service, panel, monitor and SMS servers at the byte level, as the phone
// sees requests: every request and expected reply written out byte by byte.
#include <gtest/gtest.h>

#include "phone/isi.h"
#include "phone/phone.h"
#include "phone/servers/mon.h"
#include "phone/servers/panel.h"
#include "phone/servers/radio.h"
#include "phone/servers/sms.h"
#include "phone/servers/zenq.h"

namespace phone {
namespace {

using Bytes = std::vector<BYTE>;

// The bytes of a reply from the transaction id (byte 8) on.
Bytes Body(const Frame& reply) { return Bytes(reply.begin() + offset::kTransactionId, reply.end()); }

Bytes OnlyReply(Server& server, const Frame& request)
{
    const std::vector<Frame> replies = server.Handle(request);
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? Bytes{} : Body(replies.front());
}

Frame Request(BYTE resource, BYTE messageId, const Bytes& body)
{
    Frame frame = IsiRequest(resource, 1, messageId);
    frame.insert(frame.end(), body.begin(), body.end());
    WriteLength(frame);
    return frame;
}

// Every frame shorter than `request` is answered with `refused` and changes nothing.
template <class ServerType>
void ExpectPrefixesRefused(ServerType& server, const Frame& request, std::size_t statusAt, BYTE refused = 1)
{
    const auto before = server.Current();
    for (std::size_t size = offset::kMessageId + 1; size < request.size(); ++size) {
        const Frame prefix(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(size));
        const Bytes reply = OnlyReply(server, prefix);
        ASSERT_GT(reply.size(), statusAt) << size;
        EXPECT_EQ(reply[statusAt], refused) << "a prefix of " << size << " bytes";
        EXPECT_EQ(server.Current(), before) << "a prefix of " << size << " bytes";
    }
}

// ---------------------------------------------------------------- radio

// The set "set" with channels 0 and 1: 8 header bytes, the name padded to 16, the channels to 20.
const Bytes kSetBlock = {0x01, 0x00, 0x00, 0x14, 0x03, 0x02, 0x00, 0x00, 0x00, 0x73, 0x00, 0x65, 0x00, 0x74, 0x00, 0x00,
                         0x00, 0x01, 0x00, 0x00};
// Channel "Ab" at 88536 in stereo, index 5: 12 bytes and the name, 16.
const Bytes kChannelBlock = {0x00, 0x10, 0x02, 0x12, 0x0A, 0x00, 0x05, 0x06, 0x00, 0x01, 0x59, 0xD8, 0x00, 0x41, 0x00, 0x62};
const Bytes kQuorvaBlock = {0x04, 0x00, 0x00, 0x08, 0x01, 0x00, 0x00, 0x51};  // the code "Q"
const Bytes kRdsBlock = {0x03, 0x08, 0x00, 0x01, 0x80, 0x00, 0x80, 0x00};

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes joined;
    for (const Bytes& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

TEST(RadioServer, ReadsItsSetsAndChannelsWithTheirRecords)
{
    RadioState state;
    state.sets = {{0, u"set", {0, 1}}};
    state.channels[5] = {0x12, 10, 0, 5, 6, 88536, u"Ab", u"Q", RadioState::Rds{1, 0x8000, 0x8000}};
    RadioServer radio(state);

    EXPECT_EQ(OnlyReply(radio, Request(0x3E, 0x0D, {0, 0})), Join({{1, 0x0E, 0x00, 0x01}, kSetBlock}));
    EXPECT_EQ(OnlyReply(radio, Request(0x3E, 0x05, {5, 0})), Join({{1, 0x06, 0x00, 0x03}, kChannelBlock, kQuorvaBlock, kRdsBlock}));
    // A number never saved is an empty slot: no name, frequency 0, stereo, its number as index.
    EXPECT_EQ(OnlyReply(radio, Request(0x3E, 0x05, {9, 0})),
              (Bytes{1, 0x06, 0x00, 0x01, 0x00, 0x0C, 0x00, 0x11, 0x0A, 0x00, 0x09, 0x00, 0, 0, 0, 0}));
    EXPECT_EQ(OnlyReply(radio, Request(0x3E, 0x07, {})), (Bytes{1, 0xF0, 0x01, 0x07, 0, 0, 0, 0}));
}

TEST(RadioServer, SavesAChannelUnderItsIndexWithTheRecordsThatComeWithIt)
{
    RadioServer radio;
    const Frame save = Request(0x3E, 0x23, Join({{0, 0, 0, 0, 0, 3}, kChannelBlock, kQuorvaBlock, kRdsBlock}));
    EXPECT_EQ(OnlyReply(radio, save), (Bytes{1, 0x15, 0x00, 0x00}));
    ASSERT_TRUE(radio.Current().channels.contains(5));
    EXPECT_EQ(radio.Current().channels.at(5),
              (RadioState::Channel{0x12, 10, 0, 5, 6, 88536, u"Ab", u"Q", RadioState::Rds{1, 0x8000, 0x8000}}));

    // Saved again without records, the channel has none.
    EXPECT_EQ(OnlyReply(radio, Request(0x3E, 0x23, Join({{0, 0, 0, 0, 0, 1}, kChannelBlock})))[2], 0x00);
    EXPECT_FALSE(radio.Current().channels.at(5).quorvaCode);
    EXPECT_FALSE(radio.Current().channels.at(5).rds);
    ExpectPrefixesRefused(radio, save, 2);
}

TEST(RadioServer, RefusesBlocksOutOfOrderOrOverrunningAndChangesNothing)
{
    RadioServer radio(DemoRadioState());
    Bytes longName = kChannelBlock;
    longName[2] = 3;  // a name of three units in a block of 16 bytes
    Bytes shortBlock = kChannelBlock;
    shortBlock[1] = 0x40;  // a block longer than the frame
    for (const Bytes& blocks : {Join({{0, 0, 0, 0, 0, 2}, kQuorvaBlock, kChannelBlock}),  // a code before its channel
                                Join({{0, 0, 0, 0, 0, 1}, longName}), Join({{0, 0, 0, 0, 0, 1}, shortBlock}),
                                Join({{0, 0, 0, 0, 0, 1}, kSetBlock}),                      // a set is no channel
                                Join({{0, 0, 0, 0, 0, 2}, kChannelBlock})}) {               // a count the frame lacks
        EXPECT_EQ(OnlyReply(radio, Request(0x3E, 0x23, blocks)), (Bytes{1, 0x15, 0x01, 0x00}));
        EXPECT_EQ(radio.Current(), DemoRadioState());
    }
}

TEST(RadioServer, AnUploadReplacesTheSets)
{
    RadioServer radio(DemoRadioState());
    const Frame upload = Request(0x3E, 0x11, Join({{0x00, 0x01}, kSetBlock}));
    ExpectPrefixesRefused(radio, upload, 2);
    EXPECT_EQ(OnlyReply(radio, upload), (Bytes{1, 0x15, 0x00, 0x00}));
    EXPECT_EQ(radio.Current().sets, (std::vector<RadioState::Set>{{0, u"set", {0, 1}}}));

    radio.ForceStatus(RadioServer::kSetUpload, 4);
    EXPECT_EQ(OnlyReply(radio, Request(0x3E, 0x11, {0x00, 0x00})), (Bytes{1, 0x15, 0x04, 0x00}));
    EXPECT_EQ(radio.Current().sets.size(), 1u);
}

// ---------------------------------------------------------------- contact service

Bytes Units(std::u16string_view text, std::size_t units)
{
    Bytes bytes;
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t unit = i < text.size() ? text[i] : 0;
        bytes.push_back(static_cast<BYTE>(unit >> 8));
        bytes.push_back(static_cast<BYTE>(unit));
    }
    return bytes;
}

TEST(ZenqServer, AnswersTheEntryInTheLayoutOfItsVersion)
{
    const ZenqState entry{u"+35", u"Zq", 7, 2};
    ZenqServer below3(entry, {2, 0});
    // 10 status, 11 number length, 12-55 number, 56 "Zq" and its zero unit: 62, padded to 64.
    EXPECT_EQ(OnlyReply(below3, Request(0xCF, 0x0D, {0, 0})),
              Join({{1, 0x0E, 0x00, 0x03}, Units(u"+35", 22), Units(u"Zq", 3), {0, 0}}));
    ZenqServer from3(entry, {3, 0});
    // 10 contact id, 11 rank, 12 status, 13 number length, 14-57 number, 58-63 name: 64.
    EXPECT_EQ(OnlyReply(from3, Request(0xCF, 0x0D, {0, 0})),
              Join({{1, 0x0E, 0x07, 0x02, 0x00, 0x03}, Units(u"+35", 22), Units(u"Zq", 3)}));
    from3.ForceStatus(ZenqServer::kRead, 2);
    EXPECT_EQ(OnlyReply(from3, Request(0xCF, 0x0D, {0, 0}))[4], 0x02);
}

TEST(ZenqServer, StoresAWriteOfItsLayout)
{
    ZenqServer below3({}, {2, 9});
    const Frame write2 = Request(0xCF, 0x0B, Join({{0x00, 0x02}, Units(u"12", 22), Units(u"N", 2)}));
    ExpectPrefixesRefused(below3, write2, 3);
    EXPECT_EQ(OnlyReply(below3, write2), (Bytes{1, 0x0C, 0x00, 0x00}));
    EXPECT_EQ(below3.Current(), (ZenqState{u"12", u"N", 0, 0}));

    ZenqServer from3;
    const Bytes fields3 = Join({{0x09, 0x04, 0x00, 0x02}, Units(u"12", 22), Units(u"N", 2)});
    ExpectPrefixesRefused(from3, Request(0xCF, 0x0B, fields3), 3);
    EXPECT_EQ(OnlyReply(from3, Request(0xCF, 0x0B, Join({fields3, {0, 0}}))), (Bytes{1, 0x0C, 0x00, 0x00}));
    EXPECT_EQ(from3.Current(), (ZenqState{u"12", u"N", 9, 4}));

    // A number that fills its 22 units without a zero unit is refused.
    const Frame unterminated = Request(0xCF, 0x0B, Join({{9, 4, 0, 22}, Units(u"1234567890123456789012", 22), Units(u"N", 2)}));
    EXPECT_EQ(OnlyReply(from3, unterminated), (Bytes{1, 0x0C, 0x00, 0x01}));
    EXPECT_EQ(from3.Current().number, u"12");
}

TEST(ZenqServer, AnswersTheVersionQueryThroughThePhone)
{
    Phone phone;
    phone.AddServer(std::make_unique<ZenqServer>(ZenqState{}, IsiVersion{2, 7}));
    phone.Accept(IsiRequest(0xCF, 5, 0xF0, {0x12, 0x00}));
    const auto reply = phone.Emit(0);
    ASSERT_TRUE(reply);
    EXPECT_EQ(Body(*reply), (Bytes{5, 0xF0, 0x13, 0x02, 0x07, 0x00, 0x00, 0x00}));
}

// ---------------------------------------------------------------- panel

TEST(PanelServer, AnswersAndSelectsTheCurrentSchemeIn78Bytes)
{
    PanelState state = ModelPanelState();
    state.current = 3;
    PanelServer panel(state);
    const Bytes current = OnlyReply(panel, Request(0x0E, 0x95, {0, 0}));
    EXPECT_EQ(current, Join({{1, 0x96, 0x00, 0x00, 0x03, 0x00}, Units(u"Ocean", 32)}));
    EXPECT_EQ(current.size() + offset::kTransactionId, 78u);

    EXPECT_EQ(OnlyReply(panel, Request(0x0E, 0x9B, {0, 1})), Join({{1, 0x9C, 0x00, 0x00, 0x01, 0x00}, Units(u"Sunset", 32)}));
    EXPECT_EQ(panel.Current().current, 1);
    // An index of no scheme, or a request without its index, is refused.
    EXPECT_EQ(OnlyReply(panel, Request(0x0E, 0x9B, {0, 6}))[2], PanelServer::kRefused);
    EXPECT_EQ(OnlyReply(panel, Request(0x0E, 0x9B, {0}))[2], PanelServer::kRefused);
    EXPECT_EQ(panel.Current().current, 1);
    panel.ForceStatus(PanelServer::kCurrent, 9);
    EXPECT_EQ(OnlyReply(panel, Request(0x0E, 0x95, {0, 0}))[2], 9);
}

// ---------------------------------------------------------------- monitor

TEST(MonServer, SwitchesTheAutomaticSms)
{
    MonServer mon;
    EXPECT_EQ(OnlyReply(mon, Request(0x38, 0x2B, {0x00, 0x00})), (Bytes{1, 0x2C, 0x00, 0x00}));
    EXPECT_TRUE(mon.Current().autoSmsOn);
    EXPECT_EQ(OnlyReply(mon, Request(0x38, 0x2B, {0x01, 0x00})), (Bytes{1, 0x2C, 0x00, 0x00}));
    EXPECT_FALSE(mon.Current().autoSmsOn);
    for (const Bytes& refused : {Bytes{0x02, 0x00}, Bytes{}}) {
        EXPECT_EQ(OnlyReply(mon, Request(0x38, 0x2B, refused)), (Bytes{1, 0x2C, 0x01, 0x00}));
        EXPECT_FALSE(mon.Current().autoSmsOn);
    }
    mon.ForceStatus(MonServer::kAutoSms, 3);
    EXPECT_EQ(OnlyReply(mon, Request(0x38, 0x2B, {0x00, 0x00})), (Bytes{1, 0x2C, 0x03, 0x00}));
    EXPECT_FALSE(mon.Current().autoSmsOn);
}

// ---------------------------------------------------------------- SMS

TEST(SmsServer, ReadsItsSettingsBlocks)
{
    SmsServer sms({{1, 2, 3, 4, 5}, 1, 2});
    EXPECT_EQ(OnlyReply(sms, Request(0x02, 0x1A, {1, 0})),
              (Bytes{1, 0x1B, 0x00, 0x03, 0x10, 0x08, 1, 2, 3, 4, 5, 0x00, 0x0F, 0x04, 0x01, 0x00, 0x14, 0x04, 0x02, 0x00}));
    SmsServer withoutMcn({{}, std::nullopt, 0});
    EXPECT_EQ(OnlyReply(withoutMcn, Request(0x02, 0x1A, {1, 0})),
              (Bytes{1, 0x1B, 0x00, 0x02, 0x10, 0x08, 0, 0, 0, 0, 0, 0x00, 0x14, 0x04, 0x00, 0x00}));
    sms.ForceStatus(SmsServer::kRead, 5);
    EXPECT_EQ(OnlyReply(sms, Request(0x02, 0x1A, {1, 0}))[2], 5);
}

TEST(SmsServer, UpdatesTheBlocksARequestCarries)
{
    SmsServer sms;
    // The MCN setting alone, on.
    EXPECT_EQ(OnlyReply(sms, Request(0x02, 0x18, {0x01, 0x01, 0x0F, 0x04, 0x01, 0x00})), (Bytes{1, 0x19, 0x01, 0x00}));
    EXPECT_EQ(sms.Current(), (SmsState{{}, 1, 0}));
    // All three, in another order than the read's.
    const Frame all = Request(0x02, 0x18, {0x00, 0x03, 0x14, 0x04, 0x02, 0x00, 0x0F, 0x04, 0x00, 0x00, 0x10, 0x08, 1, 2, 3, 4, 5, 0x00});
    ExpectPrefixesRefused(sms, all, 3);
    EXPECT_EQ(OnlyReply(sms, all), (Bytes{1, 0x19, 0x00, 0x00}));
    EXPECT_EQ(sms.Current(), (SmsState{{1, 2, 3, 4, 5}, 0, 2}));
    // A block of another kind or length changes nothing.
    for (const Bytes& refused : {Bytes{0x01, 0x01, 0x11, 0x04, 0x01, 0x00}, Bytes{0x01, 0x01, 0x0F, 0x08, 0x01, 0x00, 0, 0, 0, 0}}) {
        EXPECT_EQ(OnlyReply(sms, Request(0x02, 0x18, refused)), (Bytes{1, 0x19, 0x01, 0x01}));
        EXPECT_EQ(sms.Current(), (SmsState{{1, 2, 3, 4, 5}, 0, 2}));
    }
}

}  // namespace
}  // namespace phone
