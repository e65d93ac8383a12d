#include <gtest/gtest.h>

#include <functional>

#include "base/errorcodes.h"
#include "document/memorystream.h"
#include "document/xmlhelper.h"
#include "stream_support.h"

using namespace streams_test;

namespace {

std::string Markup(IXMLDOMNode* node)
{
    CComBSTR xml;
    EXPECT_EQ(node->get_xml(&xml), S_OK);
    return platform::wide_to_utf8(xml.view());
}

CComPtr<IStream> StreamOf(std::string_view bytes)
{
    CComPtr<IStream> stream = CMemoryStream::Create();
    ULONG written = 0;
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);  // left at its end: Load rewinds it
    return stream;
}

bool SameNode(IUnknown* a, IUnknown* b)
{
    CComPtr<IUnknown> x, y;
    a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&x));
    b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&y));
    return x.p == y.p;
}

struct Owner : CDiagnosticLogClient<Owner> {};

class XmlHelper : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearErrorInfo();
        owner.AttachLog(log);
        log->Clear();
    }

    // A helper holding `xml`, with its root element.
    CComPtr<IXMLDOMElement> Loaded(std::string_view xml)
    {
        EXPECT_EQ(helper.Load(StreamOf(xml)), S_OK) << xml;
        CComPtr<IXMLDOMElement> root;
        EXPECT_EQ(helper.GetDocumentElement(&root), S_OK);
        return root;
    }

    CComPtr<IXMLDOMNode> Select(const char16_t* xpath)
    {
        CComPtr<IXMLDOMNode> node;
        EXPECT_EQ(helper.SelectSingleNode(xpath, &node), S_OK) << platform::wide_to_utf8(xpath);
        return node;
    }

    std::string Saved()
    {
        CComPtr<IStream> out = CMemoryStream::Create();
        EXPECT_EQ(helper.SaveToStream(out), S_OK);
        return AllBytes(out);
    }

    CComPtr<CComObject<host::RecordingLog>> log = host::RecordingLog::Create();
    Owner owner;
    CXmlHelper helper{owner.GetLog()};
};

TEST_F(XmlHelper, CreatedDocumentSavesItsDeclarationAndEmptyRoot)
{
    ASSERT_EQ(helper.CreateDocument("SettingsData", "version='1.0' encoding='UTF-8'"), S_OK);
    EXPECT_EQ(Saved(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SettingsData/>\r\n");
    CComPtr<IXMLDOMElement> root;
    ASSERT_EQ(helper.GetDocumentElement(&root), S_OK);
    EXPECT_EQ(Markup(root), "<SettingsData/>");
}

TEST_F(XmlHelper, SecondCreateDocumentStartsAFreshDocument)
{
    ASSERT_EQ(helper.CreateDocument("SettingsData", "version='1.0' encoding='UTF-8'"), S_OK);
    CComPtr<IXMLDOMElement> item;
    ASSERT_EQ(helper.CreateElement(u"Item", &item), S_OK);
    ASSERT_EQ(helper.AppendChild(Select(u"/SettingsData"), item), S_OK);
    ASSERT_EQ(helper.CreateDocument("SettingsData", "version='1.0' encoding='UTF-8'"), S_OK);
    EXPECT_EQ(Saved(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SettingsData/>\r\n");
}

TEST_F(XmlHelper, LoadRewindsTheStreamAndTakesTheDocumentElement)
{
    CComPtr<IXMLDOMElement> root = Loaded("<SettingsData><VoiceMailBoxNumbers Version=\"1.0\"><Number>123</Number></VoiceMailBoxNumbers></SettingsData>");
    EXPECT_EQ(Markup(root).substr(0, 14), "<SettingsData>");
    CComPtr<IXMLDOMNode> number = Select(u"/SettingsData/VoiceMailBoxNumbers[@Version=1.0]/Number");
    CStringW text;
    CComPtr<IXMLDOMNode> textNode;
    ASSERT_EQ(helper.GetFirstChild(number, &textNode), S_OK);
    EXPECT_EQ(helper.GetNodeValue(textNode, text), S_OK);
    EXPECT_TRUE(text == u"123");
    CComPtr<IXMLDOMNode> relative;
    EXPECT_EQ(helper.SelectSingleNode(CStringW(u"VoiceMailBoxNumbers/Number"), &relative), S_OK);  // from the root

    EXPECT_EQ(helper.Load(StreamOf("<unclosed>")), E_FAIL);
    CComPtr<IXMLDOMElement> none;
    EXPECT_EQ(helper.GetDocumentElement(&none), E_FAIL);  // the document stays, without root
    EXPECT_EQ(TakeErrorText(), "<none>");
}

TEST_F(XmlHelper, NoMatchIsAnEmptyListButNoNode)
{
    Loaded("<SettingsData><A/></SettingsData>");
    for (const char16_t* xpath : {u"/SettingsData/Missing", u"B"}) {
        CComPtr<IXMLDOMNodeList> list;
        ASSERT_EQ(helper.SelectNodes(CStringW(xpath), &list), S_OK);
        LONG length = -1;
        EXPECT_EQ(list->get_length(&length), S_OK);
        EXPECT_EQ(length, 0);
        CComPtr<IXMLDOMNode> node;
        EXPECT_EQ(helper.SelectSingleNode(xpath, &node), E_INVALIDARG);
        EXPECT_EQ(node, nullptr);
    }
    CComPtr<IXMLDOMNodeList> list;
    ASSERT_EQ(helper.SelectNodes(CStringA("/SettingsData/A"), &list), S_OK);
    LONG length = 0;
    list->get_length(&length);
    EXPECT_EQ(length, 1);
}

TEST_F(XmlHelper, ArgumentAndStateErrorsArePlainCodes)
{
    CComPtr<IXMLDOMElement> element;
    CComPtr<IXMLDOMNode> node;
    CComPtr<IXMLDOMNodeList> list;
    CStringW wide;
    CStringA narrow;
    CComPtr<IXMLDOMElement> foreign;  // a node of another document, for the operations that need one
    {
        CXmlHelper other(nullptr);
        ASSERT_EQ(other.CreateDocument("Other", "version='1.0'"), S_OK);
        ASSERT_EQ(other.GetDocumentElement(&foreign), S_OK);
    }
    struct Case {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT result;
    } cases[] = {
        // No document yet.
        {"CreateElement wide", [&] { return helper.CreateElement(u"A", &element); }, E_FAIL},
        {"CreateElement narrow", [&] { return helper.CreateElement("A", &element); }, E_FAIL},
        {"CreateElement CStringW", [&] { return helper.CreateElement(CStringW(u"A"), &element); }, E_FAIL},
        {"SelectSingleNode", [&] { return helper.SelectSingleNode(u"A", &node); }, E_FAIL},
        {"SelectNodes", [&] { return helper.SelectNodes(CStringA("A"), &list); }, E_FAIL},
        {"AppendChild", [&] { return helper.AppendChild(nullptr, foreign); }, E_FAIL},
        {"SetAttribute", [&] { return helper.SetAttribute("a", "b", foreign); }, E_FAIL},
        {"GetAttributeNode", [&] { return helper.GetAttributeNode(foreign, u"a", &node); }, E_FAIL},
        {"GetAttributeValue", [&] { return helper.GetAttributeValue(foreign, CStringW(u"a"), wide); }, E_FAIL},
        {"GetNodeValue", [&] { return helper.GetNodeValue(foreign, narrow); }, E_FAIL},
        {"GetChildNodes", [&] { return helper.GetChildNodes(foreign, &list); }, E_FAIL},
        {"GetDocumentElement", [&] { return helper.GetDocumentElement(&element); }, E_FAIL},
        {"SaveToStream", [&] { return helper.SaveToStream(CMemoryStream::Create()); }, E_FAIL},
        {"InsertNodeAtPath", [&] { return helper.InsertNodeAtPath(foreign, CStringW(), CStringW(u"A"), &node); }, E_FAIL},
        // Null arguments.
        {"CreateElement out", [&] { return helper.CreateElement(u"A", nullptr); }, E_POINTER},
        {"SelectSingleNode out", [&] { return helper.SelectSingleNode(u"A", nullptr); }, E_POINTER},
        {"SelectNodes out", [&] { return helper.SelectNodes(CStringW(u"A"), nullptr); }, E_POINTER},
        {"GetDocumentElement out", [&] { return helper.GetDocumentElement(nullptr); }, E_POINTER},
        {"GetFirstChild node", [&] { return helper.GetFirstChild(nullptr, &node); }, E_POINTER},
        {"GetFirstChild out", [&] { return helper.GetFirstChild(foreign, nullptr); }, E_POINTER},
        {"GetNextSibling node", [&] { return helper.GetNextSibling(nullptr, &node); }, E_POINTER},
        {"GetChildNodes node", [&] { return helper.GetChildNodes(nullptr, &list); }, E_POINTER},
        {"GetChildNodes out", [&] { return helper.GetChildNodes(foreign, nullptr); }, E_POINTER},
        {"GetAttributeNode out", [&] { return helper.GetAttributeNode(foreign, "a", nullptr); }, E_POINTER},
        {"GetAttributeValue node", [&] { return helper.GetAttributeValue(nullptr, CStringW(u"a"), wide); }, E_POINTER},
        {"SetNodeValue wide", [&] { return helper.SetNodeValue(nullptr, u"x"); }, E_POINTER},
        {"SetNodeValue narrow", [&] { return helper.SetNodeValue(nullptr, CStringA("x")); }, E_POINTER},
        {"GetNodeValue", [&] { return helper.GetNodeValue(nullptr, wide); }, E_POINTER},
        {"IsTextNode node", [&] { bool t; return helper.IsTextNode(nullptr, &t); }, E_POINTER},
        {"IsTextNode out", [&] { return helper.IsTextNode(foreign, nullptr); }, E_POINTER},
        {"InsertTextBefore", [&] { return helper.InsertTextBefore(nullptr, nullptr, CXmlHelper::MakeIndent(1)); }, E_POINTER},
        {"IndentNode", [&] { return helper.IndentNode(nullptr, 1); }, E_POINTER},
        {"InsertNodeAtPath root", [&] { return helper.InsertNodeAtPath(nullptr, CStringW(), CStringW(u"A"), &node); }, E_POINTER},
        {"Load", [&] { return helper.Load(nullptr); }, E_POINTER},
        {"SaveToStream stream", [&] { return helper.SaveToStream(nullptr); }, E_POINTER},
        {"FreeNode", [&] { return helper.FreeNode(static_cast<IXMLDOMNode*>(nullptr)); }, E_FAIL},
        {"FreeNode element", [&] { return helper.FreeNode(static_cast<IXMLDOMElement*>(nullptr)); }, E_FAIL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.result) << c.name;
        EXPECT_EQ(TakeErrorText(), "<none>") << c.name;  // no error information for these
    }
    EXPECT_TRUE(log->Records().empty());  // and no log record
}

TEST_F(XmlHelper, NullInterfaceInsideAnOperationIsTranslated)
{
    ASSERT_EQ(helper.Load(StreamOf("not xml")), E_FAIL);  // a document without root
    CComPtr<IXMLDOMText> text;
    {
        CXmlHelper other(nullptr);
        other.CreateDocument("R", "version='1.0'");
        CComPtr<IXMLDOMElement> root;
        other.GetDocumentElement(&root);
        other.SetNodeValue(root, u"t");
        CComPtr<IXMLDOMNode> first;
        other.GetFirstChild(root, &first);
        first->QueryInterface(IID_IXMLDOMText, reinterpret_cast<void**>(&text));
    }
    CComPtr<IXMLDOMNode> node;
    struct Case {
        const char* name;
        std::function<HRESULT()> call;
    } cases[] = {
        {"SelectSingleNode without root", [&] { return helper.SelectSingleNode(u"A", &node); }},
        {"SelectNodes without root", [&] { CComPtr<IXMLDOMNodeList> l; return helper.SelectNodes(CStringA("A"), &l); }},
        {"SetAttribute without element", [&] { return helper.SetAttribute(u"a", u"b", nullptr); }},
        {"GetAttributeNode of a text node", [&] { return helper.GetAttributeNode(text, u"a", &node); }},
        {"GetAttributeNode of nothing", [&] { return helper.GetAttributeNode(nullptr, u"a", &node); }},
    };
    for (const Case& c : cases) {
        log->Clear();
        EXPECT_EQ(c.call(), FrameworkError::UnknownException) << c.name;
        EXPECT_NE(TakeErrorText(), "<none>") << c.name;
        EXPECT_EQ(log->Records().size(), 1u) << c.name;  // logged through the owner's client
    }

    CXmlHelper empty(nullptr);
    EXPECT_EQ(empty.InsertTextBefore(text, nullptr, CXmlHelper::MakeIndent(1)), FrameworkError::UnknownException);
    // The narrow form answers the file-backup item's own code instead.
    EXPECT_EQ(helper.GetAttributeNode(text, "a", &node), XmlHelperError::AttributesUnreadable);
    EXPECT_EQ(helper.GetAttributeNode(nullptr, "a", &node), XmlHelperError::AttributesUnreadable);
}

TEST_F(XmlHelper, FailedDomCallGivesTheDomsCode)
{
    Loaded("<R/>");
    CComPtr<IXMLDOMElement> element;
    const HRESULT hr = helper.CreateElement(u"not a name", &element);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_NE(hr, FrameworkError::UnknownException);
    CComPtr<IXMLDOMElement> second;
    ASSERT_EQ(helper.CreateElement("Second", &second), S_OK);
    EXPECT_TRUE(FAILED(helper.AppendChild(nullptr, second)));  // a document holds one root
    EXPECT_EQ(TakeErrorText(), "<none>");
}

TEST_F(XmlHelper, AttributesAreSetAndReadInEveryForm)
{
    CComPtr<IXMLDOMElement> root = Loaded("<R/>");
    EXPECT_EQ(helper.SetAttribute(u"Wide", u"1", root), S_OK);
    EXPECT_EQ(helper.SetAttribute(CStringA("Narrow"), CStringA("caf\xE9"), root), S_OK);  // through the ANSI code page
    EXPECT_EQ(helper.SetAttribute(CStringW(u"Version"), CStringW(u"2.0"), root), S_OK);
    EXPECT_EQ(helper.SetAttribute(u"Wide", u"3", root), S_OK);  // an existing one keeps its place
    EXPECT_TRUE(Markup(root).starts_with("<R Wide=\"3\" Narrow=\"caf"));
    EXPECT_TRUE(Markup(root).ends_with("\" Version=\"2.0\"/>"));

    CComPtr<IXMLDOMNode> attribute;
    ASSERT_EQ(helper.GetAttributeNode(root, u"Version", &attribute), S_OK);
    CStringA narrow;
    EXPECT_EQ(helper.GetNodeValue(attribute, narrow), S_OK);
    EXPECT_EQ(narrow.str(), "2.0");
    attribute.Release();
    ASSERT_EQ(helper.GetAttributeNode(root, CStringA("Narrow"), &attribute), S_OK);
    EXPECT_EQ(helper.GetNodeValue(attribute, narrow), S_OK);
    EXPECT_EQ(narrow.str(), "caf\xE9");
    attribute.Release();
    EXPECT_EQ(helper.GetAttributeNode(root, u"Missing", &attribute), E_INVALIDARG);
    EXPECT_EQ(helper.GetAttributeNode(root, CStringA("Missing"), &attribute), E_INVALIDARG);

    CStringW value;
    EXPECT_EQ(helper.GetAttributeValue(root, CStringW(u"Narrow"), value), S_OK);
    EXPECT_TRUE(value == u"caf\u00E9");
    EXPECT_EQ(helper.GetAttributeValue(root, CStringW(u"Wide"), value), S_OK);
    EXPECT_TRUE(value == u"3");
    EXPECT_EQ(helper.GetAttributeValue(root, CStringW(u"Missing"), value), E_INVALIDARG);
}

TEST_F(XmlHelper, NodeValuesAreTheTypedTextOfTheNode)
{
    CComPtr<IXMLDOMElement> root = Loaded("<R><A/><B/><C/></R>");
    CComPtr<IXMLDOMNode> a = Select(u"A"), b = Select(u"B"), c = Select(u"C");
    EXPECT_EQ(helper.SetNodeValue(a, u"wide"), S_OK);
    EXPECT_EQ(helper.SetNodeValue(b, CStringA("caf\xE9")), S_OK);
    EXPECT_EQ(helper.SetNodeValue(c, CStringW(u"<&>")), S_OK);
    EXPECT_EQ(Markup(root), "<R><A>wide</A><B>caf\xC3\xA9</B><C>&lt;&amp;&gt;</C></R>");

    CStringA narrow("stale");
    EXPECT_EQ(helper.GetNodeValue(a, narrow), S_OK);  // an element has no value of its own
    EXPECT_EQ(narrow.str(), "");
    CComPtr<IXMLDOMNode> text;
    ASSERT_EQ(helper.GetFirstChild(b, &text), S_OK);
    EXPECT_EQ(helper.GetNodeValue(text, narrow), S_OK);
    EXPECT_EQ(narrow.str(), "caf\xE9");

    CComPtr<IXMLDOMDocument> document;
    ASSERT_EQ(root->get_ownerDocument(&document), S_OK);
    CComQIPtr<IXMLDOMNode> documentNode(document);
    EXPECT_TRUE(FAILED(helper.SetNodeValue(documentNode, u"x")));
    EXPECT_EQ(helper.SetNodeValue(documentNode, CStringA("x")), E_FAIL);
}

TEST_F(XmlHelper, WalksChildrenAndSiblings)
{
    CComPtr<IXMLDOMElement> root = Loaded("<R>t<A/><![CDATA[c]]></R>");
    CComPtr<IXMLDOMNode> first, second, third, none;
    ASSERT_EQ(helper.GetFirstChild(root, &first), S_OK);
    ASSERT_EQ(helper.GetNextSibling(first, &second), S_OK);
    ASSERT_EQ(helper.GetNextSibling(second, &third), S_OK);
    EXPECT_EQ(helper.GetNextSibling(third, &none), S_FALSE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(helper.GetFirstChild(second, &none), S_FALSE);
    bool isText = false;
    struct Case {
        IXMLDOMNode* node;
        bool text;
    } cases[] = {{first, true}, {second, false}, {third, false}, {root, false}};  // CDATA is not text
    for (const Case& c : cases) {
        EXPECT_EQ(helper.IsTextNode(c.node, &isText), S_OK);
        EXPECT_EQ(isText, c.text);
    }
    CComPtr<IXMLDOMNodeList> children;
    ASSERT_EQ(helper.GetChildNodes(root, &children), S_OK);
    LONG length = 0;
    children->get_length(&length);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(helper.FreeNode(first), S_OK);  // the caller's reference stays
    EXPECT_EQ(helper.IsTextNode(first, &isText), S_OK);
}

TEST_F(XmlHelper, ElementsAndTextGoWhereTheyAreAsked)
{
    CComPtr<IXMLDOMElement> root = Loaded("<R><B/></R>");
    CComPtr<IXMLDOMElement> a;
    ASSERT_EQ(helper.CreateElement(CStringA("A"), &a), S_OK);
    EXPECT_EQ(Markup(root), "<R><B/></R>");  // not inserted yet
    ASSERT_EQ(helper.AppendChild(root, a), S_OK);
    CComPtr<IXMLDOMNode> b = Select(u"B");
    EXPECT_EQ(helper.InsertTextBefore(root, b, SysAllocString(u"before")), S_OK);
    EXPECT_EQ(helper.InsertTextBefore(root, nullptr, SysAllocString(u"end")), S_OK);
    EXPECT_EQ(Markup(root), "<R>before<B/><A/>end</R>");
    EXPECT_EQ(helper.InsertTextBefore(a, b, SysAllocString(u"x")), E_FAIL);  // b is not a's child
}

TEST_F(XmlHelper, MakeIndentGivesALineFeedAndTwoBlanksPerLevel)
{
    struct Case {
        int level;
        std::u16string indent;
    } cases[] = {{-1, u"\n"}, {0, u"\n"}, {1, u"\n  "}, {2, u"\n    "}};
    for (const Case& c : cases) {
        CComBSTR indent;
        indent.Attach(CXmlHelper::MakeIndent(c.level));
        EXPECT_EQ(indent.view(), c.indent) << c.level;
    }
}

TEST_F(XmlHelper, IndentNodePrettyPrintsTheSubtree)
{
    struct Case {
        std::string before;
        int depth;
        std::string after;
    } cases[] = {
        {"<R><A>text</A><B/></R>", 1, "<R>\n  <A>text</A>\n  <B/>\n</R>"},
        {"<R><A><B/><C>x</C></A></R>", 1, "<R>\n  <A>\n    <B/>\n    <C>x</C>\n  </A>\n</R>"},
        {"<R><A/></R>", 3, "<R>\n      <A/>\n    </R>"},
        {"<R>only text</R>", 1, "<R>only text</R>"},
        {"<R/>", 1, "<R/>"},
        {"<R><A/>tail</R>", 1, "<R>\n  <A/>tail</R>"},  // the last child is text: no closing indent
        {"<R><!--c--><![CDATA[d]]></R>", 1, "<R>\n  <!--c-->\n  <![CDATA[d]]>\n</R>"},
    };
    for (const Case& c : cases) {
        CComPtr<IXMLDOMElement> root = Loaded(c.before);
        EXPECT_EQ(helper.IndentNode(root, c.depth), S_OK) << c.before;
        EXPECT_EQ(Markup(root), c.after) << c.before;
    }
}

TEST_F(XmlHelper, IndentNodeStopsAtATextChildBeforeAnElement)
{
    CComPtr<IXMLDOMElement> root = Loaded("<R><A>t<B/></A></R>");
    EXPECT_EQ(helper.IndentNode(root, 1), E_POINTER);  // from the inner level, passed up
}

TEST_F(XmlHelper, InsertNodeAtPathFindsOrCreates)
{
    CComPtr<IXMLDOMElement> root = Loaded("<R/>");
    CComPtr<IXMLDOMNode> clock;
    ASSERT_EQ(helper.InsertNodeAtPath(root, CStringW(u"Settings"), CStringW(u"Clock"), &clock), S_OK);
    EXPECT_EQ(Markup(root), "<R><Settings><Clock/></Settings></R>");
    EXPECT_EQ(Markup(clock), "<Clock/>");
    CComPtr<IXMLDOMNode> again;
    ASSERT_EQ(helper.InsertNodeAtPath(root, CStringW(u"Settings"), CStringW(u"Clock"), &again), S_OK);
    EXPECT_TRUE(SameNode(clock, again));
    EXPECT_EQ(Markup(root), "<R><Settings><Clock/></Settings></R>");

    root = Loaded("<R><X/><A><D/></A></R>");
    CComPtr<IXMLDOMNode> c;
    ASSERT_EQ(helper.InsertNodeAtPath(root, CStringW(), CStringW(u"A/B/C"), &c), S_OK);
    EXPECT_EQ(Markup(root), "<R><X/><A><D/><B><C/></B></A></R>");
    EXPECT_EQ(Markup(c), "<C/>");
    CComPtr<IXMLDOMNode> d;
    ASSERT_EQ(helper.InsertNodeAtPath(root, CStringW(u"A"), CStringW(u"D"), &d), S_OK);
    EXPECT_EQ(Markup(d), "<D/>");
    CComPtr<IXMLDOMNode> date;
    ASSERT_EQ(helper.InsertNodeAtPath(root, CStringW(), CStringW(u"Date"), &date), S_OK);  // the date-time item's use
    EXPECT_EQ(helper.SetNodeValue(date, u"2024"), S_OK);
    EXPECT_EQ(Markup(root), "<R><X/><A><D/><B><C/></B></A><Date>2024</Date></R>");

    CComPtr<IXMLDOMNode> unnamed;
    EXPECT_EQ(helper.InsertNodeAtPath(root, CStringW(), CStringW(), &unnamed), E_FAIL);  // no element without a name
    EXPECT_EQ(helper.InsertNodeAtPath(root, CStringW(u"A"), CStringW(u"bad name"), &unnamed), E_FAIL);
    EXPECT_EQ(unnamed, nullptr);
}

TEST_F(XmlHelper, CopiesShareTheDocument)
{
    ASSERT_EQ(helper.CreateDocument("SettingsData", "version='1.0' encoding='UTF-8'"), S_OK);
    CXmlHelper copy = helper;
    CComPtr<IXMLDOMElement> root, item;
    ASSERT_EQ(copy.GetDocumentElement(&root), S_OK);
    ASSERT_EQ(copy.CreateElement(u"Item", &item), S_OK);
    ASSERT_EQ(copy.AppendChild(root, item), S_OK);
    EXPECT_EQ(Saved(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SettingsData><Item/></SettingsData>\r\n");
}

}  // namespace
