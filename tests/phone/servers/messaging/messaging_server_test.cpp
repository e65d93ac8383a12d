// The phone's messaging server taken on its own, frame by frame: the messages of each
// generation, what it refuses, and its profile section.
#include <gtest/gtest.h>

#include "phone/frame.h"
#include "phone/profile.h"
#include "phone/servers/messaging.h"
#include "support/trav_phone.h"

namespace {

using phone::MessagingEntry;
using phone::MessagingServer;
using phone::MessagingState;
using trav_test::Hex;

// A request to the server: the host's header, transaction id 1, then `body` from the message id.
phone::Frame Request(const std::string& body)
{
    phone::Frame frame = {0x00, 0x00, 0x10, MessagingServer::kResource, 0x00, 0x00, 0x00, 0x00, 0x01};
    const auto bytes = Hex(body);
    frame.insert(frame.end(), bytes.begin(), bytes.end());
    phone::WriteLength(frame);
    return frame;
}

// The reply's bytes from the message id on.
std::string Answer(MessagingServer& server, const std::string& body)
{
    const std::vector<phone::Frame> replies = server.Handle(Request(body));
    EXPECT_EQ(replies.size(), 1u);
    if (replies.empty())
        return "";
    const phone::Frame& reply = replies.front();
    return phone::ToHex(std::span(reply).subspan(phone::offset::kMessageId));
}

const MessagingState kState{{{u"A", u"1"}}, {{u"", u"*"}}, true};

TEST(MessagingServer, EachGenerationAnswersItsOwnMessagesOnly)
{
    MessagingServer older(kState, {11, 0});
    EXPECT_EQ(Answer(older, "13 00 02 07 08 00 00 00 00 00 00 09 08 00 00 00 00 00 00"),
              "14 00 02 07 0C 00 00 00 31 00 00 00 41 00 00 09 0C 00 00 00 2A 00 00 00 00 00 00");
    EXPECT_EQ(Answer(older, "53 02 00").substr(0, 5), "F0 01");

    MessagingServer newer(kState, {14, 0});
    EXPECT_EQ(Answer(newer, "53 02 00"), "54 01 01 00 41 00 10 01 00 00 00 00 31 00 00 00 41 00 00");
    EXPECT_EQ(Answer(newer, "53 04 00"), "54 01 01 00 42 00 10 01 00 00 00 00 2A 00 00 00 00 00 00");
    EXPECT_EQ(Answer(newer, "13 00 00").substr(0, 5), "F0 01");

    // From 15.0 the selector is the 32-bit field after a filler: the short layout is refused.
    MessagingServer longRead(kState, {15, 0});
    EXPECT_EQ(Answer(longRead, "53 00 00 00 00 04 00"), "54 01 01 00 42 00 10 01 00 00 00 00 2A 00 00 00 00 00 00");
    EXPECT_EQ(Answer(longRead, "53 02 00"), "54 02 00");
    EXPECT_EQ(Answer(longRead, "53 00 00 00 00 08 00"), "54 02 00");
}

TEST(MessagingServer, AWriteReplacesTheListsItCarriesOrChangesNothing)
{
    MessagingServer newer(kState, {15, 1});
    EXPECT_EQ(Answer(newer, "51 00 01 00 42 00 10 00 00 00 00 00 32 00 00 00 42 00 00"), "52 01 00");
    EXPECT_EQ(newer.Current(), (MessagingState{{{u"A", u"1"}}, {{u"B", u"2"}}, true}));
    const std::pair<const char*, const char*> refused[] = {
        {"a block of another id", "51 00 01 00 43 00 10 00 00 00 00 00 32 00 00 00 42 00 00"},
        {"a title without its zero unit", "51 00 01 00 41 00 0C 00 00 00 00 00 32 00 00"},
        {"more blocks than the frame holds", "51 00 02 00 41 00 0C 00 00 00 00 00 32 00 00"},
        {"a length beyond the frame", "51 00 01 00 41 00 40 00 00 00 00 00 32 00 00 00 42 00 00"},
    };
    for (const auto& [what, body] : refused) {
        EXPECT_EQ(Answer(newer, body), "52 02 00") << what;
        EXPECT_EQ(newer.Current(), (MessagingState{{{u"A", u"1"}}, {{u"B", u"2"}}, true})) << what;
    }
    // Five entries are more than a list holds.
    std::string five = "51 00 05";
    for (int i = 0; i < 5; ++i)
        five += " 00 41 00 0C 00 00 00 00 00 00 00 00";
    EXPECT_EQ(Answer(newer, five), "52 02 00");

    // The older server answers the entries it took with the field 0, those it did not with 1.
    MessagingServer older(kState, {11, 0});
    EXPECT_EQ(Answer(older, "11 00 02 02 04 01 00 07 0C 00 00 00 33 00 00 00 43 00 00"), "12 00 01 07 0C 00 00 00 33 00 00 00 43 00 00");
    EXPECT_EQ(older.Current().shortcuts, (std::vector<MessagingEntry>{{u"C", u"3"}}));
    older.ForceStatus(MessagingServer::kWriteSettings, 1);
    EXPECT_EQ(Answer(older, "11 00 01 07 0C 00 00 00 34 00 00 00 44 00 00"), "12 00 01 07 0C 01 00 00 34 00 00 00 44 00 00");
    EXPECT_EQ(older.Current().shortcuts, (std::vector<MessagingEntry>{{u"C", u"3"}}));
}

TEST(MessagingServer, ItsSectionKeepsTheListsTheVersionAndTheQuery)
{
    phone::Profile profile = phone::MakeBlankProfile();
    auto& section = profile.Section<phone::MessagingSection>();
    EXPECT_EQ(section.state, MessagingState{});
    section.version = {11, 0};
    section.state = {{{u"Op\u00E9rateur", u"+1"}, {u"", u"2"}}, {{u"P", u"3"}}, false};
    std::string xml, error;
    ASSERT_TRUE(phone::FormatProfile(profile, xml, error)) << error;
    EXPECT_NE(xml.find("<Messaging IsiVersion=\"11.0\" VersionQuery=\"no\">"), std::string::npos) << xml;
    phone::Profile parsed;
    ASSERT_TRUE(phone::ParseProfile(xml, parsed, error)) << error;
    EXPECT_EQ(parsed.Section<phone::MessagingSection>(), section);

    const std::string tooMany = "<Messaging><Shortcut Address=\"1\"/><Shortcut Address=\"2\"/><Shortcut Address=\"3\"/>"
                                "<Shortcut Address=\"4\"/><Shortcut Address=\"5\"/></Messaging>";
    const std::size_t end = xml.find("</Phone");
    ASSERT_NE(end, std::string::npos) << xml;
    EXPECT_FALSE(phone::ParseProfile(xml.substr(0, end) + tooMany + xml.substr(end), parsed, error));
}

}  // namespace
