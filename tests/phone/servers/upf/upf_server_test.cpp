// The simulated user-profile server, spoken to with frames written byte by byte.
#include <gtest/gtest.h>

#include "phone/frame.h"
#include "phone/profile.h"
#include "phone/servers/upf.h"

namespace {

using phone::IsiRequest;
using phone::UpfServer;

std::vector<BYTE> Answer(UpfServer& server, BYTE id, std::initializer_list<BYTE> body)
{
    const std::vector<phone::Frame> replies = server.Handle(IsiRequest(UpfServer::kResource, 0x01, id, body));
    EXPECT_EQ(replies.size(), 1u);
    if (replies.empty())
        return {};
    EXPECT_EQ(replies.front()[9], id + 1);
    return {replies.front().begin() + 10, replies.front().end()};
}

UpfServer Server()
{
    phone::UpfState state;
    state.active = 2;
    state.modes[1][0x05] = {0x07, {0xAA, 0xBB}};
    state.modes[2];
    return UpfServer(state);
}

TEST(UpfServer, SettingsAreReadByProfileAndTypeWithTheirStatus)
{
    UpfServer server = Server();
    EXPECT_EQ(Answer(server, 0x01, {0x01, 0x03, 0x01, 0x04, 0x01, 0x05, 0x01, 0x04, 0x02, 0x05, 0x01, 0x04, 0x09, 0x05}),
              (std::vector<BYTE>{0x00, 0x03,                                                          //
                                 0x02, 0x0C, 0x05, 0x01, 0x01, 0x07, 0x00, 0x02, 0xAA, 0xBB, 0x00, 0x00,  // ok
                                 0x02, 0x08, 0x05, 0x04, 0x02, 0x00, 0x00, 0x00,                      // not present
                                 0x02, 0x08, 0x05, 0x02, 0x09, 0x00, 0x00, 0x00}));                   // no such mode
    // A block running past the frame ends the list.
    EXPECT_EQ(Answer(server, 0x01, {0x01, 0x02, 0x01, 0x04, 0x01, 0x05, 0x01, 0x09, 0x01}),
              (std::vector<BYTE>{0x00, 0x01, 0x02, 0x0C, 0x05, 0x01, 0x01, 0x07, 0x00, 0x02, 0xAA, 0xBB, 0x00, 0x00}));
}

TEST(UpfServer, SettingsAreWrittenWhereTheModeHoldsThem)
{
    UpfServer server = Server();
    EXPECT_EQ(Answer(server, 0x03, {0x01, 0x03,                                                        //
                                    0x03, 0x0C, 0x05, 0x01, 0x09, 0x00, 0x00, 0x03, 0x11, 0x22, 0x33, 0x00,  //
                                    0x03, 0x08, 0x06, 0x01, 0x00, 0x00, 0x00, 0x00,                    //
                                    0x03, 0x08, 0x05, 0x01, 0x00, 0x00, 0x00, 0x09}),
              (std::vector<BYTE>{0x00, 0x03, 0x04, 0x08, 0x05, 0x01, 0x01, 0x00, 0x00, 0x00,  // written
                                 0x04, 0x08, 0x06, 0x01, 0x04, 0x00, 0x00, 0x00,              // not present
                                 0x04, 0x08, 0x05, 0x01, 0x06, 0x00, 0x00, 0x00}));           // count past its block
    EXPECT_EQ(server.State().modes.at(1).at(5), (phone::UpfSetting{0x09, {0x11, 0x22, 0x33}}));
}

TEST(UpfServer, TheActiveModeIsReadAndChangedToModesThePhoneHas)
{
    UpfServer server = Server();
    EXPECT_EQ(Answer(server, 0x05, {0x00, 0x00}), (std::vector<BYTE>{0x01, 0x02, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Answer(server, 0x07, {0x03, 0x00, 0x00, 0x00, 0x00, 0x00}), (std::vector<BYTE>{0x02, 0x00}));
    EXPECT_EQ(Answer(server, 0x07, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00}), (std::vector<BYTE>{0x01, 0x00}));
    EXPECT_EQ(server.State().active, 1);
    server.ForceStatus(0x07, 0x08);
    EXPECT_EQ(Answer(server, 0x07, {0x02, 0x00, 0x00, 0x00, 0x00, 0x00}), (std::vector<BYTE>{0x08, 0x00}));
    EXPECT_EQ(server.State().active, 1);
    EXPECT_EQ(Answer(server, 0x07, {}), (std::vector<BYTE>{0x08, 0x00}));
    server.ForceStatus(0x07, std::nullopt);
    EXPECT_EQ(Answer(server, 0x07, {}), (std::vector<BYTE>{0x06, 0x00}));
}

TEST(UpfServer, TheProfileSectionKeepsModesSettingsAndTheActiveMode)
{
    const phone::Profile demo = phone::Profile::Demo();
    std::string text, error;
    ASSERT_TRUE(phone::FormatProfile(demo, text, error)) << error;
    phone::Profile parsed;
    ASSERT_TRUE(phone::ParseProfile(text, parsed, error)) << error;
    EXPECT_EQ(parsed.Section<phone::UpfSection>(), demo.Section<phone::UpfSection>());
    const phone::Profile blank = phone::MakeBlankProfile();
    const phone::UpfState& state = blank.Section<phone::UpfSection>().state;
    EXPECT_EQ(state.modes.size(), demo.Section<phone::UpfSection>().state.modes.size());
    for (const auto& [number, mode] : state.modes)
        for (const auto& [type, setting] : mode)
            EXPECT_EQ(setting.value, std::vector<BYTE>(setting.value.size(), 0));
    EXPECT_FALSE(phone::ParseProfile(R"(<PhoneProfile Version="1"><Upf><Mode Number="1"><Setting Type="1">00</Setting><Setting Type="1">00</Setting></Mode></Upf></PhoneProfile>)",
                                     parsed, error));
}

}  // namespace
