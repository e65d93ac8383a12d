// The MyPresence item over the host, the module and the simulated phone's phonebook.
#include <gtest/gtest.h>

#include "support/row_round_trip.h"
#include "phone/fault.h"
#include "phone/servers/phonebook.h"
#include "support/item_test.h"

namespace {

using namespace test_support;

// The stream of the item: the INI section in the SettingsData envelope.
std::string Envelope(const std::string& payload, const std::string& version = "1.0")
{
    // The payload goes into a CDATA section unescaped, so its line breaks and signs reach the item
    // as written. The result is compared byte for byte, including the line ends of the envelope,
    // which are CR LF while the payload uses LF.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<SettingsData><MyPresence Version=\"" + version +
           "\"><![CDATA[" + payload + "]]></MyPresence></SettingsData>\r\n";
}

// The number at the end of a key is the record's index, from 0 to PresenceCount - 1. A status
// message takes four hexadecimal digits for each character, so the eight digits of the first
// record are two characters.
const std::string kDemoPayload =
    "[MyPresence]\nPresenceCount = 2\nPresenceStatus_0 = 1\nPublishingLevel_0 = 2\nInstance_0 = 1\nCategory_0 = 0\n"
    "StatusMessage_0 = 00480069\nPresenceStatus_1 = 3\nPublishingLevel_1 = 1\nInstance_1 = 2\nCategory_1 = 7\n"
    "StatusMessage_1 = 0049006E002000610020006D0065006500740069006E0067\n";

// Fixture for the item's single row. Its helpers work on whole streams, so tests can hand the item
// damaged text as easily as its own.
class MyPresence : public ItemTest {
protected:
    // The defaults are the one name and version the class serves; the test of refused rows passes
    // others.
    CComPtr<IDataItemComponent> Item(const std::string& name = "MyPresence", const std::string& version = "1.0")
    {
        return CreateItem(CLSID_MyPresence, name, version);
    }
    // Memory 0x1D is 29, where the phone keeps the presence records. The result is a copy, so a
    // snapshot taken before a restore stays as it was for the comparison after it.
    phone::PhonebookMemory Presence() const { return PhoneState().Section<phone::PhonebookSection>().memories.at(0x1D); }
    // Looks the server up in the router at each call, so no test holds on to a server of a phone
    // that has since been replaced.
    phone::PhonebookServer& Phonebook() { return phone::PhonebookServerOf(*router); }
    // Backs up into a new storage; its stream "Item", none when there is none.
    std::optional<std::string> Stored(HRESULT expected = S_OK)
    {
        const CComPtr<IStorage> storage = MemoryStorage();
        // EXPECT and not ASSERT: the function goes on and returns what the stream holds, which is
        // what a test of a failed backup needs to see.
        EXPECT_EQ(Backup(Item(), storage), expected) << TakeErrorDescription();
        return StreamText(storage, "Item");
    }
    HRESULT RestoreStream(const std::string& stream)
    {
        // A storage of its own for each restore, so nothing from an earlier stream can be read by
        // mistake.
        const CComPtr<IStorage> storage = MemoryStorage();
        WriteStream(storage, "Item", stream);
        return Restore(Item(), storage);
    }
};

TEST_F(MyPresence, TheDemoRecordsBackUpAsTheIniSection)
{
    EXPECT_EQ(Stored(), Envelope(kDemoPayload));
    EXPECT_TRUE(Traced("CMyPresence::BackupDataItem"));
    ConnectPhone(phone::MakeBlankProfile());
    // A phone without records still gives the section with a count of 0. That keeps "no records"
    // apart from an empty text, which a restore refuses.
    EXPECT_EQ(Stored(), Envelope("[MyPresence]\nPresenceCount = 0\n"));
}

TEST_F(MyPresence, ARestoreIntoABlankPhoneBacksUpAsItWasStored)
{
    const std::optional<std::string> stored = Stored();
    ASSERT_TRUE(stored);
    // Taken before ConnectPhone replaces the demo phone; afterwards those records can no longer be
    // read.
    const phone::PhonebookMemory demo = Presence();
    ConnectPhone(phone::MakeBlankProfile());
    ASSERT_EQ(RestoreStream(*stored), S_OK) << TakeErrorDescription();
    EXPECT_TRUE(Traced("CMyPresence::RestoreDataItem"));
    // Compares the whole memory, so the restored entries must match the demo's in everything the
    // simulated phone keeps.
    EXPECT_EQ(Presence(), demo);
    EXPECT_EQ(Stored(), stored);
}

// The phone holds 126 characters of a status message; they come back whole.
TEST_F(MyPresence, TheLongestMessageMakesTheRoundTripWhole)
{
    // 126 characters of four digits each make 504 digits.
    const std::string hex = [] {
        std::string text;
        for (int i = 0; i < 126; ++i)
            text += "0041";
        return text;
    }();
    // The other fields sit at edges too: a negative Instance, and in Category the largest signed
    // 32-bit number.
    const std::string payload = "[MyPresence]\nPresenceCount = 1\nPresenceStatus_0 = 4\nPublishingLevel_0 = 0\nInstance_0 = -1\n"
                                "Category_0 = 2147483647\nStatusMessage_0 = " + hex + "\n";
    ConnectPhone(phone::MakeBlankProfile());
    ASSERT_EQ(RestoreStream(Envelope(payload)), S_OK) << TakeErrorDescription();
    EXPECT_EQ(Stored(), Envelope(payload));
    // A longer one is cut to what the phone holds.
    ASSERT_EQ(RestoreStream(Envelope(payload.substr(0, payload.size() - 1) + "00420043\n")), S_OK);
    EXPECT_EQ(Stored(), Envelope(payload));
}

// A text the item cannot read leaves memory 29 as it was; one without records empties it.
TEST_F(MyPresence, AnUnreadableTextLeavesThePhonesRecords)
{
    const phone::PhonebookMemory demo = Presence();
    // Two codes, for two stages: one for a text that was read but has no valid records, such as a
    // count of 3 with one record, and one for a stream that is not the item's document at all.
    const std::pair<std::string, HRESULT> refused[] = {
        {Envelope("[MyPresence]\nPresenceCount = 3\nPresenceStatus_0 = 1\n"), hr(0x84102605)},
        {Envelope("[MyPresence]\nPresenceCount = 1\nPresenceStatus_0 = 1\nStatusMessage_0 = 004Z\n"), hr(0x84102605)},
        {Envelope(""), hr(0x84102605)},
        {Envelope("[MyPresence]\nPresenceCount = 0\n", "2.0"), hr(0x84102602)},
        {"no XML", hr(0x84102602)},
    };
    for (const auto& [stream, code] : refused) {
        EXPECT_EQ(RestoreStream(stream), code) << stream;
        // The records are still there after each refusal, so the text is checked in full before
        // memory 29 is emptied.
        EXPECT_EQ(Presence(), demo) << stream;
    }
    // The loop does not take the error texts, so this one belongs to its last case, the stream
    // that is not XML.
    EXPECT_NE(TakeErrorDescription().find("cannot be opened or read"), std::string::npos);
    // A count of 0 is a valid text and does clear the memory.
    ASSERT_EQ(RestoreStream(Envelope("[MyPresence]\nPresenceCount = 0\n")), S_OK) << TakeErrorDescription();
    EXPECT_TRUE(Presence().entries.empty());
}

// A value that does not have its field's form refuses the text, and the text names the record
// and the field; the phone keeps its records.
TEST_F(MyPresence, DamagedValuesAreRefusedNotTakenAsData)
{
    const phone::PhonebookMemory demo = Presence();
    // Builds two records, of which the first is sound and the second takes the arguments. A fault
    // in record 1 must keep record 0 from being written as well. Record 0 leaves out three fields,
    // which the item accepts, as the successful restore at the end shows.
    const auto record = [](const std::string& status, const std::string& level, const std::string& instance,
                           const std::string& message) {
        return Envelope("[MyPresence]\nPresenceCount = 2\nPresenceStatus_0 = 1\nStatusMessage_0 = 0048\nPresenceStatus_1 = " +
                        status + "\nPublishingLevel_1 = " + level + "\nInstance_1 = " + instance + "\nCategory_1 = 0\n"
                        "StatusMessage_1 = " + message + "\n");
    };
    // Covers numbers above and below 0 to 255, a word in place of a number, and messages with a
    // wrong digit or a wrong length: "0048006" has seven digits, which is no multiple of four.
    const std::pair<std::string, const char*> refused[] = {
        {record("300", "1", "1", "0048"), "record 1: PresenceStatus_1 \"300\" is no number of 0 to 255"},
        {record("1", "-1", "1", "0048"), "record 1: PublishingLevel_1 \"-1\" is no number of 0 to 255"},
        {record("1", "1", "abc", "0048"), "record 1: Instance_1 \"abc\" is no number of"},
        {record("1", "1", "1", "xyz"), "record 1: StatusMessage_1 is no text of groups of four hexadecimal digits"},
        {record("1", "1", "1", "0048006"), "record 1: StatusMessage_1 is no text of groups of four hexadecimal digits"},
        {record("1", "1", "1", "00G8"), "record 1: StatusMessage_1 is no text of groups of four hexadecimal digits"},
    };
    for (const auto& [stream, text] : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(RestoreStream(stream), hr(0x84102605));
        const std::string description = TakeErrorDescription();
        EXPECT_NE(description.find(text), std::string::npos) << description;
        EXPECT_EQ(Presence(), demo);
    }
    // The accepted edges: 255 and 0 for the two small fields, the smallest signed 32-bit number
    // for Instance, and an empty message.
    ASSERT_EQ(RestoreStream(record("255", "0", "-2147483648", "")), S_OK) << TakeErrorDescription();
}

// Each failed restore carries its own code and its own text: no cleanup after the report
// writes another over it.
TEST_F(MyPresence, EveryFailedRestoreKeepsItsOwnText)
{
    const phone::PhonebookMemory demo = Presence();
    // A failing restore with the code and the beginning of the text it must report.
    struct Case {
        std::string stream;
        std::optional<BYTE> refusedRequest;  // a phonebook request the phone refuses
        HRESULT code;
        const char* text;
    };
    // In the last case the document is good and the phone refuses the delete request, so the
    // failure comes from the phone and not from the text. Its records survive because nothing
    // could be deleted.
    const Case cases[] = {
        {Envelope("[MyPresence]\nPresenceCount = 3\n"), std::nullopt, hr(0x84102605),
         "Data item error: The presence service failed: CVornMyPresence::VornMyPresenceLoadFromFile - PresenceCount counts more "
         "records than the text holds"},
        {"no XML", std::nullopt, hr(0x84102602), "Data item error: The stored presence records cannot be opened or read"},
        {Envelope("[MyPresence]\nPresenceCount = 0\n", "2.0"), std::nullopt, hr(0x84102602),
         "Data item error: The stored presence records cannot be opened or read"},
        {"<?xml version=\"1.0\"?><SettingsData/>", std::nullopt, hr(0x84102602),
         "Data item error: The stored presence records cannot be opened or read"},
        {Envelope(kDemoPayload), phone::PhonebookServer::kDeleteRequest, hr(0x84102605),
         "Data item error: The presence service failed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream.substr(0, 60));
        if (c.refusedRequest)
            Phonebook().ForceStatus(*c.refusedRequest, phone::PhonebookServer::kSecurityCodeMissing);
        EXPECT_EQ(RestoreStream(c.stream), c.code);
        const std::string description = TakeErrorDescription();
        // rfind with position 0 can match just at the start, so this tests for a prefix.
        EXPECT_EQ(description.rfind(c.text, 0), 0u) << description;
        // The text of an error raised by later cleanup must not appear anywhere in the
        // description, even after the right beginning.
        EXPECT_EQ(description.find("No storage, stream or buffer was given"), std::string::npos) << description;
        EXPECT_EQ(Presence(), demo);
        if (c.refusedRequest)
            Phonebook().ForceStatus(*c.refusedRequest, std::nullopt);
    }
}

TEST_F(MyPresence, ARowTheClassDoesNotServeIsRefusedBeforeThePhoneIsAsked)
{
    // A wrong version, a name in the wrong case, and no version. For the last one the expected
    // text ends in the blank that stands before the version.
    for (const auto& [name, version] : {std::pair{"MyPresence", "1.1"}, std::pair{"mypresence", "1.0"}, std::pair{"MyPresence", ""}}) {
        EXPECT_EQ(Backup(Item(name, version), MemoryStorage()), hr(0x841F0005)) << name;
        EXPECT_EQ(TakeErrorDescription(), std::string("Data item error: CMyPresence does not serve the data item ") + name + " " + version);
    }
    // Frames holds the whole traffic with the phone, so this also rules out a question to any
    // other server.
    EXPECT_TRUE(Frames().empty());
}

// A failed backup leaves no stream that would restore as a phone without records.
TEST_F(MyPresence, AFailedBackupLeavesNoStream)
{
    Phonebook().ForceStatus(phone::PhonebookServer::kReadRequest, 0x2E);
    // No stream at all, where the record read is refused.
    EXPECT_EQ(Stored(hr(0x84102605)), std::nullopt);
    EXPECT_NE(TakeErrorDescription().find("VornMyPresenceReadPresencies fails"), std::string::npos);
    // Lifted so that the second failure has one cause, the silence set up on the next line.
    Phonebook().ForceStatus(phone::PhonebookServer::kReadRequest, std::nullopt);
    router->InjectFault(phone::Fault::Silence().ForResource(0x7A));
    EXPECT_EQ(Stored(hr(0x84102605)), std::nullopt);
    // With resource 0x7A silent the security state query fails, a different step from the read
    // above; the backup must leave no stream there either.
    EXPECT_NE(TakeErrorDescription().find("VornSecurityStateQuery fails"), std::string::npos);
}

TEST(MyPresenceWithKxtool, TheRowBacksUpShowsAndRestoresIntoABlankPhone)
{
    // The fragment is the beginning of the second demo record's message, so the records must
    // appear in the shown text and not just the name of the row.
    kxtooltest::BackUpShowAndRestoreIntoABlankPhone("MyPresence", "MyPresence\t1.0\tok\n", {"StatusMessage_1 = 0049006E"});
}

}  // namespace
