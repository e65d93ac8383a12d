// The tree: node identity and lifetime, live lists, attributes, text, and changes of the tree.
#include "dom_support.h"

using namespace dom_test;

namespace {

// A failed creation is recorded with EXPECT, since ASSERT cannot be used in a function that
// returns a value. The caller then goes on with an empty pointer.
CComPtr<IXMLDOMElement> element(IXMLDOMDocument2* doc, const char* name)
{
    CComPtr<IXMLDOMElement> e;
    EXPECT_EQ(doc->createElement(bstr(name), &e), S_OK);
    return e;
}

// The IUnknown parameter picks the constructor that makes a VT_UNKNOWN variant, the form in which
// these tests hand insertBefore its reference child.
CComVariant node_variant(IUnknown* node) { return CComVariant(node); }

// A default CComVariant is VT_EMPTY, not VT_NULL, so the type is set by hand. VT_NULL carries no
// payload, so there is nothing else to fill in or free. As insertBefore's reference child it means
// "at the end".
CComVariant null_variant()
{
    CComVariant v;
    v.vt = VT_NULL;
    return v;
}

}  // namespace

TEST(Tree, CreatesThroughTheDocumentsInterfaces)
{
    // Each round asks for a new object through a different interface and releases it when the
    // round ends.
    for (const IID* iid : {&IID_IUnknown, &IID_IXMLDOMNode, &IID_IXMLDOMDocument, &IID_IXMLDOMDocument2}) {
        CComPtr<IUnknown> object;
        EXPECT_EQ(platform::CreateDomDocument(*iid, reinterpret_cast<void**>(&object)), S_OK);
        EXPECT_TRUE(object);
    }
    // A document is not an element, so asking for the element interface at creation must fail with
    // E_NOINTERFACE rather than hand out a wrong pointer.
    CComPtr<IUnknown> none;
    EXPECT_EQ(platform::CreateDomDocument(IID_IXMLDOMElement, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
    EXPECT_EQ(platform::uuid_of<DOMDocument60>(), CLSID_DOMDocument60);
}

// Reaches the same node by XPath and by navigation and expects one COM object. COM promises a
// stable pointer for IUnknown alone, so pointers of different interface types are compared through
// identity().
TEST(Tree, OneObjectPerNode)
{
    CComPtr<IXMLDOMDocument2> doc = document_from("<a><b x='1'/></a>");
    CComPtr<IXMLDOMNode> bySelection = select(doc, "/a/b");
    CComPtr<IXMLDOMNode> byChild;
    ASSERT_EQ(root_of(doc)->get_firstChild(&byChild), S_OK);
    // Both pointers are IXMLDOMNode and both objects are still held, so equal addresses mean one
    // object and not an address used twice.
    EXPECT_EQ(bySelection.p, byChild.p);
    CComPtr<IXMLDOMNode> parent;
    ASSERT_EQ(byChild->get_parentNode(&parent), S_OK);
    EXPECT_TRUE(identity(parent).IsEqualObject(identity(root_of(doc))));
    CComPtr<IXMLDOMNode> top;
    ASSERT_EQ(parent->get_parentNode(&top), S_OK);
    EXPECT_TRUE(identity(top).IsEqualObject(identity(doc))) << "the parent of the document element is the document";
    // The two temporaries live until the comparison is done. Without that, the second lookup could
    // get the first one's freed address and the check would prove nothing.
    EXPECT_EQ(select(doc, "/a/b/@x").p, select(byChild, "@x").p);
}

// Runs one table over the node kinds: the type number, the interface that QueryInterface must
// grant and the node name have to agree for each path.
TEST(Tree, AnInterfacePerKind)
{
    CComPtr<IXMLDOMDocument2> doc = document_from("<?pi data?><a x='1'>t<![CDATA[c]]><!--m--></a>");
    struct Case {
        const char* xpath;
        DOMNodeType type;
        const IID* iid;
        const char* name;
    } cases[] = {
        {"/a", NODE_ELEMENT, &IID_IXMLDOMElement, "a"},
        {"/a/@x", NODE_ATTRIBUTE, &IID_IXMLDOMAttribute, "x"},
        {"/a/text()", NODE_TEXT, &IID_IXMLDOMText, "#text"},
        {"/a/comment()", NODE_COMMENT, &IID_IXMLDOMComment, "#comment"},
        {"/processing-instruction()", NODE_PROCESSING_INSTRUCTION, &IID_IXMLDOMProcessingInstruction, "pi"},
        {"/", NODE_DOCUMENT, &IID_IXMLDOMDocument2, "#document"},
    };
    for (const Case& c : cases) {
        CComPtr<IXMLDOMNode> node = select(doc, c.xpath);
        // Stops the test on a path that selects nothing, because the next lines call through the
        // pointer.
        ASSERT_TRUE(node) << c.xpath;
        DOMNodeType type{};
        EXPECT_EQ(node->get_nodeType(&type), S_OK);
        EXPECT_EQ(type, c.type) << c.xpath;
        CComPtr<IUnknown> typed;
        EXPECT_EQ(node->QueryInterface(*c.iid, reinterpret_cast<void**>(&typed)), S_OK) << c.xpath;
        EXPECT_EQ(name(node), c.name);
    }
    // XPath has no node test for CDATA sections, so this one is reached as the sibling just before
    // the comment.
    CComPtr<IXMLDOMNode> cdata;
    ASSERT_EQ(select(doc, "/a/comment()")->get_previousSibling(&cdata), S_OK);
    CComPtr<IXMLDOMCDATASection> section;
    EXPECT_EQ(cdata->QueryInterface(IID_IXMLDOMCDATASection, reinterpret_cast<void**>(&section)), S_OK);
    // The CDATA interface derives from the text interface, so the same node has to answer to both,
    // yet still refuse the element interface.
    CComPtr<IXMLDOMText> asText;
    EXPECT_EQ(cdata->QueryInterface(IID_IXMLDOMText, reinterpret_cast<void**>(&asText)), S_OK);
    CComPtr<IXMLDOMElement> notElement;
    EXPECT_EQ(cdata->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&notElement)), E_NOINTERFACE);
}

// Kinds without a value answer S_FALSE with VT_NULL, which is not a failure code: a caller testing
// FAILED alone must still look at the variant's type.
TEST(Tree, NodeValues)
{
    CComPtr<IXMLDOMDocument2> doc = document_from("<?pi some data?><a x='v&amp;1'>text<![CDATA[<cdata>]]><!--note--></a>");
    struct Case {
        const char* xpath;
        HRESULT hr;
        const char* value;  // null: VT_NULL
    } cases[] = {
        {"/a/@x", S_OK, "v&1"},
        {"/a/text()", S_OK, "text"},
        {"/a/comment()", S_OK, "note"},
        {"/processing-instruction('pi')", S_OK, "some data"},
        {"/a", S_FALSE, nullptr},
        {"/", S_FALSE, nullptr},
    };
    for (const Case& c : cases) {
        CComVariant value;
        EXPECT_EQ(select(doc, c.xpath)->get_nodeValue(&value), c.hr) << c.xpath;
        if (c.value) {
            // The type is asserted before bstrVal is read, as the variant is a union and another
            // type would be misread as a string pointer.
            ASSERT_EQ(value.vt, VT_BSTR) << c.xpath;
            EXPECT_EQ(utf8(value.bstrVal), c.value) << c.xpath;
        } else {
            EXPECT_EQ(value.vt, VT_NULL) << c.xpath;
        }
    }
    // The text() path gives the plain text first, so the CDATA section is taken as its next
    // sibling.
    CComPtr<IXMLDOMNode> cdata;
    ASSERT_EQ(select(doc, "/a/text()")->get_nextSibling(&cdata), S_OK);
    EXPECT_EQ(text(cdata), "<cdata>");
    EXPECT_TRUE(FAILED(root_of(doc)->put_nodeValue(text_variant("x")))) << "an element has no value";
    EXPECT_EQ(select(doc, "/a/@x")->put_nodeValue(text_variant("new")), S_OK);
    // A CDATA section cannot contain its own end mark. The value is accepted and written as two
    // sections, the first ending after "]]" and the second holding ">", so a parser reading them
    // in turn gets "]]>" again.
    EXPECT_EQ(cdata->put_nodeValue(text_variant("]]>")), S_OK);
    EXPECT_EQ(xml(root_of(doc)), "<a x=\"new\">text<![CDATA[]]]]><![CDATA[>]]><!--note--></a>");
}

// The pieces are joined in document order through nested elements and CDATA: one, two, three,
// four. The attribute, the comment and the processing instruction add nothing.
TEST(Tree, TextOfAnElementIsItsDescendantsText)
{
    CComPtr<IXMLDOMDocument2> doc = document_from("<a x='attr'>one<b>two<c>three</c></b><![CDATA[four]]><!--not--><?pi not?></a>");
    EXPECT_EQ(text(root_of(doc)), "onetwothreefour");
    EXPECT_EQ(text(doc), "onetwothreefour");
}

TEST(Tree, PutTextReplacesTheChildren)
{
    CComPtr<IXMLDOMDocument2> doc = document_from("<a>one<b>two</b><c/></a>");
    CComPtr<IXMLDOMElement> root = root_of(doc);
    // Taken before put_text throws the children out, so that this pointer holds the removed
    // element.
    CComPtr<IXMLDOMNode> b = select(root, "b");
    // The string is taken as plain text and not as markup: it becomes one text child, and the
    // special characters are escaped when the tree is written out.
    ASSERT_EQ(root->put_text(bstr("<new> & \xC3\xA9")), S_OK);
    EXPECT_EQ(child_count(root), 1);
    EXPECT_EQ(xml(root), "<a>&lt;new&gt; &amp; \xC3\xA9</a>");
    EXPECT_EQ(xml(b), "<b>two</b>") << "a removed child that an object holds stays valid";
    CComPtr<IXMLDOMNode> parent;
    // Having no parent is reported as S_FALSE, not as an error.
    EXPECT_EQ(b->get_parentNode(&parent), S_FALSE);
    // An empty string clears the element without leaving an empty text node behind, hence a child
    // count of 0 and not 1.
    ASSERT_EQ(root->put_text(bstr("")), S_OK);
    EXPECT_EQ(child_count(root), 0);
    CComVariant typed(bstr("42").m_str);
    ASSERT_EQ(root->put_nodeTypedValue(typed), S_OK);
    EXPECT_EQ(xml(root), "<a>42</a>");
    // LONG selects the 32-bit integer variant. The number goes in as an integer and is read back
    // as the string "-7".
    CComVariant number(LONG{-7});
    ASSERT_EQ(root->put_nodeTypedValue(number), S_OK);
    CComVariant value;
    ASSERT_EQ(root->get_nodeTypedValue(&value), S_OK);
    EXPECT_EQ(utf8(value.bstrVal), "-7");
}

// Setting an existing attribute changes it where it stands (b stays second), a new one goes to the
// end (d), and removing one closes the gap. The written order therefore stays predictable for
// files that are compared as text.
TEST(Tree, SetAttributeKeepsItsPlace)
{
    CComPtr<IXMLDOMDocument2> doc = document_from("<e a='1' b='2' c='3'/>");
    CComPtr<IXMLDOMElement> e = root_of(doc);
    ASSERT_EQ(e->setAttribute(bstr("b"), text_variant("9")), S_OK);
    ASSERT_EQ(e->setAttribute(bstr("d"), text_variant("4")), S_OK);
    EXPECT_EQ(xml(e), "<e a=\"1\" b=\"9\" c=\"3\" d=\"4\"/>");
    CComVariant value;
    EXPECT_EQ(e->getAttribute(bstr("b"), &value), S_OK);
    EXPECT_EQ(utf8(value.bstrVal), "9");
    // An absent attribute gives S_FALSE and VT_NULL, so it can be told apart from one that is
    // present with an empty value.
    CComVariant missing;
    EXPECT_EQ(e->getAttribute(bstr("z"), &missing), S_FALSE);
    EXPECT_EQ(missing.vt, VT_NULL);
    EXPECT_TRUE(FAILED(e->setAttribute(bstr("not a name"), text_variant("x"))));
    ASSERT_EQ(e->removeAttribute(bstr("a")), S_OK);
    EXPECT_EQ(xml(e), "<e b=\"9\" c=\"3\" d=\"4\"/>");
}

// Follows attribute nodes through the element and through its map, which are two views of the same
// data: a change made by one must show in the other.
TEST(Tree, AttributeNodesAndTheMap)
{
    CComPtr<IXMLDOMDocument2> doc = document_from("<e a='1' b='2'/>");
    CComPtr<IXMLDOMElement> e = root_of(doc);
    CComPtr<IXMLDOMNamedNodeMap> map;
    ASSERT_EQ(e->get_attributes(&map), S_OK);
    LONG length = 0;
    EXPECT_EQ(map->get_length(&length), S_OK);
    EXPECT_EQ(length, 2);
    CComPtr<IXMLDOMNode> a;
    EXPECT_EQ(map->getNamedItem(bstr("a"), &a), S_OK);
    // The map and the element must give the same object for one attribute, or changes through one
    // pointer could be missed through the other.
    CComPtr<IXMLDOMAttribute> viaElement;
    EXPECT_EQ(e->getAttributeNode(bstr("a"), &viaElement), S_OK);
    EXPECT_TRUE(identity(a).IsEqualObject(identity(viaElement)));
    CComPtr<IXMLDOMNode> none;
    EXPECT_EQ(map->getNamedItem(bstr("zz"), &none), S_FALSE);
    EXPECT_FALSE(none);

    CComPtr<IXMLDOMAttribute> replacement;
    ASSERT_EQ(doc->createAttribute(bstr("a"), &replacement), S_OK);
    ASSERT_EQ(replacement->put_value(text_variant("new")), S_OK);
    // Receives the attribute that was pushed out. It is the object already held in a, now detached
    // but still readable with its old value.
    CComPtr<IXMLDOMAttribute> old;
    ASSERT_EQ(e->setAttributeNode(replacement, &old), S_OK);
    EXPECT_TRUE(identity(old).IsEqualObject(identity(a)));
    EXPECT_EQ(xml(e), "<e a=\"new\" b=\"2\"/>") << "in place of the old one";
    EXPECT_EQ(xml(old), "a=\"1\"");
    EXPECT_EQ(map->get_length(&length), S_OK);
    EXPECT_EQ(length, 2) << "the map is live";

    // Removing through the map takes the attribute off the element itself, as the next check of
    // the XML shows.
    CComPtr<IXMLDOMNode> removed;
    ASSERT_EQ(map->removeNamedItem(bstr("b"), &removed), S_OK);
    EXPECT_EQ(xml(e), "<e a=\"new\"/>");
    // One attribute is left, so index 0 is the replacement and index 1 is past the end, which is
    // S_FALSE and not a failure.
    CComPtr<IXMLDOMNode> item;
    EXPECT_EQ(map->get_item(0, &item), S_OK);
    EXPECT_TRUE(identity(item).IsEqualObject(identity(replacement)));
    CComPtr<IXMLDOMNode> past;
    EXPECT_EQ(map->get_item(1, &past), S_FALSE);
    // The replacement still sits on e at this point, so a second element must refuse it instead of
    // sharing it or taking it away.
    CComPtr<IXMLDOMElement> other = element(doc, "other");
    EXPECT_TRUE(FAILED(other->setAttributeNode(replacement, nullptr))) << "an attribute belongs to one element";
    CComPtr<IXMLDOMNode> attributeParent;
    EXPECT_EQ(replacement->get_parentNode(&attributeParent), S_FALSE) << "attributes have no parent";
}

// One list object is kept across an append and a removal, and each later call has to answer for
// the children as they are at that moment.
TEST(Tree, ChildListsAreLive)
{
    CComPtr<IXMLDOMDocument2> doc = document_from("<a><b/><c/></a>");
    CComPtr<IXMLDOMElement> root = root_of(doc);
    CComPtr<IXMLDOMNodeList> children;
    ASSERT_EQ(root->get_childNodes(&children), S_OK);
    LONG length = 0;
    EXPECT_EQ(children->get_length(&length), S_OK);
    EXPECT_EQ(length, 2);
    CComPtr<IXMLDOMNode> second;
    ASSERT_EQ(children->get_item(1, &second), S_OK);
    EXPECT_EQ(name(second), "c");

    ASSERT_EQ(root->appendChild(element(doc, "d"), nullptr), S_OK);
    EXPECT_EQ(children->get_length(&length), S_OK);
    EXPECT_EQ(length, 3);
    // Traced: the children are b, c, d; with b removed they are c, d. Index 1 gave c before and
    // gives d now, and index 2 no longer exists.
    CComPtr<IXMLDOMNode> first;
    ASSERT_EQ(children->get_item(0, &first), S_OK);
    ASSERT_EQ(root->removeChild(first, nullptr), S_OK);
    CComPtr<IXMLDOMNode> now;
    ASSERT_EQ(children->get_item(1, &now), S_OK);
    EXPECT_EQ(name(now), "d") << "the list follows the tree, not what it saw before";
    CComPtr<IXMLDOMNode> past;
    EXPECT_EQ(children->get_item(2, &past), S_FALSE);
    EXPECT_FALSE(past);
    // A negative index is treated like one past the end.
    EXPECT_EQ(children->get_item(-1, &past), S_FALSE);

    std::string names;
    // Release in the loop step empties the pointer before nextNode writes to it again; otherwise
    // the old reference would be lost. The walk starts at c although get_item was called before,
    // so indexed access does not move the cursor.
    for (CComPtr<IXMLDOMNode> n; children->nextNode(&n) == S_OK; n.Release())
        names += name(n);
    EXPECT_EQ(names, "cd");
    // The walk above left the cursor at the end; reset puts it back before the first child.
    ASSERT_EQ(children->reset(), S_OK);
    CComPtr<IXMLDOMNode> again;
    ASSERT_EQ(children->nextNode(&again), S_OK);
    EXPECT_EQ(name(again), "c");
}

// The opposite of a child list: a selection keeps the nodes found when the query ran, whatever
// happens to the tree later.
TEST(Tree, SelectionListsAreFixed)
{
    CComPtr<IXMLDOMDocument2> doc = document_from("<a><b/><b/></a>");
    CComPtr<IXMLDOMNodeList> list;
    ASSERT_EQ(doc->selectNodes(bstr("/a/b"), &list), S_OK);
    CComPtr<IXMLDOMNode> first;
    ASSERT_EQ(list->get_item(0, &first), S_OK);
    ASSERT_EQ(root_of(doc)->removeChild(first, nullptr), S_OK);
    // Drops the test's own reference, so that the removed element is kept by the list and not by
    // this pointer.
    first.Release();
    // Throws out the second b as well, so neither selected node is in the tree when the list is
    // read below.
    ASSERT_EQ(root_of(doc)->put_text(bstr("gone")), S_OK);
    LONG length = 0;
    EXPECT_EQ(list->get_length(&length), S_OK);
    EXPECT_EQ(length, 2);
    for (LONG i = 0; i < length; ++i) {
        CComPtr<IXMLDOMNode> n;
        ASSERT_EQ(list->get_item(i, &n), S_OK);
        EXPECT_EQ(xml(n), "<b/>") << "nodes of a list stay valid after leaving the tree";
    }
}

// The inner block releases the document pointer, which leaves the item as the one reference this
// test still holds.
TEST(Tree, NodesKeepTheirDocumentAlive)
{
    CComPtr<IXMLDOMNode> item;
    {
        CComPtr<IXMLDOMDocument2> doc = document_from("<a><item>text</item></a>");
        item = select(doc, "/a/item");
    }
    EXPECT_EQ(text(item), "text");
    CComPtr<IXMLDOMDocument> owner;
    ASSERT_EQ(item->get_ownerDocument(&owner), S_OK);
    CComPtr<IXMLDOMDocument2> owner2;
    ASSERT_EQ(owner->QueryInterface(IID_IXMLDOMDocument2, reinterpret_cast<void**>(&owner2)), S_OK);
    // The whole tree is still there, not just the item's own subtree. A document is written with a
    // line end after its top-level node.
    EXPECT_EQ(xml(owner2), "<a><item>text</item></a>\r\n");
}

// The removed element uses a prefix declared on the root it is cut from, so the declaration has to
// survive in some form once the root is freed.
TEST(Tree, RemovedSubtreesOutliveTheirTree)
{
    CComPtr<IXMLDOMNode> removed;
    CComPtr<IXMLDOMNode> inner;
    {
        CComPtr<IXMLDOMDocument2> doc = document_from("<r xmlns:p='urn:p'><p:x p:y='1'><inner>i</inner></p:x><keep/></r>");
        // The wildcard avoids the prefix: a path with p:x would need SelectionNamespaces to be set
        // first.
        CComPtr<IXMLDOMNode> x = select(doc, "/r/*[1]");
        inner = select(doc, "//inner");
        ASSERT_EQ(root_of(doc)->removeChild(x, &removed), S_OK);
        // From here the subtree is held by removed and inner alone, and the next line replaces the
        // tree it came from.
        x.Release();
        EXPECT_EQ(load_xml(doc, "<other/>"), S_OK) << "the old tree, and the namespace declaration, are freed";
    }
    EXPECT_EQ(text(removed), "i");
    EXPECT_EQ(name(removed), "p:x");
    CComPtr<IXMLDOMNode> parent;
    // A node inside the subtree still finds its parent, and as the same object, after the old tree
    // has gone.
    ASSERT_EQ(inner->get_parentNode(&parent), S_OK);
    EXPECT_TRUE(identity(parent).IsEqualObject(identity(removed)));

    CComPtr<IXMLDOMDocument2> target = document_from("<target/>");
    ASSERT_EQ(root_of(target)->appendChild(removed, nullptr), S_OK) << "copied into another document";
    // The target declares no p, so the declaration is written on p:x itself, where the source had
    // it on the root.
    EXPECT_EQ(xml(target), "<target><p:x xmlns:p=\"urn:p\" p:y=\"1\"><inner>i</inner></p:x></target>\r\n");
    CComPtr<IXMLDOMDocument2> back = new_document();
    EXPECT_EQ(load_xml(back, xml(target)), S_OK) << "the copy declares its namespace";
}

// Traces one tree through a series of moves. Refused calls come in between, and the XML checked
// after them shows that they changed nothing.
TEST(Tree, MovingWithinTheDocument)
{
    CComPtr<IXMLDOMDocument2> doc = document_from("<r><a><x/></a><b/></r>");
    CComPtr<IXMLDOMNode> x = select(doc, "//x");
    CComPtr<IXMLDOMNode> b = select(doc, "/r/b");
    CComPtr<IXMLDOMNode> result;
    ASSERT_EQ(b->appendChild(x, &result), S_OK);
    EXPECT_EQ(result.p, x.p) << "moved, the same node";
    EXPECT_EQ(xml(doc), "<r><a/><b><x/></b></r>\r\n");

    CComPtr<IXMLDOMNode> a = select(doc, "/r/a");
    CComVariant beforeA = node_variant(a);
    // Inserting a node that already has a place moves it: b leaves its position after a and is not
    // duplicated.
    ASSERT_EQ(root_of(doc)->insertBefore(b, beforeA, nullptr), S_OK);
    EXPECT_EQ(xml(doc), "<r><b><x/></b><a/></r>\r\n");
    // x is a child of b, so this append would close a loop and cut both off from the root.
    EXPECT_TRUE(FAILED(x->appendChild(b, nullptr))) << "a node cannot go below itself";
    EXPECT_TRUE(FAILED(b->appendChild(b, nullptr)));
    // The reference node must be a direct child of the node called. x is a grandchild of the root,
    // so it is not accepted.
    CComVariant notAChild = node_variant(x);
    EXPECT_EQ(root_of(doc)->insertBefore(a, notAChild, nullptr), E_INVALIDARG);

    CComPtr<IXMLDOMNode> old;
    ASSERT_EQ(root_of(doc)->replaceChild(element(doc, "c"), a, &old), S_OK);
    EXPECT_EQ(old.p, a.p);
    EXPECT_EQ(xml(doc), "<r><b><x/></b><c/></r>\r\n");
    EXPECT_EQ(root_of(doc)->removeChild(a, nullptr), E_INVALIDARG) << "no longer a child";
}

// Builds a document by hand, as the parser would refuse these shapes before the tree could.
TEST(Tree, DocumentLevelRules)
{
    CComPtr<IXMLDOMDocument2> doc = new_document();
    CComPtr<IXMLDOMText> text;
    ASSERT_EQ(doc->createTextNode(bstr("x"), &text), S_OK);
    EXPECT_TRUE(FAILED(doc->appendChild(text, nullptr))) << "no text outside the document element";
    ASSERT_EQ(doc->appendChild(element(doc, "first"), nullptr), S_OK);
    EXPECT_TRUE(FAILED(doc->appendChild(element(doc, "second"), nullptr))) << "one document element";
    CComPtr<IXMLDOMComment> comment;
    ASSERT_EQ(doc->createComment(bstr("c"), &comment), S_OK);
    EXPECT_EQ(doc->appendChild(comment, nullptr), S_OK);
    // Replaces the element in its place: the comment added after the first one still follows the
    // new one in the output.
    ASSERT_EQ(doc->putref_documentElement(element(doc, "replaced")), S_OK);
    EXPECT_EQ(xml(doc), "<replaced/>\r\n<!--c-->\r\n");
    CComPtr<IXMLDOMAttribute> attribute;
    ASSERT_EQ(doc->createAttribute(bstr("a"), &attribute), S_OK);
    EXPECT_TRUE(FAILED(root_of(doc)->appendChild(attribute, nullptr))) << "attributes are not children";
    // The pointer is shared by both refused calls and must be empty after them, so a failure
    // leaves no half-made element.
    CComPtr<IXMLDOMElement> bad;
    EXPECT_TRUE(FAILED(doc->createElement(bstr(""), &bad))) << "an element needs a name";
    EXPECT_TRUE(FAILED(doc->createElement(bstr("a b"), &bad)));
    EXPECT_FALSE(bad);
}

TEST(Tree, NodesOfAnotherDocumentAreCopied)
{
    CComPtr<IXMLDOMDocument2> source = document_from("<Drive directory='C:\\'><Contains><File name='a.jpg'/></Contains></Drive>");
    CComPtr<IXMLDOMDocument2> target = document_from("<FileSystemStructureVerifier Version='1'/>");
    CComPtr<IXMLDOMNode> copy;
    // The clone still belongs to the source document here; it is the append that carries it over
    // to the target.
    ASSERT_EQ(root_of(source)->cloneNode(VARIANT_TRUE, &copy), S_OK);
    CComPtr<IXMLDOMNode> appended;
    ASSERT_EQ(root_of(target)->appendChild(copy, &appended), S_OK);
    EXPECT_EQ(xml(target), "<FileSystemStructureVerifier Version=\"1\"><Drive directory=\"C:\\\"><Contains><File name=\"a.jpg\"/></Contains></Drive></FileSystemStructureVerifier>\r\n");
    // Asked of the node that append returned, since that is the one in the target tree.
    CComPtr<IXMLDOMDocument> owner;
    ASSERT_EQ(appended->get_ownerDocument(&owner), S_OK);
    EXPECT_TRUE(identity(owner).IsEqualObject(identity(target)));
    EXPECT_EQ(xml(source), "<Drive directory=\"C:\\\"><Contains><File name=\"a.jpg\"/></Contains></Drive>\r\n") << "the source is untouched";
}

// A shallow clone keeps the attributes and drops the children. Cloning the document gives a second
// document with equal XML but its own identity.
TEST(Tree, CloneNode)
{
    CComPtr<IXMLDOMDocument2> doc = document_from("<?xml version='1.0'?><a x='1'><b>t</b></a>");
    CComPtr<IXMLDOMNode> shallow, deep, whole;
    ASSERT_EQ(root_of(doc)->cloneNode(VARIANT_FALSE, &shallow), S_OK);
    ASSERT_EQ(root_of(doc)->cloneNode(VARIANT_TRUE, &deep), S_OK);
    EXPECT_EQ(xml(shallow), "<a x=\"1\"/>");
    EXPECT_EQ(xml(deep), "<a x=\"1\"><b>t</b></a>");
    CComPtr<IXMLDOMNode> parent;
    EXPECT_EQ(deep->get_parentNode(&parent), S_FALSE);
    ASSERT_EQ(doc->cloneNode(VARIANT_TRUE, &whole), S_OK);
    EXPECT_EQ(xml(whole), xml(doc));
    EXPECT_FALSE(identity(whole).IsEqualObject(identity(doc)));
}

TEST(Tree, CharacterData)
{
    CComPtr<IXMLDOMDocument2> doc = new_document();
    CComPtr<IXMLDOMText> t;
    ASSERT_EQ(doc->createTextNode(bstr("h\xC3\xA9llo"), &t), S_OK);
    LONG length = 0;
    EXPECT_EQ(t->get_length(&length), S_OK);
    // The accented letter is two bytes in UTF-8 but one unit here, so the length is 5 and not 6.
    EXPECT_EQ(length, 5) << "UTF-16 units";
    // Traced, with e for the accented letter: "hello world", then ">hello world", then units 1 to
    // 5 replaced to give ">bye world", then the rest from unit 4 deleted to give ">bye".
    ASSERT_EQ(t->appendData(bstr(" world")), S_OK);
    ASSERT_EQ(t->insertData(0, bstr(">")), S_OK);
    ASSERT_EQ(t->replaceData(1, 5, bstr("bye")), S_OK);
    // A count that runs past the end is cut to what is there.
    ASSERT_EQ(t->deleteData(4, 100), S_OK);
    CComBSTR data;
    ASSERT_EQ(t->get_data(&data), S_OK);
    EXPECT_EQ(utf8(data), ">bye");
    CComBSTR part;
    EXPECT_EQ(t->substringData(1, 2, &part), S_OK);
    EXPECT_EQ(utf8(part), "by");
    CComBSTR outside;
    // An offset past the end is an error, unlike a count that is too long: the data has 4 units
    // and 9 is outside.
    EXPECT_EQ(t->substringData(9, 1, &outside), E_INVALIDARG);

    CComPtr<IXMLDOMElement> e = element(doc, "e");
    // The text gets a parent before the split, so the new right half has a place to go: ">b" and
    // "ye" become two children of e.
    ASSERT_EQ(e->appendChild(t, nullptr), S_OK);
    CComPtr<IXMLDOMText> right;
    ASSERT_EQ(t->splitText(2, &right), S_OK);
    EXPECT_EQ(child_count(e), 2);
    EXPECT_EQ(text(right), "ye");
    EXPECT_EQ(text(e), ">bye");
    // Joins the neighbouring text nodes again. The element reads the same as before, with one
    // child instead of two.
    ASSERT_EQ(e->normalize(), S_OK);
    EXPECT_EQ(child_count(e), 1);
    EXPECT_EQ(text(e), ">bye");
    EXPECT_EQ(text(right), "ye") << "a joined node that an object holds stays valid";
}

// The search goes to any depth. From the root, "*" counts b, c and the inner b, which makes 3: the
// root itself is not part of its own result.
TEST(Tree, GetElementsByTagName)
{
    CComPtr<IXMLDOMDocument2> doc = document_from("<a><b/><c><b/></c></a>");
    CComPtr<IXMLDOMNodeList> list;
    ASSERT_EQ(doc->getElementsByTagName(bstr("b"), &list), S_OK);
    LONG n = 0;
    EXPECT_EQ(list->get_length(&n), S_OK);
    EXPECT_EQ(n, 2);
    CComPtr<IXMLDOMNodeList> all;
    ASSERT_EQ(root_of(doc)->getElementsByTagName(bstr("*"), &all), S_OK);
    EXPECT_EQ(all->get_length(&n), S_OK);
    EXPECT_EQ(n, 3);
}

TEST(Tree, IndentationAsTheXmlHelperDoesIt)
{
    // IndentNode: text nodes inserted before each child element, read through the live list.
    CComPtr<IXMLDOMDocument2> doc = document_from("<SettingsData><Item Version='1.0'><A>x</A><B/></Item></SettingsData>");
    CComPtr<IXMLDOMNode> item = select(doc, "/SettingsData/Item");
    CComPtr<IXMLDOMNodeList> children;
    ASSERT_EQ(item->get_childNodes(&children), S_OK);
    // Read once, before the inserts. The list is live and grows with each indent, so a length read
    // again in the loop would run past the two original children.
    LONG length = 0;
    ASSERT_EQ(children->get_length(&length), S_OK);
    for (LONG i = 0; i < length; ++i) {
        CComPtr<IXMLDOMNode> child;
        // Each earlier round put one text node in front, so the original child i now stands at 2 *
        // i. Traced: A is at 0; after its indent the list is text, A, B, and B is at 2.
        ASSERT_EQ(children->get_item(2 * i, &child), S_OK);
        CComPtr<IXMLDOMText> indent;
        ASSERT_EQ(doc->createTextNode(bstr("\n  "), &indent), S_OK);
        ASSERT_EQ(item->insertBefore(indent, node_variant(child), nullptr), S_OK);
    }
    CComPtr<IXMLDOMText> closing;
    ASSERT_EQ(doc->createTextNode(bstr("\n"), &closing), S_OK);
    // The null reference child puts the closing line break after the last element.
    ASSERT_EQ(item->insertBefore(closing, null_variant(), nullptr), S_OK);
    EXPECT_EQ(xml(item), "<Item Version=\"1.0\">\n  <A>x</A>\n  <B/>\n</Item>");
}
