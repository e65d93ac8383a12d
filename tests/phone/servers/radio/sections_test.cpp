// The sections of the phone profile that the radio, contact-service, panel, monitor and SMS
// servers own: their text, the demo and the blank phone, and a phone's state taken back.
#include <gtest/gtest.h>

#include "phone/phone.h"
#include "phone/profile.h"
#include "phone/servers/mon.h"
#include "phone/servers/panel.h"
#include "phone/servers/radio.h"
#include "phone/servers/sms.h"
#include "phone/servers/zenq.h"

namespace phone {
namespace {

Profile ParsedText(const std::string& xml)
{
    Profile profile;
    std::string error;
    EXPECT_TRUE(ParseProfile(xml, profile, error)) << error;
    return profile;
}

Profile Parsed(const std::string& body) { return ParsedText("<PhoneProfile Version=\"1\">" + body + "</PhoneProfile>"); }

std::string Formatted(const Profile& profile)
{
    std::string xml, error;
    EXPECT_TRUE(FormatProfile(profile, xml, error)) << error;
    return xml;
}

TEST(RadioSections, ReadTheirStateFromTheProfileText)
{
    const Profile profile = Parsed(
        "<Radio IsiVersion=\"6.1\"><Set Name=\"P\u00E4\">0 255 7</Set>"
        "<Channel Number=\"7\" Name=\"K&#10;FM\" Frequency=\"-5\" AudioMode=\"9\" Quorva=\"\" Rds=\"0x1 2 3\"/></Radio>"
        "<ContactService IsiVersion=\"2.0\" Number=\"+35\" Name=\"Zq\" ContactId=\"7\" Rank=\"2\"/>"
        "<Panel Current=\"1\"><Scheme>A</Scheme><Scheme>B</Scheme></Panel>"
        "<Monitor AutoSms=\"on\"/><Sms General=\"1 2 3 4 5\" Mcn=\"none\" Resend=\"6\"/>");

    const auto& radio = profile.Section<RadioSection>();
    EXPECT_EQ(radio.version, (IsiVersion{6, 1}));
    EXPECT_EQ(radio.state.sets, (std::vector<RadioState::Set>{{0, u"P\u00E4", {0, 255, 7}}}));
    EXPECT_EQ(radio.state.channels.at(7), (RadioState::Channel{17, 9, 0, 7, 0, -5, u"K\nFM", u"", RadioState::Rds{1, 2, 3}}));
    EXPECT_EQ(profile.Section<ZenqSection>().state, (ZenqState{u"+35", u"Zq", 7, 2}));
    EXPECT_EQ(profile.Section<ZenqSection>().version, (IsiVersion{2, 0}));
    EXPECT_EQ(profile.Section<PanelSection>().state, (PanelState{{u"A", u"B"}, 1}));
    EXPECT_TRUE(profile.Section<MonSection>().state.autoSmsOn);
    EXPECT_EQ(profile.Section<SmsSection>().state, (SmsState{{1, 2, 3, 4, 5}, std::nullopt, 6}));

    EXPECT_EQ(ParsedText(Formatted(profile)), profile);
}

TEST(RadioSections, RefuseWhatTheServersCannotHold)
{
    for (const std::string body : {"<Radio><Channel Number=\"256\"/></Radio>", "<Radio><Channel Number=\"1\"/><Channel Number=\"1\"/></Radio>",
                                   "<Radio><Channel Number=\"1\" Rds=\"1 2\"/></Radio>", "<Radio><Other/></Radio>",
                                   "<ContactService Number=\"1234567890123456789012\"/>", "<Monitor AutoSms=\"yes\"/>",
                                   "<Sms General=\"1 2\"/>", "<Panel Current=\"x\"/>"}) {
        Profile profile;
        std::string error;
        EXPECT_FALSE(ParseProfile("<PhoneProfile Version=\"1\">" + body + "</PhoneProfile>", profile, error)) << body;
    }
}

TEST(RadioSections, TheBlankPhoneHasTheModelWithoutTheUsersData)
{
    const Profile demo = Profile::Demo();
    const Profile blank = MakeBlankProfile();
    EXPECT_EQ(demo.Section<RadioSection>().state, DemoRadioState());
    EXPECT_EQ(blank.Section<RadioSection>().state, RadioState{});
    EXPECT_EQ(demo.Section<ZenqSection>().version, blank.Section<ZenqSection>().version);
    EXPECT_FALSE(demo.Section<ZenqSection>().state.number.empty());
    EXPECT_EQ(blank.Section<ZenqSection>().state, ZenqState{});
    EXPECT_EQ(demo.Section<PanelSection>().state.current, 3);
    EXPECT_EQ(blank.Section<PanelSection>().state, ModelPanelState());
    EXPECT_TRUE(demo.Section<MonSection>().state.autoSmsOn);
    EXPECT_FALSE(blank.Section<MonSection>().state.autoSmsOn);
    EXPECT_EQ(demo.Section<SmsSection>().state.mcnReception, 1);
    EXPECT_EQ(blank.Section<SmsSection>().state, SmsState{});
}

TEST(RadioSections, APhonesStateIsTakenBackIntoItsProfile)
{
    const ProfiledPhone made = MakePhone(Profile::Demo());
    auto& router = dynamic_cast<Phone&>(*made.phone);
    dynamic_cast<MonServer&>(*router.FindServer(MonServer::kResource)).Current().autoSmsOn = false;
    dynamic_cast<PanelServer&>(*router.FindServer(PanelServer::kResource)).Current().current = 5;
    router.SetIsiVersion(ZenqServer::kResource, {2, 1});
    const Profile now = CurrentProfile(made);
    EXPECT_FALSE(now.Section<MonSection>().state.autoSmsOn);
    EXPECT_EQ(now.Section<PanelSection>().state.current, 5);
    EXPECT_EQ(now.Section<ZenqSection>().version, (IsiVersion{2, 1}));
    EXPECT_EQ(now.Section<RadioSection>().state, DemoRadioState());
}

}  // namespace
}  // namespace phone
