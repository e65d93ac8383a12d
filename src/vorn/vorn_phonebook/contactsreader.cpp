// The contacts restore reader: the contacts document back into a new entry list. The whole
// document is read and checked first; only when every contact has converted do its contact
// files go to the phone and the new list replace the object's, so a damaged document
// leaves the phone's files and the object's list as they were.
#include <memory>
#include <new>
#include <vector>

#include "base/log.h"
#include "document/leadinginteger.h"
#include "platform/bstr.h"
#include "platform/codepage.h"
#include "platform/hresult.h"
#include "vorn/vorn_phonebook/contactfilepaths.h"
#include "vorn/vorn_phonebook/phonebookxml.h"
#include "vorn/vorn_phonebook/vornphonebook.h"

namespace {

constexpr LONG kReadFailed = VornStatus::XmlReadException;  // 0x8004102A
constexpr LONG kNoDocumentElement = VornStatus::XmlNotLoaded;
constexpr LONG kNodesNotRead = VornStatus::FileError;  // 0x80041008
constexpr char16_t kItemElement[] = u"Contacts";
constexpr int kDocumentNumbers = kPhoneBookNumbers;
constexpr std::array<const char16_t*, ExtendedAddressStruct::kFields> kAddressParts = {
    u"extended", u"street", u"locality", u"region", u"postcode", u"country"};

// Why the document was refused. `set`: the text replaces the error text with the code, else
// it follows the reader's own piece.
struct ReadFailure {
    LONG code;
    std::string text;
    bool set = false;
};

using Nodes = std::vector<CComPtr<IXMLDOMNode>>;

Nodes Select(IXMLDOMNode* node, const char16_t* path)
{
    CComPtr<IXMLDOMNodeList> list;
    LONG length = 0;
    if (FAILED(node->selectNodes(CComBSTR(path), &list)) || !list || FAILED(list->get_length(&length)))
        throw ReadFailure{kReadFailed, "selecting '" + platform::wide_to_utf8(path) + "' failed"};
    Nodes nodes;
    for (LONG i = 0; i < length; ++i) {
        CComPtr<IXMLDOMNode> item;
        if (FAILED(list->get_item(i, &item)) || !item)
            throw ReadFailure{kReadFailed, "node " + std::to_string(i + 1) + " of '" + platform::wide_to_utf8(path) +
                                               "' could not be read"};
        nodes.push_back(item);
    }
    return nodes;
}

std::u16string TextOf(IXMLDOMNode* node)
{
    CComBSTR text;
    if (FAILED(node->get_text(&text)))
        throw ReadFailure{kReadFailed, "a text could not be read"};
    return std::u16string(text.view());
}

// The text of the first node at `path`; none when there is none.
PhoneBookText Text(IXMLDOMNode* node, const char16_t* path)
{
    CComPtr<IXMLDOMNode> found;
    if (FAILED(node->selectSingleNode(CComBSTR(path), &found)))
        throw ReadFailure{kReadFailed, "selecting '" + platform::wide_to_utf8(path) + "' failed"};
    if (!found)
        return std::nullopt;
    return TextOf(found);
}

std::string Narrow(std::u16string_view text) { return platform::to_narrow(text); }

// A part of the birthday: its digits as a number within [lowest, highest], else 0.
SHORT DatePart(std::u16string_view text, std::size_t at, std::size_t length, int lowest, int highest)
{
    const std::u16string_view part = text.substr(std::min(at, text.size()), length);
    if (part.empty() || part.find_first_not_of(u"0123456789") != std::u16string_view::npos)
        return 0;
    const LONG value = LeadingInteger(part);
    return value >= lowest && value <= highest ? static_cast<SHORT>(value) : 0;
}

// A decimal number of digits only, at most `largest`; none for any other text.
std::optional<DWORD> Decimal(std::u16string_view text, DWORD largest)
{
    if (text.empty() || text.size() > 10 || text.find_first_not_of(u"0123456789") != std::u16string_view::npos)
        return std::nullopt;
    unsigned long long value = 0;
    for (char16_t c : text)
        value = value * 10 + static_cast<unsigned>(c - u'0');
    if (value > largest)
        return std::nullopt;
    return static_cast<DWORD>(value);
}

// The characters a phone number is dialled with.
bool IsDialled(std::u16string_view number)
{
    return number.find_first_not_of(u"0123456789#*+wp") == std::u16string_view::npos;
}

// A contact file to store once the whole document has converted, and where its path,
// checksum and category go.
struct PendingFile {
    int contact;  // its position in the document
    std::vector<BYTE> bytes;
    std::u16string path;
    DWORD category;
    ContactFile* target;
    BYTE* ringToneKind;  // the kind to set for a ring tone, else null
    BYTE kind;
};

class ContactReader {
public:
    ContactReader(CVornPhoneBook& book, bool newer, std::vector<PendingFile>& files)
        : m_book(book), m_newer(newer), m_files(files)
    {
    }

    void Read(IXMLDOMNode* contact, PhoneBookStruct& r, int position)
    {
        m_position = position;
        ReadNumbers(contact, r);
        r.lastName = Text(contact, u"identification_properties/names/family_name");
        r.firstName = Text(contact, u"identification_properties/names/given_name");
        if (m_newer)
            r.nickname = Text(contact, u"identification_properties/names/nickname");
        r.formattedName = Text(contact, u"identification_properties/names/formatted_name");
        if (const PhoneBookText group = Text(contact, u"identification_properties/names/caller_group"))
            CallerGroupFromString(Narrow(*group).c_str(), &r.callerGroup);
        if (m_newer)
            ReadBirthday(contact, r);
        r.name = JoinedName(r.lastName, r.firstName, "name").value_or(u"");
        r.lastNamePronunciation = Text(contact, u"identification_properties/names/family_name_pronunciation");
        r.firstNamePronunciation = Text(contact, u"identification_properties/names/given_name_pronunciation");
        if (PhoneBookText pronunciation = JoinedName(r.lastNamePronunciation, r.firstNamePronunciation, "name pronunciation");
            pronunciation && !pronunciation->empty())
            r.namePronunciation = std::move(pronunciation);
        ReadMails(contact, r);
        if (m_newer) {
            r.sipAddress = Text(contact, u"extensions/velmora/sip_address");
            for (const auto& favourite : Select(contact, u"extensions/velmora/favourites/favourite"))
                if (const int code = CVornPhoneBook::GetNumberTypeCode(Narrow(TextOf(favourite)));
                    code >= 1 && code <= kPhoneBookFavourites)
                    r.favourites[static_cast<std::size_t>(code - 1)] = 1;
        }
        ReadTextItems(contact, r);
        for (const auto& photograph : Select(contact, u"identification_properties/photograph"))
            ReadFile(photograph, u"photograph", r);
        if (m_newer) {
            for (const auto& sound : Select(contact, u"explanatory_properties/sound"))
                ReadFile(sound, u"sound", r);
            for (const auto& list : Select(contact, u"extensions/velmora/sms_distribution_list"))
                ReadDistributionList(list, r.distributionList);
            r.company = Text(contact, u"organizational_properties/organization_name");
            r.title = Text(contact, u"organizational_properties/title");
        }
        ReadExtendedAddresses(contact, r);
    }

private:
    [[noreturn]] void Refuse(const std::string& what) const
    {
        throw ReadFailure{kReadFailed, "contact " + std::to_string(m_position) + ": " + what};
    }

    void ReadNumbers(IXMLDOMNode* contact, PhoneBookStruct& r)
    {
        const Nodes numbers = Select(contact, u"telecommunications_addressing_properties/phone_numbers/phone_number");
        const std::size_t allowed = static_cast<std::size_t>(std::max<LONG>(0, m_book.Capabilities().maxNumbers));
        for (std::size_t j = 0; j < numbers.size() && j < allowed; ++j) {
            if (j >= static_cast<std::size_t>(kDocumentNumbers))
                throw ReadFailure{kNodesNotRead, "RestorePhonebook; reading 'number' nodes from the XML file failed",
                                  true};
            IXMLDOMNode* number = numbers[j];
            const PhoneBookText value = Text(number, u"phone_number_value");
            const PhoneBookText key = Text(number, u"speedkey");
            std::string typeName = "VOICE";
            const Nodes types = Select(number, u"phone_number_type");
            if (!types.empty())
                typeName.clear();
            for (const auto& type : types) {
                const std::string text = Narrow(TextOf(type));
                if (text == "PREF")
                    r.preferredNumber = static_cast<WORD>(j + 1);
                else
                    typeName = text;
            }
            if (value) {
                if (!IsDialled(*value))
                    Refuse("the 'phone_number_value' '" + platform::wide_to_utf8(*value) +
                           "' holds a character a number is not dialled with");
                r.numbers[j] = Narrow(*value);
            }
            r.numberTypes[j] = static_cast<WORD>(CVornPhoneBook::GetNumberTypeCode(typeName));
            if (key && !key->empty()) {
                // A key 0 to 9 (only 2 to 9 are bound), or all ones for none.
                const std::optional<DWORD> number = Decimal(*key, kNoPhoneBookValue);
                if (!number || (*number != kNoPhoneBookValue && *number > 9))
                    Refuse("the 'speedkey' '" + platform::wide_to_utf8(*key) + "' is no key from 0 to 9");
                if (*number != kNoPhoneBookValue)
                    r.speedKeys[j] = static_cast<SHORT>(*number);
            }
        }
    }

    void ReadBirthday(IXMLDOMNode* contact, PhoneBookStruct& r)
    {
        const PhoneBookText date = Text(contact, u"identification_properties/birthday");
        if (!date)
            return;
        if (date->size() < 8)
            Refuse("the 'birthday' text '" + platform::wide_to_utf8(*date) + "' is shorter than YYYY-MM-DD");
        // The writer's form, "0000-00-00" for a contact without birthday.
        const std::u16string_view text(*date);
        if (text.size() != 10 || text[4] != u'-' || text[7] != u'-' || !Decimal(text.substr(0, 4), 9999) ||
            !Decimal(text.substr(5, 2), 12) || !Decimal(text.substr(8, 2), 31))
            Refuse("the 'birthday' '" + platform::wide_to_utf8(*date) + "' is no date of the form YYYY-MM-DD");
        r.birthdayYear = DatePart(*date, 0, 4, 1, 0x7FFF);
        r.birthdayMonth = DatePart(*date, 5, 2, 1, 12);
        r.birthdayDay = DatePart(*date, 8, 2, 1, 31);
    }

    // Family then given part with one blank between, cut below the longest name.
    PhoneBookText JoinedName(const PhoneBookText& family, const PhoneBookText& given, const char* what) const
    {
        if (!family && !given)
            return std::nullopt;
        std::u16string name = family ? *family : u"";
        if (family && given)
            name += u' ';
        if (given)
            name += *given;
        const DWORD longest = m_book.Capabilities().maxNameLength;
        if (longest > 0 && name.size() >= longest) {
            m_book.NoteCut(std::string(what) + " of contact " + std::to_string(m_position), name.size(), longest - 1);
            name.resize(longest - 1);
        }
        return name;
    }

    bool AddItem(PhoneBookStruct& r, std::u16string text, DWORD type, DWORD subType = 0)
    {
        m_book.AllocateTextItems(&r);
        if (static_cast<LONG>(r.textItems.size()) >= r.textItemCapacity)
            return false;
        r.textItems.push_back({std::move(text), type, subType});
        return true;
    }

    void ReadMails(IXMLDOMNode* contact, PhoneBookStruct& r)
    {
        for (const auto& mail : Select(contact, u"telecommunications_addressing_properties/electronic_mails/electronic_mail")) {
            PhoneBookText value = Text(mail, u"electronic_mail_value");
            if (!value)
                continue;
            DWORD subType = 0;
            if (m_newer)
                if (const PhoneBookText type = Text(mail, u"electronic_mail_type"))
                    subType = static_cast<DWORD>(CVornPhoneBook::GetEmailTypeCode(Narrow(*type)));
            if (!AddItem(r, std::move(*value), PhoneBookTextType::Email, subType))
                return;
        }
    }

    void ReadTextItems(IXMLDOMNode* contact, PhoneBookStruct& r)
    {
        for (const auto& note : Select(contact, u"explanatory_properties/comments/note"))
            if (!AddItem(r, TextOf(note), PhoneBookTextType::Note))
                return;
        for (const auto& address : Select(contact, u"delivery_addressing_properties/delivery_addresses/delivery_address"))
            if (const PhoneBookText fixed = Text(address, u"fixed_address"))
                if (!AddItem(r, *fixed, PhoneBookTextType::PostalAddress))
                    return;
        for (const auto& url : Select(contact, u"explanatory_properties/urls/url"))
            if (!AddItem(r, TextOf(url), PhoneBookTextType::Url))
                return;
    }

    // A "photograph" or "sound" with a type and a file name becomes a file to store: its
    // path must lie where the phone keeps its contacts' files and its text be whole Base64.
    // One without its value is skipped.
    void ReadFile(IXMLDOMNode* element, const std::u16string& kind, PhoneBookStruct& r)
    {
        const std::u16string field = kind + u"_filename";
        const PhoneBookText path = Text(element, field.c_str());
        const PhoneBookText type = Text(element, (kind + u"_type").c_str());
        if (!path || !type)
            return;
        if (const auto refused = RefusedContactFilePath(*path, m_book.ContactFileFolderList()))
            Refuse("the '" + Narrow(field) + "' '" + platform::wide_to_utf8(*path) + "' " + *refused);
        const std::u16string category = kind + u"_category";
        const PhoneBookText categoryText = Text(element, category.c_str());
        const std::optional<DWORD> categoryValue = categoryText ? Decimal(*categoryText, 0x7FFFFFFF) : DWORD{0};
        if (!categoryValue)
            Refuse("the '" + Narrow(category) + "' '" + platform::wide_to_utf8(*categoryText) + "' is no number");
        PendingFile file{m_position, {}, *path, *categoryValue, &r.photograph, nullptr, 0};
        const std::u16string valueName = kind + u"_value";
        const LONG read = m_book.ReadContactFileValue(valueName.c_str(), element, file.bytes);
        if (read == CVornPhoneBook::kDamagedContactFile)
            Refuse("the '" + Narrow(valueName) + "' of '" + platform::wide_to_utf8(*path) +
                   "' is no Base64 text: the file is damaged");
        if (read == CVornPhoneBook::kContactFileValueNotRead)
            Refuse("the '" + Narrow(valueName) + "' of '" + platform::wide_to_utf8(*path) + "' could not be read");
        if (read != 0)
            return;
        if (kind == u"sound") {
            file.target = &r.ringTone;
            file.ringToneKind = &r.ringTone.kind;
            file.kind = *type == u"MSG" ? 2 : ContactRingTone::kCallTone;
        } else if (*type == u"MPEG" || *type == u"MPG") {
            file.target = &r.video;
        }
        m_files.push_back(std::move(file));
    }

    void ReadDistributionList(IXMLDOMNode* element, DistributionListReference& list)
    {
        if (const PhoneBookText id = Text(element, u"reference_field_uid")) {
            const std::optional<DWORD> value = Decimal(*id, 0xFF);
            if (!value)
                Refuse("the 'reference_field_uid' '" + platform::wide_to_utf8(*id) + "' is no number from 0 to 255");
            list.referenceId = static_cast<BYTE>(*value);
        }
        const PhoneBookText digits = Text(element, u"group_id");
        if (!digits)
            return;
        if (digits->size() > CVornPhoneBook::kMaxGroupIdCharacters)
            Refuse("the 'group_id' of " + std::to_string(digits->size()) + " characters is longer than " +
                   std::to_string(CVornPhoneBook::kMaxGroupIdCharacters));
        std::vector<BYTE> data;
        for (char16_t c : *digits) {
            const auto at = std::u16string_view(u"0123456789ABCDEF").find(c >= u'a' && c <= u'f' ? c - u'a' + u'A' : c);
            if (at == std::u16string_view::npos)
                Refuse("the 'group_id' '" + platform::wide_to_utf8(*digits) + "' holds a character that is no hex digit");
            data.push_back(static_cast<BYTE>(at));
        }
        list.data = std::move(data);
    }

    void ReadExtendedAddresses(IXMLDOMNode* contact, PhoneBookStruct& r)
    {
        for (const auto& element : Select(contact, u"delivery_addressing_properties/delivery_addresses/delivery_address")) {
            if (Text(element, u"fixed_address"))
                continue;
            ExtendedAddressStruct* address = m_book.AppendExtendedAddress(&r, 0, 0);
            for (std::size_t part = 0; part < kAddressParts.size(); ++part)
                if ((address->fields[part] = Text(element, kAddressParts[part])))
                    ++address->subfieldCount;
        }
    }

    CVornPhoneBook& m_book;
    bool m_newer;
    std::vector<PendingFile>& m_files;
    int m_position = 0;
};

}  // namespace

LONG CVornPhoneBook::VornLoadItemsFromStream(IXMLDOMDocument2* document, IPhoneFileSystem* fileSystem,
                                             LONG fileSystemKind)
{
    m_fileSystem = fileSystem;
    m_fileSystemKind = fileSystemKind;
    if (!document) {
        AppendError("CVornPhoneBook::VornLoadItemsFromStream, pIDoc (xml-document) is not initialised!");
        return E_INVALIDARG;
    }
    const CComPtr<IXMLDOMDocument2> held(document);
    return VornReadFile(document);
}

LONG CVornPhoneBook::VornReadFile(IXMLDOMDocument2* document)
{
    const CScopeTracer trace("CVornPhoneBook::VornReadFile", m_log);
    CComPtr<IXMLDOMElement> root;
    if (!document || FAILED(document->get_documentElement(&root)) || !root)
        return kNoDocumentElement;
    const auto refused = [this](LONG code, const char* text) {
        SetError("%s;VORN=0x%x", text, code);
        SetErrorCode(code);
        return code;
    };
    Nodes contacts;
    try {
        // Only the contacts of the document's own "Contacts" element: any other document would
        // empty the phone's contacts as a list of none.
        CComPtr<IXMLDOMNode> own;
        if (FAILED(FindItemElement(document, kItemElement, std::nullopt, true, own)))
            throw ReadFailure{kNodesNotRead, ""};
        if (!own)
            return refused(kNotContactsDocument,
                           "RestorePhonebook; the document holds no 'SettingsData/Contacts' element: it is no contacts document");
        contacts = Select(own, u"contact");
    } catch (const ReadFailure&) {
        return refused(kNodesNotRead, "RestorePhonebook; reading 'Contacts/contact' nodes from the XML file failed");
    } catch (const std::bad_alloc&) {
        AppendError("CVornPhoneBook::VornReadFile FAILED");
        return kReadFailed;
    }

    m_cutTexts = 0;
    const LONG count = static_cast<LONG>(contacts.size());
    PhoneBookStruct* allocated = nullptr;
    if (const LONG result = VornAllocateMemory(&allocated, count, kContactsMemory); result != 0)
        return result;
    std::unique_ptr<PhoneBookStruct> list(allocated);

    // Every contact converts before anything is stored.
    std::vector<PendingFile> files;
    try {
        ContactReader reader(*this, m_capabilities.contactsLevel > 2, files);
        PhoneBookStruct* record = list.get();
        int position = 0;
        for (const auto& contact : contacts) {
            ++position;
            VARIANT_BOOL children = VARIANT_FALSE;
            if (FAILED(contact->hasChildNodes(&children)) || children == VARIANT_FALSE)
                continue;
            reader.Read(contact, *record, position);
            record = record->next.get();
        }
    } catch (const ReadFailure& failure) {
        if (failure.set)
            return refused(failure.code, failure.text.c_str());
        AppendError("CVornPhoneBook::VornReadFile FAILED");
        AppendError("%s", failure.text.c_str());
        return failure.code;
    } catch (...) {
        AppendError("CVornPhoneBook::VornReadFile FAILED");
        return kReadFailed;
    }

    // No file goes over one the phone protects, before any is written.
    for (const PendingFile& file : files)
        if (const auto why = RefusedContactFileTarget(file.path)) {
            AppendError("CVornPhoneBook::VornReadFile FAILED");
            AppendError("contact %d: the contact file '%s' cannot be written: %s", file.contact,
                        platform::wide_to_utf8(file.path).c_str(), why->c_str());
            return kReadFailed;
        }

    // A file that cannot be stored fails the restore before the phone's contacts are deleted:
    // going on would lose the file of its contact and call the restore whole.
    for (PendingFile& file : files) {
        DWORD checksum = 0;
        if (const LONG stored = StoreContactFile(file.path, file.bytes, &checksum); stored != 0) {
            AppendError("CVornPhoneBook::VornReadFile FAILED");
            AppendError("contact %d: the contact file '%s' could not be stored on the phone", file.contact,
                        platform::wide_to_utf8(file.path).c_str());
            return stored;
        }
        file.target->path = file.path;
        file.target->checksum = checksum;
        file.target->category = file.category;
        file.target->fileId = 0;
        if (file.ringToneKind)
            *file.ringToneKind = file.kind;
    }

    VornFreePhoneBookStruct(-1, &m_entryLists[1].pFirstEntry);
    m_entryLists[1].lLocationCount = 0;
    m_capabilities.maxEntries = static_cast<DWORD>(count);
    ReplaceEntries(list.release(), count);
    return S_OK;
}
