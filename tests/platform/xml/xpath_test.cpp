// selectNodes and selectSingleNode as the items use them.
#include <thread>
#include <vector>

#include "dom_support.h"

using namespace dom_test;

namespace {

// Sample data for the queries below. The versions 1.0 and 1.00 are equal as numbers but differ as
// text, and each dictionary has its own content, so a test can tell which one was picked. There is
// no white space between the elements.
const char* kSettings =
    "<?xml version='1.0' encoding='UTF-8'?>"
    "<SettingsData>"
    "<VoiceMailBoxNumbers Version='1'><Line1>111</Line1></VoiceMailBoxNumbers>"
    "<T9Dictionary Version='1.0'><![CDATA[abc]]></T9Dictionary>"
    "<T9Dictionary Version='1.00'><![CDATA[def]]></T9Dictionary>"
    "<T9Dictionary Version='2.0'><![CDATA[ghi]]></T9Dictionary>"
    "<Entry><Title>a</Title><Address>x</Address></Entry>"
    "<Entry><Title>b</Title><Address>y</Address></Entry>"
    "</SettingsData>";

}  // namespace

TEST(XPath, Selections)
{
    CComPtr<IXMLDOMDocument2> doc = document_from(kSettings);
    CComPtr<IXMLDOMElement> root = root_of(doc);
    // Each row gives the node the query starts from, the path and the exact number of nodes. The
    // context is a plain pointer, valid because doc and root outlive the table.
    struct Case {
        IXMLDOMNode* context;
        const char* xpath;
        LONG count;
    } cases[] = {
        {doc, "/SettingsData/T9Dictionary [@Version=\"1.0\"]", 1},  // a blank before the predicate
        {doc, "/SettingsData/T9Dictionary[@Version='1.0']", 1},     // a text comparison
        {doc, "/SettingsData/T9Dictionary[@Version=1.0]", 2},       // a number: 1.0 and 1.00
        {doc, "/SettingsData/VoiceMailBoxNumbers[@Version=1.0]/Line1", 1},
        {doc, "/SettingsData/T9Dictionary[@Version=\"3.0\"]", 0},
        {root, "T9Dictionary", 3},  // relative to the context node
        {root, "Entry/Title", 2},
        {root, "/SettingsData/Entry", 2},
        {root, "//Title", 2},
        {root, "Entry[Title='b']/Address", 1},
        {root, "T9Dictionary/@Version", 3},
        {root, "Entry/Title/text()", 2},
        {root, "Nothing", 0},
        {doc, "SettingsData/Entry", 2},
        {doc, "/", 1},
    };
    // A path with a leading slash starts at the document even when the context is the root
    // element, while one without it starts at the context node.
    for (const Case& c : cases)
        EXPECT_EQ(count(c.context, c.xpath), c.count) << c.xpath;
}

// Paths of plain names are walked without libxml2's evaluator: they select what the XPath
// child axis selects, elements of that name in no namespace, in document order.
TEST(XPath, PlainNamePathsSelectAsTheChildAxis)
{
    // The traps in this data: an element differing in case (b), one in a default namespace
    // (Other), one with a prefix (p:A), and an A that mixes text and a comment with its B.
    CComPtr<IXMLDOMDocument2> doc = document_from(
        "<Root xmlns:p='urn:p'><A><B>1</B><B>2</B></A><A><B>3</B><b>x</b></A>"
        "<Other xmlns='urn:o'><B>in a namespace</B></Other><p:A><B>4</B></p:A><A>text<!--c--><B>5</B></A></Root>");
    CComPtr<IXMLDOMElement> root = root_of(doc);
    // A/B gives 4: two from the first A, one from the second, where b does not count, and one from
    // the last. A/B[2] gives 1, as the position is counted within each parent and only the first A
    // has a second B.
    struct Case {
        IXMLDOMNode* context;
        const char* xpath;
        LONG count;
    } cases[] = {
        {root, "A", 3},           // p:A is in a namespace
        {root, "A/B", 4},         // the case of a name counts
        {root, "Other", 0},       // in the default namespace
        {root, "Other/B", 0},
        {doc, "Root/A/B", 4},
        {doc, "A", 0},
        {root, "A/B/C", 0},
        {root, "A//B", 4},        // through libxml2
        {root, "A/B[2]", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(count(c.context, c.xpath), c.count) << c.xpath;
    CComPtr<IXMLDOMNodeList> list;
    ASSERT_EQ(root->selectNodes(CComBSTR(u"A/B"), &list), S_OK);
    std::string texts;
    // Checks the order as well as the number. The 4 is absent from the result because its parent
    // is p:A.
    for (CComPtr<IXMLDOMNode> node; list->nextNode(&node) == S_OK; node.Release())
        texts += text(node);
    EXPECT_EQ(texts, "1235");
}

TEST(XPath, SelectSingleNodeGivesTheFirstInDocumentOrder)
{
    CComPtr<IXMLDOMDocument2> doc = document_from(kSettings);
    // Compared as a number, 1 matches both 1.0 and 1.00; the content "abc" proves that the earlier
    // one was returned.
    CComPtr<IXMLDOMNode> node = select(doc, "/SettingsData/T9Dictionary[@Version=1]");
    ASSERT_TRUE(node);
    CComPtr<IXMLDOMNode> first;
    ASSERT_EQ(node->get_firstChild(&first), S_OK);
    EXPECT_EQ(text(first), "abc");
    CComPtr<IXMLDOMNode> title = select(root_of(doc), "Entry/Title/text()");
    ASSERT_TRUE(title);
    EXPECT_EQ(text(title), "a");
}

// The two calls report an empty result differently: selectSingleNode gives S_FALSE and no node,
// selectNodes gives S_OK and a list of length 0.
TEST(XPath, NoMatch)
{
    CComPtr<IXMLDOMDocument2> doc = document_from(kSettings);
    CComPtr<IXMLDOMNode> node;
    EXPECT_EQ(doc->selectSingleNode(bstr("/SettingsData/T9Dictionary[@Version='9']"), &node), S_FALSE);
    EXPECT_FALSE(node);
    CComPtr<IXMLDOMNodeList> list;
    EXPECT_EQ(doc->selectNodes(bstr("/Nothing"), &list), S_OK);
    ASSERT_TRUE(list);
    // Starts at -1 so that the 0 below must have been written by the call.
    LONG length = -1;
    EXPECT_EQ(list->get_length(&length), S_OK);
    EXPECT_EQ(length, 0);
}

TEST(XPath, BadExpressionsFail)
{
    CComPtr<IXMLDOMDocument2> doc = document_from(kSettings);
    // An empty string, two syntax errors, two valid expressions that give a number or a string
    // instead of nodes, and a prefix that was not declared.
    for (const char* xpath : {"", "/SettingsData/[", "Entry[", "count(/SettingsData)", "'text'", "undefined:prefix"}) {
        CComPtr<IXMLDOMNodeList> list;
        EXPECT_TRUE(FAILED(doc->selectNodes(bstr(xpath), &list))) << xpath;
        // The out pointer must stay empty on failure, so a caller cannot mistake it for an empty
        // result.
        EXPECT_FALSE(list);
        CComPtr<IXMLDOMNode> node;
        EXPECT_TRUE(FAILED(doc->selectSingleNode(bstr(xpath), &node))) << xpath;
    }
}

TEST(XPath, SelectionNamespaces)
{
    CComPtr<IXMLDOMDocument2> doc = document_from("<r xmlns='urn:default' xmlns:b='urn:b'><x/><b:y/></r>");
    EXPECT_EQ(count(doc, "/r/x"), 0) << "elements of a default namespace need a prefix in XPath 1.0";
    // The double blank and the two kinds of quotes are deliberate: both must be accepted, and
    // getProperty must return the string exactly as it was set.
    CComVariant namespaces(bstr("xmlns:d='urn:default'  xmlns:q=\"urn:b\"").m_str);
    ASSERT_EQ(doc->setProperty(bstr("SelectionNamespaces"), namespaces), S_OK);
    // The prefixes belong to the query and not to the document: q matches elements written with b,
    // because both stand for urn:b.
    EXPECT_EQ(count(doc, "/d:r/d:x"), 1);
    EXPECT_EQ(count(doc, "/d:r/q:y"), 1);
    CComVariant value;
    ASSERT_EQ(doc->getProperty(bstr("SelectionNamespaces"), &value), S_OK);
    EXPECT_EQ(utf8(value.bstrVal), "xmlns:d='urn:default'  xmlns:q=\"urn:b\"");
    // A declaration with nothing after the colon names no prefix and is refused.
    CComVariant bad(bstr("xmlns:='x'").m_str);
    EXPECT_TRUE(FAILED(doc->setProperty(bstr("SelectionNamespaces"), bad)));
}

TEST(XPath, Properties)
{
    CComPtr<IXMLDOMDocument2> doc = new_document();
    EXPECT_EQ(doc->setProperty(bstr("SelectionLanguage"), text_variant("XPath")), S_OK);
    EXPECT_TRUE(FAILED(doc->setProperty(bstr("SelectionLanguage"), text_variant("XSLPattern"))));
    EXPECT_EQ(doc->setProperty(bstr("NewParser"), CComVariant(true)), S_OK);
    EXPECT_EQ(doc->setProperty(bstr("NoSuchProperty"), CComVariant(true)), E_INVALIDARG);
    CComVariant language;
    // Read after XSLPattern was refused above, so this also shows that a failed set leaves the
    // property as it was.
    ASSERT_EQ(doc->getProperty(bstr("SelectionLanguage"), &language), S_OK);
    EXPECT_EQ(utf8(language.bstrVal), "XPath");
}

// Queries share one evaluation context per thread: nothing of a query (its document, the
// document's selection namespaces, an evaluation that stopped on an error) reaches the next.
TEST(XPath, EachQueryStartsAfresh)
{
    {
        CComPtr<IXMLDOMDocument2> prefixed = document_from("<r xmlns:b='urn:b'><b:y/></r>");
        CComVariant namespaces(bstr("xmlns:q='urn:b'").m_str);
        ASSERT_EQ(prefixed->setProperty(bstr("SelectionNamespaces"), namespaces), S_OK);
        EXPECT_EQ(count(prefixed, "/r/q:y"), 1);
    }  // the document is gone before the next query
    CComPtr<IXMLDOMDocument2> doc = document_from(kSettings);
    CComPtr<IXMLDOMNodeList> list;
    // If q were still known from the first document, this would succeed with an empty list, since
    // the sample data has no r element. The failure is what shows that the prefix is gone.
    EXPECT_TRUE(FAILED(doc->selectNodes(bstr("/r/q:y"), &list))) << "another document's namespaces";
    // The call to an unknown function stops the query with an error; the two counts that follow
    // depend on last() and position() working normally after it.
    EXPECT_TRUE(FAILED(doc->selectNodes(bstr("/SettingsData/Entry[no-such-function()]"), &list)));
    EXPECT_EQ(count(doc, "/SettingsData/Entry[last()]/Title"), 1);
    EXPECT_EQ(count(root_of(doc), "Entry[position() = 2]"), 1);

    LONG counted[4] = {};
    std::vector<std::thread> threads;
    // Each thread gets a reference to its own slot and loads its own document, so the threads
    // share no counter and need no lock.
    for (LONG& n : counted)
        threads.emplace_back([&n] {
            CComPtr<IXMLDOMDocument2> own = document_from(kSettings);
            for (int i = 0; i < 50; ++i)
                n += count(own, "/SettingsData/T9Dictionary");
        });
    // The slots are read after the joins, when no thread writes to them any more. A std::thread
    // destroyed while still joinable would end the program.
    for (std::thread& thread : threads)
        thread.join();
    // 50 queries with 3 dictionaries each make 150 per thread.
    for (const LONG n : counted)
        EXPECT_EQ(n, 150);
}
