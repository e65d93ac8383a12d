/*
 * Answers XPath queries on a loaded configuration file through COM objects that each hold one DOM
 * node. A query takes the document's lock and lets the DOM select from the held node. It then
 * converts the text found, or wraps the selected nodes in new objects that answer the same
 * queries. The nodes share ownership of the document, so the DOM lives until the last of them is
 * gone. An absent node or a text of the wrong kind is reported with its path and the file's name.
 */
#include "host/configuration_nodes.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/host_error.h"
#include "platform/atlcom.h"
#include "platform/codepage.h"
#include "platform/numbertext.h"

namespace host {

ConfigurationDocument::ConfigurationDocument(CComPtr<IXMLDOMDocument2> dom, std::filesystem::path path)
    : m_dom(std::move(dom)), m_path(std::move(path))
{
}

ConfigurationDocument::~ConfigurationDocument()
{
    // The DOM is released here because the members are destroyed after this body, when the lock is
    // gone; m_mutex, declared last, would even be destroyed before m_dom.
    auto lock = Lock();
    m_dom.Release();
}

namespace {

using DocumentRef = std::shared_ptr<ConfigurationDocument>;

// A DOM node of a configuration document; its reference is taken and dropped under the
// document's lock.
class NodeRef {
public:
    NodeRef() = default;
    NodeRef(DocumentRef document, IXMLDOMNode* node) : m_document(std::move(document))
    {
        // The assignment adds a reference to the node, hence the lock. Without a document the node
        // is not kept, so a node held here has a document to lock.
        if (m_document) {
            auto lock = m_document->Lock();
            m_node = node;
        }
    }
    // Copying goes through the constructor above, so the added reference is taken under the lock
    // as well.
    NodeRef(const NodeRef& other) : NodeRef(other.m_document, other.m_node) {}
    // A move hands the pointers over without touching the node's reference count, so it needs no
    // lock. The source is left without a document, and its destructor then does nothing.
    NodeRef(NodeRef&& other) noexcept = default;
    NodeRef& operator=(NodeRef other) noexcept
    {
        // Swapping the raw pointers changes no reference count. The former node leaves with the
        // by-value parameter, whose destructor releases it under the lock of the document it
        // belongs to.
        std::swap(m_document, other.m_document);
        std::swap(m_node.p, other.m_node.p);
        return *this;
    }
    ~NodeRef()
    {
        // The lock ends with this block, before m_document is destroyed. That order matters when
        // this is the last owner, because the document takes its mutex with it.
        if (m_document) {
            auto lock = m_document->Lock();
            m_node.Release();
        }
    }

    IXMLDOMNode* Node() const { return m_node; }
    const DocumentRef& Document() const { return m_document; }

private:
    DocumentRef m_document;
    CComPtr<IXMLDOMNode> m_node;
};

std::u16string Quoted(std::u16string_view text) { return u"\"" + std::u16string(text) + u"\""; }

std::u16string InConfiguration(const ConfigurationDocument& document)
{
    return u" in the product configuration " + Quoted(platform::utf8_to_wide(document.Path().string()));
}

// The DOM's query text: an empty path is the node itself.
CComBSTR QueryText(std::u16string_view xpath) { return CComBSTR(xpath.empty() ? u"." : xpath); }

// The DOM answers E_FAIL for a text that is no XPath node selection.
HRESULT SelectionFailure(HRESULT result, const NodeRef& at, std::u16string_view xpath)
{
    if (result != E_FAIL)
        return result;
    return ReportHostError(E_INVALIDARG,
                           Quoted(xpath) + u" is not an XPath selection of nodes" + InConfiguration(*at.Document()));
}

// The first node at xpath below `at`; called with the document's lock held.
HRESULT FindNode(const NodeRef& at, std::u16string_view xpath, CComPtr<IXMLDOMNode>& found)
{
    found.Release();
    if (HRESULT hr = at.Node()->selectSingleNode(QueryText(xpath), &found); FAILED(hr))
        return SelectionFailure(hr, at, xpath);
    // A path that matches nothing is a success for the DOM and leaves the pointer null, so the
    // result code alone does not show it.
    if (!found)
        return ReportHostError(KX_E_CONFIGURATION_NODE_ABSENT,
                               u"No node at " + Quoted(xpath) + InConfiguration(*at.Document()));
    return S_OK;
}

HRESULT FindText(const NodeRef& at, std::u16string_view xpath, CComBSTR& text)
{
    CComPtr<IXMLDOMNode> node;
    if (HRESULT hr = FindNode(at, xpath, node); FAILED(hr))
        return hr;
    // get_text overwrites the pointer it is given, so a string still held here would be lost.
    text.Empty();
    return node->get_text(&text);
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string_view Trimmed(std::u16string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Decimal or "0x" hexadecimal with an optional sign, from -2^31 to 2^32 - 1.
HRESULT ParseNumber(std::u16string_view text, LONG& number)
{
    text = Trimmed(text);
    // The sign is noted before it is cut off, since only the magnitude goes to the parser.
    bool negative = !text.empty() && text.front() == u'-';
    if (!text.empty() && (text.front() == u'-' || text.front() == u'+'))
        text.remove_prefix(1);
    constexpr ULONGLONG kLimit = 0xFFFFFFFFull;
    ULONGLONG magnitude = 0;
    switch (platform::ParseNumberText(text, kLimit, magnitude)) {
    case platform::NumberTextStatus::NotANumber:
        return DISP_E_TYPEMISMATCH;
    case platform::NumberTextStatus::TooLarge:
        return DISP_E_OVERFLOW;
    case platform::NumberTextStatus::Ok:
        break;
    }
    // The negative range reaches one further than the positive signed one: -2147483648 has the
    // magnitude 0x80000000 and passes, -2147483649 does not.
    if (negative && magnitude > 0x80000000ull)
        return DISP_E_OVERFLOW;
    // Forms the two's complement in 64 bits. For "-1" it is 0x100000000 - 1 = 0xFFFFFFFF, which is
    // -1 as a LONG; for "-0" the mask brings 0x100000000 back to 0. A positive text above
    // 2147483647 keeps its bits, so "4294967295" also gives -1.
    DWORD bits = static_cast<DWORD>(negative ? (kLimit + 1 - magnitude) & kLimit : magnitude);
    number = static_cast<LONG>(bits);
    return S_OK;
}

std::optional<VARIANT_BOOL> ParseBoolean(std::u16string_view text)
{
    text = Trimmed(text);
    std::u16string lower(text);
    // Only ASCII letters are folded, so the answer does not depend on the locale: " TRUE " is
    // true, while "yes" and an empty text give no value.
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    if (lower == u"true" || lower == u"1")
        return VARIANT_TRUE;
    if (lower == u"false" || lower == u"0")
        return VARIANT_FALSE;
    return std::nullopt;
}

HRESULT NotOfKind(HRESULT result, const NodeRef& at, std::u16string_view xpath, std::u16string_view text,
                  std::u16string_view kind)
{
    return ReportHostError(result, u"The text " + Quoted(text) + u" at " + Quoted(xpath) + InConfiguration(*at.Document()) +
                                       u" is not " + std::u16string(kind));
}

class NodeList;

// The queries of one node, the same on the document and on every selected node.
template <class Interface>
class NodeQueries : public CComObjectRootEx<CComMultiThreadModel>, public Interface {
public:
    // Must be called before the first query, because the queries use the node's document without
    // checking for one. MakeOver does so before it hands the object out.
    void SetNode(NodeRef node) { m_node = std::move(node); }

    HRESULT GetText(BSTR xpath, BSTR* text) override
    {
        if (!text)
            return E_POINTER;
        *text = nullptr;
        return Guarded([&] {
            auto lock = m_node.Document()->Lock();
            CComBSTR found;
            HRESULT hr = FindText(m_node, platform::view(xpath), found);
            if (SUCCEEDED(hr))
                *text = found.Detach();
            return hr;
        });
    }

    HRESULT GetNumber(BSTR xpath, LONG* number) override
    {
        if (!number)
            return E_POINTER;
        return Guarded([&] {
            auto lock = m_node.Document()->Lock();
            CComBSTR found;
            if (HRESULT hr = FindText(m_node, platform::view(xpath), found); FAILED(hr))
                return hr;
            // ParseNumber writes its output only on success, so a text that is no number leaves
            // the caller's value as it was.
            HRESULT hr = ParseNumber(found.view(), *number);
            // Overflow is a failure code too, so it has to be told apart before the general test.
            if (hr == DISP_E_OVERFLOW)
                return NotOfKind(hr, m_node, platform::view(xpath), found.view(), u"a 32-bit number");
            if (FAILED(hr))
                return NotOfKind(hr, m_node, platform::view(xpath), found.view(), u"a number");
            return S_OK;
        });
    }

    HRESULT GetBoolean(BSTR xpath, VARIANT_BOOL* value) override
    {
        if (!value)
            return E_POINTER;
        return Guarded([&] {
            auto lock = m_node.Document()->Lock();
            CComBSTR found;
            if (HRESULT hr = FindText(m_node, platform::view(xpath), found); FAILED(hr))
                return hr;
            auto parsed = ParseBoolean(found.view());
            if (!parsed)
                return NotOfKind(DISP_E_TYPEMISMATCH, m_node, platform::view(xpath), found.view(),
                                 u"a boolean (true, false, 1 or 0)");
            *value = *parsed;
            return S_OK;
        });
    }

    HRESULT SelectNodes(BSTR xpath, IKxConfigurationNodeList** nodes) override;
    HRESULT SelectSingleNode(BSTR xpath, IKxConfiguration** node) override;

protected:
    NodeRef m_node;
};

class ConfigurationNode : public NodeQueries<IKxConfiguration> {
public:
    BEGIN_COM_MAP(ConfigurationNode)
        COM_INTERFACE_ENTRY(IKxConfiguration)
    END_COM_MAP()
};

class ConfigurationOfProduct : public NodeQueries<IKxConfigurationOfProduct> {
public:
    // IKxConfiguration is answered by way of the product interface, so a caller that knows only
    // the general queries can use this object too.
    BEGIN_COM_MAP(ConfigurationOfProduct)
        COM_INTERFACE_ENTRY(IKxConfigurationOfProduct)
        COM_INTERFACE_ENTRY2(IKxConfiguration, IKxConfigurationOfProduct)
    END_COM_MAP()
};

template <class Object, class Interface>
HRESULT MakeOver(NodeRef node, Interface** out)
{
    CComObject<Object>* object = nullptr;
    if (HRESULT hr = CComObject<Object>::CreateInstance(&object); FAILED(hr))
        return hr;
    // CreateInstance gives an object with no references yet. Holding it from here on frees it if a
    // later step throws, and Detach passes this one reference to the caller.
    CComPtr<Interface> held(object);
    object->SetNode(std::move(node));
    *out = held.Detach();
    return S_OK;
}

class NodeList : public CComObjectRootEx<CComMultiThreadModel>, public IKxConfigurationNodeList {
public:
    BEGIN_COM_MAP(NodeList)
        COM_INTERFACE_ENTRY(IKxConfigurationNodeList)
    END_COM_MAP()

    void SetNodes(std::vector<NodeRef> nodes) { m_nodes = std::move(nodes); }

    HRESULT GetCount(LONG* count) override
    {
        if (!count)
            return E_POINTER;
        *count = static_cast<LONG>(m_nodes.size());
        return S_OK;
    }

    HRESULT GetItem(LONG index, IKxConfiguration** node) override
    {
        if (!node)
            return E_POINTER;
        *node = nullptr;
        // Indexes count from zero: in a list of three, 0 to 2 are valid, while 3 and -1 give
        // DISP_E_BADINDEX.
        if (index < 0 || static_cast<std::size_t>(index) >= m_nodes.size())
            return DISP_E_BADINDEX;
        // Each call makes a new object, so asking twice for one index gives two COM objects over
        // the same DOM node.
        return Guarded([&] { return MakeOver<ConfigurationNode>(m_nodes[static_cast<std::size_t>(index)], node); });
    }

private:
    std::vector<NodeRef> m_nodes;
};

template <class Interface>
HRESULT NodeQueries<Interface>::SelectNodes(BSTR xpath, IKxConfigurationNodeList** nodes)
{
    if (!nodes)
        return E_POINTER;
    *nodes = nullptr;
    return Guarded([&] {
        // Declared before the DOM pointers, so that they are released while the lock is still
        // held. The NodeRefs made below lock the document again, which its recursive mutex allows.
        auto lock = m_node.Document()->Lock();
        CComPtr<IXMLDOMNodeList> selected;
        if (HRESULT hr = m_node.Node()->selectNodes(QueryText(platform::view(xpath)), &selected); FAILED(hr))
            return SelectionFailure(hr, m_node, platform::view(xpath));
        LONG length = 0;
        if (HRESULT hr = selected->get_length(&length); FAILED(hr))
            return hr;
        // The nodes are copied out of the DOM's list, so the returned list no longer needs it. A
        // path that matches nothing gives an empty list and S_OK, unlike SelectSingleNode, which
        // reports the absent node.
        std::vector<NodeRef> found;
        found.reserve(static_cast<std::size_t>(length));
        for (LONG i = 0; i < length; ++i) {
            CComPtr<IXMLDOMNode> node;
            // A success without a node would otherwise be returned as success with no list, so it
            // becomes E_UNEXPECTED.
            if (HRESULT hr = selected->get_item(i, &node); FAILED(hr) || !node)
                return FAILED(hr) ? hr : E_UNEXPECTED;
            found.emplace_back(m_node.Document(), node);
        }
        CComObject<NodeList>* list = nullptr;
        if (HRESULT hr = CComObject<NodeList>::CreateInstance(&list); FAILED(hr))
            return hr;
        CComPtr<IKxConfigurationNodeList> held(list);
        list->SetNodes(std::move(found));
        *nodes = held.Detach();
        return S_OK;
    });
}

template <class Interface>
HRESULT NodeQueries<Interface>::SelectSingleNode(BSTR xpath, IKxConfiguration** node)
{
    if (!node)
        return E_POINTER;
    *node = nullptr;
    return Guarded([&] {
        auto lock = m_node.Document()->Lock();
        CComPtr<IXMLDOMNode> found;
        if (HRESULT hr = FindNode(m_node, platform::view(xpath), found); FAILED(hr))
            return hr;
        // The NodeRef takes its own reference, so the node outlives the local pointer.
        return MakeOver<ConfigurationNode>(NodeRef(m_node.Document(), found), node);
    });
}

}  // namespace

HRESULT MakeConfigurationOfProduct(const std::shared_ptr<ConfigurationDocument>& document,
                                   IKxConfigurationOfProduct** configuration)
{
    if (!configuration)
        return E_POINTER;
    *configuration = nullptr;
    // The DOM document is itself a node, so a relative path here starts above the root element,
    // while on a selected node it starts at that node.
    return Guarded([&] { return MakeOver<ConfigurationOfProduct>(NodeRef(document, document->Dom()), configuration); });
}

}  // namespace host
