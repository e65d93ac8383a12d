// The VoiceMailBoxNumbers item over the host, the module and the simulated phone.
#include <gtest/gtest.h>

#include "phone/servers/phonebook_old.h"
#include "support/item_test.h"

namespace {

using namespace test_support;

const std::string kDemoDocument = Document("VoiceMailBoxNumbers",
                                           "<PrimaryLine>+358401234567</PrimaryLine><Fax>+35891234</Fax><Video>*100#</Video>");

class VoiceMailBoxNumbers : public ItemTest {
protected:
    CComPtr<IDataItemComponent> Item(const std::string& version = "1.0")
    {
        return CreateItem(CLSID_VoiceMailBoxNumbers, "VoiceMailBoxNumbers", version);
    }
    // Looked up at each call and not kept, because tests connect another phone midway. The cast is
    // to a reference, so a server of another type throws std::bad_cast instead of giving a null
    // pointer.
    phone::OldPhonebookServer& Server()
    {
        return dynamic_cast<phone::OldPhonebookServer&>(*router->FindServer(phone::OldPhonebookServer::kResource));
    }
    // Connects a phone that is blank but for these voice mailbox numbers, keyed by line number
    // from 1 to 5. Whatever phone was connected before is replaced.
    void ConnectWith(std::map<int, std::u16string> numbers)
    {
        phone::Profile profile = phone::MakeBlankProfile();
        profile.Section<phone::OldPhonebookSection>().voiceMailbox = std::move(numbers);
        ConnectPhone(profile);
    }
};

TEST_F(VoiceMailBoxNumbers, ABackupRestoredIntoABlankPhoneMakesItsLinesEqual)
{
    const std::optional<std::string> stored = BackupDocument(Item());
    ASSERT_EQ(stored, kDemoDocument);
    EXPECT_TRUE(Traced("CVoiceMailBoxNumbers::BackupDataItem"));
    // Taken before another phone is connected, to be compared with the restored blank phone at the
    // end.
    const phone::Profile demo = PhoneState();

    ConnectWith({{2, u"+4470000"}});  // a phone whose lines differ
    ASSERT_EQ(RestoreDocument(Item(), *stored), S_OK) << TakeErrorDescription();
    EXPECT_TRUE(Traced("CVoiceMailBoxNumbers::RestoreDataItem"));
    // Line 2 has no element: the phone keeps its number there.
    EXPECT_EQ(Server().Numbers(), (std::map<int, std::u16string>{
                                      {1, u"+358401234567"}, {2, u"+4470000"}, {3, u"+35891234"}, {5, u"*100#"}}));

    ConnectPhone(phone::MakeBlankProfile());
    ASSERT_EQ(RestoreDocument(Item(), *stored), S_OK) << TakeErrorDescription();
    // Two checks on the blank phone: the document backed up from it is the same text, and its
    // phonebook section equals the demo's. The second would also catch a difference that the
    // document does not show.
    EXPECT_EQ(BackupDocument(Item()), stored);
    EXPECT_EQ(PhoneState().Section<phone::OldPhonebookSection>(), demo.Section<phone::OldPhonebookSection>());
}

TEST_F(VoiceMailBoxNumbers, TheDocumentHoldsTheLinesThatHaveANumber)
{
    // The second and third phones leave gaps between the lines, so an element has to follow from
    // the line number and not from the position in the list. The last one shows that a number is
    // stored as text, with markup characters escaped.
    const std::pair<std::map<int, std::u16string>, std::string> phones[] = {
        {{}, ""},
        {{{3, u"+1"}}, "<Fax>+1</Fax>"},
        {{{2, u"2"}, {4, u"4"}}, "<AlternativeLine>2</AlternativeLine><Data>4</Data>"},
        {{{1, u"+3581"}, {5, u"\u00E4&<"}}, "<PrimaryLine>+3581</PrimaryLine><Video>\u00E4&amp;&lt;</Video>"},
    };
    for (const auto& [numbers, inner] : phones) {
        ConnectWith(numbers);
        // With no number at all, a document is still stored. Its item element is closed in itself,
        // so the expected text is written out here.
        EXPECT_EQ(BackupDocument(Item()),
                  inner.empty() ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SettingsData><VoiceMailBoxNumbers Version=\"1.0\"/></SettingsData>\r\n"
                                : Document("VoiceMailBoxNumbers", inner));
    }
}

TEST_F(VoiceMailBoxNumbers, RestoreWritesTheNumberOneCharacterPerGroup)
{
    ConnectWith({});
    // The stored version is "1" while the item's is 1.0, and the document is accepted. So are
    // "1.00" and "01.0" below: the versions are matched by value, not as strings.
    ASSERT_EQ(RestoreDocument(Item(), Document("VoiceMailBoxNumbers", "<Data>+12</Data>", "1")), S_OK);
    EXPECT_EQ(Server().Numbers(), (std::map<int, std::u16string>{{4, u"+12"}}));
    const std::vector<std::string> frames = Frames();
    ASSERT_FALSE(frames.empty());
    // The request's data: UTID, 0B, ..., location 4, the number sub-block with 00 2B 00 31 00 32 00 00.
    bool written = false;
    // The bytes are searched for within each frame, so neither the UTID before them nor the
    // position of the write request among the recorded frames has to be known. The number "+12"
    // appears as big-endian UTF-16, 00 2B 00 31 00 32, followed by zero bytes.
    for (const std::string& frame : frames)
        written |= frame.find("0B 00 01 01 00 00 10 02 09 00 04 00 00 00 00 00 00 00 01 0B 00 00 14 01 01 00 00 00 08 00 2B 00 31 00 32 00 00 00 00") !=
                   std::string::npos;
    EXPECT_TRUE(written);

    for (const std::string version : {"1.00", "01.0"}) {
        ConnectWith({});
        ASSERT_EQ(RestoreDocument(Item(), Document("VoiceMailBoxNumbers", "<Fax>7</Fax>", version)), S_OK);
        EXPECT_EQ(Server().Numbers(), (std::map<int, std::u16string>{{3, u"7"}})) << version;
    }
    // Another version's document, or another item's, is not this item's own: refused.
    for (const std::string& foreign : {Document("VoiceMailBoxNumbers", "<Fax>7</Fax>", "1.1"),
                                       std::string("<?xml version=\"1.0\"?><SettingsData/>"),
                                       Document("RadioChannels", "<Fax>7</Fax>")}) {
        ConnectWith({{1, u"111"}});
        EXPECT_EQ(RestoreDocument(Item(), foreign), hr(0x841F0008)) << foreign;
        EXPECT_EQ(Server().Numbers(), (std::map<int, std::u16string>{{1, u"111"}}));
    }
}

TEST_F(VoiceMailBoxNumbers, AnEmptyElementLeavesItsLineAsItIs)
{
    ConnectWith({{1, u"111"}, {2, u"222"}});
    ASSERT_EQ(RestoreDocument(Item(), Document("VoiceMailBoxNumbers", "<PrimaryLine/><AlternativeLine>9</AlternativeLine>")), S_OK);
    EXPECT_EQ(Server().Numbers(), (std::map<int, std::u16string>{{1, u"111"}, {2, u"9"}}));
}

// A number the line cannot hold is refused with an error, not skipped, before any line is written.
TEST_F(VoiceMailBoxNumbers, ANumberTooLongForItsLineIsRefused)
{
    ConnectWith({});
    // The two lengths lie on either side of the limit of 126 characters. The number that is too
    // long comes third, after two good ones, so an empty phone afterwards shows that the whole
    // document was checked before the first write.
    const std::string fits(126, '5');
    const std::string tooLong(127, '6');
    EXPECT_EQ(RestoreDocument(Item(), Document("VoiceMailBoxNumbers", "<PrimaryLine>1</PrimaryLine><AlternativeLine>" + fits +
                                                                          "</AlternativeLine><Fax>" + tooLong + "</Fax><Data>4</Data>")),
              hr(0x84101E01));
    EXPECT_EQ(TakeErrorDescription(),
              "Data item error: VoiceMailBoxNumbers 1.0: the stored Fax number has 127 characters, more than the 126 a line holds");
    EXPECT_TRUE(Server().Numbers().empty());
}

TEST_F(VoiceMailBoxNumbers, PhoneFailuresReportTheServicesTrail)
{
    // The forced status comes back in hexadecimal in the service's trail: 47 as SRV_3=0x2f here,
    // and 51 as SRV_3=0x33 for the write below.
    Server().ForceStatus(phone::OldPhonebookServer::kReadRequest, 47);
    auto storage = MemoryStorage();
    EXPECT_EQ(Backup(Item(), storage), hr(0x841F0007));
    EXPECT_EQ(TakeErrorDescription(),
              "Data item error: The phone service failed: VornVoiceMailboxNumberRead,error in phone;SRV_3=0x2f|VORN=0x80041001|");
    EXPECT_FALSE(StreamText(storage, "Item"));  // nothing stored

    // Lifts the forced status first, so that the next failure comes from the phone's silence. The
    // item's code stays 0x841F0007 for both; only the trail in the description tells a refusal by
    // the phone from a missing answer.
    Server().ForceStatus(phone::OldPhonebookServer::kReadRequest, std::nullopt);
    router->InjectFault(phone::Fault::Silence().ForResource(0x03));
    EXPECT_EQ(Backup(Item(), MemoryStorage()), hr(0x841F0007));
    const std::string description = TakeErrorDescription();
    // Only the end of the trail is compared. It runs from the message layer outwards to the
    // service call, with a code for each.
    EXPECT_TRUE(description.ends_with(";8400940B|MsgVoiceMailboxNumberRead;TRAV=0x8400940b|VornVoiceMailboxNumberRead;VORN=0x80041009|"))
        << description;

    Server().ForceStatus(phone::OldPhonebookServer::kWriteRequest, 51);
    EXPECT_EQ(RestoreDocument(Item(), kDemoDocument), hr(0x841F0007));
    EXPECT_EQ(TakeErrorDescription(),
              "Data item error: The phone service failed: VornVoiceMailboxNumberWrite,error in phone;SRV_3=0x33|VORN=0x80041001|");
}

TEST_F(VoiceMailBoxNumbers, TheServedPairAndTheDocument)
{
    EXPECT_EQ(Backup(Item("1.1"), MemoryStorage()), hr(0x841F0005));
    EXPECT_EQ(TakeErrorDescription(), "Data item error: CVoiceMailBoxNumbers does not serve the data item VoiceMailBoxNumbers 1.1");
    // Text that is not XML has a code of its own, 0x841F000D, apart from the 0x841F0008 for a
    // well-formed document of another item or version. With no stream in the storage, the
    // storage's own code is passed on.
    EXPECT_EQ(RestoreDocument(Item(), "not XML"), hr(0x841F000D));
    auto storage = MemoryStorage();
    EXPECT_EQ(Restore(Item(), storage), STG_E_FILENOTFOUND);
}

}  // namespace
