// The simulated phone's Info server in its TRAV forms and its name service, at the byte
// level, and their state in the phone profile.
#include <gtest/gtest.h>

#include "phone/phone.h"
#include "phone/profile.h"
#include "phone/servers/info.h"
#include "phone/servers/name_service.h"
#include "platform/clock.h"
#include "support/serverapi_golden.h"

namespace {

using isi_test::Bytes;
using isi_test::Hex;
using phone::InfoServer;
using phone::InfoState;

constexpr BYTE kTransaction = 0x21;

std::string Formatted(const phone::Profile& profile)
{
    std::string text;
    std::string error;
    EXPECT_TRUE(phone::FormatProfile(profile, text, error)) << error;
    return text;
}

class PhoneExchange : public ::testing::Test {
protected:
    // The one reply of the phone to a request of the host, from its message id on.
    std::string Exchange(BYTE resource, BYTE messageId, std::initializer_list<BYTE> body)
    {
        phone.Accept(phone::IsiRequest(resource, kTransaction, messageId, body));
        std::optional<phone::Frame> reply = phone.Emit(0);
        EXPECT_TRUE(reply);
        EXPECT_FALSE(phone.Emit(0)) << "a second reply";
        if (!reply || reply->size() < 10)
            return {};
        EXPECT_EQ((*reply)[8], kTransaction);
        return isi_test::ToHex(Bytes(reply->begin() + 9, reply->end()));
    }

    platform::ScopedVirtualClock clock;
    phone::Phone phone;
};

class InfoTravForms : public PhoneExchange {
protected:
    InfoTravForms() { server = static_cast<InfoServer*>(&phone.AddServer(std::make_unique<InfoServer>())); }
    std::string Info(BYTE messageId, std::initializer_list<BYTE> body) { return Exchange(InfoServer::kResource, messageId, body); }

    InfoServer* server = nullptr;
};

TEST_F(InfoTravForms, TheDemoStateAnswersEachForm)
{
    // Serial numbers by type, each in its block's form.
    EXPECT_EQ(Info(0x00, {0x01, 0, 0, 0}), "01 00 01 41 14 00 0F 33 35 34 38 36 39 30 31 30 31 32 33 34 35 38 00");
    EXPECT_EQ(Info(0x00, {0x02, 0, 0, 0}), "01 00 01 62 14 00 00 30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 00");
    EXPECT_EQ(Info(0x00, {0x03, 0, 0, 0}), "01 00 01 61 0C 00 00 12 34 56 78 9A BC DE 00");
    EXPECT_EQ(Info(0x00, {0x04, 0, 0, 0}), "01 00 01 80 18 00 00 03 05 04 08 06 09 00 01 00 01 02 03 04 05 08 00 00 00 00 07");
    EXPECT_EQ(Info(0x00, {0x05, 0, 0, 0}), "01 00 01 5E 10 00 00 00 00 00 07 53 4E 2D 30 30 34 32 00");
    EXPECT_EQ(Info(0x00, {0x09, 0, 0, 0}), "01 02 00");  // a type the phone has not

    // The factory codes of the bits asked, in bit order.
    EXPECT_EQ(Info(0x0B, {0x00, 0x41}), "0C 00 02 4D 10 00 0A 41 31 42 32 43 33 44 34 45 00 00 00 53 0C 01 03 00 00 00 02 00 01 00 00");
    EXPECT_EQ(Info(0x0B, {0x02, 0x00}), "0C 00 01 5E 04 02 00");
    EXPECT_EQ(Info(0x0B, {0x04, 0x00}), "0C 02 00");  // bit 10: no block

    // The server information and the ISI version.
    EXPECT_EQ(Info(0xF0, {0x02, 0x00}), "F0 03 03 00 0C 01 00 00 07 50 4E 5F 49 4E 46 4F");
    EXPECT_EQ(Info(0xF0, {0x12, 0x00}), "F0 13 08 17 00 00 00");

    // The customer form of the demo's profile, every pair.
    EXPECT_EQ(Info(0x02, {0x01, 0x01, 0x47, 0x04, 0x00, 0x00}), "03 00 01 47 10 01 05 01 01 02 01 05 03 10 01 20 07 00 00");
}

TEST_F(InfoTravForms, TheCustomerFormReadsAndWritesBytePairsPerCustomer)
{
    server->State().profile = {{0, {0x00030001}}, {2, {0x00010005, 0x00020006}}};
    // Every customer's pairs, or the features named.
    EXPECT_EQ(Info(0x02, {0x01, 0x01, 0x47, 0x04, 0x00, 0x00}), "03 00 02 47 08 00 01 03 01 00 00 47 08 02 02 01 05 02 06");
    EXPECT_EQ(Info(0x02, {0x00, 0x01, 0x47, 0x08, 0x02, 0x02, 0x02, 0x00, 0x09, 0x00}), "03 00 01 47 08 02 01 02 06 00 00");
    // A write replaces the features of the same number and adds the others.
    EXPECT_EQ(Info(0x04, {0x00, 0x01, 0x47, 0x08, 0x02, 0x02, 0x02, 0x07, 0x04, 0x01}), "05 00 00");
    EXPECT_EQ(server->State().profile.at(2), (std::vector<DWORD>{0x00010005, 0x00020007, 0x00040001}));

    // A hundred pairs a block: 150 pairs of one customer are two blocks.
    std::vector<DWORD> many;
    for (DWORD i = 0; i < 150; ++i)
        many.push_back(i << 16 | i);
    server->State().profile = {{1, many}};
    phone.Accept(phone::IsiRequest(InfoServer::kResource, kTransaction, 0x02, {0x01, 0x01, 0x47, 0x04, 0x00, 0x00}));
    const phone::Frame reply = *phone.Emit(0);
    ASSERT_EQ(reply.size(), 12u + 204 + 104);
    EXPECT_EQ(isi_test::ToHex(Bytes(reply.begin() + 10, reply.begin() + 16)), "00 02 47 CC 01 64");
    EXPECT_EQ(isi_test::ToHex(Bytes(reply.begin() + 216, reply.begin() + 220)), "47 68 01 32");

    // What the customer form cannot carry, and requests that break it, are refused.
    server->State().profile = {{1, {0x01000001}}};
    const std::vector<DWORD> before = server->State().profile.at(1);
    EXPECT_EQ(Info(0x02, {0x01, 0x01, 0x47, 0x04, 0x00, 0x00}), "03 01 00");  // feature 256
    EXPECT_EQ(Info(0x04, {0x00, 0x01, 0x47, 0x06, 0x0B, 0x01, 0x01, 0x01}), "05 01 00");  // customer 11
    EXPECT_EQ(Info(0x04, {0x00, 0x01, 0x47, 0x06, 0x01, 0x02, 0x01, 0x01}), "05 01 00");  // pairs beyond the block
    EXPECT_EQ(Info(0x04, {0x00, 0x02, 0x47, 0x06, 0x01, 0x01, 0x01, 0x01}), "05 01 00");  // a block missing
    EXPECT_EQ(Info(0x04, {0x00, 0x01, 0x48, 0x06, 0x01, 0x01, 0x01, 0x01}), "05 01 00");  // another id
    EXPECT_EQ(server->State().profile.at(1), before);
}

TEST_F(InfoTravForms, TheWritesChangeTheStateOnlyWhenWhole)
{
    EXPECT_EQ(Info(0x09, {0x00, 0x01, 0x4A, 0x0C, 0x00, 0x05, 0x30, 0x36, 0x30, 0x32, 0x00, 0x00, 0x00, 0x00}), "0A 00 00");
    const auto pci = std::ranges::find_if(server->State().versions, [](const InfoState::Version& v) { return v.kind == 0x4A; });
    ASSERT_NE(pci, server->State().versions.end());
    EXPECT_EQ(pci->text, "0602");
    EXPECT_EQ(Info(0x09, {0x00, 0x01, 0x4A, 0x0C, 0x00, 0x05, 0x30, 0x36, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00}), "0A 01 00");
    EXPECT_EQ(Info(0x09, {0x00, 0x01, 0x48, 0x0C, 0x00, 0x05, 0x30, 0x36, 0x30, 0x32, 0x00, 0x00, 0x00, 0x00}), "0A 01 00");

    // Factory codes: a text, the byte '^' and the value of 'g'.
    EXPECT_EQ(Info(0x0D, {0x00, 0x03, 0x51, 0x0C, 0x00, 0x06, 0x46, 0x30, 0x34, 0x35, 0x31, 0x00, 0x00, 0x00, 0x5E, 0x04, 0x09,
                          0x00, 0x67, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05}),
              "0E 00 00");
    const InfoState::ProductCodes& codes = server->State().productCodes;
    EXPECT_EQ(codes.texts.at('Q'), "F0451");
    EXPECT_EQ(codes.caret, 9);
    EXPECT_EQ(codes.specific->value, 5u);
    // A text without its terminator leaves everything as it was.
    const InfoState::ProductCodes before = codes;
    EXPECT_EQ(Info(0x0D, {0x00, 0x02, 0x5E, 0x04, 0x01, 0x00, 0x51, 0x08, 0x00, 0x04, 0x46, 0x30, 0x34, 0x35}), "0E 01 00");
    EXPECT_EQ(server->State().productCodes, before);
}

TEST_F(InfoTravForms, AFamilysStatusIsAnsweredInPlaceOfItsData)
{
    server->State().statuses.serialNumbers = 3;
    server->State().statuses.productCodes = 4;
    server->State().statuses.versionWrite = 5;
    server->State().statuses.profileRead = 6;
    EXPECT_EQ(Info(0x00, {0x01, 0, 0, 0}), "01 03 00");
    EXPECT_EQ(Info(0x0B, {0x00, 0x01}), "0C 04 00");
    EXPECT_EQ(Info(0x0D, {0x00, 0x00}), "0E 04 00");
    EXPECT_EQ(Info(0x09, {0x00, 0x00}), "0A 05 00");
    EXPECT_EQ(Info(0x02, {0x01, 0x00}), "03 06 00");
}

TEST(InfoProfileSection, TheTravStateIsWrittenAndReadBack)
{
    phone::Profile profile = phone::Profile::Demo();
    InfoState& state = profile.Section<phone::InfoSection>().state;
    state.serverInformation = {{2, 63, 9}, {7, 8, 9}, "INFO \xC4"};
    state.productCodes.texts['\\'] = "<&>";
    state.statuses.serialNumbers = 2;
    const std::string text = Formatted(profile);
    EXPECT_NE(text.find("<ServerInformation Version=\"2.63.9\" Details=\"0x7 0x8 0x9\">INFO \xC3\x84</ServerInformation>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<SerialNumber Type=\"3\" Block=\"0x61\">0x12 0x34 0x56 0x78 0x9A 0xBC 0xDE</SerialNumber>"),
              std::string::npos);
    phone::Profile read;
    std::string error;
    ASSERT_TRUE(phone::ParseProfile(text, read, error)) << error;
    EXPECT_EQ(read.Section<phone::InfoSection>(), profile.Section<phone::InfoSection>());

    const std::string refused[] = {
        "<SerialNumber Type=\"6\" Block=\"0x61\">0x1 0x2</SerialNumber>",  // 'a' holds 7 bytes
        "<SerialNumber Type=\"6\" Block=\"0x80\">0x1 0x2 0x3 0x4 0x5 0x6 0x7 0x8 0x9 0xA 0x1 0x2 0x3 0x4 0x5 0x6 0x7 0x8 "
        "0x9 0x0</SerialNumber>",                                                   // 10 is no digit
        "<SerialNumber Type=\"6\" Block=\"0x30\">x</SerialNumber>",            // no form
        "<ServerInformation Version=\"2.63\">INFO</ServerInformation>",         // two numbers
        "<ServerInformation Version=\"2.63.1\">" + std::string(128, 'n') + "</ServerInformation>",
    };
    for (const std::string& element : refused) {
        std::string changed = text;
        changed.insert(changed.find("</Info>"), element);
        EXPECT_FALSE(phone::ParseProfile(changed, read, error)) << element;
    }
}

// ---- the name service

class NameService : public PhoneExchange {
protected:
    std::string Query(DWORD name, DWORD mask)
    {
        return Exchange(phone::NameServer::kResource, 0x01,
                        {0, 0, BYTE(name >> 24), BYTE(name >> 16), BYTE(name >> 8), BYTE(name), BYTE(mask >> 24), BYTE(mask >> 16),
                         BYTE(mask >> 8), BYTE(mask)});
    }
};

TEST_F(NameService, TheNamesAnsweredUnderTheMask)
{
    phone.AddServer(std::make_unique<phone::NameServer>(
        std::vector<phone::NameEntry>{{0x1B, 0x00, 0x00}, {0x3F, 0x00, 0x12}, {0x0103, 0x00, 0x00}}));
    EXPECT_EQ(Query(0x3F, 0xFFFFFFFF), "02 00 01 00 01 00 00 00 00 00 3F 00 12 00 00");
    EXPECT_EQ(Query(0x40, 0xFFFFFFFF), "02 00 00 00 00 00 00");
    EXPECT_EQ(Query(0x03, 0x000000FF), "02 00 01 00 01 00 00 00 00 01 03 00 00 00 00");
    EXPECT_EQ(Query(0x00, 0x00000000), "02 00 03 00 03 00 00 00 00 00 1B 00 00 00 00 00 00 00 3F 00 12 00 00 00 00 01 03 00 00 00 00");
    EXPECT_EQ(Exchange(phone::NameServer::kResource, 0x01, {0, 0, 0, 0, 0}), "02 00 00 00 00 00 00");  // cut before its mask
    EXPECT_EQ(Exchange(phone::NameServer::kResource, 0x05, {}), "F0 01 05 00 00 00 00");
}

TEST(NameServiceSection, TheDemoPhoneListsItsServersAndAListGivenReplacesThem)
{
    const phone::ProfiledPhone demo = phone::MakePhone(phone::Profile::Demo());
    auto& router = dynamic_cast<phone::Phone&>(*demo.phone);
    const auto* names = dynamic_cast<const phone::NameServer*>(router.FindServer(phone::NameServer::kResource));
    ASSERT_NE(names, nullptr);
    std::vector<DWORD> listed;
    for (const phone::NameEntry& entry : names->Names()) {
        listed.push_back(entry.name);
        EXPECT_NE(router.FindServer(static_cast<BYTE>(entry.name)), nullptr) << entry.name;
    }
    for (DWORD resource : {0x01u, 0x03u, 0x1Bu, 0x23u, 0x6Du, 0xBAu, 0xDBu})  // the call and backup servers of later sections too
        EXPECT_NE(std::ranges::find(listed, resource), listed.end()) << resource;
    EXPECT_EQ(Formatted(phone::Profile::Demo()).find("NameService"), std::string::npos);

    phone::Profile profile = phone::Profile::Demo();
    profile.Section<phone::NameServiceSection>().names = std::vector<phone::NameEntry>{{0x3F, 0x00, 0x12}};
    const std::string text = Formatted(profile);
    EXPECT_NE(text.find("<NameService>"), std::string::npos);
    phone::Profile read;
    std::string error;
    ASSERT_TRUE(phone::ParseProfile(text, read, error)) << error;
    EXPECT_EQ(read.Section<phone::NameServiceSection>(), profile.Section<phone::NameServiceSection>());
    const phone::ProfiledPhone made = phone::MakePhone(read);
    const auto* given = dynamic_cast<const phone::NameServer*>(dynamic_cast<phone::Phone&>(*made.phone).FindServer(0xDB));
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(given->Names(), (std::vector<phone::NameEntry>{{0x3F, 0x00, 0x12}}));
}

}  // namespace
