// The node objects: the operations of IXMLDOMNode shared by every kind, and the classes of
// elements, attributes, text, CDATA, comments and processing instructions.
#include <algorithm>
#include <new>

#include "dom.h"

namespace platform::xml {

// Gets from a COM pointer to our own node through the private IID_NodeCore; an object that does
// not know that id yields null. The query takes no reference, so the result is valid only while
// the caller holds the object.
NodeCore* core_of(IUnknown* object)
{
    void* core = nullptr;
    if (!object || FAILED(object->QueryInterface(IID_NodeCore, &core))) return nullptr;
    return static_cast<NodeCore*>(core);
}

// The common way out for methods that return a node: S_FALSE with null for no node, S_OK with a
// reference owned by the caller, and E_FAIL when the node exists but no object could be had for
// it.
HRESULT return_node(DomDocument* owner, xmlNodePtr node, IXMLDOMNode** out)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!node) return S_FALSE;
    *out = owner->object_for(node).Detach();
    return *out ? S_OK : E_FAIL;
}

// Makes text the whole content of an element or attribute. The text becomes a text node as it
// stands, so an ampersand or angle bracket in it is data, not markup.
HRESULT replace_with_text(DomDocument* owner, xmlNodePtr node, const std::string& text)
{
    // Always takes the first child, so discard has to unlink what it is given for the loop to end.
    while (node->children)
        owner->discard(node->children);
    // Empty text leaves the node with no children at all instead of an empty text node.
    if (!text.empty()) {
        xmlNodePtr t = xmlNewDocTextLen(owner->doc(), xml_chars(text), static_cast<int>(text.size()));
        if (!t) return E_OUTOFMEMORY;
        link_child(node, t, nullptr);
    }
    // Live lists compare the document's generation to trust their cached position, so each change
    // to the tree has to be announced.
    owner->changed();
    return S_OK;
}

namespace {

bool is_character_data(xmlNodePtr n)
{
    return n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE || n->type == XML_COMMENT_NODE || n->type == XML_PI_NODE;
}

// The content of text, CDATA, a comment or a processing instruction. The declaration must stay
// a well-formed declaration.
HRESULT set_content(DomDocument* owner, xmlNodePtr n, const std::string& text)
{
    // The check runs before the write, so a rejected text leaves the old declaration in place.
    if (is_declaration(n) && !parse_declaration(text)) return E_FAIL;
    xmlNodeSetContentLen(n, xml_chars(text), static_cast<int>(text.size()));
    owner->changed();
    return S_OK;
}

// Shared by put_text, put_nodeValue and put_nodeTypedValue. Elements and attributes keep text in
// child nodes, the character kinds in their own content field; other kinds, such as the document,
// give E_FAIL.
HRESULT set_text(NodeCore& self, const std::string& text)
{
    xmlNodePtr n = self.node;
    // These do not go through xmlNodeSetContentLen, because for elements and attributes libxml2
    // would parse entity references in the string.
    if (n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE) return replace_with_text(self.owner, n, text);
    if (is_character_data(n)) return set_content(self.owner, n, text);
    return E_FAIL;
}

bool is_container(xmlNodePtr n) { return n->type == XML_ELEMENT_NODE || n->type == XML_DOCUMENT_NODE; }

// May child go into parent, before `before`, with `replaced` leaving? MSXML's rules: one
// document element, no text at the top, the declaration only first in the document, no cycles.
HRESULT check_insert(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before, xmlNodePtr replaced, bool sameDocument)
{
    if (!is_container(parent)) return E_FAIL;
    switch (child->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: break;
    default: return E_FAIL;  // attributes and documents are not children
    }
    // The reference must be a direct child of parent, since link_child is later asked to link in
    // front of it under that parent.
    if (before && before->parent != parent) return E_INVALIDARG;
    // Walks from parent itself up to the top, so putting a node into itself is refused along with
    // putting it below one of its descendants. A node of another document cannot be an ancestor
    // here.
    if (sameDocument)
        for (xmlNodePtr p = parent; p; p = p->parent)
            if (p == child) return E_FAIL;
    // Below an element the rules end here; what follows concerns only the top level of a document.
    if (parent->type == XML_ELEMENT_NODE) return is_declaration(child) ? E_FAIL : S_OK;

    auto doc = reinterpret_cast<xmlDocPtr>(parent);
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) return E_FAIL;
    if (child->type == XML_ELEMENT_NODE) {
        // An existing root is no obstacle if it is the node being moved or the one being replaced.
        xmlNodePtr root = document_element(doc);
        if (root && root != child && root != replaced) return E_FAIL;
    }
    // Finds what will be first once child has left its old place. With a comment followed by the
    // root, moving the comment makes the root count as first.
    xmlNodePtr first = doc->children;
    if (first == child) first = child->next;
    if (is_declaration(child)) {
        // A second declaration is refused unless it takes the place of the first one.
        if (is_declaration(first) && first != replaced) return E_FAIL;
        // A declaration has to go right before the first node. Appending works only in a document
        // with no other nodes, where before and first are both null.
        if (before != first && !(before == nullptr && first == nullptr)) return E_FAIL;
    } else if (is_declaration(first) && before == first && first != replaced) {
        return E_FAIL;
    }
    return S_OK;
}

// Does the work of insertBefore, appendChild and replaceChild. A null before appends; replaced
// names a node the caller will remove afterwards, so that the checks can disregard it.
HRESULT insert(NodeCore& self, IXMLDOMNode* newChild, xmlNodePtr before, xmlNodePtr replaced, IXMLDOMNode** out)
{
    if (out) *out = nullptr;
    NodeCore* source = core_of(newChild);
    if (!source) return E_INVALIDARG;
    DomDocument* owner = self.owner;
    bool sameDocument = source->owner == owner;
    // All rules are checked before anything is detached, so a refused insertion leaves both the
    // tree and the child's old place untouched.
    if (HRESULT hr = check_insert(self.node, source->node, before, replaced, sameDocument); FAILED(hr)) return hr;

    xmlNodePtr child = source->node;
    if (!sameDocument) {
        // A node of another document is not linked directly: importable supplies the node to use
        // in this one.
        child = owner->importable(*source);
        if (!child) return E_OUTOFMEMORY;
    } else if (child == before) {
        return out ? return_node(owner, child, out) : S_OK;
    } else if (child->parent) {
        owner->detach(child);
    }
    link_child(self.node, child, before);
    // References to namespaces declared where the node came from are redeclared where it is now.
    if (child->type == XML_ELEMENT_NODE) xmlDOMWrapReconcileNamespaces(nullptr, child, 0);
    owner->changed();
    return out ? return_node(owner, child, out) : S_OK;
}

// A child given as an object: ours, of this document, and a child of self.
xmlNodePtr child_of(NodeCore& self, IUnknown* object)
{
    NodeCore* child = core_of(object);
    // Attributes are excluded by type because libxml2 sets their parent to the element, so the
    // parent test alone would accept them as children.
    if (!child || child->owner != self.owner || child->node->type == XML_ATTRIBUTE_NODE || child->node->parent != self.node)
        return nullptr;
    return child->node;
}

// The name without its prefix. With a namespace bound, libxml2 stores the local part alone;
// without one the prefix may still be in the name, so a:b gives b. The view points into the node's
// name and must not outlive it.
std::string_view local_name(xmlNodePtr n)
{
    std::string_view name = chars(n->name);
    if (!n->ns) {
        std::size_t colon = name.find(':');
        if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
    }
    return name;
}

// The counterpart of local_name: the bound namespace decides, otherwise the part before the colon.
// For an unbound a:b this is a, for plain b it is empty.
std::string_view prefix_of(xmlNodePtr n)
{
    if (n->ns) return chars(n->ns->prefix);
    std::string_view name = chars(n->name);
    std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

// Also guards reads of the ns field: a document is an xmlDoc, whose layout differs from xmlNode
// after the common fields, so ns must not be read from it.
bool has_name(xmlNodePtr n) { return n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE; }

}  // namespace

namespace node_ops {

HRESULT get_nodeName(NodeCore& self, BSTR* name)
{
    xmlNodePtr n = self.node;
    switch (n->type) {
    case XML_TEXT_NODE: return return_text(u"#text", name);
    case XML_CDATA_SECTION_NODE: return return_text(u"#cdata-section", name);
    case XML_COMMENT_NODE: return return_text(u"#comment", name);
    case XML_DOCUMENT_NODE: return return_text(u"#document", name);
    // Elements, attributes and processing instructions are named by their own name, with any
    // prefix.
    default: return return_text(qualified_name(n), name);
    }
}

HRESULT get_nodeValue(NodeCore& self, VARIANT* value)
{
    if (!value) return E_INVALIDARG;
    VariantInit(value);
    xmlNodePtr n = self.node;
    if (n->type == XML_ATTRIBUTE_NODE || is_character_data(n)) return return_string_variant(text_of(n), value);
    // Elements and the document have no value: VT_NULL with S_FALSE, which differs from an empty
    // text, returned as a string.
    value->vt = VT_NULL;
    return S_FALSE;
}

HRESULT put_nodeValue(NodeCore& self, const VARIANT& value)
{
    xmlNodePtr n = self.node;
    // Elements are refused here although set_text could handle them: nodeValue does not apply to
    // them, while put_text and put_nodeTypedValue replace their content.
    if (n->type != XML_ATTRIBUTE_NODE && !is_character_data(n)) return E_FAIL;
    std::string text;
    if (HRESULT hr = variant_text(value, text); FAILED(hr)) return hr;
    return set_text(self, text);
}

HRESULT get_nodeType(NodeCore& self, DOMNodeType* type)
{
    if (!type) return E_INVALIDARG;
    *type = node_type(self.node);
    return S_OK;
}

HRESULT get_parentNode(NodeCore& self, IXMLDOMNode** parent)
{
    xmlNodePtr n = self.node;
    // An attribute has its element as parent in libxml2, but in the DOM it has no parent, so it is
    // reported as none with S_FALSE.
    return return_node(self.owner, n->type == XML_ATTRIBUTE_NODE || n->type == XML_DOCUMENT_NODE ? nullptr : n->parent, parent);
}

HRESULT get_childNodes(NodeCore& self, IXMLDOMNodeList** children) { return make_child_list(self, children); }

HRESULT get_firstChild(NodeCore& self, IXMLDOMNode** child) { return return_node(self.owner, first_child(self.node), child); }

HRESULT get_lastChild(NodeCore& self, IXMLDOMNode** child)
{
    // Walks forward with the same steps as the child list, so the result is the list's last entry
    // even where libxml2's own last pointer names a node that is not exposed.
    xmlNodePtr last = nullptr;
    for (xmlNodePtr n = first_child(self.node); n; n = next_sibling(n))
        last = n;
    return return_node(self.owner, last, child);
}

HRESULT get_previousSibling(NodeCore& self, IXMLDOMNode** sibling)
{
    xmlNodePtr n = self.node;
    // For an attribute, prev would lead to the neighbouring attribute, which is not a sibling in
    // the DOM.
    xmlNodePtr previous = n->type == XML_ATTRIBUTE_NODE || n->type == XML_DOCUMENT_NODE ? nullptr : n->prev;
    // Nodes that are not exposed to callers are stepped over, however many stand in a row.
    while (previous && !is_exposed(previous))
        previous = previous->prev;
    return return_node(self.owner, previous, sibling);
}

HRESULT get_nextSibling(NodeCore& self, IXMLDOMNode** sibling)
{
    xmlNodePtr n = self.node;
    return return_node(self.owner, n->type == XML_DOCUMENT_NODE ? nullptr : next_sibling(n), sibling);
}

HRESULT get_attributes(NodeCore& self, IXMLDOMNamedNodeMap** attributes)
{
    if (!attributes) return E_INVALIDARG;
    *attributes = nullptr;
    // Only elements have attributes; for other kinds the answer is null with S_FALSE, not an empty
    // map.
    if (self.node->type != XML_ELEMENT_NODE) return S_FALSE;
    return make_attribute_map(self, attributes);
}

// Resolves the reference child, then leaves the rest to insert. VT_NULL, VT_EMPTY and an object
// variant holding a null pointer all mean append.
HRESULT insertBefore(NodeCore& self, IXMLDOMNode* newChild, const VARIANT& refChild, IXMLDOMNode** outNewChild)
{
    if (outNewChild) *outNewChild = nullptr;
    xmlNodePtr before = nullptr;
    if (refChild.vt == VT_UNKNOWN || refChild.vt == VT_DISPATCH) {
        IUnknown* reference = refChild.vt == VT_UNKNOWN ? refChild.punkVal : reinterpret_cast<IUnknown*>(refChild.pdispVal);
        if (reference) {
            before = child_of(self, reference);
            // A reference that is not a child of this node is an error and must not fall through,
            // since a null before would append.
            if (!before) return E_INVALIDARG;
        }
    } else if (refChild.vt != VT_NULL && refChild.vt != VT_EMPTY) {
        return E_INVALIDARG;
    }
    return insert(self, newChild, before, nullptr, outNewChild);
}

HRESULT replaceChild(NodeCore& self, IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** outOldChild)
{
    if (outOldChild) *outOldChild = nullptr;
    xmlNodePtr old = child_of(self, oldChild);
    if (!old) return E_INVALIDARG;
    NodeCore* replacement = core_of(newChild);
    // Replacing a node by itself is answered without touching the tree; going on would end with
    // the node detached.
    if (replacement && replacement->node == old) return outOldChild ? return_node(self.owner, old, outOldChild) : S_OK;
    // The new node is linked in front of the old one, and only then is the old one detached, so a
    // refused insertion keeps the old child. Passing old as replaced lets one root element take
    // the place of another, though both are in the document for a moment.
    if (HRESULT hr = insert(self, newChild, old, old, nullptr); FAILED(hr)) return hr;
    self.owner->detach(old);
    return outOldChild ? return_node(self.owner, old, outOldChild) : S_OK;
}

HRESULT removeChild(NodeCore& self, IXMLDOMNode* child, IXMLDOMNode** oldChild)
{
    if (oldChild) *oldChild = nullptr;
    xmlNodePtr n = child_of(self, child);
    if (!n) return E_INVALIDARG;
    // Detached, not discarded, because the caller still holds an object for this node and may get
    // it back through oldChild.
    self.owner->detach(n);
    return oldChild ? return_node(self.owner, n, oldChild) : S_OK;
}

HRESULT appendChild(NodeCore& self, IXMLDOMNode* newChild, IXMLDOMNode** outNewChild)
{
    return insert(self, newChild, nullptr, nullptr, outNewChild);
}

HRESULT hasChildNodes(NodeCore& self, VARIANT_BOOL* hasChildren)
{
    if (!hasChildren) return E_INVALIDARG;
    // S_OK either way: callers treat any other success code as a failure of the call.
    *hasChildren = first_child(self.node) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT get_ownerDocument(NodeCore& self, IXMLDOMDocument** document)
{
    if (!document) return E_INVALIDARG;
    *document = nullptr;
    if (self.node->type == XML_DOCUMENT_NODE) return S_FALSE;
    return self.owner->QueryInterface(IID_IXMLDOMDocument, reinterpret_cast<void**>(document));
}

// A document is cloned into a new document; any other node is copied within its own document and
// comes back without a parent.
HRESULT cloneNode(NodeCore& self, VARIANT_BOOL deep, IXMLDOMNode** clone)
{
    if (!clone) return E_INVALIDARG;
    *clone = nullptr;
    if (self.node->type == XML_DOCUMENT_NODE) {
        CComPtr<IXMLDOMDocument2> copy;
        if (HRESULT hr = CreateDomDocument(IID_IXMLDOMDocument2, reinterpret_cast<void**>(&copy)); FAILED(hr)) return hr;
        // The pointer from core_of carries no reference; copy keeps the new document alive while
        // target is used.
        DomDocument* target = core_of(copy)->owner;
        // A shallow clone of a document is simply a new one, with nothing copied from the source.
        if (deep) {
            if (HRESULT hr = target->copy_from(*self.owner); FAILED(hr)) return hr;
        }
        // Takes the caller's reference before copy releases its own at the end of the block, so
        // the new document survives.
        return copy->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(clone));
    }
    // Extended copy 2: the element with its attributes, without children.
    xmlNodePtr copy = xmlDocCopyNode(self.node, self.owner->doc(), deep ? 1 : 2);
    if (!copy) return E_OUTOFMEMORY;
    // A node's _private field leads to its one object. The copied nodes must not lead to the
    // objects of the originals, so this has to happen before an object is asked for.
    clear_object_links(copy);
    HRESULT hr = return_node(self.owner, copy, clone);
    // Without an object nobody would hold the unlinked copy, so it is freed here.
    if (FAILED(hr)) xmlFreeNode(copy);
    return hr;
}

HRESULT get_nodeTypeString(NodeCore& self, BSTR* type)
{
    switch (self.node->type) {
    case XML_ELEMENT_NODE: return return_text(u"element", type);
    case XML_ATTRIBUTE_NODE: return return_text(u"attribute", type);
    case XML_TEXT_NODE: return return_text(u"text", type);
    case XML_CDATA_SECTION_NODE: return return_text(u"cdatasection", type);
    case XML_PI_NODE: return return_text(u"processinginstruction", type);
    case XML_COMMENT_NODE: return return_text(u"comment", type);
    case XML_DOCUMENT_NODE: return return_text(u"document", type);
    default: return return_text(u"", type);
    }
}

HRESULT get_text(NodeCore& self, BSTR* text) { return return_text(text_of(self.node), text); }

HRESULT put_text(NodeCore& self, BSTR text) { return set_text(self, to_utf8(text)); }

HRESULT get_nodeTypedValue(NodeCore& self, VARIANT* value) { return return_string_variant(text_of(self.node), value); }

HRESULT put_nodeTypedValue(NodeCore& self, const VARIANT& value)
{
    std::string text;
    if (HRESULT hr = variant_text(value, text); FAILED(hr)) return hr;
    return set_text(self, text);
}

HRESULT get_xml(NodeCore& self, BSTR* xml)
{
    // A document is written as a whole by write_document, which can fail; any other node yields
    // the markup of its own subtree.
    if (self.node->type != XML_DOCUMENT_NODE) return return_text(node_markup(self.node), xml);
    std::string markup;
    if (HRESULT hr = write_document(self.owner->doc(), true, markup); FAILED(hr)) return hr;
    return return_text(markup, xml);
}

HRESULT selectNodes(NodeCore& self, BSTR query, IXMLDOMNodeList** result)
{
    if (!result) return E_INVALIDARG;
    *result = nullptr;
    // When faults::Fail answers true for this name, the call ends as if memory had run out, with
    // the result already null.
    if (faults::Fail("IXMLDOMNode::selectNodes")) return E_OUTOFMEMORY;
    std::vector<xmlNodePtr> nodes;
    if (HRESULT hr = select_nodes(self.node, to_utf8(query), self.owner->selection_namespaces(), nodes); FAILED(hr)) return hr;
    // The matches are fixed in a static list, so the caller can change the tree while going
    // through them.
    return make_static_list(self.owner, nodes, result);
}

HRESULT selectSingleNode(NodeCore& self, BSTR query, IXMLDOMNode** result)
{
    if (!result) return E_INVALIDARG;
    *result = nullptr;
    if (faults::Fail("IXMLDOMNode::selectSingleNode")) return E_OUTOFMEMORY;
    std::vector<xmlNodePtr> nodes;
    if (HRESULT hr = select_nodes(self.node, to_utf8(query), self.owner->selection_namespaces(), nodes); FAILED(hr)) return hr;
    // The query is evaluated in full and the first match taken, so this costs as much as
    // selectNodes. No match gives S_FALSE and null.
    return return_node(self.owner, nodes.empty() ? nullptr : nodes.front(), result);
}

HRESULT get_namespaceURI(NodeCore& self, BSTR* uri)
{
    xmlNodePtr n = self.node;
    return return_text(has_name(n) && n->ns ? chars(n->ns->href) : std::string_view(), uri);
}

HRESULT get_prefix(NodeCore& self, BSTR* prefix)
{
    return return_text(has_name(self.node) ? prefix_of(self.node) : std::string_view(), prefix);
}

HRESULT get_baseName(NodeCore& self, BSTR* name)
{
    xmlNodePtr n = self.node;
    if (has_name(n)) return return_text(local_name(n), name);
    // A processing instruction has its target as base name; the remaining kinds give an empty
    // string.
    return return_text(n->type == XML_PI_NODE ? chars(n->name) : std::string_view(), name);
}

// Collects descendants once into a static list, so elements added later do not appear in it. Names
// are compared with their prefix: b does not find a:b. An asterisk matches every element.
HRESULT getElementsByTagName(NodeCore& self, BSTR name, IXMLDOMNodeList** result)
{
    std::string wanted = to_utf8(name);
    std::vector<xmlNodePtr> elements;
    for_each_in_subtree(self.node, [&](xmlNodePtr n) {
        // The starting element is part of the walk but not of its own result.
        if (n != self.node && n->type == XML_ELEMENT_NODE && (wanted == "*" || qualified_name(n) == wanted)) elements.push_back(n);
    });
    return make_static_list(self.owner, elements, result);
}

}  // namespace node_ops

// Puts an attribute on an element in place of one with the same qualified name. With replaced
// given, the old attribute is returned through it; without, it is discarded.
HRESULT set_attribute_node(NodeCore& element, IXMLDOMNode* attribute, IXMLDOMNode** replaced)
{
    if (replaced) *replaced = nullptr;
    NodeCore* source = core_of(attribute);
    if (!source || source->node->type != XML_ATTRIBUTE_NODE) return E_INVALIDARG;
    DomDocument* owner = element.owner;
    xmlNodePtr node = source->node;
    // An attribute already on this element is left as it is and counts as success. One on another
    // element has to be removed there first.
    if (source->owner == owner && node->parent) return node->parent == element.node ? S_OK : E_FAIL;  // in use elsewhere
    if (source->owner != owner) {
        node = owner->importable(*source);
        if (!node) return E_OUTOFMEMORY;
    }
    auto added = reinterpret_cast<xmlAttrPtr>(node);
    xmlAttrPtr old = find_attribute(element.node, qualified_name(node));
    // Read before the old attribute is unlinked or freed, so that the new one takes its position:
    // replacing b in a, b, c puts the new b in front of c.
    xmlAttrPtr before = old ? old->next : nullptr;
    if (old) {
        if (replaced) {
            // Detached instead of discarded, so that the node lives on in the object handed back.
            owner->detach(reinterpret_cast<xmlNodePtr>(old));
            if (HRESULT hr = return_node(owner, reinterpret_cast<xmlNodePtr>(old), replaced); FAILED(hr)) return hr;
        } else {
            owner->discard(reinterpret_cast<xmlNodePtr>(old));
        }
    }
    link_attribute(element.node, added, before);
    // An attribute with a prefix may refer to a namespace declared elsewhere; reconciling from the
    // element finds or adds a declaration in scope here.
    if (added->ns) xmlDOMWrapReconcileNamespaces(nullptr, element.node, 0);
    owner->changed();
    return S_OK;
}

// The caller has already found the attribute on this element. It is kept as a detached node if
// somebody asks for it, and discarded otherwise.
HRESULT remove_attribute(NodeCore& element, xmlAttrPtr attribute, IXMLDOMNode** removed)
{
    auto node = reinterpret_cast<xmlNodePtr>(attribute);
    if (removed) {
        element.owner->detach(node);
        return return_node(element.owner, node, removed);
    }
    element.owner->discard(node);
    return S_OK;
}

namespace {

// A node object: one per libxml2 node, linked to it through _private, holding its document.
template <class I, class... Also>
class NodeObject : public NodeMethods<I> {
public:
    NodeObject(DomDocument* owner, xmlNodePtr node)
    {
        this->owner = owner;
        this->node = node;
        // Stored as a NodeCore pointer, not as this: the field is a void pointer, and with several
        // bases the two addresses may differ. A second object for the same node would overwrite
        // the link.
        node->_private = static_cast<NodeCore*>(this);
        // Each node object holds one reference on the document, given back in Release, so the
        // libxml2 tree outlives every object that points into it.
        owner->AddRef();
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        // Must stay free of AddRef, because core_of keeps no smart pointer and would otherwise
        // leak a reference at each call.
        if (riid == IID_NodeCore) {  // internal: no reference taken
            *ppv = static_cast<NodeCore*>(this);
            return S_OK;
        }
        // All accepted ids get the same pointer, so every interface in Also has to be a base of I.
        // It also gives one identity for IUnknown, as COM demands.
        if (riid == IID_IUnknown || riid == IID_IXMLDOMNode || riid == platform::uuid_of<I>() || ((riid == platform::uuid_of<Also>()) || ...)) {
            *ppv = static_cast<I*>(this);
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
        if (left == 0) {
            // Copied to a local because the member is gone after delete; the document's reference
            // is given up last, as that may end the document itself.
            DomDocument* owner = this->owner;
            owner->forget(this->node);  // before the document may go: the node's memory is the document's
            delete this;
            owner->Release();
        }
        return left;
    }

protected:
    virtual ~NodeObject() = default;

    HRESULT text_into(BSTR* out) { return return_text(chars(this->node->content), out); }
    HRESULT content(const std::string& text) { return set_content(this->owner, this->node, text); }

private:
    // Starts at zero; the CComPtr made in make_object takes the first reference.
    std::atomic<ULONG> refs_{0};
};

// Text editing shared by text, CDATA and comments. Offsets and lengths count UTF-16 units, as BSTR
// callers expect, while the node stores UTF-8, so each operation converts to UTF-16, edits and
// converts back. A character outside the basic plane counts as two.
template <class I, class... Also>
class CharacterDataObject : public NodeObject<I, IXMLDOMCharacterData, Also...> {
public:
    using NodeObject<I, IXMLDOMCharacterData, Also...>::NodeObject;

    HRESULT get_data(BSTR* data) override { return this->text_into(data); }
    HRESULT put_data(BSTR data) override { return this->content(to_utf8(data)); }
    HRESULT get_length(LONG* length) override
    {
        if (!length) return E_INVALIDARG;
        *length = static_cast<LONG>(units().size());
        return S_OK;
    }
    HRESULT substringData(LONG offset, LONG count, BSTR* data) override
    {
        std::u16string text = units();
        if (!data) return E_INVALIDARG;
        *data = nullptr;
        // The check may shorten count, so it has to run before substr uses it.
        if (!in_range(text, offset, count)) return E_INVALIDARG;
        return return_text(std::u16string_view(text).substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count)), data);
    }
    HRESULT appendData(BSTR data) override { return this->content(to_utf8(units() + std::u16string(platform::view(data)))); }
    // Insertion and deletion are replacements with a count of zero or with null data, so all three
    // share one range check.
    HRESULT insertData(LONG offset, BSTR data) override { return replaceData(offset, 0, data); }
    HRESULT deleteData(LONG offset, LONG count) override { return replaceData(offset, count, nullptr); }
    // With the text hello, offset 1, count 10 and data i, the count is cut to 4 and the result is
    // hi. An offset past the end is refused and the text stays as it was.
    HRESULT replaceData(LONG offset, LONG count, BSTR data) override
    {
        std::u16string text = units();
        if (!in_range(text, offset, count)) return E_INVALIDARG;
        text.replace(static_cast<std::size_t>(offset), static_cast<std::size_t>(count), platform::view(data));
        return this->content(to_utf8(text));
    }

protected:
    std::u16string units() { return to_u16(this->node->content); }
    // Offset within the text; a count past the end stops at the end.
    static bool in_range(const std::u16string& text, LONG offset, LONG& count)
    {
        // The signs are tested before the casts, which would turn negative numbers into huge ones.
        // An offset equal to the length is allowed, so insertData can add at the end.
        if (offset < 0 || count < 0 || static_cast<std::size_t>(offset) > text.size()) return false;
        // Count is a reference and is changed for the caller: 10 from offset 1 in a text of 5
        // becomes 4.
        count = static_cast<LONG>(std::min<std::size_t>(static_cast<std::size_t>(count), text.size() - static_cast<std::size_t>(offset)));
        return true;
    }
};

template <class I, class... Also>
class TextObject final : public CharacterDataObject<I, Also...> {
public:
    using CharacterDataObject<I, Also...>::CharacterDataObject;

    // Splits in two: hello at offset 2 leaves he in this node and puts llo in a new one right
    // after it. Offset 0 or the full length leaves one side empty.
    HRESULT splitText(LONG offset, IXMLDOMText** rightHandTextNode) override
    {
        if (!rightHandTextNode) return E_INVALIDARG;
        *rightHandTextNode = nullptr;
        std::u16string text = this->units();
        if (offset < 0 || static_cast<std::size_t>(offset) > text.size()) return E_INVALIDARG;
        std::string right = to_utf8(std::u16string_view(text).substr(static_cast<std::size_t>(offset)));
        xmlDocPtr doc = this->owner->doc();
        int length = static_cast<int>(right.size());
        // The new node has the same kind as this one, so a CDATA section splits into two. It is
        // made before this node is shortened, so a failed allocation loses no text.
        xmlNodePtr split = this->node->type == XML_CDATA_SECTION_NODE ? xmlNewCDataBlock(doc, xml_chars(right), length)
                                                                      : xmlNewDocTextLen(doc, xml_chars(right), length);
        if (!split) return E_OUTOFMEMORY;
        this->content(to_utf8(std::u16string_view(text).substr(0, static_cast<std::size_t>(offset))));
        // A node without a parent has no place for a sibling; the new node is then returned
        // unlinked.
        if (this->node->parent) link_child(this->node->parent, split, this->node->next);
        this->owner->changed();
        return return_node_as(this->owner, split, rightHandTextNode);
    }
};

class CommentObject final : public CharacterDataObject<IXMLDOMComment> {
public:
    using CharacterDataObject::CharacterDataObject;
};

class ProcessingInstructionObject final : public NodeObject<IXMLDOMProcessingInstruction> {
public:
    using NodeObject::NodeObject;

    HRESULT get_target(BSTR* name) override { return return_text(chars(node->name), name); }
    HRESULT get_data(BSTR* value) override { return text_into(value); }
    // Goes through set_content, so the data of an XML declaration is accepted only if it still
    // parses as one.
    HRESULT put_data(BSTR value) override { return content(to_utf8(value)); }
};

class AttributeObject final : public NodeObject<IXMLDOMAttribute> {
public:
    using NodeObject::NodeObject;

    HRESULT get_name(BSTR* name) override { return return_text(qualified_name(node), name); }
    HRESULT get_value(VARIANT* value) override { return return_string_variant(text_of(node), value); }
    // Ends in replace_with_text, so the value becomes the attribute's only text child.
    HRESULT put_value(VARIANT value) override { return node_ops::put_nodeValue(*this, value); }
};

class ElementObject final : public NodeObject<IXMLDOMElement> {
public:
    using NodeObject::NodeObject;

    HRESULT get_tagName(BSTR* tagName) override { return return_text(qualified_name(node), tagName); }

    HRESULT getAttribute(BSTR name, VARIANT* value) override
    {
        if (!value) return E_INVALIDARG;
        VariantInit(value);
        // An attribute that is present but empty gives S_OK with a string; only a missing one
        // gives VT_NULL and S_FALSE.
        if (xmlAttrPtr a = find_attribute(node, to_utf8(name))) return return_string_variant(text_of(reinterpret_cast<xmlNodePtr>(a)), value);
        value->vt = VT_NULL;
        return S_FALSE;
    }

    HRESULT setAttribute(BSTR name, VARIANT value) override
    {
        std::string attributeName = to_utf8(name);
        // The name check and the conversion of the value both come before the lookup, so bad input
        // neither creates an attribute nor alters one.
        if (!is_xml_name(attributeName)) return E_FAIL;
        std::string text;
        if (HRESULT hr = variant_text(value, text); FAILED(hr)) return hr;
        xmlAttrPtr a = find_attribute(node, attributeName);
        if (!a) {
            // The attribute is made with its name in one piece and no namespace bound, even for
            // a:b. This is a case where local_name and prefix_of have to look for the colon.
            a = xmlNewDocProp(owner->doc(), xml_chars(attributeName), nullptr);
            if (!a) return E_OUTOFMEMORY;
            link_attribute(node, a, nullptr);
        }
        // Sets the text for a new and an existing attribute alike, and reports the change to the
        // document.
        return replace_with_text(owner, reinterpret_cast<xmlNodePtr>(a), text);
    }

    HRESULT removeAttribute(BSTR name) override
    {
        xmlAttrPtr a = find_attribute(node, to_utf8(name));
        // Removing an attribute that is not there is S_FALSE, so callers can tell it from a
        // removal without handling an error.
        return a ? remove_attribute(*this, a, nullptr) : S_FALSE;
    }

    HRESULT getAttributeNode(BSTR name, IXMLDOMAttribute** attributeNode) override
    {
        return return_node_as(owner, reinterpret_cast<xmlNodePtr>(find_attribute(node, to_utf8(name))), attributeNode);
    }

    HRESULT setAttributeNode(IXMLDOMAttribute* domAttribute, IXMLDOMAttribute** attributeNode) override
    {
        if (attributeNode) *attributeNode = nullptr;
        CComPtr<IXMLDOMNode> replaced;
        // The old attribute is asked for only if the caller wants it; otherwise set_attribute_node
        // discards it.
        if (HRESULT hr = set_attribute_node(*this, domAttribute, attributeNode ? &replaced : nullptr); FAILED(hr)) return hr;
        // Empty when no attribute had that name, or when the caller did not ask. In both cases
        // attributeNode is null or already set to null.
        if (!replaced) return S_OK;
        return replaced->QueryInterface(IID_IXMLDOMAttribute, reinterpret_cast<void**>(attributeNode));
    }

    HRESULT removeAttributeNode(IXMLDOMAttribute* domAttribute, IXMLDOMAttribute** attributeNode) override
    {
        if (attributeNode) *attributeNode = nullptr;
        NodeCore* attribute = core_of(domAttribute);
        // The attribute must be the very one on this element; another with the same name is not
        // accepted.
        if (!attribute || attribute->owner != owner || attribute->node->parent != node) return E_INVALIDARG;
        owner->detach(attribute->node);
        return attributeNode ? return_node_as(owner, attribute->node, attributeNode) : S_OK;
    }

    HRESULT getElementsByTagName(BSTR tagName, IXMLDOMNodeList** resultList) override
    {
        return node_ops::getElementsByTagName(*this, tagName, resultList);
    }

    // Joins neighbouring text nodes below this element and drops empty ones. CDATA sections are
    // not joined and separate the texts on either side. The texts ab, an empty one and cd become
    // abcd.
    HRESULT normalize() override
    {
        std::vector<xmlNodePtr> empty;
        for_each_in_subtree(node, [&](xmlNodePtr n) {
            if (n->type != XML_TEXT_NODE || (n->parent && n->parent->type == XML_ATTRIBUTE_NODE)) return;
            // The following node is discarded from inside the visit, so the walk must read n's
            // next sibling only after the visit returns.
            while (n->next && n->next->type == XML_TEXT_NODE) {
                xmlNodeAddContent(n, n->next->content);
                owner->discard(n->next);
            }
            // The visited node itself cannot go while the walk stands on it, so empty ones are
            // gathered and discarded afterwards.
            if (chars(n->content).empty()) empty.push_back(n);
        });
        for (xmlNodePtr n : empty)
            owner->discard(n);
        owner->changed();
        return S_OK;
    }
};

using TextNodeObject = TextObject<IXMLDOMText>;
using CDataObject = TextObject<IXMLDOMCDATASection, IXMLDOMText>;

// Returns null when memory runs out. Otherwise the returned pointer holds the only reference, and
// dropping it deletes the object.
template <class Object>
CComPtr<IXMLDOMNode> make_object(DomDocument* owner, xmlNodePtr node)
{
    auto* object = new (std::nothrow) Object(owner, node);
    return object ? CComPtr<IXMLDOMNode>(object->node_interface()) : nullptr;
}

}  // namespace

// Picks the class by node type. The node must not have an object yet, since the constructor
// overwrites its link. Kinds without a class here, the document among them, give null.
CComPtr<IXMLDOMNode> make_node_object(DomDocument* owner, xmlNodePtr node)
{
    switch (node->type) {
    case XML_ELEMENT_NODE: return make_object<ElementObject>(owner, node);
    case XML_ATTRIBUTE_NODE: return make_object<AttributeObject>(owner, node);
    case XML_TEXT_NODE: return make_object<TextNodeObject>(owner, node);
    case XML_CDATA_SECTION_NODE: return make_object<CDataObject>(owner, node);
    case XML_COMMENT_NODE: return make_object<CommentObject>(owner, node);
    case XML_PI_NODE: return make_object<ProcessingInstructionObject>(owner, node);
    default: return nullptr;
    }
}

}  // namespace platform::xml
