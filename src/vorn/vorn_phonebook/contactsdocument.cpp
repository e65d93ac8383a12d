// The contacts document writer: the entry list as "SettingsData" / "Contacts" / "contact",
// one group after another in the document's fixed order, with the contact files inside.
#include <cstdio>
#include <exception>

#include "base/log.h"
#include "document/settingsdocument.h"
#include "platform/bstr.h"
#include "platform/codepage.h"
#include "platform/hresult.h"
#include "vorn/vorn_phonebook/vornphonebook.h"

namespace {

constexpr LONG kElementNotMade = hr(0x80041029);
constexpr LONG kDocumentNotMade = hr(0x8004102E);
constexpr LONG kListNotWritable = VornStatus::InvalidParameter;
constexpr char16_t kDeclaration[] = u"version='1.0' encoding='UTF-8'";
constexpr std::array<const char16_t*, ExtendedAddressStruct::kFields> kAddressParts = {
    u"extended", u"street", u"locality", u"region", u"postcode", u"country"};

// An element of a contact that the DOM did not make: the writer stops.
struct ElementNotMade {};

std::u16string Ascii(std::string_view text) { return {text.begin(), text.end()}; }

std::u16string Decimal(long value) { return Ascii(std::to_string(value)); }

bool IsSet(const PhoneBookText& text) { return text.has_value(); }

// The distribution list as one upper-case hex digit per byte; none when a byte needs more
// than one digit or the list is longer than the reader takes.
std::optional<std::u16string> GroupDigits(const std::vector<BYTE>& data)
{
    if (data.size() > CVornPhoneBook::kMaxGroupIdCharacters)
        return std::nullopt;
    std::u16string digits;
    for (BYTE value : data) {
        if (value > 0x0F)
            return std::nullopt;
        digits.push_back(u"0123456789ABCDEF"[value]);
    }
    return digits;
}

// One contact, its shared containers made on first need.
class ContactWriter {
public:
    ContactWriter(CVornPhoneBook& book, IXMLDOMNode* contacts, bool newer)
        : m_book(book), m_contact(Add(contacts, u"contact")), m_newer(newer)
    {
    }

    // The code of the last contact file or list that could not be written, else 0.
    LONG Write(const PhoneBookStruct& entry)
    {
        m_telecom = Add(m_contact, u"telecommunications_addressing_properties");
        m_phoneNumbers = Add(m_telecom, u"phone_numbers");
        const bool identified = WriteIdentification(entry);
        if (m_newer && identified && IsSet(entry.ringTone.path))
            WriteRingTone(entry.ringTone);
        WriteNumbers(entry);
        if (m_newer) {
            CComPtr<IXMLDOMElement> organization = Add(m_contact, u"organizational_properties");
            AddIfSet(organization, u"title", entry.title);
            AddIfSet(organization, u"organization_name", entry.company);
        }
        WriteExtendedAddresses(entry);
        WriteTextItems(entry);
        if (m_newer)
            WriteExtensions(entry);
        return m_result;
    }

private:
    CComPtr<IXMLDOMElement> Add(IXMLDOMNode* parent, const char16_t* name, std::u16string_view text = {})
    {
        CComPtr<IXMLDOMElement> element = parent ? m_book.CreateXmlElment(parent, name, text) : nullptr;
        if (!element)
            throw ElementNotMade{};
        return element;
    }
    void AddIfSet(IXMLDOMNode* parent, const char16_t* name, const PhoneBookText& text)
    {
        if (text)
            Add(parent, name, *text);
    }
    IXMLDOMElement* Shared(CComPtr<IXMLDOMElement>& slot, IXMLDOMNode* parent, const char16_t* name)
    {
        if (!slot)
            slot = Add(parent, name);
        return slot;
    }
    IXMLDOMElement* Explanatory() { return Shared(m_explanatory, m_contact, u"explanatory_properties"); }
    IXMLDOMElement* DeliveryAddresses()
    {
        if (!m_deliveryAddresses)
            m_deliveryAddresses = Add(Add(m_contact, u"delivery_addressing_properties"), u"delivery_addresses");
        return m_deliveryAddresses;
    }

    bool WriteIdentification(const PhoneBookStruct& e)
    {
        const bool fullDate = e.birthdayDay != 0 && e.birthdayMonth != 0 && e.birthdayYear != 0;
        if (!IsSet(e.name) && !IsSet(e.firstName) && !IsSet(e.lastName) && !IsSet(e.title) && !IsSet(e.company) &&
            !IsSet(e.nickname) && !IsSet(e.namePronunciation) && !IsSet(e.firstNamePronunciation) &&
            !IsSet(e.lastNamePronunciation) && !IsSet(e.photograph.path) && !IsSet(e.video.path) &&
            !IsSet(e.formattedName) && e.callerGroup == kUnknownCallerGroup && !fullDate)
            return false;
        CComPtr<IXMLDOMElement> identification = Add(m_contact, u"identification_properties");
        CComPtr<IXMLDOMElement> names = Add(identification, u"names");
        WriteNameParts(names, e.name, e.lastName, e.firstName, u"family_name", u"given_name");
        if (m_newer)
            AddIfSet(names, u"nickname", e.nickname);
        AddIfSet(names, u"formatted_name", e.formattedName);
        if (e.callerGroup != kUnknownCallerGroup) {
            std::string group;
            m_book.VornFindCallerGroupString(&group, e.callerGroup);
            Add(names, u"caller_group", platform::to_wide(group));
        }
        WriteNameParts(names, e.namePronunciation, e.lastNamePronunciation, e.firstNamePronunciation,
                       u"family_name_pronunciation", u"given_name_pronunciation");
        if (m_newer) {
            char date[32];
            std::snprintf(date, sizeof date, "%04i-%02i-%02i", e.birthdayYear, e.birthdayMonth, e.birthdayDay);
            Add(identification, u"birthday", Ascii(date));
        }
        if (IsSet(e.photograph.path))
            WriteFile(identification, e.photograph, u"photograph", u"GIF",
                      "CVornPhoneBook::SaveFile, Photograph saving FAILED");
        if (IsSet(e.video.path))
            WriteFile(identification, e.video, u"photograph", u"MPEG", "CVornPhoneBook::SaveFile, Video saving FAILED");
        return true;
    }

    // The whole text as the given name when neither part is set, else the parts.
    void WriteNameParts(IXMLDOMNode* names, const PhoneBookText& whole, const PhoneBookText& family,
                        const PhoneBookText& given, const char16_t* familyName, const char16_t* givenName)
    {
        if (whole && !family && !given) {
            Add(names, givenName, *whole);
            return;
        }
        AddIfSet(names, familyName, family);
        AddIfSet(names, givenName, given);
    }

    void WriteRingTone(const ContactRingTone& tone)
    {
        WriteFile(Explanatory(), tone, u"sound", tone.kind == 2 ? u"MSG" : u"CALL",
                  "CVornPhoneBook::SaveFile, RingToneSourceId saving FAILED");
    }

    // "photograph" or "sound" with its file name, Base64 content, type and category; left
    // out whole when the phone file cannot be carried.
    void WriteFile(IXMLDOMNode* parent, const ContactFile& file, std::u16string_view kind, std::u16string_view type,
                   const char* failure)
    {
        const std::u16string prefix(kind);
        CComPtr<IXMLDOMElement> element = Add(parent, prefix.c_str());
        CComPtr<IXMLDOMElement> name = Add(element, (prefix + u"_filename").c_str(), *file.path);
        if (const LONG result = m_book.SaveFileDataToXML((prefix + u"_value").c_str(), *file.path, element);
            result != 0) {
            CComPtr<IXMLDOMNode> removed;
            element->removeChild(name, &removed);
            removed.Release();
            parent->removeChild(element, &removed);
            m_book.AppendError("%s", failure);
            m_result = result;
            return;
        }
        Add(element, (prefix + u"_type").c_str(), type);
        Add(element, (prefix + u"_category").c_str(), Decimal(static_cast<int>(file.category)));
    }

    void WriteNumbers(const PhoneBookStruct& e)
    {
        for (std::size_t slot = 0; slot < e.numbers.size(); ++slot) {
            if (!e.numbers[slot])
                continue;
            CComPtr<IXMLDOMElement> number = Add(m_phoneNumbers, u"phone_number");
            Add(number, u"phone_number_type", Ascii(CVornPhoneBook::GetNumberTypeName(e.numberTypes[slot])));
            if (e.preferredNumber == slot + 1)
                Add(number, u"phone_number_type", u"PREF");
            Add(number, u"phone_number_value", platform::to_wide(*e.numbers[slot]));
            if (e.speedKeys[slot] != kNoSpeedKey)
                Add(number, u"speedkey", Decimal(e.speedKeys[slot]));
        }
    }

    void WriteExtendedAddresses(const PhoneBookStruct& e)
    {
        if (e.extendedAddressCount <= 0)
            return;
        for (const ExtendedAddressStruct* a = e.extendedAddresses.get(); a; a = a->next.get()) {
            CComPtr<IXMLDOMElement> address = Add(DeliveryAddresses(), u"delivery_address");
            Add(address, u"delivery_address_type", u"HOME");
            for (std::size_t part = 0; part < kAddressParts.size(); ++part)
                Add(address, kAddressParts[part], a->fields[part].value_or(u""));
        }
    }

    void WriteTextItems(const PhoneBookStruct& e)
    {
        for (const TextItem& item : e.textItems) {
            switch (item.type) {
            case PhoneBookTextType::Note:
                Add(Shared(m_comments, Explanatory(), u"comments"), u"note", item.text);
                break;
            case PhoneBookTextType::Url:
                Add(Shared(m_urls, Explanatory(), u"urls"), u"url", item.text);
                break;
            case PhoneBookTextType::Email: {
                CComPtr<IXMLDOMElement> mail =
                    Add(Shared(m_mails, m_telecom, u"electronic_mails"), u"electronic_mail");
                Add(mail, u"electronic_mail_type",
                    Ascii(CVornPhoneBook::GetEmailTypeName(static_cast<int>(item.subType))));
                Add(mail, u"electronic_mail_value", item.text);
                break;
            }
            case PhoneBookTextType::PostalAddress:
                Add(Add(DeliveryAddresses(), u"delivery_address"), u"fixed_address", item.text);
                break;
            default: break;  // not carried by the document
            }
        }
    }

    void WriteExtensions(const PhoneBookStruct& e)
    {
        CComPtr<IXMLDOMElement> velmora = Add(Add(m_contact, u"extensions"), u"velmora");
        CComPtr<IXMLDOMElement> favourites = Add(velmora, u"favourites");
        if (const auto& data = e.distributionList.data) {
            if (const std::optional<std::u16string> digits = GroupDigits(*data)) {
                CComPtr<IXMLDOMElement> list = Add(velmora, u"sms_distribution_list");
                Add(list, u"reference_field_uid", Decimal(e.distributionList.referenceId));
                Add(list, u"group_id", *digits);
            } else {
                m_book.AppendError("CVornPhoneBook::SaveFile, the SMS distribution list of %d bytes has no digit form "
                                   "(at most %d bytes of 0 to 15) and is not written",
                                   static_cast<int>(data->size()),
                                   static_cast<int>(CVornPhoneBook::kMaxGroupIdCharacters));
                m_result = kListNotWritable;
            }
        }
        AddIfSet(velmora, u"sip_address", e.sipAddress);
        for (std::size_t flag = 0; flag < e.favourites.size(); ++flag)
            if (e.favourites[flag])
                Add(favourites, u"favourite", Ascii(CVornPhoneBook::GetNumberTypeName(static_cast<int>(flag + 1))));
    }

    CVornPhoneBook& m_book;
    CComPtr<IXMLDOMElement> m_contact;
    bool m_newer;
    LONG m_result = 0;
    CComPtr<IXMLDOMElement> m_telecom, m_phoneNumbers, m_explanatory, m_comments, m_urls, m_mails,
        m_deliveryAddresses;
};

}  // namespace

LONG ContactsLevelFor(const PhoneBookCapabilities& c)
{
    const bool newerFields = c.nickname || c.birthday || c.title || c.company || c.sipAddress || c.favourites ||
                             c.ringTonesSupported;
    return newerFields ? 3 : 2;
}

LONG CVornPhoneBook::VornSaveItemsToStream(IXMLDOMDocument2* document, LONG level)
{
    if (!document)
        return E_INVALIDARG;
    const CComPtr<IXMLDOMDocument2> held(document);
    m_capabilities.contactsLevel = level;
    return SaveFile(document, FirstEntry());
}

LONG CVornPhoneBook::SaveFile(IXMLDOMDocument2* document, PhoneBookStruct* first)
{
    if (!document || !first)
        return E_INVALIDARG;
    // The contacts element carries no Version, so the document makes it itself.
    SettingsFrame frame;
    HRESULT started = E_FAIL;
    try {
        started = AddSettingsRoot(document, kDeclaration, frame);
    } catch (...) {
        started = E_FAIL;
    }
    if (FAILED(started))
        return kDocumentNotMade;
    const CComPtr<IXMLDOMElement> contacts = CreateXmlElment(frame.root, u"Contacts");
    if (!contacts)
        return kElementNotMade;
    LONG result = 0;
    try {
        for (const PhoneBookStruct* entry = first; entry; entry = entry->next.get()) {
            if (IsEntryEmpty(*entry))
                continue;
            if (const LONG written = ContactWriter(*this, contacts, m_capabilities.contactsLevel > 2).Write(*entry);
                written != 0)
                result = written;
        }
    } catch (const ElementNotMade&) {
        return kElementNotMade;
    } catch (...) {
        AppendError("CVornPhoneBook::SaveFile FAILED");
        return kElementNotMade;
    }
    return result;
}

CComPtr<IXMLDOMElement> CVornPhoneBook::CreateXmlElment(IXMLDOMNode* parent, const char16_t* name,
                                                        std::u16string_view text)
{
    const CScopeTracer trace("CVornPhoneBook::CreateXmlElment", m_log);
    try {
        CComPtr<IXMLDOMDocument> document;
        CComPtr<IXMLDOMElement> element;
        CComPtr<IXMLDOMNode> appended;
        if (!parent || !name || FAILED(parent->get_ownerDocument(&document)) || !document ||
            FAILED(document->createElement(CComBSTR(name), &element)) || !element ||
            (!text.empty() && FAILED(element->put_text(CComBSTR(text)))) ||
            FAILED(parent->appendChild(element, &appended)))
            return nullptr;
        return element;
    } catch (...) {
        return nullptr;
    }
}
