// The date and time item: the fixed DateTime document and the phone's clock set from the PC,
// the automatic time update and the six display settings, over the simulated phone.
#include <gtest/gtest.h>

#include "phone/isi.h"
#include "phone/servers/clock.h"
#include "phone/servers/perm.h"
#include "support/test_support.h"
#include "support/item_test.h"

namespace {

using namespace test_support;
using Bytes = std::vector<BYTE>;

// Compared byte for byte. Its line ends are bare \n and it names no encoding, unlike the documents
// built by Stored, so the helper cannot produce it.
constexpr char kFixedDocument[] =
    "<?xml version=\"1.0\" standalone=\"yes\"?>\n<SettingsData>\n  <DateTime Version=\"1.0\">\n"
    "    <!-- Date and time are get from PC and updated to phone, no actual data is saved -->\n"
    "  </DateTime>\n</SettingsData>";

// A stored settings document: the item element of version 1.0 holding `inner`.
std::string Stored(const std::string& item, const std::string& inner, const std::string& version = "1.0")
{
    // The version is a parameter so that the refusal tests can build a document the item does not
    // accept.
    const std::string element = "<" + item + " Version=\"" + version + "\"";
    return "<?xml version=\"1.0\" standalone=\"yes\"?>\r\n<SettingsData>" +
           (inner.empty() ? element + "/>" : element + ">" + inner + "</" + item + ">") + "</SettingsData>\r\n";
}

// Documents are compared as whole strings, so the order of the six elements counts as much as
// their words.
const std::string kDemoUi = Stored("DateTimeUiSettings",
                                   "<TimeFormat>24h</TimeFormat><ClockType>Analog</ClockType><ClockVisible>Yes</ClockVisible>"
                                   "<DateFormat>DDMMYYYY</DateFormat><DateSeparator>dot</DateSeparator><DateVisible>No</DateVisible>");
const std::string kDemoSettings = Stored("DateTimeSettings", "<AutomaticUpdate>On</AutomaticUpdate>");

class DateTime : public ItemTest {
protected:
    CComPtr<IDataItemComponent> Item(const std::string& name, const std::string& version = "1.0", bool withAccess = true)
    {
        return CreateItem(CLSID_DataItemDateTime, name, version, withAccess);
    }
    // Looks the server up on each call instead of keeping a reference, so it follows the phone
    // that was connected last.
    phone::ClockServer& Clock() { return dynamic_cast<phone::ClockServer&>(*router->FindServer(phone::ClockServer::kResource)); }
    // The cast is to a reference and throws std::bad_cast when another class answers for the
    // resource, as after RefusingWrite has been added. That test goes through its `inner` server
    // instead.
    phone::PermServer& Perm() { return dynamic_cast<phone::PermServer&>(*router->FindServer(phone::PermServer::kResource)); }
    // Returns a copy, so a record taken before a restore can be compared with the one after it. A
    // missing group or record throws std::out_of_range.
    Bytes Record() { return Perm().Groups().at(phone::PermSection::kDateTimeGroup).records.at(0); }
    // The demo phone with its clock server at `version`.
    void ConnectWithClockVersion(phone::IsiVersion version)
    {
        phone::Profile profile = phone::Profile::Demo();
        // The rest stays as in the demo phone, so a refusal can come from the clock's version
        // alone.
        profile.Section<phone::ClockSection>().version = version;
        ConnectPhone(profile);
    }
    bool Warned(const std::string& text) const
    {
        // Searches the whole log, so a matching warning logged earlier in the same test also
        // counts.
        for (const host::LoggedRecord& record : log->Records())
            if (record.level == 2 && record.text.find(text) != std::string::npos)
                return true;
        return false;
    }
    // Frames sent to the phone's resource `resource`.
    std::size_t RequestsTo(BYTE resource) const
    {
        char prefix[16];
        // Resource 0x23 gives "> 00 00 10 23", 13 characters and the terminator, which fits the 16
        // bytes.
        std::snprintf(prefix, sizeof prefix, "> %02X %02X %02X %02X", 0x00, 0x00, 0x10, resource);
        std::size_t count = 0;
        for (const std::string& frame : Frames())
            count += frame.starts_with(prefix);
        return count;
    }
};

TEST_F(DateTime, TheSettingsRowsRestoredIntoABlankPhoneBackUpAsTheDemo)
{
    const std::optional<std::string> ui = BackupDocument(Item("DateTimeUiSettings"));
    ASSERT_EQ(ui, kDemoUi);
    EXPECT_TRUE(Traced("CDataItemDateTime::BackupDataItem"));
    const std::optional<std::string> settings = BackupDocument(Item("DateTimeSettings"));
    ASSERT_EQ(settings, kDemoSettings);
    // Taken here because connecting the blank phone below replaces the servers these values are
    // read from.
    const Bytes demoRecord = Record();
    // Entry 7 of the clock's settings is the automatic update.
    const WORD demoUpdate = Clock().Current().settings[7];

    ConnectPhone(phone::MakeBlankProfile());
    EXPECT_EQ(BackupDocument(Item("DateTimeUiSettings")),
              Stored("DateTimeUiSettings", "<TimeFormat>Automatic</TimeFormat><ClockType>Digital</ClockType><ClockVisible>No</ClockVisible>"
                                           "<DateFormat>Automatic</DateFormat><DateSeparator>Automatic</DateSeparator><DateVisible>No</DateVisible>"));
    // The blank phone's automatic update 0 has no word: the element is left out, with a warning.
    EXPECT_EQ(BackupDocument(Item("DateTimeSettings")), Stored("DateTimeSettings", ""));
    EXPECT_TRUE(Warned("Unsupported value for AutomaticUpdate, field ignored"));

    ASSERT_EQ(RestoreDocument(Item("DateTimeUiSettings"), *ui), S_OK) << TakeErrorDescription();
    ASSERT_EQ(RestoreDocument(Item("DateTimeSettings"), *settings), S_OK) << TakeErrorDescription();
    EXPECT_TRUE(Traced("CDataItemDateTime::RestoreDataItem"));
    EXPECT_EQ(BackupDocument(Item("DateTimeUiSettings")), ui);
    EXPECT_EQ(BackupDocument(Item("DateTimeSettings")), settings);
    Bytes expected = demoRecord;  // the six settings; the blank phone's own bytes after them
    std::fill(expected.begin() + 6, expected.end(), BYTE{0});
    EXPECT_EQ(Record(), expected);
    EXPECT_EQ(Clock().Current().settings[7], demoUpdate);
}

TEST_F(DateTime, TheDateTimeRowStoresAFixedDocumentWithoutAPhone)
{
    auto storage = MemoryStorage();
    // The last argument withholds the subsystem access: this row must succeed without it and send
    // no frame.
    ASSERT_EQ(Backup(Item("DateTime", "1.0", false), storage), S_OK) << TakeErrorDescription();
    EXPECT_EQ(StreamText(storage, "Item"), kFixedDocument);
    EXPECT_TRUE(Frames().empty());
}

TEST_F(DateTime, RestoringDateTimeSetsThePhoneClockToThePcsLocalTime)
{
    // Summer time in a zone two hours east of UTC, given by rule so no zone files are needed.
    ScopedEnv zone("TZ", "EET-2EEST,M3.5.0/3,M10.5.0/4");
    // The sum lands on 1 July because the clock starts at the beginning of 2008, a leap year:
    // January to June have 182 days. The ull suffix keeps the product in 64 bits; it is
    // 15,770,096,000 milliseconds, beyond the range of 32 bits.
    clock.Advance((182ull * 24 * 3600 + 12 * 3600 + 34 * 60 + 56) * 1000);  // 2008-07-01 12:34:56 UTC
    auto storage = MemoryStorage();  // the stream is not read: none is needed
    ASSERT_EQ(Restore(Item("DateTime"), storage), S_OK) << TakeErrorDescription();
    // The rule gives two hours, and summer time a third, so 12:34:56 UTC becomes 15:34:56.
    EXPECT_EQ(Clock().Current().time, (phone::ClockTime{2008, 7, 1, 15, 34, 56}));

    // The forced status 0x05 comes back in the text as error=0x5, while the returned code is the
    // item's own.
    Clock().ForceStatus(phone::ClockServer::kTimeRequest, 0x05);
    EXPECT_EQ(Restore(Item("DateTime"), storage), hr(0x841F0007));
    EXPECT_EQ(TakeErrorDescription(), "Data item error: The phone service failed: CMsgTime::MsgSetTimeAndDate; error=0x5|");
}

TEST_F(DateTime, TheDisplayRowsNeedTheClockServerAt16)
{
    // The major number decides: minor 9 does not lift 15.9 over the minimum of 16.0.
    ConnectWithClockVersion({15, 9});
    EXPECT_EQ(Backup(Item("DateTimeUiSettings"), MemoryStorage()), hr(0x841F0003));
    EXPECT_EQ(TakeErrorDescription(), "Data item error: DateTimeUiSettings 1.0: PN_TIME has version 015.009, below the minimum 016.000");
    const Bytes record = Record();
    EXPECT_EQ(RestoreDocument(Item("DateTimeUiSettings"), kDemoUi), hr(0x841F0003));
    EXPECT_EQ(RequestsTo(0x23), 0u);  // nothing read or written
    EXPECT_EQ(Record(), record);
    // The automatic update asks no version.
    EXPECT_EQ(BackupDocument(Item("DateTimeSettings")), kDemoSettings);
    // The refused backup and the refused restore each asked the version once. The third frame is
    // the settings read, so the automatic update added no version query of its own.
    EXPECT_EQ(RequestsTo(0x19), 3u);  // two version queries and the settings read

    // The minimum itself is accepted.
    ConnectWithClockVersion({16, 0});
    EXPECT_EQ(BackupDocument(Item("DateTimeUiSettings")), kDemoUi);
}

TEST_F(DateTime, ADisplayDocumentRestoresTheFieldsItHolds)
{
    ConnectPhone(phone::MakeBlankProfile());
    // An element that is present but empty counts as not held: ClockType is neither written nor
    // refused.
    ASSERT_EQ(RestoreDocument(Item("DateTimeUiSettings"), Stored("DateTimeUiSettings", "<DateFormat>YYMMDD</DateFormat><ClockType/>")),
              S_OK)
        << TakeErrorDescription();
    // Byte 1 is the date format, where YYMMDD is 8; the fields that the document leaves out keep
    // their zeros.
    EXPECT_EQ(Record(), (Bytes{0, 8, 0, 0, 0, 0, 0, 0}));
    // The separators themselves are read, the words written.
    ASSERT_EQ(RestoreDocument(Item("DateTimeUiSettings"), Stored("DateTimeUiSettings", "<DateSeparator>/</DateSeparator>")), S_OK);
    // Byte 2 is the date separator, and the character / is stored as 2, just as its word would be.
    EXPECT_EQ(Record()[2], 2);
}

// A word that is none of its values restores nothing and fails with the element's name.
TEST_F(DateTime, AStoredWordOutsideItsTableIsRefusedBeforeAnythingIsWritten)
{
    ConnectPhone(phone::MakeBlankProfile());
    // "12h" is a valid word and stands before the bad one. The record must still be all zero
    // afterwards, so the words are checked before the first write.
    const std::string lowerCase = Stored("DateTimeUiSettings", "<TimeFormat>12h</TimeFormat><ClockType>analog</ClockType>");
    EXPECT_EQ(RestoreDocument(Item("DateTimeUiSettings"), lowerCase), hr(0x841F3500));
    EXPECT_EQ(TakeErrorDescription(), "Data item error: DateTimeUiSettings 1.0: the stored ClockType \"analog\" is none of its values; nothing was restored");
    EXPECT_TRUE(Warned("Unsupported value for ClockType, field ignored"));
    EXPECT_EQ(Record(), Bytes(8, 0));

    EXPECT_EQ(RestoreDocument(Item("DateTimeSettings"), Stored("DateTimeSettings", "<AutomaticUpdate>Sometimes</AutomaticUpdate>")),
              hr(0x841F3500));
    EXPECT_EQ(TakeErrorDescription(), "Data item error: DateTimeSettings 1.0: the stored AutomaticUpdate \"Sometimes\" is none of its values; nothing was restored");
    EXPECT_EQ(Clock().Current().settings[7], 0);
}

TEST_F(DateTime, DocumentsWithoutTheirElementAreRefused)
{
    // No child, an empty child and a wrong version all end in the same code. With its single
    // element empty this row has nothing to restore, whereas the display row skips an empty
    // element.
    for (const std::string& document : {Stored("DateTimeSettings", ""), Stored("DateTimeSettings", "<AutomaticUpdate/>"),
                                        Stored("DateTimeSettings", "<AutomaticUpdate>On</AutomaticUpdate>", "1.1")}) {
        EXPECT_EQ(RestoreDocument(Item("DateTimeSettings"), document), hr(0x841F000F)) << document;
        EXPECT_NE(TakeErrorDescription().find("CDataItemDateTime::DateTimeSettingsFromString"), std::string::npos) << document;
    }
    // The display row tells a wrong version apart with a code and a text of its own.
    EXPECT_EQ(RestoreDocument(Item("DateTimeUiSettings"), Stored("DateTimeUiSettings", "<ClockType>Analog</ClockType>", "2.0")),
              hr(0x841F0008));
    EXPECT_EQ(TakeErrorDescription(), "Data item error: DateTimeUiSettings 1.0: the document holds no DateTimeUiSettings element of version 1.0");
    // A stream that holds no XML fails in the converter.
    EXPECT_EQ(RestoreDocument(Item("DateTimeUiSettings"), "no XML"), hr(0x841F000D));
    EXPECT_NE(TakeErrorDescription().find("CDataItemDateTime::DateTimeUiSettingsFromString"), std::string::npos);
    // The storage holds no stream at all, and the storage's own error is passed on unchanged.
    EXPECT_EQ(Restore(Item("DateTimeSettings"), MemoryStorage()), STG_E_FILENOTFOUND);
}

TEST_F(DateTime, OnlyItsThreeRowsAreServed)
{
    // Names and versions are matched as text: a different case is refused, and so is "1.00",
    // although it is the same number as 1.0.
    for (const auto& [name, version] : {std::pair{"datetime", "1.0"}, std::pair{"DateTimeSettings", "1.00"},
                                        std::pair{"DateTimeUiSettings", "2.0"}, std::pair{"Clock", "1.0"}}) {
        EXPECT_EQ(Backup(Item(name, version), MemoryStorage()), hr(0x841F0005)) << name;
        EXPECT_EQ(TakeErrorDescription(), std::string("Data item error: CDataItemDateTime does not serve the data item ") + name + " " + version);
        EXPECT_EQ(RestoreDocument(Item(name, version), kDemoSettings), hr(0x841F0005)) << name;
        // Takes the restore's text away so that the next round reads only its own.
        TakeErrorDescription();
    }
}

// Replaces the phone's permanent-memory server by one that refuses the `refused`-th record write.
class RefusingWrite final : public phone::Server {
public:
    // Registers under the resource, version and object id of the real server, so it answers in
    // that server's place. `refused` counts from 1: with 3, two writes get through and the third
    // fails.
    RefusingWrite(phone::PermGroups groups, int refused)
        : Server({phone::PermServer::kResource, phone::PermServer::kDefaultVersion, true, phone::PermServer::kObjectId}),
          inner(std::move(groups)), m_left(refused)
    {
    }
    std::vector<phone::Frame> Handle(const phone::Frame& request) override
    {
        // The && order matters: the counter goes down for record writes alone, so reads do not use
        // it up. Once past zero it turns negative, and later writes reach the inner server again.
        if (request.at(phone::offset::kMessageId) == phone::PermServer::kRecordWrite && --m_left == 0)
            return {phone::Reply(request, phone::PermServer::kRecordWrite + 1, Bytes{phone::PermServer::kNoRoom, 0})};
        return inner.Handle(request);
    }
    phone::PermServer inner;

private:
    int m_left;
};

TEST_F(DateTime, AWriteFailureLeavesTheFieldsBeforeItWritten)
{
    ConnectPhone(phone::MakeBlankProfile());
    // The argument is evaluated before AddServer runs, so the groups still come from the server
    // that is about to be replaced.
    auto& perm = dynamic_cast<RefusingWrite&>(router->AddServer(std::make_unique<RefusingWrite>(Perm().Groups(), 3)));
    // There is no roll-back: a refused word leaves the record untouched, but a write that fails
    // midway does not. The order of writing is not that of the document, where TimeFormat stands
    // before ClockType.
    EXPECT_EQ(RestoreDocument(Item("DateTimeUiSettings"), kDemoUi), hr(0x841F0011));
    EXPECT_NE(TakeErrorDescription().find("CDataItemDateTime::DateTimeUiSettingsFromString"), std::string::npos);
    // ClockType, then TimeFormat written; DateFormat refused.
    EXPECT_EQ(perm.inner.Groups().at(phone::PermSection::kDateTimeGroup).records.at(0), (Bytes{1, 0, 0, 1, 0, 0, 0, 0}));

    Clock().ForceStatus(phone::ClockServer::kSettingRequest, 0x02);
    EXPECT_EQ(RestoreDocument(Item("DateTimeSettings"), kDemoSettings), hr(0x841F0011));
}

TEST_F(DateTime, APhoneReadFailureIsReported)
{
    Perm().ForceStatus(phone::PermServer::kRecordRead, phone::PermServer::kNotFound);
    EXPECT_EQ(Backup(Item("DateTimeUiSettings"), MemoryStorage()), hr(0x841F0010));
    EXPECT_NE(TakeErrorDescription().find("CDataItemDateTime::DateTimeUiSettingsToString"), std::string::npos);
    Clock().ForceStatus(phone::ClockServer::kSettingsRequest, 0x03);
    // A failed clock read is passed on with a code of its own, whereas the display row wraps a
    // failed record read in 0x841F0010.
    EXPECT_EQ(Backup(Item("DateTimeSettings"), MemoryStorage()), hr(0x80042006));
}

}  // namespace
