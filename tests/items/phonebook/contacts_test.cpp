// The Contacts rows of the Phonebook item against the simulated phone: the demo phone's
// contacts document, element by element; a restore into a blank phone that backs up the same
// document and brings the contacts' files back byte for byte; stored documents that cannot
// be taken, which leave the phone's contacts and files as they were; and the roads out of
// the item (security code, communication failures, progress); the rows it does not serve are
// the SimSpeedDials tests'.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "items/phonebook/phonebookcapabilities.h"
#include "kxapi/olk.h"
#include "phone/demo_contacts.h"
#include "phone/fault.h"
#include "phone/profile_xml.h"
#include "phone/servers/file.h"
#include "phone/servers/phonebook.h"
#include "platform/codepage.h"
#include "support/test_support.h"
#include "support/error_info.h"
#include "support/item_test.h"
#include "support/item_support.h"

namespace {

using phone::PhonebookServer;
using test_support::TakeErrorDescription;

constexpr HRESULT kNotLoaded = hr(0x841F000D);
constexpr HRESULT kProductTypeFailed = hr(0x841F1601);
constexpr HRESULT kSecurityCodeAsked = hr(0x841F1603);
constexpr HRESULT kStoredContactsUnusable = hr(0x841F1609);

// The Base64 text of a contact file as the document carries it: lines of 200 characters.
std::string Base64(const std::vector<BYTE>& bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string plain;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const DWORD group = DWORD{bytes[i]} << 16 | (i + 1 < bytes.size() ? DWORD{bytes[i + 1]} << 8 : 0) |
                            (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        for (std::size_t k = 0; k < 4; ++k)
            plain += k <= bytes.size() - i ? kAlphabet[group >> (18 - 6 * k) & 0x3F] : '=';
    }
    std::string text;
    for (std::size_t at = 0; at < plain.size(); at += 200)
        text += (at ? "\n" : "") + plain.substr(at, 200);
    return text;
}

// `text` with its first `from` replaced by `to` (a test failure when there is none).
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::vector<xmlNode*> ChildElements(xmlNode* parent)
{
    std::vector<xmlNode*> elements;
    for (xmlNode* child = parent->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            elements.push_back(child);
    return elements;
}

std::string TextOf(xmlNode* element)
{
    xmlChar* content = xmlNodeGetContent(element);
    const std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

// The contacts of a stored document, one line per element with its text, indented by its
// depth below "Contacts". A file's value reads "(the file)" when it is the Base64 text of the
// file its name element names in `files`.
std::string Outline(const std::string& document, const phone::FileStore& files)
{
    const phone::xml::DocPtr parsed = phone::xml::ReadDocument(document);
    std::ostringstream out;
    std::function<void(xmlNode*, int, const std::string&)> walk = [&](xmlNode* element, int depth, const std::string& file) {
        const std::string name = phone::xml::Name(element);
        const std::vector<xmlNode*> children = ChildElements(element);
        out << std::string(2 * depth, ' ') << name;
        if (children.empty() && !TextOf(element).empty()) {
            const std::string text = TextOf(element);
            const phone::FileStore::Entry* named =
                name.ends_with("_value") && !file.empty() ? files.Find(platform::utf8_to_wide(file)) : nullptr;
            const bool isFile = named && text == Base64(named->content);
            out << '=' << (isFile ? "(the file)" : text);
        }
        out << '\n';
        std::string sibling;
        for (xmlNode* child : children) {
            walk(child, depth + 1, sibling);
            if (phone::xml::Name(child).ends_with("_filename"))
                sibling = TextOf(child);
        }
    };
    xmlNode* root = xmlDocGetRootElement(parsed.get());
    EXPECT_EQ(phone::xml::Name(root), "SettingsData");
    for (xmlNode* contacts : ChildElements(root))
        for (xmlNode* contact : ChildElements(contacts))
            walk(contact, 0, "");
    return out.str();
}

// The demo phone's contacts as the document gives them, at the level of a phone that keeps
// every field, in the order of their locations.
const std::string kDemoOutline = R"(contact
  telecommunications_addressing_properties
    phone_numbers
      phone_number
        phone_number_type=CELL
        phone_number_type=PREF
        phone_number_value=+358401112233
        speedkey=2
      phone_number
        phone_number_type=HOME
        phone_number_value=+35891112233
        speedkey=8
      phone_number
        phone_number_type=WORK
        phone_number_value=+35892223344
    electronic_mails
      electronic_mail
        electronic_mail_type=INTERNET
        electronic_mail_value=anna.berg@example.com
  identification_properties
    names
      family_name=Berg
      given_name=Anna
      caller_group=Family
    birthday=0000-00-00
  organizational_properties
  extensions
    velmora
      favourites
contact
  telecommunications_addressing_properties
    phone_numbers
      phone_number
        phone_number_type=CELL
        phone_number_type=PREF
        phone_number_value=+41791234567
        speedkey=9
      phone_number
        phone_number_type=FAX
        phone_number_value=+41441234568
        speedkey=3
  identification_properties
    names
      given_name=Bruno Keller
    birthday=1980-05-17
  organizational_properties
  explanatory_properties
    comments
      note=Tennis on Fridays
  extensions
    velmora
      favourites
contact
  telecommunications_addressing_properties
    phone_numbers
      phone_number
        phone_number_type=CELL
        phone_number_type=PREF
        phone_number_value=+8613912345678
        speedkey=4
  identification_properties
    names
      given_name=Chen Li
    birthday=0000-00-00
  organizational_properties
  extensions
    velmora
      favourites
contact
  telecommunications_addressing_properties
    phone_numbers
      phone_number
        phone_number_type=CELL
        phone_number_type=PREF
        phone_number_value=+358405550101
      phone_number
        phone_number_type=CELL
        phone_number_value=+358405550102
      phone_number
        phone_number_type=HOME
        phone_number_value=+35895550103
      phone_number
        phone_number_type=WORK
        phone_number_value=+35895550104
      phone_number
        phone_number_type=FAX
        phone_number_value=+35895550105
    electronic_mails
      electronic_mail
        electronic_mail_type=INTERNET
        electronic_mail_value=dana@velmora.example
      electronic_mail
        electronic_mail_type=INTERNET2
        electronic_mail_value=dana.novak@example.org
  identification_properties
    names
      family_name=Novak
      given_name=Dana
      nickname=Dee
      formatted_name=Dr. Dana Novak
      caller_group=VIP
      family_name_pronunciation=No-vak
      given_name_pronunciation=Dah-na
    birthday=1985-11-03
    photograph
      photograph_filename=C:\Contacts\Photos\dana.jpg
      photograph_value=(the file)
      photograph_type=GIF
      photograph_category=1
    photograph
      photograph_filename=C:\Contacts\Videos\dana_hello.3gp
      photograph_value=(the file)
      photograph_type=MPEG
      photograph_category=2
  explanatory_properties
    sound
      sound_filename=C:\Contacts\Tones\dana_call.amr
      sound_value=(the file)
      sound_type=CALL
      sound_category=1
    urls
      url=https://dana.example.org
  organizational_properties
    title=Chief engineer
    organization_name=Velmora Labs
  delivery_addressing_properties
    delivery_addresses
      delivery_address
        delivery_address_type=HOME
        extended=Flat 4
        street=Mannerheimintie 12
        locality=Helsinki
        region=Uusimaa
        postcode=00100
        country=Finland
  extensions
    velmora
      favourites
        favourite=CELL
        favourite=WORK
      sms_distribution_list
        reference_field_uid=3
        group_id=125
      sip_address=sip:dana@voip.example.com
contact
  telecommunications_addressing_properties
    phone_numbers
      phone_number
        phone_number_type=VOICE
        phone_number_type=PREF
        phone_number_value=+4930555010
      phone_number
        phone_number_type=VIDEO
        phone_number_value=+4917655501
      phone_number
        phone_number_type=CELL
        phone_number_value=+4917655502
      phone_number
        phone_number_type=VIDEO
        phone_number_value=+4917655503
  identification_properties
    names
      given_name=Elias Park
      caller_group=Friends
    birthday=1990-02-28
    photograph
      photograph_filename=C:\Contacts\Photos\elias.jpg
      photograph_value=(the file)
      photograph_type=GIF
      photograph_category=1
  explanatory_properties
    sound
      sound_filename=C:\Contacts\Tones\elias_sms.amr
      sound_value=(the file)
      sound_type=MSG
      sound_category=4
    comments
      note=Met at the Berlin fair
    urls
      url=https://park.example.de
  organizational_properties
  delivery_addressing_properties
    delivery_addresses
      delivery_address
        fixed_address=Torstrasse 5, 10119 Berlin
  extensions
    velmora
      favourites
        favourite=VIDEO
      sms_distribution_list
        reference_field_uid=7
        group_id=40
contact
  telecommunications_addressing_properties
    phone_numbers
      phone_number
        phone_number_type=HOME
        phone_number_type=PREF
        phone_number_value=+4655512345
      phone_number
        phone_number_type=FAX
        phone_number_value=+4655512346
      phone_number
        phone_number_type=VOICE
        phone_number_value=+4655512347
    electronic_mails
      electronic_mail
        electronic_mail_type=INTERNET
        electronic_mail_value=desk@harbour.example
  identification_properties
    names
      caller_group=Business
    birthday=0000-00-00
  organizational_properties
    title=Front desk
    organization_name=Harbour Hotel
  explanatory_properties
    comments
      note=Late check-in until 2 a.m.
  extensions
    velmora
      favourites
)";

class Contacts : public test_support::ItemTest {
protected:
    CComPtr<IDataItemComponent> Item(const std::string& name = "Contacts", const std::string& version = "Rv20_FILE2")
    {
        return CreateItem(CLSID_Phonebook, name, version);
    }
    PhonebookServer& Server() { return dynamic_cast<PhonebookServer&>(*router->FindServer(PhonebookServer::kResource)); }
    phone::PhonebookMemory Memory(BYTE id) { return Server().Memories().at(id); }
    const phone::FileStore& Files() const { return *device.facts->Files(); }
    std::vector<phone::StoredEntry> FileEntries() const { return phone::StoredEntries(Files()); }
    // The entries of a memory, each file field naming its file by path rather than by the
    // identifier that the phone's store gave it.
    std::map<WORD, std::vector<std::pair<phone::PhonebookField, std::u16string>>> Comparable(phone::PhonebookMemory memory) const
    {
        std::map<WORD, std::vector<std::pair<phone::PhonebookField, std::u16string>>> entries;
        for (auto& [location, entry] : memory.entries)
            for (phone::PhonebookField field : entry.fields) {
                std::u16string path;
                if (field.type == 0x33 || field.type == 0x45 || field.type == 0x37) {
                    const DWORD id = test_support::Big(field.content, 3, 4);
                    const phone::FileStore::Entry* file = Files().FindFile2(id);
                    path = file ? phone::FileStore::PathOf(*file) : u"(none)";
                    std::fill(field.content.begin() + 3, field.content.begin() + 7, 0);
                }
                entries[location].emplace_back(std::move(field), path);
            }
        return entries;
    }
    // What a failed restore must leave as it was: every phonebook memory (the contacts, the
    // speed dials, the push-to-talk groups ...) and every file of the phone's store.
    struct PhoneState {
        phone::PhonebookMemories memories;
        std::vector<phone::StoredEntry> files;
        bool operator==(const PhoneState&) const = default;
    };
    PhoneState State() { return {Server().Memories(), FileEntries()}; }
    // The demo phone holding two contacts of its own in place of the demo's, so that a restore
    // that empties memory 5 or writes any stored contact shows.
    void ConnectPhoneWithOtherContacts()
    {
        phone::Profile profile = phone::Profile::Demo();
        phone::PhonebookMemory& contacts = profile.Section<phone::PhonebookSection>().memories[5];
        contacts.entries = {{1, {phone::PhonebookEntry::kContact, {phone::TextField(0x07, 1, u"Olga Other"),
                                                                   phone::NumberField(2, 3, u"+15550001")}}},
                            {7, {phone::PhonebookEntry::kContact, {phone::TextField(0x07, 1, u"Piet Other")}}}};
        ConnectPhone(profile);
    }
    // Restores `document` into the connected phone and checks that it is refused with `code`,
    // the error naming `text`, and that the phone is as it was.
    void ExpectRefused(const std::string& document, HRESULT code, const std::string& text)
    {
        const PhoneState before = State();
        EXPECT_EQ(RestoreDocument(Item(), document), code);
        const std::string description = TakeErrorDescription();
        EXPECT_NE(description.find(text), std::string::npos) << description;
        EXPECT_TRUE(State() == before);
    }
    // The bytes of the demo contacts' files in the connected phone's store (empty: none there).
    std::vector<std::vector<BYTE>> ContactFiles() const
    {
        std::vector<std::vector<BYTE>> contents;
        for (const phone::DemoContactFile* file : phone::kDemoContactFiles) {
            const phone::FileStore::Entry* entry = Files().Find(file->path);
            contents.push_back(entry ? entry->content : std::vector<BYTE>{});
        }
        return contents;
    }
};

TEST_F(Contacts, TheDemoPhonesDocumentHoldsEveryFieldInTheElementTree)
{
    const std::optional<std::string> stored = BackupDocument(Item());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SettingsData><Contacts><contact>"))
        << stored->substr(0, 200);
    EXPECT_EQ(Outline(*stored, Files()), kDemoOutline);
    EXPECT_TRUE(Traced("CPhonebook::BackupDataItem"));
    // Both file systems' rows, and "Phonebook" for "Contacts", store the same document.
    for (const auto& [name, version] : {std::pair{"Contacts", "Rv20_FMAN"}, {"Phonebook", "Rv20_FILE2"}, {"Phonebook", "Rv20_FMAN"}})
        EXPECT_EQ(BackupDocument(Item(name, version)), stored) << name << ' ' << version;
}

TEST_F(Contacts, RestoredIntoABlankPhoneTheNextBackupIsTheSameAndTheFilesAreBack)
{
    const std::optional<std::string> stored = BackupDocument(Item());
    ASSERT_TRUE(stored);
    const std::vector<std::vector<BYTE>> files = ContactFiles();
    ASSERT_FALSE(files.front().empty());
    const auto demo = Comparable(Memory(5));

    ConnectPhone(phone::MakeBlankProfile());
    const CComPtr<IDataItemComponent> item = Item();
    test_support::ProgressRecorder progress(item);
    ASSERT_EQ(RestoreDocument(item, *stored), S_OK) << TakeErrorDescription();
    EXPECT_TRUE(Traced("CPhonebook::RestoreDataItem"));
    EXPECT_EQ(progress.events, (std::vector<test_support::Progress>{
                                   {"Phonebook", 1, 2}, {"Phonebook", 1, 5}, {"Phonebook", 1, 55}, {"Phonebook", 1, 95}}));
    EXPECT_EQ(ContactFiles(), files);  // byte for byte
    EXPECT_EQ(Comparable(Memory(5)), demo);
    EXPECT_EQ(BackupDocument(Item("Phonebook", "Rv20_FMAN")), stored);

    // A second blank phone given the same document holds the same entries, field by field.
    const phone::PhonebookMemory restored = Memory(5);
    const phone::PhonebookMemory keys = Memory(0x0E);
    ConnectPhone(phone::MakeBlankProfile());
    ASSERT_EQ(RestoreDocument(Item(), *stored), S_OK) << TakeErrorDescription();
    EXPECT_EQ(Memory(5), restored);
    EXPECT_EQ(Memory(0x0E), keys);
}

// A document that cannot be taken leaves the phone's contacts and files as they were.
TEST_F(Contacts, ADamagedDocumentLeavesThePhonesContactsAndFilesUntouched)
{
    const std::optional<std::string> stored = BackupDocument(Item());
    ASSERT_TRUE(stored);
    const auto replaced = [&](const std::string& from, const std::string& to) { return Replaced(*stored, from, to); };
    const std::string sixth = "<phone_number><phone_number_type>CELL</phone_number_type>"
                              "<phone_number_value>+358405550106</phone_number_value></phone_number>";
    struct Case {
        const char* what;
        std::string document;
        bool sixNumbers;  // the phone takes six numbers a contact
        HRESULT code;
        std::vector<LONG> progress;
    };
    const Case cases[] = {
        {"not XML", "this is no contacts document", false, kNotLoaded, {2, 5}},
        {"cut short", stored->substr(0, stored->size() / 2), false, kNotLoaded, {2, 5}},
        {"a sixth number", replaced("</phone_number></phone_numbers><electronic_mails><electronic_mail><electronic_mail_type>"
                                    "INTERNET</electronic_mail_type><electronic_mail_value>dana",
                                    "</phone_number>" + sixth + "</phone_numbers><electronic_mails><electronic_mail>"
                                    "<electronic_mail_type>INTERNET</electronic_mail_type><electronic_mail_value>dana"),
         true, kStoredContactsUnusable, {2, 5, 55}},
        {"a path out of its folder", replaced("C:\\Contacts\\Photos\\elias.jpg", "C:\\Contacts\\..\\..\\System\\elias.jpg"),
         false, kStoredContactsUnusable, {2, 5, 55}},
        {"a relative path", replaced("C:\\Contacts\\Tones\\dana_call.amr", "Tones\\dana_call.amr"), false,
         kStoredContactsUnusable, {2, 5, 55}},
    };
    const std::filesystem::path iniPath =
        std::filesystem::temp_directory_path() / ("kx_contacts_six_" + std::to_string(::getpid()) + ".ini");
    std::ofstream(iniPath) << "[RM-424]\nNameLen=50\nNumbers=6\nNumberLen=48\nEmail=3\nEmailLen=60\nUrl=1\nUrlLen=60\nFields=500\n";
    // Into a phone holding other contacts, so that an emptied memory 5 or a written contact shows.
    ConnectPhoneWithOtherContacts();
    const PhoneState before = State();
    ASSERT_EQ(before.memories.at(5).entries.size(), 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::ScopedEnv capabilities(kCapabilityFileSetting,
                                             c.sixNumbers ? std::optional(iniPath.string()) : std::nullopt);
        const CComPtr<IDataItemComponent> item = Item();
        test_support::ProgressRecorder progress(item);
        EXPECT_EQ(RestoreDocument(item, c.document), c.code) << TakeErrorDescription();
        EXPECT_EQ(progress.Values(), c.progress);
        EXPECT_TRUE(State() == before);
    }
    std::filesystem::remove(iniPath);
}

// A backup whose read of the phone fails stores nothing: its stream stays empty.
TEST_F(Contacts, AFailedReadOfThePhoneLeavesAnEmptyStream)
{
    struct Case {
        const char* what;
        std::optional<BYTE> readStatus;  // forced on every entry read
        bool unknownField;               // the first contact holds a field of no known type
        HRESULT code;
        const char* text;
    };
    const Case cases[] = {
        {"the phone asks for its security code", PhonebookServer::kSecurityCodeMissing, false, kSecurityCodeAsked,
         "security code"},
        {"the phone refuses the read", 0x21, false, hr(0x841F160C), "exchange with the phone failed"},
        {"an entry the service cannot take", std::nullopt, true, hr(0x841F160D), "refused an argument"},
        // The walk's first answer says there is no entry, the memory's count says six.
        {"a walk that ends short of the phone's entries", 0x33, false, hr(0x841F1602),
         "0 of the 6 contacts the phone holds were read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        phone::Profile profile = phone::Profile::Demo();
        if (c.unknownField)
            profile.Section<phone::PhonebookSection>().memories[5].entries[1].fields.push_back({0x99, 0, 0x87, {0, 0, 0}});
        ConnectPhone(profile);
        Server().ForceStatus(PhonebookServer::kReadRequest, c.readStatus);
        const CComPtr<IStorage> storage = test_support::MemoryStorage();
        EXPECT_EQ(Backup(Item(), storage), c.code);
        EXPECT_NE(TakeErrorDescription().find(c.text), std::string::npos);
        EXPECT_EQ(test_support::StreamText(storage, "Item"), "");
    }
}

// A restore step that fails with a communication code answers it as it is; any other failure
// of the product-type exchange is the item's own code. Neither reaches memory 5.
TEST_F(Contacts, ARestoreAnswersCommunicationCodesAsTheyAre)
{
    const std::optional<std::string> stored = BackupDocument(Item());
    ASSERT_TRUE(stored);
    const PhoneState before = State();
    const std::pair<phone::Fault, HRESULT> cases[] = {
        {phone::Fault::Silence(), olk::kTimeout},
        {phone::Fault::Truncated(16), kProductTypeFailed},
    };
    for (const auto& [fault, code] : cases) {
        SCOPED_TRACE(code);
        phone::Fault atProductType = fault;
        router->InjectFault(atProductType.ForResource(0xD1));
        const CComPtr<IDataItemComponent> item = Item();
        test_support::ProgressRecorder progress(item);
        EXPECT_EQ(RestoreDocument(item, *stored), code) << TakeErrorDescription();
        EXPECT_EQ(progress.Values(), std::vector<LONG>{2});
        EXPECT_TRUE(State() == before);
    }
}

// A request the phone fails (refused, answered by a bare status, cut) is never taken for
// success. Before the deletion (the first field list, which gives the limits the contacts are
// written by) it leaves the phone as it was; after it (the write pass's field lists, the
// lookups of the contact files the restore stored) the restore stops there and says so.
TEST_F(Contacts, ARestoreFailsWhereThePhoneFailsARequest)
{
    const std::optional<std::string> stored = BackupDocument(Item());
    ASSERT_TRUE(stored);
    const phone::Fault kinds[] = {phone::Fault::Refused(), phone::Fault::Status(0x30), phone::Fault::Truncated(10)};
    struct Case {
        const char* what;
        BYTE resource;
        unsigned after;  // the requests to the resource let pass
        bool beforeTheDeletion;
        const char* text;
    };
    const Case cases[] = {
        {"the first field list", 0x03, 1, true, "the phone's field list could not be read"},
        {"the write pass's first field list", 0x03, 4, false, "WritePhone - the phone's field list could not be read"},
        {"the write pass's second field list", 0x03, 5, false, "WritePhone - the phone's field list could not be read"},
        {"the first contact file's lookup", 0x6D, 0, false, "cannot be found on the phone"},
        {"the first contact file's checksum", 0x6D, 2, false, "cannot be found on the phone"},
    };
    for (const Case& c : cases)
        for (const phone::Fault& kind : kinds) {
            SCOPED_TRACE(std::string(c.what) + ", fault " + std::to_string(static_cast<int>(kind.kind)));
            ConnectPhoneWithOtherContacts();
            const PhoneState before = State();
            phone::Fault fault = kind;
            router->InjectFault(fault.ForResource(c.resource).After(c.after));
            const HRESULT restored = RestoreDocument(Item(), *stored);
            const std::string description = TakeErrorDescription();
            EXPECT_TRUE(FAILED(restored)) << std::hex << restored;
            EXPECT_NE(description.find(c.text), std::string::npos) << description;
            if (c.beforeTheDeletion)
                EXPECT_TRUE(State() == before);
            else
                EXPECT_FALSE(State() == before);  // the deletion stays: the road after it is the restore's
        }
}

// A document that is not the contacts' own is refused before memory 5 is emptied; the
// contacts element of a blank phone's backup, empty, is taken.
TEST_F(Contacts, ADocumentThatIsNotTheContactsOwnIsRefused)
{
    const std::optional<std::string> stored = BackupDocument(Item());
    ASSERT_TRUE(stored);
    const std::size_t first = stored->find("<contact>");
    const std::string contact = stored->substr(first, stored->find("</contact>") - first + 10);
    ConnectPhoneWithOtherContacts();
    const struct {
        const char* what;
        std::string document;
    } cases[] = {
        {"an empty SettingsData", "<?xml version=\"1.0\"?><SettingsData/>"},
        {"the certificates' document", "<?xml version=\"1.0\"?><SettingsData><Certificates Version=\"1.0\"><Certificate/>"
                                       "</Certificates></SettingsData>"},
        {"contacts outside a Contacts element", "<SettingsData>" + contact + "</SettingsData>"},
        {"another root", "<Backup><Contacts>" + contact + "</Contacts></Backup>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefused(c.document, hr(0x841F1611), "no contacts document");
    }
    // The element itself as the root is the contacts' form too.
    ASSERT_EQ(RestoreDocument(Item(), "<Contacts>" + contact + "</Contacts>"), S_OK) << TakeErrorDescription();
    EXPECT_EQ(Memory(5).entries.size(), 1u);
    ASSERT_EQ(RestoreDocument(Item(), "<?xml version=\"1.0\"?><SettingsData><Contacts/></SettingsData>"), S_OK)
        << TakeErrorDescription();
    EXPECT_TRUE(Memory(5).entries.empty());
}

// A contact file goes only below the folders the product configuration names for the
// contacts' files, by a plain file name, and never over a file the phone protects.
TEST_F(Contacts, AContactFileOutsideItsFoldersIsRefusedBeforeAnythingIsWritten)
{
    const std::optional<std::string> stored = BackupDocument(Item());
    ASSERT_TRUE(stored);
    ConnectPhoneWithOtherContacts();
    phone::FileStore& store = *device.facts->Files();
    store.AddFile(u"C:\\Contacts\\Photos\\locked.jpg", {1, 2, 3}).flags.readOnly = true;
    store.AddFile(u"C:\\Contacts\\Photos\\hidden.jpg", {4, 5, 6}).flags.hidden = true;
    std::string deep = "C:\\Contacts";
    for (int i = 0; i < 200; ++i)
        deep += "\\d";
    const std::string cases[][2] = {
        {"C:\\Data\\System\\phone.cfg", "lies outside the folders"},
        {"C:\\Data\\Private\\diary.txt", "lies outside the folders"},
        {"C:\\Data\\Sounds\\Tones\\beep.mid", "lies outside the folders"},
        {"E:\\Music\\song.mp3", "lies outside the folders"},
        {"C:\\ContactsX\\elias.jpg", "lies outside the folders"},
        {"C:\\Contacts", "lies outside the folders"},
        {"C:\\Contacts\\..\\Data\\System\\phone.cfg", "the name '..'"},
        {"C:\\Contacts\\.\\elias.jpg", "the name '.'"},
        {"C:\\Contacts\\\\elias.jpg", "an empty name"},
        {deep + "\\elias.jpg", "longer than 255 characters"},
        {"C:\\Contacts\\a\\b\\c\\d\\e\\f\\g\\elias.jpg", "more than 8 names"},
        {"C:\\Contacts\\" + std::string(250, 'x'), "longer than 255 characters"},
        {"C:\\Contacts\\CON", "the device name 'CON'"},
        {"C:\\Contacts\\Photos\\nul.jpg", "the device name 'nul.jpg'"},
        {"C:\\Contacts\\Tones\\COM1.amr", "the device name 'COM1.amr'"},
        {"C:\\Contacts\\Photos\\a\tb.jpg", "a control character"},
        {"C:\\Contacts\\Photos\\a\nb.jpg", "a control character"},
        {"C:\\Contacts\\Photos\\a?.jpg", "one of / : * ?"},
        {"C:/Contacts/Photos/elias.jpg", "no phone path"},
        {"C:\\Contacts\\Photos/..\\..\\Data\\x.jpg", "one of / : * ?"},
        {"C:\\Contacts\\Photos\\elias.jpg.", "ends in a dot or a blank"},
        {"\\\\server\\share\\elias.jpg", "no phone path"},
        {"Photos\\elias.jpg", "no phone path"},
        {"C:\\Contacts\\Photos\\locked.jpg", "read-only"},
        {"C:\\Contacts\\Photos\\hidden.jpg", "hidden or a system file"},
        {"C:\\Contacts\\Photos", "a folder stands at that path"},
    };
    const std::string elias = "C:\\Contacts\\Photos\\elias.jpg";
    for (const auto& [path, why] : cases) {
        SCOPED_TRACE(path);
        std::string document = *stored;
        document.replace(document.find(elias), elias.size(), path);
        ExpectRefused(document, kStoredContactsUnusable, why);
    }
    // The folders are the configuration's: named elsewhere, the demo's own paths are refused too.
    std::string moved = *stored;
    for (std::size_t at; (at = moved.find("C:\\Contacts\\")) != std::string::npos;)
        moved.replace(at, 12, "C:\\Kontakte\\");
    ExpectRefused(moved, kStoredContactsUnusable, "'C:\\Kontakte\\Photos\\dana.jpg' lies outside the folders");
}

// A damaged value refuses the whole document, naming the contact and the field; a text
// longer than the phone holds is cut to it as the phone keeps it, and the cut is logged.
TEST_F(Contacts, ADamagedValueIsRefusedAndACutTextIsLogged)
{
    const std::optional<std::string> stored = BackupDocument(Item());
    ASSERT_TRUE(stored);
    const auto replaced = [&](const std::string& from, const std::string& to) { return Replaced(*stored, from, to); };
    const std::size_t photo = stored->find("<photograph_value>") + 18;
    std::string damagedPicture = *stored;
    damagedPicture[photo + 100] = '%';
    ConnectPhoneWithOtherContacts();
    const struct {
        const char* what;
        std::string document;
        const char* text;
    } cases[] = {
        {"a character outside Base64 in a picture", damagedPicture,
         "contact 4: the 'photograph_value' of 'C:\\Contacts\\Photos\\dana.jpg' is no Base64 text"},
        {"a number with letters", replaced("+35895550103", "+35895abc"), "contact 4: the 'phone_number_value' '+35895abc'"},
        {"a speed key that is no key", replaced("<speedkey>8</speedkey>", "<speedkey>12</speedkey>"),
         "contact 1: the 'speedkey' '12' is no key from 0 to 9"},
        {"a speed key that is no number", replaced("<speedkey>8</speedkey>", "<speedkey>-3</speedkey>"),
         "contact 1: the 'speedkey' '-3'"},
        {"a category that is no number", replaced("<sound_category>4</sound_category>", "<sound_category>abc</sound_category>"),
         "contact 5: the 'sound_category' 'abc' is no number"},
        {"a date of no form", replaced("1980-05-17", "99999999T999999"), "contact 2: the 'birthday' '99999999T999999'"},
        {"a month 13", replaced("1980-05-17", "1980-13-17"), "contact 2: the 'birthday' '1980-13-17'"},
        {"a reference id above 255", replaced("<reference_field_uid>7</reference_field_uid>",
                                              "<reference_field_uid>300</reference_field_uid>"),
         "contact 5: the 'reference_field_uid' '300' is no number from 0 to 255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefused(c.document, kStoredContactsUnusable, c.text);
    }

    // A name of 3,000 characters and a number of 500 digits are cut to what the phone holds.
    const std::string longName = replaced("<given_name>Chen Li</given_name>", "<given_name>" + std::string(3000, 'n') + "</given_name>");
    const std::string longNumber = longName.substr(0, longName.find("+8613912345678")) + std::string(500, '7') +
                                   longName.substr(longName.find("+8613912345678") + 14);
    log->Clear();
    ASSERT_EQ(RestoreDocument(Item(), longNumber), S_OK) << TakeErrorDescription();
    const phone::PhonebookMemory restored = Memory(5);
    const phone::PhonebookEntry& chen = restored.entries.at(3);
    const auto text = [&](BYTE type) -> std::optional<std::u16string> {
        const auto field = std::ranges::find(chen.fields, type, &phone::PhonebookField::type);
        return field == chen.fields.end() ? std::nullopt : phone::TextOfField(*field);
    };
    EXPECT_EQ(text(0x46), std::u16string(50, u'n'));  // the demo phone keeps first and last names
    EXPECT_EQ(text(0x0B), std::u16string(48, u'7'));
    std::vector<std::string> cuts;
    for (const host::LoggedRecord& record : log->Records())
        if (record.text.find("cut") != std::string::npos)
            cuts.push_back(record.text);
    EXPECT_EQ(cuts, (std::vector<std::string>{"The name of contact 3 of 3000 characters is cut to the phone's 49",
                                              "The field 0x46 of the contact at location 3 of 3000 characters is cut to "
                                              "the phone's 50",
                                              "The field 0x0B of the contact at location 3 of 500 characters is cut to "
                                              "the phone's 48",
                                              "CPhonebook::RestoreDataItem; 3 stored texts were cut to the phone's limits"}));
}

// More contacts than memory 5 has locations are refused before the phone's are deleted.
TEST_F(Contacts, MoreContactsThanThePhoneHoldsAreRefused)
{
    phone::Profile profile = phone::Profile::Demo();
    profile.Section<phone::PhonebookSection>().memories[5].locations = 500;
    ConnectPhone(profile);
    std::string contacts;
    for (int i = 0; i < 600; ++i)
        contacts += "<contact><telecommunications_addressing_properties><phone_numbers><phone_number><phone_number_value>" +
                    std::to_string(1000 + i) + "</phone_number_value></phone_number></phone_numbers>"
                    "</telecommunications_addressing_properties></contact>";
    const std::string document = "<?xml version=\"1.0\"?><SettingsData><Contacts>" + contacts + "</Contacts></SettingsData>";
    ExpectRefused(document, hr(0x841F1612), "the document holds 600 contacts and the phone's contacts memory 500 locations");
    // 500 fit.
    const std::string fitting =
        "<?xml version=\"1.0\"?><SettingsData><Contacts>" + contacts.substr(0, contacts.size() / 600 * 500) + "</Contacts></SettingsData>";
    ASSERT_EQ(RestoreDocument(Item(), fitting), S_OK) << TakeErrorDescription();
    EXPECT_EQ(Memory(5).entries.size(), 500u);
}

// A memory of more than 5,000 locations gives a count that reads in the other byte order
// (10,000 as 4,135): the backup walks on to the phone's last entry all the same, and the
// restore does not take the short reading for the phone's room.
TEST_F(Contacts, AMemoryOfMoreThan5000LocationsBacksUpWhole)
{
    phone::Profile profile = phone::Profile::Demo();
    phone::PhonebookMemory& contacts = profile.Section<phone::PhonebookSection>().memories[5];
    contacts.locations = 10000;
    std::map<WORD, phone::PhonebookEntry> entries;
    for (WORD location : {1, 4135, 4136, 9000, 10000})
        entries[location] = {phone::PhonebookEntry::kContact,
                             {phone::TextField(0x07, 1, u"At " + platform::utf8_to_wide(std::to_string(location)))}};
    contacts.entries = entries;
    ConnectPhone(profile);
    const std::optional<std::string> stored = BackupDocument(Item());
    ASSERT_TRUE(stored);
    for (WORD location : {1, 4135, 4136, 9000, 10000})
        EXPECT_NE(stored->find("<given_name>At " + std::to_string(location) + "</given_name>"), std::string::npos) << location;

    ConnectPhone(profile);
    phone::PhonebookMemories memories = Server().Memories();
    memories[5].entries.clear();
    Server().SetMemories(memories);
    ASSERT_EQ(RestoreDocument(Item(), *stored), S_OK) << TakeErrorDescription();
    EXPECT_EQ(Memory(5).entries.size(), 5u);
    EXPECT_EQ(BackupDocument(Item()), stored);
}

}  // namespace
