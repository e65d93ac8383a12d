// The EmergencyNumbers item in its three rows over the host, the module and the simulated
// phone: the stored forms of the demo phone, restores into a blank phone, refusals.
#include <gtest/gtest.h>

#include "phone/servers/call.h"
#include "phone/servers/call_modem.h"
#include "phone/servers/perm.h"
#include "support/item_test.h"

namespace {

using namespace test_support;

// One constant for reading and preparing the record, so both sides work on the same
// permanent-memory group.
constexpr WORD kEmergencyGroup = 88;

// The forms 0.0 and 1.0 keep their numbers as INI text in one CDATA section. The modem form uses
// elements instead and is built by ModemDocument.
std::string Stored(const std::string& version, const std::string& ini)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<SettingsData><EmergencyNumbers Version=\"" + version +
           "\"><![CDATA[" + ini + "]]></EmergencyNumbers></SettingsData>\r\n";
}

// Each character of a number is written as four hexadecimal digits, and Length counts characters,
// not digits: 003100310032 is the three characters 112.
const std::string kDemoQuiro = Stored("0.0",
                                      "[EmergencyNumbers]\n"
                                      "Count = 4\n"
                                      "MCC_0 = 244\nMNC_0 = 91\nLength_0 = 3\nNumber_0 = 003100310032\n"
                                      "MCC_1 = FFF\nMNC_1 = FFF\nLength_1 = 3\nNumber_1 = 003900310031\n"
                                      "MCC_2 = 234\nMNC_2 = 15\nLength_2 = 3\nNumber_2 = 003900390039\n"
                                      "MCC_3 = 244\nMNC_3 = 05\nLength_3 = 8\nNumber_3 = 002B0033003500380030003800300030\n");
// This form has no network codes. The last number fills its six-byte slot completely, so the demo
// data also covers a number without a zero byte after it.
const std::string kDemoPerm = Stored("1.0",
                                     "[EmergencyNumbers]\n"
                                     "Count = 4\n"
                                     "Length_0 = 3\nNumber_0 = 003100310032\n"
                                     "Length_1 = 3\nNumber_1 = 003900310031\n"
                                     "Length_2 = 3\nNumber_2 = 003900390039\n"
                                     "Length_3 = 6\nNumber_3 = 003100310038003000300030\n");

std::string ModemDocument(const std::string& inner, const std::string& version = "2.0")
{
    return Document("EmergencyNumbers", inner, version);
}

// The modem form writes the number as plain digits and the category in decimal, so neither goes
// through the hexadecimal groups of the INI forms.
std::string Number(const std::string& number, int category)
{
    return "<EmergencyNumber><Number>" + number + "</Number><Category>" + std::to_string(category) + "</Category></EmergencyNumber>";
}

// Not sorted by number or category; the comparison holds the backup to exactly this order.
const std::string kDemoModem =
    ModemDocument(Number("112", 1) + Number("911", 0) + Number("118", 16) + Number("110", 1) + Number("08", 0));

class EmergencyNumbers : public ItemTest {
protected:
    // The version comes first because it selects the form under test; the name differs from the
    // default just where a pair must be refused.
    CComPtr<IDataItemComponent> Item(const std::string& version, const std::string& name = "EmergencyNumbers")
    {
        return CreateItem(CLSID_EmergencyNumbers, name, version);
    }
    // This accessor and the two below look the server up on each call, so they stay right after a
    // test has connected another phone. Each leads to the place where one of the three forms keeps
    // its numbers.
    phone::PermServer& Perm() { return dynamic_cast<phone::PermServer&>(*router->FindServer(phone::PermServer::kResource)); }
    phone::CallServer& Call() { return dynamic_cast<phone::CallServer&>(*router->FindServer(phone::CallServer::kResource)); }
    phone::ModemCallServer& Modem()
    {
        return dynamic_cast<phone::ModemCallServer&>(*router->FindServer(phone::ModemCallServer::kResource));
    }
    std::vector<BYTE> EmergencyRecord() const
    {
        // Returns a copy of record 0. A missing group or record throws std::out_of_range and fails
        // the test.
        return PhoneState().Section<phone::PermSection>().groups.at(kEmergencyGroup).records.at(0);
    }
    void WithPermRecord(DWORD reserved, std::vector<BYTE> record)
    {
        phone::Profile profile = phone::MakeBlankProfile();
        // `reserved` is the space the phone sets aside and is independent of the bytes present: a
        // test may reserve 30 bytes and fill in 8 or none. The number of slots that can be written
        // follows from it.
        profile.Section<phone::PermSection>().groups[kEmergencyGroup] = {reserved, {{0, std::move(record)}}};
        ConnectPhone(profile);
    }
};

TEST_F(EmergencyNumbers, TheDemoPhonesThreeFormsAreTheStoredForms)
{
    EXPECT_EQ(BackupDocument(Item("0.0")), kDemoQuiro);
    EXPECT_TRUE(Traced("CEmergencyNumbers::BackupDataItem"));
    EXPECT_EQ(BackupDocument(Item("1.0")), kDemoPerm);
    EXPECT_EQ(BackupDocument(Item("2.0")), kDemoModem);
}

TEST_F(EmergencyNumbers, EachFormRestoredIntoABlankPhoneBacksUpTheSame)
{
    // Taken before the loop, which replaces the phone twice in each round.
    const phone::Profile demo = PhoneState();
    for (const std::string version : {"0.0", "1.0", "2.0"}) {
        // The round before this one ended on the blank phone, so the demo phone has to be
        // connected again to supply the stored form.
        ConnectPhone(phone::Profile::Demo());
        const std::optional<std::string> stored = BackupDocument(Item(version));
        // Ends the test here when nothing was stored, because the optional is dereferenced below.
        ASSERT_TRUE(stored) << version;
        ConnectPhone(phone::MakeBlankProfile());
        ASSERT_EQ(RestoreDocument(Item(version), *stored), S_OK) << version << ": " << TakeErrorDescription();
        EXPECT_TRUE(Traced("CEmergencyNumbers::RestoreDataItem"));
        EXPECT_EQ(BackupDocument(Item(version)), stored) << version;
        const phone::Profile restored = PhoneState();
        // Two equal documents could still hide a value lost in both directions, so the phone's own
        // data is compared as well, in the part that the form writes.
        if (version == "0.0") {
            EXPECT_EQ(restored.Section<phone::CallSection>().state.codedNumbers, demo.Section<phone::CallSection>().state.codedNumbers);
        } else if (version == "1.0") {
            EXPECT_EQ(EmergencyRecord(), demo.Section<phone::PermSection>().groups.at(kEmergencyGroup).records.at(0));
        } else {
            EXPECT_EQ(restored.Section<phone::ModemCallSection>(), demo.Section<phone::ModemCallSection>());
        }
    }
}

TEST_F(EmergencyNumbers, ABlankPhoneBacksUpNoNumbersAndACountOfZeroRestoresNothing)
{
    ConnectPhone(phone::MakeBlankProfile());
    EXPECT_EQ(BackupDocument(Item("0.0")), Stored("0.0", "[EmergencyNumbers]\nCount = 0\n"));
    EXPECT_EQ(BackupDocument(Item("1.0")), Stored("1.0", "[EmergencyNumbers]\nCount = 0\n"));
    // Unlike the other two forms, the modem form is not empty on a blank phone: 112 and 911 are
    // the phone's own numbers.
    EXPECT_EQ(BackupDocument(Item("2.0")), ModemDocument(Number("112", 1) + Number("911", 0)));

    ConnectPhone(phone::Profile::Demo());
    const phone::Profile demo = PhoneState();
    // A count of zero, a section without Count and a text without the section all mean no numbers.
    // The last shows that a Count of 3 in another section is not picked up.
    for (const std::string version : {"0.0", "1.0"})
        for (const std::string ini : {"[EmergencyNumbers]\nCount = 0\n", "[EmergencyNumbers]\n", "[Other]\nCount = 3\n"})
            EXPECT_EQ(RestoreDocument(Item(version), Stored(version, ini)), S_OK) << version << ini;
    // The modem form also takes an empty list as nothing to do, not as an order to delete.
    EXPECT_EQ(RestoreDocument(Item("2.0"), ModemDocument("")), S_OK);
    EXPECT_EQ(PhoneState(), demo);  // the phone keeps its numbers
}

TEST_F(EmergencyNumbers, TheModemFormIgnoresTheVersionAttributeAndKeepsThePhonesOwnNumbers)
{
    ConnectPhone(phone::MakeBlankProfile());
    // The document says 1.0 while the item is 2.0 and is still accepted. It also holds 112, which
    // the phone has already; the backup below shows it once, not twice.
    ASSERT_EQ(RestoreDocument(Item("2.0"), ModemDocument(Number("112", 1) + Number("118", 16), "1.0")), S_OK)
        << TakeErrorDescription();
    EXPECT_EQ(BackupDocument(Item("2.0")), ModemDocument(Number("112", 1) + Number("911", 0) + Number("118", 16)));
    // A second restore replaces the removable numbers only.
    ASSERT_EQ(RestoreDocument(Item("2.0"), ModemDocument(Number("999", 4))), S_OK);
    // 118 from the first restore is gone, while 112 and 911 stay although this document did not
    // name them.
    EXPECT_EQ(BackupDocument(Item("2.0")), ModemDocument(Number("112", 1) + Number("911", 0) + Number("999", 4)));
}

TEST_F(EmergencyNumbers, AFormOneRestoreWritesTheWholeReservation)
{
    // 30 bytes are five slots of six. They are filled beforehand so that a byte the restore leaves
    // unwritten shows up as 0x37 in the comparison.
    WithPermRecord(30, std::vector<BYTE>(30, 0x37));
    // The Length lines are left out on purpose: the restore takes the length from the hexadecimal
    // groups.
    ASSERT_EQ(RestoreDocument(Item("1.0"), Stored("1.0", "[EmergencyNumbers]\nCount = 4\nNumber_0 = 0031\nNumber_1 = 00320032\n"
                                                         "Number_2 = 003300330033\nNumber_3 = 003400340034003400340034\n")),
              S_OK)
        << TakeErrorDescription();
    // Number n starts at byte 6 * n and is padded with zeros, one byte for each character:
    // 00320032 becomes two '2' at bytes 6 and 7. The last number has exactly six characters and no
    // padding.
    const std::vector<BYTE> expected = {'1', 0,   0,   0,   0,   0,   '2', '2', 0, 0, 0, 0, '3', '3', '3',
                                        0,   0,   0,   '4', '4', '4', '4', '4', '4', 0, 0, 0, 0,   0,   0};
    EXPECT_EQ(EmergencyRecord(), expected);  // the fifth slot zeroed

    // A backup stops at the first empty slot, even with data after it.
    WithPermRecord(30, {'1', '1', '2', 0, 0, 0, 0, 0, 0, 0, 0, 0, '9', '9', 0, 0, 0, 0});
    EXPECT_EQ(BackupDocument(Item("1.0")), Stored("1.0", "[EmergencyNumbers]\nCount = 1\nLength_0 = 3\nNumber_0 = 003100310032\n"));
    // A record that ends in a part of a slot is read up to its end.
    WithPermRecord(30, {'1', '1', '2', 0, 0, 0, '9', '9'});
    EXPECT_EQ(BackupDocument(Item("1.0")),
              Stored("1.0", "[EmergencyNumbers]\nCount = 2\nLength_0 = 3\nNumber_0 = 003100310032\nLength_1 = 2\nNumber_1 = 00390039\n"));
}

// Stored lists that a form cannot hold are refused whole: nothing reaches the phone.
TEST_F(EmergencyNumbers, NumbersOverTheFormsLimitAreRefusedBeforeAnythingIsWritten)
{
    // `trail` is looked for inside the error text, so a case may give just the piece that tells
    // its reason.
    struct Case {
        const char* version;
        std::string ini;
        const char* trail;
    };
    const std::string seven = "Number_0 = 00310031003100310031003100310031\n";
    // Form 1.0 is refused for seven characters, for 20AC, which does not fit one byte, for an
    // empty number, for six numbers in five slots and for a count over 255. Form 0.0 is refused
    // for a negative count and for 003, which is no full group of four digits. Its last number has
    // 520 digits or 130 groups: under the limit of 254 groups, yet still too long.
    const Case cases[] = {
        {"1.0", "[EmergencyNumbers]\nCount = 1\nNumber_0 = 00310031003100310031003100310031\n",
         "WriteSettingsToPhonePMM, Number_0 is no number of 1 to 6 one-byte characters;VORN=0x80041004|"},
        {"1.0", "[EmergencyNumbers]\nCount = 1\nNumber_0 = 20AC\n", "Number_0 is no number of 1 to 6 one-byte characters"},
        {"1.0", "[EmergencyNumbers]\nCount = 1\nNumber_0 = \n", "Number_0 is no number of 1 to 6 one-byte characters"},
        {"1.0", "[EmergencyNumbers]\nCount = 6\nNumber_0 = 0031\nNumber_1 = 0031\nNumber_2 = 0031\nNumber_3 = 0031\n"
                "Number_4 = 0031\nNumber_5 = 0031\n",
         "WriteSettingsToPhonePMM;VORN=0x80041004|"},
        {"1.0", "[EmergencyNumbers]\nCount = 256\n", "EmergencyCallNumberWrite, Count 256 is outside 0 to 255;VORN=0x80041004|"},
        {"0.0", "[EmergencyNumbers]\nCount = -1\n", "EmergencyCallNumberWrite, Count -1 is outside 0 to 255"},
        {"0.0", "[EmergencyNumbers]\nCount = 2\nNumber_0 = 0031\nNumber_1 = 003\n",
         "EmergencyCallNumberWrite, Number_1 is no number of at most 254 hexadecimal groups;VORN=0x80041004|"},
        {"0.0", "[EmergencyNumbers]\nCount = 1\nNumber_0 = " + std::string(4 * 130, '1') + "\n", "number too long"},
    };
    for (const Case& c : cases) {
        // Reserves five slots and fills none, so a list of six cannot fit and a write of any
        // number would change the record.
        WithPermRecord(30, {});
        // The snapshot has to follow the connection, since each case starts on a new phone.
        const phone::Profile before = PhoneState();
        EXPECT_EQ(RestoreDocument(Item(c.version), Stored(c.version, c.ini)), hr(0x841F3005)) << c.ini;
        const std::string text = TakeErrorDescription();
        EXPECT_NE(text.find("Data item error: The emergency-number service failed: "), std::string::npos) << text;
        EXPECT_NE(text.find(c.trail), std::string::npos) << text;
        EXPECT_EQ(PhoneState(), before) << c.ini;
    }

    // The modem form: a number without its element, one too long for a sub-block.
    for (const std::string& document :
         {ModemDocument("<EmergencyNumber><Category>1</Category></EmergencyNumber>"), ModemDocument(Number(std::string(130, '1'), 0))}) {
        // A fresh demo phone for each document, so that a number written by the first could not
        // pass for the starting state of the second.
        ConnectPhone(phone::Profile::Demo());
        const phone::Profile before = PhoneState();
        EXPECT_EQ(RestoreDocument(Item("2.0"), document), hr(0x841F3005));
        EXPECT_EQ(PhoneState(), before);
    }
}

// A damaged value is refused, not read as another: a category "1x" once made a second 112 of
// category 1, a network code "2x4" the digit 0.
TEST_F(EmergencyNumbers, DamagedValuesAreRefusedBeforeAnythingIsWritten)
{
    // A digit followed by a letter, no digit at all, a sign, one more than a byte can hold, and a
    // leading blank. The number 112 itself is valid, so the refusal can come from the category
    // alone.
    for (const std::string category : {"1x", "abc", "-1", "256", " 1"}) {
        ConnectPhone(phone::Profile::Demo());
        const phone::Profile before = PhoneState();
        const std::string document = ModemDocument("<EmergencyNumber><Number>112</Number><Category>" + category +
                                                   "</Category></EmergencyNumber>");
        EXPECT_EQ(RestoreDocument(Item("2.0"), document), hr(0x841F3005)) << category;
        const std::string text = TakeErrorDescription();
        EXPECT_NE(text.find("the Category \"" + category + "\" of EmergencyNumber 0 is no number of 0 to 255"), std::string::npos)
            << text;
        EXPECT_EQ(PhoneState(), before);
    }
    // A wrong character between digits, one digit too many, and a blank at the end. The network
    // code 91 is valid; the text names it because both codes are checked in one step.
    for (const std::string mcc : {"2x4", "2444", "24 "}) {
        ConnectPhone(phone::Profile::Demo());
        const phone::Profile before = PhoneState();
        EXPECT_EQ(RestoreDocument(Item("0.0"), Stored("0.0", "[EmergencyNumbers]\nCount = 1\nMCC_0 = " + mcc +
                                                                "\nMNC_0 = 91\nNumber_0 = 003100310032\n")),
                  hr(0x841F3005))
            << mcc;
        EXPECT_NE(TakeErrorDescription().find("MCC_0 \"" + mcc + "\" or MNC_0 \"91\" is no code of at most 3 hexadecimal digits"),
                  std::string::npos)
            << mcc;
        EXPECT_EQ(PhoneState(), before);
    }
}

// Only the item's own element is read: an empty SettingsData, another item's document or an
// element without its Version is refused, and the phone keeps its numbers.
TEST_F(EmergencyNumbers, ADocumentThatIsNotTheItemsOwnIsRefused)
{
    // One snapshot is enough for all documents here: none of them may change the phone, so it is
    // never connected again.
    const phone::Profile before = PhoneState();
    for (const std::string& document :
         {std::string("<?xml version=\"1.0\"?><SettingsData/>"), Document("Contacts", Number("999", 4), "2.0"),
          "<?xml version=\"1.0\"?><SettingsData><EmergencyNumbers>" + Number("999", 4) + "</EmergencyNumbers></SettingsData>"}) {
        EXPECT_EQ(RestoreDocument(Item("2.0"), document), hr(0x841F300B)) << document;
        EXPECT_EQ(TakeErrorDescription(),
                  "Data item error: EmergencyNumbers 2.0: the stored document holds no element SettingsData/EmergencyNumbers with a "
                  "Version; nothing was written to the phone");
        EXPECT_EQ(PhoneState(), before);
    }
    // The INI forms answer with 0x841F3003 where the modem form gives 0x841F300B. The modem
    // document does hold an EmergencyNumbers element, but no INI text, and gets the same refusal
    // as an empty SettingsData.
    for (const std::string version : {"0.0", "1.0"}) {
        EXPECT_EQ(RestoreDocument(Item(version), "<?xml version=\"1.0\"?><SettingsData/>"), hr(0x841F3003)) << version;
        EXPECT_EQ(RestoreDocument(Item(version), kDemoModem), hr(0x841F3003)) << version;
        EXPECT_EQ(PhoneState(), before);
    }
}

TEST_F(EmergencyNumbers, APermanentMemoryRecordOfMoreThan255NumbersIsRefused)
{
    // 256 slots of six bytes make 1536. Each slot gets one character because the read stops at the
    // first empty slot and would otherwise not reach the limit.
    std::vector<BYTE> record(256 * 6, 0);
    for (std::size_t slot = 0; slot < 256; ++slot)
        record[6 * slot] = '1';
    WithPermRecord(static_cast<DWORD>(record.size()), record);
    auto storage = MemoryStorage();
    EXPECT_EQ(Backup(Item("1.0"), storage), hr(0x841F3005));
    EXPECT_NE(TakeErrorDescription().find("ReadSettingsFromPhonePMM, more than 255 numbers;VORN=0x80041004|"), std::string::npos);
    // The limit itself: 255 slots are read and stored, which is also the highest Count that a
    // restore accepts.
    record.resize(255 * 6);
    WithPermRecord(static_cast<DWORD>(record.size()), record);
    const std::optional<std::string> stored = BackupDocument(Item("1.0"));
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->find("Count = 255\n"), std::string::npos);
}

TEST_F(EmergencyNumbers, ServiceStatusesBecomeTheItemsCodes)
{
    // The phone refuses the request for want of authentication.
    router->InjectFault(phone::Fault::NotAuthenticated().ForResource(phone::CallServer::kResource));
    auto storage = MemoryStorage();
    // The missing authentication has a code of its own, apart from the general 0x841F3005 of a
    // failed service.
    EXPECT_EQ(Backup(Item("0.0"), storage), hr(0x841F300A));
    EXPECT_NE(TakeErrorDescription().find("without authentication"), std::string::npos);
    EXPECT_TRUE(StreamText(storage, "Item"));  // the stream is written with what was read

    // A permanent-memory refusal is no empty list.
    Perm().ForceStatus(phone::PermServer::kRecordSizeQuery, phone::PermServer::kNotFound);
    EXPECT_EQ(Backup(Item("1.0"), MemoryStorage()), hr(0x841F3005));
    EXPECT_NE(TakeErrorDescription().find("ReadSettingsFromPhonePMM;PMM=0x1|VORN=0x80041001|"), std::string::npos);
    // Lifts the forced status again, so that the next failure can come from the modem call server
    // alone.
    Perm().ForceStatus(phone::PermServer::kRecordSizeQuery, std::nullopt);

    // A modem call server that does not answer: the failed exchange.
    router->InjectFault(phone::Fault::Silence().ForResource(phone::ModemCallServer::kResource));
    // Uses the storage that already holds the 0.0 document. The comparison below therefore also
    // shows that the failed backup replaced the older stream.
    EXPECT_EQ(Backup(Item("2.0"), storage), hr(0x8400940B));  // the communication stream's time-out, as it is
    const std::optional<std::string> saved = StreamText(storage, "Item");
    // A failed exchange still leaves a well-formed document with an element that holds no numbers,
    // so the returned code and not the stream tells a failure from an empty list.
    EXPECT_EQ(saved, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SettingsData><EmergencyNumbers Version=\"2.0\"/></SettingsData>\r\n");
}

TEST_F(EmergencyNumbers, APairTheClassDoesNotServeIsRefused)
{
    // An unknown version, a version in another style, the name in a different case and the name of
    // another item. Name and version must both match exactly.
    for (const auto& [name, version] : {std::pair<std::string, std::string>{"EmergencyNumbers", "3.0"},
                                        {"EmergencyNumbers", "Rv10"},
                                        {"emergencynumbers", "1.0"},
                                        {"VoiceMailBoxNumbers", "1.0"}}) {
        auto storage = MemoryStorage();
        const phone::Profile before = PhoneState();
        EXPECT_EQ(Backup(Item(version, name), storage), hr(0x841F0005)) << name << " " << version;
        EXPECT_EQ(TakeErrorDescription(), "Data item error: CEmergencyNumbers does not serve the data item " + name + " " + version);
        // The pair is checked before the stream is created, so a refused backup leaves nothing in
        // the storage.
        EXPECT_FALSE(StreamText(storage, "Item"));
        // The storage is still empty here. The same 0x841F0005 shows that a restore, too, checks
        // the pair before it looks for the stream.
        EXPECT_EQ(Restore(Item(version, name), storage), hr(0x841F0005));
        EXPECT_EQ(PhoneState(), before);
    }
}

TEST_F(EmergencyNumbers, ARestoreOfAStreamThatIsNoDocumentIsRefused)
{
    // The text breaks off inside a tag, so it fails while the XML is loaded, before the search for
    // the item's element that gives 0x841F300B.
    EXPECT_EQ(RestoreDocument(Item("2.0"), "<SettingsData><EmergencyNumbers"), hr(0x841F000D));
    EXPECT_NE(TakeErrorDescription().find("EmergencyNumbers 2.0: CEmergencyNumbers::RestoreDataItem: the XML document cannot be loaded"),
              std::string::npos);
    auto empty = MemoryStorage();
    // With no stream in the storage the class answers with its own code and text instead of
    // passing on the storage's error.
    EXPECT_EQ(Restore(Item("1.0"), empty), hr(0x841F3003));
    EXPECT_EQ(TakeErrorDescription(), "Data item error: The item stream of the emergency numbers cannot be created or opened");
}

}  // namespace
