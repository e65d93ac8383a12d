// Node lists, the attribute map and the parse error object.
#include <new>

#include "dom.h"

namespace platform::xml {

namespace {

// childNodes: live, read from the tree at each call. The last position found is remembered
// while the tree is unchanged, so that walking the list by index costs no more than walking it.
class ChildList final : public SimpleObject<IXMLDOMNodeList> {
public:
    // The list keeps a reference to the NodeCore itself, which stays valid because parentObject_
    // holds a counted reference to the same object.
    explicit ChildList(NodeCore& parent) : parentObject_(parent.node_interface()), parent_(parent) {}

    HRESULT get_item(LONG index, IXMLDOMNode** item) override { return return_node(parent_.owner, child_at(index), item); }
    HRESULT get_length(LONG* length) override
    {
        if (!length) return E_INVALIDARG;
        *length = 0;
        // Counts with the same walk as child_at, so length and valid indexes agree; the count is
        // made afresh at each call and costs one step per child.
        for (xmlNodePtr n = first_child(parent_.node); n; n = next_sibling(n))
            ++*length;
        return S_OK;
    }
    HRESULT nextNode(IXMLDOMNode** next) override
    {
        // At the end the cursor stays where it is, so a child appended later is still found by the
        // next call. The cursor is an index, not a node: inserting or removing children before it
        // shifts what comes next.
        xmlNodePtr n = child_at(cursor_);
        if (n) ++cursor_;
        return return_node(parent_.owner, n, next);
    }
    HRESULT reset() override
    {
        cursor_ = 0;
        return S_OK;
    }

private:
    // Finds the child at an index, or null when the index is negative or past the end. After a
    // lookup of 5 in an unchanged tree, 6 takes one step from the cached node, while 3 starts
    // again from the first child.
    xmlNodePtr child_at(LONG index)
    {
        if (index < 0) return nullptr;
        std::uint64_t generation = parent_.owner->generation();
        LONG i = 0;
        xmlNodePtr n = first_child(parent_.node);
        // The generation test must come before any use of cachedNode_, since a change to the tree
        // may have moved or freed that node. The cache serves only indexes at or after its own,
        // because the walk goes forward.
        if (cachedNode_ && generation == cachedGeneration_ && cachedIndex_ <= index) {
            i = cachedIndex_;
            n = cachedNode_;
        }
        for (; n && i < index; ++i)
            n = next_sibling(n);
        // Running off the end leaves the earlier cache in place, as it still describes a real
        // position.
        if (n) {
            cachedGeneration_ = generation;
            cachedIndex_ = i;
            cachedNode_ = n;
        }
        return n;
    }

    CComPtr<IXMLDOMNode> parentObject_;  // keeps the parent, and so its document, alive
    NodeCore& parent_;
    LONG cursor_ = 0;
    std::uint64_t cachedGeneration_ = 0;
    LONG cachedIndex_ = 0;
    xmlNodePtr cachedNode_ = nullptr;
};

// The result of a selection: fixed when made, holding the objects of its nodes.
class StaticList final : public SimpleObject<IXMLDOMNodeList> {
public:
    // Takes the vector by value and moves it in, so the list owns its references and later changes
    // to the tree neither add nor drop entries.
    explicit StaticList(std::vector<CComPtr<IXMLDOMNode>> nodes) : nodes_(std::move(nodes)) {}

    HRESULT get_item(LONG index, IXMLDOMNode** item) override
    {
        if (!item) return E_INVALIDARG;
        *item = nullptr;
        // The sign is tested first, because a negative index cast to size_t would become a huge
        // number. Out of range is S_FALSE with a null item, not an error.
        if (index < 0 || static_cast<std::size_t>(index) >= nodes_.size()) return S_FALSE;
        return nodes_[static_cast<std::size_t>(index)].CopyTo(item);
    }
    HRESULT get_length(LONG* length) override
    {
        if (!length) return E_INVALIDARG;
        *length = static_cast<LONG>(nodes_.size());
        return S_OK;
    }
    HRESULT nextNode(IXMLDOMNode** next) override
    {
        HRESULT hr = get_item(cursor_, next);
        // Only S_OK moves the cursor, so the end of the list can be asked for repeatedly and a
        // null argument skips nothing.
        if (hr == S_OK) ++cursor_;
        return hr;
    }
    HRESULT reset() override
    {
        cursor_ = 0;
        return S_OK;
    }

private:
    std::vector<CComPtr<IXMLDOMNode>> nodes_;
    LONG cursor_ = 0;
};

// The attributes of an element, live.
class AttributeMap final : public SimpleObject<IXMLDOMNamedNodeMap> {
public:
    explicit AttributeMap(NodeCore& element) : elementObject_(element.node_interface()), element_(element) {}

    HRESULT getNamedItem(BSTR name, IXMLDOMNode** item) override
    {
        // libxml2 gives xmlAttr and xmlNode the same leading fields, which is what allows an
        // attribute to be passed as a node here and in attribute_at. A missing name gives null,
        // which return_node reports as S_FALSE.
        return return_node(element_.owner, reinterpret_cast<xmlNodePtr>(find_attribute(element_.node, to_utf8(name))), item);
    }
    HRESULT setNamedItem(IXMLDOMNode* newItem, IXMLDOMNode** item) override
    {
        if (item) *item = nullptr;
        // Passing null for the replaced node makes set_attribute_node discard an attribute of the
        // same name. What the caller gets back is newItem, not the attribute it displaced.
        if (HRESULT hr = set_attribute_node(element_, newItem, nullptr); FAILED(hr)) return hr;
        if (!item) return S_OK;
        return newItem->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(item));
    }
    HRESULT removeNamedItem(BSTR name, IXMLDOMNode** item) override
    {
        if (item) *item = nullptr;
        xmlAttrPtr attribute = find_attribute(element_.node, to_utf8(name));
        if (!attribute) return S_FALSE;
        // Depending on item, the attribute is either detached and returned or discarded;
        // remove_attribute decides by whether the pointer is null.
        return remove_attribute(element_, attribute, item);
    }
    HRESULT get_item(LONG index, IXMLDOMNode** item) override { return return_node(element_.owner, attribute_at(index), item); }
    HRESULT get_length(LONG* length) override
    {
        if (!length) return E_INVALIDARG;
        *length = 0;
        for (xmlAttrPtr a = element_.node->properties; a; a = a->next)
            ++*length;
        return S_OK;
    }
    HRESULT nextNode(IXMLDOMNode** next) override
    {
        xmlNodePtr a = attribute_at(cursor_);
        if (a) ++cursor_;
        return return_node(element_.owner, a, next);
    }
    HRESULT reset() override
    {
        cursor_ = 0;
        return S_OK;
    }

private:
    // Walks from the first attribute at each call, with no cache, so going through the map by
    // index costs more steps for each later entry. The properties field exists only on elements;
    // get_attributes makes a map for no other kind of node.
    xmlNodePtr attribute_at(LONG index) const
    {
        if (index < 0) return nullptr;
        xmlAttrPtr a = element_.node->properties;
        for (LONG i = 0; a && i < index; ++i)
            a = a->next;
        return reinterpret_cast<xmlNodePtr>(a);
    }

    // Keeps the element's object alive, and through it the document, for as long as element_ is
    // used.
    CComPtr<IXMLDOMNode> elementObject_;
    NodeCore& element_;
    LONG cursor_ = 0;
};

// Holds its own copy of the error, so it stays readable after the document has been loaded again
// or released.
class ParseErrorObject final : public SimpleObject<IXMLDOMParseError> {
public:
    explicit ParseErrorObject(ParseError error) : error_(std::move(error)) {}

    HRESULT get_errorCode(LONG* code) override { return number(error_.errorCode, code); }
    HRESULT get_url(BSTR* url) override { return return_text(std::u16string_view(), url); }
    HRESULT get_reason(BSTR* reason) override { return return_text(error_.reason, reason); }
    HRESULT get_srcText(BSTR* source) override { return return_text(error_.srcText, source); }
    HRESULT get_line(LONG* line) override { return number(error_.line, line); }
    HRESULT get_linepos(LONG* position) override { return number(error_.linepos, position); }
    HRESULT get_filepos(LONG* position) override { return number(error_.filepos, position); }

private:
    static HRESULT number(LONG value, LONG* out)
    {
        if (!out) return E_INVALIDARG;
        *out = value;
        return S_OK;
    }

    ParseError error_;
};

// Creates an object and hands its first reference to the caller. The output is set to null before
// anything can fail, so callers never see a stale pointer.
template <class Object, class Interface, class... Args>
HRESULT make(Interface** out, Args&&... args)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    auto* object = new (std::nothrow) Object(std::forward<Args>(args)...);
    if (!object) return E_OUTOFMEMORY;
    object->AddRef();
    *out = object;
    return S_OK;
}

}  // namespace

HRESULT make_child_list(NodeCore& parent, IXMLDOMNodeList** out) { return make<ChildList>(out, parent); }

// Turns raw nodes into objects at once, because a raw pointer would not keep its node or document
// alive. No matches give an empty list and S_OK, not S_FALSE.
HRESULT make_static_list(DomDocument* owner, const std::vector<xmlNodePtr>& nodes, IXMLDOMNodeList** out)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    std::vector<CComPtr<IXMLDOMNode>> objects;
    objects.reserve(nodes.size());
    // A node for which no object can be had is left out, so the list may be shorter than the input
    // and later entries move up.
    for (xmlNodePtr n : nodes)
        if (CComPtr<IXMLDOMNode> object = owner->object_for(n)) objects.push_back(std::move(object));
    return make<StaticList>(out, std::move(objects));
}

HRESULT make_attribute_map(NodeCore& element, IXMLDOMNamedNodeMap** out) { return make<AttributeMap>(out, element); }

HRESULT make_parse_error(const ParseError& error, IXMLDOMParseError** out) { return make<ParseErrorObject>(out, error); }

}  // namespace platform::xml
