// The simulated calendar server at the byte level, as the phone sees requests: used-id pages,
// deletion by kind, reads by position and writes in both date-time layouts, refusals of
// requests that do not parse, forced statuses and its section of the phone profile.
#include <gtest/gtest.h>

#include <sstream>

#include "phone/isi.h"
#include "phone/profile.h"
#include "phone/servers/calendar.h"

namespace phone {
namespace {

using Bytes = std::vector<BYTE>;

Bytes Hex(const std::string& text)
{
    Bytes bytes;
    std::istringstream in(text);
    for (std::string pair; in >> pair;)
        bytes.push_back(static_cast<BYTE>(std::stoul(pair, nullptr, 16)));
    return bytes;
}

Frame Request(BYTE messageId, const std::string& body)
{
    Frame frame = IsiRequest(CalendarServer::kResource, 7, messageId);
    const Bytes bytes = Hex(body);
    frame.insert(frame.end(), bytes.begin(), bytes.end());
    WriteLength(frame);
    return frame;
}

// The reply's bytes from the message id (byte 9) on.
Bytes Answer(CalendarServer& server, BYTE messageId, const std::string& body)
{
    const std::vector<Frame> replies = server.Handle(Request(messageId, body));
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? Bytes{} : Bytes(replies.front().begin() + offset::kMessageId, replies.front().end());
}

std::string Read(BYTE kind, BYTE position)
{
    return "00 02 01 02 00 08 00 00 00 0" + std::to_string(kind) + " 01 06 00 08 00 00 00 " +
           (position < 16 ? "0" : "") + [&] {
               std::ostringstream hex;
               hex << std::hex << int{position};
               return hex.str();
           }();
}

// The demo's journal entry "Idea": id 9, category 4, the summary, a start without a zone.
const std::string kIdea =
    "00 01 00 3C 00 00 00 05 01 01 00 08 00 00 00 09 01 02 00 08 00 00 00 03 01 03 00 08 00 00 00 04 "
    "02 01 00 10 00 04 00 49 00 64 00 65 00 61 00 00 03 01 00 0C 07 D9 0C 01 15 05 3B 00";

TEST(CalendarServer, ListsUsedIdsPageByPage)
{
    CalendarServer server(DemoCalendarEntries());
    // Events and journal entries (type 0): ids 1-5, 8, 9, four a page.
    EXPECT_EQ(Answer(server, 0x9E, "FF FF 00 00 00 00 00"),
              Hex("9F 04 00 00 00 00 04 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04"));
    EXPECT_EQ(Answer(server, 0x9E, "FF FF 00 00 00 04 00"), Hex("9F 03 07 00 00 00 09 00 00 00 05 00 00 00 08 00 00 00 09"));
    EXPECT_EQ(Answer(server, 0x9E, "FF FF 00 00 00 00 01"), Hex("9F 02 07 00 00 00 07 00 00 00 06 00 00 00 07"));
    EXPECT_EQ(Answer(server, 0x9E, "FF FF 00 00 00 09 00"), Hex("9F 00 07 00 00 00 00"));
    server.SetPageSize(1);
    EXPECT_EQ(Answer(server, 0x9E, "FF FF 00 00 00 06 01"), Hex("9F 01 07 00 00 00 07 00 00 00 07"));

    CalendarServer blank;
    EXPECT_EQ(Answer(blank, 0x9E, "FF FF 00 00 00 00 01"), Hex("9F 00 06 00 00 00 00"));
    EXPECT_EQ(Answer(blank, 0x9E, "FF FF 00 00"), Hex("9F 00 04 00 00 00 00"));  // too short
}

TEST(CalendarServer, DeletesOneKindAndTellsAnEmptyCalendar)
{
    CalendarServer server(DemoCalendarEntries());
    EXPECT_EQ(Answer(server, 0xA6, "FF FF 00 00 00 00 00"), Hex("A7 00 00 00 00 00 05"));
    EXPECT_EQ(Answer(server, 0xA6, "FF FF 00 00 00 00 00"), Hex("A7 06 00 00 00 00 00"));
    EXPECT_EQ(Answer(server, 0xA6, "FF FF 00 00 00 00 01"), Hex("A7 00 00 00 00 00 02"));
    EXPECT_EQ(Answer(server, 0xA6, "FF FF 00 00 00 00 02"), Hex("A7 00 00 00 00 00 02"));
    EXPECT_EQ(Answer(server, 0xA6, "FF FF 00 00 00 00 02"), Hex("A7 09 00 00 00 00 00"));
    EXPECT_TRUE(server.Entries().empty());
}

TEST(CalendarServer, ReadsByPositionInTheLayoutOfItsVersion)
{
    CalendarServer server(DemoCalendarEntries());
    EXPECT_EQ(Answer(server, 0xB5, Read(3, 1)), Hex("B6 00 01 " + kIdea));
    EXPECT_EQ(Answer(server, 0xB5, Read(3, 2)), Hex("B6 07 00"));
    EXPECT_EQ(Answer(server, 0xB5, "00 01 01 02 00 08 00 00 00 03"), Hex("B6 04 00"));  // no position
    EXPECT_EQ(Answer(server, 0xB5, "00 02 01 02 00 08 00 00 00 03 01 06 00 09 00 00 00 00"), Hex("B6 04 00"));  // past the end

    // The first to-do entry starts at 2010-02-15 12:00 at -03:00; below 4.0 without the zone.
    const Bytes zoned = Answer(server, 0xB5, Read(2, 0));
    const Bytes start = Hex("03 01 00 0C 07 DA 02 0F 0C 00 00");
    const auto at = std::search(zoned.begin(), zoned.end(), start.begin(), start.end());
    ASSERT_NE(at, zoned.end());
    EXPECT_EQ(*(at + 11), 0xCC);
    server.SetVersion({3, 9});
    const Bytes old = Answer(server, 0xB5, Read(2, 0));
    EXPECT_EQ(*(std::search(old.begin(), old.end(), start.begin(), start.end()) + 11), 0x00);
}

TEST(CalendarServer, WritesAnEntryAndGivesItAnId)
{
    CalendarServer server;
    const std::string entry =
        "00 01 00 30 00 00 00 04 01 02 00 08 00 00 00 02 01 08 00 08 00 00 00 02 "
        "02 01 00 0C 00 02 00 48 00 69 00 00 03 01 00 0C 07 D9 0C 1F 17 3B 3A C8";
    EXPECT_EQ(Answer(server, 0xB7, "00 01 " + entry), Hex("B8 00 01 01 01 00 08 00 00 00 01"));
    CalendarEntry expected{1, calendar::kTodo, {{264, 2}, {513, 0, u"Hi"}, {769, 0, {}, {2009, 12, 31, 23, 59, 58, 0xC8}}}};
    ASSERT_EQ(server.Entries().size(), 1u);
    EXPECT_EQ(server.Entries()[0], expected);

    // Below 4.0 the last byte is a filler.
    server.SetVersion({3, 6});
    EXPECT_EQ(Answer(server, 0xB7, "00 01 " + entry), Hex("B8 00 01 01 01 00 08 00 00 00 02"));
    expected.id = 2;
    expected.fields[2].dateTime.zone = 0;
    EXPECT_EQ(server.Entries().at(1), expected);
}

TEST(CalendarServer, RefusesWritesThatDoNotParseAndStoresNone)
{
    const std::string good = "00 01 00 10 00 00 00 01 01 02 00 08 00 00 00 01";
    const std::string cases[] = {
        "00 02 " + good + " 00 01 00 10 00 00 00 01 01 02 00 08 00 00",       // the second entry cut
        "00 01 00 01 00 20 00 00 00 01 01 02 00 08 00 00 00 01",             // a length past the frame
        "00 01 00 01 00 0C 00 00 00 01 01 02 00 08",                         // a field past its entry
        "00 01 00 01 00 10 00 00 00 01 01 02 00 08 00 00 00 04",             // kind 4
        "00 01 00 01 00 14 00 00 00 01 02 01 00 08 00 09 00 41 00 00 00 00", // a text longer than its block
        "00 01 00 01 00 10 00 00 00 01 01 03 00 08 00 00 00 01",             // no kind
        "00 00",                                                              // no entry
        "00",
    };
    for (const std::string& body : cases) {
        CalendarServer server;
        EXPECT_EQ(Answer(server, 0xB7, body), Hex("B8 04 00")) << body;
        EXPECT_TRUE(server.Entries().empty()) << body;
    }
}

TEST(CalendarServer, AnswersTheStatusATestForcesAndChangesNothing)
{
    CalendarServer server(DemoCalendarEntries());
    server.ForceStatus(CalendarServer::kDeleteAll, 1);
    server.ForceStatus(CalendarServer::kUsedIds, 3);
    server.ForceStatus(CalendarServer::kEntryWrite, 2);
    EXPECT_EQ(Answer(server, 0xA6, "FF FF 00 00 00 00 00"), Hex("A7 01 00 00 00 00 00"));
    EXPECT_EQ(Answer(server, 0x9E, "FF FF 00 00 00 00 00"), Hex("9F 00 03 00 00 00 00"));
    EXPECT_EQ(Answer(server, 0xB7, "00 01 00 01 00 10 00 00 00 01 01 02 00 08 00 00 00 01"), Hex("B8 02 00"));
    EXPECT_EQ(server.Entries(), DemoCalendarEntries());
    server.ForceStatus(CalendarServer::kDeleteAll, std::nullopt);
    EXPECT_EQ(Answer(server, 0xA6, "FF FF 00 00 00 00 02"), Hex("A7 00 00 00 00 00 02"));
    EXPECT_EQ(Answer(server, 0x55, ""), Hex("F0 01 55 00 00 00 00"));
}

TEST(CalendarSection, TheDemoCalendarSurvivesItsProfileText)
{
    Profile demo = Profile::Demo();
    demo.Section<CalendarSection>().version = {3, 6};
    std::string text, error;
    ASSERT_TRUE(FormatProfile(demo, text, error)) << error;
    EXPECT_NE(text.find("<Calendar IsiVersion=\"3.6\">"), std::string::npos);
    EXPECT_NE(text.find("<DateTime Id=\"769\" Zone=\"0xCC\">20100215T120000</DateTime>"), std::string::npos) << text;
    Profile parsed;
    ASSERT_TRUE(ParseProfile(text, parsed, error)) << error;
    EXPECT_EQ(parsed.Section<CalendarSection>(), demo.Section<CalendarSection>());

    std::string blankText;
    ASSERT_TRUE(FormatProfile(MakeBlankProfile(), blankText, error));
    EXPECT_EQ(blankText.find("<Calendar"), std::string::npos);
    EXPECT_TRUE(MakeBlankProfile().Section<CalendarSection>().entries.empty());
}

TEST(CalendarSection, RefusesEntriesItCannotHold)
{
    const std::string head = "<?xml version=\"1.0\"?><PhoneProfile Version=\"1\"><Calendar>";
    const std::string tail = "</Calendar></PhoneProfile>";
    const std::string bad[] = {
        "<Entry Kind=\"4\" Id=\"1\"/>",
        "<Entry Kind=\"1\" Id=\"1\"/><Entry Kind=\"2\" Id=\"1\"/>",
        "<Entry Kind=\"1\" Id=\"1\"><Text Id=\"259\">x</Text></Entry>",
        "<Entry Kind=\"1\" Id=\"1\"><Value Id=\"258\">1</Value></Entry>",
        "<Entry Kind=\"1\" Id=\"1\"><DateTime Id=\"769\">2009-12-31</DateTime></Entry>",
        "<Entry Kind=\"1\" Id=\"1\"><Value Id=\"259\">x</Value></Entry>",
        "<Other/>",
    };
    for (const std::string& inner : bad) {
        Profile profile;
        std::string error;
        EXPECT_FALSE(ParseProfile(head + inner + tail, profile, error)) << inner;
    }
}

}  // namespace
}  // namespace phone
