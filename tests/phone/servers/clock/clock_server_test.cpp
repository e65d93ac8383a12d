// The phone's clock server at the byte level, and its section of the phone profile.
#include <gtest/gtest.h>

#include "phone/isi.h"
#include "phone/profile.h"
#include "phone/servers/clock.h"

namespace phone {
namespace {

using Bytes = std::vector<BYTE>;

// The reply's bytes from the UTID on.
Bytes OnlyReply(Server& server, const Frame& request)
{
    const std::vector<Frame> replies = server.Handle(request);
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? Bytes{} : Bytes(replies.front().begin() + offset::kTransactionId, replies.front().end());
}

Frame TimeRequest(std::initializer_list<BYTE> block) { return IsiRequest(0x19, 4, 0x01, block); }

TEST(ClockServer, SetsATimeThatIsACalendarTime)
{
    ClockServer clock;
    EXPECT_EQ(OnlyReply(clock, TimeRequest({0, 1, 1, 12, 1, 3, 0x07, 0xDC, 2, 29, 23, 59, 58, 0})), (Bytes{4, 0x02, 0x01}));
    EXPECT_EQ(clock.Current().time, (ClockTime{2012, 2, 29, 23, 59, 58}));
    const std::initializer_list<BYTE> refused[] = {
        {0, 1, 1, 12, 1, 3, 0x07, 0xDB, 2, 29, 0, 0, 0, 0},  // 2011 is no leap year
        {0, 1, 1, 12, 1, 3, 0x07, 0xDC, 13, 1, 0, 0, 0, 0},
        {0, 1, 1, 12, 1, 3, 0x07, 0xDC, 1, 1, 24, 0, 0, 0},
        {0, 1, 1, 12, 1, 3, 0x07, 0xDC, 1, 1, 0, 60, 0, 0},
        {0, 2, 1, 12, 1, 3, 0x07, 0xDC, 1, 1, 0, 0, 0, 0},   // two sub-blocks
        {0, 1, 2, 12, 1, 3, 0x07, 0xDC, 1, 1, 0, 0, 0, 0},   // another sub-block
        {0, 1, 1, 12, 1, 3, 0x07, 0xDC, 1, 1, 0, 0},         // cut short
    };
    for (const auto& block : refused)
        EXPECT_EQ(OnlyReply(clock, TimeRequest(block)), (Bytes{4, 0x02, ClockServer::kRefused}));
    EXPECT_EQ(clock.Current().time, (ClockTime{2012, 2, 29, 23, 59, 58}));
}

TEST(ClockServer, WritesAndReadsItsEightSettings)
{
    ClockServer clock(ClockState{{}, {1, 2, 3, 4, 5, 6, 7, 1}});
    EXPECT_EQ(OnlyReply(clock, IsiRequest(0x19, 1, 0x1D, {8, 0, 0, 3, 0, 0})), (Bytes{1, 0x1E, 0x01}));
    EXPECT_EQ(OnlyReply(clock, IsiRequest(0x19, 2, 0x1D, {2, 0, 0x12, 0x34, 0, 0})), (Bytes{2, 0x1E, 0x01}));
    for (const std::initializer_list<BYTE> refused : {std::initializer_list<BYTE>{8, 0, 0, 4, 0, 0}, {8, 0, 0, 0, 0, 0},
                                                      {9, 0, 0, 1, 0, 0}, {0, 0, 0, 1, 0, 0}, {1, 0, 0}})
        EXPECT_EQ(OnlyReply(clock, IsiRequest(0x19, 3, 0x1D, refused)), (Bytes{3, 0x1E, ClockServer::kRefused}));
    Bytes expected = {5, 0x20, 0x01, 0x00, 0x05, 0x08};
    const WORD values[] = {1, 0x1234, 3, 4, 5, 6, 7, 3};
    for (BYTE name = 1; name <= 8; ++name)
        expected.insert(expected.end(), {name, 0, 0, 0, static_cast<BYTE>(values[name - 1] >> 8),
                                         static_cast<BYTE>(values[name - 1]), 0, 0});
    EXPECT_EQ(OnlyReply(clock, IsiRequest(0x19, 5, 0x1F, {1, 0})), expected);

    clock.ForceStatus(ClockServer::kSettingRequest, 0x07);
    EXPECT_EQ(OnlyReply(clock, IsiRequest(0x19, 6, 0x1D, {8, 0, 0, 1, 0, 0})), (Bytes{6, 0x1E, 0x07}));
    EXPECT_EQ(clock.Current().settings[7], 3);
    EXPECT_EQ(OnlyReply(clock, IsiRequest(0x19, 7, 0x44)), (Bytes{7, 0xF0, 0x01, 0x44, 0, 0, 0, 0}));
    EXPECT_TRUE(clock.HasVersionQuery());
}

TEST(ClockSection, TheProfileCarriesTheTimeTheSettingsAndTheVersion)
{
    const std::string xml =
        "<PhoneProfile Version=\"1\"><Clock IsiVersion=\"15.4\" Time=\"2010-07-31 08:05:09\" Settings=\"1 2 3 4 5 6 7 2\"/>"
        "</PhoneProfile>";
    Profile profile;
    std::string error;
    ASSERT_TRUE(ParseProfile(xml, profile, error)) << error;
    const ClockSection& section = profile.Section<ClockSection>();
    EXPECT_EQ(section.version, (IsiVersion{15, 4}));
    EXPECT_EQ(section.state.time, (ClockTime{2010, 7, 31, 8, 5, 9}));
    EXPECT_EQ(section.state.settings, (std::array<WORD, 8>{1, 2, 3, 4, 5, 6, 7, 2}));
    std::string written;
    ASSERT_TRUE(FormatProfile(profile, written, error)) << error;
    Profile back;
    ASSERT_TRUE(ParseProfile(written, back, error)) << error;
    EXPECT_EQ(back.Section<ClockSection>(), section);

    for (const char* bad : {"<Clock Time=\"2010-02-30 00:00:00\"/>", "<Clock Time=\"2010-01-01\"/>",
                            "<Clock Settings=\"1 2 3\"/>", "<Clock><Setting/></Clock>"}) {
        Profile refused;
        EXPECT_FALSE(ParseProfile(std::string("<PhoneProfile Version=\"1\">") + bad + "</PhoneProfile>", refused, error)) << bad;
    }
    EXPECT_EQ(Profile::Demo().Section<ClockSection>().state.settings[7], 1);  // the automatic update on
}

}  // namespace
}  // namespace phone
