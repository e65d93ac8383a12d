// The document object (DOMDocument60): creating nodes, loading and saving, properties, and the
// bookkeeping that ties node objects to the libxml2 tree.
#include <libxml/parser.h>

#include <algorithm>
#include <memory>
#include <new>

#include "platform/com.h"
#include "dom.h"

namespace platform::xml {

namespace {

// Keeps one libxml2 tree per COM document object and moves content in and out of it. Text and
// stream input meet in load_bytes, which parses into a separate tree, empties this one and adopts
// the parsed nodes; another document of this implementation is copied node by node instead. The
// create methods make unlinked nodes and hand each to a COM object through create. Nodes leave the
// tree through detach, and discard or forget frees them once no object refers into their subtree.
// Each of these changes to the tree raises the generation counter through changed.
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr ULONG kWriteChunk = 1024 * 1024;

// Returns a borrowed pointer without adding a reference, so the VARIANT must outlive its use. The
// type must match exactly: a string, a by-reference variant or a null object pointer gives null,
// which load and save turn into E_INVALIDARG.
IUnknown* object_in(const VARIANT& v)
{
    if (v.vt == VT_UNKNOWN) return v.punkVal;
    if (v.vt == VT_DISPATCH) return reinterpret_cast<IUnknown*>(v.pdispVal);
    return nullptr;
}

// Asks for IStream first and falls back to ISequentialStream, so an object that answers just one
// of them still works. Null means neither was answered. The object itself must not be null.
CComPtr<ISequentialStream> stream_of(IUnknown* object)
{
    CComPtr<IStream> stream;
    if (SUCCEEDED(object->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream)))) return CComPtr<ISequentialStream>(stream.p);
    CComPtr<ISequentialStream> sequential;
    object->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&sequential));
    return sequential;
}

// The output counts as uninitialised: VariantInit overwrites it without freeing what it held.
HRESULT return_bool(bool flag, VARIANT* out)
{
    VariantInit(out);
    out->vt = VT_BOOL;
    out->boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

}  // namespace

// xmlNewDoc returns null when memory runs out, and a constructor cannot return that, so
// CreateDomDocument checks doc() before it hands the object out.
DomDocument::DomDocument() : doc_(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")))
{
    owner = this;
    node = reinterpret_cast<xmlNodePtr>(doc_);
}

// Node objects hold the document, so none is left: every subtree still allocated is in the tree.
DomDocument::~DomDocument() { xmlFreeDoc(doc_); }

HRESULT DomDocument::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    // Answered without AddRef, so the caller must not release it. The cast matters: NodeCore is a
    // second base class, and its address differs from that of the COM interface.
    if (riid == IID_NodeCore) {
        *ppv = static_cast<NodeCore*>(this);
        return S_OK;
    }
    if (riid == IID_IUnknown || riid == IID_IXMLDOMNode || riid == IID_IXMLDOMDocument || riid == IID_IXMLDOMDocument2) {
        *ppv = static_cast<IXMLDOMDocument2*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG DomDocument::AddRef() { return ++refs_; }

ULONG DomDocument::Release()
{
    // The count is copied to a local because refs_ no longer exists after delete this.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

CComPtr<IXMLDOMNode> DomDocument::object_for(xmlNodePtr n)
{
    if (!n) return nullptr;
    // The document node must be tested before _private: the constructor stores no link there, and
    // the object for that node is this one.
    if (n->type == XML_DOCUMENT_NODE) return CComPtr<IXMLDOMNode>(node_interface());
    if (n->_private) return CComPtr<IXMLDOMNode>(static_cast<NodeCore*>(n->_private)->node_interface());
    return make_node_object(this, n);
}

void DomDocument::forget(xmlNodePtr n)
{
    // The link goes first, or has_objects below would still count the object that is leaving and
    // the subtree would never be freed.
    n->_private = nullptr;
    xmlNodePtr top = n;
    while (top->parent)
        top = top->parent;
    // The subtree is judged from its topmost node. If an object for a detached parent remains
    // while its child's object goes, nothing is freed; when the parent's object goes too, the
    // whole subtree is freed from the top. After that the node passed in is invalid.
    if (top->type == XML_DOCUMENT_NODE || has_objects(top)) return;
    xmlFreeNode(top);
    changed();
}

void DomDocument::detach(xmlNodePtr n)
{
    // Unlinks and moves references to namespaces declared above the node to the document, so
    // that the subtree stays sound when its old ancestors are freed.
    if (xmlDOMWrapRemoveNode(nullptr, doc_, n, 0) != 0) xmlUnlinkNode(n);
    changed();
}

void DomDocument::discard(xmlNodePtr n)
{
    detach(n);
    if (!has_objects(n)) xmlFreeNode(n);
}

// A node of this document comes back as it is, still linked where it was; one from another
// document comes back as an unlinked deep copy that the caller must link or free. A foreign
// document node gives null, like a failed copy.
xmlNodePtr DomDocument::importable(const NodeCore& source)
{
    if (source.owner == this) return source.node;
    if (source.node->type == XML_DOCUMENT_NODE) return nullptr;
    xmlNodePtr copy = xmlDocCopyNode(source.node, doc_, 1);
    if (copy) clear_object_links(copy);
    return copy;
}

void DomDocument::clear()
{
    // Each discard unlinks the current first child, so the loop ends. Subtrees with live objects
    // survive outside the tree until forget frees them.
    while (doc_->children)
        discard(doc_->children);
    changed();
}

HRESULT DomDocument::copy_from(DomDocument& source)
{
    if (&source == this) return S_OK;
    clear();
    for (xmlNodePtr n = source.doc_->children; n; n = n->next) {
        if (!is_exposed(n)) continue;
        xmlNodePtr copy = xmlDocCopyNode(n, doc_, 1);
        if (!copy) return E_OUTOFMEMORY;
        // With an object link left in the copy, object_for would answer with an object that
        // belongs to the source document.
        clear_object_links(copy);
        link_child(node, copy, nullptr);
    }
    lastError_ = {};
    changed();
    return S_OK;
}

// Expects doc_ to be empty and parsed.doc to be set, as load_bytes ensures. The declaration is
// linked first, so that it stands before all other content as an "xml" processing instruction.
void DomDocument::take_content(ParsedDocument& parsed)
{
    if (parsed.declaration) {
        std::string data = declaration_data(*parsed.declaration);
        if (xmlNodePtr pi = xmlNewDocPI(doc_, reinterpret_cast<const xmlChar*>("xml"), xml_chars(data))) link_child(node, pi, nullptr);
    }
    for (xmlNodePtr n = parsed.doc->children; n;) {
        // Read before the node moves, because linking it into this document overwrites its next
        // pointer.
        xmlNodePtr next = n->next;
        if (is_exposed(n)) {
            // Zero means the node was adopted and has left the parsed tree. Otherwise a copy is
            // linked, and the original is freed with the parsed document below.
            if (xmlDOMWrapAdoptNode(nullptr, parsed.doc, n, doc_, nullptr, 0) == 0) {
                link_child(node, n, nullptr);
            } else if (xmlNodePtr copy = xmlDocCopyNode(n, doc_, 1)) {
                link_child(node, copy, nullptr);
            }
        }
        n = next;
    }
    xmlFreeDoc(std::exchange(parsed.doc, nullptr));  // with its DTD, which nothing refers to
    changed();
}

// Parser settings are read here, so changing preserveWhiteSpace or ProhibitDTD affects the next
// load and not the present tree. A parse failure gives S_FALSE, with the details in lastError_.
HRESULT DomDocument::load_bytes(std::string_view bytes, bool fromText)
{
    ParsedDocument parsed = parse_document(bytes, ParseSettings{prohibitDtd_, preserveWhiteSpace_, fromText}, lastError_);
    clear();  // a failed load leaves the document empty, as MSXML does
    if (!parsed.doc) return S_FALSE;
    take_content(parsed);
    return S_OK;
}

HRESULT DomDocument::finish_load(HRESULT hr, VARIANT_BOOL* isSuccessful)
{
    // Compared with S_OK rather than tested by SUCCEEDED, because S_FALSE, the parse failure, is
    // also a success code.
    if (isSuccessful) *isSuccessful = hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
}

// Takes over the unlinked node: it is freed here if no object can be made for it. A null node
// stands for a failed libxml2 allocation in the calling method.
template <class I>
HRESULT DomDocument::create(xmlNodePtr n, I** out)
{
    if (!n) return E_OUTOFMEMORY;
    CComPtr<IXMLDOMNode> object = make_node_object(this, n);
    if (!object) {
        xmlFreeNode(n);
        return E_OUTOFMEMORY;
    }
    return object->QueryInterface(platform::uuid_of<I>(), reinterpret_cast<void**>(out));
}

// An empty document gives S_FALSE and a null element, not an error.
HRESULT DomDocument::get_documentElement(IXMLDOMElement** documentElement)
{
    return return_node_as(this, document_element(doc_), documentElement);
}

HRESULT DomDocument::putref_documentElement(IXMLDOMElement* documentElement)
{
    if (!documentElement) return E_INVALIDARG;
    xmlNodePtr root = document_element(doc_);
    if (!root) return appendChild(documentElement, nullptr);
    // replaceChild works on interface pointers, so the old root needs an object. This reference
    // also keeps the old root valid until the replacement is done.
    CComPtr<IXMLDOMNode> old = object_for(root);
    return replaceChild(documentElement, old, nullptr);
}

HRESULT DomDocument::createElement(BSTR tagName, IXMLDOMElement** element)
{
    if (!element) return E_INVALIDARG;
    *element = nullptr;
    if (faults::Fail("IXMLDOMDocument::createElement")) return E_OUTOFMEMORY;
    std::string name = to_utf8(tagName);
    if (!is_xml_name(name)) return E_FAIL;
    return create(xmlNewDocNode(doc_, nullptr, xml_chars(name), nullptr), element);
}

HRESULT DomDocument::createTextNode(BSTR data, IXMLDOMText** text)
{
    if (!text) return E_INVALIDARG;
    *text = nullptr;
    if (faults::Fail("IXMLDOMDocument::createTextNode")) return E_OUTOFMEMORY;
    std::string content = to_utf8(data);
    return create(xmlNewDocTextLen(doc_, xml_chars(content), static_cast<int>(content.size())), text);
}

HRESULT DomDocument::createComment(BSTR data, IXMLDOMComment** comment)
{
    if (!comment) return E_INVALIDARG;
    *comment = nullptr;
    if (faults::Fail("IXMLDOMDocument::createComment")) return E_OUTOFMEMORY;
    // The temporary UTF-8 string lives until the end of the full expression, so its pointer is
    // valid while libxml2 copies the text.
    return create(xmlNewDocComment(doc_, xml_chars(to_utf8(data))), comment);
}

HRESULT DomDocument::createCDATASection(BSTR data, IXMLDOMCDATASection** cdata)
{
    if (!cdata) return E_INVALIDARG;
    *cdata = nullptr;
    if (faults::Fail("IXMLDOMDocument::createCDATASection")) return E_OUTOFMEMORY;
    std::string content = to_utf8(data);
    return create(xmlNewCDataBlock(doc_, xml_chars(content), static_cast<int>(content.size())), cdata);
}

HRESULT DomDocument::createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi)
{
    if (!pi) return E_INVALIDARG;
    *pi = nullptr;
    if (faults::Fail("IXMLDOMDocument::createProcessingInstruction")) return E_OUTOFMEMORY;
    std::string name = to_utf8(target);
    std::string content = to_utf8(data);
    // The target "xml" is accepted only when its data parses as an XML declaration.
    if (!is_xml_name(name) || (name == "xml" && !parse_declaration(content))) return E_FAIL;
    return create(xmlNewDocPI(doc_, xml_chars(name), xml_chars(content)), pi);
}

HRESULT DomDocument::createAttribute(BSTR name, IXMLDOMAttribute** attribute)
{
    if (!attribute) return E_INVALIDARG;
    *attribute = nullptr;
    if (faults::Fail("IXMLDOMDocument::createAttribute")) return E_OUTOFMEMORY;
    std::string attributeName = to_utf8(name);
    if (!is_xml_name(attributeName)) return E_FAIL;
    // libxml2 attributes begin with the same fields as nodes, which is what allows the cast.
    return create(reinterpret_cast<xmlNodePtr>(xmlNewDocProp(doc_, xml_chars(attributeName), nullptr)), attribute);
}

HRESULT DomDocument::getElementsByTagName(BSTR tagName, IXMLDOMNodeList** resultList)
{
    return node_ops::getElementsByTagName(*this, tagName, resultList);
}

HRESULT DomDocument::load(VARIANT xmlSource, VARIANT_BOOL* isSuccessful)
{
    if (isSuccessful) *isSuccessful = VARIANT_FALSE;
    if (faults::Fail("IXMLDOMDocument::load")) return E_OUTOFMEMORY;
    IUnknown* source = object_in(xmlSource);
    if (!source) return E_INVALIDARG;
    if (NodeCore* core = core_of(source); core && core->node->type == XML_DOCUMENT_NODE) return finish_load(copy_from(*core->owner), isSuccessful);
    CComPtr<ISequentialStream> stream = stream_of(source);
    if (!stream) return E_INVALIDARG;

    std::string bytes;
    const auto chunk = std::make_unique_for_overwrite<char[]>(kReadChunk);  // read into before it is read
    for (;;) {
        ULONG got = 0;
        HRESULT hr = stream->Read(chunk.get(), static_cast<ULONG>(kReadChunk), &got);
        // S_FALSE at the end of a stream is no failure; bytes that came with it are still
        // appended.
        if (FAILED(hr)) {
            lastError_ = load_failure(hr, u"The stream could not be read.");
            clear();
            return hr;
        }
        // A stream that reports more than it was asked for must not make append read past the
        // buffer.
        got = std::min<ULONG>(got, static_cast<ULONG>(kReadChunk));
        bytes.append(chunk.get(), got);
        // Only a zero count ends the input, so short reads are fine. The size is tested after
        // appending, so at most 1073741824 + 65536 = 1073807360 bytes are collected.
        if (got == 0 || bytes.size() > kMaxDocumentBytes) break;  // too large: the parser refuses it
    }
    return finish_load(load_bytes(bytes, false), isSuccessful);
}

HRESULT DomDocument::get_parseError(IXMLDOMParseError** errorObj) { return make_parse_error(lastError_, errorObj); }

HRESULT DomDocument::loadXML(BSTR bstrXML, VARIANT_BOOL* isSuccessful)
{
    if (isSuccessful) *isSuccessful = VARIANT_FALSE;
    if (faults::Fail("IXMLDOMDocument::loadXML")) return E_OUTOFMEMORY;
    return finish_load(load_bytes(to_utf8(bstrXML), true), isSuccessful);
}

HRESULT DomDocument::save(VARIANT destination)
{
    if (faults::Fail("IXMLDOMDocument::save")) return E_OUTOFMEMORY;
    IUnknown* target = object_in(destination);
    if (!target) return E_INVALIDARG;
    // Saving into another document of this implementation copies the tree directly, replacing the
    // target's content without serialising it.
    if (NodeCore* core = core_of(target); core && core->node->type == XML_DOCUMENT_NODE) return core->owner->copy_from(*this);
    CComPtr<ISequentialStream> stream = stream_of(target);
    if (!stream) return E_INVALIDARG;

    std::string bytes;
    if (HRESULT hr = write_document(doc_, false, bytes); FAILED(hr)) return hr;
    std::string_view rest = bytes;
    // Copes with partial writes by advancing only past what was accepted. If each write is
    // accepted whole, 2.5 MiB goes out as 1, 1 and 0.5 MiB.
    while (!rest.empty()) {
        ULONG written = 0;
        HRESULT hr = stream->Write(rest.data(), static_cast<ULONG>(std::min<std::size_t>(rest.size(), kWriteChunk)), &written);
        if (FAILED(hr)) return hr;
        // Without this, a stream that accepts nothing yet reports success would keep the loop
        // running forever.
        if (written == 0) return STG_E_MEDIUMFULL;
        rest.remove_prefix(std::min<std::size_t>(written, rest.size()));
    }
    return S_OK;
}

HRESULT DomDocument::get_preserveWhiteSpace(VARIANT_BOOL* isPreserving)
{
    if (!isPreserving) return E_INVALIDARG;
    *isPreserving = preserveWhiteSpace_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT DomDocument::put_preserveWhiteSpace(VARIANT_BOOL isPreserving)
{
    preserveWhiteSpace_ = isPreserving != VARIANT_FALSE;
    return S_OK;
}

HRESULT DomDocument::setProperty(BSTR name, VARIANT value)
{
    std::u16string_view property = platform::view(name);
    if (property == u"SelectionLanguage") {
        std::string language;
        if (HRESULT hr = variant_text(value, language); FAILED(hr)) return hr;
        // Nothing is stored: XPath is the one language accepted, and getProperty always reports
        // it.
        return language == "XPath" ? S_OK : E_FAIL;
    }
    if (property == u"SelectionNamespaces") {
        std::string text;
        if (HRESULT hr = variant_text(value, text); FAILED(hr)) return hr;
        if (HRESULT hr = parse_selection_namespaces(text, namespaces_); FAILED(hr)) return hr;
        // Stored only after parsing succeeded, so a rejected value does not change the text that
        // getProperty returns.
        selectionNamespacesText_ = to_u16(text);
        return S_OK;
    }
    if (property == u"ProhibitDTD") return variant_bool(value, prohibitDtd_);
    if (property == u"NewParser") return variant_bool(value, newParser_);
    return E_INVALIDARG;
}

HRESULT DomDocument::getProperty(BSTR name, VARIANT* value)
{
    if (!value) return E_INVALIDARG;
    // Done before the name is looked up, so an unknown property leaves an empty VARIANT along with
    // E_INVALIDARG.
    VariantInit(value);
    std::u16string_view property = platform::view(name);
    if (property == u"SelectionLanguage") return return_string_variant("XPath", value);
    if (property == u"SelectionNamespaces") return return_string_variant(to_utf8(selectionNamespacesText_), value);
    if (property == u"ProhibitDTD") return return_bool(prohibitDtd_, value);
    if (property == u"NewParser") return return_bool(newParser_, value);
    return E_INVALIDARG;
}

}  // namespace platform::xml

namespace platform {

HRESULT CreateDomDocument(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (faults::Fail("CreateDomDocument")) return E_OUTOFMEMORY;
    auto* document = new (std::nothrow) xml::DomDocument();
    if (!document) return E_OUTOFMEMORY;
    // The count starts at 0. This holder raises it to 1 and a successful QueryInterface for a COM
    // interface to 2; when the holder goes, the caller's single reference remains. On an error
    // return the holder deletes the document.
    CComPtr<IXMLDOMDocument2> hold(document);
    if (!document->doc()) return E_OUTOFMEMORY;
    return document->QueryInterface(riid, ppv);
}

void RegisterDomClasses() { RegisterBuiltinClass(CLSID_DOMDocument60, CreateDomDocument); }

namespace {
// At load time, while one thread runs: libxml2 wants its initialisation before any use.
[[maybe_unused]] const bool registered = (xmlInitParser(), RegisterDomClasses(), true);
}  // namespace

}  // namespace platform
