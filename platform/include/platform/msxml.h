// The XML DOM as MSXML 6 offers it (DOMDocument60 and its node interfaces), built over libxml2.
//
// Conventions, as MSXML has them: text goes in and out as UTF-16 BSTRs; a property that has no
// object to give (no first child, no match of selectSingleNode, a missing attribute) answers
// S_FALSE with a null result; a document that fails to parse makes load and loadXML answer S_FALSE
// with VARIANT_FALSE and leaves the document empty, with the details in parseError.
//
// Every node of a document has exactly one COM object, so two interface pointers to the same node
// compare equal as IUnknown. A node object keeps its document alive; a node taken out of the tree
// stays valid for as long as an object refers to it. A document and its nodes are used by one
// thread at a time.
//
// Parsing is safe for untrusted input: nothing is fetched (no network, no external entities, no
// external DTD); a document type declaration is refused while "ProhibitDTD" is true (the default);
// when it is allowed, internal entities are expanded within libxml2's limits on expansion (an
// entity bomb is a parse error), a reference to an external entity is a parse error, and the
// declaration itself is not kept in the tree. A document may hold up to 1 GiB; with a DTD allowed,
// libxml2's limit of 10 MB for one text node applies too.
#pragma once

#include "platform/comptr.h"
#include "platform/storage.h"
#include "platform/variant.h"

enum DOMNodeType : int {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_ENTITY_REFERENCE = 5,
    NODE_ENTITY = 6,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
    NODE_DOCUMENT_TYPE = 10,
    NODE_DOCUMENT_FRAGMENT = 11,
    NODE_NOTATION = 12,
};

struct IXMLDOMNodeList;
struct IXMLDOMNamedNodeMap;
struct IXMLDOMDocument;

struct IXMLDOMNode : IUnknown {
    virtual HRESULT get_nodeName(BSTR* name) = 0;
    // VT_BSTR for attributes, text, CDATA, comments and processing instructions; VT_NULL (S_FALSE)
    // for elements and documents.
    virtual HRESULT get_nodeValue(VARIANT* value) = 0;
    virtual HRESULT put_nodeValue(VARIANT value) = 0;
    virtual HRESULT get_nodeType(DOMNodeType* type) = 0;
    virtual HRESULT get_parentNode(IXMLDOMNode** parent) = 0;
    // A live list: it follows later changes of the children.
    virtual HRESULT get_childNodes(IXMLDOMNodeList** children) = 0;
    virtual HRESULT get_firstChild(IXMLDOMNode** child) = 0;
    virtual HRESULT get_lastChild(IXMLDOMNode** child) = 0;
    virtual HRESULT get_previousSibling(IXMLDOMNode** sibling) = 0;
    virtual HRESULT get_nextSibling(IXMLDOMNode** sibling) = 0;
    // Elements only; null (S_FALSE) for the other kinds.
    virtual HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) = 0;
    // refChild: a node (VT_UNKNOWN or VT_DISPATCH) to insert before, or VT_NULL / VT_EMPTY to append.
    // A node of another document is copied; a node of this one is moved.
    virtual HRESULT insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** outNewChild) = 0;
    virtual HRESULT replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** outOldChild) = 0;
    virtual HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** oldChild) = 0;
    virtual HRESULT appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) = 0;
    virtual HRESULT hasChildNodes(VARIANT_BOOL* hasChildren) = 0;
    virtual HRESULT get_ownerDocument(IXMLDOMDocument** document) = 0;
    virtual HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) = 0;
    virtual HRESULT get_nodeTypeString(BSTR* type) = 0;
    // Elements and documents: the text of all descendant text and CDATA nodes, concatenated.
    virtual HRESULT get_text(BSTR* text) = 0;
    // Elements: the children are replaced by one text node.
    virtual HRESULT put_text(BSTR text) = 0;
    // Nodes are untyped: the value is the text, as a VT_BSTR.
    virtual HRESULT get_nodeTypedValue(VARIANT* value) = 0;
    virtual HRESULT put_nodeTypedValue(VARIANT value) = 0;
    // The markup of the node and its descendants. For a document, each top-level node ends with
    // CR LF, and the declaration carries no encoding (the text is UTF-16, whatever the file's).
    virtual HRESULT get_xml(BSTR* xml) = 0;
    // XPath 1.0, relative to this node.
    virtual HRESULT selectNodes(BSTR queryString, IXMLDOMNodeList** resultList) = 0;
    virtual HRESULT selectSingleNode(BSTR queryString, IXMLDOMNode** resultNode) = 0;
    virtual HRESULT get_namespaceURI(BSTR* uri) = 0;
    virtual HRESULT get_prefix(BSTR* prefix) = 0;
    virtual HRESULT get_baseName(BSTR* name) = 0;
};
KX_INTERFACE_ID(IXMLDOMNode, "2933BF80-7B36-11D2-B20E-00C04F983E60");

struct IXMLDOMNodeList : IUnknown {
    // S_FALSE and null past the end.
    virtual HRESULT get_item(LONG index, IXMLDOMNode** listItem) = 0;
    virtual HRESULT get_length(LONG* listLength) = 0;
    virtual HRESULT nextNode(IXMLDOMNode** nextItem) = 0;
    virtual HRESULT reset() = 0;
};
KX_INTERFACE_ID(IXMLDOMNodeList, "2933BF82-7B36-11D2-B20E-00C04F983E60");

// The attributes of an element, live.
struct IXMLDOMNamedNodeMap : IUnknown {
    virtual HRESULT getNamedItem(BSTR name, IXMLDOMNode** namedItem) = 0;
    virtual HRESULT setNamedItem(IXMLDOMNode* newItem, IXMLDOMNode** nameItem) = 0;
    virtual HRESULT removeNamedItem(BSTR name, IXMLDOMNode** namedItem) = 0;
    virtual HRESULT get_item(LONG index, IXMLDOMNode** listItem) = 0;
    virtual HRESULT get_length(LONG* listLength) = 0;
    virtual HRESULT nextNode(IXMLDOMNode** nextItem) = 0;
    virtual HRESULT reset() = 0;
};
KX_INTERFACE_ID(IXMLDOMNamedNodeMap, "2933BF83-7B36-11D2-B20E-00C04F983E60");

// Offsets and counts are in UTF-16 units.
struct IXMLDOMCharacterData : IXMLDOMNode {
    virtual HRESULT get_data(BSTR* data) = 0;
    virtual HRESULT put_data(BSTR data) = 0;
    virtual HRESULT get_length(LONG* dataLength) = 0;
    virtual HRESULT substringData(LONG offset, LONG count, BSTR* data) = 0;
    virtual HRESULT appendData(BSTR data) = 0;
    virtual HRESULT insertData(LONG offset, BSTR data) = 0;
    virtual HRESULT deleteData(LONG offset, LONG count) = 0;
    virtual HRESULT replaceData(LONG offset, LONG count, BSTR data) = 0;
};
KX_INTERFACE_ID(IXMLDOMCharacterData, "2933BF84-7B36-11D2-B20E-00C04F983E60");

struct IXMLDOMAttribute : IXMLDOMNode {
    virtual HRESULT get_name(BSTR* attributeName) = 0;
    virtual HRESULT get_value(VARIANT* attributeValue) = 0;
    virtual HRESULT put_value(VARIANT attributeValue) = 0;
};
KX_INTERFACE_ID(IXMLDOMAttribute, "2933BF85-7B36-11D2-B20E-00C04F983E60");

struct IXMLDOMElement : IXMLDOMNode {
    virtual HRESULT get_tagName(BSTR* tagName) = 0;
    // VT_BSTR, or VT_NULL with S_FALSE when the element has no such attribute.
    virtual HRESULT getAttribute(BSTR name, VARIANT* value) = 0;
    // An existing attribute keeps its place and takes the new value; a new one goes last.
    virtual HRESULT setAttribute(BSTR name, VARIANT value) = 0;
    virtual HRESULT removeAttribute(BSTR name) = 0;
    virtual HRESULT getAttributeNode(BSTR name, IXMLDOMAttribute** attributeNode) = 0;
    virtual HRESULT setAttributeNode(IXMLDOMAttribute* domAttribute, IXMLDOMAttribute** attributeNode) = 0;
    virtual HRESULT removeAttributeNode(IXMLDOMAttribute* domAttribute, IXMLDOMAttribute** attributeNode) = 0;
    // The descendant elements of that name ("*": all), in document order.
    virtual HRESULT getElementsByTagName(BSTR tagName, IXMLDOMNodeList** resultList) = 0;
    // Joins adjacent text nodes and drops empty ones, in the whole subtree.
    virtual HRESULT normalize() = 0;
};
KX_INTERFACE_ID(IXMLDOMElement, "2933BF86-7B36-11D2-B20E-00C04F983E60");

struct IXMLDOMText : IXMLDOMCharacterData {
    // Keeps the text before offset; the rest becomes a new node of the same kind after this one.
    virtual HRESULT splitText(LONG offset, IXMLDOMText** rightHandTextNode) = 0;
};
KX_INTERFACE_ID(IXMLDOMText, "2933BF87-7B36-11D2-B20E-00C04F983E60");

struct IXMLDOMComment : IXMLDOMCharacterData {};
KX_INTERFACE_ID(IXMLDOMComment, "2933BF88-7B36-11D2-B20E-00C04F983E60");

// The XML declaration is the processing instruction "xml" at the head of the document, as in
// MSXML: load makes one from the document's declaration, and save writes the declaration from it.
struct IXMLDOMProcessingInstruction : IXMLDOMNode {
    virtual HRESULT get_target(BSTR* name) = 0;
    virtual HRESULT get_data(BSTR* value) = 0;
    virtual HRESULT put_data(BSTR value) = 0;
};
KX_INTERFACE_ID(IXMLDOMProcessingInstruction, "2933BF89-7B36-11D2-B20E-00C04F983E60");

struct IXMLDOMCDATASection : IXMLDOMText {};
KX_INTERFACE_ID(IXMLDOMCDATASection, "2933BF8A-7B36-11D2-B20E-00C04F983E60");

// What went wrong in the last load or loadXML; errorCode 0 after a success. Line, linepos and
// filepos count from 1, 1 and 0; srcText is the line the parser stopped in.
struct IXMLDOMParseError : IUnknown {
    virtual HRESULT get_errorCode(LONG* errorCode) = 0;
    virtual HRESULT get_url(BSTR* urlString) = 0;
    virtual HRESULT get_reason(BSTR* reasonString) = 0;
    virtual HRESULT get_srcText(BSTR* sourceString) = 0;
    virtual HRESULT get_line(LONG* lineNumber) = 0;
    virtual HRESULT get_linepos(LONG* linePosition) = 0;
    virtual HRESULT get_filepos(LONG* filePosition) = 0;
};
KX_INTERFACE_ID(IXMLDOMParseError, "3EFAA426-272F-11D2-836F-0000F87A7782");

struct IXMLDOMDocument : IXMLDOMNode {
    virtual HRESULT get_documentElement(IXMLDOMElement** documentElement) = 0;
    virtual HRESULT putref_documentElement(IXMLDOMElement* documentElement) = 0;
    // The new node is not in the tree until it is inserted.
    virtual HRESULT createElement(BSTR tagName, IXMLDOMElement** element) = 0;
    virtual HRESULT createTextNode(BSTR data, IXMLDOMText** text) = 0;
    virtual HRESULT createComment(BSTR data, IXMLDOMComment** comment) = 0;
    virtual HRESULT createCDATASection(BSTR data, IXMLDOMCDATASection** cdata) = 0;
    // Target "xml" makes the declaration; its data must then be a well-formed declaration
    // ("version='1.0' encoding='UTF-8'") and the node may only stand first in the document.
    virtual HRESULT createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) = 0;
    virtual HRESULT createAttribute(BSTR name, IXMLDOMAttribute** attribute) = 0;
    virtual HRESULT getElementsByTagName(BSTR tagName, IXMLDOMNodeList** resultList) = 0;
    // source: an IStream or ISequentialStream (VT_UNKNOWN or VT_DISPATCH), read to its end and
    // parsed in the encoding its declaration names; or another document, which is copied.
    virtual HRESULT load(VARIANT xmlSource, VARIANT_BOOL* isSuccessful) = 0;
    virtual HRESULT get_parseError(IXMLDOMParseError** errorObj) = 0;
    // UTF-16 text; an encoding named in its declaration is ignored.
    virtual HRESULT loadXML(BSTR bstrXML, VARIANT_BOOL* isSuccessful) = 0;
    // destination: an IStream or ISequentialStream, written from its current position in the
    // encoding of the declaration (UTF-8 without one); or another document, which receives a copy.
    virtual HRESULT save(VARIANT destination) = 0;
    // False (the default): text nodes of white space alone are dropped when loading, except
    // under xml:space="preserve".
    virtual HRESULT get_preserveWhiteSpace(VARIANT_BOOL* isPreserving) = 0;
    virtual HRESULT put_preserveWhiteSpace(VARIANT_BOOL isPreserving) = 0;
};
KX_INTERFACE_ID(IXMLDOMDocument, "2933BF81-7B36-11D2-B20E-00C04F983E60");

// Properties: "SelectionLanguage" ("XPath", the only one), "SelectionNamespaces" (prefixes for
// XPath, as "xmlns:a='uri' xmlns:b='uri'"), "ProhibitDTD" (boolean, true by default) and
// "NewParser" (boolean, accepted and without effect). Other names give E_INVALIDARG.
struct IXMLDOMDocument2 : IXMLDOMDocument {
    virtual HRESULT setProperty(BSTR name, VARIANT value) = 0;
    virtual HRESULT getProperty(BSTR name, VARIANT* value) = 0;
};
KX_INTERFACE_ID(IXMLDOMDocument2, "2933BF95-7B36-11D2-B20E-00C04F983E60");

// The class: CoCreateInstance(CLSID_DOMDocument60, ...) or platform::uuid_of<DOMDocument60>().
struct DOMDocument60;
KX_DEFINE_GUID(CLSID_DOMDocument60, "88D96A05-F192-11D4-A65F-0040963251E5");
template <>
struct platform::interface_id<DOMDocument60> {
    static constexpr const IID& value = CLSID_DOMDocument60;
};

namespace platform {
// A new, empty document, answering riid (any of the document's interfaces).
HRESULT CreateDomDocument(REFIID riid, void** ppv);
// Registers DOMDocument60 as a built-in class. Loading the platform library does this already;
// calling it again is harmless.
void RegisterDomClasses();
}  // namespace platform
