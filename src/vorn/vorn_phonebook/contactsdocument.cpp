#include "vorn/vorn_phonebook/vornphonebook.h"

LONG ContactsLevelFor(const PhoneBookCapabilities&) { return 2; }

LONG CVornPhoneBook::VornSaveItemsToStream(IXMLDOMDocument2*, LONG) { return E_NOTIMPL; }

LONG CVornPhoneBook::SaveFile(IXMLDOMDocument2*, PhoneBookStruct*) { return E_NOTIMPL; }

CComPtr<IXMLDOMElement> CVornPhoneBook::CreateXmlElment(IXMLDOMNode*, const char16_t*, std::u16string_view)
{
    return {};
}
