// The simulated permanent-memory server, spoken to with frames written byte by byte.
#include <gtest/gtest.h>

#include "phone/frame.h"
#include "phone/profile.h"
#include "phone/servers/perm.h"

namespace {

using phone::Frame;
using phone::IsiRequest;
using phone::PermServer;

// The reply's bytes from the status on (byte 10).
std::vector<BYTE> Answer(PermServer& server, BYTE id, std::initializer_list<BYTE> body)
{
    const std::vector<Frame> replies = server.Handle(IsiRequest(PermServer::kResource, 0x01, id, body));
    EXPECT_EQ(replies.size(), 1u);
    if (replies.empty())
        return {};
    const Frame& reply = replies.front();
    EXPECT_EQ(reply[9], id + 1);
    return {reply.begin() + 10, reply.end()};
}

PermServer Server() { return PermServer({{0x5B, {16, {{0, {0xA1, 0xA2, 0xA3, 0xA4, 0xA5}}}}}}); }

TEST(PermServer, TheSizeQueriesAnswerASizeBlock)
{
    PermServer server = Server();
    EXPECT_EQ(Answer(server, 0x10, {0x00, 0x5B}), (std::vector<BYTE>{0x00, 0x01, 0x06, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05}));
    EXPECT_EQ(Answer(server, 0x0C, {0x00, 0x5B, 0x00, 0x00, 0x00, 0x00}),
              (std::vector<BYTE>{0x00, 0x01, 0x06, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05}));
    EXPECT_EQ(Answer(server, 0x26, {0x00, 0x5B}), (std::vector<BYTE>{0x00, 0x01, 0x06, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10}));
    EXPECT_EQ(Answer(server, 0x10, {0x00, 0x5C}), (std::vector<BYTE>{PermServer::kNotFound, 0x00}));
    EXPECT_EQ(Answer(server, 0x0C, {0x00, 0x5B, 0x00, 0x01, 0x00, 0x00}), (std::vector<BYTE>{PermServer::kNotFound, 0x00}));
    EXPECT_EQ(Answer(server, 0x0C, {0x00, 0x5B, 0x00}), (std::vector<BYTE>{PermServer::kBadRequest, 0x00}));
}

TEST(PermServer, AReadAnswersTheBytesFromByte24PaddedToFour)
{
    PermServer server = Server();
    // Offset 1, length 3: the block's length 12 + 4, the count 3, the bytes and one zero.
    EXPECT_EQ(Answer(server, 0x04, {0x00, 0x5B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03}),
              (std::vector<BYTE>{0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x03, 0xA2, 0xA3,
                                 0xA4, 0x00}));
    EXPECT_EQ(Answer(server, 0x04, {0x00, 0x5B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02}),
              (std::vector<BYTE>{PermServer::kNoRoom, 0x00}));
    EXPECT_EQ(Answer(server, 0x04, {0x00, 0x5B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04}),
              (std::vector<BYTE>{PermServer::kBadRequest, 0x00}));
}

TEST(PermServer, AWriteIsReallocatedAppendedInOrderAndCommitted)
{
    PermServer server = Server();
    const std::vector<BYTE> ok{0x00, 0x00};
    EXPECT_EQ(Answer(server, 0x2E, {0x00, 0x5B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x11}),
              (std::vector<BYTE>{PermServer::kNotAllocated, 0x00}));
    EXPECT_EQ(Answer(server, 0x2A, {0x00, 0x5B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11}),
              (std::vector<BYTE>{PermServer::kNoRoom, 0x00}));  // above the 16 reserved
    EXPECT_EQ(server.Groups().at(0x5B).records.at(0).size(), 5u);

    EXPECT_EQ(Answer(server, 0x2A, {0x00, 0x5B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04}), ok);
    EXPECT_EQ(Answer(server, 0x2E, {0x00, 0x5B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x11, 0x22}), ok);
    EXPECT_EQ(Answer(server, 0x2E, {0x00, 0x5B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x33}),
              (std::vector<BYTE>{PermServer::kBadRequest, 0x00}));  // a count beyond the frame
    EXPECT_EQ(Answer(server, 0x2E, {0x00, 0x5B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x33, 0x44, 0x55}),
              (std::vector<BYTE>{PermServer::kNoRoom, 0x00}));  // past the record's end
    EXPECT_EQ(Answer(server, 0x2E, {0x00, 0x5B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x33}), ok);
    EXPECT_EQ(Answer(server, 0x30, {0x00, 0x5B, 0x00, 0x00, 0x00, 0x00}), ok);
    EXPECT_EQ(Answer(server, 0x30, {0x00, 0x5B, 0x00, 0x00, 0x00, 0x00}), (std::vector<BYTE>{PermServer::kNotAllocated, 0x00}));
    EXPECT_EQ(server.Groups().at(0x5B).records.at(0), (std::vector<BYTE>{0x11, 0x22, 0x33, 0x00}));
}

TEST(PermServer, AForcedStatusIsAnsweredAndChangesNothing)
{
    PermServer server = Server();
    server.ForceStatus(0x2A, 0x09);
    EXPECT_EQ(Answer(server, 0x2A, {0x00, 0x5B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}), (std::vector<BYTE>{0x09, 0x00}));
    EXPECT_EQ(server.Groups().at(0x5B).records.at(0).size(), 5u);
    server.ForceStatus(0x10, 0x09);
    EXPECT_EQ(Answer(server, 0x10, {0x00, 0x5B}), (std::vector<BYTE>{0x09, 0x00}));
    server.ForceStatus(0x10, std::nullopt);
    EXPECT_EQ(Answer(server, 0x10, {0x00, 0x5B})[0], 0x00);
    EXPECT_EQ(server.Handle(IsiRequest(PermServer::kResource, 0x01, 0x55, {}))[0][9], phone::kCommonMessage);
}

TEST(PermServer, TheProfileSectionKeepsGroupsAndRecords)
{
    const phone::Profile demo = phone::Profile::Demo();
    std::string text, error;
    ASSERT_TRUE(phone::FormatProfile(demo, text, error)) << error;
    EXPECT_NE(text.find("<Perm>"), std::string::npos);
    phone::Profile parsed;
    ASSERT_TRUE(phone::ParseProfile(text, parsed, error)) << error;
    EXPECT_EQ(parsed.Section<phone::PermSection>(), demo.Section<phone::PermSection>());
    const phone::Profile blankProfile = phone::MakeBlankProfile();
    const auto& blank = blankProfile.Section<phone::PermSection>().groups.at(0x5B);
    EXPECT_EQ(blank.reserved, demo.Section<phone::PermSection>().groups.at(0x5B).reserved);
    EXPECT_TRUE(blank.records.at(0).empty());

    phone::Profile twice;
    EXPECT_FALSE(phone::ParseProfile(R"(<PhoneProfile Version="1"><Perm><Group Number="1" Reserved="2"/><Group Number="1" Reserved="2"/></Perm></PhoneProfile>)", twice, error));
}

}  // namespace
