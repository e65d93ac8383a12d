#include "host/product_configuration.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "host/configuration_nodes.h"
#include "host/host_error.h"
#include "platform/atlcom.h"
#include "platform/codepage.h"
#include "platform/module.h"

namespace host {

namespace {

using DocumentRef = std::shared_ptr<ConfigurationDocument>;

constexpr DWORD kErrorInvalidData = 13;
constexpr char16_t kRootElement[] = u"ProductConfiguration";

std::u16string Quoted(std::u16string_view text) { return u"\"" + std::u16string(text) + u"\""; }
std::u16string QuotedPath(const std::filesystem::path& path) { return Quoted(platform::utf8_to_wide(path.string())); }

// A new object of class Object, handed out as Interface after `init` has prepared it.
template <class Object, class Interface, class Init>
HRESULT Create(Interface** out, Init&& init)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return Guarded([&] {
        CComObject<Object>* object = nullptr;
        if (HRESULT hr = CComObject<Object>::CreateInstance(&object); FAILED(hr))
            return hr;
        CComPtr<Interface> held(object);
        init(*object);
        *out = held.Detach();
        return S_OK;
    });
}

// `what` names the file in the error texts ("The product configuration ").
HRESULT ReadFileBytes(const std::filesystem::path& path, std::u16string_view what, std::string& bytes)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return ReportHostError(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
                               std::u16string(what) + QuotedPath(path) + u" does not exist or is not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ReportHostError(E_ACCESSDENIED, std::u16string(what) + QuotedPath(path) + u" cannot be opened");
    // A block at a time: a character at a time costs a product configuration's size in calls.
    bytes.clear();
    char block[16384];
    while (in.read(block, sizeof block) || in.gcount() > 0)
        bytes.append(block, static_cast<std::size_t>(in.gcount()));
    if (in.bad())
        return ReportHostError(STG_E_READFAULT, std::u16string(what) + QuotedPath(path) + u" cannot be read");
    return S_OK;
}

HRESULT WriteAll(IStream* stream, std::string_view bytes)
{
    constexpr std::size_t kChunk = 1u << 30;
    while (!bytes.empty()) {
        ULONG size = static_cast<ULONG>(std::min(bytes.size(), kChunk));
        ULONG written = 0;
        if (HRESULT hr = stream->Write(bytes.data(), size, &written); FAILED(hr))
            return hr;
        if (written != size)
            return STG_E_WRITEFAULT;
        bytes.remove_prefix(size);
    }
    return S_OK;
}

std::u16string_view WithoutTrailingBlanks(std::u16string_view text)
{
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\r' || text.back() == u'\n'))
        text.remove_suffix(1);
    return text;
}

HRESULT ParseFailure(IXMLDOMDocument2* dom, const std::filesystem::path& path)
{
    CComPtr<IXMLDOMParseError> error;
    LONG code = 0, line = 0, column = 0;
    CComBSTR reason;
    if (SUCCEEDED(dom->get_parseError(&error)) && error) {
        error->get_errorCode(&code);
        error->get_line(&line);
        error->get_linepos(&column);
        error->get_reason(&reason);
    }
    HRESULT result = FAILED(code) ? static_cast<HRESULT>(code) : E_FAIL;
    std::string where = line > 0 ? "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " : "";
    return ReportHostError(result, u"The product configuration " + QuotedPath(path) + u" is not well-formed XML: " +
                                       platform::utf8_to_wide(where) + std::u16string(WithoutTrailingBlanks(reason.view())));
}

HRESULT ParseDocument(const std::filesystem::path& path, std::string_view bytes, CComPtr<IXMLDOMDocument2>& dom)
{
    if (HRESULT hr = platform::CreateDomDocument(IID_IXMLDOMDocument2, reinterpret_cast<void**>(&dom)); FAILED(hr))
        return hr;
    CComPtr<IStream> source;
    if (HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &source); FAILED(hr))
        return hr;
    if (HRESULT hr = WriteAll(source, bytes); FAILED(hr))
        return hr;
    if (HRESULT hr = source->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr); FAILED(hr))
        return hr;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (HRESULT hr = dom->load(CComVariant(static_cast<IUnknown*>(source.p)), &loaded); FAILED(hr))
        return hr;
    if (loaded != VARIANT_TRUE)
        return ParseFailure(dom, path);

    CComPtr<IXMLDOMElement> root;
    CComBSTR rootName;
    if (HRESULT hr = dom->get_documentElement(&root); FAILED(hr) || !root)
        return FAILED(hr) ? hr : E_UNEXPECTED;
    if (HRESULT hr = root->get_tagName(&rootName); FAILED(hr))
        return hr;
    if (rootName.view() != kRootElement)
        return ReportHostError(HRESULT_FROM_WIN32(kErrorInvalidData),
                               u"The product configuration " + QuotedPath(path) + u" has the root element " +
                                   Quoted(rootName.view()) + u", not " + Quoted(kRootElement));
    return S_OK;
}

// A plain element name, safe to stand in an XPath as it is.
bool IsElementName(std::u16string_view name)
{
    auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; };
    auto other = [&](char16_t c) { return letter(c) || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-'; };
    return !name.empty() && letter(name.front()) && std::all_of(name.begin() + 1, name.end(), other);
}

// One storage holding one stream `name` with `bytes`.
HRESULT StorageWithStream(std::u16string_view name, std::string_view bytes, IStorage** storage)
{
    if (bytes.size() > platform::kMaxStreamSize)
        return ReportHostError(STG_E_MEDIUMFULL, u"The configuration file " + Quoted(name) + u" is too large for a stream");
    CComPtr<IStorage> memory;
    if (HRESULT hr = StgCreateMemoryStorage(&memory); FAILED(hr))
        return hr;
    CComPtr<IStream> stream;
    std::u16string streamName(name);
    HRESULT hr = memory->CreateStream(streamName.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
    if (hr == STG_E_INVALIDNAME)
        return ReportHostError(hr, u"The configuration file name " + Quoted(name) +
                                       u" cannot name a stream (1 to 31 characters, none of / \\ : !)");
    if (FAILED(hr))
        return hr;
    if (hr = WriteAll(stream, bytes); FAILED(hr))
        return hr;
    *storage = memory.Detach();
    return S_OK;
}

class FileItem : public CComObjectRootEx<CComMultiThreadModel>, public IKxConfigurationItem {
public:
    BEGIN_COM_MAP(FileItem)
        COM_INTERFACE_ENTRY(IKxConfigurationItem)
    END_COM_MAP()

    void Set(DocumentRef document, CComPtr<IKxConfiguration> node)
    {
        m_document = std::move(document);
        m_node = std::move(node);
    }

    HRESULT GetConfiguration(IKxConfiguration** node) override
    {
        if (!node)
            return E_POINTER;
        return m_node.CopyTo(node);
    }

    HRESULT GetStorage(IStorage** storage) override
    {
        if (!storage)
            return E_POINTER;
        *storage = nullptr;
        return Guarded([&] {
            CComBSTR name;
            if (HRESULT hr = m_node->GetText(CComBSTR(u"Name"), &name); FAILED(hr))
                return hr;
            std::string bytes;
            if (HRESULT hr = ReadContents(name.view(), bytes); FAILED(hr))
                return hr;
            return StorageWithStream(name.view(), bytes, storage);
        });
    }

private:
    // The embedded text, or the bytes of the file beside the configuration.
    HRESULT ReadContents(std::u16string_view name, std::string& bytes)
    {
        CComBSTR text;
        HRESULT hr = m_node->GetText(CComBSTR(u"Content"), &text);
        if (SUCCEEDED(hr)) {
            bytes = platform::to_narrow(text.view());
            return S_OK;
        }
        if (hr != KX_E_CONFIGURATION_NODE_ABSENT)
            return hr;
        hr = m_node->GetText(CComBSTR(u"Path"), &text);
        if (hr == KX_E_CONFIGURATION_NODE_ABSENT)
            text = CComBSTR(name);
        else if (FAILED(hr))
            return hr;
        std::u16string relative(text.view());
        std::ranges::replace(relative, u'\\', u'/');
        std::filesystem::path file(platform::wide_to_utf8(relative));
        if (file.is_relative())
            file = m_document->Path().parent_path() / file;
        return ReadFileBytes(file, u"The configuration file ", bytes);
    }

    DocumentRef m_document;
    CComPtr<IKxConfiguration> m_node;
};

class FileItemList : public CComObjectRootEx<CComMultiThreadModel>, public IKxConfigurationItemList {
public:
    BEGIN_COM_MAP(FileItemList)
        COM_INTERFACE_ENTRY(IKxConfigurationItemList)
    END_COM_MAP()

    void Set(std::vector<CComPtr<IKxConfigurationItem>> items) { m_items = std::move(items); }

    HRESULT GetCount(LONG* count) override
    {
        if (!count)
            return E_POINTER;
        *count = static_cast<LONG>(m_items.size());
        return S_OK;
    }

    HRESULT GetItem(LONG index, IKxConfigurationItem** item) override
    {
        if (!item)
            return E_POINTER;
        *item = nullptr;
        if (index < 1 || static_cast<std::size_t>(index) > m_items.size())
            return DISP_E_BADINDEX;
        return m_items[static_cast<std::size_t>(index) - 1].CopyTo(item);
    }

private:
    std::vector<CComPtr<IKxConfigurationItem>> m_items;
};

class ConfigurationDetail : public CComObjectRootEx<CComMultiThreadModel>, public IConfigurationDetail {
public:
    BEGIN_COM_MAP(ConfigurationDetail)
        COM_INTERFACE_ENTRY(IConfigurationDetail)
    END_COM_MAP()

    void Set(DocumentRef document) { m_document = std::move(document); }

    HRESULT GetSource(BSTR* path) override
    {
        if (!path)
            return E_POINTER;
        *path = nullptr;
        return Guarded([&] {
            return CComBSTR(platform::utf8_to_wide(m_document->Path().string())).CopyTo(path);
        });
    }

private:
    DocumentRef m_document;
};

class SubConfiguration : public CComObjectRootEx<CComMultiThreadModel>,
                         public ISubConfiguration,
                         public IKxConfigurationQuery {
public:
    BEGIN_COM_MAP(SubConfiguration)
        COM_INTERFACE_ENTRY(ISubConfiguration)
        COM_INTERFACE_ENTRY(IKxConfigurationQuery)
    END_COM_MAP()

    void Set(DocumentRef document) { m_document = std::move(document); }

    HRESULT GetDetail(IConfigurationDetail** detail) override
    {
        return Create<ConfigurationDetail>(detail, [&](ConfigurationDetail& d) { d.Set(m_document); });
    }

    HRESULT GetItems(BSTR name, IKxConfigurationItemList** items) override
    {
        if (!items)
            return E_POINTER;
        *items = nullptr;
        return Guarded([&] {
            std::u16string_view item = platform::view(name);
            if (!IsElementName(item))
                return ReportHostError(E_INVALIDARG, Quoted(item) + u" is not the name of a data item");
            std::vector<CComPtr<IKxConfigurationItem>> files;
            if (HRESULT hr = SelectFiles(item, files); FAILED(hr))
                return hr;
            return Create<FileItemList>(items, [&](FileItemList& list) { list.Set(std::move(files)); });
        });
    }

private:
    HRESULT SelectFiles(std::u16string_view item, std::vector<CComPtr<IKxConfigurationItem>>& files)
    {
        CComPtr<IKxConfigurationOfProduct> product;
        if (HRESULT hr = MakeConfigurationOfProduct(m_document, &product); FAILED(hr))
            return hr;
        CComBSTR xpath(u"/ProductConfiguration/ProductData/DataItems/" + std::u16string(item) + u"/Configuration/Files/File");
        CComPtr<IKxConfigurationNodeList> nodes;
        if (HRESULT hr = product->SelectNodes(xpath, &nodes); FAILED(hr))
            return hr;
        LONG count = 0;
        if (HRESULT hr = nodes->GetCount(&count); FAILED(hr))
            return hr;
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IKxConfiguration> node;
            if (HRESULT hr = nodes->GetItem(i, &node); FAILED(hr))
                return hr;
            CComPtr<IKxConfigurationItem> file;
            if (HRESULT hr = Create<FileItem>(&file, [&](FileItem& f) { f.Set(m_document, node); }); FAILED(hr))
                return hr;
            files.push_back(file);
        }
        return S_OK;
    }

    DocumentRef m_document;
};

class ProductConfiguration : public CComObjectRootEx<CComMultiThreadModel>, public IProductConfiguration {
public:
    BEGIN_COM_MAP(ProductConfiguration)
        COM_INTERFACE_ENTRY(IProductConfiguration)
    END_COM_MAP()

    void Set(DocumentRef document) { m_document = std::move(document); }

    HRESULT GetSubConfiguration(ISubConfiguration** subConfiguration) override
    {
        return Create<SubConfiguration>(subConfiguration, [&](SubConfiguration& s) { s.Set(m_document); });
    }

    HRESULT GetConfigurationOfProduct(IKxConfigurationOfProduct** configuration) override
    {
        return MakeConfigurationOfProduct(m_document, configuration);
    }

private:
    DocumentRef m_document;
};

// One loaded file: the configuration of the one product this host serves.
class ConfigurationSet : public CComObjectRootEx<CComMultiThreadModel>, public IConfigurationSet {
public:
    BEGIN_COM_MAP(ConfigurationSet)
        COM_INTERFACE_ENTRY(IConfigurationSet)
    END_COM_MAP()

    void Set(DocumentRef document) { m_document = std::move(document); }

    HRESULT GetProductConfiguration(IProductConfiguration** configuration) override
    {
        return Create<ProductConfiguration>(configuration, [&](ProductConfiguration& p) { p.Set(m_document); });
    }

private:
    DocumentRef m_document;
};

}  // namespace

std::string DemoProductConfigurationPath()
{
    std::u16string program(4096, u'\0');
    DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    if (length == 0 || length >= program.size())
        return kDemoProductConfigurationFile;  // the current folder, as a last resort
    program.resize(length);
    return (std::filesystem::path(platform::wide_to_utf8(program)).parent_path() / kDemoProductConfigurationFile).string();
}

namespace {

// The documents parsed last, by path with the bytes they were parsed from. A product
// configuration is only ever read, so the sets made of the same bytes share one document
// (a session after session loads the same file); a file with other bytes is parsed anew.
class ParsedDocuments {
public:
    static ParsedDocuments& Instance()
    {
        static ParsedDocuments* kept = new ParsedDocuments;  // outlives every static caller
        return *kept;
    }

    DocumentRef Find(const std::filesystem::path& path, const std::string& bytes)
    {
        const std::lock_guard lock(m_mutex);
        const auto found = std::find_if(m_kept.begin(), m_kept.end(), [&](const Kept& k) { return k.path == path; });
        return found != m_kept.end() && found->bytes == bytes ? found->document : nullptr;
    }

    void Keep(const std::filesystem::path& path, std::string bytes, DocumentRef document)
    {
        constexpr std::size_t kMostKept = 8;
        const std::lock_guard lock(m_mutex);
        std::erase_if(m_kept, [&](const Kept& k) { return k.path == path; });
        if (m_kept.size() == kMostKept)
            m_kept.erase(m_kept.begin());
        m_kept.push_back({path, std::move(bytes), std::move(document)});
    }

private:
    struct Kept {
        std::filesystem::path path;
        std::string bytes;
        DocumentRef document;
    };
    std::mutex m_mutex;
    std::vector<Kept> m_kept;  // the oldest first
};

}  // namespace

HRESULT LoadProductConfiguration(const std::string& path, IConfigurationSet** set)
{
    if (!set)
        return E_POINTER;
    *set = nullptr;
    return Guarded([&] {
        std::filesystem::path file(path);
        std::string bytes;
        if (HRESULT hr = ReadFileBytes(file, u"The product configuration ", bytes); FAILED(hr))
            return hr;
        const std::filesystem::path absolute = std::filesystem::absolute(file);
        DocumentRef document = ParsedDocuments::Instance().Find(absolute, bytes);
        if (!document) {
            CComPtr<IXMLDOMDocument2> dom;
            if (HRESULT hr = ParseDocument(file, bytes, dom); FAILED(hr))
                return hr;
            document = std::make_shared<ConfigurationDocument>(std::move(dom), absolute);
            ParsedDocuments::Instance().Keep(absolute, std::move(bytes), document);
        }
        return Create<ConfigurationSet>(set, [&](ConfigurationSet& s) { s.Set(document); });
    });
}

}  // namespace host
