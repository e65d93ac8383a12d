// The simulated phone's Info server at the byte level: each request answered with the
// frame its layouts give, its version window, its refusals, and what it keeps.
#include <gtest/gtest.h>

#include "support/info_test_support.h"
#include "phone/phone.h"
#include "phone/servers/info.h"
#include "platform/clock.h"

namespace {

using namespace info_test;
using phone::InfoServer;
using phone::InfoState;

constexpr BYTE kTransaction = 0x21;

InfoState TestState()
{
    InfoState state;
    state.versions = {
        {0x6A, {}, "V1"},
        {0x72, {}, "022.301"},
        {0xA5, {2}, "HDD"},
        {0xA5, {1}, "UDA 1"},
        {0xA6, {3}, "R3"},
        {0x49, {1}, "0800"},
        {0x82, {1}},
        {0xAB, {}, "FW"},
        {0xAA, {1, 2, 3, 4, 5, 6}},
        {0xA1, {}, "IPDC"},
    };
    state.productTexts = {{10, "RM-424"}};
    state.productIds = {{11, {0x04, 0x21}}, {17, {0x00, 0xA4}}};
    InfoState::RatBands bands;
    bands.technologies = 3;
    bands.bands[0] = 0xF;
    bands.bands[1] = 0x80000001;
    state.ratBands = {bands};
    state.profile[1] = {0x00010001, 0x00050003};
    state.customerDefaults[1] = {0x00010000};
    return state;
}

class InfoServerTest : public ::testing::Test {
protected:
    InfoServerTest() { server = static_cast<InfoServer*>(&phone.AddServer(std::make_unique<InfoServer>(TestState()))); }

    // The one reply of the phone to a request of the host.
    Bytes Exchange(BYTE messageId, std::initializer_list<BYTE> body)
    {
        phone.Accept(phone::IsiRequest(InfoServer::kResource, kTransaction, messageId, body));
        std::optional<phone::Frame> reply = phone.Emit(0);
        EXPECT_TRUE(reply);
        EXPECT_FALSE(phone.Emit(0)) << "a second reply";
        return reply.value_or(Bytes{});
    }
    Bytes ReadVersions(DWORD mask)
    {
        return Exchange(0x07, {0x00, 0x00, BYTE(mask >> 24), BYTE(mask >> 16), BYTE(mask >> 8), BYTE(mask)});
    }

    platform::ScopedVirtualClock clock;
    phone::Phone phone;
    InfoServer* server = nullptr;
};

TEST_F(InfoServerTest, AnswersTheVersionKindsOfTheMaskInBitOrderAndTheStatesOrder)
{
    struct Case {
        const char* name;
        DWORD mask;
        Bytes reply;
    };
    const Case cases[] = {
        {"variant", 0x4, Hex("00 10 00 1B 00 0E 00 00 21 08, 00 01, 6A 08 00 03 56 31 00 00")},
        {"content package", 0x400, Hex("00 10 00 1B 00 12 00 00 21 08, 00 01, 72 0C 00 08 30 32 32 2E 33 30 31 00")},
        {"content versions by location", 0x40000,
         Hex("00 10 00 1B 00 1E 00 00 21 08, 00 02, A5 0C 00 02 04 48 44 44 00 00 00 00, A5 0C 00 01 06 55 44 41 20 31 00 00")},
        {"ROFS images", 0x80000, Hex("00 10 00 1B 00 12 00 00 21 08, 00 01, A6 0C 00 03 00 03 52 33 00 00 00 00")},
        {"mixed kinds", 0x01A10006,
         Hex("00 10 00 1B 00 4E 00 00 21 08, 00 06,"
             "49 0C 00 01 30 38 30 30 00 00 00 00,"                                        // fixed text
             "6A 08 00 03 56 31 00 00,"                                                    // counted text
             "82 04 00 01,"                                                                // one byte
             "A1 0C 00 05 49 50 44 43 00 00 00 00,"                                        // text and three fillers
             "AA 18 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 05 06 00 00 00 00,"    // padded to 24
             "AB 00 00 0C 00 03 46 57 00 00 00 00")},                                      // 16-bit length and count
        {"nothing held for the bit", 0x8, Hex("00 10 00 1B 00 06 00 00 21 08, 00 00")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadVersions(c.mask), c.reply) << c.name;
}

TEST_F(InfoServerTest, LeavesOutTheVersionKindsItsVersionDoesNotHaveAndRefusesFamiliesBeforeTheirVersion)
{
    server->SetVersion({8, 22});
    EXPECT_EQ(ReadVersions(0x10000), Hex("00 10 00 1B 00 06 00 00 21 08, 00 00"));  // 0x82 comes with 8.23

    server->SetVersion({5, 0});
    EXPECT_EQ(Exchange(0x2E, {0x00, 0x00}), Hex("00 10 00 1B 00 0A 00 00 21 F0 01 2E 00 00 00 00"));
    server->SetVersion({4, 16});
    EXPECT_EQ(Exchange(0x29, {0x01, 0x00}), Hex("00 10 00 1B 00 0A 00 00 21 F0 01 29 00 00 00 00"));
    server->SetVersion({4, 2});
    EXPECT_EQ(ReadVersions(0x4), Hex("00 10 00 1B 00 0A 00 00 21 F0 01 07 00 00 00 00"));
    server->SetVersion({4, 9});
    EXPECT_EQ(Exchange(0x15, {0x0A, 0x00}), Hex("00 10 00 1B 00 12 00 00 21 16, 00 01, 0A 0C 00 07 52 4D 2D 34 32 34 00 00"));
    EXPECT_EQ(Exchange(0x15, {0x0B, 0x00}), Hex("00 10 00 1B 00 06 00 00 21 16, 02 00"));  // USB ids come with 4.10
}

TEST_F(InfoServerTest, AnswersTheProductInformationItemAskedFor)
{
    EXPECT_EQ(Exchange(0x15, {0x0A, 0x00}), Hex("00 10 00 1B 00 12 00 00 21 16, 00 01, 0A 0C 00 07 52 4D 2D 34 32 34 00 00"));
    EXPECT_EQ(Exchange(0x15, {0x0B, 0x00}), Hex("00 10 00 1B 00 0E 00 00 21 16, 00 01, 0B 08 00 02 04 21 00 00"));
    EXPECT_EQ(Exchange(0x15, {0x11, 0x00}), Hex("00 10 00 1B 00 0E 00 00 21 16, 00 01, 11 08 00 02 00 A4 00 00"));
    EXPECT_EQ(Exchange(0x15, {0x05, 0x00}), Hex("00 10 00 1B 00 06 00 00 21 16, 02 00"));  // not held
    EXPECT_EQ(Exchange(0x15, {0x12, 0x00}), Hex("00 10 00 1B 00 06 00 00 21 16, 02 00"));  // no such item
    server->SetVersion({8, 16});
    EXPECT_EQ(Exchange(0x15, {0x11, 0x00}), Hex("00 10 00 1B 00 06 00 00 21 16, 02 00"));  // comes with 8.17
}

TEST_F(InfoServerTest, AnswersTheRatBandsAsBlocksOf136BytesWithA16BitId)
{
    EXPECT_EQ(Exchange(0x2E, {0x00, 0x00}),
              Hex("00 10 00 1B 00 8E 00 00 21 2F, 00 01, F0 00 88 00, 00 00 00 03, 00 00 00 0F, 80 00 00 01") + Zeros(30 * 4));
    server->State().ratBands.clear();
    EXPECT_EQ(Exchange(0x2E, {0x00, 0x00}), Hex("00 10 00 1B 00 06 00 00 21 2F, 00 00"));
}

TEST_F(InfoServerTest, ReadsWritesAndResetsTheProductProfile)
{
    const Bytes customer1 = Hex("74 00 00 10 01 00 00 02 00 01 00 01 00 05 00 03");
    EXPECT_EQ(Exchange(0x29, {0x01, 0x00}), Hex("00 10 00 1B 00 16 00 00 21 2A, 00 01") + customer1);
    EXPECT_EQ(Exchange(0x29, {0x02, 0x00}), Hex("00 10 00 1B 00 06 00 00 21 2A, 00 00"));
    // Blocks of the request name further customers.
    EXPECT_EQ(Exchange(0x29, {0x02, 0x01, 0x74, 0x00, 0x00, 0x08, 0x01, 0x00, 0x00, 0x00}),
              Hex("00 10 00 1B 00 16 00 00 21 2A, 00 01") + customer1);

    // A write replaces the features of the same index and adds the others.
    EXPECT_EQ(Exchange(0x2B, {0x00, 0x01, 0x74, 0x00, 0x00, 0x10, 0x01, 0x00, 0x00, 0x02, 0x00, 0x05, 0x00, 0x09, 0x00, 0x07, 0x00, 0x01}),
              Hex("00 10 00 1B 00 06 00 00 21 2C, 00 00"));
    EXPECT_EQ(server->State().profile.at(1), (std::vector<DWORD>{0x00010001, 0x00050009, 0x00070001}));

    EXPECT_EQ(Exchange(0x0F, {0x01}), Hex("00 10 00 1B 00 05 00 00 21 10 00"));
    EXPECT_EQ(server->State().profile.at(1), (std::vector<DWORD>{0x00010000}));
    EXPECT_EQ(Exchange(0x0F, {0x03}), Hex("00 10 00 1B 00 05 00 00 21 10 02"));  // no defaults for customer 3
}

TEST_F(InfoServerTest, AMalformedRequestIsRefusedWithTheFailureStatusAndChangesNothing)
{
    const std::vector<DWORD> before = server->State().profile.at(1);
    struct Case {
        const char* name;
        BYTE messageId;
        std::initializer_list<BYTE> body;
        Bytes reply;
    };
    const Case cases[] = {
        {"version read without its mask", 0x07, {0x00, 0x00}, Hex("00 10 00 1B 00 06 00 00 21 08, 01 00")},
        {"product information without its item", 0x15, {}, Hex("00 10 00 1B 00 06 00 00 21 16, 01 00")},
        {"profile read without its count", 0x29, {0x01}, Hex("00 10 00 1B 00 06 00 00 21 2A, 01 00")},
        {"write: a block's length beyond the frame", 0x2B,
         {0x00, 0x01, 0x74, 0x00, 0x00, 0x14, 0x01, 0x00, 0x00, 0x02, 0x00, 0x05, 0x00, 0x09, 0x00, 0x07, 0x00, 0x01},
         Hex("00 10 00 1B 00 06 00 00 21 2C, 00 01")},
        {"write: a length too short for its values", 0x2B,
         {0x00, 0x01, 0x74, 0x00, 0x00, 0x0C, 0x01, 0x00, 0x00, 0x02, 0x00, 0x05, 0x00, 0x09, 0x00, 0x07, 0x00, 0x01},
         Hex("00 10 00 1B 00 06 00 00 21 2C, 00 01")},
        {"write: a second block missing", 0x2B,
         {0x00, 0x02, 0x74, 0x00, 0x00, 0x0C, 0x01, 0x00, 0x00, 0x01, 0x00, 0x05, 0x00, 0x09},
         Hex("00 10 00 1B 00 06 00 00 21 2C, 00 01")},
        {"write: another block id", 0x2B, {0x00, 0x01, 0x75, 0x00, 0x00, 0x08, 0x01, 0x00, 0x00, 0x00},
         Hex("00 10 00 1B 00 06 00 00 21 2C, 00 01")},
        {"customer defaults without the customer", 0x0F, {}, Hex("00 10 00 1B 00 05 00 00 21 10 01")},
        {"unknown message", 0x33, {0x00, 0x00}, Hex("00 10 00 1B 00 0A 00 00 21 F0 01 33 00 00 00 00")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Exchange(c.messageId, c.body), c.reply) << c.name;
    EXPECT_EQ(server->State().profile.at(1), before);
}

TEST_F(InfoServerTest, AFamilysSetStatusIsAnsweredInPlaceOfItsData)
{
    InfoState::Statuses& statuses = server->State().statuses;
    statuses = {3, 4, 5, 6, 7, 8};
    EXPECT_EQ(ReadVersions(0x4), Hex("00 10 00 1B 00 06 00 00 21 08, 03 00"));
    EXPECT_EQ(Exchange(0x15, {0x0A, 0x00}), Hex("00 10 00 1B 00 06 00 00 21 16, 04 00"));
    EXPECT_EQ(Exchange(0x29, {0x01, 0x00}), Hex("00 10 00 1B 00 06 00 00 21 2A, 05 00"));
    EXPECT_EQ(Exchange(0x2B, {0x00, 0x00}), Hex("00 10 00 1B 00 06 00 00 21 2C, 00 06"));
    EXPECT_EQ(Exchange(0x0F, {0x01}), Hex("00 10 00 1B 00 05 00 00 21 10 07"));
    EXPECT_EQ(Exchange(0x2E, {0x00, 0x00}), Hex("00 10 00 1B 00 06 00 00 21 2F, 08 00"));
    EXPECT_EQ(server->State().profile.at(1), (std::vector<DWORD>{0x00010001, 0x00050003}));
}

TEST_F(InfoServerTest, AVersionTextTooLongForItsBlockFailsTheReadInsteadOfBreakingTheFrame)
{
    server->State().versions = {{0x6A, {}, std::string(248, 'x')}, {0x49, {1}, "08000"}};
    EXPECT_EQ(ReadVersions(0x4), Hex("00 10 00 1B 00 06 00 00 21 08, 01 00"));
    EXPECT_EQ(ReadVersions(0x2), Hex("00 10 00 1B 00 06 00 00 21 08, 01 00"));
    server->State().versions = {{0x6A, {}, std::string(247, 'x')}, {0x82, {0x100}}};
    EXPECT_EQ(ReadVersions(0x4).size(), 12u + 252u);
    EXPECT_EQ(ReadVersions(0x10000), Hex("00 10 00 1B 00 06 00 00 21 08, 01 00"));  // a number too wide
}

TEST_F(InfoServerTest, TheDemoStateAnswersWhatTheItemsAsk)
{
    server->State() = phone::DemoInfoState();
    for (DWORD mask : {0x4u, 0x400u, 0x40000u, 0x80000u}) {
        const Bytes reply = ReadVersions(mask);
        ASSERT_GT(reply.size(), 12u);
        EXPECT_EQ(reply[10], 0x00) << mask;
        EXPECT_GT(reply[11], 0x00) << mask;
    }
    EXPECT_EQ(ReadVersions(0xFFFFFFFF)[10], 0x00);
    EXPECT_EQ(Exchange(0x15, {0x0A, 0x00})[10], 0x00);
    EXPECT_EQ(Exchange(0x2E, {0x00, 0x00})[11], 0x01);
    EXPECT_EQ(Exchange(0x29, {0x01, 0x00})[11], 0x01);
    EXPECT_EQ(Exchange(0x0F, {0x01}), Hex("00 10 00 1B 00 05 00 00 21 10 00"));
}

}  // namespace
