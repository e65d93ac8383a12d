// The SimSpeedDials row of the Phonebook item and its service: the demo phone's document,
// a restore into a blank phone that backs up the same, and documents read whole before the
// speed-dial memory changes.
#include <gtest/gtest.h>

#include "document/wholedocument.h"
#include "support/phonebook_support.h"
#include "platform/bstr.h"
#include "platform/hresult.h"
#include "support/error_info.h"
#include "vorn/vorn_phonebook/vornsimspeeddials.h"

namespace {

using namespace phonebook_test;
using test_support::Document;
using test_support::MemoryStorage;
using test_support::TakeErrorDescription;

// The elements come out in the order a backup writes them, since the tests compare this text with
// backups character by character. Numbers are decimal: a reference of 0x83 becomes 131.
std::string SpeedDial(int key, int location, int reference, int memory)
{
    return "<SpeedDial><SpeedKey>" + std::to_string(key) + "</SpeedKey><SimLocation>" + std::to_string(location) +
           "</SimLocation><ReferenceID>" + std::to_string(reference) + "</ReferenceID><Memory>" + std::to_string(memory) +
           "</Memory></SpeedDial>";
}

// Each row carries its own Memory. Reference 2 stands here with memory 6, while a document without
// Memory gets 5 for it, so a restore that ignored the element would change keys 5 and 6.
const std::string kDemoDocument =
    Document("SimSpeedDials", SpeedDial(2, 1, 0x83, 5) + SpeedDial(3, 2, 0x83, 5) + SpeedDial(4, 3, 0x81, 5) +
                                  SpeedDial(5, 1, 2, 6) + SpeedDial(6, 2, 2, 6) + SpeedDial(7, 3, 11, 6) +
                                  SpeedDial(8, 1, 0x84, 5) + SpeedDial(9, 2, 0x82, 5));

class SimSpeedDials : public test_support::ItemTest {
protected:
    CComPtr<IDataItemComponent> Item(const std::string& name = "SimSpeedDials", const std::string& version = "1.0")
    {
        return CreateItem(CLSID_Phonebook, name, version);
    }
    // Looked up at each call, so after ConnectPhone it is the server of the phone now connected.
    // The cast to a reference throws std::bad_cast if the resource belongs to a server of another
    // type.
    PhonebookServer& Server() { return dynamic_cast<PhonebookServer&>(*router->FindServer(PhonebookServer::kResource)); }
    // Returned by value: a snapshot that later restores and a change of phone leave as it was.
    phone::PhonebookMemory Keys() { return Server().Memories().at(0x0E); }
};

TEST_F(SimSpeedDials, TheDemoPhonesKeysRestoredIntoABlankPhoneBackUpTheSame)
{
    const std::optional<std::string> stored = BackupDocument(Item());
    // An empty optional does not equal the string, so a failed backup ends the test here, before
    // stored is dereferenced.
    ASSERT_EQ(stored, kDemoDocument);
    EXPECT_TRUE(Traced("CPhonebook::BackupDataItem"));
    // Taken while the demo phone is still connected; after ConnectPhone the same call would read
    // the blank phone.
    const phone::PhonebookMemory demo = Keys();

    ConnectPhone(phone::MakeBlankProfile());
    ASSERT_EQ(RestoreDocument(Item(), *stored), S_OK) << TakeErrorDescription();
    EXPECT_TRUE(Traced("CPhonebook::RestoreDataItem"));
    EXPECT_EQ(Keys(), demo);  // the speed-dial memory as the demo phone's, byte for byte
    EXPECT_EQ(BackupDocument(Item()), stored);
}

TEST_F(SimSpeedDials, AnEmptyMemoryGivesAnEmptyElement)
{
    ConnectPhone(phone::MakeBlankProfile());
    EXPECT_EQ(BackupDocument(Item()), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                      "<SettingsData><SimSpeedDials Version=\"1.0\"/></SettingsData>\r\n");
}

TEST_F(SimSpeedDials, ADocumentOfAnotherWriterTakesTheSimForReference11)
{
    ConnectPhone(phone::MakeBlankProfile());
    // The rows put the children in another order, leave out Memory and pad one key with blanks.
    // Without Memory the reference decides: 11 gives memory 6, 2 gives memory 5. The backup
    // returns both rows in the usual order with Memory filled in.
    const std::string other =
        "<SpeedDial><ReferenceID>11</ReferenceID><SimLocation>4</SimLocation><SpeedKey>3</SpeedKey></SpeedDial>"
        "<SpeedDial><SpeedKey> 6 </SpeedKey><SimLocation>9</SimLocation><ReferenceID>2</ReferenceID></SpeedDial>"
        "<SpeedDial><SpeedKey>255</SpeedKey><SimLocation>1</SimLocation><ReferenceID>2</ReferenceID></SpeedDial>"
        "<SpeedDial><SpeedKey>7</SpeedKey><SimLocation>65535</SimLocation><ReferenceID>2</ReferenceID></SpeedDial>"
        "<SpeedDial><SpeedKey>8</SpeedKey><SimLocation>1</SimLocation><ReferenceID>65535</ReferenceID></SpeedDial>";
    // The three skipped rows do not fail the restore. A reference of 65535 is passed over,
    // although 300, which also exceeds one byte, makes a document unreadable in the next test.
    ASSERT_EQ(RestoreDocument(Item(), Document("SimSpeedDials", other)), S_OK) << TakeErrorDescription();
    // All ones stand for no key: 255 and the 0xFFFF values are skipped.
    EXPECT_EQ(BackupDocument(Item()), Document("SimSpeedDials", SpeedDial(3, 4, 11, 6) + SpeedDial(6, 9, 2, 5)));
}

TEST_F(SimSpeedDials, ADocumentIsReadWholeBeforeAKeyChanges)
{
    const phone::PhonebookMemory demo = Keys();
    // A good row for key 2, which the demo phone has at location 1. It comes first in each refused
    // document, so a restore that wrote rows as it read them would leave location 9 behind and the
    // comparison with demo would fail.
    const std::string valid = SpeedDial(2, 9, 9, 5);
    const std::string refused[] = {
        valid + "<SpeedDial><SpeedKey>3</SpeedKey><SimLocation>1</SimLocation></SpeedDial>",  // no ReferenceID
        valid + SpeedDial(3, 1, 300, 5),                                                      // one byte of it travels
        valid + "<SpeedDial><SpeedKey>x3</SpeedKey><SimLocation>1</SimLocation><ReferenceID>2</ReferenceID></SpeedDial>",
        valid + "<SpeedDial><SpeedKey>256</SpeedKey><SimLocation>1</SimLocation><ReferenceID>2</ReferenceID></SpeedDial>",
        valid + SpeedDial(3, 1, 2, 7),  // a memory of neither the contacts nor the SIM
    };
    for (const std::string& inner : refused) {
        EXPECT_EQ(RestoreDocument(Item(), Document("SimSpeedDials", inner)), VornStatus::XmlNotRead) << inner;
        EXPECT_NE(TakeErrorDescription().find("CVornSimSpeedDials::ReadSpeedDialsXml"), std::string::npos);
        EXPECT_EQ(Keys(), demo);
    }
    std::string many;
    // The remainder keeps the keys within 0 to 254, so no row has the skipped value 255; i = 255
    // gives key 0 again. Each row is readable alone, yet the 256 together are refused.
    for (int i = 0; i < 256; ++i)
        many += SpeedDial(i % 255, 1, 2, 5);
    EXPECT_EQ(RestoreDocument(Item(), Document("SimSpeedDials", many)), VornStatus::XmlNotRead);
    EXPECT_EQ(Keys(), demo);
}

// Only the item's own element SettingsData/SimSpeedDials of Version 1.0 is read.
TEST_F(SimSpeedDials, ADocumentThatIsNotTheItemsOwnIsRefused)
{
    const phone::PhonebookMemory demo = Keys();
    // Three of the four carry a readable row for key 2, so a looser search for the element would
    // show as a changed key.
    const std::string documents[] = {
        Document("SimSpeedDials", SpeedDial(2, 9, 9, 5), "2.0"),
        "<?xml version=\"1.0\"?><SettingsData/>",
        "<Backup><SimSpeedDials Version=\"1.0\">" + SpeedDial(2, 9, 9, 5) + "</SimSpeedDials></Backup>",
        Document("Contacts", SpeedDial(2, 9, 9, 5)),
    };
    for (const std::string& document : documents) {
        EXPECT_EQ(RestoreDocument(Item(), document), VornStatus::XmlNotRead) << document;
        EXPECT_NE(TakeErrorDescription().find("no SettingsData/SimSpeedDials element of Version 1.0"), std::string::npos);
        EXPECT_EQ(Keys(), demo);
    }
}

TEST_F(SimSpeedDials, PairsOfNoRowAreRefusedBeforeThePhoneIsAsked)
{
    // The std::pair spelled out in the first element fixes the type of the list, and the other
    // braces convert to it. Name and version have to match together: SimSpeedDials is served, yet
    // not as 2.0.
    for (const auto& [name, version] : {std::pair{"PushToTalkGroups", "1.0"}, {"Contacts", "1.0"}, {"SimSpeedDials", "2.0"},
                                        {"Contacts", "rv20_file2"}}) {
        EXPECT_EQ(Backup(Item(name, version), MemoryStorage()), hr(0x841F0005)) << name;
        EXPECT_NE(TakeErrorDescription().find(std::string("CPhonebook does not serve the data item ") + name + " " + version),
                  std::string::npos);
        EXPECT_EQ(Restore(Item(name, version), MemoryStorage()), hr(0x841F0005)) << name;
    }
    EXPECT_TRUE(Frames().empty());
}

TEST_F(SimSpeedDials, APhoneThatFailsIsReportedWithTheServicesTrail)
{
    // Message 0x07 now answers with status 0x2F, which fails the first read. The expected trail
    // grows from the inside outwards: the message, the read of one key, the read of the keys, each
    // part closed by a bar.
    Server().ForceStatus(0x07, 0x2F);
    auto storage = MemoryStorage();
    EXPECT_EQ(Backup(Item(), storage), VornStatus::General);
    const std::string description = TakeErrorDescription();
    EXPECT_NE(description.find("SimSpeedDials 1.0: the phonebook service failed with 0x80041001: "
                               "CMsgPhonebook::MsgPhonebookReadEntry:  Phonebook Server: Memory full  (0x2f)|"
                               "CVornSimSpeedDials::InternalSpeedDialKeyRead: MsgPhonebookReadEntry failed|"
                               "CVornSimSpeedDials::VornSimSpeedDialKeysRead; InternalSpeedDialKeyRead failed|"),
              std::string::npos) << description;
    EXPECT_EQ(test_support::StreamText(storage, "Item"), "");  // created, left empty

    // The read status is lifted first, so that the write, message 0x0B, is the step that stops the
    // restore.
    Server().ForceStatus(0x07, std::nullopt);
    Server().ForceStatus(0x0B, 0x2F);
    EXPECT_EQ(RestoreDocument(Item(), kDemoDocument), VornStatus::TravFailed);
    EXPECT_NE(TakeErrorDescription().find("InternalSpeedDialKeyWrite failed"), std::string::npos);
}

TEST_F(SimSpeedDials, ALocationThatIsNoKeyIsAnUnexpectedAnswer)
{
    phone::Profile profile = phone::MakeBlankProfile();
    phone::PhonebookMemory& keys = profile.Section<phone::PhonebookSection>().memories[0x0E];
    // Makes room for entry 300 in the memory. A key is one byte; cut to that, 300 would turn into
    // 44 and be backed up as a wrong key.
    keys.locations = 300;
    keys.entries[300] = {phone::PhonebookEntry::kGroup, {{0x1A, 0, 0x80, Hex("02 00 01 00 00 00 00 05 0B 02 00")}}};
    ConnectPhone(profile);
    EXPECT_EQ(Backup(Item(), MemoryStorage()), VornStatus::NoValidAnswer);
}

TEST(SimSpeedDialService, TheDocumentOfTheTableAndBack)
{
    platform::ScopedVirtualClock clock;
    // The null argument is enough here, as the steps below turn records into XML and back without
    // a phone.
    CVornSimSpeedDials service(nullptr);
    CComPtr<IXMLDOMDocument2> document;
    ASSERT_EQ(CreateDomDocument(document), S_OK);
    EXPECT_EQ(service.VornSimSpeedDialsBackupToXml(nullptr), E_INVALIDARG);
    EXPECT_EQ(service.VornSimSpeedDialsRestoreFromXml(nullptr), E_INVALIDARG);
    ASSERT_EQ(service.WriteSpeedDialsXml(document), 0);
    CComBSTR xml;
    ASSERT_EQ(document->get_xml(&xml), S_OK);
    EXPECT_NE(platform::wide_to_utf8(xml.view()).find("<SettingsData><SimSpeedDials Version=\"1.0\"/></SettingsData>"),
              std::string::npos);
    EXPECT_EQ(service.ReadSpeedDialsXml(document), 0);
    EXPECT_TRUE(service.Records().empty());
    CComPtr<IXMLDOMDocument2> empty;
    ASSERT_EQ(CreateDomDocument(empty), S_OK);
    EXPECT_EQ(service.ReadSpeedDialsXml(empty), VornStatus::XmlNotRead);  // no document element
}

}  // namespace
