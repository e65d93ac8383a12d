// The phone's WAP connection-settings server at the byte level, as the phone sees requests:
// registration, the set layouts by server version, bearers, locks, bookmarks, application
// blocks, the refusals, and its profile section.
#include <gtest/gtest.h>

#include <algorithm>

#include "phone/isi.h"
#include "phone/profile.h"
#include "phone/servers/wap.h"

namespace phone {
namespace {

using Bytes = std::vector<BYTE>;

Bytes Hex(const std::string& text)
{
    Bytes bytes;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<BYTE>(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

class WapServer : public ::testing::Test {
protected:
    // The reply's data from the UTID on.
    Bytes Ask(const std::string& data)
    {
        const Bytes bytes = Hex(data);
        Frame request = IsiRequest(WapConnectionServer::kResource, 0x21, bytes[0], {});
        request.insert(request.end(), bytes.begin() + 1, bytes.end());
        WriteLength(request);
        const std::vector<Frame> replies = server.Handle(request);
        EXPECT_EQ(replies.size(), 1u);
        return replies.empty() ? Bytes{} : Bytes(replies.front().begin() + offset::kTransactionId, replies.front().end());
    }
    void Register(BYTE type = 0) { ASSERT_EQ(Ask(type ? "00 " + Byte(type) : "00"), (Bytes{0x21, 0x01, server.State().serverVersion})); }
    static std::string Byte(BYTE value)
    {
        char text[3];
        std::snprintf(text, sizeof text, "%02X", value);
        return text;
    }
    void Version(BYTE version) { server.SetServerVersion(version); }

    WapConnectionServer server;
};

// The SMS-only set "A" as a version-7 write carries it, and as a read answers it.
const char kWriteSms[] = "18 01 01 00 41 00 00 01 00 00 01 00 00 00 10 00 02 00 31 00 32 00 01 00 33 00 00";
const char kReadSms[] = "21 16 01 01 00 41 00 00 01 00 00 00 01 00 00 00 00 00 00 10 00 02 00 31 00 32 00 01 00 33 00 00";

TEST_F(WapServer, RegistersForASetTypeAndRefusesTheUnregistered)
{
    EXPECT_EQ(Ask("15 00"), Hex("21 17 00"));  // not registered
    EXPECT_EQ(Ask("00 02"), Hex("21 02 07 02"));  // no set type 2
    Register(5);
    EXPECT_EQ(Ask("0F"), Hex("21 10 00"));
    EXPECT_EQ(Ask("03"), Hex("21 04"));
    EXPECT_EQ(Ask("0F"), Hex("21 11 00"));
    EXPECT_EQ(Ask("77"), Hex("21 F0 01 77 00 00 00 00"));
    Version(3);
    EXPECT_EQ(Ask("00 09"), Hex("21 01 03"));
}

TEST_F(WapServer, ASetWrittenIsReadBackInTheRecordLayout)
{
    Register();
    EXPECT_EQ(Ask("15 00"), Hex("21 17 02"));  // no set yet
    EXPECT_EQ(Ask("18 00 01 00 41 00 00 01 00 00 00"), Hex("21 19"));  // set 0 without parts
    EXPECT_EQ(Ask(kWriteSms), Hex("21 19"));
    EXPECT_EQ(Ask("15 01"), Hex(kReadSms));
    EXPECT_EQ(Ask("18 03 01 00 41 00 00 01 00 00 00"), Hex("21 1A 02"));  // past the end
    const WapConnectionState state = server.State();
    const WapPhoneSet& set = state.types.at(0).sets.at(1);
    ASSERT_TRUE(set.sms);
    EXPECT_EQ(set.sms->destination, u"12");
    EXPECT_EQ(set.connectionType, 1);
    // Another set type keeps its own sets.
    Register(1);
    EXPECT_EQ(Ask("15 00"), Hex("21 17 02"));
}

TEST_F(WapServer, RefusesWritesThatBreakTheLayoutAndChangesNothing)
{
    Register();
    for (const char* request : {"18 00 01 00 41 00 00 01 00 00 01 00 00 00 00 10 00 02 00 31 00 32 00 01 00 33",
                                "18 00 01 00", "18 00 01 00 41 00 00 01 00 00 01 00 09 00 00 04"})
        EXPECT_EQ(Ask(request), Hex("21 1A 05")) << request;
    EXPECT_TRUE(server.State().types[0].sets.empty());
}

TEST_F(WapServer, LockedSetsAreNotOverwrittenUntilUnlocked)
{
    Register();
    ASSERT_EQ(Ask("18 00 01 00 41 00 00 01 00 00 00"), Hex("21 19"));
    EXPECT_EQ(Ask("27 00"), Hex("21 28"));
    EXPECT_EQ(Ask("18 00 01 00 41 00 00 01 00 00 00"), Hex("21 1A 08"));
    EXPECT_EQ(Ask("2A 00"), Hex("21 2B"));
    EXPECT_EQ(Ask("18 00 01 00 41 00 00 01 00 00 00"), Hex("21 19"));
    EXPECT_EQ(Ask("2A 05"), Hex("21 2B"));  // the place of a set yet to come
    EXPECT_EQ(Ask("27 05"), Hex("21 29 02"));
    // The lock byte of a write: 2 bootstrapped.
    EXPECT_EQ(Ask("18 00 01 00 41 02 00 01 00 00 00"), Hex("21 19"));
    EXPECT_EQ(server.State().types[0].sets[0].lock, 2);
    Version(6);
    EXPECT_EQ(Ask("2A 00"), Hex("21 2B"));
    EXPECT_EQ(Ask("18 00 01 00 41 02 00 01 00 00 00"), Hex("21 19"));
    EXPECT_EQ(Ask("15 00")[11], 0);  // below 7 a bootstrapped set reads as unlocked
}

TEST_F(WapServer, OlderServersLeaveOutWhatTheyDoNotKnow)
{
    WapPhoneSet set;
    set.csd = WapCsdData{1, 0, 5, 1, 1, u"1", u"", u"", u""};
    set.proxies = WapProxiesData{1, 80, 81, u"p", u""};
    set.proxyData = WapProxyDataData{};
    set.proxyData->enable = 1;
    set.dns = WapDnsData{u"d", u""};
    WapConnectionState state;
    state.types[0].sets = {set};
    server.SetState(state);
    Register();
    const Bytes seven = Ask("15 00");
    EXPECT_EQ(seven[10], 4);  // four sub-blocks
    Version(4);
    const Bytes four = Ask("15 00");
    EXPECT_EQ(four[10], 3);  // no DNS data
    // The post-dial window, the proxies' and the proxy data's enable bytes read as 0.
    const std::size_t csd = 12;
    EXPECT_EQ(four[csd + 12], 0);
    EXPECT_EQ(seven[csd + 12], 1);
    const std::size_t proxies = csd + (four[csd + 2] << 8 | four[csd + 3]);
    EXPECT_EQ(four[proxies], 6);
    EXPECT_EQ(four[proxies + 1], 0);
    EXPECT_EQ(seven[proxies + 1], 1);
    // DNS data written to it is refused.
    EXPECT_EQ(Ask("18 01 00 00 00 00 00 00 01 00 00 15 00 00 1C 00 00 00 02 16 00 00 0C 03 00 00 31 00 2E 00 32 16 00 00 08 00 00 00 00"),
              Hex("21 1A 05"));
    Version(7);
    EXPECT_EQ(Ask("18 01 00 00 00 00 00 00 01 00 00 15 00 00 1C 00 00 00 02 16 00 00 0C 03 00 00 31 00 2E 00 32 16 00 00 08 00 00 00 00"),
              Hex("21 19"));
    EXPECT_EQ(server.State().types[0].sets[1].dns, (WapDnsData{u"1.2", u""}));
}

TEST_F(WapServer, AVersionOneServerNamesBearersByRecordNumber)
{
    Version(1);
    Register();
    // Set 1, continuous, SMS active: the records for connection types 0 and 1 are 6 and 9.
    EXPECT_EQ(Ask("18 01 01 00 4E 00 01 06 09 01 01 80 00 00 00 00 00 00 00"), Hex("21 1A 02"));  // no set 0
    EXPECT_EQ(Ask("18 00 01 00 4E 00 01 00 03 01 01 80 00 00 00 00 00 00 00"), Hex("21 19"));
    EXPECT_EQ(Ask("1E 03 02 00 01 00 31 00 80 00 00 00 00 00 00 00"), Hex("21 1F"));  // SMS of set 0, variant 1
    EXPECT_EQ(Ask("1E 29 02 03 00 01 01 00 61 00 00 00 80 00 00 00 00 00 00 00"), Hex("21 1F"));  // GPRS, 41
    EXPECT_EQ(Ask("1E 28 02 03 00 01 01 00 61 00 00 00 80 00 00 00 00 00 00 00"), Hex("21 20 02"));  // 40: the other variant
    EXPECT_EQ(Ask("15 00"), Hex("21 16 01 00 4E 00 01 00 02 00 28 03 02 03 29 01"));
    EXPECT_EQ(Ask("1B 03"), Hex("21 1C 03 00 01 00 31 00"));
    EXPECT_EQ(Ask("1B 04"), Hex("21 1D 02"));  // no GSM data
    EXPECT_EQ(Ask("27 00"), Hex("21 29 05"));  // no set locks
    const WapConnectionState state = server.State();
    const WapPhoneSet& set = state.types.at(0).sets.at(0);
    EXPECT_EQ(set.bearer, 0);
    ASSERT_TRUE(set.gprs);
    EXPECT_EQ(set.gprs->accessPoint, u"a");
    EXPECT_EQ(set.gprs->contextType, 1);
}

TEST_F(WapServer, BookmarksByIdWithTheirLocks)
{
    Register();
    EXPECT_EQ(Ask("09 FF FF 01 01 00 4E 00 01 00 55 00 00 00 00"), Hex("21 0A 00 00 00 01"));
    EXPECT_EQ(Ask("09 FF FF 00 01 00 4D 00 00 00 00 00"), Hex("21 0A 00 00 00 02"));
    EXPECT_EQ(Ask("06 00 00"), Hex("21 07 00 01 01 01 00 4E 00 01 00 55 00"));
    EXPECT_EQ(Ask("06 00 02"), Hex("21 08 02"));
    EXPECT_EQ(Ask("21 00 01"), Hex("21 22"));
    EXPECT_EQ(Ask("06 00 00")[12], 1);
    EXPECT_EQ(Ask("09 00 01 00 01 00 4E 00 01 00 55 00 00 00 00"), Hex("21 0B 07"));
    EXPECT_EQ(Ask("0C 00 01"), Hex("21 0E 07"));
    EXPECT_EQ(Ask("24 00 01"), Hex("21 25"));
    EXPECT_EQ(Ask("0C 00 01"), Hex("21 0D"));
    EXPECT_EQ(Ask("0C 00 01"), Hex("21 0E 02"));
    EXPECT_EQ(Ask("06 00 00"), Hex("21 07 00 02 00 01 00 4D 00 00 00"));
    Version(1);
    EXPECT_EQ(Ask("06 00 00"), Hex("21 07 00 02 01 00 4D 00"));
    EXPECT_EQ(Ask("09 FF FF 01 00 41 00 01 80 00 00 00 00 00 00 00"), Hex("21 0A 00 00 00 03"));
    EXPECT_EQ(Ask("21 00 03"), Hex("21 23 05"));
}

TEST_F(WapServer, ApplicationBlocksFromVersionSeven)
{
    Register(9);
    ASSERT_EQ(Ask("18 00 01 00 41 00 00 01 00 00 00"), Hex("21 19"));
    EXPECT_EQ(Ask("3A 00 01 0E"), Hex("21 3C 03"));  // none yet
    EXPECT_EQ(Ask("3D 00 01 0E 00 00 08 0C 00 00 00"), Hex("21 3E"));
    EXPECT_EQ(Ask("3A 00 01 0E"), Hex("21 3B 00 01 0E 00 00 08 0C 00 00 00"));
    EXPECT_EQ(Ask("3D 00 01 0E 00 00 0C 0C 00 00 00"), Hex("21 3F 05"));  // longer than it is
    EXPECT_EQ(Ask("3D 01 01 0E 00 00 08 0C 00 00 00"), Hex("21 3F 02"));
    Version(6);
    EXPECT_EQ(Ask("3A 00 01 0E"), Hex("21 3C 03"));
    EXPECT_EQ(Ask("3D 00 01 0E 00 00 08 0C 00 00 00"), Hex("21 3F 05"));
}

TEST_F(WapServer, VisibilityActiveSetAndForcedStatuses)
{
    Register();
    EXPECT_EQ(Ask("12 00"), Hex("21 13"));  // no set: 0 only
    EXPECT_EQ(Ask("12 01"), Hex("21 14 02"));
    EXPECT_EQ(Ask("30 01"), Hex("21 31"));
    EXPECT_EQ(Ask("2D"), Hex("21 2E 01"));
    server.ForceStatus(0x2D, 10);
    EXPECT_EQ(Ask("2D"), Hex("21 2F 0A"));
    server.ForceStatus(0x00, 4);
    EXPECT_EQ(Ask("00"), Hex("21 02 07 04"));
    Version(2);
    server.ForceStatus(0x2D, std::nullopt);
    EXPECT_EQ(Ask("30 00"), Hex("21 32 05"));
}

TEST(WapSection, TheDemoHasSetsOfEveryKindAndRoundTripsThroughItsFile)
{
    const Profile demo = Profile::Demo();
    const WapConnectionState& state = demo.Section<WapConnectionSection>().state;
    EXPECT_EQ(state.serverVersion, 7);
    for (BYTE type : {0, 1, 3, 4, 5, 6, 7, 8, 9})
        EXPECT_FALSE(state.types.at(type).sets.empty()) << int(type);
    EXPECT_TRUE(state.types.at(0).lockedSetsHidden);
    EXPECT_TRUE(std::ranges::any_of(state.types.at(0).sets, [](const WapPhoneSet& s) { return s.lock == 1; }));
    EXPECT_TRUE(std::ranges::any_of(state.bookmarks, &WapPhoneBookmark::locked));
    EXPECT_TRUE(state.types.at(9).sets[0].application);

    std::string xml, error;
    ASSERT_TRUE(FormatProfile(demo, xml, error)) << error;
    Profile parsed;
    ASSERT_TRUE(ParseProfile(xml, parsed, error)) << error;
    EXPECT_EQ(parsed.Section<WapConnectionSection>(), demo.Section<WapConnectionSection>());
    EXPECT_EQ(MakeBlankProfile().Section<WapConnectionSection>(), WapConnectionSection{});
}

TEST(WapSection, RefusesWhatTheServerCannotHold)
{
    const auto refused = [](const std::string& body) {
        Profile parsed;
        std::string error;
        return !ParseProfile("<PhoneProfile Version=\"1\"><WapConnection>" + body + "</WapConnection></PhoneProfile>", parsed,
                             error);
    };
    EXPECT_FALSE(refused("<Settings Type=\"3\"><Set Name=\"a\"/></Settings>"));
    EXPECT_TRUE(refused("<Settings Type=\"2\"/>"));
    EXPECT_TRUE(refused("<Settings Type=\"0\"/><Settings Type=\"0\"/>"));
    EXPECT_TRUE(refused("<Settings Type=\"0\"><Set Bearer=\"6\"/></Settings>"));
    EXPECT_TRUE(refused("<Settings Type=\"0\"><Set><Proxies Primary=\"\xE2\x82\xAC\"/></Set></Settings>"));
    EXPECT_TRUE(refused("<Settings Type=\"0\"><Set><Application>0E 00 00 09 00 00 00 00</Application></Set></Settings>"));
    EXPECT_TRUE(refused("<Bookmark Id=\"65535\"/>"));
    EXPECT_TRUE(refused("<Bookmark Id=\"1\"/><Bookmark Id=\"1\"/>"));
    Profile parsed;
    std::string error;
    EXPECT_FALSE(ParseProfile("<PhoneProfile Version=\"1\"><WapConnection ServerVersion=\"8\"/></PhoneProfile>", parsed, error));
}

}  // namespace
}  // namespace phone
