#include "items/filesystemstructure/filesystemstructure.h"

#include "document/hostservice.h"
#include "document/wholedocument.h"
#include "items/objectentry.h"
#include "platform/bstr.h"

KX_DEFINE_ITEM_CLASS(FileSystemStructure)

namespace {

constexpr char16_t kComponent[] = u"FileSystemStructureVerifier";

// A key that is not configured, or holds no boolean, takes its default; any other failure of
// the host (no memory, a broken configuration) ends the backup rather than pass for a default.
bool IsDefaulted(HRESULT hr) { return hr == KX_E_CONFIGURATION_NODE_ABSENT || hr == DISP_E_TYPEMISMATCH; }

VARIANT_BOOL ReadBoolean(IKxConfiguration* node, const char16_t* key, VARIANT_BOOL otherwise)
{
    VARIANT_BOOL value = VARIANT_FALSE;
    const HRESULT hr = node->GetBoolean(CComBSTR(key), &value);
    if (IsDefaulted(hr))
        return otherwise;
    ThrowIfFailed(hr);
    return value;
}

// A boolean key: 0xFFFF for true or a key that cannot be read, 0 for false.
LONG OptionFlag(IKxConfiguration* node, const char16_t* key) { return ReadBoolean(node, key, VARIANT_TRUE) == VARIANT_FALSE ? 0 : 0xFFFF; }

// A boolean key that counts only when it reads true.
bool IsTrue(IKxConfiguration* node, const char16_t* key) { return ReadBoolean(node, key, VARIANT_FALSE) == VARIANT_TRUE; }

struct KeyBit {
    const char16_t* key;
    LONG bit;
};
constexpr KeyBit kAttributeFilter[] = {{u"AttributeFilter/NoAttributes", 0x01}, {u"AttributeFilter/Directory", 0x02},
                                       {u"AttributeFilter/Hidden", 0x04},       {u"AttributeFilter/System", 0x08},
                                       {u"AttributeFilter/Archive", 0x10},      {u"AttributeFilter/ReadOnly", 0x20},
                                       {u"AttributeFilter/Copyright", 0x40}};
constexpr KeyBit kSuppressAttributes[] = {{u"SuppressAttributes/Directory", 0x02}, {u"SuppressAttributes/Hidden", 0x04},
                                          {u"SuppressAttributes/System", 0x08},    {u"SuppressAttributes/Archive", 0x10},
                                          {u"SuppressAttributes/ReadOnly", 0x20},  {u"SuppressAttributes/Copyright", 0x40}};

LONG SumOfBits(IKxConfiguration* node, std::span<const KeyBit> keys)
{
    LONG sum = 0;
    for (const KeyBit& k : keys)
        if (IsTrue(node, k.key))
            sum |= k.bit;
    return sum;
}

// The folder part of an Item's path: without its trailing "*.*" or "*"; a path that ends in
// neither gives its length less one, so that the relative part of an exclusion starts at the
// path's last character.
std::size_t PrefixLength(const std::u16string& path)
{
    if (path.ends_with(u"*.*"))
        return path.size() - 3;
    if (path.ends_with(u"*"))
        return path.size() - 1;
    return path.empty() ? 0 : path.size() - 1;
}

std::u16string Quote(std::u16string_view value) { return u"\"" + std::u16string(value) + u"\""; }

}  // namespace

HRESULT CFileSystemStructure::GetFileSystemType(IKxConfiguration* node, LONG& type)
{
    CComBSTR text;
    if (HRESULT hr = node->GetText(CComBSTR(u"FileSystemType"), &text); FAILED(hr)) {
        ReportItemError(*this, hr);
        return IsDefaulted(hr) ? S_FALSE : hr;  // not configured: reported, and File2 is listed
    }
    const std::pair<std::u16string_view, LONG> known[] = {
        {u"FILE2", PHONE_FILE_SYSTEM_FILE2}, {u"FMAN", PHONE_FILE_SYSTEM_FMAN}, {u"Vyr", PHONE_FILE_SYSTEM_VYR}, {u"EPOC", PHONE_FILE_SYSTEM_EPOC}};
    for (const auto& [name, number] : known)
        if (text.view() == name)
            type = number;
    return S_OK;
}

HRESULT CFileSystemStructure::GetSortingOrder(IKxConfiguration* node, std::u16string& order)
{
    CComBSTR text;
    const HRESULT hr = node->GetText(CComBSTR(u"SortingOrder"), &text);
    if (hr == KX_E_CONFIGURATION_NODE_ABSENT)
        return S_OK;
    if (FAILED(hr))
        return ReportItemError(*this, hr);
    order = text.view();
    return S_OK;
}

HRESULT CFileSystemStructure::ReadOptions(IKxConfiguration* node, ListingOptions& options)
{
    CComBSTR path;
    if (HRESULT hr = node->GetText(CComBSTR(u"Path"), &path); FAILED(hr))
        return ReportItemError(*this, hr);
    if (path.view().empty())
        return ReportItemError(*this, E_FAIL);
    options.path = path.view();
    if (HRESULT hr = GetFileSystemType(node, options.fileSystemType); FAILED(hr))
        return hr;
    options.directoriesFirst = GetDirectoriesFirst(node);
    options.attributeFilter = GetAttributeFilter(node);
    options.ascendingOrder = GetAscendingOrder(node);
    options.recursive = GetRecursive(node);
    ThrowIfFailed(GetSortingOrder(node, options.sortingOrder));
    ThrowIfFailed(GetSuppressFields(node, options.suppressedFields));
    options.suppressedAttributes = GetSuppressAttributes(node);
    return S_OK;
}

LONG CFileSystemStructure::GetDirectoriesFirst(IKxConfiguration* node) { return OptionFlag(node, u"DirectoriesFirst"); }

LONG CFileSystemStructure::GetAscendingOrder(IKxConfiguration* node) { return OptionFlag(node, u"AscendingOrder"); }

LONG CFileSystemStructure::GetRecursive(IKxConfiguration* node) { return OptionFlag(node, u"Recursive"); }

LONG CFileSystemStructure::GetAttributeFilter(IKxConfiguration* node)
{
    const LONG filter = SumOfBits(node, kAttributeFilter);
    return filter ? filter : -1;
}

LONG CFileSystemStructure::GetSuppressAttributes(IKxConfiguration* node)
{
    if (IsTrue(node, u"SuppressAttributes/AllItems"))
        return -1;
    const LONG suppressed = SumOfBits(node, kSuppressAttributes);
    return suppressed ? suppressed : 1;
}

HRESULT CFileSystemStructure::GetSuppressFields(IKxConfiguration* node, std::u16string& fields)
{
    for (const char16_t* field : {u"Size", u"Date", u"CRC"})
        if (IsTrue(node, (u"SuppressFields/" + std::u16string(field)).c_str()))
            fields += std::u16string(field) + u",";
    return S_OK;
}

HRESULT CFileSystemStructure::ApplyExclusions(IKxConfiguration* node, const std::u16string& itemPath, IXMLDOMDocument2* listing)
{
    CComPtr<IKxConfigurationNodeList> exclusions;
    if (HRESULT hr = node->SelectNodes(CComBSTR(u"Exclude/Path"), &exclusions); FAILED(hr))
        return ReportItemError(*this, hr);
    LONG count = 0;
    if (!exclusions)
        return S_OK;
    if (HRESULT hr = exclusions->GetCount(&count); FAILED(hr))
        return ReportItemError(*this, hr);
    const std::size_t prefixLength = PrefixLength(itemPath);
    const std::u16string prefix = itemPath.substr(0, prefixLength);
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IKxConfiguration> exclusion;
        CComBSTR text;
        if (HRESULT hr = exclusions->GetItem(i, &exclusion); FAILED(hr) || !exclusion)
            return ReportItemError(*this, FAILED(hr) ? hr : E_POINTER);
        if (HRESULT hr = exclusion->GetText(CComBSTR(u"self::node()"), &text); FAILED(hr) && !IsDefaulted(hr))
            return ReportItemError(*this, hr);
        if (text.view().empty())
            continue;
        const std::u16string_view whole = text.view();
        if (whole.size() < prefixLength)
            continue;
        std::u16string_view relative = whole.substr(prefixLength);
        // Split into drive, folder part, file name and extension; no length limit.
        if (relative.size() >= 2 && relative[1] == u':')
            relative.remove_prefix(2);
        const std::size_t lastSlash = relative.find_last_of(u"\\/");
        const std::u16string_view folderPart = lastSlash == relative.npos ? std::u16string_view() : relative.substr(0, lastSlash + 1);
        const std::u16string_view fileName = lastSlash == relative.npos ? relative : relative.substr(lastSlash + 1);
        std::vector<std::u16string_view> segments;
        for (std::size_t start = 0; start < folderPart.size();) {
            const std::size_t end = folderPart.find_first_of(u"\\/", start);
            segments.push_back(folderPart.substr(start, end - start));
            start = end + 1;
        }
        const bool folderExclusion = fileName.empty();
        if (folderExclusion && segments.empty())
            continue;
        // A double quote cannot stand in a phone name, nor inside the XPath's quotes.
        if (whole.find(u'"') != whole.npos)
            continue;
        std::u16string xpath = u"Drive[@directory=" + Quote(prefix) + u"]/Contains";
        for (std::size_t s = 0; s + (folderExclusion ? 1 : 0) < segments.size(); ++s)
            xpath += u"/Directory[@name=" + Quote(segments[s]) + u"]/Contains";
        const CDocumentSteps steps(m_item, u"CFileSystemStructure::BackupDataItem");
        CComPtr<IXMLDOMNode> contains;
        if (HRESULT hr = listing->selectSingleNode(CComBSTR(xpath), &contains); FAILED(hr))
            return steps.Report(DocumentError::NotRead, hr);
        if (!contains)
            continue;  // the folder is not listed
        const std::u16string child = folderExclusion ? u"Directory[@name=" + Quote(segments.back()) + u"]"
                                                     : u"File[@name=" + Quote(fileName) + u"]";
        CComPtr<IXMLDOMNode> removed, found;
        if (HRESULT hr = contains->selectSingleNode(CComBSTR(child), &found); FAILED(hr))
            return steps.Report(DocumentError::NotRead, hr);
        if (found)
            if (HRESULT hr = contains->removeChild(found, &removed); FAILED(hr))
                return steps.Report(DocumentError::NotWritten, hr);
    }
    return S_OK;
}

HRESULT CFileSystemStructure::CopyRoot2AnotherXmlDocument(IXMLDOMDocument2* source, IXMLDOMNode* target, const CItemIdentity& item)
{
    const CDocumentSteps steps(item, u"CFileSystemStructure::CopyRoot2AnotherXmlDocument");
    CComPtr<IXMLDOMElement> root;
    if (HRESULT hr = source->get_documentElement(&root); FAILED(hr) || !root)
        return steps.Report(DocumentError::NotWritten, FAILED(hr) ? hr : E_FAIL);
    CComPtr<IXMLDOMNode> copy, added;
    if (HRESULT hr = root->cloneNode(VARIANT_TRUE, &copy); FAILED(hr))
        return steps.Report(DocumentError::NotWritten, hr);
    if (HRESULT hr = target->appendChild(copy, &added); FAILED(hr))
        return steps.Report(DocumentError::NotWritten, hr);
    return S_OK;
}

HRESULT CFileSystemStructure::BackupDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                             const CStringW& streamName, LONG)
{
    CScopeTracer trace("CFileSystemStructure::BackupDataItem", GetLog());
    m_configuration.Refresh(GetSubsystemAccess());
    const CComPtr<IPhoneFileSystemStructure> structure = GetPhoneFileSystemStructure(GetSubsystemAccess());

    const CDocumentSteps steps(item, u"CFileSystemStructure::BackupDataItem");
    CComPtr<IXMLDOMDocument2> result;
    if (HRESULT hr = CreateDomDocument(result); FAILED(hr) || !result)
        return steps.Report(DocumentError::NotCreated, FAILED(hr) ? hr : E_POINTER);
    const std::u16string version = item.version.view() == u"Rv30" ? u"Rv30" : u"1";
    VARIANT_BOOL loaded = VARIANT_FALSE;
    const HRESULT load = result->loadXML(
        CComBSTR(u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><FileSystemStructureVerifier Version=\"" + version + u"\"/>"),
        &loaded);
    if (FAILED(load) || loaded != VARIANT_TRUE)
        return steps.Report(DocumentError::NotLoaded, FAILED(load) ? load : E_FAIL);

    IKxConfigurationOfProduct* product = m_configuration.Product();
    CComPtr<IKxConfigurationNodeList> items;
    if (product)
        ThrowIfFailed(product->SelectNodes(CComBSTR(ItemConfigurationPath(kComponent, u"Item")), &items));
    LONG count = 0;
    if (!items)
        return ReportItemError(*this, E_FAIL);
    ThrowIfFailed(items->GetCount(&count));

    m_item = item;
    const CComPtr<IStream> stream = CreateDocumentStream(storage, streamName);
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IXMLDOMDocument2> listing;
        if (HRESULT hr = CreateDomDocument(listing); FAILED(hr) || !listing)
            return steps.Report(DocumentError::NotCreated, FAILED(hr) ? hr : E_POINTER);
        CComPtr<IKxConfiguration> node;
        if (HRESULT hr = items->GetItem(i, &node); FAILED(hr) || !node)
            return ReportItemError(*this, FAILED(hr) ? hr : E_POINTER);
        ListingOptions options;
        if (HRESULT hr = ReadOptions(node, options); FAILED(hr))
            return hr;
        ThrowIfFailed(structure->ListStructure(CComBSTR(options.path), options.fileSystemType, options.directoriesFirst,
                                               options.attributeFilter, options.ascendingOrder, options.recursive,
                                               CComBSTR(options.sortingOrder), CComBSTR(options.suppressedFields),
                                               options.suppressedAttributes, listing));
        if (HRESULT hr = ApplyExclusions(node, options.path, listing); FAILED(hr))
            return hr;
        CComPtr<IXMLDOMElement> root;
        if (HRESULT hr = result->get_documentElement(&root); FAILED(hr) || !root)
            return ReportItemError(*this, FAILED(hr) ? hr : E_POINTER);
        ThrowIfFailed(CopyRoot2AnotherXmlDocument(listing, root, item));
    }
    if (HRESULT hr = result->save(CComVariant(static_cast<IUnknown*>(stream))); FAILED(hr))
        return steps.Report(DocumentError::NotSaved, hr);
    return S_OK;
}

HRESULT CFileSystemStructure::RestoreDataItem(const CItemIdentity&, IStorage*, const CStringW&, LONG)
{
    CScopeTracer trace("CFileSystemStructure::RestoreDataItem", GetLog());
    return S_OK;
}
