#include <gtest/gtest.h>

#include "contacts_support.h"
#include "support/phonebook_support.h"

namespace {

using namespace contacts_test;
using phonebook_test::Describe;
using phonebook_test::DescribeList;

constexpr LONG kReadFailed = hr(0x8004102A);
constexpr LONG kNodesNotRead = hr(0x80041008);

// A restore into a blank phonebook object with its own phone files.
struct Restored {
    // The folders of the fake's contact files.
    explicit Restored(LONG level)
    {
        book.SetContactsLevel(level);
        book.SetContactFileFolders({u"C:\\Images", u"C:\\Videos\\", u"C:\\Sounds"});
    }
    LONG Load(IXMLDOMDocument2* document) { return book.VornLoadItemsFromStream(document, fs, PHONE_FILE_SYSTEM_FILE2); }
    std::string Backup(LONG level)
    {
        book.SetFileSystem(fs);
        const CComPtr<IXMLDOMDocument2> document = NewDocument();
        EXPECT_EQ(book.VornSaveItemsToStream(document, level), 0);
        return Xml(document);
    }

    CComPtr<CComObject<FakeFileSystem>> fs = FakeFileSystem::Create();
    CVornPhoneBook book{nullptr};
};

// The contact of FillEveryField and a second one, as a phone at `level` holds them.
CComPtr<IXMLDOMDocument2> BackedUp(LONG level, std::string* xml = nullptr)
{
    auto fs = FakeFileSystem::Create();
    AddEveryFile(fs->files);
    CVornPhoneBook book(nullptr);
    book.SetFileSystem(fs);
    book.Capabilities().maxTextItems = 8;
    PhoneBookStruct* first = nullptr;
    EXPECT_EQ(book.VornAllocateMemory(&first, 3, 5), 0);
    book.ReplaceEntries(first, 3);
    FillEveryField(book, *first);
    if (level <= 2)
        for (TextItem& item : first->textItems)
            item.subType = 0;  // such a phone has no e-mail types
    first->next->next->firstName = u"Second";
    first->next->next->numbers[0] = "5";
    first->next->next->numberTypes[0] = 1;
    const CComPtr<IXMLDOMDocument2> document = NewDocument();
    EXPECT_EQ(book.VornSaveItemsToStream(document, level), 0);
    if (xml)
        *xml = Xml(document);
    return document;
}

TEST(ContactsReader, EveryFieldComesBackAndBacksUpTheSameAtEitherLevel)
{
    for (LONG level : {2, 3}) {
        std::string original;
        const CComPtr<IXMLDOMDocument2> document = BackedUp(level, &original);
        Restored blank(level);
        blank.book.Capabilities().maxTextItems = 8;
        ASSERT_EQ(blank.Load(document), S_OK) << blank.book.GetErrorText();
        EXPECT_EQ(blank.book.LocationCount(), 2);
        EXPECT_EQ(blank.book.Capabilities().maxEntries, 2u);
        EXPECT_EQ(blank.Backup(level), original) << "level " << level;

        const PhoneBookStruct& r = *blank.book.FirstEntry();
        EXPECT_EQ(*r.name, u"Virtanen Aino");
        EXPECT_EQ(*r.namePronunciation, u"VIR-ta-nen AI-no");
        EXPECT_EQ(r.location, 1);
        EXPECT_EQ(r.next->location, 2);
        EXPECT_EQ(*r.next->name, u"Second");
        // The files are on the phone again, with their checksums in the entry.
        EXPECT_EQ(blank.fs->files[u"C:\\Images\\aino.gif"], (Bytes{'G', 'I', 'F'}));
        EXPECT_EQ(r.photograph.checksum, 1000u + 'G' + 'I' + 'F');
        EXPECT_EQ(r.video.checksum, 1003u);
        EXPECT_EQ(r.photograph.category, 4u);
        if (level > 2) {
            EXPECT_EQ(r.ringTone.checksum, 1000u + 'M');
            EXPECT_EQ(r.ringTone.kind, 2);
            EXPECT_EQ(r.textItems[1].subType, 2u);
            EXPECT_EQ(r.distributionList.referenceId, 7);
            EXPECT_EQ(*r.distributionList.data, (Bytes{1, 2, 0x0A, 0x0F}));
            EXPECT_EQ(r.birthdayYear * 10000 + r.birthdayMonth * 100 + r.birthdayDay, 19840709);
        } else {
            EXPECT_FALSE(r.nickname);
            EXPECT_FALSE(r.ringTone.path);
            EXPECT_EQ(blank.fs->files.count(u"C:\\Sounds\\aino.mid"), 0u);
        }
    }
}

TEST(ContactsReader, ADamagedDocumentLeavesTheListAndThePhoneFilesAsTheyWere)
{
    std::string good;
    BackedUp(3, &good);
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string xml = good;
        const std::size_t at = xml.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return xml.replace(at, from.size(), to);
    };
    const std::string sixNumbers = "<phone_numbers>" + std::string(
        "<phone_number><phone_number_value>1</phone_number_value></phone_number>") + 
        "<phone_number/><phone_number/><phone_number/><phone_number/><phone_number/>";
    const struct {
        const char* what;
        std::string xml;
        LONG maxNumbers;
        LONG result;
        const char* text;
    } cases[] = {
        {"a sixth number", replaced("<phone_numbers>", sixNumbers), 6, kNodesNotRead,
         "RestorePhonebook; reading 'number' nodes from the XML file failed;VORN=0x80041008|"},
        {"a short birthday", replaced("1984-07-09", "1984-7"), 5, kReadFailed,
         "CVornPhoneBook::VornReadFile FAILED|contact 1: the 'birthday' text '1984-7' is shorter than YYYY-MM-DD|"},
        {"a path that climbs", replaced("C:\\Videos\\aino.3gp", "C:\\Videos\\..\\..\\x.3gp"), 5, kReadFailed,
         "CVornPhoneBook::VornReadFile FAILED|contact 1: the 'photograph_filename' 'C:\\Videos\\..\\..\\x.3gp' holds "
         "the name '..'|"},
        {"a path outside the folders", replaced("C:\\Videos\\aino.3gp", "C:\\Data\\aino.3gp"), 5, kReadFailed,
         "CVornPhoneBook::VornReadFile FAILED|contact 1: the 'photograph_filename' 'C:\\Data\\aino.3gp' lies outside "
         "the folders of the contacts' files|"},
        {"a picture that is no Base64", replaced("<photograph_value>", "<photograph_value>*"), 5, kReadFailed,
         "CVornPhoneBook::VornReadFile FAILED|contact 1: the 'photograph_value' of 'C:\\Images\\aino.gif' is no Base64 "
         "text: the file is damaged|"},
        {"birthday parts out of range", replaced("1984-07-09", "2O04-13-30"), 5, kReadFailed,
         "CVornPhoneBook::VornReadFile FAILED|contact 1: the 'birthday' '2O04-13-30' is no date of the form YYYY-MM-DD|"},
        {"a category that is no number", replaced("<photograph_category>4", "<photograph_category>x4"), 5, kReadFailed,
         "CVornPhoneBook::VornReadFile FAILED|contact 1: the 'photograph_category' 'x4' is no number|"},
        {"a relative path", replaced("C:\\Sounds\\aino.mid", "aino.mid"), 5, kReadFailed, nullptr},
        {"a path with a control character", replaced("C:\\Sounds\\aino.mid", "C:\\Sounds\\a&#9;.mid"), 5, kReadFailed,
         nullptr},
        {"an overlong group", replaced("12AF", std::string(100, '1')), 5, kReadFailed,
         "CVornPhoneBook::VornReadFile FAILED|contact 1: the 'group_id' of 100 characters is longer than 99|"},
        {"a group that is no hex", replaced("12AF", "12G"), 5, kReadFailed,
         "CVornPhoneBook::VornReadFile FAILED|contact 1: the 'group_id' '12G' holds a character that is no hex digit|"},
    };
    for (const auto& c : cases) {
        Restored phone(3);
        phone.book.Capabilities().maxNumbers = c.maxNumbers;
        PhoneBookStruct* kept = nullptr;
        ASSERT_EQ(phone.book.VornAllocateMemory(&kept, 1, 5), 0);
        kept->name = u"Kept";
        phone.book.ReplaceEntries(kept, 1);
        phone.book.Capabilities().maxEntries = 200;
        EXPECT_EQ(phone.Load(Parse(c.xml)), c.result) << c.what;
        if (c.text) {
            EXPECT_EQ(std::string(phone.book.GetErrorText()), c.text) << c.what;
        }
        EXPECT_EQ(DescribeList(phone.book.FirstEntry()), std::vector<std::string>{Describe(*kept)}) << c.what;
        EXPECT_EQ(phone.book.FirstEntry(), kept) << c.what;
        EXPECT_EQ(phone.book.Capabilities().maxEntries, 200u) << c.what;
        EXPECT_TRUE(phone.fs->calls.empty()) << c.what;
    }
}

TEST(ContactsReader, ValuesAreConvertedAsTheDocumentGivesThem)
{
    const struct {
        const char* what;
        LONG level;
        const char* contact;  // the inside of "contact"
        const char* expected;  // what Describe gives of the record
    } cases[] = {
        {"CELL and PREF at position 2, a lower-case type, a key 0, an empty key", 2,
         "<telecommunications_addressing_properties><phone_numbers>"
         "<phone_number><phone_number_type>cell</phone_number_type><phone_number_value>1</phone_number_value>"
         "<speedkey/></phone_number>"
         "<phone_number><phone_number_type>CELL</phone_number_type><phone_number_type>PREF</phone_number_type>"
         "<phone_number_value>2</phone_number_value><speedkey>0</speedkey></phone_number>"
         "<phone_number><phone_number_type>PREF</phone_number_type><phone_number_value>3</phone_number_value></phone_number>"
         "</phone_numbers></telecommunications_addressing_properties>",
         "name=\nnumber1=1 type 1 key -1\nnumber2=2 type 3 key 0\nnumber3=3 type 1 key -1\n"
         "preferred 3 group -1 location 1 birthday 0-0-0 memory 5\naddresses 0 listed 0\n"},
        {"a long name is cut below the longest name; a group by its first word", 2,
         "<identification_properties><names><family_name>ABCDEFGHIJKLMNOPQRST</family_name>"
         "<given_name>abcdefghij</given_name><caller_group>friends of mine</caller_group></names>"
         "</identification_properties>",
         "name=ABCDEFGHIJKLMNOPQRST abcdefgh\nfirst=abcdefghij\nlast=ABCDEFGHIJKLMNOPQRST\n"
         "preferred 65535 group 3 location 1 birthday 0-0-0 memory 5\naddresses 0 listed 0\n"},
        {"no birthday as the writer gives it", 3,
         "<identification_properties><names><nickname>n</nickname><caller_group>none</caller_group></names>"
         "<birthday>0000-00-30</birthday></identification_properties>",
         "name=\nnickname=n\npreferred 65535 group -1 location 1 birthday 0-0-30 memory 5\naddresses 0 listed 0\n"},
        {"the newer parts at level 2", 2,
         "<identification_properties><names><nickname>n</nickname></names><birthday>x</birthday>"
         "</identification_properties><organizational_properties><title>t</title></organizational_properties>"
         "<extensions><velmora><sip_address>s</sip_address><favourites><favourite>CELL</favourite></favourites>"
         "<sms_distribution_list><group_id>ZZ</group_id></sms_distribution_list></velmora></extensions>",
         "name=\npreferred 65535 group -1 location 1 birthday 0-0-0 memory 5\naddresses 0 listed 0\n"},
        {"one text item: the first e-mail; a delivery address with and without a fixed one", 2,
         "<telecommunications_addressing_properties><electronic_mails>"
         "<electronic_mail><electronic_mail_type>INTERNET2</electronic_mail_type></electronic_mail>"
         "<electronic_mail><electronic_mail_value>a@b</electronic_mail_value></electronic_mail>"
         "<electronic_mail><electronic_mail_value>c@d</electronic_mail_value></electronic_mail>"
         "</electronic_mails></telecommunications_addressing_properties>"
         "<explanatory_properties><comments><note>n</note></comments></explanatory_properties>"
         "<delivery_addressing_properties><delivery_addresses>"
         "<delivery_address><fixed_address>f</fixed_address><street>s</street></delivery_address>"
         "<delivery_address><street>s</street><country>c</country></delivery_address>"
         "</delivery_addresses></delivery_addressing_properties>",
         "name=\npreferred 65535 group -1 location 1 birthday 0-0-0 memory 5\nitem 8/0=a@b\n"
         "address kind 0: - s - - - c\naddresses 1 listed 1\n"},
    };
    for (const auto& c : cases) {
        Restored phone(c.level);
        phone.book.Capabilities().maxNameLength = 30;
        ASSERT_EQ(phone.Load(Parse(std::string("<Contacts><contact>") + c.contact + "</contact></Contacts>")), S_OK)
            << c.what;
        EXPECT_EQ(Describe(*phone.book.FirstEntry()), c.expected) << c.what;
    }
}

TEST(ContactsReader, EmptyContactsKeepTheirLocationsAtTheEnd)
{
    Restored phone(2);
    ASSERT_EQ(phone.Load(Parse("<SettingsData><Contacts><contact><identification_properties><names><given_name>A"
                               "</given_name></names></identification_properties></contact><contact/>"
                               "<contact><identification_properties><names><given_name>B</given_name></names>"
                               "</identification_properties></contact></Contacts></SettingsData>")),
              S_OK);
    EXPECT_EQ(phone.book.LocationCount(), 3);
    const PhoneBookStruct* r = phone.book.FirstEntry();
    EXPECT_EQ(*r->name, u"A");
    EXPECT_EQ(*r->next->name, u"B");
    EXPECT_TRUE(IsEntryEmpty(*r->next->next));

    ASSERT_EQ(phone.Load(Parse("<SettingsData><Contacts/></SettingsData>")), S_OK);
    EXPECT_EQ(phone.book.LocationCount(), 0);
    ASSERT_TRUE(phone.book.FirstEntry());
    EXPECT_EQ(phone.book.FirstEntry()->location, 1);
    EXPECT_FALSE(phone.book.FirstEntry()->next);
}

// A file without a type is left out; one the phone does not store fails the read, naming
// the contact and the file, before the phone's contacts are deleted.
TEST(ContactsReader, AFileWithoutTypeIsLeftOutAndOneThatCannotBeStoredFailsTheRead)
{
    Restored phone(3);
    phone.book.SetContactFileFolders({u"C:\\"});
    phone.fs->writeFile = E_FAIL;
    EXPECT_EQ(phone.Load(Parse(
                  "<Contacts><contact><identification_properties><names><given_name>A</given_name></names>"
                  "<photograph><photograph_filename>C:\\a.gif</photograph_filename><photograph_value>AA==</photograph_value>"
                  "<photograph_type>GIF</photograph_type></photograph>"
                  "</identification_properties></contact></Contacts>")),
              hr(0x8004102C));
    EXPECT_EQ(std::string(phone.book.GetErrorText()),
              "CVornPhoneBook::LoadPhotographDataToTerminal, Photograph loading FAILED 4|CVornPhoneBook::VornReadFile "
              "FAILED|contact 1: the contact file 'C:\\a.gif' could not be stored on the phone|");
    phone.book.Clear();
    phone.fs->writeFile = S_OK;
    phone.fs->calls.clear();
    ASSERT_EQ(phone.Load(Parse(
                  "<Contacts><contact><identification_properties><names><given_name>A</given_name></names>"
                  "<photograph><photograph_filename>C:\\a.gif</photograph_filename><photograph_value>AA==</photograph_value>"
                  "<photograph_type>GIF</photograph_type></photograph>"
                  "<photograph><photograph_filename>C:\\b.gif</photograph_filename><photograph_value>AA==</photograph_value>"
                  "</photograph><photograph><photograph_type>MPG</photograph_type></photograph>"
                  "</identification_properties></contact></Contacts>")),
              S_OK);
    EXPECT_EQ(*phone.book.FirstEntry()->name, u"A");
    EXPECT_TRUE(phone.book.FirstEntry()->photograph.path);
    EXPECT_FALSE(phone.book.FirstEntry()->video.path);
    EXPECT_EQ(phone.fs->calls,
              (std::vector<std::string>{"CreateFileData", "WriteFile C:\\a.gif", "GetChecksum C:\\a.gif"}));
}

TEST(ContactsReader, ANullDocumentOrOneWithoutAnElementIsRefused)
{
    Restored phone(2);
    EXPECT_EQ(phone.Load(nullptr), E_INVALIDARG);
    EXPECT_EQ(std::string(phone.book.GetErrorText()),
              "CVornPhoneBook::VornLoadItemsFromStream, pIDoc (xml-document) is not initialised!|");
    EXPECT_EQ(phone.book.FileSystem(), phone.fs.p);
    EXPECT_EQ(phone.Load(NewDocument()), hr(0x8004102D));
}

}  // namespace
