// The PushToTalkGroups item over the host, the module and the simulated phone's phonebook
// (memory 0x18) and files.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/run_kxtool.h"
#include "phone/fault.h"
#include "phone/filestore.h"
#include "phone/servers/file.h"
#include "phone/servers/phonebook.h"
#include "support/item_test.h"

namespace {

using namespace test_support;
using phone::PhonebookEntry;
using phone::PhonebookField;
using phone::PhonebookMemory;
using phone::TextField;

constexpr BYTE kGroups = phone::PhonebookServer::kPushToTalkGroups;

// The document as the DOM saves it: the declaration the backup made, in its own quotes.
std::string Document(const std::string& groups)
{
    const std::string item = groups.empty() ? "<PushToTalkGroups Version=\"1.0\"/>"
                                            : "<PushToTalkGroups Version=\"1.0\">" + groups + "</PushToTalkGroups>";
    return "<?xml version=\"1.0\" standalone=\"yes\"?>\r\n<SettingsData>" + item + "</SettingsData>\r\n";
}

std::string Element(const std::string& name, const std::string& text)
{
    return text.empty() ? "<" + name + "/>" : "<" + name + ">" + text + "</" + name + ">";
}

std::string Group(const std::string& name, const std::string& sip, const std::string& nick, const std::string& flags,
                  const std::string& status, const std::string& graphic)
{
    return "<Group>" + Element("GroupName", name) + Element("SIPAddress", sip) + Element("NickInGroup", nick) +
           Element("Flags", flags) + Element("Status", status) + Element("GroupGraphic", graphic) + "</Group>";
}

// Each character of an ASCII path as four hexadecimal digits.
std::string Hex(const std::u16string& path)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char16_t c : path)
        for (int shift = 12; shift >= 0; shift -= 4)
            hex += kDigits[(c >> shift) & 0xF];
    return hex;
}

// A group entry as the phone keeps what the item writes: name, nickname, status (2 or less),
// SIP address, picture.
PhonebookEntry GroupEntry(std::u16string_view name, std::u16string_view nick, std::optional<BYTE> status,
                          std::u16string_view sip, DWORD picture = 0)
{
    PhonebookEntry entry{PhonebookEntry::kGroup, {TextField(0x07, 1, name), TextField(0x34, 2, nick)}};
    BYTE index = 3;
    if (status)
        entry.fields.push_back({0x40, 0, index++, {*status, 0, 0}});
    entry.fields.push_back(TextField(0x3F, index++, sip));
    if (picture)
        entry.fields.push_back({0x33, 0, index++,
                                {0, 0, 0, BYTE(picture >> 24), BYTE(picture >> 16), BYTE(picture >> 8), BYTE(picture), 0, 0, 0, 1}});
    return entry;
}

PhonebookField FlagsField(BYTE index, DWORD flags)
{
    return {0x41, 0, index, {0, 0, 0, BYTE(flags >> 24), BYTE(flags >> 16), BYTE(flags >> 8), BYTE(flags)}};
}

const std::u16string kHolidayPath = u"C:\\Data\\Images\\Holiday.jpg";
const std::u16string kCameraFmanPath = u"Data\\Images\\Camera\\IMG_0001.jpg";  // FMAN paths leave out the drive

const std::string kDemoDocument =
    Document(Group("Hiking club", "sip:hiking@poc.example.com", "anna", "1", "1", Hex(kHolidayPath)) +
             Group("Project Orion", "sip:orion@poc.example.com", "ab", "0", "-1", "") +
             Group("Camera club", "sip:camera@poc.example.com", "anna", "0", "0", Hex(kCameraFmanPath)));

class PushToTalkGroups : public ItemTest {
protected:
    CComPtr<IDataItemComponent> Item(const std::string& name = "PushToTalkGroups", const std::string& version = "1.0")
    {
        return CreateItem(CLSID_PushToTalkGroups, name, version);
    }
    PhonebookMemory Groups() const { return PhoneState().Section<phone::PhonebookSection>().memories.at(kGroups); }
    phone::PhonebookServer& Phonebook() { return phone::PhonebookServerOf(*router); }
    phone::FileStore& Files() { return *device.facts->Files(); }
    void SetGroups(std::map<WORD, PhonebookEntry> entries, WORD locations = 20)
    {
        phone::PhonebookMemories memories = Phonebook().Memories();
        memories[kGroups] = {locations, std::move(entries)};
        Phonebook().SetMemories(memories);
    }
    // A blank phone that has the demo's files: the graphics the groups name.
    void ConnectBlankPhoneWithFiles()
    {
        phone::Profile profile = phone::MakeBlankProfile();
        profile.Section<phone::FileSection>().demoFiles = true;
        ConnectPhone(profile);
    }
    // Backs up into a new storage; its stream "Item", none when there is none.
    std::optional<std::string> Stored(HRESULT expected = S_OK)
    {
        const CComPtr<IStorage> storage = MemoryStorage();
        EXPECT_EQ(Backup(Item(), storage), expected) << TakeErrorDescription();
        return StreamText(storage, "Item");
    }
};

TEST_F(PushToTalkGroups, TheDemoGroupsBackUpAsTheirDocument)
{
    EXPECT_EQ(Stored(), kDemoDocument);
    EXPECT_TRUE(Traced("CPushToTalkGroups::BackupDataItem"));
    ConnectPhone(phone::MakeBlankProfile());
    EXPECT_EQ(Stored(), Document(""));
}

TEST_F(PushToTalkGroups, ARestoreIntoABlankPhoneBacksUpAsItWasStored)
{
    const std::optional<std::string> stored = Stored();
    ASSERT_TRUE(stored);
    const PhonebookMemory demo = Groups();
    ConnectBlankPhoneWithFiles();
    ASSERT_EQ(RestoreDocument(Item(), *stored), S_OK) << TakeErrorDescription();
    EXPECT_TRUE(Traced("CPushToTalkGroups::RestoreDataItem"));
    EXPECT_EQ(Groups(), demo);
    EXPECT_EQ(Stored(), stored);
}

// A graphic the phone does not have fails the restore, naming its path, before the phone's
// groups are deleted: no group comes back without the graphic it had.
TEST_F(PushToTalkGroups, AGraphicThePhoneDoesNotHoldFailsTheRestoreAndLeavesTheGroups)
{
    const std::optional<std::string> stored = Stored();
    ASSERT_TRUE(stored);
    ConnectPhone(phone::MakeBlankProfile());
    SetGroups({{3, GroupEntry(u"Own", u"me", 1, u"sip:own")}});
    const PhonebookMemory before = Groups();
    const std::vector<phone::StoredEntry> files = phone::StoredEntries(Files());
    EXPECT_EQ(RestoreDocument(Item(), *stored), hr(0x841F3100));
    const std::string description = TakeErrorDescription();
    EXPECT_NE(description.find("the group graphic 'C:\\Data\\Images\\Holiday.jpg' cannot be found on the phone); VORN = "
                               "80041008"),
              std::string::npos)
        << description;
    EXPECT_EQ(Groups(), before);
    EXPECT_TRUE(phone::StoredEntries(Files()) == files);
    // With the graphics' files there, the same document restores.
    ConnectBlankPhoneWithFiles();
    EXPECT_EQ(RestoreDocument(Item(), *stored), S_OK) << TakeErrorDescription();
}

// What the backup makes of the groups the phone holds.
TEST_F(PushToTalkGroups, TheBackupKeepsEveryGroupThePhoneLists)
{
    const DWORD holiday = Files().Find(kHolidayPath)->file2Id;
    const std::u16string umlautPath = u"C:\\Data\\Images\\B\u00E4r.jpg";
    const DWORD umlaut = Files().AddFile(umlautPath, {1, 2, 3}).file2Id;
    PhonebookEntry withFlags = GroupEntry(u"F", u"n", 2, u"sip:f");
    withFlags.fields.push_back(FlagsField(5, 0xFFFFFFFF));
    const std::string plain = Group("G", "sip:g", "n", "0", "-1", "");
    struct Case {
        const char* what;
        std::map<WORD, PhonebookEntry> entries;
        WORD locations;
        std::string groups;
    } cases[] = {
        {"a full memory: every location", {{1, GroupEntry(u"G", u"n", {}, u"sip:g")}, {2, GroupEntry(u"G", u"n", {}, u"sip:g")},
                                           {3, GroupEntry(u"G", u"n", {}, u"sip:g")}, {4, GroupEntry(u"G", u"n", {}, u"sip:g")}},
         4, plain + plain + plain + plain},
        {"scattered locations, each once", {{5, GroupEntry(u"A", u"n", 0, u"sip:a")}, {7, GroupEntry(u"G", u"n", {}, u"sip:g")}},
         10, Group("A", "sip:a", "n", "0", "0", "") + plain},
        {"flags -1", {{1, withFlags}}, 20, Group("F", "sip:f", "n", "-1", "2", "")},
        {"a graphic, then none", {{1, GroupEntry(u"P", u"n", 1, u"sip:p", holiday)}, {2, GroupEntry(u"G", u"n", {}, u"sip:g")}},
         20, Group("P", "sip:p", "n", "0", "1", Hex(kHolidayPath)) + plain},
        {"a path character above 0x7F", {{1, GroupEntry(u"U", u"n", 1, u"sip:u", umlaut)}}, 20,
         Group("U", "sip:u", "n", "0", "1", "0043003A005C0044006100740061005C0049006D0061006700650073005C004200E40072002E006A00700067")},
    };
    for (const Case& c : cases) {
        SetGroups(c.entries, c.locations);
        EXPECT_EQ(Stored(), Document(c.groups)) << c.what;
    }
    // The character above 0x7F comes back to the same file.
    const std::optional<std::string> stored = Stored();
    SetGroups({});
    ASSERT_EQ(RestoreDocument(Item(), *stored), S_OK) << TakeErrorDescription();
    EXPECT_EQ(Groups().entries.at(1), GroupEntry(u"U", u"n", 1, u"sip:u", umlaut));
}

TEST_F(PushToTalkGroups, AFirstReadOfAnEmptyLocationGivesNoGroup)
{
    Phonebook().ForceStatus(phone::PhonebookServer::kReadRequest, 0x33);
    EXPECT_EQ(Stored(), Document(""));
}

// A graphic path the document cannot carry fails the backup clearly, and leaves no stream.
TEST_F(PushToTalkGroups, AGraphicPathOver255CharactersIsRefused)
{
    const std::u16string folder = u"C:\\" + std::u16string(120, u'f') + u"\\" + std::u16string(120, u'g') + u"\\";
    const std::u16string longest = folder + u"longer.jpg";
    const std::u16string tooLong = folder + u"longest.jpg";
    ASSERT_EQ(longest.size(), 255u);
    SetGroups({{1, GroupEntry(u"L", u"n", 1, u"sip:l", Files().AddFile(longest, {1}).file2Id)}});
    const std::optional<std::string> stored = Stored();
    EXPECT_EQ(stored, Document(Group("L", "sip:l", "n", "0", "1", Hex(longest))));
    SetGroups({{1, GroupEntry(u"L", u"n", 1, u"sip:l", Files().AddFile(tooLong, {1}).file2Id)}});
    EXPECT_EQ(Stored(hr(0x841F3100)), std::nullopt);
    EXPECT_NE(TakeErrorDescription().find("its path of 256 characters is longer than 255"), std::string::npos);
    // The longest path the document carries comes back to its file.
    SetGroups({});
    ASSERT_EQ(RestoreDocument(Item(), *stored), S_OK) << TakeErrorDescription();
    EXPECT_EQ(Groups().entries.at(1), GroupEntry(u"L", u"n", 1, u"sip:l", Files().Find(longest)->file2Id));
}

// A document the item cannot use whole leaves memory 0x18 as it was.
TEST_F(PushToTalkGroups, ADamagedDocumentLeavesThePhonesGroups)
{
    const PhonebookMemory demo = Groups();
    const std::string good = Group("G", "sip:g", "n", "0", "1", "");
    const struct {
        const char* what;
        std::string stream;
        HRESULT code;
        const char* text;
    } cases[] = {
        {"a missing child", Document(good + "<Group><GroupName>x</GroupName><SIPAddress/><Flags>0</Flags><Status>0</Status>"
                                             "<GroupGraphic/></Group>"),
         hr(0x841F3102), "Group 2: NickInGroup is missing"},
        {"no hexadecimal digits", Document(Group("G", "sip:g", "n", "0", "1", "004G")), hr(0x841F3102), "hexadecimal"},
        {"a stray digit", Document(Group("G", "sip:g", "n", "0", "1", "00410x")), hr(0x841F3102), "hexadecimal"},
        {"a character 0", Document(Group("G", "sip:g", "n", "0", "1", "0041000000")), hr(0x841F3102), "hexadecimal"},
        {"a path over 255 characters", Document(Group("G", "sip:g", "n", "0", "1", "0041" + std::string(255 * 4, 'A'))),
         hr(0x841F3102), "1 to 255 characters"},
        {"a name the phone cannot hold", Document(Group(std::string(127, 'x'), "sip:g", "n", "0", "1", "")), hr(0x841F3102),
         "GroupName is longer than 126 characters"},
        {"more groups than locations", Document([&] { std::string all; for (int i = 0; i < 21; ++i) all += good; return all; }()),
         hr(0x841F3102), "21 groups, the phone holds 20"},
        {"an empty SettingsData", "<?xml version=\"1.0\"?><SettingsData/>", hr(0x841F3102),
         "no SettingsData/PushToTalkGroups element of Version 1.0"},
        {"groups of another item", "<SettingsData><Contacts Version=\"1.0\">" + good + "</Contacts></SettingsData>",
         hr(0x841F3102), "no push-to-talk groups document"},
        {"another version", "<SettingsData><PushToTalkGroups Version=\"2.0\">" + good + "</PushToTalkGroups></SettingsData>",
         hr(0x841F3102), "no push-to-talk groups document"},
        {"another root", "<Backup><PushToTalkGroups Version=\"1.0\">" + good + "</PushToTalkGroups></Backup>",
         hr(0x841F3102), "no push-to-talk groups document"},
        {"not XML", "no XML", hr(0x841F000D), ""},
        {"an empty stream", "", hr(0x841F000D), ""},
    };
    const std::vector<phone::StoredEntry> files = phone::StoredEntries(Files());
    for (const auto& c : cases) {
        EXPECT_EQ(RestoreDocument(Item(), c.stream), c.code) << c.what;
        EXPECT_NE(TakeErrorDescription().find(c.text), std::string::npos) << c.what;
        EXPECT_EQ(Groups(), demo) << c.what;
        EXPECT_TRUE(phone::StoredEntries(Files()) == files) << c.what;
    }
}

// A graphic whose id cannot be asked leaves the groups too: every id is looked up first.
TEST_F(PushToTalkGroups, AGraphicLookupThatFailsLeavesThePhonesGroups)
{
    const std::optional<std::string> stored = Stored();
    ASSERT_TRUE(stored);
    const PhonebookMemory demo = Groups();
    router->InjectFault(phone::Fault::Silence().ForResource(0x6D).Times(1000));
    EXPECT_EQ(RestoreDocument(Item(), *stored), hr(0x841F3100));
    EXPECT_NE(TakeErrorDescription().find("cannot be found on the phone); VORN = 80041008"), std::string::npos);
    EXPECT_EQ(Groups(), demo);
}

// A File2 id request the phone fails once (its first, for Holiday.jpg) is no sign that the file
// is FMAN's: asked there, it would come back under another id. The restore fails, naming the
// graphic, and the groups stay.
TEST_F(PushToTalkGroups, AFailedFile2IdRequestIsNoFmanFileAndLeavesThePhonesGroups)
{
    const std::optional<std::string> stored = Stored();
    ASSERT_TRUE(stored);
    const PhonebookMemory demo = Groups();
    const struct {
        const char* what;
        phone::Fault fault;
    } cases[] = {
        {"a refused request", phone::Fault::Refused()},
        {"a status File2 does not have", phone::Fault::Status(0x30)},
        {"a cut reply", phone::Fault::Truncated(10)},
    };
    for (const auto& c : cases) {
        router->InjectFault(phone::Fault(c.fault).ForResource(0x6D));
        EXPECT_EQ(RestoreDocument(Item(), *stored), hr(0x841F3100)) << c.what;
        const std::string description = TakeErrorDescription();
        EXPECT_NE(description.find("the group graphic 'C:\\Data\\Images\\Holiday.jpg' cannot be found on the phone); "
                                   "VORN = 80041008"),
                  std::string::npos)
            << c.what << ": " << description;
        EXPECT_EQ(Groups(), demo) << c.what;
        router->ClearFaults();
    }
}

// What the restore makes of the document's texts.
TEST_F(PushToTalkGroups, TheRestoreReadsPathsAndNumbersAsStored)
{
    const DWORD ab = Files().AddFile(u"A:\\b", {1}).file2Id;
    const DWORD single = Files().AddFile(u"C:\\Data\\A", {1}).fmanId;
    PhonebookEntry flagged = GroupEntry(u"H", u"m", 0, u"sip:h");
    flagged.fields.push_back(FlagsField(5, 0xFFFFFFFF));
    const struct {
        const char* what;
        std::string groups;
        std::map<WORD, PhonebookEntry> entries;
    } cases[] = {
        {"0041003A005C0062 is A:\\b", Group("G", "sip:g", "n", "0", "1", "0041003A005C0062"),
         {{1, GroupEntry(u"G", u"n", 1, u"sip:g", ab)}}},
        {"6 digits are one character", Group("G", "sip:g", "n", "0", "1", "004100"),
         {{1, GroupEntry(u"G", u"n", 1, u"sip:g", single)}}},
        {"lower-case digits", Group("G", "sip:g", "n", "0", "1", "0041003a005c0062"),
         {{1, GroupEntry(u"G", u"n", 1, u"sip:g", ab)}}},
        {"signs, blanks and no number", Group("G", "sip:g", "n", "junk", " +2", "") + Group("H", "sip:h", "m", "-1", "x", ""),
         {{1, GroupEntry(u"G", u"n", 2, u"sip:g")}, {2, flagged}}},
        {"a status the phone does not take", Group("G", "sip:g", "n", "0", "-1", ""),
         {{1, GroupEntry(u"G", u"n", {}, u"sip:g")}}},
        {"no Group elements", "", {}},
        {"children in any order, the first of each name",
         "<Group><GroupGraphic/><Status>1</Status><Status>2</Status><Flags>0</Flags><NickInGroup>n</NickInGroup>"
         "<SIPAddress>sip:g</SIPAddress><GroupName>G</GroupName></Group>",
         {{1, GroupEntry(u"G", u"n", 1, u"sip:g")}}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(RestoreDocument(Item(), Document(c.groups)), S_OK) << c.what << ": " << TakeErrorDescription();
        EXPECT_EQ(Groups().entries, c.entries) << c.what;
    }
    // An already empty memory answers the delete with 0x30, which is no failure.
    ASSERT_EQ(RestoreDocument(Item(), Document(Group("G", "sip:g", "n", "0", "1", ""))), S_OK) << TakeErrorDescription();
    EXPECT_EQ(Groups().entries, (std::map<WORD, PhonebookEntry>{{1, GroupEntry(u"G", u"n", 1, u"sip:g")}}));
}

TEST_F(PushToTalkGroups, ARowTheClassDoesNotServeIsRefusedBeforeThePhoneIsAsked)
{
    for (const auto& [name, version] : {std::pair{"PushToTalkGroups", "2.0"}, std::pair{"pushtotalkgroups", "1.0"}}) {
        EXPECT_EQ(Backup(Item(name, version), MemoryStorage()), hr(0x841F0005)) << name;
        EXPECT_EQ(TakeErrorDescription(),
                  std::string("Data item error: CPushToTalkGroups does not serve the data item ") + name + " " + version);
        EXPECT_EQ(RestoreDocument(Item(name, version), kDemoDocument), hr(0x841F0005)) << name;
    }
    EXPECT_TRUE(Frames().empty());
}

TEST_F(PushToTalkGroups, APhoneThatDoesNotAnswerFailsTheExchange)
{
    router->InjectFault(phone::Fault::Silence().ForResource(0x03));
    EXPECT_EQ(Stored(hr(0x841F3101)), std::nullopt);
    router->InjectFault(phone::Fault::Silence().ForResource(0x03));
    EXPECT_NE(TakeErrorDescription().find("CVornPhoneBook::VornSaveAllpoCDatafromPhone ;VORN="), std::string::npos);
    EXPECT_EQ(RestoreDocument(Item(), kDemoDocument), hr(0x841F3101));
    EXPECT_NE(TakeErrorDescription().find("CVornPhoneBook::VornSaveAllpoCDatatoPhone ;VORN="), std::string::npos);
}

TEST_F(PushToTalkGroups, ARestoreWithoutItsStreamLeavesThePhoneAlone)
{
    EXPECT_EQ(Restore(Item(), MemoryStorage()), STG_E_FILENOTFOUND);
    EXPECT_TRUE(Frames().empty());
}

// The groups' graphics are files of the File2Files row: restored into a blank phone first,
// the groups then come back with them; without them the restore fails and writes no group.
TEST(PushToTalkGroupsWithKxtool, TheRowBacksUpShowsAndRestoresIntoABlankPhoneAfterItsGraphics)
{
    using kxtooltest::RunKxtool;
    test_support::TempFolder folder;
    const std::string backup = (folder.path() / "b.kxb").string();
    const auto saved = RunKxtool({"backup", "--phone", "demo", "--out", backup, "--items", "PushToTalkGroups,File2Files"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    const auto show = RunKxtool({"show", backup});
    EXPECT_NE(show.out.find("<GroupName>Hiking club</GroupName>"), std::string::npos) << show.out;

    const std::string profile = (folder.path() / "blank.xml").string();
    ASSERT_EQ(RunKxtool({"phone", "init", "--blank", profile}).status, 0);
    const std::string blank = kxtooltest::ReadFile(profile);
    const auto early = RunKxtool({"restore", "--phone", profile, "--in", backup, "--items", "PushToTalkGroups"});
    EXPECT_NE(early.status, 0);
    EXPECT_NE(early.err.find("the group graphic 'C:\\Data\\Images\\Holiday.jpg' cannot be found"), std::string::npos)
        << early.err;
    EXPECT_EQ(kxtooltest::ReadFile(profile).find("Hiking club"), std::string::npos);

    ASSERT_EQ(RunKxtool({"restore", "--phone", profile, "--in", backup, "--items", "File2Files"}).status, 0);
    const auto restored = RunKxtool({"restore", "--phone", profile, "--in", backup, "--items", "PushToTalkGroups"});
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_NE(restored.err.find("kxtool: restore: 1 ok\n"), std::string::npos) << restored.err;
    EXPECT_NE(kxtooltest::ReadFile(profile).find("Hiking club"), std::string::npos);
}

}  // namespace
