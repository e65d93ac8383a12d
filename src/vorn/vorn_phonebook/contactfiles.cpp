#include "vorn/vorn_phonebook/vornphonebook.h"

LONG CVornPhoneBook::SaveFileDataToXML(const char16_t*, std::u16string_view, IXMLDOMNode*) { return E_NOTIMPL; }

LONG CVornPhoneBook::LoadFileElementDataToTerminal(const char16_t*, std::u16string_view, IXMLDOMNode*, DWORD*)
{
    return E_NOTIMPL;
}
