// The Rv10Settings item against the simulated phone's settings server: the demo phone's
// settings text byte for byte, a restore into a blank phone, the get answered in several
// replies with fragments, the set requests within the payload, both rows, the value texts,
// and the refusals with their codes, which leave the phone's settings as they were.
#include <gtest/gtest.h>

#include "support/config_support.h"
#include "phone/isi.h"
#include "phone/servers/settings.h"
#include "platform/handles.h"
#include "support/item_test.h"

namespace {

using namespace test_support;
using phone::SettingsTree;
using phone::SettingsTreeSection;
using phone::SettingsTreeServer;

constexpr char kHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<SettingsData>";
constexpr char kTail[] = "</SettingsData>\r\n";
constexpr char kTextHeader[] = "[Settings Server Data #829803BD-D1AA-4077-93B4-767BD2203919]\nFileFormat = 5.0\n";

std::string Envelope(const std::string& text, const std::string& name = "Rv10Settings", const std::string& version = "1.0")
{
    return kHead + ("<" + name + " Version=\"" + version + "\"><![CDATA[" + text + "]]></" + name + ">") + kTail;
}

// The demo phone's settings text, as the layout of a record lays it out.
std::string DemoText()
{
    std::string tones;
    for (int i = 0; i < 300; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", (i * 7) & 0xFF);
        tones += (i ? "," : "") + std::string(hex);
    }
    return std::string(kTextHeader) +
           "\t; \"Ring volume\"\n\tSetting ID\t\t= .1.1\n\tSetting type\t= Integer16\n\tSetting length\t= 2\n"
           "\tSetting value\t= 5 (0x0005)\n\n"
           "\t; \"Screen saver time-out in milliseconds\"\n\tSetting ID\t\t= .1.2\n\tSetting type\t= Integer32\n"
           "\tSetting length\t= 4\n\tSetting value\t= 100000 (0x000186a0)\n\n"
           "\t; \"Welcome note\"\n\tSetting ID\t\t= .1.3\n\tSetting type\t= Unicode\n\tSetting length\t= 24\n"
           "\tSetting value\t= \"Hello &amp; &#126; &#233;\"\n\n"
           "\t; \"Reserved\"\n\tSetting ID\t\t= .1.9\n\tSetting type\t= No value\n\tSetting length\t= 0\n"
           "\tSetting value\t= \n\n"
           "\t; \"Product name\"\n\tSetting ID\t\t= .1.10\n\tSetting type\t= ASCII\n\tSetting length\t= 5\n"
           "\tSetting value\t= \"rv10\"\n\n"
           "; \"Ringing tone\"\nSetting ID\t\t= .2\nSetting type\t= Binary\nSetting length\t= 300\n"
           "Setting value\t= " + tones + "\n\n"
           "\t\t; \"Emergency number\"\n\t\tSetting ID\t\t= .3.1.1\n\t\tSetting type\t= ASCII\n\t\tSetting length\t= 4\n"
           "\t\tSetting value\t= \"112\"\n\n"
           "\t\t; \"Emergency number\"\n\t\tSetting ID\t\t= .3.2.1\n\t\tSetting type\t= ASCII\n\t\tSetting length\t= 4\n"
           "\t\tSetting value\t= \"911\"\n\n"
           "\t; \"Setting description is not defined in the MIB file\"\n\tSetting ID\t\t= .4.1\n"
           "\tSetting type\t= Integer16\n\tSetting length\t= 2\n\tSetting value\t= 65535 (0xffff)\n\n"
           "; \"Unknown\"\nSetting ID\t\t= .5\nSetting type\t= Binary\nSetting length\t= 3\nSetting value\t= 0a,1f,00\n\n"
           "; \"Last id\"\nSetting ID\t\t= .65535\nSetting type\t= Integer32\nSetting length\t= 4\n"
           "Setting value\t= 4294967295 (0xffffffff)\n\n";
}

// One record as a restore reads it.
std::string Record(const std::string& id, const std::string& type, const std::string& value)
{
    return "Setting ID\t\t= " + id + "\nSetting type\t= " + type + "\nSetting value\t= " + value + "\n\n";
}

class Rv10Settings : public ItemTest {
protected:
    Rv10Settings() = default;
    explicit Rv10Settings(const phone::Profile& profile) : ItemTest(profile) {}

    CComPtr<IDataItemComponent> Item(const std::string& name = "Rv10Settings", const std::string& version = "1.0")
    {
        return CreateItem(CLSID_Rv10Settings, name, version);
    }
    SettingsTreeServer& Server()
    {
        auto* server = dynamic_cast<SettingsTreeServer*>(router->FindServer(SettingsTreeServer::kResource));
        EXPECT_NE(server, nullptr);
        return *server;
    }
    // The phone's settings tree as its profile holds it.
    SettingsTree PhoneTree() const { return PhoneState().Section<SettingsTreeSection>().tree; }

    // Replies of the phone with message id `id` of the settings server.
    std::size_t RepliesWithId(BYTE id) const
    {
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "%02X", id);
        std::size_t count = 0;
        for (const std::string& frame : Frames())
            if (frame.starts_with("< ") && frame.size() > 30 && frame.substr(2 + 3 * 3, 2) == "05" &&
                frame.substr(2 + 3 * 9, 2) == prefix)
                ++count;
        return count;
    }

    // Connects the demo phone with other limits of its settings server.
    void ConnectWithLimits(WORD payloadSize, WORD replyRoom = 240)
    {
        phone::Profile profile = phone::Profile::Demo();
        profile.Section<SettingsTreeSection>().limits = {payloadSize, replyRoom};
        ConnectPhone(profile);
    }
};

TEST_F(Rv10Settings, BackupWritesTheDemoSettingsTextInNumericIdOrderUnderBothRows)
{
    EXPECT_EQ(BackupDocument(Item()), Envelope(DemoText()));
    EXPECT_TRUE(Traced("CRv10Settings::BackupDataItem"));
    // The same settings under the emergency-numbers row's own name and version.
    EXPECT_EQ(BackupDocument(Item("EmergencyNumbers", "Rv10")), Envelope(DemoText(), "EmergencyNumbers", "Rv10"));
}

TEST_F(Rv10Settings, AGetIsAnsweredInSeveralRepliesWithFragments)
{
    for (const WORD room : {240, 64, 1024}) {
        ConnectWithLimits(256, room);
        EXPECT_EQ(BackupDocument(Item()), Envelope(DemoText())) << room;
        const std::size_t replies = RepliesWithId(0x04);
        // The 300-byte tone in fragments of at most room - 16 bytes, one reply each.
        if (room == 64)
            EXPECT_GE(replies, 7u);
        else if (room == 240)
            EXPECT_GE(replies, 3u);
        else
            EXPECT_EQ(replies, 1u);
    }
}

TEST_F(Rv10Settings, ServedPairsOnly)
{
    for (const auto& [name, version] : {std::pair<std::string, std::string>{"EmergencyNumbers", "1.0"},
                                        {"Rv10Settings", "Rv10"}, {"rv10settings", "1.0"}}) {
        auto storage = MemoryStorage();
        EXPECT_EQ(Backup(Item(name, version), storage), hr(0x841F0005)) << name;
        EXPECT_NE(TakeErrorDescription().find("Rv10Settings v1.0"), std::string::npos);
        EXPECT_EQ(RestoreDocument(Item(name, version), Envelope(DemoText(), name, version)), hr(0x841F0005));
    }
}

class Rv10SettingsBlank : public Rv10Settings {
protected:
    Rv10SettingsBlank() : Rv10Settings(phone::MakeBlankProfile()) {}
};

TEST_F(Rv10SettingsBlank, ARestoreGivesTheBlankPhoneTheDemoSettingsAndTheSameBackup)
{
    ASSERT_NE(PhoneTree(), phone::DemoSettingsTree());
    for (const auto& [name, version] : {std::pair<std::string, std::string>{"Rv10Settings", "1.0"}, {"EmergencyNumbers", "Rv10"}}) {
        ConnectPhone(phone::MakeBlankProfile());
        ASSERT_EQ(RestoreDocument(Item(name, version), Envelope(DemoText(), name, version)), S_OK) << TakeErrorDescription();
        EXPECT_EQ(PhoneTree(), phone::DemoSettingsTree()) << name;
        EXPECT_EQ(BackupDocument(Item(name, version)), Envelope(DemoText(), name, version));
    }
    EXPECT_TRUE(Traced("CRv10Settings::RestoreDataItem"));
}

TEST_F(Rv10SettingsBlank, SetRequestsStayWithinThePayloadAndTheLastCarriesField1)
{
    // A payload of 255 is taken as 252; the 300-byte tone goes in fragments, each alone.
    ConnectWithLimits(255);
    ASSERT_EQ(RestoreDocument(Item(), Envelope(DemoText())), S_OK) << TakeErrorDescription();
    EXPECT_EQ(PhoneTree(), phone::DemoSettingsTree());
    const auto requests = Server().SetRequests();
    ASSERT_GE(requests.size(), 3u);
    for (std::size_t i = 0; i + 1 < requests.size(); ++i)
        EXPECT_EQ(requests[i].field1, 0) << i;
    EXPECT_EQ(requests.back().field1, 1);

    // Without records: exactly one request, empty, with Field1 1.
    ConnectPhone(phone::MakeBlankProfile());
    ASSERT_EQ(RestoreDocument(Item(), Envelope(kTextHeader)), S_OK) << TakeErrorDescription();
    EXPECT_EQ(Server().SetRequests(), (std::vector<phone::SettingsSetSeen>{{1, 0}}));
}

TEST_F(Rv10SettingsBlank, ValueTextsAreReadByTheirTypes)
{
    const std::string text = std::string(kTextHeader) + Record(".1.1", "integer16", "257 (0x0101)") +
                             Record(".1.2", "Integer32", "4294967295") + Record(".1.3", "UNICODE", "\"A&amp;&#126;&#233x;\"") +
                             Record(".1.10", "ASCII", "xaby") + Record(".2", "Binary", "0x0a\tff, 1") +
                             Record(".5", "Binary", "") + Record(".7 .8", "No value", "01") +
                             "; a comment\nSetting ID = .9 ; trailing comment\nSetting value = 02\nSetting type = Binary\n";
    ASSERT_EQ(RestoreDocument(Item(), Envelope(text)), S_OK) << TakeErrorDescription();
    const SettingsTree tree = PhoneTree();
    const auto value = [&](phone::SettingPath path) { return tree.at(path); };
    EXPECT_EQ(value({1, 1}), (phone::TreeSetting{0x10, {0x01, 0x01}}));
    EXPECT_EQ(value({1, 2}), (phone::TreeSetting{0x11, {0xFF, 0xFF, 0xFF, 0xFF}}));
    EXPECT_EQ(value({1, 3}), (phone::TreeSetting{0x20, {0x00, 0x41, 0x00, 0x26, 0x00, 0x7E, 0x00, 0xE9, 0x00, 0x00}}));
    EXPECT_EQ(value({1, 10}), (phone::TreeSetting{0x21, {0x61, 0x62, 0x00}}));
    EXPECT_EQ(value({2}), (phone::TreeSetting{0x22, {0x0A, 0xFF, 0x01}}));
    EXPECT_EQ(value({5}), (phone::TreeSetting{0x22, {}}));
    EXPECT_EQ(value({7, 8}), (phone::TreeSetting{0x00, {0x01}}));
    EXPECT_EQ(value({9}), (phone::TreeSetting{0x22, {0x02}}));  // a value line before the type line: as hex
}

TEST_F(Rv10Settings, DamagedTextsAreRefusedWithTheirCodesAndLeaveThePhoneUnchanged)
{
    const std::string header = kTextHeader;
    const std::string good = Record(".1.1", "Integer16", "7");
    const std::tuple<std::string, HRESULT, std::string> cases[] = {
        // The good record takes lines 3 to 6, the next begins in line 7.
        {good + "Setting ID = .1\nSetting type = Binary\nSetting type = Binary\n", hr(0x84102E04), "line 9"},
        {good + "Setting type = Binary\nSetting ID = .1\n", hr(0x84102E04), "line 7"},
        {good + "Setting value = 01\n", hr(0x84102E04), "line 7"},
        {good + "Setting ID = .1\nSetting type = Float\nSetting value = 01\n", hr(0x84102E04), "line 8"},
        {good + "Setting ID = .1\nSetting ID = .2\n", hr(0x84102E04), "line 8"},
        {good + "Setting ID = .1\nSetting type = Binary\n", hr(0x84102E04), "line 9"},
        {Record(".1.70000", "Integer16", "1"), hr(0x84102E01), ".1.70000"},
        {Record(".1.-1", "Integer16", "1"), hr(0x84102E01), ".1.-1"},
        {Record(".1", "Integer16", "70000"), hr(0x84102E02), "70000"},
        {Record(".1", "Integer32", "4294967296"), hr(0x84102E02), "4294967295"},
        {Record(".1", "Binary", "0a,100"), hr(0x84102E02), "100"},
        {Record(".1", "Unicode", "\"&#70000;\""), hr(0x84102E02), "70000"},
        {Record(".1.4", "Unicode", "\"&#65\""), hr(0x84102E05), ".1.4"},
        {Record(".1", "Binary", "numbers.txt"), hr(0x84102E03), "numbers.txt"},
    };
    for (const auto& [records, code, shown] : cases) {
        SCOPED_TRACE(records);
        ConnectPhone(phone::Profile::Demo());
        EXPECT_EQ(RestoreDocument(Item(), Envelope(header + records)), code);
        EXPECT_NE(TakeErrorDescription().find(shown), std::string::npos);
        EXPECT_TRUE(Server().SetRequests().empty());
        EXPECT_EQ(PhoneTree(), phone::DemoSettingsTree());
    }
}

TEST_F(Rv10Settings, AValueWithNoRoomForItsFragmentsIsRefusedBeforeAnythingIsSent)
{
    // Four ids take 8 bytes; with the fragment's 12 a payload of 20 leaves no value byte.
    const std::string text = std::string(kTextHeader) + Record(".1.1", "Integer16", "9") +
                             Record(".1.2.3.4", "Binary", "01,02,03,04,05,06,07,08,09,0a,0b,0c,0d");
    ConnectWithLimits(20);
    EXPECT_EQ(RestoreDocument(Item(), Envelope(text)), hr(0x84102E06));
    EXPECT_NE(TakeErrorDescription().find(".1.2.3.4"), std::string::npos);
    EXPECT_TRUE(Server().SetRequests().empty());
    EXPECT_EQ(PhoneTree(), phone::DemoSettingsTree());

    // A payload of 24 leaves four bytes: the value goes in four fragments, each alone.
    ConnectWithLimits(24);
    ASSERT_EQ(RestoreDocument(Item(), Envelope(text)), S_OK) << TakeErrorDescription();
    EXPECT_EQ(PhoneTree().at({1, 2, 3, 4}).value, (std::vector<BYTE>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(PhoneTree().at({1, 1}).value, (std::vector<BYTE>{0, 9}));
    EXPECT_EQ(Server().SetRequests().size(), 1u + 4u + 1u);
}

TEST_F(Rv10Settings, SetStatusesOtherThanOneAndSixEndTheRestore)
{
    const std::string text = std::string(kTextHeader) + Record(".1.1", "Integer16", "9");
    Server().ForceSetStatus(6);
    EXPECT_EQ(RestoreDocument(Item(), Envelope(text)), S_OK) << TakeErrorDescription();
    Server().ForceSetStatus(0);
    EXPECT_EQ(RestoreDocument(Item(), Envelope(text)), hr(0x84102E00));
    const std::string shown = TakeErrorDescription();
    EXPECT_NE(shown.find(".1.1"), std::string::npos) << shown;
    EXPECT_NE(shown.find("status 0"), std::string::npos) << shown;
}

TEST_F(Rv10Settings, BinaryValuesMayComeFromATextFileOfTheConfiguration)
{
    hostconfig::TempFolder folder;
    UseConfiguration(hostconfig::LoadConfiguration(folder, hostconfig::ConfigurationXml(
        "<Rv10Settings><Configuration><Files>"
        "<File><Name>numbers.txt</Name><Content>0x0a, ff\t10</Content></File>"
        "</Files></Configuration></Rv10Settings>")));
    const std::string text = std::string(kTextHeader) + Record(".1", "Binary", "numbers.txt") +
                             Record(".2", "Binary", "0a,NUMBERS.TXT");
    ASSERT_EQ(RestoreDocument(Item(), Envelope(text)), S_OK) << TakeErrorDescription();
    EXPECT_EQ(PhoneTree().at({1}).value, (std::vector<BYTE>{0x0A, 0xFF, 0x10}));
    EXPECT_EQ(PhoneTree().at({2}).value, (std::vector<BYTE>{0x0A, 0x00}));  // not a file name: hex pieces

    // Without a MIB file every record says that it has no description.
    const std::optional<std::string> stored = BackupDocument(Item());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->find("; \"Ring volume\""), std::string::npos);
    EXPECT_NE(stored->find("\t; \"Setting description is not defined in the MIB file\"\n\tSetting ID\t\t= .1.1\n"),
              std::string::npos);
}

TEST_F(Rv10Settings, TheDescriptionTreeIsReadAnewForEveryBackup)
{
    auto item = Item();
    const auto first = BackupDocument(item);
    EXPECT_EQ(BackupDocument(item), first);
    EXPECT_EQ(BackupDocument(item), Envelope(DemoText()));
}

// A settings server whose get is answered with the replies a test gives, as they stand.
class ScriptedGet final : public phone::Server {
public:
    explicit ScriptedGet(std::vector<phone::Frame> bodies)
        : Server({SettingsTreeServer::kResource, SettingsTreeServer::kDefaultVersion, true, SettingsTreeServer::kObjectId}),
          m_bodies(std::move(bodies))
    {
    }
    std::vector<phone::Frame> Handle(const phone::Frame& request) override
    {
        std::vector<phone::Frame> replies;
        for (const phone::Frame& body : m_bodies)
            replies.push_back(phone::Reply(request, 0x04, body));
        return replies;
    }

private:
    std::vector<phone::Frame> m_bodies;
};

// A get reply body: Field1, then the blocks, each {kind, path, type, value, offset, fragment}.
struct BlockOf {
    BYTE kind;
    phone::SettingPath path;
    BYTE type;
    std::vector<BYTE> value;
    WORD offset = 0;
    BYTE fragment = 0;
};
phone::Frame GetReply(BYTE field1, const std::vector<BlockOf>& blocks)
{
    phone::Frame body{field1, static_cast<BYTE>(blocks.size())};
    for (const BlockOf& block : blocks)
        phone::AppendSettingsBlock(body, block.kind, 0, block.path, block.type, block.value, block.offset, block.fragment);
    return body;
}

// Only the record lines of a backup's text: id and value, one pair a line.
std::vector<std::string> IdsAndValues(const std::string& document)
{
    std::vector<std::string> lines;
    std::string id;
    for (std::size_t at = 0; at < document.size();) {
        const std::size_t end = std::min(document.find('\n', at), document.size());
        const std::string line = document.substr(at, end - at);
        if (const auto key = line.find("Setting ID\t\t= "); key != std::string::npos)
            id = line.substr(key + 14);
        if (const auto key = line.find("Setting value\t= "); key != std::string::npos)
            lines.push_back(id + " " + line.substr(key + 16));
        at = end + 1;
    }
    return lines;
}

TEST_F(Rv10Settings, FragmentsArePutTogetherByIdPathAndOffsetAndAValueWithAGapIsDropped)
{
    router->AddServer(std::make_unique<ScriptedGet>(std::vector<phone::Frame>{
        GetReply(0, {{1, {1}, 0x10, {0, 7}}, {2, {2}, 0x22, {1, 2, 3, 4}, 0, 2}, {2, {3}, 0x22, {9, 9}, 0, 2}}),
        GetReply(0, {{2, {2}, 0x22, {5, 6}, 8, 3}, {2, {3}, 0x22, {8}, 2, 3}}),
        GetReply(1, {{2, {4}, 0x22, {0x0A}, 0, 3}, {2, {5}, 0x22, {0x0B}, 0, 2}}),
    }));
    const std::optional<std::string> stored = BackupDocument(Item());
    ASSERT_TRUE(stored);
    // .2 has a gap at offset 4 and .5 never ends: both dropped.
    EXPECT_EQ(IdsAndValues(*stored), (std::vector<std::string>{".1 7 (0x0007)", ".3 09,09,08", ".4 0a"}));
}

TEST_F(Rv10Settings, AGetWhoseRepliesDoNotEndIsRefused)
{
    router->AddServer(std::make_unique<ScriptedGet>(std::vector<phone::Frame>(4100, GetReply(0, {}))));
    auto storage = MemoryStorage();
    EXPECT_EQ(Backup(Item(), storage), hr(0x84102E07));
    EXPECT_NE(TakeErrorDescription().find("4096"), std::string::npos);
    EXPECT_EQ(StreamText(storage, "Item"), std::nullopt);

    // A last reply that never comes: the sixth failed wait ends the backup.
    router->AddServer(std::make_unique<ScriptedGet>(std::vector<phone::Frame>{GetReply(0, {})}));
    EXPECT_EQ(Backup(Item(), storage), hr(0x841F0001));
    EXPECT_NE(TakeErrorDescription().find("Error when waiting for the last backup response"), std::string::npos);
    EXPECT_EQ(StreamText(storage, "Item"), std::nullopt);
}

TEST_F(Rv10Settings, AnAbortBetweenRepliesEndsTheBackupWithoutAStream)
{
    ConnectWithLimits(256, 64);
    SetEvent(abortEvent);
    auto storage = MemoryStorage();
    EXPECT_EQ(Backup(Item(), storage), S_FALSE);
    EXPECT_EQ(StreamText(storage, "Item"), std::nullopt);
    EXPECT_EQ(RepliesWithId(0x04), 1u);  // the rest of the answer was not waited for
}

TEST_F(Rv10Settings, TheMibFileDescribesTablesRowByRowAndADamagedOneIsRefused)
{
    const auto configure = [&](const std::string& mib) {
        hostconfig::TempFolder folder;
        UseConfiguration(hostconfig::LoadConfiguration(folder, hostconfig::ConfigurationXml(
            "<Rv10Settings><Configuration><Files><File><Name>table.MIB </Name><Content><![CDATA[" + mib +
            "]]></Content></File></Files></Configuration></Rv10Settings>")));
    };
    configure("Table ID = 1.5\n\tTable Description = \"Rows\"\n\tTable Range = 1,20\n"
              "Setting ID = 1.5.1.3\n\tSetting description = \"Cell\"\n"
              "  Setting ID = 1.6\nSetting description = \"at the first character\"\n");
    Server().Load({{{1, 5, 7}, {0x22, {1}}}, {{1, 5, 20, 3}, {0x22, {2}}}, {{1, 5, 21, 3}, {0x22, {3}}},
                   {{1, 6}, {0x22, {4}}}});
    const std::optional<std::string> stored = BackupDocument(Item());
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->find("\t\t; \n\t\tSetting ID\t\t= .1.5.7\n"), std::string::npos) << *stored;
    EXPECT_NE(stored->find("\t\t\t; \"Cell\"\n\t\t\tSetting ID\t\t= .1.5.20.3\n"), std::string::npos);
    EXPECT_NE(stored->find("; \"Setting description is not defined in the MIB file\"\n\t\t\tSetting ID\t\t= .1.5.21.3\n"),
              std::string::npos);
    EXPECT_NE(stored->find("\t; \"Unknown\"\n\tSetting ID\t\t= .1.6\n"), std::string::npos);

    configure("Setting ID = 1.70000\n\tSetting description = \"too large\"\n");
    auto storage = MemoryStorage();
    EXPECT_EQ(Backup(Item(), storage), hr(0x84102E01));
    EXPECT_NE(TakeErrorDescription().find("1.70000"), std::string::npos);
    EXPECT_EQ(StreamText(storage, "Item"), std::nullopt);
}

}  // namespace
