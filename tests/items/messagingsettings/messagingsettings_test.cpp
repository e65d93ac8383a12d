// The MessagingSettings item's two rows over the host, the module and the simulated phone's
// messaging server, at a server version of each generation.
#include <gtest/gtest.h>

#include "support/messaging_items.h"
#include "phone/fault.h"

namespace messaging_test {
namespace {

using phone::MessagingEntry;
using phone::MessagingServer;
using phone::MessagingState;

// Titles come first and addresses second in each entry. The order counts, because documents and
// lists are compared whole. After a refused restore the same two entries show that the phone's
// list was left alone.
const std::vector<MessagingEntry> kDemoShortcuts = {{u"Operator MMS", u"+358401110000"}, {u"Photo blog", u"blog@mms.example.com"}};
// One entry is the most this row takes: a document with two postcards is refused further down.
const std::vector<MessagingEntry> kDemoPostcards = {{u"Postcards", u"+358402220000"}};

// The version query, as every exchange of both rows begins.
constexpr char kVersionQuery[] = "00 00 10 66 00 06 00 00 00 F0 12 00";

// Adds nothing to MessagingTest; it exists to give the suite its own name.
class MessagingSettings : public MessagingTest {};

TEST_F(MessagingSettings, TheDemoListsBackUpAtEachServerVersion)
{
    // ConnectAt puts a phone of this version in place of the last one. Without a second argument
    // that phone holds the demo lists; with true it starts with both lists empty.
    for (const phone::IsiVersion version : kVersions) {
        ConnectAt(version);
        EXPECT_EQ(BackupDocument(Item(kShortcutsRow)), ListDocument(kShortcutsRow, kDemoShortcuts)) << VersionText(version);
        EXPECT_EQ(BackupDocument(Item(kPostcardsRow)), ListDocument(kPostcardsRow, kDemoPostcards)) << VersionText(version);
    }
    // The documents alone would not show which class made them; the trace does.
    EXPECT_TRUE(Traced("CMessagingSettings::BackupDataItem"));
}

// Each range of the server's major version has its read and its write on the wire.
TEST_F(MessagingSettings, EachVersionRangeSendsItsReadAndItsWrite)
{
    // One server generation with the exact frames it must receive. The texts are compared
    // character for character, so spacing and upper-case digits matter.
    struct Range {
        phone::IsiVersion version;
        const char* readShortcuts;
        const char* readPostcards;
        const char* writeShortcut;  // the entry "1" titled "A"
        // The same entry written to the other list. At kOlder the two writes differ in one byte,
        // 07 against 09; at the two later versions it is 41 against 42.
        const char* writePostcard;
    };
    // kNewer and kLongRead share their writes and differ in their reads: 12 bytes against 16. A
    // change to one read form must therefore leave the other two rows of this table passing.
    const Range ranges[] = {
        {kOlder, "00 00 10 66 00 0E 00 00 00 13 00 01 07 08 00 00 00 00 00 00", "00 00 10 66 00 0E 00 00 00 13 00 01 09 08 00 00 00 00 00 00",
         "00 00 10 66 00 12 00 00 00 11 00 01 07 0C 00 00 00 31 00 00 00 41 00 00",
         "00 00 10 66 00 12 00 00 00 11 00 01 09 0C 00 00 00 31 00 00 00 41 00 00"},
        {kNewer, "00 00 10 66 00 06 00 00 00 53 02 00", "00 00 10 66 00 06 00 00 00 53 04 00",
         "00 00 10 66 00 16 00 00 00 51 00 01 00 41 00 10 00 00 00 00 00 31 00 00 00 41 00 00",
         "00 00 10 66 00 16 00 00 00 51 00 01 00 42 00 10 00 00 00 00 00 31 00 00 00 41 00 00"},
        {kLongRead, "00 00 10 66 00 0A 00 00 00 53 00 00 00 00 02 00", "00 00 10 66 00 0A 00 00 00 53 00 00 00 00 04 00",
         "00 00 10 66 00 16 00 00 00 51 00 01 00 41 00 10 00 00 00 00 00 31 00 00 00 41 00 00",
         "00 00 10 66 00 16 00 00 00 51 00 01 00 42 00 10 00 00 00 00 00 31 00 00 00 41 00 00"},
    };
    for (const Range& range : ranges) {
        SCOPED_TRACE(VersionText(range.version));
        // Empty lists make the last check exact: whatever the phone holds at the end was written
        // by the two restores below.
        ConnectAt(range.version, true);
        // The content does not matter here, just that a document came back. These four calls must
        // stay in this order, since the expected frames are listed in the same one.
        ASSERT_TRUE(BackupDocument(Item(kShortcutsRow)));
        ASSERT_TRUE(BackupDocument(Item(kPostcardsRow)));
        ASSERT_EQ(RestoreDocument(Item(kShortcutsRow), Entries(kShortcutsRow, EntryXml("A", "1"))), S_OK) << TakeErrorDescription();
        ASSERT_EQ(RestoreDocument(Item(kPostcardsRow), Entries(kPostcardsRow, EntryXml("A", "1"))), S_OK) << TakeErrorDescription();
        // Four operations give eight frames: the version is asked again before each read and each
        // write, and is not remembered from the operation before.
        EXPECT_EQ(SentToServer(), (std::vector<std::string>{kVersionQuery, range.readShortcuts, kVersionQuery, range.readPostcards,
                                                            kVersionQuery, range.writeShortcut, kVersionQuery, range.writePostcard}));
        // The first member is the shortcuts, the second the postcards, and the third tells whether
        // the server answers the version query. Equal lists show that the postcard write did not
        // disturb the shortcut written before it.
        EXPECT_EQ(Lists(), (MessagingState{{{u"A", u"1"}}, {{u"A", u"1"}}, true}));
    }
}

TEST_F(MessagingSettings, EachRowRestoredIntoABlankPhoneBacksUpAsItWasStored)
{
    for (const phone::IsiVersion version : kVersions) {
        SCOPED_TRACE(VersionText(version));
        ConnectAt(version);
        // Both documents are taken while the demo phone is connected; the ConnectAt below replaces
        // it.
        const std::optional<std::string> shortcuts = BackupDocument(Item(kShortcutsRow));
        const std::optional<std::string> postcards = BackupDocument(Item(kPostcardsRow));
        // Both are dereferenced below, so a failed backup has to end the test here.
        ASSERT_TRUE(shortcuts && postcards);
        ConnectAt(version, true);
        ASSERT_EQ(RestoreDocument(Item(kShortcutsRow), *shortcuts), S_OK) << TakeErrorDescription();
        ASSERT_EQ(RestoreDocument(Item(kPostcardsRow), *postcards), S_OK) << TakeErrorDescription();
        // Looks at the phone's own lists before backing up again, so that a read and a write with
        // matching mistakes cannot hide each other.
        EXPECT_EQ(Lists(), (MessagingState{kDemoShortcuts, kDemoPostcards, true}));
        // Compares optionals, so a failed second backup differs from the stored text and fails
        // too.
        EXPECT_EQ(BackupDocument(Item(kShortcutsRow)), shortcuts);
        EXPECT_EQ(BackupDocument(Item(kPostcardsRow)), postcards);
    }
    EXPECT_TRUE(Traced("CMessagingSettings::RestoreDataItem"));
}

// An empty list is stored without entries and restored as nothing; an older document's
// place-holder entry of an empty list gives the phone no entry either.
TEST_F(MessagingSettings, AnEmptyListDoesNotGrowAnEntryOnARoundTrip)
{
    for (const phone::IsiVersion version : kVersions) {
        SCOPED_TRACE(VersionText(version));
        ConnectAt(version, true);
        const std::optional<std::string> stored = BackupDocument(Item(kShortcutsRow));
        // ASSERT, because the loop below dereferences the value. Equality with a document also
        // rules out an empty optional.
        ASSERT_EQ(stored, ListDocument(kShortcutsRow, {}));
        const std::string placeHolder = Entries(kShortcutsRow, "<Entry><Title></Title><Address></Address></Entry>");
        for (const std::string& document : {*stored, placeHolder}) {
            // A new phone for each document keeps the frames of the previous round out of
            // SentToServer.
            ConnectAt(version, true);
            ASSERT_EQ(RestoreDocument(Item(kShortcutsRow), document), S_OK) << TakeErrorDescription();
            // Exactly one frame, the version query: a write of zero entries would show up as a
            // second one.
            EXPECT_EQ(SentToServer(), std::vector<std::string>{kVersionQuery}) << "nothing written";
            EXPECT_EQ(BackupDocument(Item(kShortcutsRow)), stored);
        }
        // A phone that has entries keeps them.
        ConnectAt(version);
        // Restoring an empty list does not clear the phone. The two demo shortcuts are still there
        // afterwards, so an empty document means "nothing to do" and not "delete everything".
        ASSERT_EQ(RestoreDocument(Item(kShortcutsRow), *stored), S_OK);
        EXPECT_EQ(Lists().shortcuts, kDemoShortcuts);
    }
}

// Every entry is checked before anything is sent: a refused document leaves the phone as it was.
TEST_F(MessagingSettings, ADocumentTheRowCannotTakeIsRefusedBeforeAnythingIsSent)
{
    // The longest title and the longest address that are accepted. The cases below go one
    // character over, to 41 and 61.
    const std::string title40(40, 'T');
    const std::string address60(60, '7');
    std::string fiveLongest;
    // Each of the five entries keeps to the limits for one entry, so the total size is what gets
    // refused: 5 x 208 = 1,040 bytes. Four such entries, 832 bytes, are accepted in the next test.
    for (int i = 0; i < 5; ++i)
        fiveLongest += EntryXml(title40, address60);
    // One document that must be refused, with the row it is given to and the error it must cause.
    struct Case {
        const char* what;
        const char* row;
        std::string document;
        // A document that loads but breaks a rule has one code, and a text that does not load as
        // XML has another.
        HRESULT code;
        const char* text;  // where the service's text begins after the operation's name
    };
    // The cases cover, in turn, one entry's texts, one entry's children, the list as a whole, and
    // the document around it.
    const Case cases[] = {
        {"a title of 41", kShortcutsRow, Entries(kShortcutsRow, EntryXml(title40 + "T", "1")), hr(0x84103A04), "; title too long"},
        {"an address of 61", kShortcutsRow, Entries(kShortcutsRow, EntryXml("T", address60 + "7")), hr(0x84103A04), "; address too long"},
        {"two titles", kShortcutsRow, Entries(kShortcutsRow, "<Entry><Title>a</Title><Title>b</Title><Address>1</Address></Entry>"),
         hr(0x84103A04), "; more than one alpha tag nodes found in an entry"},
        {"no address", kShortcutsRow, Entries(kShortcutsRow, "<Entry><Title>a</Title></Entry>"), hr(0x84103A04),
         "; more than one address nodes found in an entry"},
        {"five entries of 208 bytes", kShortcutsRow, Entries(kShortcutsRow, fiveLongest), hr(0x84103A04),
         "; would require too long ISI message -> not possible to write shortcuts to the phone"},
        {"two postcards", kPostcardsRow, Entries(kPostcardsRow, EntryXml("a", "1") + EntryXml("b", "2")), hr(0x84103A04),
         "; currently only one MMS postcard shortcut supported; remove the extra item(s) and try again."},
        {"another root", kShortcutsRow, "<Settings><PreprogrammedMMSDestinationAddresses Version=\"1.0\"/></Settings>", hr(0x84103A04),
         "; reading 'SettingsData' node from the XML file failed"},
        {"no XML", kShortcutsRow, "not XML", hr(0x84103A06), "; loading an XML file failed"},
    };
    for (const phone::IsiVersion version : {kOlder, kLongRead})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + VersionText(version));
            // The demo lists give the phone something to lose; on an empty phone an unwanted
            // clearing would go unnoticed.
            ConnectAt(version);
            EXPECT_EQ(RestoreDocument(Item(c.row), c.document), c.code);
            // The row is a plain char pointer, so one side is made a std::string to compare the
            // characters and not the addresses.
            const std::string operation = c.row == std::string(kShortcutsRow) ? "RestorePreprogrammedDestinationAddresses"
                                                                               : "RestorePreprogrammedDestinationAddressesForMMSPostcards";
            // Searched for rather than compared whole, because the description has more text
            // around the operation and its reason.
            EXPECT_NE(TakeErrorDescription().find(operation + c.text), std::string::npos);
            // The version is asked even for a text that is not XML, so the document is judged
            // after that query and before any write.
            EXPECT_EQ(SentToServer(), std::vector<std::string>{kVersionQuery});
            EXPECT_EQ(Lists(), (MessagingState{kDemoShortcuts, kDemoPostcards, true}));
        }
}

TEST_F(MessagingSettings, TheLongestTextsAndEntriesWithoutChildrenOrOfAnotherVersion)
{
    const std::string title40(40, 'T');
    const std::string address60(60, '7');
    std::string fourLongest;
    // Four entries at both limits, one fewer than the refused document of the test before.
    for (int i = 0; i < 4; ++i)
        fourLongest += EntryXml(title40, address60);
    for (const phone::IsiVersion version : kVersions) {
        SCOPED_TRACE(VersionText(version));
        ConnectAt(version, true);
        ASSERT_EQ(RestoreDocument(Item(kShortcutsRow), Entries(kShortcutsRow, fourLongest)), S_OK) << TakeErrorDescription();
        // The four entries are identical and all four must arrive: duplicates are not merged.
        EXPECT_EQ(Lists().shortcuts, std::vector<MessagingEntry>(4, {std::u16string(40, u'T'), std::u16string(60, u'7')}));
        // An entry without children is passed over; the older server answers the entries sent.
        ASSERT_EQ(RestoreDocument(Item(kShortcutsRow), Entries(kShortcutsRow, "<Entry/>" + EntryXml("a", "1") + "<Entry/>")), S_OK)
            << TakeErrorDescription();
        // The restore replaces the list and does not add to it: the four long entries are gone,
        // and of the three Entry elements just the one with children was written.
        EXPECT_EQ(Lists().shortcuts, (std::vector<MessagingEntry>{{u"a", u"1"}}));
        // A stored version that is not 1.0 is not the list's own document: refused, the list
        // stays; 1 and 1.00 are 1.0.
        EXPECT_TRUE(FAILED(RestoreDocument(Item(kShortcutsRow), Entries(kShortcutsRow, EntryXml("b", "2"), "2.0"))));
        // The text is checked as well as the failure, so that a refusal for some other reason does
        // not pass for the version check.
        EXPECT_NE(TakeErrorDescription().find("own element of version 1.0"), std::string::npos);
        EXPECT_EQ(Lists().shortcuts, (std::vector<MessagingEntry>{{u"a", u"1"}}));
        // Versions are compared by value, so 1.00 counts as 1.0 and the document replaces the
        // list.
        ASSERT_EQ(RestoreDocument(Item(kShortcutsRow), Entries(kShortcutsRow, EntryXml("c", "3"), "1.00")), S_OK);
        EXPECT_EQ(Lists().shortcuts, (std::vector<MessagingEntry>{{u"c", u"3"}}));
    }
}

TEST_F(MessagingSettings, AServerThatDoesNotKnowTheVersionQueryIsTheOlderOne)
{
    // The last member, false, makes this server one that does not know the version query; the
    // postcard list is empty.
    ConnectWith(kOlder, {kDemoShortcuts, {}, false});
    EXPECT_EQ(BackupDocument(Item(kShortcutsRow)), ListDocument(kShortcutsRow, kDemoShortcuts));
    // The query still goes out first. What follows it is the read that a kOlder server gets, so an
    // unknown query selects the older protocol and does not fail the backup.
    EXPECT_EQ(SentToServer(), (std::vector<std::string>{kVersionQuery, "00 00 10 66 00 0E 00 00 00 13 00 01 07 08 00 00 00 00 00 00"}));
}

// A row the class does not serve is refused before the phone is asked, never taken for the
// postcard list.
TEST_F(MessagingSettings, ARowTheClassDoesNotServeIsRefused)
{
    // Two real names with a wrong version, a real name with a lower-case first letter, and the
    // module's own name. Name and version must both match exactly.
    const std::pair<const char*, const char*> rows[] = {
        {kShortcutsRow, "1.1"}, {kPostcardsRow, "2.0"}, {"preprogrammedMMSDestinationAddresses", "1.0"}, {"MessagingSettings", "1.0"}};
    for (const auto& [name, version] : rows) {
        EXPECT_EQ(Backup(Item(name, version), MemoryStorage()), hr(0x841F0005)) << name;
        EXPECT_EQ(TakeErrorDescription(),
                  std::string("Data item error: CMessagingSettings does not serve the data item ") + name + " " + version);
        // The document would be a valid postcard list. If an unknown row fell through to the
        // postcard branch, this restore would change the phone and the check of the lists would
        // show it.
        EXPECT_EQ(RestoreDocument(Item(name, version), Entries(kPostcardsRow, EntryXml("a", "1"))), hr(0x841F0005)) << name;
    }
    // Not even the version query is sent, unlike for a refused document, where that query comes
    // first.
    EXPECT_TRUE(SentToServer().empty());
    // No ConnectAt is called in this test: the phone that the fixture starts with already holds
    // the demo lists.
    EXPECT_EQ(Lists(), (MessagingState{kDemoShortcuts, kDemoPostcards, true}));
}

// A failed backup saves no part of a list: the stream holds no document to restore.
TEST_F(MessagingSettings, AFailedReadSavesNoDocument)
{
    ConnectAt(kLongRead);
    // Makes the server answer the shortcut read with status 2, so the failure comes after the
    // version query has succeeded.
    Server().ForceStatus(MessagingServer::kGetShortcut, 2);
    // Kept in a variable because the same storage is examined and then restored from below.
    const CComPtr<IStorage> storage = MemoryStorage();
    EXPECT_EQ(Backup(Item(kShortcutsRow), storage), hr(0x84103A05));
    EXPECT_EQ(TakeErrorDescription(),
              "Data item error: Reading from or writing to the messaging server failed: VornReadShortcuts; reading from the phone "
              "failed|SavePreprogrammedDestinationAddresses; writing to the XML file failed;VORN=0x80041001|");
    // The stream exists and is empty, which is different from no stream at all.
    EXPECT_EQ(StreamText(storage, "Item"), "");
    // The same code as for a text that is not XML: an empty stream fails to load and is not taken
    // for an empty list, which would succeed.
    EXPECT_EQ(Restore(Item(kShortcutsRow), storage), hr(0x84103A06));
}

TEST_F(MessagingSettings, ThePhonesRefusalsAndFailuresHaveTheirCodes)
{
    // One way for the phone to fail. A case sets either forced or fault; backup selects the
    // direction.
    struct Case {
        const char* what;
        phone::IsiVersion version;
        std::optional<std::pair<BYTE, BYTE>> forced;  // request id, status
        // A failure of the connection to the server, in place of a status that the server itself
        // returns.
        std::optional<phone::Fault> fault;
        bool backup;
        HRESULT code;
    };
    using phone::Fault;
    // Refusals and unreachable or unauthenticated queries share one code, while silence has its
    // own in both directions. The status that means refusal depends on the request: 0 for
    // kSetShortcut, 1 for kWriteSettings.
    const Case cases[] = {
        {"a refused write", kNewer, std::pair<BYTE, BYTE>{MessagingServer::kSetShortcut, 0}, {}, false, hr(0x84103A05)},
        {"an older write not taken", kOlder, std::pair<BYTE, BYTE>{MessagingServer::kWriteSettings, 1}, {}, false, hr(0x84103A05)},
        {"a version query not reachable", kNewer, {}, Fault::EntityNotReachable(), true, hr(0x84103A05)},
        {"a version query not authenticated", kNewer, {}, Fault::NotAuthenticated(), false, hr(0x84103A05)},
        {"a silent phone at backup", kLongRead, {}, Fault::Silence(), true, hr(0x84103A03)},
        {"a silent phone at restore", kOlder, {}, Fault::Silence(), false, hr(0x84103A03)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The phone starts empty, so a write that got through in spite of the failure would show
        // in the check at the end of the loop.
        ConnectAt(c.version, true);
        if (c.forced)
            Server().ForceStatus(c.forced->first, c.forced->second);
        if (c.fault) {
            // The table is const, so the fault is copied before it is limited to the messaging
            // server's resource.
            Fault fault = *c.fault;
            router->InjectFault(fault.ForResource(MessagingServer::kResource));
        }
        const HRESULT result = c.backup ? Backup(Item(kShortcutsRow), MemoryStorage())
                                        : RestoreDocument(Item(kShortcutsRow), Entries(kShortcutsRow, EntryXml("a", "1")));
        EXPECT_EQ(result, c.code) << TakeErrorDescription();
        EXPECT_TRUE(Lists().shortcuts.empty());
    }
    // The older server's write of more entries than it holds is answered as not taken.
    ConnectAt(kOlder, true);
    std::string five;
    // Five short entries, "t" with the addresses 0 to 4. They stay below the size limit that stops
    // five of the longest, so the write does reach the server.
    for (int i = 0; i < 5; ++i)
        five += EntryXml("t", std::to_string(i));
    EXPECT_EQ(RestoreDocument(Item(kShortcutsRow), Entries(kShortcutsRow, five)), hr(0x84103A05));
    EXPECT_NE(TakeErrorDescription().find("RestorePreprogrammedDestinationAddresses; writing to the phone failed"), std::string::npos);
    // The write is taken whole or not at all: none of the five entries stays behind.
    EXPECT_TRUE(Lists().shortcuts.empty());
}

}  // namespace
}  // namespace messaging_test
