#include "vorn/vorn_phonebook/vornphonebook.h"

LONG CVornPhoneBook::VornLoadItemsFromStream(IXMLDOMDocument2*, IPhoneFileSystem*, LONG) { return E_NOTIMPL; }

LONG CVornPhoneBook::VornReadFile(IXMLDOMDocument2*) { return E_NOTIMPL; }
