#include "document/xmlhelper.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "base/exceptions.h"
#include "platform/com.h"

namespace {

// A null interface pointer that an operation had to use. Like the DOM wrappers' own error it is
// not a std::exception, so the catch-all translation (0x840E0003) takes it.
struct NullInterface {};

template <class T>
T* Use(T* p)
{
    if (!p)
        throw NullInterface{};
    return p;
}

CComBSTR Wide(const CStringA& text) { return CComBSTR(platform::to_wide(text.view())); }
CComBSTR Wide(const CStringW& text) { return CComBSTR(text.view()); }

CComVariant NullVariant()
{
    CComVariant null;
    null.vt = VT_NULL;
    return null;
}

CStringW TextOf(const VARIANT& value) { return value.vt == VT_BSTR ? CStringW(platform::view(value.bstrVal)) : CStringW(); }

}  // namespace

template <class Body>
HRESULT CXmlHelper::Guarded(Body&& body) noexcept
{
    return GuardedCall(m_log, std::forward<Body>(body));
}

void CXmlHelper::EnsureDocument()
{
    if (m_document)
        return;
    CComPtr<IXMLDOMDocument2> document;
    ThrowCoCreateIfFailed(
        CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument2, reinterpret_cast<void**>(&document)),
        CLSID_DOMDocument60);
    m_document = document;
}

// ---------------------------------------------------------------------------------------------
// The document

void CXmlHelper::EnsureEmptyDocument()
{
    m_root.Release();
    EnsureDocument();
    // A document holds one declaration and one root: a reused document starts empty again.
    for (CComPtr<IXMLDOMNode> child; m_document->get_firstChild(&child) == S_OK && child; child.Release())
        ThrowIfFailed(m_document->removeChild(child, nullptr));
}

HRESULT CXmlHelper::EmptyDocument(IXMLDOMDocument2** document)
{
    if (!document)
        return E_POINTER;
    *document = nullptr;
    return Guarded([&]() -> HRESULT {
        EnsureEmptyDocument();
        *document = CComPtr<IXMLDOMDocument2>(m_document).Detach();
        return S_OK;
    });
}

HRESULT CXmlHelper::CreateDocument(const CStringA& rootName, const CStringA& declaration)
{
    return Guarded([&]() -> HRESULT {
        EnsureEmptyDocument();

        CComPtr<IXMLDOMProcessingInstruction> instruction;
        const HRESULT made = m_document->createProcessingInstruction(CComBSTR(u"xml"), Wide(declaration), &instruction);
        ThrowIfFailed(made == E_OUTOFMEMORY ? made : S_OK);  // a document without its declaration is no answer
        if (SUCCEEDED(made) && instruction)
            m_document->insertBefore(instruction, NullVariant(), nullptr);  // its failure is not reported

        CComPtr<IXMLDOMElement> root;
        ThrowIfFailed(m_document->createElement(Wide(rootName), &root));
        m_root = root;
        ThrowIfFailed(m_document->appendChild(Use(root.p), nullptr));
        return S_OK;
    });
}

HRESULT CXmlHelper::Load(IStream* stream)
{
    if (!stream)
        return E_POINTER;
    return Guarded([&]() -> HRESULT {
        m_root.Release();
        EnsureDocument();
        LARGE_INTEGER start{};
        stream->Seek(start, STREAM_SEEK_SET, nullptr);
        VARIANT_BOOL loaded = VARIANT_FALSE;
        const HRESULT hr = m_document->load(CComVariant(static_cast<IUnknown*>(stream)), &loaded);
        if (hr != S_OK || loaded != VARIANT_TRUE)
            return E_FAIL;  // the document stays, without root
        CComPtr<IXMLDOMElement> root;
        ThrowIfFailed(m_document->get_documentElement(&root));
        m_root = root;
        return S_OK;
    });
}

HRESULT CXmlHelper::SaveToStream(IStream* stream)
{
    if (!stream)
        return E_POINTER;
    return Guarded([&]() -> HRESULT {
        if (!m_document)
            return E_FAIL;
        return SUCCEEDED(m_document->save(CComVariant(static_cast<IUnknown*>(stream)))) ? S_OK : E_FAIL;
    });
}

HRESULT CXmlHelper::GetDocumentElement(IXMLDOMElement** element)
{
    if (!element)
        return E_POINTER;
    *element = nullptr;
    if (!m_document || !m_root)
        return E_FAIL;
    const HRESULT hr = m_document->get_documentElement(element);
    return FAILED(hr) ? hr : S_OK;
}

// ---------------------------------------------------------------------------------------------
// Walking and selecting

HRESULT CXmlHelper::GetFirstChild(IXMLDOMNode* node, IXMLDOMNode** child)
{
    if (!node || !child)
        return E_POINTER;
    *child = nullptr;
    return node->get_firstChild(child);
}

HRESULT CXmlHelper::GetNextSibling(IXMLDOMNode* node, IXMLDOMNode** sibling)
{
    if (!node || !sibling)
        return E_POINTER;
    *sibling = nullptr;
    return node->get_nextSibling(sibling);
}

HRESULT CXmlHelper::GetChildNodes(IXMLDOMNode* node, IXMLDOMNodeList** children)
{
    if (!node || !children)
        return E_POINTER;
    *children = nullptr;
    return Guarded([&]() -> HRESULT {
        if (!m_document)
            return E_FAIL;
        ThrowIfFailed(node->get_childNodes(children));
        return *children ? S_OK : E_INVALIDARG;
    });
}

HRESULT CXmlHelper::SelectSingleNode(const OLECHAR* xpath, IXMLDOMNode** node) { return SelectOne(CComBSTR(xpath), node); }
HRESULT CXmlHelper::SelectSingleNode(const CStringW& xpath, IXMLDOMNode** node) { return SelectOne(Wide(xpath), node); }

HRESULT CXmlHelper::SelectOne(const CComBSTR& xpath, IXMLDOMNode** node)
{
    if (!node)
        return E_POINTER;
    *node = nullptr;
    return Guarded([&]() -> HRESULT {
        if (!m_document)
            return E_FAIL;
        ThrowIfFailed(Use(m_root.p)->selectSingleNode(xpath, node));
        return *node ? S_OK : E_INVALIDARG;
    });
}

HRESULT CXmlHelper::SelectNodes(const CStringA& xpath, IXMLDOMNodeList** nodes) { return SelectAll(Wide(xpath), nodes); }
HRESULT CXmlHelper::SelectNodes(const CStringW& xpath, IXMLDOMNodeList** nodes) { return SelectAll(Wide(xpath), nodes); }

HRESULT CXmlHelper::SelectAll(const CComBSTR& xpath, IXMLDOMNodeList** nodes)
{
    if (!nodes)
        return E_POINTER;
    *nodes = nullptr;
    return Guarded([&]() -> HRESULT {
        if (!m_document)
            return E_FAIL;
        ThrowIfFailed(Use(m_root.p)->selectNodes(xpath, nodes));
        return *nodes ? S_OK : E_INVALIDARG;
    });
}

// ---------------------------------------------------------------------------------------------
// Building

HRESULT CXmlHelper::CreateElement(const OLECHAR* name, IXMLDOMElement** element) { return NewElement(CComBSTR(name), element); }
HRESULT CXmlHelper::CreateElement(const CStringA& name, IXMLDOMElement** element) { return NewElement(Wide(name), element); }
HRESULT CXmlHelper::CreateElement(const CStringW& name, IXMLDOMElement** element) { return NewElement(Wide(name), element); }

HRESULT CXmlHelper::NewElement(const CComBSTR& name, IXMLDOMElement** element)
{
    if (!element)
        return E_POINTER;
    *element = nullptr;
    return Guarded([&]() -> HRESULT {
        if (!m_document)
            return E_FAIL;
        ThrowIfFailed(m_document->createElement(name, element));
        return *element ? S_OK : E_INVALIDARG;
    });
}

HRESULT CXmlHelper::AppendChild(IXMLDOMNode* parent, IXMLDOMNode* child)
{
    return Guarded([&]() -> HRESULT {
        if (!m_document)
            return E_FAIL;
        IXMLDOMNode* target = parent ? parent : m_document.p;
        ThrowIfFailed(target->appendChild(child, nullptr));
        return S_OK;
    });
}

HRESULT CXmlHelper::SetAttribute(const OLECHAR* name, const OLECHAR* value, IXMLDOMElement* element)
{
    return PutAttribute(CComBSTR(name), CComBSTR(value), element);
}

HRESULT CXmlHelper::SetAttribute(const CStringA& name, const CStringA& value, IXMLDOMElement* element)
{
    return PutAttribute(Wide(name), Wide(value), element);
}

HRESULT CXmlHelper::SetAttribute(const CStringW& name, const CStringW& value, IXMLDOMElement* element)
{
    return PutAttribute(Wide(name), Wide(value), element);
}

HRESULT CXmlHelper::PutAttribute(const CComBSTR& name, const CComBSTR& value, IXMLDOMElement* element)
{
    return Guarded([&]() -> HRESULT {
        if (!m_document)
            return E_FAIL;
        CComVariant text;
        text.vt = VT_BSTR;
        text.bstrVal = CComBSTR(value).Detach();  // the copy throws when it cannot be made
        ThrowIfFailed(Use(element)->setAttribute(name, text));
        return S_OK;
    });
}

// ---------------------------------------------------------------------------------------------
// Attributes and values

HRESULT CXmlHelper::GetAttributeNode(IXMLDOMNode* node, const OLECHAR* name, IXMLDOMNode** attribute)
{
    if (!attribute)
        return E_POINTER;
    *attribute = nullptr;
    return Guarded([&]() -> HRESULT {
        if (!m_document)
            return E_FAIL;
        CComPtr<IXMLDOMNamedNodeMap> attributes;
        ThrowIfFailed(Use(node)->get_attributes(&attributes));
        ThrowIfFailed(Use(attributes.p)->getNamedItem(CComBSTR(name), attribute));
        return *attribute ? S_OK : E_INVALIDARG;
    });
}

HRESULT CXmlHelper::GetAttributeNode(IXMLDOMNode* node, const CStringA& name, IXMLDOMNode** attribute)
{
    if (!attribute)
        return E_POINTER;
    *attribute = nullptr;
    return Guarded([&]() -> HRESULT {
        if (!m_document)
            return E_FAIL;
        CComPtr<IXMLDOMNamedNodeMap> attributes;
        if (!node || FAILED(node->get_attributes(&attributes)) || !attributes)
            return XmlHelperError::AttributesUnreadable;
        if (FAILED(attributes->getNamedItem(Wide(name), attribute)))
            return XmlHelperError::AttributesUnreadable;
        return *attribute ? S_OK : E_INVALIDARG;
    });
}

HRESULT CXmlHelper::GetAttributeValue(IXMLDOMNode* node, const CStringW& name, CStringW& value)
{
    if (!node)
        return E_POINTER;
    return Guarded([&]() -> HRESULT {
        if (!m_document)
            return E_FAIL;
        CComPtr<IXMLDOMNamedNodeMap> attributes;
        ThrowIfFailed(node->get_attributes(&attributes));
        CComPtr<IXMLDOMNode> attribute;
        ThrowIfFailed(Use(attributes.p)->getNamedItem(Wide(name), &attribute));
        if (!attribute)
            return E_INVALIDARG;
        ThrowIfFailed(GetNodeValue(attribute, value));
        return S_OK;
    });
}

HRESULT CXmlHelper::PutTypedValue(IXMLDOMNode* node, const CComBSTR& text)
{
    CComVariant value;
    value.vt = VT_BSTR;
    value.bstrVal = CComBSTR(text).Detach();  // the copy throws when it cannot be made
    return node->put_nodeTypedValue(value);
}

HRESULT CXmlHelper::SetNodeValue(IXMLDOMNode* node, const OLECHAR* text)
{
    if (!node)
        return E_POINTER;
    return Guarded([&]() -> HRESULT {
        const HRESULT hr = PutTypedValue(node, CComBSTR(text));
        return FAILED(hr) ? hr : S_OK;
    });
}

HRESULT CXmlHelper::SetNodeValue(IXMLDOMNode* node, const CStringA& text)
{
    if (!node)
        return E_POINTER;
    return Guarded([&]() -> HRESULT { return SUCCEEDED(PutTypedValue(node, Wide(text))) ? S_OK : E_FAIL; });
}

HRESULT CXmlHelper::SetNodeValue(IXMLDOMNode* node, const CStringW& text)
{
    if (!node)
        return E_POINTER;
    return Guarded([&]() -> HRESULT { return SUCCEEDED(PutTypedValue(node, Wide(text))) ? S_OK : E_FAIL; });
}

HRESULT CXmlHelper::GetNodeValue(IXMLDOMNode* node, CStringW& text)
{
    if (!node)
        return E_POINTER;
    return Guarded([&]() -> HRESULT {
        if (!m_document)
            return E_FAIL;
        CComVariant value;
        ThrowIfFailed(node->get_nodeValue(&value));
        text = TextOf(value);
        return S_OK;
    });
}

HRESULT CXmlHelper::GetNodeValue(IXMLDOMNode* node, CStringA& text)
{
    CStringW wide;
    const HRESULT hr = GetNodeValue(node, wide);
    if (SUCCEEDED(hr))
        text = CStringA(wide);
    return hr;
}

// ---------------------------------------------------------------------------------------------
// Text nodes and indentation

HRESULT CXmlHelper::IsTextNode(IXMLDOMNode* node, bool* isText)
{
    if (!node || !isText)
        return E_POINTER;
    return Guarded([&]() -> HRESULT {
        DOMNodeType type = NODE_INVALID;
        ThrowIfFailed(node->get_nodeType(&type));
        *isText = type == NODE_TEXT;
        return S_OK;
    });
}

HRESULT CXmlHelper::InsertTextBefore(IXMLDOMNode* parent, IXMLDOMNode* reference, BSTR text)
{
    CComBSTR owned;
    owned.Attach(text);
    if (!parent)
        return E_POINTER;
    return Guarded([&]() -> HRESULT {
        CComPtr<IXMLDOMText> node;
        ThrowIfFailed(Use(m_document.p)->createTextNode(owned, &node));
        const CComVariant before = reference ? CComVariant(static_cast<IUnknown*>(reference)) : NullVariant();
        return SUCCEEDED(parent->insertBefore(node, before, nullptr)) ? S_OK : E_FAIL;
    });
}

// Node arguments hold no reference of their own here, so there is nothing more to drop.
HRESULT CXmlHelper::FreeNode(IXMLDOMNode* node) { return node ? S_OK : E_FAIL; }
HRESULT CXmlHelper::FreeNode(IXMLDOMElement* element) { return element ? S_OK : E_FAIL; }

BSTR CXmlHelper::MakeIndent(int level)
{
    std::u16string indent = u"\n";
    if (level > 0)
        indent.append(2 * static_cast<std::size_t>(level), u' ');
    return platform::alloc_bstr(indent);
}

HRESULT CXmlHelper::IndentNode(IXMLDOMNode* node, int depth)
{
    if (!node)
        return E_POINTER;
    return Guarded([&]() -> HRESULT {
        CComPtr<IXMLDOMNodeList> children;
        ThrowIfFailed(GetChildNodes(node, &children));
        LONG length = 0;
        ThrowIfFailed(children->get_length(&length));
        bool lastWasText = false;
        for (LONG i = 0; i < length; ++i) {
            // The list is live: by now a text node stands before each earlier child.
            CComPtr<IXMLDOMNode> child;
            children->get_item(static_cast<LONG>(std::min<LONGLONG>(2LL * i, LONG_MAX)), &child);
            bool isText = false;
            ThrowIfFailed(IsTextNode(child, &isText));
            lastWasText = isText;
            if (!isText) {
                ThrowIfFailed(InsertTextBefore(node, child, MakeIndent(depth)));
                ThrowIfFailed(IndentNode(child, depth + 1));
            }
        }
        if (length > 0 && !lastWasText)
            ThrowIfFailed(InsertTextBefore(node, nullptr, MakeIndent(depth - 1)));  // the closing tag lines up
        return S_OK;
    });
}

// ---------------------------------------------------------------------------------------------
// Find or create by path

CComPtr<IXMLDOMNode> CXmlHelper::GetFirstChildNode(IXMLDOMNode* node)
{
    CComPtr<IXMLDOMNode> child;
    if (GetFirstChild(node, &child) != S_OK)
        return nullptr;
    return child;
}

CStringW CXmlHelper::GetNodeName(IXMLDOMNode* node)
{
    CComBSTR name;
    if (FAILED(node->get_nodeName(&name)))
        return CStringW();
    return CStringW(name.view());
}

CStringW CXmlHelper::TakeFirstPathStep(CStringW& path)
{
    const int slash = path.Find(u'/');
    if (slash < 0)
        return std::exchange(path, CStringW());
    CStringW step = path.Left(slash);
    path = path.Mid(slash + 1);
    return step;
}

// Follows the path's steps down from the root's children, as deep as they match. On return
// `path` holds the steps not found and `deepest` the last match (null when none matched).
bool CXmlHelper::FindPath(IXMLDOMNode* root, CStringW& path, CComPtr<IXMLDOMNode>& deepest)
{
    CComPtr<IXMLDOMNode> candidate = GetFirstChildNode(root);
    for (;;) {
        CStringW step = TakeFirstPathStep(path);
        CComPtr<IXMLDOMNode> match;
        for (CComPtr<IXMLDOMNode> sibling = candidate; sibling;) {
            if (GetNodeName(sibling) == step) {
                match = sibling;
                break;
            }
            CComPtr<IXMLDOMNode> next;
            if (GetNextSibling(sibling, &next) != S_OK)
                break;
            sibling = next;
        }
        if (!match) {
            path = path.IsEmpty() ? step : step + u"/" + path;
            return false;
        }
        deepest = match;
        if (path.IsEmpty())
            return true;
        candidate = GetFirstChildNode(match);
    }
}

HRESULT CXmlHelper::AddPath(IXMLDOMNode* parent, CStringW path, IXMLDOMNode** node)
{
    CComPtr<IXMLDOMNode> current(parent);
    do {
        const CStringW step = TakeFirstPathStep(path);
        CComPtr<IXMLDOMElement> element;
        if (CreateElement(step, &element) != S_OK || AppendChild(current, element) != S_OK)
            return E_FAIL;
        current = element.p;
    } while (!path.IsEmpty());
    *node = current.Detach();
    return S_OK;
}

HRESULT CXmlHelper::InsertNodeAtPath(IXMLDOMNode* root, const CStringW& prefix, const CStringW& path, IXMLDOMNode** node)
{
    if (!root || !node)
        return E_POINTER;
    *node = nullptr;
    return Guarded([&]() -> HRESULT {
        CStringW rest = prefix.IsEmpty() ? path : prefix + u"/" + path;
        CComPtr<IXMLDOMNode> deepest;
        if (FindPath(root, rest, deepest)) {
            *node = deepest.Detach();
            return S_OK;
        }
        return AddPath(deepest ? deepest.p : root, rest, node);
    });
}
