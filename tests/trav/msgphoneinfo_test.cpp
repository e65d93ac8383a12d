// The info server's TRAV messages and the name query: each request's frame, each reply's
// reading, the bounds of what a reply may hold, and every prefix of every golden reply refused.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "kxapi/olk.h"
#include "support/serverapi_golden.h"
#include "trav/msgphoneinfo.h"
#include "trav/msgphonet.h"
#include "support/trav_phone.h"

namespace {

using namespace trav_test;

std::string HexText(const Bytes& bytes) { return isi_test::ToHex(bytes); }

// The messages, with the record of the last reply in view.
class CReadablePhoneInfo final : public CMsgPhoneInfo {
public:
    CReadablePhoneInfo() : CMsgBase(nullptr), CMsgPhoneInfo(nullptr) {}
    const TravMessage* LastReply() const { return m_pResponseTravMsg; }
};

class PhoneInfoMessages : public TravPhone {
protected:
    PhoneInfoMessages() : TravPhone(CMsgPhoneInfo::kResource) { EXPECT_EQ(info.SetIKvtConnection(Kvt()), 0); }

    // The data of each request, from the message id on (the UTID left out).
    std::vector<std::string> Sent() const
    {
        std::vector<std::string> sent;
        for (const Bytes& data : server->RequestData())
            sent.push_back(HexText(Bytes(data.begin() + 1, data.end())));
        return sent;
    }

    CReadablePhoneInfo info;
    BYTE status = 0xFF;
};

// The golden replies, from the UTID (which the phone's router fills in) on.
const Bytes kVersionReply = Hex("00 08 00 03 48 0C 00 05 56 32 31 2E 30 00 00 00 64 0C 00 04 00 05 30 35 30 31 00 00 "
                                "A2 08 00 00 01 02 03 04");
const Bytes kProductInfoReply = Hex("00 0C 00 04 4E 0C 00 08 30 35 32 31 35 34 34 00 53 0C 01 03 00 00 00 02 00 01 00 00 "
                                    "5E 04 02 00 4D 10 00 0A 41 31 42 32 43 33 44 34 45 00 00 00");
const Bytes kSpecificReply = Hex("00 0C 00 01 53 0C 01 03 00 00 00 02 00 01 00 00");
const Bytes kSerialReply = Hex("00 01 00 01 41 14 00 0F 33 35 34 38 36 39 30 31 30 31 32 33 34 35 38 00");
const Bytes kCustomerReply = Hex("00 03 00 02 47 08 01 02 01 01 02 01 47 08 02 01 03 05 00 00");
const Bytes kDataReply = Hex("00 2A 00 01 74 00 00 10 01 00 00 02 00 01 00 01 00 20 00 07");
const Bytes kServerInfoReply = Hex("00 F0 03 03 00 0C 01 00 00 07 50 4E 5F 49 4E 46 4F");
const Bytes kIsiVersionReply = Hex("00 F0 13 08 17 00 00 00");
const Bytes kDefaultsReply = Hex("00 10 00");
const Bytes kWriteReply = Hex("00 05 00 00");

TEST_F(PhoneInfoMessages, TheRequestFrames)
{
    server->Script({Hex("00 01 02"), kVersionReply, Hex("00 0A 00 00"), kProductInfoReply, Hex("00 0E 00 00"), kSpecificReply,
                    kCustomerReply, kCustomerReply, kWriteReply, kDataReply, kDataReply, Hex("00 2C 00 00"), kDefaultsReply,
                    kServerInfoReply, kIsiVersionReply});
    char text[64] = {};
    WORD length = sizeof text;
    ASSERT_EQ(info.MsgInfoSerNumRead(1, text, &length, &status), 0) << info.GetErrorText();
    length = sizeof text;
    ASSERT_EQ(info.MsgInfoVerRead(0x0001, 0x00000004, text, &length, &status, 0), 0) << info.GetErrorText();
    ASSERT_EQ(info.MsgInfoVerWrite(6, "0800\0" "0501", 9, &status), 0) << info.GetErrorText();
    length = sizeof text;
    ASSERT_EQ(info.MsgInfoProdInfoRead(0x0003, text, &length, &status), 0) << info.GetErrorText();
    const char codes[] = "A1B2C3D4E\0" "7\0" "\x78\x56\x34\x12";
    ASSERT_EQ(info.MsgInfoProdInfoWrite(0x241, codes, sizeof codes - 1, &status), 0) << info.GetErrorText();
    BYTE a = 0, c = 0, d = 0;
    DWORD b = 0;
    ASSERT_EQ(info.MsgInfoProductSpecificDataRead(&a, &b, &c, &d, &status), 0) << info.GetErrorText();
    WORD features[8] = {1, 2, 3};
    WORD values[8] = {0, 0, 0};
    BYTE customer = 2;
    length = 3;
    ASSERT_EQ(info.MsgInfoProdProfileRead(&customer, features, values, &length, &status), 0) << info.GetErrorText();
    customer = 0;
    length = 8;
    BYTE subBlocks = 0;
    ASSERT_EQ(info.MsgInfoProdProfileRead2(&customer, features, values, &length, &status, 1, &subBlocks), 0);
    const WORD written[] = {0x101, 0x102, 0x103};
    const WORD writtenValues[] = {0x1FF, 0x200, 0x201};
    ASSERT_EQ(info.MsgInfoProdProfileWrite(3, written, writtenValues, 0x103, &status), 0) << info.GetErrorText();
    WORD* allFeatures = nullptr;
    WORD* allValues = nullptr;
    length = 0;
    ASSERT_EQ(info.MsgInfoProdProfileDataRead(&allFeatures, &allValues, &length, &status), 0) << info.GetErrorText();
    delete[] allFeatures;
    delete[] allValues;
    WORD listed[] = {5, 32};
    WORD listedValues[] = {0, 0};
    WORD* listedSlot = listed;
    WORD* listedValueSlot = listedValues;
    length = 2;
    ASSERT_EQ(info.MsgInfoProdProfileDataRead(&listedSlot, &listedValueSlot, &length, &status), 0) << info.GetErrorText();
    const WORD dataFeatures[] = {2, 0xFFFF};
    const WORD dataValues[] = {0xFFFF, 1};
    ASSERT_EQ(info.MsgInfoProdProfileDataWrite(dataFeatures, dataValues, 2, &status), 0) << info.GetErrorText();
    ASSERT_EQ(info.MsgInfoPPCustomerDefaults(3, &status), 0) << info.GetErrorText();
    BYTE version[6] = {};
    char name[16] = {};
    ASSERT_EQ(info.MsgGetServerInfo(0x1B, &version[0], &version[1], &version[2], &version[3], &version[4], &version[5], name,
                                    sizeof name),
              0)
        << info.GetErrorText();
    ASSERT_EQ(info.MsgGetServerIsiInfo(0x1B, &version[0], &version[1]), 0) << info.GetErrorText();

    const std::vector<std::string> expected = {
        "00 01 00 00 00",                      // serial number: the type and three zeros, data length 6
        "07 00 01 00 00 00 04",                // version read: target, flags
        "09 00 02 49 0C 00 05 30 38 30 30 00 00 00 00 4A 0C 00 05 30 35 30 31 00 00 00 00",
        "0B 00 03",                            // product information read: the target
        "0D 00 03 4D 10 00 0A 41 31 42 32 43 33 44 34 45 00 00 00 5E 04 07 00 67 08 00 00 12 34 56 78",
        "0B 00 40",                            // product-specific data
        "02 00 01 47 0C 02 03 01 00 02 00 03 00 00 00",  // three pairs: two zeros after them
        "02 01 01 47 04 00 00",                // every pair of the customer form
        "04 00 01 47 0C 03 03 01 FF 02 00 03 01 00 00",  // the low bytes of numbers and values
        "29 01 00",                            // the data form, every pair
        "29 00 01 74 00 00 10 01 00 00 02 00 05 00 00 00 20 00 00",
        "2B 00 01 74 00 00 10 01 00 00 02 00 02 FF FF FF FF 00 01",
        "0F 03",                               // customer defaults, data length 3
        "F0 02 00",                            // server information
        "F0 12 00",                            // ISI version
    };
    EXPECT_EQ(Sent(), expected);
    for (const phone::Frame& frame : server->Requests())
        EXPECT_EQ(HexText(Bytes(frame.begin(), frame.begin() + 4)), "00 00 10 1B");
}

TEST_F(PhoneInfoMessages, TheRepliesRead)
{
    char text[64];
    WORD length = sizeof text;
    server->Script({kVersionReply});
    ASSERT_EQ(info.MsgInfoVerRead(1, 0xFFFF, text, &length, &status, 0), 0) << info.GetErrorText();
    EXPECT_EQ(status, 0);
    // The typed sub-block of type 4 reads as the PCI version, from its byte 6.
    EXPECT_EQ(std::string(text, length), std::string("V21.0\0" "0501\0" "1.2.3.4", 18));
    server->Script({kVersionReply});
    length = sizeof text;
    ASSERT_EQ(info.MsgInfoVerRead(1, 0xFFFF, text, &length, &status, '|'), 0);
    EXPECT_EQ(std::string(text), "V21.0|0501|1.2.3.4");

    server->Script({kProductInfoReply});
    length = sizeof text;
    ASSERT_EQ(info.MsgInfoProdInfoRead(0x3FF, text, &length, &status), 0) << info.GetErrorText();
    EXPECT_EQ(std::string(text, length + 1), std::string("A1B2C3D4E\0" "0521544\0" "1 3 2 0 1\0" "2\0" "\0", 31));

    server->Script({kSpecificReply});
    BYTE a = 0, c = 0xFF, d = 0;
    DWORD b = 0;
    ASSERT_EQ(info.MsgInfoProductSpecificDataRead(&a, &b, &c, &d, &status), 0);
    EXPECT_EQ((std::vector<DWORD>{a, b, c, d}), (std::vector<DWORD>{3, 2, 0, 1}));

    server->Script({kSerialReply});
    length = sizeof text;
    ASSERT_EQ(info.MsgInfoSerNumRead(1, text, &length, &status), 0);
    EXPECT_EQ(std::string(text), "354869010123458");
    EXPECT_EQ(length, 15);

    server->Script({kCustomerReply});
    WORD features[4] = {};
    WORD values[4] = {};
    BYTE customer = 0, subBlocks = 0;
    length = 4;
    ASSERT_EQ(info.MsgInfoProdProfileRead2(&customer, features, values, &length, &status, 1, &subBlocks), 0);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(customer, 1);
    EXPECT_EQ(subBlocks, 2);
    EXPECT_EQ((std::vector<WORD>(features, features + 3)), (std::vector<WORD>{1, 2, 3}));
    EXPECT_EQ((std::vector<WORD>(values, values + 3)), (std::vector<WORD>{1, 1, 5}));
    // The reply just read, sub-block by sub-block.
    const BYTE* featureBytes = nullptr;
    const BYTE* valueBytes = nullptr;
    BYTE pairs = 0, step = 0;
    ASSERT_EQ(info.MsgGetProductProfileSubblockData(2, info.LastReply(), &customer, &featureBytes, &valueBytes, &pairs, &step), 0);
    EXPECT_EQ((std::vector<int>{customer, pairs, step, featureBytes[0], valueBytes[0]}), (std::vector<int>{2, 1, 2, 3, 5}));

    server->Script({kDataReply});
    WORD* allFeatures = nullptr;
    WORD* allValues = nullptr;
    length = 0;
    ASSERT_EQ(info.MsgInfoProdProfileDataRead(&allFeatures, &allValues, &length, &status), 0);
    ASSERT_EQ(length, 2);
    EXPECT_EQ((std::vector<WORD>{allFeatures[0], allValues[0], allFeatures[1], allValues[1]}), (std::vector<WORD>{1, 1, 32, 7}));
    delete[] allFeatures;
    delete[] allValues;

    server->Script({kServerInfoReply, kIsiVersionReply});
    BYTE version[6] = {};
    char name[8] = {};
    ASSERT_EQ(info.MsgGetServerInfo(0x1B, &version[0], &version[1], &version[2], &version[3], &version[4], &version[5], name,
                                    sizeof name),
              0);
    EXPECT_EQ((std::vector<int>(version, version + 6)), (std::vector<int>{3, 0, 12, 0, 0, 1}));  // bytes 8, 7, 6 last
    EXPECT_STREQ(name, "PN_INFO");
    ASSERT_EQ(info.MsgGetServerIsiInfo(0x1B, &version[0], &version[1]), 0);
    EXPECT_EQ((std::vector<int>{version[0], version[1]}), (std::vector<int>{8, 23}));
}

TEST_F(PhoneInfoMessages, TheCommonReplyOfARequestNotIdentifiedEndsTheExchangeWithStatusOne)
{
    server->Script({Hex("00 F0 01 07 00 00 00 00")});
    char text[8] = "x";
    WORD length = sizeof text;
    EXPECT_EQ(info.MsgInfoVerRead(1, 4, text, &length, &status, 0), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(length, 0);
    EXPECT_STREQ(text, "");
    // The common requests need their own reply.
    server->Script({Hex("00 F0 01 F0 00 02 00 00"), Hex("00 F0 01 F0 00 12 00 00")});
    BYTE v[6] = {};
    char name[8] = {};
    EXPECT_EQ(info.MsgGetServerInfo(0x1B, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], name, sizeof name), TravStatus::NoMessage);
    EXPECT_EQ(info.MsgGetServerIsiInfo(0x1B, &v[0], &v[1]), TravStatus::NoMessage);
}

TEST_F(PhoneInfoMessages, TheCustomerFormSplitsItsPairsIntoSubBlocksOfAHundred)
{
    std::vector<WORD> features(150), values(150);
    for (WORD i = 0; i < 150; ++i) {
        features[i] = i;
        values[i] = static_cast<WORD>(i + 1);
    }
    server->Script({kWriteReply});
    ASSERT_EQ(info.MsgInfoProdProfileWrite(4, features.data(), values.data(), 150, &status), 0);
    const Bytes sent = server->RequestData().at(0);
    ASSERT_EQ(sent.size(), 4u + 204 + 104);
    EXPECT_EQ(sent[3], 2);                                         // two sub-blocks
    EXPECT_EQ(HexText(Bytes(sent.begin() + 4, sent.begin() + 8)), "47 CC 04 64");  // 100 pairs, length 204
    EXPECT_EQ(HexText(Bytes(sent.begin() + 208, sent.begin() + 214)), "47 68 04 32 64 65");  // 50 pairs, length 104

    // The low byte of the count: 256 pairs write none.
    server->Script({kWriteReply});
    ASSERT_EQ(info.MsgInfoProdProfileWrite(4, features.data(), values.data(), 0x100, &status), 0);
    EXPECT_EQ(HexText(server->RequestData().at(1)).substr(3), "04 00 00");
}

TEST_F(PhoneInfoMessages, BadArgumentsAreRefusedWithTheirTextsAndSendNothing)
{
    char text[32] = {};
    WORD length = sizeof text;
    WORD features[4] = {};
    WORD values[4] = {};
    WORD* slot = nullptr;
    BYTE customer = 0;
    struct Case {
        const char* text;
        std::function<LONG()> call;
    };
    const Case cases[] = {
        {"MsgInfoVerRead;MSG=0x8004200a|", [&] { return info.MsgInfoVerRead(1, 1, nullptr, &length, &status, 0); }},
        {"MsgInfoVerWrite NULL parameter;MSG=0x8004200a|", [&] { return info.MsgInfoVerWrite(2, nullptr, 5, &status); }},
        {"MsgInfoVerWrite - HW version must be 4 digits;MSG=0x8004200a|", [&] { return info.MsgInfoVerWrite(2, "080", 4, &status); }},
        {"MsgInfoVerWrite - PCI version must be 4 digits;MSG=0x8004200a|", [&] { return info.MsgInfoVerWrite(4, "08000", 6, &status); }},
        {"MsgInfoVerWrite - string too short;MSG=0x8004200a|", [&] { return info.MsgInfoVerWrite(6, "0800\0" "05", 7, &status); }},
        {"MsgInfoProdInfoRead;MSG=0x8004200a|", [&] { return info.MsgInfoProdInfoRead(1, text, nullptr, &status); }},
        {"MsgInfoProdInfoWrite NULL pointer;MSG=0x8004200a|", [&] { return info.MsgInfoProdInfoWrite(1, nullptr, 1, &status); }},
        {"MsgInfoProdInfoWrite - no blocks to write|MSG=0x8004200a|", [&] { return info.MsgInfoProdInfoWrite(0x400, "x", 1, &status); }},
        {"MsgInfoProdInfoWrite - wrong flash code len|MSG=0x8004200a|", [&] { return info.MsgInfoProdInfoWrite(0x10, "F045", 5, &status); }},
        {"MsgInfoProdInfoWrite - wrong production SN len|MSG=0x8004200a|", [&] { return info.MsgInfoProdInfoWrite(0x80, "123", 4, &status); }},
        {"MsgInfoProdInfoWrite - wrong product code len|MSG=0x8004200a|", [&] { return info.MsgInfoProdInfoWrite(2, "123", 4, &status); }},
        {"MsgInfoProdInfoWrite - not a number 0 to 255 for block ^|MSG=0x8004200a|",
         [&] { return info.MsgInfoProdInfoWrite(0x200, "256", 4, &status); }},
        {"MsgInfoProdInfoWrite - too short buffer|MSG=0x80042003|",
         [&] { return info.MsgInfoProdInfoWrite(0x03, "A1B2C3D4E", 9, &status); }},
        {"MsgInfoProdInfoWrite - too short buffer|MSG=0x80042003|", [&] { return info.MsgInfoProdInfoWrite(0x40, "123", 3, &status); }},
        {"MsgInfoProductSpecificDataRead, NULL pointer;TRAV=0x8004200a|",
         [&] { return info.MsgInfoProductSpecificDataRead(nullptr, nullptr, nullptr, nullptr, &status); }},
        {"MsgInfoSerNumRead;MSG=0x8004200a|", [&] { return info.MsgInfoSerNumRead(1, text, &length, nullptr); }},
        {"MsgInfoProdProfileRead;MSG=0x8004200a|", [&] { return info.MsgInfoProdProfileRead(&customer, nullptr, values, &length, &status); }},
        {"MsgInfoProdProfileRead2;MSG=0x8004200a|",
         [&] { return info.MsgInfoProdProfileRead2(&customer, features, values, &length, &status, 2, &customer); }},
        {"MsgInfoProdProfileWrite;MSG=0x8004200a|", [&] { return info.MsgInfoProdProfileWrite(1, features, nullptr, 1, &status); }},
        {"MsgInfoProdProfileDataRead;MSG=0x8004200a|", [&] { return info.MsgInfoProdProfileDataRead(&slot, &slot, nullptr, &status); }},
        {"MsgInfoProdProfileDataWrite;MSG=0x8004200a|", [&] { return info.MsgInfoProdProfileDataWrite(nullptr, values, 1, &status); }},
        {"MsgInfoPPCustomerDefaults NULL pointer;MSG=0x8004200a|", [&] { return info.MsgInfoPPCustomerDefaults(1, nullptr); }},
        {"MsgGetServerIsiInfo NULL pointer;MSG=0x8004200a|", [&] { return info.MsgGetServerIsiInfo(0x1B, nullptr, &customer); }},
    };
    for (const Case& c : cases) {
        length = sizeof text;
        const LONG result = c.call();
        EXPECT_EQ(result, std::string(c.text).find("80042003") != std::string::npos ? TravStatus::TooShortBuffer
                                                                                     : TravStatus::InvalidKeyValue)
            << c.text;
        EXPECT_STREQ(info.GetErrorText(), c.text);
    }
    EXPECT_TRUE(server->Requests().empty());
}

TEST_F(PhoneInfoMessages, TheProductInformationWriteTakesEachBlockFromTheCurrentPosition)
{
    // '^' takes its whole number text; 'g' the four bytes after it, not the first four of the data.
    const char data[] = "0521544\0" "12\0" "\x01\x02\x03\x04";
    server->Script({Hex("00 0E 00 00")});
    ASSERT_EQ(info.MsgInfoProdInfoWrite(0x242, data, sizeof data - 1, &status), 0) << info.GetErrorText();
    EXPECT_EQ(Sent().at(0), "0D 00 03 4E 0C 00 08 30 35 32 31 35 34 34 00 5E 04 0C 00 67 08 00 00 04 03 02 01");
    // The free text takes its length, padded: 5 + 2 characters, 8 bytes.
    server->Script({Hex("00 0E 00 00")});
    ASSERT_EQ(info.MsgInfoProdInfoWrite(0x100, "ab", 3, &status), 0);
    EXPECT_EQ(Sent().at(1), "0D 00 01 5C 08 00 03 61 62 00 00");
}

TEST_F(PhoneInfoMessages, WhatAReplyHoldsBeyondTheRoomForItIsARefusalNotAnOverrun)
{
    // 26 texts and 4 numbers: 25 and 3 are listed, and the read says so.
    Bytes reply = Hex("00 08 00 1E");
    for (int i = 0; i < 26; ++i) {
        const Bytes block = Hex("48 08 00 02 41 00 00 00");
        reply.insert(reply.end(), block.begin(), block.end());
        reply[reply.size() - 4] = static_cast<BYTE>('A' + i);
    }
    for (int i = 0; i < 4; ++i) {
        const Bytes block = Hex("A3 08 00 00 01 01 01 01");
        reply.insert(reply.end(), block.begin(), block.end());
    }
    std::vector<char> text(512, 'x');
    WORD length = static_cast<WORD>(text.size());
    server->Script({reply});
    EXPECT_EQ(info.MsgInfoVerRead(1, 1, text.data(), &length, &status, ' '), TravStatus::TooShortBuffer);
    EXPECT_EQ(std::string(text.data()), "A B C D E F G H I J K L M N O P Q R S T U V W X Y 1.1.1.1 1.1.1.1 1.1.1.1");
    EXPECT_STREQ(info.GetErrorText(), "MsgInfoVerRead;MSG=0x80042003, more than 25 version texts or 3 numeric items|");

    // Items that do not fit the buffer are left out.
    server->Script({kVersionReply});
    length = 8;
    EXPECT_EQ(info.MsgInfoVerRead(1, 1, text.data(), &length, &status, 0), TravStatus::TooShortBuffer);
    EXPECT_EQ(std::string(text.data()), "V21.0");
    EXPECT_EQ(length, 5);

    // A serial number as long as the buffer is cut to the buffer less its terminator.
    server->Script({kSerialReply});
    length = 15;
    EXPECT_EQ(info.MsgInfoSerNumRead(1, text.data(), &length, &status), TravStatus::TooShortBuffer);
    EXPECT_STREQ(text.data(), "35486901012345");
    EXPECT_EQ(length, 14);

    // The fixed forms need their characters and a terminator.
    const std::pair<Bytes, std::string> fixed[] = {
        {Hex("00 01 00 01 61 0C 00 00 12 34 56 78 9A BC DE 00"), "123456789ABCDE"},
        {Hex("00 01 00 01 62 14 00 00 30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 00"), "0123456789ABCDE"},
        {Hex("00 01 00 01 80 18 00 00 03 05 04 08 06 09 00 01 00 01 02 03 04 05 08 00 00 00 00 07"), "35486901012345800007"},
    };
    for (const auto& [serial, expected] : fixed) {
        server->Script({serial, serial});
        length = static_cast<WORD>(expected.size());
        EXPECT_EQ(info.MsgInfoSerNumRead(3, text.data(), &length, &status), TravStatus::TooShortBuffer) << expected;
        length = static_cast<WORD>(expected.size() + 1);
        ASSERT_EQ(info.MsgInfoSerNumRead(3, text.data(), &length, &status), 0) << expected;
        EXPECT_EQ(std::string(text.data()), expected);
        EXPECT_EQ(length, expected.size());
    }
    server->Script({Hex("00 01 00 01 80 18 00 00 03 05 04 08 06 09 00 01 00 01 02 03 04 05 08 00 00 00 0A 07")});
    length = 64;
    EXPECT_EQ(info.MsgInfoSerNumRead(3, text.data(), &length, &status), TravStatus::NoMessage);  // 10 is no digit

    // The customer form's pairs beyond the caller's room.
    server->Script({kCustomerReply});
    WORD features[2] = {}, values[2] = {};
    BYTE customer = 0, blocks = 0;
    length = 2;
    EXPECT_EQ(info.MsgInfoProdProfileRead2(&customer, features, values, &length, &status, 1, &blocks), TravStatus::TooShortBuffer);
    EXPECT_STREQ(info.GetErrorText(), "MsgInfoProdProfileRead2;MSG=0x80042003, Error, buffer to short|");

    // A listing too long for one request is refused before anything is sent.
    std::vector<WORD> many(16300);
    length = static_cast<WORD>(many.size());
    const std::size_t sent = server->Requests().size();
    EXPECT_EQ(info.MsgInfoProdProfileRead(&customer, many.data(), many.data(), &length, &status), TravStatus::InvalidKeyValue);
    EXPECT_EQ(server->Requests().size(), sent);
}

TEST_F(PhoneInfoMessages, TheCustomerSubBlockOfAReplyIsCheckedForItsIdAndCustomer)
{
    const BYTE* featureBytes = nullptr;
    const BYTE* valueBytes = nullptr;
    BYTE customer = 0xFF, pairs = 0, step = 0;
    auto subBlock = [&](const Bytes& reply, BYTE index) {
        server->Script({reply});
        WORD features[8], values[8];
        WORD length = 8;
        BYTE blocks = 0, listed = 0;
        info.MsgInfoProdProfileRead2(&listed, features, values, &length, &status, 1, &blocks);
        return info.MsgGetProductProfileSubblockData(index, info.LastReply(), &customer, &featureBytes, &valueBytes, &pairs, &step);
    };
    EXPECT_EQ(subBlock(Hex("00 03 00 01 47 06 00 01 07 09"), 0), 0);  // index 0 counts as 1; customer 0 is one
    EXPECT_EQ((std::vector<int>{customer, pairs, featureBytes[0], valueBytes[0]}), (std::vector<int>{0, 1, 7, 9}));
    EXPECT_EQ(subBlock(Hex("00 03 00 01 47 06 0B 01 07 09"), 1), TravStatus::NoMessage);
    EXPECT_STREQ(info.GetErrorText(), "MsgGetProductProfileSubblockData;MSG=0x80042006, Wrong customer ID in Product Profile range (1..10)|");
    EXPECT_EQ(subBlock(Hex("00 03 00 01 47 06 00 01 07 09"), 2), TravStatus::InvalidKeyValue);
    EXPECT_STREQ(info.GetErrorText(), "MsgGetProductProfileSubblockData;MSG=0x8004200A, The subblock requested doesn't exists|");
}

TEST_F(PhoneInfoMessages, EveryPrefixOfEveryGoldenReplyIsRefused)
{
    char text[64];
    WORD length = 0;
    WORD features[8] = {};
    WORD values[8] = {};
    WORD* allFeatures = nullptr;
    WORD* allValues = nullptr;
    BYTE customer = 0, blocks = 0, a = 0, c = 0, d = 0;
    DWORD b = 0;
    BYTE v[6] = {};
    char name[16];
    struct Golden {
        Bytes reply;
        std::function<LONG()> call;
        std::set<std::size_t> decodesAt = {};  // prefixes that are whole replies: only fillers cut off
    };
    const Golden goldens[] = {
        {kVersionReply, [&] { return length = sizeof text, info.MsgInfoVerRead(1, 1, text, &length, &status, 0); }},
        {kProductInfoReply, [&] { return length = sizeof text, info.MsgInfoProdInfoRead(1, text, &length, &status); }},
        {kSpecificReply, [&] { return info.MsgInfoProductSpecificDataRead(&a, &b, &c, &d, &status); }},
        {kSerialReply, [&] { return length = sizeof text, info.MsgInfoSerNumRead(1, text, &length, &status); }},
        {kCustomerReply,
         [&] { return length = 8, info.MsgInfoProdProfileRead2(&customer, features, values, &length, &status, 1, &blocks); }},
        {kDataReply,
         [&] {
             const LONG result = (length = 0, info.MsgInfoProdProfileDataRead(&allFeatures, &allValues, &length, &status));
             delete[] allFeatures;
             delete[] allValues;
             allFeatures = allValues = nullptr;
             return result;
         }},
        {kServerInfoReply, [&] { return info.MsgGetServerInfo(0x1B, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], name, sizeof name); }},
        {kIsiVersionReply, [&] { return info.MsgGetServerIsiInfo(0x1B, &v[0], &v[1]); }, {5, 6, 7}},
        {kDefaultsReply, [&] { return info.MsgInfoPPCustomerDefaults(1, &status); }},
        {kWriteReply, [&] { return info.MsgInfoProdProfileWrite(1, features, values, 1, &status); }, {3}},
        {Hex("00 2C 00 00"), [&] { return info.MsgInfoProdProfileDataWrite(features, values, 1, &status); }},
    };
    for (const Golden& golden : goldens) {
        SCOPED_TRACE(HexText(golden.reply));
        for (std::size_t size = 0; size < golden.reply.size(); ++size) {
            server->Script({Bytes(golden.reply.begin(), golden.reply.begin() + static_cast<std::ptrdiff_t>(size))});
            if (golden.decodesAt.count(size))
                EXPECT_EQ(golden.call(), 0) << "prefix " << size;
            else
                EXPECT_LT(golden.call(), 0) << "prefix " << size;
        }
        server->Script({golden.reply});
        EXPECT_EQ(golden.call(), 0) << info.GetErrorText();
    }
}

// ---- the name query

class NameQuery : public TravPhone {
protected:
    NameQuery() : TravPhone(CMsgPhoNet::kResource) { EXPECT_EQ(names.SetIKvtConnection(Kvt()), 0); }
    CMsgPhoNet names{nullptr};
};

TEST_F(NameQuery, TheQueryFrameAndItsReply)
{
    const Bytes reply = Hex("00 02 00 01 00 01 00 00 00 00 00 3F 00 00 00 00");
    server->Script({reply});
    WORD result = 0;
    ASSERT_EQ(names.MsgQueryName(0x3F, 0xFFFFFFFF, &result), 0) << names.GetErrorText();
    EXPECT_EQ(result, 1);
    const Bytes sent = server->RequestData().at(0);
    EXPECT_EQ(HexText(Bytes(sent.begin() + 1, sent.end())), "01 00 00 00 00 00 3F FF FF FF FF");
    const phone::Frame frame = server->Requests().at(0);
    EXPECT_EQ(HexText(Bytes(frame.begin(), frame.begin() + 4)), "00 00 10 DB");

    for (std::size_t size = 0; size < reply.size(); ++size) {
        server->Script({Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(size))});
        if (size >= 4)
            EXPECT_EQ(names.MsgQueryName(0x3F, 0xFFFFFFFF, &result), 0) << size;  // the value is all it reads
        else
            EXPECT_LT(names.MsgQueryName(0x3F, 0xFFFFFFFF, &result), 0) << size;
    }

    EXPECT_EQ(names.MsgQueryName(0x3F, 0xFFFFFFFF, nullptr), E_POINTER);
    EXPECT_STREQ(names.GetErrorText(), "MsgQueryName:NULL parameter|");
    router->InjectFault(phone::Fault::Silence());
    EXPECT_EQ(names.MsgQueryName(0x3F, 0xFFFFFFFF, &result), olk::kTimeout);
    EXPECT_EQ(names.GetErrorCode(), olk::kTimeout);
    EXPECT_TRUE(std::string(names.GetErrorText()).ends_with("MsgQueryName;Send error TRAV=0x8400940B|")) << names.GetErrorText();
}

}  // namespace
