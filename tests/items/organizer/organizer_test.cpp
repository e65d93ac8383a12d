// The Organizer item over the module, the host and the simulated phone: the documents of the
// demo phone's three kinds, restores that leave exactly the backed-up entries at servers 3.6,
// 4.0 and 5.7, the version gate, documents that fail before anything is deleted, the entry
// texts that once did not survive a round trip, progress and abort.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "phone/isi.h"
#include "phone/servers/calendar.h"
#include "platform/atlevent.h"
#include "platform/handles.h"
#include "support/item_test.h"

namespace {

using namespace test_support;
using phone::CalendarEntry;
using phone::CalendarSection;
using phone::CalendarServer;

// Stands where other items have a version number. The item is created with this key, while the
// documents it writes carry version 2.0.
constexpr char kPlatformKey[] = "Rv20_SRV_VER_3_6_OR_LATER";

// Ties the name of a row to the kind of calendar entry that the row backs up.
struct Row {
    const char* name;
    BYTE kind;
};
// The order matters to the test of the largest sizes, which takes the first two rows by index.
constexpr Row kRows[] = {{"CalendarItems", phone::calendar::kEvent}, {"TodoItems", phone::calendar::kTodo}, {"Journal", phone::calendar::kJournal}};

// Every row of this item writes version 2.0, and a restore takes that text exactly: "2.00" is
// refused.
std::string OrganizerDocument(const std::string& row, const std::string& inner) { return Document(row, inner, "2.0"); }

// The demo's documents of its three kinds.
const std::string kJournalItems =
    "<items><item><type>JOURNAL</type><category>MISCELLANEOUS</category><description>Left at 8, arrived at noon.\n"
    "Rain all day.</description><start_datetime>20091120T080000</start_datetime><summary>Trip notes</summary></item>"
    "<item><type>JOURNAL</type><category>MISCELLANEOUS</category><start_datetime>20091201T210559</start_datetime>"
    "<summary>Idea</summary></item></items>";
// The zone stands once before the items and holds for all their date-times. Within an item the
// type comes first and the other elements follow in alphabetical order, which a comparison of
// whole documents depends on.
const std::string kTodoItems =
    "<time_zone>-03:00</time_zone><items><item><type>TODO</type><audio_alarm><datetime_value>20100214T180000</datetime_value>"
    "</audio_alarm><category>APPOINTMENT</category><priority>1</priority><start_datetime>20100215T120000</start_datetime>"
    "<status>NEEDS ACTION</status><summary>Renew passport</summary></item><item><type>TODO</type><category>APPOINTMENT"
    "</category><description>January and February</description><priority>3</priority><start_datetime>20100131T170000"
    "</start_datetime><status>COMPLETED</status><summary>Send invoices</summary></item></items>";
// The five events vary in what they carry. A recurrence rule is a letter, then an interval where
// there is one, then an end where there is one: "Y", "D12", "W2 20100630T093000". The location of
// a special occasion is a number, here 1975. The last event has an empty description, which must
// come back as an empty element and not vanish.
const std::string kCalendarItems =
    "<time_zone>+05:30</time_zone><items>"
    "<item><type>EVENT</type><audio_alarm><datetime_value>20091231T091500</datetime_value></audio_alarm>"
    "<category>APPOINTMENT</category><description>Quarterly plan, room 4 &amp; coffee</description>"
    "<display_alarm><datetime_value>20091231T092000</datetime_value></display_alarm><end_datetime>20091231T104500"
    "</end_datetime><exception_datetime>20100114T093000</exception_datetime><location><location_value>Room 4"
    "</location_value></location><number_recurrence>10</number_recurrence><recurrence_rule>W2 20100630T093000"
    "</recurrence_rule><start_datetime>20091231T093000</start_datetime><summary>Team meeting</summary></item>"
    "<item><type>EVENT</type><category>PHONE CALL</category><location><location_value>+358401234567</location_value>"
    "</location><number_recurrence>3</number_recurrence><recurrence_rule>D12</recurrence_rule><start_datetime>"
    "20100105T140000</start_datetime><summary>Call Anna</summary></item>"
    "<item><type>EVENT</type><category>SPECIAL OCCASION</category><location><location_value>1975</location_value>"
    "</location><recurrence_rule>Y</recurrence_rule><start_datetime>20100308T000000</start_datetime><summary>"
    "\xC3\x89lise's birthday</summary></item>"
    "<item><type>EVENT</type><category>MISCELLANEOUS</category><location><location_value>Box office</location_value>"
    "</location><recurrence_rule>M</recurrence_rule><start_datetime>20100201T180000</start_datetime><summary>"
    "Caf\xC3\xA9 \xE2\x82\xAC tickets</summary></item>"
    "<item><type>EVENT</type><category>PERSONAL</category><description/><end_datetime>20100412T090000</end_datetime>"
    "<start_datetime>20100412T081500</start_datetime><summary>Dentist</summary></item></items>";

// An entry as a restore leaves it: the id is the phone's, and below 4.0 no date-time has a zone.
CalendarEntry Comparable(CalendarEntry entry, phone::IsiVersion version)
{
    // The phone gives out new ids on a restore, so they cannot be compared. The entry was passed
    // by value, so the caller's list keeps its own ids and zones.
    entry.id = 0;
    // Clearing the zones on both sides lets one expected list serve the servers with zones and
    // those without.
    if (version.major < 4)
        for (phone::CalendarField& field : entry.fields)
            field.dateTime.zone = 0;
    return entry;
}

std::vector<CalendarEntry> OfKind(const std::vector<CalendarEntry>& entries, BYTE kind, phone::IsiVersion version)
{
    // Keeps the order of the phone's list, so comparing two results also checks the order of the
    // entries.
    std::vector<CalendarEntry> chosen;
    for (const CalendarEntry& entry : entries)
        if (entry.kind == kind)
            chosen.push_back(Comparable(entry, version));
    return chosen;
}

phone::Profile WithCalendar(phone::Profile profile, std::vector<CalendarEntry> entries, phone::IsiVersion version)
{
    // Replaces the entries and the version; the rest of the profile stays as it was passed in.
    CalendarSection& calendar = profile.Section<CalendarSection>();
    calendar.entries = std::move(entries);
    calendar.version = version;
    return profile;
}

phone::Profile Demo(phone::IsiVersion version = CalendarServer::kDefaultVersion)
{
    // The demo entries are the same at every version; just the version that the server reports
    // changes.
    return WithCalendar(phone::Profile::Demo(), phone::DemoCalendarEntries(), version);
}

// A calendar of other entries of every kind.
std::vector<CalendarEntry> OtherEntries()
{
    // Holds all three kinds, so a restore of one can be seen to leave the other two alone. The ids
    // and texts are unlike the demo's, so an entry that should have been deleted cannot pass for a
    // restored one.
    return {
        {40, phone::calendar::kEvent, {{259, 5}, {513, 0, u"Old event"}}},
        {41, phone::calendar::kTodo, {{259, 1}, {263, 2}, {513, 0, u"Old task"}}},
        {42, phone::calendar::kJournal, {{259, 4}, {513, 0, u"Old note"}}},
        {43, phone::calendar::kEvent, {{259, 1}, {513, 0, u"Another old event"}}},
    };
}

// Listens to an item's progress events. The 1 in the base class must be the same as in the sink
// entry, or the events do not find OnProgress. A recorder must be detached with DispEventUnadvise
// before it goes out of scope.
class ProgressRecorder : public IDispEventSimpleImpl<1, ProgressRecorder, &DIID_IProductDataHandlerComponentEvents> {
public:
    BEGIN_SINK_MAP(ProgressRecorder)
        SINK_ENTRY_EX(1, DIID_IProductDataHandlerComponentEvents, DISPID_PROGRESS, &ProgressRecorder::OnProgress)
    END_SINK_MAP()

    HRESULT OnProgress(BSTR text, LONG version, LONG percent)
    {
        // Each event adds one value to each list, so the same index in all three belongs to the
        // same event.
        texts.push_back(platform::wide_to_utf8(platform::view(text)));
        versions.push_back(version);
        values.push_back(percent);
        return S_OK;
    }

    std::vector<std::string> texts;
    std::vector<LONG> versions;
    std::vector<LONG> values;
};

// Fixture for the three calendar rows. Tests change the phone by connecting a new profile and read
// the result from the simulated calendar or from the frames.
class Organizer : public ItemTest {
protected:
    // Starts every test on the demo phone at the calendar server's default version, so a test that
    // needs nothing else does not connect one.
    Organizer() : ItemTest(Demo()) {}

    CComPtr<IDataItemComponent> Item(const std::string& row) { return CreateItem(CLSID_Organizer, row, kPlatformKey); }
    // A copy of the phone's list, safe to compare after the phone has changed or been replaced.
    std::vector<CalendarEntry> Entries() const { return PhoneState().Section<CalendarSection>().entries; }
    // The frames to the calendar server with message id `id`.
    std::size_t Sent(BYTE id) const
    {
        std::size_t count = 0;
        for (const std::string& line : Frames()) {
            // A line starts with the direction, followed by the bytes as two-digit texts.
            std::istringstream bytes(line);
            std::string direction, bytesSeen[10];
            bytes >> direction;
            // A frame shorter than ten bytes leaves the remaining texts empty, so it does not
            // match and needs no length check.
            for (std::string& byte : bytesSeen)
                bytes >> byte;
            // ">" marks a frame sent to the phone. The fourth byte must be 13, the calendar
            // server's resource, and the tenth is the message id.
            if (direction == ">" && bytesSeen[3] == "13" && bytesSeen[9] == Hex(id))
                ++count;
        }
        return count;
    }
    static std::string Hex(BYTE value)
    {
        // Two digits and the terminator take three characters. The digits must be upper case as in
        // the frames: 0xA6 has to give "A6".
        char text[4];
        std::snprintf(text, sizeof text, "%02X", value);
        return text;
    }
};

TEST_F(Organizer, BackupOfEachRowGivesItsDocument)
{
    // The special characters are part of the check: the ampersand is escaped in the document, and
    // accented letters and the euro sign are written as UTF-8.
    EXPECT_EQ(BackupDocument(Item("CalendarItems")), OrganizerDocument("CalendarItems", kCalendarItems));
    EXPECT_EQ(BackupDocument(Item("TodoItems")), OrganizerDocument("TodoItems", kTodoItems));
    EXPECT_EQ(BackupDocument(Item("Journal")), OrganizerDocument("Journal", kJournalItems));
    EXPECT_TRUE(Traced("COrganizer::BackupDataItem"));
    EXPECT_TRUE(Traced("COrganizer::ReadData"));

    // Below 4.0 the same entries without their zones.
    ConnectPhone(Demo({3, 6}));
    // Cuts the time_zone element off the front and expects the rest unchanged, so the date-times
    // themselves do not shift when there is no zone.
    EXPECT_EQ(BackupDocument(Item("TodoItems")), OrganizerDocument("TodoItems", kTodoItems.substr(std::string("<time_zone>-03:00</time_zone>").size())));

    ConnectPhone(phone::MakeBlankProfile());
    // Without entries the row's element is closed at once and has no items element inside. Such a
    // document empties the kind when it is restored.
    for (const Row& row : kRows)
        EXPECT_EQ(BackupDocument(Item(row.name)),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SettingsData><" + std::string(row.name) +
                      " Version=\"2.0\"/></SettingsData>\r\n");
}

TEST_F(Organizer, RestoreLeavesExactlyTheBackedUpEntriesAtEveryServerVersion)
{
    // The lowest version served, the first one with zones, and a later one.
    for (const phone::IsiVersion version : {phone::IsiVersion{3, 6}, phone::IsiVersion{4, 0}, phone::IsiVersion{5, 7}}) {
        for (const Row& row : kRows) {
            SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(version.major) + "." + std::to_string(version.minor));
            // Each combination starts from a new phone, since the restore before it changed the
            // calendar.
            ConnectPhone(Demo(version));
            auto storage = MemoryStorage();
            ASSERT_EQ(Backup(Item(row.name), storage), S_OK) << TakeErrorDescription();

            // The phone is exchanged while the storage is kept, so the restore meets entries that
            // the backup has never seen.
            ConnectPhone(WithCalendar(phone::Profile::Demo(), OtherEntries(), version));
            ASSERT_EQ(Restore(Item(row.name), storage), S_OK) << TakeErrorDescription();
            const std::vector<CalendarEntry> entries = Entries();
            // Exactly the backed-up entries: the phone's earlier ones of this kind are gone and
            // none is doubled. For Journal, the old note with id 42 gives way to the demo's two.
            EXPECT_EQ(OfKind(entries, row.kind, version), OfKind(phone::DemoCalendarEntries(), row.kind, version));
            for (const Row& other : kRows) {
                if (other.kind != row.kind) {
                    // The other kinds keep their entries. After a restore of Journal, for example,
                    // both old events and the old task are still there.
                    EXPECT_EQ(OfKind(entries, other.kind, version), OfKind(OtherEntries(), other.kind, version));
                }
            }
        }
    }
    EXPECT_TRUE(Traced("COrganizer::RestoreDataItem"));
    EXPECT_TRUE(Traced("COrganizer::WriteData"));
}

TEST_F(Organizer, ARestoreIntoABlankPhoneBacksUpTheSameDocument)
{
    for (const phone::IsiVersion version : {phone::IsiVersion{3, 6}, phone::IsiVersion{5, 7}}) {
        for (const Row& row : kRows) {
            ConnectPhone(Demo(version));
            const std::optional<std::string> first = BackupDocument(Item(row.name));
            ASSERT_TRUE(first);
            phone::Profile blank = phone::MakeBlankProfile();
            // The version is set on the blank profile too, so that both phones treat zones alike
            // and the two documents can be equal.
            blank.Section<CalendarSection>().version = version;
            ConnectPhone(blank);
            ASSERT_EQ(RestoreDocument(Item(row.name), *first), S_OK) << TakeErrorDescription();
            EXPECT_EQ(BackupDocument(Item(row.name)), first) << row.name;
        }
    }
}

TEST_F(Organizer, AServerBelow36IsRefusedBeforeAnyChange)
{
    // Taken from the demo phone at its default version, before the phone with the old server is
    // connected.
    const std::optional<std::string> stored = BackupDocument(Item("CalendarItems"));
    ASSERT_TRUE(stored);
    // 3.5 is one minor version below the minimum.
    ConnectPhone(Demo({3, 5}));
    EXPECT_EQ(RestoreDocument(Item("CalendarItems"), *stored), hr(0x841F0003));
    EXPECT_EQ(TakeErrorDescription(),
              "Data item error: CalendarItems Rv20_SRV_VER_3_6_OR_LATER: Organizer has version 003.005, below the minimum 003.006");
    EXPECT_EQ(Entries(), phone::DemoCalendarEntries());
    // 0xA6 and 0xB7 are the requests that change the calendar. Counting them as well as comparing
    // the entries rules out a delete followed by an identical rewrite.
    EXPECT_EQ(Sent(0xA6) + Sent(0xB7), 0u);

    auto storage = MemoryStorage();
    // A backup reports a code of its own and carries the cause inside its text, while the restore
    // above returns the cause directly.
    EXPECT_EQ(Backup(Item("TodoItems"), storage), hr(0x841F000F));
    EXPECT_NE(TakeErrorDescription().find("(0x841F0003)"), std::string::npos);
    EXPECT_FALSE(StreamText(storage, "Item"));

    // The minimum itself is accepted.
    ConnectPhone(Demo({3, 6}));
    EXPECT_EQ(RestoreDocument(Item("CalendarItems"), *stored), S_OK);
    // Guards against comparing versions as plain text, where "10.0" would sort before "3.6".
    ConnectPhone(Demo({10, 0}));
    EXPECT_EQ(RestoreDocument(Item("CalendarItems"), *stored), S_OK);
}

TEST_F(Organizer, ADocumentThatFailsChangesNothingOnThePhone)
{
    // A sound entry, placed ahead of the faulty one in several documents. If entries were sent as
    // they were read, this one would already be on the phone when the fault was found.
    const std::string item = "<item><type>EVENT</type><summary>kept</summary></item>";
    const std::string longText(32764, 'x');
    // The codes tell the stages apart: a text that is no XML, an element that is not this row's at
    // version 2.0, and a value that cannot be sent. The version is compared as text here, so
    // "2.00" is refused although its value is the same. The zone +16:00 is 64 quarters of an hour,
    // one more than the 63 that a date-time's zone can count.
    const std::pair<std::string, HRESULT> documents[] = {
        {"not XML at all", hr(0x841F2108)},
        {"", hr(0x841F2108)},
        {Document("CalendarItems", "<items>" + item + "</items>", "2.00"), hr(0x841F2107)},
        {"<?xml version=\"1.0\"?><SettingsData><CalendarItems><items>" + item + "</items></CalendarItems></SettingsData>",
         hr(0x841F2107)},
        {OrganizerDocument("TodoItems", "<items>" + item + "</items>"), hr(0x841F2107)},
        // A later item that cannot be sent: nothing is deleted for the earlier ones either.
        {OrganizerDocument("CalendarItems", "<items>" + item + "<item><start_datetime>2009-101T000000</start_datetime></item></items>"),
         hr(0x841F210B)},
        {OrganizerDocument("CalendarItems", "<time_zone>+16:00</time_zone><items>" + item + "</items>"), hr(0x841F210A)},
        {OrganizerDocument("CalendarItems", "<items><item><recurrence_rule>W12345678901</recurrence_rule></item></items>"),
         hr(0x841F210B)},
        {OrganizerDocument("CalendarItems", "<items>" + item + "<item><summary>" + longText + "</summary></item></items>"),
         hr(0x84030021)},
    };
    for (const auto& [document, code] : documents) {
        // A new demo phone for each document, so damage done by one case is not blamed on the
        // next.
        ConnectPhone(Demo());
        EXPECT_EQ(RestoreDocument(Item("CalendarItems"), document), code) << document.substr(0, 200);
        // Every failure must leave a description and not just a code.
        EXPECT_FALSE(TakeErrorDescription().empty());
        EXPECT_EQ(Entries(), phone::DemoCalendarEntries());
        EXPECT_EQ(Sent(0xA6) + Sent(0xB7), 0u);
    }
}

TEST_F(Organizer, ADocumentWithoutItemsEmptiesTheKind)
{
    // The document is valid and has no items, so the restore succeeds and clears the to-dos.
    EXPECT_EQ(RestoreDocument(Item("TodoItems"), OrganizerDocument("TodoItems", "")), S_OK) << TakeErrorDescription();
    const std::vector<CalendarEntry> entries = Entries();
    EXPECT_TRUE(OfKind(entries, phone::calendar::kTodo, {5, 7}).empty());
    // The demo has two to-dos; everything else must still be there, so the total falls by exactly
    // two.
    EXPECT_EQ(entries.size(), phone::DemoCalendarEntries().size() - 2);
}

TEST_F(Organizer, ItemsWithoutTextsAreNotWritten)
{
    // The first item has its type after the summary, the second holds nothing but a comment and a
    // blank, and the third has no type and two unknown elements. Order, missing types and unknown
    // names are all tolerated.
    const std::string document = OrganizerDocument(
        "CalendarItems",
        "<items><item><summary>before</summary><type>EVENT</type></item>"
        "<item><!-- nothing --> </item>"
        "<item><summary>no type</summary><unknown><unknown_value>x</unknown_value></unknown>"
        "<location><location_value>Hall</location_value><other/></location></item></items>");
    ConnectPhone(phone::MakeBlankProfile());
    ASSERT_EQ(RestoreDocument(Item("CalendarItems"), document), S_OK) << TakeErrorDescription();
    const std::vector<CalendarEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 2u);  // the empty item is not written
    // Field 513 is the summary. The type is not among the fields, and no category is made up where
    // the document gives none.
    EXPECT_EQ(entries[0].fields, (std::vector<phone::CalendarField>{{513, 0, u"before"}}));
    // Field 515 is the location. The unknown elements leave no trace, neither beside the summary
    // nor inside the location.
    EXPECT_EQ(entries[1].fields, (std::vector<phone::CalendarField>{{513, 0, u"no type"}, {515, 0, u"Hall"}}));
}

// An entry of another type would be dropped after the phone's entries were deleted: it refuses
// the document instead, and the phone keeps every entry.
TEST_F(Organizer, AnEntryOfAnotherTypeRefusesTheDocument)
{
    // The wrong type stands between two summaries, so it has to be noticed wherever it appears in
    // the item, not just as the first element.
    const std::string document = OrganizerDocument(
        "CalendarItems", "<items><item><type>EVENT</type><summary>kept</summary></item>"
                         "<item><summary>before</summary><type>TODO</type><summary>after</summary></item></items>");
    EXPECT_EQ(RestoreDocument(Item("CalendarItems"), document), hr(0x841F210C));
    // Entries are counted from 1, so the second item is "Entry 2". The text names both the type
    // found and the one expected.
    EXPECT_EQ(TakeErrorDescription(),
              "Data item error: Entry 2 of the document is of the type \"TODO\", not \"EVENT\"; the document is refused");
    EXPECT_EQ(Entries(), phone::DemoCalendarEntries());
    EXPECT_EQ(Sent(0xA6) + Sent(0xB7), 0u);
}

// Each value is held to its field's form and range before anything is deleted; the refusal
// names the entry and the field.
TEST_F(Organizer, AValueThatDoesNotFitItsFieldRefusesTheDocument)
{
    // One item that holds a single unfit value, and the words that the error text must contain.
    struct Case {
        const char* row;
        std::string fields;
        const char* named;  // what the text must name
    };
    // The values fail by range or by form. 4294967296 is one more than 32 bits can hold;
    // 99999999T999999 has the right length but no such month or day; 20100230T2500 is too short. A
    // location is free text for other events, but for a special occasion it has to be a number.
    const Case cases[] = {
        {"TodoItems", "<type>TODO</type><priority>-77</priority>", "its priority \"-77\""},
        {"TodoItems", "<type>TODO</type><priority>4294967296</priority>", "its priority \"4294967296\""},
        {"CalendarItems", "<type>EVENT</type><number_recurrence>abc</number_recurrence><recurrence_rule>D</recurrence_rule>",
         "its number_recurrence \"abc\""},
        {"CalendarItems", "<type>EVENT</type><start_datetime>99999999T999999</start_datetime>",
         "its start_datetime \"99999999T999999\""},
        {"CalendarItems", "<type>EVENT</type><end_datetime>20100230T2500</end_datetime>", "its end_datetime"},
        {"CalendarItems", "<type>EVENT</type><audio_alarm><datetime_value>2010-01-01</datetime_value></audio_alarm>",
         "its audio_alarm"},
        {"CalendarItems", "<type>EVENT</type><exception_datetime>20101301T000000</exception_datetime>", "its exception_datetime"},
        {"CalendarItems", "<type>EVENT</type><recurrence_rule>abc</recurrence_rule>", "its recurrence_rule \"abc\""},
        {"CalendarItems", "<type>EVENT</type><recurrence_rule>W2 2010</recurrence_rule>", "its recurrence_rule"},
        {"CalendarItems", "<type>EVENT</type><category>SPECIAL OCCASION</category><location><location_value>nineteen"
                          "</location_value></location>", "its location \"nineteen\""},
        {"TodoItems", "<type>TODO</type><status>DONE</status>", "its status \"DONE\""},
        {"CalendarItems", "<type>EVENT</type><category>PHONE CALX</category>", "its category \"PHONE CALX\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        // A sound first item goes before the faulty one. That makes the faulty one "Entry 2" and
        // would reveal an item being written before the whole document has been checked.
        const std::string document =
            OrganizerDocument(c.row, "<items><item><type>" + std::string(c.row == std::string("TodoItems") ? "TODO" : "EVENT") +
                                         "</type><summary>first</summary></item><item>" + c.fields + "</item></items>");
        // All the cases share one code, so the text is what tells them apart.
        EXPECT_EQ(RestoreDocument(Item(c.row), document), hr(0x841F210B));
        const std::string text = TakeErrorDescription();
        EXPECT_NE(text.find("Entry 2 of the document: "), std::string::npos) << text;
        EXPECT_NE(text.find(c.named), std::string::npos) << text;
        EXPECT_EQ(Entries(), phone::DemoCalendarEntries());
        EXPECT_EQ(Sent(0xA6) + Sent(0xB7), 0u);
    }
    // The definition's other texts are taken, as their default values.
    ConnectPhone(phone::MakeBlankProfile());
    ASSERT_EQ(RestoreDocument(Item("TodoItems"), OrganizerDocument("TodoItems", "<items><item><type>TODO</type><category>TRAVEL"
                                                                                "</category><status>ACCEPTED</status></item></items>")),
              S_OK)
        << TakeErrorDescription();
    // TRAVEL and ACCEPTED come out as 1 in fields 259 and 264, the values that back up as
    // APPOINTMENT and NEEDS ACTION. The original words are therefore lost on the phone, but the
    // entry is kept.
    EXPECT_EQ(Entries().at(0).fields, (std::vector<phone::CalendarField>{{259, 1}, {264, 1}}));
    // Back to the demo phone, so that the refused zones below have entries to spare.
    ConnectPhone(Demo());
    // An hour of one digit, a missing sign, minutes that are no quarter of an hour, and a
    // character too many. Zones are kept in quarters: +05:30 is 22 of them, while +05:20 falls
    // between 21 and 22.
    for (const char* zone : {"+5:30", "05:30", "+05:20", "+05:30x"}) {
        // The items element is empty, so the zone is checked even when no date-time uses it.
        // Accepting the document would have emptied the kind.
        const std::string document = OrganizerDocument("CalendarItems", "<time_zone>" + std::string(zone) + "</time_zone><items/>");
        EXPECT_EQ(RestoreDocument(Item("CalendarItems"), document), hr(0x841F210D)) << zone;
        EXPECT_NE(TakeErrorDescription().find(std::string("time_zone \"") + zone + "\""), std::string::npos);
        EXPECT_EQ(Entries(), phone::DemoCalendarEntries());
    }
}

// An entry at the document's largest sizes makes a reply of more than 1,024 bytes: it backs up
// whole and comes back the same through a blank phone.
TEST_F(Organizer, AnEntryAtTheLargestSizesRoundTrips)
{
    // Runs through 26 neighbouring characters, so a lost, doubled or shifted piece changes the
    // text. From u'A' with 255 characters the last index is 254, and 254 % 26 = 20 gives 'U'.
    const auto text = [](char16_t first, std::size_t size) {
        std::u16string made;
        for (std::size_t i = 0; i < size; ++i)
            made.push_back(static_cast<char16_t>(first + i % 26));
        return made;
    };
    // The event alone has 255 + 255 + 100 = 610 characters of text, or 1,220 bytes at two bytes
    // each. The numbers reach 4294967295, the largest in 32 bits, and the zones use 63 quarters of
    // an hour, which is 15:45.
    const std::vector<CalendarEntry> largest = {
        {1, phone::calendar::kEvent,
         {{259, 1}, {260, 3}, {261, 123456789}, {268, 4294967295u}, {513, 0, text(u'A', 255)}, {514, 0, text(u'a', 255)},
          {515, 0, text(u'\u00C0', 100)}, {769, 0, {}, {2010, 12, 31, 23, 59, 59, 0x40 | 63}},
          {770, 0, {}, {2011, 1, 1, 0, 0, 0, 0x40 | 63}}, {771, 0, {}, {2010, 12, 31, 23, 0, 0, 0x40 | 63}},
          {772, 0, {}, {2010, 12, 31, 23, 30, 0, 0x40 | 63}}, {773, 0, {}, {2020, 12, 31, 23, 59, 59, 0x40 | 63}},
          {774, 0, {}, {2011, 2, 28, 23, 59, 59, 0x40 | 63}}}},
        {2, phone::calendar::kTodo,
         {{259, 5}, {263, 4294967295u}, {264, 2}, {513, 0, text(u'N', 255)}, {514, 0, text(u'n', 255)},
          {769, 0, {}, {9999, 12, 31, 23, 59, 59, 0x80 | 0x40 | 63}}}},
    };
    // Journal is left out because the list above has no entry of that kind.
    for (const Row& row : {kRows[0], kRows[1]}) {
        SCOPED_TRACE(row.name);
        ConnectPhone(WithCalendar(phone::Profile::Demo(), largest, {5, 7}));
        const std::optional<std::string> first = BackupDocument(Item(row.name));
        ASSERT_TRUE(first) << TakeErrorDescription();
        // Looks for the full 255 characters of the description, so a text cut short in the backup
        // fails here and not just in the later comparison.
        EXPECT_NE(first->find(platform::wide_to_utf8(text(row.kind == phone::calendar::kTodo ? u'n' : u'a', 255))), std::string::npos);
        ConnectPhone(phone::MakeBlankProfile());
        ASSERT_EQ(RestoreDocument(Item(row.name), *first), S_OK) << TakeErrorDescription();
        // Compares the phone's fields with the originals. Comparing the two documents alone would
        // not notice something that the backup leaves out both times.
        EXPECT_EQ(OfKind(Entries(), row.kind, {5, 7}), OfKind(largest, row.kind, {5, 7}));
        // A second backup from the restored phone must give the same text again.
        EXPECT_EQ(BackupDocument(Item(row.name)), first);
    }
}

// A phone may give a date-time of zeros (an alarm never set): the backup writes it as it came,
// and the restore's check of the date-times must take it back.
TEST_F(Organizer, AZeroDateTimeOfThePhoneRoundTrips)
{
    // Just the second date-time is zero; the entry's start is an ordinary one, so the restore has
    // to accept both forms in the same item.
    const std::vector<CalendarEntry> entries = {
        {1, phone::calendar::kEvent, {{259, 1}, {513, 0, u"No alarm set"}, {769, 0, {}, {2010, 1, 1, 8, 0, 0, 0x40 | 5}},
                                      {771, 0, {}, {0, 0, 0, 0, 0, 0, 0x40 | 5}}}},
    };
    ConnectPhone(WithCalendar(phone::Profile::Demo(), entries, {5, 7}));
    const std::optional<std::string> first = BackupDocument(Item("CalendarItems"));
    ASSERT_TRUE(first) << TakeErrorDescription();
    // Makes sure that the zeros really are in the document. Without them the restore below would
    // succeed and prove nothing.
    ASSERT_NE(first->find("00000000T000000"), std::string::npos) << *first;
    ConnectPhone(phone::MakeBlankProfile());
    // The check of date-times has to let zeros pass as a special case, although month 0 and day 0
    // fit no calendar and 99999999T999999 is refused.
    ASSERT_EQ(RestoreDocument(Item("CalendarItems"), *first), S_OK) << TakeErrorDescription();
    EXPECT_EQ(BackupDocument(Item("CalendarItems")), first);
}

TEST_F(Organizer, EntryTextsThatOnceWereLostSurviveARoundTrip)
{
    // An interval of 10 or more, a status without a text of its own, a frequency the item
    // has no letter for, and entries of two zones, of which the document holds the first.
    const std::vector<CalendarEntry> entries = {
        {1, phone::calendar::kTodo, {{259, 1}, {260, 4}, {261, 14}, {264, 3}, {513, 0, u"Every fortnight"},
                                     {769, 0, {}, {2010, 1, 1, 8, 0, 0, 0x40 | 5}}}},
        {2, phone::calendar::kTodo, {{259, 1}, {260, 9}, {264, 1}, {513, 0, u"Other zone"},
                                     {769, 0, {}, {2010, 1, 2, 8, 0, 0, 0x80 | 0x40 | 8}}}},
    };
    ConnectPhone(WithCalendar(phone::Profile::Demo(), entries, {5, 7}));
    const std::optional<std::string> document = BackupDocument(Item("TodoItems"));
    // The status without a word is written as its number, "3", so that it can be read back. The
    // second entry has no recurrence_rule, and its date-time stands under the first entry's zone
    // with its digits unchanged.
    EXPECT_EQ(document,
              OrganizerDocument("TodoItems",
                                "<time_zone>+01:15</time_zone><items><item><type>TODO</type><category>APPOINTMENT</category>"
                                "<recurrence_rule>D14</recurrence_rule><start_datetime>20100101T080000</start_datetime>"
                                "<status>3</status><summary>Every fortnight</summary></item><item><type>TODO</type>"
                                "<category>APPOINTMENT</category><start_datetime>20100102T080000</start_datetime><status>"
                                "NEEDS ACTION</status><summary>Other zone</summary></item></items>"));
    ConnectPhone(phone::MakeBlankProfile());
    ASSERT_EQ(RestoreDocument(Item("TodoItems"), *document), S_OK) << TakeErrorDescription();
    const std::vector<CalendarEntry> restored = Entries();
    ASSERT_EQ(restored.size(), 2u);
    // The first entry comes back field for field, including the interval of two digits and the
    // numeric status.
    EXPECT_EQ(restored[0].fields, entries[0].fields);
    // The second entry takes the document's zone; its frequency had no letter.
    EXPECT_EQ(restored[1].fields, (std::vector<phone::CalendarField>{{259, 1}, {264, 1}, {513, 0, u"Other zone"},
                                                                      {769, 0, {}, {2010, 1, 2, 8, 0, 0, 0x40 | 5}}}));
}

// A calendar server whose every page of used ids is the same one, id 5, with more to come.
class RepeatingPages final : public phone::Server {
public:
    // Registers under the real calendar server's resource and object id with version 5.7, so the
    // item passes its version gate and gets as far as asking for ids.
    RepeatingPages() : Server({CalendarServer::kResource, {5, 7}, true, CalendarServer::kObjectId}) {}
    std::vector<phone::Frame> Handle(const phone::Frame& request) override
    {
        // The body does not depend on the request, so asking for the next page makes no progress.
        const BYTE body[] = {1, 0, 0, 0, 0, 5, 0, 0, 0, 5};
        return {phone::Reply(request, 0x9F, body)};
    }
};

TEST_F(Organizer, UsedIdsArePagedAndAListWithoutEndIsRefused)
{
    // With one id a page the list has to be put together from several replies; the document must
    // come out the same as with larger pages.
    dynamic_cast<CalendarServer*>(router->FindServer(CalendarServer::kResource))->SetPageSize(1);
    EXPECT_EQ(BackupDocument(Item("CalendarItems")), OrganizerDocument("CalendarItems", kCalendarItems));
    // The demo's five events and two journal entries make seven ids, and so seven requests.
    EXPECT_EQ(Sent(0x9E), 7u);  // events and journal entries, one id a page

    auto repeating = std::make_shared<phone::Phone>();
    // This phone has no other server, so whatever the backup does depends on the repeating pages
    // alone.
    repeating->AddServer(std::make_unique<RepeatingPages>());
    ConnectPhone(repeating, versions);
    auto storage = MemoryStorage();
    EXPECT_EQ(Backup(Item("Journal"), storage), hr(0x841F000F));
    EXPECT_NE(TakeErrorDescription().find("(0x841F2109)"), std::string::npos);
    // The second page brings the same id again, and the item gives up there. Without such a check
    // the loop would not end. The count starts over with the new phone, so the seven requests from
    // above are not in it.
    EXPECT_EQ(Sent(0x9E), 2u);
    EXPECT_FALSE(StreamText(storage, "Item"));
}

TEST_F(Organizer, TheServersRefusalsEndThePassWithTheirCodes)
{
    // Stays usable to the end of the test because no other phone is connected here.
    auto* server = dynamic_cast<CalendarServer*>(router->FindServer(CalendarServer::kResource));
    // Needed before any status is forced, since the restores below all use this document.
    const std::optional<std::string> stored = BackupDocument(Item("CalendarItems"));
    ASSERT_TRUE(stored);

    server->ForceStatus(CalendarServer::kDeleteAll, 1);
    EXPECT_EQ(RestoreDocument(Item("CalendarItems"), *stored), hr(0x841F2105));
    EXPECT_NE(TakeErrorDescription().find("with the status \"Not OK\""), std::string::npos);
    // The delete was refused and the restore ended there, so the phone still has all its entries
    // and none was added.
    EXPECT_EQ(Entries(), phone::DemoCalendarEntries());
    // Each forced status is lifted before the next one is set, so every failure has a single
    // cause.
    server->ForceStatus(CalendarServer::kDeleteAll, std::nullopt);

    // Fails one step later than before. The delete has gone through by now, so the test makes no
    // claim about the entries that remain.
    server->ForceStatus(CalendarServer::kEntryWrite, 2);
    EXPECT_EQ(RestoreDocument(Item("CalendarItems"), *stored), hr(0x841F2102));
    EXPECT_NE(TakeErrorDescription().find("with the status \"No free memory\""), std::string::npos);
    server->ForceStatus(CalendarServer::kEntryWrite, std::nullopt);

    server->ForceStatus(CalendarServer::kEntryRead, 13);
    // The backup again returns its general code and names the cause in the text, while the two
    // restores return theirs directly.
    EXPECT_EQ(Backup(Item("Journal"), MemoryStorage()), hr(0x841F000F));
    EXPECT_NE(TakeErrorDescription().find("(0x841F2101)"), std::string::npos);
    server->ForceStatus(CalendarServer::kEntryRead, std::nullopt);

    // A server that reports version 0.0 gets a code of its own and not the one for a version below
    // the minimum.
    router->SetIsiVersion(CalendarServer::kResource, {0, 0});
    EXPECT_EQ(RestoreDocument(Item("CalendarItems"), *stored), hr(0x841F2106));
}

TEST_F(Organizer, ProgressNeverPassesAHundredAndStopsBeforeTheLastEntry)
{
    std::vector<CalendarEntry> eight;
    // Ids and texts run from 1 to 8. The digit is made by adding to u'0', which works for a single
    // digit, so more than nine entries would need another way.
    for (DWORD i = 1; i <= 8; ++i)
        eight.push_back({i, phone::calendar::kJournal, {{259, 4}, {513, 0, u"Note " + std::u16string(1, char16_t(u'0' + i))}}});
    ConnectPhone(WithCalendar(phone::Profile::Demo(), eight, {5, 7}));
    // One item for both passes, because the recorder is attached to this object and hears no
    // other.
    auto item = Item("Journal");
    ProgressRecorder progress;
    ASSERT_EQ(progress.DispEventAdvise(item), S_OK);
    const std::optional<std::string> stored = BackupDocument(item);
    // Eight entries give nine steps of 10, and the last is 90: a listener must not wait for 100 to
    // learn that the work is done.
    EXPECT_EQ(progress.values, (std::vector<LONG>{10, 20, 30, 40, 50, 60, 70, 80, 90}));
    EXPECT_EQ(progress.texts.front(), "Journal");
    EXPECT_EQ(progress.versions.front(), 0);
    // Clears just the percentages; the texts and versions of the first pass have been checked
    // already.
    progress.values.clear();
    ASSERT_EQ(RestoreDocument(item, *stored), S_OK);
    EXPECT_EQ(progress.values, (std::vector<LONG>{10, 20, 30, 40, 50, 60, 70, 80, 90}));
    // Detaches the recorder while both it and the item still exist.
    progress.DispEventUnadvise(item);
}

TEST_F(Organizer, AnAbortKeepsTheEntriesDoneSoFarAndSucceeds)
{
    const std::optional<std::string> stored = BackupDocument(Item("CalendarItems"));
    ASSERT_TRUE(stored);
    // Set before the work begins and left set, so it ends the backup and the restore below alike.
    SetEvent(abortEvent);
    // The expected document is cut after the first closing item tag, whose text is 7 characters
    // long, and then closed properly. An aborted backup is thus a valid document with one entry.
    EXPECT_EQ(BackupDocument(Item("CalendarItems")),
              OrganizerDocument("CalendarItems", kCalendarItems.substr(0, kCalendarItems.find("</item>") + 7) + "</items>"));
    ConnectPhone(phone::MakeBlankProfile());
    EXPECT_EQ(RestoreDocument(Item("CalendarItems"), *stored), S_OK);
    // One of the five stored events arrives, and the call still returns S_OK, so a caller cannot
    // tell from the result that the restore was cut short.
    EXPECT_EQ(Entries().size(), 1u);
}

TEST_F(Organizer, OnlyTheThreeRowsAreServed)
{
    // A served name with a number for its version, an unknown name, and a served name in the wrong
    // case.
    for (const auto& [name, version] : {std::pair{"CalendarItems", "1.0"}, {"Calendar", kPlatformKey}, {"journal", kPlatformKey}}) {
        EXPECT_EQ(Backup(CreateItem(CLSID_Organizer, name, version), MemoryStorage()), hr(0x841F0005)) << name;
        EXPECT_EQ(TakeErrorDescription(), std::string("Data item error: COrganizer does not serve the data item ") + name + " " + version);
        // The storage is empty, yet the row is what gets refused, so the name is checked before
        // the stream is opened.
        EXPECT_EQ(Restore(CreateItem(CLSID_Organizer, name, version), MemoryStorage()), hr(0x841F0005)) << name;
    }
    // With a row that is served, the same empty storage gives the storage's own error for the
    // missing stream.
    EXPECT_EQ(Restore(Item("Journal"), MemoryStorage()), STG_E_FILENOTFOUND);
}

}  // namespace
