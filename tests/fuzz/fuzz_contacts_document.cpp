// Stored contacts documents from outside, read by the restore reader into a phonebook object
// whose contact files go to a phone file store. The first byte picks the level (odd: the
// newer fields too); the rest is the document's UTF-8 text. A refused document must leave
// the list and the store as they were.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "host/phone_filesystem_service.h"
#include "phone/filestore.h"
#include "phone/product_facts.h"
#include "platform/bstr.h"
#include "platform/codepage.h"
#include "platform/msxml.h"
#include "vorn/vorn_phonebook/vornphonebook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    auto store = std::make_shared<phone::FileStore>();
    store->AddFolder(u"C:");
    auto facts = std::make_shared<phone::ProductFacts>(phone::VersionTexts{}, phone::ftd::kRd, store);
    CComPtr<IPhoneFileSystemService> service = host::PhoneFileSystemService::Create(facts);
    CComPtr<IPhoneFileSystem> fileSystem;
    if (!service || FAILED(service->GetFileSystem(&fileSystem)))
        __builtin_trap();

    CComPtr<IXMLDOMDocument2> document;
    if (FAILED(platform::CreateDomDocument(IID_IXMLDOMDocument2, reinterpret_cast<void**>(&document))))
        __builtin_trap();
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (FAILED(document->loadXML(CComBSTR(platform::utf8_to_wide(text)), &loaded)) || loaded != VARIANT_TRUE)
        return 0;

    CVornPhoneBook book(nullptr);
    book.SetContactsLevel(data[0] % 2 ? 3 : 2);
    PhoneBookStruct* kept = nullptr;
    if (book.VornAllocateMemory(&kept, 1, 5) != 0)
        __builtin_trap();
    book.ReplaceEntries(kept, 1);
    if (book.VornLoadItemsFromStream(document, fileSystem, PHONE_FILE_SYSTEM_FILE2) < 0 &&
        (book.FirstEntry() != kept || book.LocationCount() != 1))
        __builtin_trap();
    return 0;
}
