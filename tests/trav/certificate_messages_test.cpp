// The WIM and WTLS certificate messages against a scripted server: golden frames of both WIM
// layouts and of WTLS, the fragment chains, and every prefix of every golden reply refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kxapi/olk.h"
#include "support/serverapi_golden.h"
#include "trav/msgwim.h"
#include "trav/msgwtls.h"
#include "support/trav_phone.h"

namespace {

using namespace trav_test;

// A length byte, the bytes, zeros up to a 20-byte slot: "02 AA BB" and 18 zeros.
std::string Slot(const std::string& lengthAndBytes)
{
    std::string slot = lengthAndBytes;
    for (std::size_t bytes = Hex(lengthAndBytes).size(); bytes < 21; ++bytes)
        slot += " 00";
    return slot;
}

CCertificate2 SmallWim()
{
    CCertificate2 certificate;
    certificate.valueA = 0x0102;
    certificate.valueB = 3;
    certificate.field1 = {0xAA, 0xBB};
    certificate.field2 = {0xCC};
    certificate.field4 = {0x01, 0x02, 0x03};
    certificate.content = {0xD0, 0xD1, 0xD2, 0xD3};
    certificate.field6 = {0xEE};
    certificate.field7 = {0xF1, 0xF2};
    certificate.valueC = 0x41;
    return certificate;
}

CCertificate SmallWtls()
{
    CCertificate certificate;
    certificate.valueA = 0x0102;
    certificate.valueB = 2;
    certificate.field1 = {0xAA, 0xBB};
    certificate.field2 = {0xCC};
    certificate.field3 = {0xDD};
    certificate.field4 = {0x01, 0x02, 0x03};
    certificate.content = {0xD0, 0xD1, 0xD2, 0xD3};
    return certificate;
}

// The numbers and the three slots both WIM layouts share, after the context and last bytes.
const std::string kWimShared = "01 02 00 04 00 04 03 " + Slot("02 AA BB") + " " + Slot("01 CC") + " " + Slot("00");

// Golden frames of both layouts, from the message id on (the scripted data put a 00 UTID first).
const std::string kWimStoreFirst = "1A 00 01 " + kWimShared + " 03 01 02 03 D0 D1 D2 D3";
const std::string kWimStoreSecond = "1A 00 01 " + kWimShared + " " + Slot("01 EE") + " 03 02 41 01 02 03 D0 D1 D2 D3 F1 F2";
const Bytes kWimReadFirst = Hex("00 1D 00 01 " + kWimShared + " 03 00 01 02 03 D0 D1 D2 D3");
const Bytes kWimReadSecond = Hex("00 1D 00 01 " + kWimShared + " " + Slot("01 EE") + " 03 00 02 41 01 02 03 D0 D1 D2 D3 F1 F2");
const Bytes kWimNoCertificateFirst = Hex("00 1D 00 00 00 00 00 00 00 00 00 " + Slot("00") + " " + Slot("00") + " " + Slot("00") + " 00 08");
const std::string kWtlsStore = "6F 00 01 01 02 00 04 02 00 00 00 02 AA BB 01 CC 01 01 DD 00 03 01 02 03 00 04 D0 D1 D2 D3";
const Bytes kWtlsRead = Hex("00 76 00 00 01 01 02 00 04 02 00 00 00 02 AA BB 01 CC 00 03 01 02 03 00 04 D0 D1 D2 D3");

class CertificateMessages : public TravPhone {
protected:
    explicit CertificateMessages(BYTE resource) : TravPhone(resource) {}

    // The requests' data from the message id on.
    std::vector<std::string> Sent() const
    {
        std::vector<std::string> sent;
        for (const Bytes& data : server->RequestData())
            sent.push_back(isi_test::ToHex(Bytes(data.begin() + 1, data.end())));
        return sent;
    }
    static std::string Normal(const std::string& hex) { return isi_test::ToHex(Hex(hex)); }

    // Every prefix of `golden` is refused, the whole reply taken.
    void ExpectEveryPrefixRefused(const Bytes& golden, const std::function<LONG()>& call)
    {
        for (std::size_t length = 0; length < golden.size(); ++length) {
            server->Script({Bytes(golden.begin(), golden.begin() + static_cast<std::ptrdiff_t>(length))});
            EXPECT_LT(call(), 0) << "prefix " << length << " of " << golden.size();
        }
        server->Script({golden});
        EXPECT_EQ(call(), 0);
    }
};

class WimMessages : public CertificateMessages {
protected:
    WimMessages() : CertificateMessages(0x71) { EXPECT_EQ(messages.SetIKvtConnection(Kvt()), 0); }
    CMsgWim messages{nullptr};
};

class WtlsMessages : public CertificateMessages {
protected:
    WtlsMessages() : CertificateMessages(0x27) { EXPECT_EQ(messages.SetIKvtConnection(Kvt()), 0); }
    CMsgWtls messages{nullptr};
};

TEST_F(WimMessages, TheStoreRequestInBothLayouts)
{
    server->Script({Hex("00 1B 00 00")}, true);
    BYTE status = 0;
    CWimErrorInfo info;
    ASSERT_EQ(messages.MsgStoreCertificate(SmallWim(), WimForm::First, &status, &info), 0) << messages.GetErrorText();
    ASSERT_EQ(messages.MsgStoreCertificate(SmallWim(), WimForm::Second, &status, &info), 0) << messages.GetErrorText();
    EXPECT_EQ(status, 0);
    const std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], Normal(kWimStoreFirst));
    EXPECT_EQ(sent[1], Normal(kWimStoreSecond));
    // 75 + length 4 + fragment, and 98 + length 4 + length 7 + fragment.
    EXPECT_EQ(server->RequestData()[0].size(), 75u + 3 + 4);
    EXPECT_EQ(server->RequestData()[1].size(), 98u + 3 + 2 + 4);
}

TEST_F(WimMessages, TheReadRequestAndReplyInBothLayouts)
{
    for (const auto& [form, reply] : {std::pair{WimForm::First, kWimReadFirst}, std::pair{WimForm::Second, kWimReadSecond}}) {
        server->Script({reply});
        CCertificate2 read;
        BYTE status = 0xFF;
        ASSERT_EQ(messages.MsgReadCertificate(7, form, &read, &status), 0) << messages.GetErrorText();
        EXPECT_EQ(status, 0xFF);  // written only for a refusal
        CCertificate2 expected = SmallWim();
        if (form == WimForm::First) {
            expected.field6.clear();
            expected.field7.clear();
            expected.valueC = 0;
        }
        EXPECT_EQ(read, expected);
    }
    EXPECT_EQ(Sent(), (std::vector<std::string>{"1C 00 07", "1C 00 07"}));
    EXPECT_EQ(server->RequestData()[0].size(), 4u);
}

TEST_F(WimMessages, ARefusalHandsOutNoContent)
{
    server->Script({kWimNoCertificateFirst});
    CCertificate2 read = SmallWim();
    BYTE status = 0;
    ASSERT_EQ(messages.MsgReadCertificate(3, WimForm::First, &read, &status), 0);
    EXPECT_EQ(status, 8);
    EXPECT_EQ(read, CCertificate2{});
}

TEST_F(WimMessages, TheCountAndVersionRequests)
{
    server->Script({Hex("00 4E 00 03")});
    BYTE status = 0xFF;
    DWORD count = 0;
    ASSERT_EQ(messages.MsgGetCountOfCertificates(&status, &count), 0) << messages.GetErrorText();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(Sent().at(0), Normal("4D 01 00 00 05 00 1C 00 00 00 00 00 00 00 00 01 00 00 00 00 02 00 00 00 00 00 00 00 00 00 00"));

    server->Script({Hex("00 F0 13 06 02 00 00 00")});
    BYTE reply[8] = {};
    ASSERT_EQ(messages.MsgGetServerISIVersion(reply), 0) << messages.GetErrorText();
    EXPECT_EQ(reply[3], 6);
    EXPECT_EQ(reply[4], 2);
    EXPECT_EQ(Sent().at(1), "F0 12 00");

    server->Script({Hex("00 F0 14 00 00 00 00 00")});
    EXPECT_EQ(messages.MsgGetServerISIVersion(reply), static_cast<LONG>(0x84009406));
    EXPECT_STREQ(messages.GetErrorText(), "CMsgWim::MsgGetServerISIVersion;TRAV=0x84009406|");
}

TEST_F(WimMessages, AStoreChainCarriesTheContextOfEachReply)
{
    server->Script({Hex("00 1B 00 11"), Hex("00 1B 00 22"), Hex("00 1B 00 00")});
    CCertificate2 certificate = SmallWim();
    certificate.field4.assign(10, 0x44);
    certificate.content.assign(2000, 0x55);
    BYTE status = 0;
    CWimErrorInfo info;
    ASSERT_EQ(messages.MsgStoreCertificate(certificate, WimForm::First, &status, &info), 0) << messages.GetErrorText();
    const std::vector<Bytes> sent = server->RequestData();
    ASSERT_EQ(sent.size(), 3u);
    const std::pair<BYTE, BYTE> contextAndLast[] = {{0x00, 0}, {0x11, 0}, {0x22, 1}};
    const WORD fragments[] = {900, 900, 200};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sent[i][2], contextAndLast[i].first) << i;
        EXPECT_EQ(sent[i][3], contextAndLast[i].second) << i;
        EXPECT_EQ(sent[i][6] << 8 | sent[i][7], 2000) << i;
        EXPECT_EQ(sent[i][8] << 8 | sent[i][9], fragments[i]) << i;
        EXPECT_EQ(sent[i].size(), 75u + 10 + fragments[i]) << i;
    }
}

TEST_F(WimMessages, AServerRefusalEndsTheChainWithTheCertificateNamed)
{
    server->Script({Hex("00 1B 00 11"), Hex("00 1B 0D 00")});
    CCertificate2 certificate = SmallWim();
    certificate.content.assign(1500, 0x55);
    BYTE status = 0;
    CWimErrorInfo info;
    ASSERT_EQ(messages.MsgStoreCertificate(certificate, WimForm::First, &status, &info), 0);
    EXPECT_EQ(status, 13);
    EXPECT_EQ(info.m_wFragmentLength, 1500);
    EXPECT_EQ(info.m_byType, 3);
    EXPECT_EQ(server->RequestData().size(), 2u);
}

TEST_F(WimMessages, FieldsThatDoNotFitTheirSlotsAreRefusedBeforeSending)
{
    BYTE status = 0;
    CWimErrorInfo info;
    for (std::vector<BYTE> CCertificate2::*field : {&CCertificate2::field1, &CCertificate2::field2, &CCertificate2::field3, &CCertificate2::field6}) {
        CCertificate2 certificate = SmallWim();
        (certificate.*field).assign(21, 1);
        EXPECT_EQ(messages.MsgStoreCertificate(certificate, WimForm::Second, &status, &info), TravStatus::InvalidKeyValue);
    }
    CCertificate2 longField4 = SmallWim();
    longField4.field4.assign(256, 1);
    EXPECT_EQ(messages.MsgStoreCertificate(longField4, WimForm::First, &status, &info), TravStatus::InvalidKeyValue);
    EXPECT_EQ(messages.MsgStoreCertificate(SmallWim(), WimForm::First, nullptr, &info), E_POINTER);
    EXPECT_STREQ(messages.GetErrorText(), "MsgStoreCertificate:NULL parameter|");
    EXPECT_TRUE(server->RequestData().empty());
}

TEST_F(WimMessages, ReadChainsEndOnlyWithTheirLastReplyAndMustAddUp)
{
    // Two replies: 4 bytes and "last" 2 (no end), then 2 bytes with "last" 1.
    const auto reply = [](BYTE context, BYTE last, WORD total, const std::string& fragment, BYTE length4) {
        char head[64];
        std::snprintf(head, sizeof head, "00 1D %02X %02X 01 02 %02X %02X 00 %02X 03 ", context, last, total >> 8, total & 0xFF,
                      static_cast<unsigned>(Hex(fragment).size()));
        char length[16];
        std::snprintf(length, sizeof length, " %02X 00 ", length4);
        // A length 4 of 0 keeps field 4 of the chain's last nonzero one, whose bytes stand there all the same.
        const std::string field4 = length4 ? "01 02 03" : "09 09 09";
        return Hex(head + Slot("02 AA BB") + " " + Slot("01 CC") + " " + Slot("00") + length + field4 + " " + fragment);
    };
    server->Script({reply(0x31, 2, 6, "D0 D1 D2 D3", 3), reply(0x00, 1, 6, "D4 D5", 0)});
    CCertificate2 read;
    BYTE status = 0;
    ASSERT_EQ(messages.MsgReadCertificate(1, WimForm::First, &read, &status), 0) << messages.GetErrorText();
    EXPECT_EQ(read.content, Hex("D0 D1 D2 D3 D4 D5"));
    EXPECT_EQ(read.field4, Hex("01 02 03"));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"1C 00 01", "1C 31 01"}));

    const std::pair<std::vector<Bytes>, const char*> broken[] = {
        {{reply(0, 1, 16, "D0 D1 D2 D3 D4 D5", 3)}, "MsgReadCertificate: invalid fragment data|"},  // 10 fewer
        {{reply(0x31, 0, 6, "", 3)}, "MsgReadCertificate: invalid fragment data|"},               // nothing, not last
    };
    for (const auto& [replies, text] : broken) {
        server->Script(replies);
        read = SmallWim();
        EXPECT_EQ(messages.MsgReadCertificate(1, WimForm::First, &read, &status), VornStatus::NotFound);
        EXPECT_STREQ(messages.GetErrorText(), text);
        EXPECT_EQ(read, CCertificate2{});
    }
    Bytes longSlot = kWimReadFirst;
    longSlot[11] = 21;
    server->Script({longSlot});
    EXPECT_EQ(messages.MsgReadCertificate(1, WimForm::First, &read, &status), TravStatus::NoMessage);
    EXPECT_STREQ(messages.GetErrorText(), "MsgReadCertificate:a field is longer than its 20-byte slot;TRAV=0x80042006|");
}

TEST_F(WimMessages, EveryPrefixOfEveryGoldenReplyIsRefused)
{
    CCertificate2 read;
    BYTE status = 0;
    CWimErrorInfo info;
    BYTE version[8];
    DWORD count = 0;
    ExpectEveryPrefixRefused(kWimReadFirst, [&] { return messages.MsgReadCertificate(1, WimForm::First, &read, &status); });
    ExpectEveryPrefixRefused(kWimReadSecond, [&] { return messages.MsgReadCertificate(1, WimForm::Second, &read, &status); });
    ExpectEveryPrefixRefused(kWimNoCertificateFirst, [&] { return messages.MsgReadCertificate(1, WimForm::First, &read, &status); });
    ExpectEveryPrefixRefused(Hex("00 1B 00 00"), [&] { return messages.MsgStoreCertificate(SmallWim(), WimForm::First, &status, &info); });
    ExpectEveryPrefixRefused(Hex("00 4E 00 03"), [&] { return messages.MsgGetCountOfCertificates(&status, &count); });
    ExpectEveryPrefixRefused(Hex("00 F0 13 06 02 00 00 00"), [&] { return messages.MsgGetServerISIVersion(version); });
}

TEST(WimVersionReplyCheck, TakesEitherAnswerOfTheExpectedRecord)
{
    TravMessage expected;
    expected.wResource = 0x71;
    expected.abyData[1] = 0xF0;
    expected.abyData[2] = 0x13;
    expected.abyData[3] = 0x14;
    TravMessage received;
    received.wResource = 0x71;
    received.wDataLength = 3;
    received.abyData[0] = 0x99;  // the UTID is not compared
    received.abyData[1] = 0xF0;
    for (const auto& [answer, taken] : {std::pair{0x13, true}, std::pair{0x14, true}, std::pair{0x01, false}, std::pair{0x12, false}}) {
        received.abyData[2] = static_cast<BYTE>(answer);
        EXPECT_EQ(WimVersionReplyCheck(&received, &expected), taken) << answer;
    }
    received.abyData[2] = 0x13;
    received.wResource = 0x27;
    EXPECT_FALSE(WimVersionReplyCheck(&received, &expected));
    received.wResource = 0x71;
    received.wDataLength = 2;
    EXPECT_FALSE(WimVersionReplyCheck(&received, &expected));
    EXPECT_FALSE(WimVersionReplyCheck(nullptr, &expected));
}

TEST_F(WtlsMessages, TheStoreAndReadFrames)
{
    server->Script({Hex("00 70 00 00")});
    ASSERT_EQ(messages.MsgStoreCertificate(SmallWtls(), nullptr, nullptr), 0) << messages.GetErrorText();
    EXPECT_EQ(Sent().at(0), Normal(kWtlsStore));
    EXPECT_EQ(server->RequestData()[0].size(), 31u);  // S: the content and fields and 20 bytes of numbers

    server->Script({kWtlsRead});
    CCertificate read;
    read.valueC = 9;
    BYTE status = 0;
    ASSERT_EQ(messages.MsgReadCertificate(4, &read, &status), 0) << messages.GetErrorText();
    CCertificate expected = SmallWtls();
    expected.field3.clear();  // no field 3 in a read, and value C 1
    EXPECT_EQ(read, expected);
    EXPECT_EQ(Sent().at(1), "75 00 04");
}

TEST_F(WtlsMessages, FragmentsAtTheBoundaryOfOneRequest)
{
    // S = 1001 with 500 content bytes: all of them first with zero lengths, then the lengths alone.
    CCertificate certificate = SmallWtls();
    certificate.field1.clear();
    certificate.field2.clear();
    certificate.field3.clear();
    certificate.field4.assign(481, 0x44);
    certificate.content.assign(500, 0x55);
    server->Script({Hex("00 70 00 21"), Hex("00 70 00 00")});
    ASSERT_EQ(messages.MsgStoreCertificate(certificate, nullptr, nullptr), 0) << messages.GetErrorText();
    const std::vector<Bytes> sent = server->RequestData();
    ASSERT_EQ(sent.size(), 2u);
    const auto length4 = [](const Bytes& request) { return request[16] << 8 | request[17]; };
    const auto fragment = [](const Bytes& request) { return request[18 + 481] << 8 | request[19 + 481]; };
    EXPECT_EQ(sent[0][3], 0);
    EXPECT_EQ(length4(sent[0]), 0);
    EXPECT_EQ(fragment(sent[0]), 500);
    EXPECT_EQ(sent[1][2], 0x21);
    EXPECT_EQ(sent[1][3], 1);
    EXPECT_EQ(length4(sent[1]), 481);
    EXPECT_EQ(fragment(sent[1]), 0);

    // S exactly 1000: one request.
    certificate.field4.assign(480, 0x44);
    server->Script({Hex("00 70 00 00")});
    ASSERT_EQ(messages.MsgStoreCertificate(certificate, nullptr, nullptr), 0);
    EXPECT_EQ(server->RequestData().size(), 3u);
    EXPECT_EQ(server->RequestData()[2].size(), 1000u);
}

TEST_F(WtlsMessages, FieldsThatLeaveNoRoomAndWrongTypesSendNothing)
{
    CCertificate certificate = SmallWtls();
    certificate.field1.clear();
    certificate.field2.clear();
    certificate.field3.clear();
    certificate.content.assign(3000, 0x55);
    // The fields and the 20 bytes of numbers at exactly 1000 still go, their last request without content.
    certificate.field4.assign(980, 0x44);
    server->Script({Hex("00 70 00 01"), Hex("00 70 00 02"), Hex("00 70 00 03"), Hex("00 70 00 04"), Hex("00 70 00 00")});
    ASSERT_EQ(messages.MsgStoreCertificate(certificate, nullptr, nullptr), 0) << messages.GetErrorText();
    const std::vector<Bytes> sent = server->RequestData();
    ASSERT_EQ(sent.size(), 5u);  // 900, 900, 900, 300, then the lengths alone
    EXPECT_EQ(sent[4].size(), 1000u);
    EXPECT_EQ(sent[4][3], 1);

    certificate.field4.assign(981, 0x44);
    EXPECT_EQ(messages.MsgStoreCertificate(certificate, nullptr, nullptr), TravStatus::InvalidKeyValue);
    EXPECT_STREQ(messages.GetErrorText(), "MsgStoreCertificate:fields of 981 bytes leave no room in a request of 1000 bytes;TRAV=0x8004200A|");
    for (BYTE type : {0, 5}) {
        CCertificate wrong = SmallWtls();
        wrong.valueB = type;
        EXPECT_EQ(messages.MsgStoreCertificate(wrong, nullptr, nullptr), VornStatus::InvalidParameter);
        EXPECT_STREQ(messages.GetErrorText(), "MsgStoreCertificate:Invalid type of certificate|");
    }
    EXPECT_EQ(server->RequestData().size(), 5u);
}

TEST_F(WtlsMessages, ReadChainsAndTheirTrails)
{
    Bytes first = kWtlsRead;
    first[3] = 0x44;  // context
    first[4] = 0;     // not last
    Bytes second = Hex("00 76 00 00 01 01 02 00 08 02 00 00 00 00 00 00 00 00 04 E0 E1 E2 E3");
    first[8] = 0x08;  // content length 8
    server->Script({first, second});
    CCertificate read;
    BYTE status = 0;
    ASSERT_EQ(messages.MsgReadCertificate(1, &read, &status), 0) << messages.GetErrorText();
    EXPECT_EQ(read.content, Hex("D0 D1 D2 D3 E0 E1 E2 E3"));
    EXPECT_EQ(read.field1, Hex("AA BB"));  // zero lengths keep what an earlier reply gave
    EXPECT_EQ(Sent(), (std::vector<std::string>{"75 00 01", "75 44 01"}));

    server->Script({first});  // then silence
    EXPECT_EQ(messages.MsgReadCertificate(1, &read, &status), olk::kTimeout);
    EXPECT_NE(std::string(messages.GetErrorText()).find("|MsgReadCertificate (Context != 0);TRAV=0x8400940B|"), std::string::npos)
        << messages.GetErrorText();
    EXPECT_EQ(read, CCertificate{});

    server->Script({Hex("00 76 08 00 00")});
    ASSERT_EQ(messages.MsgReadCertificate(9, &read, &status), 0);
    EXPECT_EQ(status, 8);
}

TEST_F(WtlsMessages, EveryPrefixOfEveryGoldenReplyIsRefused)
{
    CCertificate read;
    BYTE status = 0;
    ExpectEveryPrefixRefused(kWtlsRead, [&] { return messages.MsgReadCertificate(1, &read, &status); });
    ExpectEveryPrefixRefused(Hex("00 76 08"), [&] { return messages.MsgReadCertificate(1, &read, &status); });
    ExpectEveryPrefixRefused(Hex("00 70 00 00"), [&] { return messages.MsgStoreCertificate(SmallWtls(), &status, nullptr); });
}

TEST(CertificateChain, TheFragmentsOfAStore)
{
    using certificate_chain::Fragment;
    using certificate_chain::NextWimFragment;
    using certificate_chain::WtlsFragments;
    const auto wim = [](std::size_t header, std::size_t content) {
        std::vector<std::size_t> sizes;
        for (std::size_t left = content;;) {
            const Fragment fragment = NextWimFragment(header, left);
            sizes.push_back(fragment.size);
            left -= fragment.size;
            if (fragment.last)
                return sizes;
        }
    };
    EXPECT_EQ(wim(75, 0), (std::vector<std::size_t>{0}));
    EXPECT_EQ(wim(75 + 10, 2000), (std::vector<std::size_t>{900, 900, 200}));
    EXPECT_EQ(wim(98 + 255 + 255, 1000), (std::vector<std::size_t>{392, 392, 216}));
    EXPECT_EQ(wim(100, 900), (std::vector<std::size_t>{900}));  // exactly 1000 in one request
    EXPECT_EQ(wim(100, 901), (std::vector<std::size_t>{900, 1}));

    const auto wtls = [](std::size_t fields, std::size_t content) {
        std::vector<std::pair<std::size_t, bool>> plan;
        for (const Fragment& fragment : WtlsFragments(fields, content))
            plan.emplace_back(fragment.size, fragment.last);
        return plan;
    };
    using Plan = std::vector<std::pair<std::size_t, bool>>;
    EXPECT_EQ(wtls(480, 500), (Plan{{500, true}}));
    EXPECT_EQ(wtls(481, 500), (Plan{{500, false}, {0, true}}));
    EXPECT_EQ(wtls(10, 2000), (Plan{{900, false}, {900, false}, {200, true}}));
    EXPECT_EQ(wtls(980, 0), (Plan{{0, true}}));
    EXPECT_EQ(wtls(980, 5), (Plan{{5, false}, {0, true}}));
    EXPECT_EQ(wtls(981, 0), Plan{});
    EXPECT_EQ(wtls(0xFFFF + 3 * 0xFF, 0xFFFF), Plan{});
}

}  // namespace
