// The data items' tool for XML documents over the platform's DOM (DOMDocument60): one document
// and its current root element, and small operations on them. Every operation returns an
// HRESULT and lets no exception out: argument and state errors are the plain E_POINTER, E_FAIL
// and E_INVALIDARG (no error information, no log record); a failed DOM call gives the DOM's own
// HRESULT; a null interface the operation had to use gives 0x840E0003 with its text.
//
// A copy shares the document, the current root and the log of the helper it copies, so that
// helpers can be passed by value. Narrow texts (CStringA) reach the DOM through the ANSI code
// page. Node arguments are used for the call only; out-arguments receive a reference that the
// caller releases.
#pragma once

#include "base/log.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "platform/cstringt.h"
#include "platform/msxml.h"

// XmlHelperError::AttributesUnreadable (generated from messages/): the narrow GetAttributeNode
// could not read the node's attributes, a code of the file-backup item's block, which that
// item expects.

class CXmlHelper {
public:
    // `log` (not owned, may be null) receives the texts of translated failures.
    explicit CXmlHelper(IDLogInterface* log) : m_log(log) {}
    CXmlHelper(const CXmlHelper&) = default;
    CXmlHelper& operator=(const CXmlHelper&) = default;
    virtual ~CXmlHelper() = default;

    // A document holding the processing instruction "xml" with `declaration` and an empty root
    // element; a document held already is emptied first and reused.
    HRESULT CreateDocument(const CStringA& rootName, const CStringA& declaration);
    // The held document emptied (made first when none is held), for a caller that builds its
    // frame itself and then names the root with SetRoot.
    HRESULT EmptyDocument(IXMLDOMDocument2** document);
    void SetRoot(IXMLDOMElement* root) { m_root = root; }
    // Loads the whole stream (from its start); E_FAIL when it does not parse.
    HRESULT Load(IStream* stream);
    HRESULT SaveToStream(IStream* stream);
    HRESULT GetDocumentElement(IXMLDOMElement** element);

    // S_FALSE and null when there is none.
    HRESULT GetFirstChild(IXMLDOMNode* node, IXMLDOMNode** child);
    HRESULT GetNextSibling(IXMLDOMNode* node, IXMLDOMNode** sibling);
    HRESULT GetChildNodes(IXMLDOMNode* node, IXMLDOMNodeList** children);

    // Relative to the current root. E_INVALIDARG when nothing matches.
    HRESULT SelectSingleNode(const OLECHAR* xpath, IXMLDOMNode** node);
    HRESULT SelectSingleNode(const CStringW& xpath, IXMLDOMNode** node);
    // An XPath that matches nothing gives an empty list and S_OK.
    HRESULT SelectNodes(const CStringA& xpath, IXMLDOMNodeList** nodes);
    HRESULT SelectNodes(const CStringW& xpath, IXMLDOMNodeList** nodes);

    // The element is not inserted anywhere.
    HRESULT CreateElement(const OLECHAR* name, IXMLDOMElement** element);
    HRESULT CreateElement(const CStringA& name, IXMLDOMElement** element);
    HRESULT CreateElement(const CStringW& name, IXMLDOMElement** element);
    // Under the document when `parent` is null.
    HRESULT AppendChild(IXMLDOMNode* parent, IXMLDOMNode* child);

    HRESULT SetAttribute(const OLECHAR* name, const OLECHAR* value, IXMLDOMElement* element);
    HRESULT SetAttribute(const CStringA& name, const CStringA& value, IXMLDOMElement* element);
    HRESULT SetAttribute(const CStringW& name, const CStringW& value, IXMLDOMElement* element);
    // E_INVALIDARG when the attribute is missing.
    HRESULT GetAttributeNode(IXMLDOMNode* node, const OLECHAR* name, IXMLDOMNode** attribute);
    HRESULT GetAttributeNode(IXMLDOMNode* node, const CStringA& name, IXMLDOMNode** attribute);
    HRESULT GetAttributeValue(IXMLDOMNode* node, const CStringW& name, CStringW& value);

    // The node's typed value as text: an element's text content.
    HRESULT SetNodeValue(IXMLDOMNode* node, const OLECHAR* text);
    HRESULT SetNodeValue(IXMLDOMNode* node, const CStringA& text);
    HRESULT SetNodeValue(IXMLDOMNode* node, const CStringW& text);
    // The node's value; empty for a node without one (an element).
    HRESULT GetNodeValue(IXMLDOMNode* node, CStringA& text);
    HRESULT GetNodeValue(IXMLDOMNode* node, CStringW& text);

    HRESULT IsTextNode(IXMLDOMNode* node, bool* isText);
    // A text node before `reference`, or at the end when it is null. Takes `text` over and frees it.
    HRESULT InsertTextBefore(IXMLDOMNode* parent, IXMLDOMNode* reference, BSTR text);
    // Drops the reference of the call: the caller's own reference stays. E_FAIL for null.
    HRESULT FreeNode(IXMLDOMNode* node);
    HRESULT FreeNode(IXMLDOMElement* element);

    // Pretty-prints the subtree in place: a line feed and two blanks per level before each child
    // that is not text, and before the closing tag. A text child before an element child ends
    // it with E_POINTER.
    HRESULT IndentNode(IXMLDOMNode* node, int depth);
    // A new BSTR: a line feed and two blanks per level (none below 1).
    static BSTR MakeIndent(int level);

    // The element at "prefix/path" below `root` ("/"-separated names), created where missing.
    HRESULT InsertNodeAtPath(IXMLDOMNode* root, const CStringW& prefix, const CStringW& path, IXMLDOMNode** node);

private:
    template <class Body>
    HRESULT Guarded(Body&& body) noexcept;
    void EnsureDocument();
    void EnsureEmptyDocument();
    // The shared bodies of the string forms.
    HRESULT SelectOne(const CComBSTR& xpath, IXMLDOMNode** node);
    HRESULT SelectAll(const CComBSTR& xpath, IXMLDOMNodeList** nodes);
    HRESULT NewElement(const CComBSTR& name, IXMLDOMElement** element);
    HRESULT PutAttribute(const CComBSTR& name, const CComBSTR& value, IXMLDOMElement* element);
    HRESULT PutTypedValue(IXMLDOMNode* node, const CComBSTR& text);

    CComPtr<IXMLDOMNode> GetFirstChildNode(IXMLDOMNode* node);
    static CStringW GetNodeName(IXMLDOMNode* node);
    static CStringW TakeFirstPathStep(CStringW& path);
    bool FindPath(IXMLDOMNode* root, CStringW& path, CComPtr<IXMLDOMNode>& deepest);
    HRESULT AddPath(IXMLDOMNode* parent, CStringW path, IXMLDOMNode** node);

    CComPtr<IXMLDOMDocument2> m_document;
    CComPtr<IXMLDOMElement> m_root;  // released before the document
    IDLogInterface* m_log;
};
