// The WAP connection-settings server's messages: golden requests, the replies read, the
// refusals, and every prefix of a golden reply refused.
#include <gtest/gtest.h>

#include <functional>

#include "trav/msgwapset.h"
#include "support/trav_phone.h"

namespace {

using namespace trav_test;

class WapMessages : public TravPhone {
protected:
    WapMessages() : TravPhone(0x3F) { EXPECT_EQ(wap.SetIKvtConnection(Kvt()), 0); }

    // The request data without the UTID.
    std::vector<Bytes> Sent() const
    {
        std::vector<Bytes> sent;
        for (const Bytes& data : server->RequestData())
            sent.emplace_back(data.begin() + 1, data.end());
        return sent;
    }
    Bytes LastSent() const
    {
        const auto sent = Sent();
        return sent.empty() ? Bytes{} : sent.back();
    }
    // Registers, the reply reporting `version`.
    void Register(BYTE version)
    {
        server->Script({{0x00, 0x01, version}});
        BYTE status = 0, reported = 0;
        ASSERT_EQ(wap.MsgRegister(&status, &reported, 0), 0);
        ASSERT_EQ(status, CMsgWapset::kAccepted);
    }

    CMsgWapset wap{nullptr};
};

// Bytes written by one sub-block writer into a buffer of its own.
Bytes Written(const std::function<WORD(CTravWriter&)>& write)
{
    Bytes buffer(512, 0xEE);
    CTravWriter out{std::span<BYTE>(buffer)};
    const WORD length = write(out);
    EXPECT_EQ(length, out.Position());
    buffer.resize(out.Position());
    return buffer;
}

WapSettingsSetRecord FullSet()
{
    WapSettingsSetRecord set;
    set.setName = u"Operator";
    set.homepage = u"http://wap.example/";
    set.activeBearer = 3;
    set.connectionType = 1;
    set.security = 1;
    set.setLock = 1;
    set.sms = WapSmsBearer{u"+3581", u"+3582"};
    set.gsmCsd = WapCsdBearer{1, 0, 5, 1, 1, u"0401", u"10.0.0.1", u"user", u"pw"};
    set.ussd = WapUssdBearer{1, u"*123#", u"gw"};
    set.gprs = WapGprsBearer{0, 1, 1, u"internet", u"10.1.1.1", u"gu", u"gp"};
    set.guts = true;
    set.tdmaCsd = WapCsdBearer{0, 1, 3, 0, 0, u"9", u"8", u"7", u"6"};
    set.proxies = WapProxies{1, 8080, 9201, u"proxy.example", u"10.9.9.9"};
    WapProxyData data;
    data.enable = 1;
    for (BYTE i = 0; i < 4; ++i)
        data.entries[i] = WapProxyEntry{static_cast<BYTE>(i + 1), static_cast<WORD>(9200 + i), i, 1, 0,
                                        std::u16string(i, u'a') + u"host"};
    data.terminalAuthorizationType = 2;
    data.proxyAuthorizationType = 3;
    data.terminalUserName = u"tu";
    data.terminalPassword = u"tp";
    data.proxyUserName = u"pu";
    data.proxyPassword = u"";
    set.proxyData = data;
    set.dns = WapDns{u"10.0.0.53", u"10.0.0.54"};
    return set;
}

TEST_F(WapMessages, RegistrationStoresTheVersionAtMostSeven)
{
    server->Script({{0x00, 0x01, 0x09}, {0x00, 0x01, 0x03}, {0x00, 0x02, 0x04, 0x01}});
    BYTE status = 0, version = 0;
    ASSERT_EQ(wap.MsgRegister(&status, &version, 0), 0);
    EXPECT_EQ(status, 0xFF);
    EXPECT_EQ(version, 7);
    EXPECT_EQ(wap.ServerVersion(), 7);
    ASSERT_EQ(wap.MsgRegister(&status, &version, 5), 0);
    EXPECT_EQ(wap.ServerVersion(), 3);
    // A refusal reports its status from byte 3 and stores nothing.
    ASSERT_EQ(wap.MsgRegister(&status, &version, 9), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(version, 4);
    EXPECT_EQ(wap.ServerVersion(), 3);
    EXPECT_STREQ(wap.GetErrorText(), "MsgRegister failed; Server status=1|");
    // The settings type goes only when it is not 0.
    EXPECT_EQ(Sent(), (std::vector<Bytes>{Hex("00"), Hex("00 05"), Hex("00 09")}));
    EXPECT_EQ(wap.MsgRegister(nullptr, &version, 0), TravStatus::InvalidKeyValue);
    EXPECT_EQ(server->Requests().size(), 3u);
}

TEST_F(WapMessages, TheUtidGoesUpWithEveryRequestAndTheReplyIsFoundByIt)
{
    server->Script({{0x00, 0x04}, {0x00, 0x04}});
    BYTE status = 0;
    ASSERT_EQ(wap.MsgUnRegister(&status), 0);
    ASSERT_EQ(wap.MsgUnRegister(&status), 0);
    const auto data = server->RequestData();
    EXPECT_EQ(data[0][0] + 1, data[1][0]);

    TravMessage expected, received;
    expected.wResource = received.wResource = 0x3F;
    expected.abyData[0] = 7;
    received.abyData[0] = 7;
    received.abyData[1] = 0x99;  // any message id
    received.wDataLength = 2;
    EXPECT_TRUE(CMsgWapset::ReplyFilter(&received, &expected));
    received.abyData[0] = 8;
    EXPECT_FALSE(CMsgWapset::ReplyFilter(&received, &expected));
    received.abyData[0] = 7;
    received.wResource = 0x3E;
    EXPECT_FALSE(CMsgWapset::ReplyFilter(&received, &expected));
}

TEST_F(WapMessages, ASetWithOnlySmsIsOneSubBlock)
{
    server->Script({{0x00, 0x19}});
    WapSettingsSetRecord set;
    set.setName = u"A";
    set.connectionType = 1;
    set.sms = WapSmsBearer{u"12", u"3"};
    BYTE status = 0;
    ASSERT_EQ(wap.MsgWriteSet2(1, &set, &status), 0) << wap.GetErrorText();
    EXPECT_EQ(status, 0xFF);
    EXPECT_EQ(LastSent(), Hex("18 01 01 00 41 00 00 01 00 00 01 00 00 00 10 00 02 00 31 00 32 00 01 00 33 00 00"));
}

TEST_F(WapMessages, TheSubBlockLayouts)
{
    EXPECT_EQ(Written([&](CTravWriter& out) {
                  return wap.CreateCSDSubblock(out, WapCsdBearer{1, 1, 3, 1, 1, u"1", u"2", u"", u"p"});
              }),
              Hex("01 00 00 18 01 01 01 03 01 01 00 31 01 01 00 32 00 00 00 01 00 70 00 00"));
    // An analog call puts the speed first.
    EXPECT_EQ(Written([&](CTravWriter& out) {
                  return wap.CreateTDMACSDSubblock(out, WapCsdBearer{0, 0, 6, 0, 0, u"", u"", u"", u""});
              }),
              Hex("04 00 00 10 00 00 06 01 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(Written([&](CTravWriter& out) { return wap.CreateUSSDSubblock(out, WapUssdBearer{1, u"*1", u""}); }),
              Hex("02 00 00 10 00 01 00 02 00 2A 00 31 00 00 00 00"));
    EXPECT_EQ(Written([&](CTravWriter& out) {
                  return wap.CreateGPRSSubblock(out, WapGprsBearer{1, 0, 1, u"a", u"", u"", u""});
              }),
              Hex("03 00 00 10 01 00 01 01 00 61 00 00 00 00 00 00"));
    EXPECT_EQ(Written([&](CTravWriter& out) { return wap.CreateGUTSSubblock(out); }), Hex("05 00 00 04"));
    EXPECT_EQ(Written([&](CTravWriter& out) {
                  return wap.CreateProxySubblock(out, WapProxies{1, 8080, 80, u"ab", u"c"});
              }),
              Hex("06 01 00 10 02 01 1F 90 00 50 61 62 63 00 00 00"));
    EXPECT_EQ(Written([&](CTravWriter& out) { return wap.CreateDNSDataSubblock(out, WapDns{u"1.2", u""}); }),
              Hex("15 00 00 1C 00 00 00 02 16 00 00 0C 03 00 00 31 00 2E 00 32 16 00 00 08 00 00 00 00"));

    WapProxyData data;
    data.enable = 1;
    for (BYTE i = 0; i < 4; ++i)
        data.entries[i] = WapProxyEntry{static_cast<BYTE>(i + 1), static_cast<WORD>(10 * (i + 1)), 0, 1, 0,
                                        i == 0 ? u"x" : u""};
    data.terminalAuthorizationType = 2;
    data.proxyAuthorizationType = 3;
    data.terminalUserName = u"u";
    EXPECT_EQ(Written([&](CTravWriter& out) { return wap.CreateAllProxyDataSubblock(out, data); }),
              Hex("07 00 00 48 01 05 00 00"
                  " 08 00 00 10 01 01 00 0A 00 01 00 00 00 78 00 00"
                  " 08 00 00 0C 02 00 00 14 00 01 00 00"
                  " 08 00 00 0C 03 00 00 1E 00 01 00 00"
                  " 08 00 00 0C 04 00 00 28 00 01 00 00"
                  " 09 00 00 0C 02 01 00 03 00 00 00 75"));
}

// Where the first sub-block of a set write begins (in the data, UTID at 0).
std::size_t WriteHeaderSize(const WapSettingsSetRecord& set)
{
    return PaddedTo4(3 + 1 + 2 * set.setName.size() + 1 + 1 + 2 * set.homepage.size() + 4);
}

// The read reply of a set: the sub-blocks of its write request (data without the UTID) under
// the read header.
Bytes ReadReplyFor(const Bytes& writeRequest, const WapSettingsSetRecord& set)
{
    Bytes reply = {0x00, 0x16, 0x00};
    const auto pack = [&](const std::u16string& text) {
        reply.push_back(static_cast<BYTE>(text.size()));
        for (char16_t c : text)
            reply.insert(reply.end(), {static_cast<BYTE>(c >> 8), static_cast<BYTE>(c)});
    };
    pack(set.setName);
    reply.push_back(0);
    pack(set.homepage);
    reply.insert(reply.end(), {set.connectionType, set.security, set.activeBearer, set.setLock,
                               static_cast<BYTE>(set.PartCount())});
    reply.resize(PaddedTo4(reply.size()), 0);
    reply.insert(reply.end(), writeRequest.begin() + static_cast<std::ptrdiff_t>(WriteHeaderSize(set) - 1),
                 writeRequest.end());
    return reply;
}

TEST_F(WapMessages, AWholeSetWrittenReadsBackTheSame)
{
    Register(7);
    server->Script({{0x00, 0x19}});
    const WapSettingsSetRecord set = FullSet();
    BYTE status = 0;
    ASSERT_EQ(wap.MsgWriteSet2(4, &set, &status), 0) << wap.GetErrorText();
    const Bytes request = LastSent();
    EXPECT_EQ(request[1], 4);
    // The parts go in the order SMS, GPRS, USSD, GSM data, GUTS, TDMA data, proxies, proxy data, DNS.
    std::vector<BYTE> ids;
    std::size_t at = WriteHeaderSize(set) - 1;
    while (at < request.size()) {
        ids.push_back(request[at]);
        at += static_cast<std::size_t>(request[at + 2] << 8 | request[at + 3]);
    }
    EXPECT_EQ(ids, (std::vector<BYTE>{0, 3, 2, 1, 5, 4, 6, 7, 0x15}));

    server->Script({ReadReplyFor(request, set)});
    WapSettingsSetRecord read;
    ASSERT_EQ(wap.MsgReadSet2(4, &read, &status), 0) << wap.GetErrorText();
    EXPECT_EQ(status, 0xFF);
    EXPECT_EQ(read, set);
    EXPECT_EQ(LastSent(), Hex("15 04"));
}

TEST_F(WapMessages, TheLockStateBootstrappedGoesOnlyToAVersionSevenServer)
{
    WapSettingsSetRecord set;
    set.setLock = 2;
    BYTE status = 0;
    for (BYTE version : {6, 7}) {
        Register(version);
        server->Script({{0x00, 0x19}});
        ASSERT_EQ(wap.MsgWriteSet2(0, &set, &status), 0);
        EXPECT_EQ(LastSent()[3], version == 7 ? 2 : 0) << int(version);
    }
}

TEST_F(WapMessages, AReadSetSkipsSomeSubBlocksAndTakesAnEmptyDns)
{
    server->Script({Hex("00 16 00 01 00 41 00 00 01 01 03 02 04 00 00 00"
                        " 0A 00 00 08 FF FF FF FF"
                        " 05 00 00 04"
                        " 80 00 00 04"
                        " 15 00 00 08 00 00 00 00")});
    WapSettingsSetRecord read;
    read.sms = WapSmsBearer{};  // the reply's parts replace any earlier
    BYTE status = 0;
    ASSERT_EQ(wap.MsgReadSet2(0, &read, &status), 0) << wap.GetErrorText();
    EXPECT_EQ(read.setName, u"A");
    EXPECT_EQ(read.homepage, u"");
    EXPECT_EQ(read.connectionType, 1);
    EXPECT_EQ(read.security, 1);
    EXPECT_EQ(read.activeBearer, 3);
    EXPECT_EQ(read.setLock, 2);
    EXPECT_TRUE(read.guts);
    ASSERT_TRUE(read.dns);
    EXPECT_EQ(*read.dns, WapDns{});
    EXPECT_FALSE(read.sms);
    EXPECT_EQ(read.PartCount(), 2);
}

struct BadSet {
    const char* name;
    const char* reply;
    LONG result;
    const char* text;
};
void PrintTo(const BadSet& c, std::ostream* out) { *out << c.name; }

class BadSetReplies : public WapMessages, public ::testing::WithParamInterface<BadSet> {};

TEST_P(BadSetReplies, AreRefusedWithTheirText)
{
    server->Script({Hex(GetParam().reply)});
    WapSettingsSetRecord read;
    BYTE status = 0x55;
    EXPECT_EQ(wap.MsgReadSet2(0, &read, &status), GetParam().result);
    EXPECT_EQ(status, 0x55);
    EXPECT_STREQ(wap.GetErrorText(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    WapMessages, BadSetReplies,
    ::testing::Values(
        BadSet{"CredentialsOutsideProxyData", "00 16 00 00 00 00 00 00 00 00 01 00 09 00 00 04", TravStatus::NoMessage,
               "\nUnknown subblock in response (block 0 of 1)|"},
        BadSet{"ProxyDataOfFourEntries", "00 16 00 00 00 00 00 00 00 00 01 00 07 00 00 08 01 04 00 00",
               TravStatus::InvalidKeyValue,
               "CMsgWapset::ExtractALLProxyData; Invalid data read from phone while reading proxy data|"
               "\nError reading Proxies subblock (block 0 of 1)|"},
        BadSet{"AZeroLengthSubBlock", "00 16 00 00 00 00 00 00 00 00 02 00 05 00 00 00", TravStatus::NoMessage,
               "\nMalformed subblock in response (block 0 of 2)|"},
        BadSet{"ASubBlockPastTheReply", "00 16 00 00 00 00 00 00 00 00 01 00 00 00 00 40 00 00", TravStatus::NoMessage,
               "\nMalformed subblock in response (block 0 of 1)|"},
        BadSet{"ATextPastItsSubBlock", "00 16 00 00 00 00 00 00 00 00 01 00 00 00 00 08 00 09 00 41",
               TravStatus::NoMessage,
               "CMsgWapset::UnPackParam2; Error text beyond the reply|\nError reading SMS subblock (block 0 of 1)|"}),
    [](const auto& info) { return info.param.name; });

TEST_F(WapMessages, ARefusedSetReadGivesTheStatusAndItsReason)
{
    server->Script({{0x00, 0x17, 0x05}, {0x00, 0x17, 0x02}});
    WapSettingsSetRecord read;
    BYTE status = 0;
    ASSERT_EQ(wap.MsgReadSet2(3, &read, &status), 0);
    EXPECT_EQ(status, 5);
    EXPECT_NE(std::string(wap.GetErrorText()).find("Server status=5; Reason: Invalid data is tried to read"), std::string::npos);
    wap.Clear();
    ASSERT_EQ(wap.MsgReadSet2(3, &read, &status), 0);
    EXPECT_EQ(status, CMsgWapset::kInvalidIndex);
    EXPECT_STREQ(wap.GetErrorText(), "MsgReadSet2 failed; Server status=2|");
}

TEST_F(WapMessages, TextsThatCannotBePackedRefuseTheRequestUnsent)
{
    Bytes buffer(600, 0);
    CTravWriter out{std::span<BYTE>(buffer)};
    const std::u16string longText(256, u'x');
    EXPECT_EQ(wap.PackParam(out, longText.c_str()), 0);
    EXPECT_EQ(out.Position(), 0u);
    EXPECT_STREQ(wap.GetErrorText(), "CMsgWapset::PackParam; Error invalid argument (too long string; >255)|");
    EXPECT_EQ(wap.PackParam(out, std::u16string(255, u'x').c_str()), 511);
    EXPECT_EQ(wap.PackParam(out, nullptr), 0);
    EXPECT_EQ(wap.PackParam3(out, u"ab", 2), 4);

    WapSettingsSetRecord set;
    set.homepage = longText;
    BYTE status = 0x55;
    wap.Clear();
    EXPECT_EQ(wap.MsgWriteSet2(0, &set, &status), TravStatus::InvalidKeyValue);
    set.homepage.clear();
    set.gsmCsd = WapCsdBearer{};
    set.gsmCsd->dataCallType = 2;  // neither analog nor ISDN
    EXPECT_EQ(wap.MsgWriteSet2(0, &set, &status), TravStatus::InvalidKeyValue);
    set.gsmCsd.reset();
    set.proxies = WapProxies{0, 0, 0, u"pr\u20ACxy", u""};
    EXPECT_EQ(wap.MsgWriteSet2(0, &set, &status), TravStatus::InvalidKeyValue);
    EXPECT_EQ(wap.MsgWriteBookmark(nullptr, u"a", u"b", 0, 2, &status), TravStatus::InvalidKeyValue);
    WORD location = CMsgWapset::kNewBookmark;
    EXPECT_EQ(wap.MsgWriteBookmark(&location, u"a", longText.c_str(), 0, 2, &status), TravStatus::InvalidKeyValue);
    EXPECT_EQ(status, 0x55);
    EXPECT_TRUE(server->Requests().empty());
    EXPECT_NE(std::string(wap.GetErrorText()).find("MsgWriteSet2 failed; a value does not fit the request"), std::string::npos);
    EXPECT_NE(std::string(wap.GetErrorText()).find("invalid data call type 2"), std::string::npos);
}

TEST_F(WapMessages, AReadTextAsLongAsItsBufferIsRefused)
{
    const Bytes reply = Hex("03 00 41 00 42 00 43");
    const CTravReader source{std::span<const BYTE>(reply)};
    std::size_t at = 0;
    std::u16string text;
    EXPECT_EQ(wap.UnpackParam(source, at, &text, 3), TravStatus::TooShortBuffer);
    EXPECT_STREQ(wap.GetErrorText(), "CMsgWapset::UnpackParam; Error too short buffer|");
    EXPECT_EQ(at, 0u);
    ASSERT_EQ(wap.UnpackParam(source, at, &text, 4), 0);
    EXPECT_EQ(text, u"ABC");
    EXPECT_EQ(at, 7u);
    at = 0;
    EXPECT_EQ(wap.UnpackParam(source, at, nullptr), TravStatus::InvalidKeyValue);
    at = 1;
    EXPECT_EQ(wap.UnPackParam2(source, at, 4, &text), TravStatus::NoMessage);  // 8 bytes from 1: two short
}

TEST_F(WapMessages, TheVersionOneSetAndBearers)
{
    server->Script({Hex("00 16 01 00 41 00 01 03 02 03 04 2D 01 2D 01"), Hex("00 16 01 00 41 00 01 03 02 03 04 2D 01 2D 01"),
                    {0x00, 0x19}, {0x00, 0x1F}, Hex("00 1C 01 01 01 01 03 02 01 00 31 01 00 32 00 00"),
                    {0x00, 0x1D, 0x02}});
    std::u16string name, homepage;
    BYTE bearer = 0, records[16] = {}, type = 0, security = 0, status = 0;
    WORD length = 16;
    ASSERT_EQ(wap.MsgReadSet(1, &name, &homepage, &bearer, records, &length, &type, &security, &status), 0);
    // Connection type 1: the second block.
    EXPECT_EQ(bearer, 45);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(records[0], 45);
    EXPECT_EQ(name, u"A");
    EXPECT_EQ(type, 1);
    EXPECT_EQ(security, 1);
    length = 0;
    EXPECT_EQ(wap.MsgReadSet(1, &name, &homepage, &bearer, records, &length, &type, &security, &status),
              TravStatus::TooShortBuffer);

    ASSERT_EQ(wap.MsgWriteSet(2, u"N", u"", 6, 7, 0, 1, &status), 0);
    EXPECT_EQ(LastSent(), Hex("18 02 01 00 4E 00 00 06 07 01 01 80 00 00 00 00 00 00 00"));
    const WapCsdBearer csd{0, 1, 4, 0, 0, u"1", u"", u"", u""};
    ASSERT_EQ(wap.MsgWriteCSDBearer(7, &csd, &status), 0);
    EXPECT_EQ(LastSent(), Hex("1E 07 02 01 00 01 01 04 01 00 31 00 00 00 80 00 00 00 00 00 00 00"));
    WapCsdBearer read;
    ASSERT_EQ(wap.MsgReadCSDBearer(7, &read, &status), 0);
    EXPECT_EQ(LastSent(), Hex("1B 07"));
    EXPECT_EQ(read.dataSpeed, 2);  // ISDN: byte 7
    EXPECT_EQ(read.destination, u"1");
    EXPECT_EQ(read.gateway, u"2");
    WapSmsBearer sms;
    wap.Clear();
    ASSERT_EQ(wap.MsgReadSMSBearer(3, &sms, &status), 0);
    EXPECT_EQ(status, 2);
    EXPECT_STREQ(wap.GetErrorText(), "MsgReadSMSBearer failed; Server status=2|");
}

TEST_F(WapMessages, BookmarksByServerVersion)
{
    server->Script({{0x00, 0x0A, 0x00, 0x00, 0x00, 0x07}, {0x00, 0x0A, 0x00, 0x00, 0x00, 0x08},
                    Hex("00 07 00 05 01 00 4E 01 00 55"), Hex("00 07 00 05 01 01 00 4E 00 01 00 55 01")});
    WORD location = CMsgWapset::kNewBookmark;
    BYTE status = 0;
    ASSERT_EQ(wap.MsgWriteBookmark(&location, u"N", u"U", 1, 1, &status), 0);
    EXPECT_EQ(LastSent(), Hex("09 FF FF 01 00 4E 01 00 55 01 80 00 00 00 00 00 00 00"));
    EXPECT_EQ(location, 7);
    ASSERT_EQ(wap.MsgWriteBookmark(&location, u"N", u"U", 1, 2, &status), 0);
    EXPECT_EQ(LastSent(), Hex("09 00 07 01 01 00 4E 00 01 00 55 00 00 00 00"));
    EXPECT_EQ(location, 8);

    std::u16string name, url;
    BYTE locked = 9, goToMenu = 9;
    ASSERT_EQ(wap.MsgReadBookmark(0, &name, &url, &location, &locked, &goToMenu, 1, &status), 0);
    EXPECT_EQ(LastSent(), Hex("06 00 00"));
    EXPECT_EQ(location, 5);
    EXPECT_EQ(name, u"N");
    EXPECT_EQ(url, u"U");
    EXPECT_EQ(locked, 0);
    EXPECT_EQ(goToMenu, 9);  // a version-1 server has none
    ASSERT_EQ(wap.MsgReadBookmark(1, &name, &url, &location, &locked, &goToMenu, 2, &status), 0);
    EXPECT_EQ(locked, 1);
    EXPECT_EQ(goToMenu, 1);

    EXPECT_EQ(wap.MsgReadBookmark(0, &name, &url, &location, &locked, &goToMenu, 0, &status), TravStatus::InvalidKeyValue);
    EXPECT_EQ(wap.MsgWriteBookmark(&location, u"N", u"U", 2, 2, &status), TravStatus::InvalidKeyValue);
    EXPECT_EQ(wap.MsgWriteBookmark(&location, u"N", u"U", 0, 8, &status), TravStatus::InvalidKeyValue);
}

TEST_F(WapMessages, ABookmarkWriteEndsOnAMultipleOfFour)
{
    for (const auto& [name, zeros] : std::vector<std::pair<std::u16string, std::size_t>>{
             {u"", 3}, {u"a", 1}, {u"ab", 3}, {u"abcdef", 3}, {u"abcdefg", 1}}) {
        server->Script({{0x00, 0x0A, 0x00, 0x00, 0x00, 0x01}});
        WORD location = 1;
        BYTE status = 0;
        ASSERT_EQ(wap.MsgWriteBookmark(&location, name.c_str(), u"", 0, 3, &status), 0);
        const Bytes request = server->RequestData().back();
        EXPECT_EQ(request.size() % 4, 0u);
        const std::size_t closing = 2 + 2 + 1 + 1 + 2 * name.size() + 1 + 1;  // the 0 byte after the URL ends here
        EXPECT_EQ(request.size() - closing - 1, zeros) << request.size();
    }
}

TEST_F(WapMessages, LocksVisibilityAndTheActiveSet)
{
    server->Script({{0x00, 0x10, 0x03}, {0x00, 0x13}, {0x00, 0x2E, 0x00}, {0x00, 0x2F, 0x0A}, {0x00, 0x31},
                    {0x00, 0x22}, {0x00, 0x26, 0x07}, {0x00, 0x28}, {0x00, 0x2B}, {0x00, 0x0D}, {0x00, 0x14, 0x02}});
    BYTE value = 0, status = 0;
    ASSERT_EQ(wap.MsgReadActiveSet(&value, &status), 0);
    EXPECT_EQ(value, 3);
    ASSERT_EQ(wap.MsgWriteActiveSet(2, &status), 0);
    ASSERT_EQ(wap.MsgAreLockedSetsViewable(&value, &status), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(status, 0xFF);
    ASSERT_EQ(wap.MsgAreLockedSetsViewable(&value, &status), 0);
    EXPECT_EQ(value, 1);  // a refusal counts as hidden
    EXPECT_EQ(status, 10);
    ASSERT_EQ(wap.MsgSetLockedSetsViewable(1, &status), 0);
    ASSERT_EQ(wap.MsgBookmarkLock(0x0102, &status), 0);
    ASSERT_EQ(wap.MsgBookmarkUnLock(0x0102, &status), 0);
    EXPECT_EQ(status, 7);
    ASSERT_EQ(wap.MsgSettingsSetLock(4, &status), 0);
    ASSERT_EQ(wap.MsgSettingsSetUnLock(4, &status), 0);
    ASSERT_EQ(wap.MsgDeleteBookmark(9, &status), 0);
    ASSERT_EQ(wap.MsgWriteActiveSet(40, &status), 0);
    EXPECT_EQ(status, 2);
    EXPECT_STREQ(wap.GetErrorText(), "MsgWriteActiveSet failed; Server status=2|");
    EXPECT_EQ(Sent(), (std::vector<Bytes>{Hex("0F"), Hex("12 02"), Hex("2D"), Hex("2D"), Hex("30 01"), Hex("21 01 02"),
                                          Hex("24 01 02"), Hex("27 04"), Hex("2A 04"), Hex("0C 00 09"), Hex("12 28")}));
}

TEST_F(WapMessages, TheApplicationBlockIsTakenByItsOwnLengthWithinTheReply)
{
    server->Script({Hex("00 3B 01 01 0E 00 00 08 0C 00 00 00 FF FF"), Hex("00 3B 01 01 0F 00 00 04"),
                    Hex("00 3B 01 01 0E 00 00 40 00 00 00 00"), Hex("00 3B 01 01 0E 00 00 00"), {0x00, 0x3C, 0x03},
                    {0x00, 0x3E}});
    std::vector<BYTE> block;
    BYTE status = 0;
    ASSERT_EQ(wap.MsgReadApplicationCharacteristicSettings(1, &block, &status), 0);
    EXPECT_EQ(LastSent(), Hex("3A 01 01 0E"));
    EXPECT_EQ(block, Hex("0E 00 00 08 0C 00 00 00"));
    status = 0x55;
    EXPECT_EQ(wap.MsgReadApplicationCharacteristicSettings(1, &block, &status), TravStatus::NoMessage);
    EXPECT_EQ(status, 0x55);
    EXPECT_EQ(wap.MsgReadApplicationCharacteristicSettings(1, &block, &status), TravStatus::NoMessage);  // past the reply
    EXPECT_EQ(wap.MsgReadApplicationCharacteristicSettings(1, &block, &status), TravStatus::NoMessage);  // no length
    ASSERT_EQ(wap.MsgReadApplicationCharacteristicSettings(1, &block, &status), 0);
    EXPECT_EQ(status, 3);
    const Bytes written = Hex("0E 00 00 08 0C 00 00 00");
    ASSERT_EQ(wap.MsgWriteApplicationCharacteristicSettings(2, 1, written, &status), 0);
    EXPECT_EQ(LastSent(), Hex("3D 02 01 0E 00 00 08 0C 00 00 00"));
    EXPECT_EQ(server->RequestData().back().size(), written.size() + 4);
}

TEST_F(WapMessages, ATransportFailureLeavesTheStatusAsItWas)
{
    server->Script({});  // no reply
    BYTE status = 0x55, value = 0;
    EXPECT_LT(wap.MsgReadActiveSet(&value, &status), 0);
    EXPECT_EQ(status, 0x55);
    WapSettingsSetRecord set;
    EXPECT_LT(wap.MsgWriteSet2(0, &set, &status), 0);
    EXPECT_EQ(status, 0x55);
    EXPECT_LT(wap.MsgUnRegister(&status), 0);
    EXPECT_EQ(status, 0x55);
}

// Each golden reply, and the operation that reads it: every shorter prefix is refused.
TEST_F(WapMessages, EveryPrefixOfAGoldenReplyIsRefused)
{
    WapSettingsSetRecord set = FullSet();
    Register(7);
    server->Script({{0x00, 0x19}});
    BYTE status = 0;
    ASSERT_EQ(wap.MsgWriteSet2(0, &set, &status), 0);
    const Bytes setReply = ReadReplyFor(LastSent(), set);

    std::u16string name, url;
    WORD location = 0;
    BYTE value = 0;
    std::vector<BYTE> block;
    const std::vector<std::pair<Bytes, std::function<LONG()>>> cases = {
        {Hex("00 01 07"), [&] { return wap.MsgRegister(&status, &value, 0); }},
        {Hex("00 10 03"), [&] { return wap.MsgReadActiveSet(&value, &status); }},
        {Hex("00 07 00 05 01 01 00 4E 00 01 00 55 01"),
         [&] { return wap.MsgReadBookmark(0, &name, &url, &location, &value, &value, 2, &status); }},
        {Hex("00 0A 00 00 00 07"), [&] { return wap.MsgWriteBookmark(&location, u"a", u"b", 0, 2, &status); }},
        {Hex("00 3B 01 01 0E 00 00 08 0C 00 00 00"), [&] { return wap.MsgReadApplicationCharacteristicSettings(0, &block, &status); }},
        {setReply, [&] { return wap.MsgReadSet2(0, &set, &status); }},
    };
    for (const auto& [reply, operation] : cases) {
        server->Script({reply});
        ASSERT_EQ(operation(), 0) << wap.GetErrorText();
        ASSERT_EQ(status, 0xFF);
        for (std::size_t size = 0; size < reply.size(); ++size) {
            server->Script({Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(size))});
            status = 0x55;
            EXPECT_NE(operation(), 0) << size << " of " << reply.size();
            EXPECT_EQ(status, 0x55) << size;
        }
    }
}

}  // namespace
