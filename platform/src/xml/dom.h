// Inside the DOM: the link between COM node objects and libxml2 nodes, and the pieces the
// document, the node objects, the parser, the serializer and the XPath selection share.
//
// Ownership: a DomDocument owns one libxml2 document for its whole life. Every node object holds a
// reference on its DomDocument and is found from its node through xmlNode::_private, so a node has
// one object at most. A subtree taken out of the tree is freed at once when no object refers into
// it, otherwise when the last such object goes.
#pragma once

#include <libxml/tree.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/comptr.h"
#include "platform/faults.h"
#include "platform/msxml.h"

namespace platform::xml {

class DomDocument;

// ---- text ----------------------------------------------------------------------------------

inline const xmlChar* xml_chars(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }
inline std::string_view chars(const xmlChar* s) { return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view(); }

std::u16string to_u16(std::string_view utf8);
inline std::u16string to_u16(const xmlChar* utf8) { return to_u16(chars(utf8)); }
std::string to_utf8(std::u16string_view text);
inline std::string to_utf8(BSTR text) { return to_utf8(platform::view(text)); }

HRESULT return_text(std::u16string_view text, BSTR* out);
inline HRESULT return_text(std::string_view utf8, BSTR* out) { return return_text(to_u16(utf8), out); }
HRESULT return_string_variant(std::string_view utf8, VARIANT* out);
// The text of a VARIANT: a string, or an integer in decimal (DISP_E_TYPEMISMATCH for other kinds).
HRESULT variant_text(const VARIANT& value, std::string& utf8);
// A VARIANT_BOOL or an integer, as a flag.
HRESULT variant_bool(const VARIANT& value, bool& flag);
// Every character of the text may stand in an XML 1.0 document.
bool is_xml_text(std::string_view utf8);
bool is_xml_name(const std::string& utf8);
inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The XML declaration, in the form the data of the "xml" processing instruction holds it.
struct Declaration {
    std::string version;
    std::string encoding;    // empty: not given
    std::string standalone;  // "yes", "no", or empty: not given
};
std::optional<Declaration> parse_declaration(std::string_view data);
// version="1.0" encoding="UTF-8" standalone="yes", each part only when given.
std::string declaration_data(const Declaration& declaration, bool withEncoding = true);

// ---- tree helpers -------------------------------------------------------------------------

DOMNodeType node_type(xmlNodePtr node);
// A node kind the DOM shows (libxml2's DTD, entity and namespace nodes stay hidden).
bool is_exposed(xmlNodePtr node);
bool is_declaration(xmlNodePtr node);  // the "xml" processing instruction
std::string qualified_name(xmlNodePtr node);
// get_text: for elements and documents the text of all descendant text and CDATA nodes.
std::string text_of(xmlNodePtr node);
xmlNodePtr exposed_from(xmlNodePtr node);  // node or the first exposed sibling after it
xmlNodePtr first_child(xmlNodePtr node);
xmlNodePtr next_sibling(xmlNodePtr node);
xmlNodePtr document_element(xmlDocPtr doc);
xmlAttrPtr find_attribute(xmlNodePtr element, const std::string& name);
// Links a node that has no parent as a child of parent, before `before` (null: last). Never
// merges text nodes, unlike libxml2's own functions, so node objects stay valid.
void link_child(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before);
// Links an attribute that has no element into the element's list, before `before` (null: last).
void link_attribute(xmlNodePtr element, xmlAttrPtr attribute, xmlAttrPtr before);
// Any node of the subtree (its attributes included) with a COM object.
bool has_objects(xmlNodePtr top);
// Copies carry no object links of their originals.
void clear_object_links(xmlNodePtr top);
// Visits the node and every descendant, attributes and their children included, in document order.
template <class F>
void for_each_in_subtree(xmlNodePtr top, F&& visit);
template <class P>
xmlNodePtr find_in_subtree(xmlNodePtr top, P&& matches);

// ---- parsing ------------------------------------------------------------------------------

struct ParseError {
    LONG errorCode = 0;
    std::u16string reason;
    std::u16string srcText;
    LONG line = 0;
    LONG linepos = 0;
    LONG filepos = 0;
};

struct ParseSettings {
    bool prohibitDtd = true;
    bool preserveWhiteSpace = false;
    bool fromText = false;  // UTF-8 converted from UTF-16: the declared encoding is ignored
};

struct ParsedDocument {
    xmlDocPtr doc = nullptr;                 // owned by the caller; null on failure
    std::optional<Declaration> declaration;  // the document's XML declaration, if it had one
};

// Larger documents are refused rather than read into memory.
constexpr std::size_t kMaxDocumentBytes = std::size_t{1} << 30;

ParsedDocument parse_document(std::string_view bytes, const ParseSettings& settings, ParseError& error);
ParseError load_failure(HRESULT hr, std::u16string reason);

// ---- serialisation ------------------------------------------------------------------------

// The whole document. asText: UTF-8 for get_xml, without the encoding in the declaration;
// otherwise the bytes of the file in the encoding that the declaration names.
HRESULT write_document(xmlDocPtr doc, bool asText, std::string& bytes);
// The markup of one node, UTF-8.
std::string node_markup(xmlNodePtr node);

// ---- XPath --------------------------------------------------------------------------------

using Namespaces = std::vector<std::pair<std::string, std::string>>;  // prefix, URI
HRESULT parse_selection_namespaces(std::string_view text, Namespaces& namespaces);
HRESULT select_nodes(xmlNodePtr context, const std::string& query, const Namespaces& namespaces,
                     std::vector<xmlNodePtr>& nodes);

// ---- objects ------------------------------------------------------------------------------

// What every node object shares: its document and its libxml2 node.
struct NodeCore {
    DomDocument* owner = nullptr;
    xmlNodePtr node = nullptr;

    virtual IXMLDOMNode* node_interface() = 0;

protected:
    ~NodeCore() = default;
};

// Our node object behind an interface pointer; null for objects of any other implementation.
NodeCore* core_of(IUnknown* object);
KX_DEFINE_GUID(IID_NodeCore, "6F0C3B52-4D1A-4E7B-9A57-2C1E9B0D7A31");  // answered without a reference

// The operations of IXMLDOMNode, shared by every kind of node object.
namespace node_ops {
HRESULT get_nodeName(NodeCore& self, BSTR* name);
HRESULT get_nodeValue(NodeCore& self, VARIANT* value);
HRESULT put_nodeValue(NodeCore& self, const VARIANT& value);
HRESULT get_nodeType(NodeCore& self, DOMNodeType* type);
HRESULT get_parentNode(NodeCore& self, IXMLDOMNode** parent);
HRESULT get_childNodes(NodeCore& self, IXMLDOMNodeList** children);
HRESULT get_firstChild(NodeCore& self, IXMLDOMNode** child);
HRESULT get_lastChild(NodeCore& self, IXMLDOMNode** child);
HRESULT get_previousSibling(NodeCore& self, IXMLDOMNode** sibling);
HRESULT get_nextSibling(NodeCore& self, IXMLDOMNode** sibling);
HRESULT get_attributes(NodeCore& self, IXMLDOMNamedNodeMap** attributes);
HRESULT insertBefore(NodeCore& self, IXMLDOMNode* newChild, const VARIANT& refChild, IXMLDOMNode** outNewChild);
HRESULT replaceChild(NodeCore& self, IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** outOldChild);
HRESULT removeChild(NodeCore& self, IXMLDOMNode* child, IXMLDOMNode** oldChild);
HRESULT appendChild(NodeCore& self, IXMLDOMNode* newChild, IXMLDOMNode** outNewChild);
HRESULT hasChildNodes(NodeCore& self, VARIANT_BOOL* hasChildren);
HRESULT get_ownerDocument(NodeCore& self, IXMLDOMDocument** document);
HRESULT cloneNode(NodeCore& self, VARIANT_BOOL deep, IXMLDOMNode** clone);
HRESULT get_nodeTypeString(NodeCore& self, BSTR* type);
HRESULT get_text(NodeCore& self, BSTR* text);
HRESULT put_text(NodeCore& self, BSTR text);
HRESULT get_nodeTypedValue(NodeCore& self, VARIANT* value);
HRESULT put_nodeTypedValue(NodeCore& self, const VARIANT& value);
HRESULT get_xml(NodeCore& self, BSTR* xml);
HRESULT selectNodes(NodeCore& self, BSTR query, IXMLDOMNodeList** result);
HRESULT selectSingleNode(NodeCore& self, BSTR query, IXMLDOMNode** result);
HRESULT get_namespaceURI(NodeCore& self, BSTR* uri);
HRESULT get_prefix(NodeCore& self, BSTR* prefix);
HRESULT get_baseName(NodeCore& self, BSTR* name);
HRESULT getElementsByTagName(NodeCore& self, BSTR name, IXMLDOMNodeList** result);
}  // namespace node_ops

// IXMLDOMNode (and the interface I derived from it) over NodeCore.
template <class I>
class NodeMethods : public I, public NodeCore {
public:
    IXMLDOMNode* node_interface() override { return this; }

    HRESULT get_nodeName(BSTR* name) override { return node_ops::get_nodeName(*this, name); }
    HRESULT get_nodeValue(VARIANT* value) override { return node_ops::get_nodeValue(*this, value); }
    HRESULT put_nodeValue(VARIANT value) override { return node_ops::put_nodeValue(*this, value); }
    HRESULT get_nodeType(DOMNodeType* type) override { return node_ops::get_nodeType(*this, type); }
    HRESULT get_parentNode(IXMLDOMNode** parent) override { return node_ops::get_parentNode(*this, parent); }
    HRESULT get_childNodes(IXMLDOMNodeList** children) override { return node_ops::get_childNodes(*this, children); }
    HRESULT get_firstChild(IXMLDOMNode** child) override { return node_ops::get_firstChild(*this, child); }
    HRESULT get_lastChild(IXMLDOMNode** child) override { return node_ops::get_lastChild(*this, child); }
    HRESULT get_previousSibling(IXMLDOMNode** sibling) override { return node_ops::get_previousSibling(*this, sibling); }
    HRESULT get_nextSibling(IXMLDOMNode** sibling) override { return node_ops::get_nextSibling(*this, sibling); }
    HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) override { return node_ops::get_attributes(*this, attributes); }
    HRESULT insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** outNewChild) override
    {
        return node_ops::insertBefore(*this, newChild, refChild, outNewChild);
    }
    HRESULT replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** outOldChild) override
    {
        return node_ops::replaceChild(*this, newChild, oldChild, outOldChild);
    }
    HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** oldChild) override { return node_ops::removeChild(*this, child, oldChild); }
    HRESULT appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) override
    {
        return node_ops::appendChild(*this, newChild, outNewChild);
    }
    HRESULT hasChildNodes(VARIANT_BOOL* hasChildren) override { return node_ops::hasChildNodes(*this, hasChildren); }
    HRESULT get_ownerDocument(IXMLDOMDocument** document) override { return node_ops::get_ownerDocument(*this, document); }
    HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) override { return node_ops::cloneNode(*this, deep, clone); }
    HRESULT get_nodeTypeString(BSTR* type) override { return node_ops::get_nodeTypeString(*this, type); }
    HRESULT get_text(BSTR* text) override { return node_ops::get_text(*this, text); }
    HRESULT put_text(BSTR text) override { return node_ops::put_text(*this, text); }
    HRESULT get_nodeTypedValue(VARIANT* value) override { return node_ops::get_nodeTypedValue(*this, value); }
    HRESULT put_nodeTypedValue(VARIANT value) override { return node_ops::put_nodeTypedValue(*this, value); }
    HRESULT get_xml(BSTR* xml) override { return node_ops::get_xml(*this, xml); }
    HRESULT selectNodes(BSTR query, IXMLDOMNodeList** result) override { return node_ops::selectNodes(*this, query, result); }
    HRESULT selectSingleNode(BSTR query, IXMLDOMNode** result) override { return node_ops::selectSingleNode(*this, query, result); }
    HRESULT get_namespaceURI(BSTR* uri) override { return node_ops::get_namespaceURI(*this, uri); }
    HRESULT get_prefix(BSTR* prefix) override { return node_ops::get_prefix(*this, prefix); }
    HRESULT get_baseName(BSTR* name) override { return node_ops::get_baseName(*this, name); }

protected:
    ~NodeMethods() = default;
};

// A reference-counted object answering IUnknown and the interfaces Is (each derived from the
// first, so that one pointer serves them all).
template <class First, class... Is>
class SimpleObject : public First {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == platform::uuid_of<First>() || ((riid == platform::uuid_of<Is>()) || ...)) {
            *ppv = static_cast<First*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~SimpleObject() = default;

private:
    std::atomic<ULONG> refs_{0};
};

// The document object: IXMLDOMDocument2 and the owner of the libxml2 tree.
class DomDocument final : public NodeMethods<IXMLDOMDocument2> {
public:
    DomDocument();
    DomDocument(const DomDocument&) = delete;
    DomDocument& operator=(const DomDocument&) = delete;

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IXMLDOMDocument
    HRESULT get_documentElement(IXMLDOMElement** documentElement) override;
    HRESULT putref_documentElement(IXMLDOMElement* documentElement) override;
    HRESULT createElement(BSTR tagName, IXMLDOMElement** element) override;
    HRESULT createTextNode(BSTR data, IXMLDOMText** text) override;
    HRESULT createComment(BSTR data, IXMLDOMComment** comment) override;
    HRESULT createCDATASection(BSTR data, IXMLDOMCDATASection** cdata) override;
    HRESULT createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) override;
    HRESULT createAttribute(BSTR name, IXMLDOMAttribute** attribute) override;
    HRESULT getElementsByTagName(BSTR tagName, IXMLDOMNodeList** resultList) override;
    HRESULT load(VARIANT xmlSource, VARIANT_BOOL* isSuccessful) override;
    HRESULT get_parseError(IXMLDOMParseError** errorObj) override;
    HRESULT loadXML(BSTR bstrXML, VARIANT_BOOL* isSuccessful) override;
    HRESULT save(VARIANT destination) override;
    HRESULT get_preserveWhiteSpace(VARIANT_BOOL* isPreserving) override;
    HRESULT put_preserveWhiteSpace(VARIANT_BOOL isPreserving) override;

    // IXMLDOMDocument2
    HRESULT setProperty(BSTR name, VARIANT value) override;
    HRESULT getProperty(BSTR name, VARIANT* value) override;

    // For the node objects.
    xmlDocPtr doc() const { return doc_; }
    // The one object of a node of this document, made on first use; the document itself for the
    // document node.
    CComPtr<IXMLDOMNode> object_for(xmlNodePtr node);
    // A node object goes: frees its subtree when that is out of the tree and nothing else refers to it.
    void forget(xmlNodePtr node);
    // Takes a node (or attribute) out of the tree; it stays valid while objects refer into it.
    void detach(xmlNodePtr node);
    // Takes a node out of the tree and frees it unless objects refer into it.
    void discard(xmlNodePtr node);
    // A node of this document that can go into it: the node itself, or a copy of a node of another
    // document. Null when out of memory.
    xmlNodePtr importable(const NodeCore& source);
    // Counts changes of the tree, so that live lists know when what they remember is stale.
    std::uint64_t generation() const { return generation_; }
    void changed() { ++generation_; }
    const Namespaces& selection_namespaces() const { return namespaces_; }
    // Replaces the whole content by a copy of another document's.
    HRESULT copy_from(DomDocument& source);

private:
    ~DomDocument();
    HRESULT load_bytes(std::string_view bytes, bool fromText);
    HRESULT finish_load(HRESULT hr, VARIANT_BOOL* isSuccessful);
    void clear();
    void take_content(ParsedDocument& parsed);
    template <class I>
    HRESULT create(xmlNodePtr node, I** out);

    std::atomic<ULONG> refs_{0};
    xmlDocPtr doc_;
    bool preserveWhiteSpace_ = false;
    bool prohibitDtd_ = true;
    bool newParser_ = false;
    std::u16string selectionNamespacesText_;
    Namespaces namespaces_;
    ParseError lastError_;
    std::uint64_t generation_ = 0;
};

// ---- shared by the node objects, the lists and the document --------------------------------

// The node's object into *out: S_OK, or S_FALSE and null for no node.
HRESULT return_node(DomDocument* owner, xmlNodePtr node, IXMLDOMNode** out);
template <class I>
HRESULT return_node_as(DomDocument* owner, xmlNodePtr node, I** out);
// A new object for a node that has none yet; null for node kinds the DOM does not show.
CComPtr<IXMLDOMNode> make_node_object(DomDocument* owner, xmlNodePtr node);
HRESULT make_child_list(NodeCore& parent, IXMLDOMNodeList** out);
HRESULT make_static_list(DomDocument* owner, const std::vector<xmlNodePtr>& nodes, IXMLDOMNodeList** out);
HRESULT make_attribute_map(NodeCore& element, IXMLDOMNamedNodeMap** out);
HRESULT make_parse_error(const ParseError& error, IXMLDOMParseError** out);
// Replaces the children of an element or attribute by one text node (none for empty text).
HRESULT replace_with_text(DomDocument* owner, xmlNodePtr node, const std::string& text);
// IXMLDOMElement::setAttributeNode: the attribute goes in place of one of the same name, or last.
HRESULT set_attribute_node(NodeCore& element, IXMLDOMNode* attribute, IXMLDOMNode** replaced);
HRESULT remove_attribute(NodeCore& element, xmlAttrPtr attribute, IXMLDOMNode** removed);

// ---- template definitions -----------------------------------------------------------------

template <class I>
HRESULT return_node_as(DomDocument* owner, xmlNodePtr node, I** out)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!node) return S_FALSE;
    CComPtr<IXMLDOMNode> object = owner->object_for(node);
    if (!object) return E_FAIL;
    return object->QueryInterface(platform::uuid_of<I>(), reinterpret_cast<void**>(out));
}

// The first node of the subtree, in document order, for which the predicate holds (an element
// before its attributes, attributes before children); null when there is none.
template <class P>
xmlNodePtr find_in_subtree(xmlNodePtr top, P&& matches)
{
    auto in_attributes = [&](xmlNodePtr element) -> xmlNodePtr {
        for (xmlAttrPtr a = element->properties; a; a = a->next) {
            if (matches(reinterpret_cast<xmlNodePtr>(a))) return reinterpret_cast<xmlNodePtr>(a);
            for (xmlNodePtr c = a->children; c; c = c->next)
                if (matches(c)) return c;
        }
        return nullptr;
    };
    if (top->type == XML_ATTRIBUTE_NODE) {  // a lone attribute and its text
        if (matches(top)) return top;
        for (xmlNodePtr c = top->children; c; c = c->next)
            if (matches(c)) return c;
        return nullptr;
    }
    // Pre-order without a stack; libxml2's DTD and entity nodes are not entered.
    xmlNodePtr n = top;
    while (n) {
        if (matches(n)) return n;
        if (n->type == XML_ELEMENT_NODE)
            if (xmlNodePtr found = in_attributes(n)) return found;
        if ((n->type == XML_ELEMENT_NODE || n->type == XML_DOCUMENT_NODE) && n->children) {
            n = n->children;
            continue;
        }
        while (n != top && !n->next)
            n = n->parent;
        if (n == top) break;
        n = n->next;
    }
    return nullptr;
}

template <class F>
void for_each_in_subtree(xmlNodePtr top, F&& visit)
{
    find_in_subtree(top, [&](xmlNodePtr n) {
        visit(n);
        return false;
    });
}

}  // namespace platform::xml
