// Building a SettingsData document in memory, saving it into a stream and reading it back, the
// way the item streams and the XML helper do.
#include "dom_support.h"

using namespace dom_test;

namespace {

// The envelope of an item stream: declaration, SettingsData, the item element with its Version
// attribute, and the payload as one CDATA section.
CComPtr<IXMLDOMDocument2> envelope(std::string_view payload, std::string_view declaration = "version='1.0' encoding='UTF-8' standalone='yes'")
{
    CComPtr<IXMLDOMDocument2> doc = new_document();
    EXPECT_EQ(doc->put_preserveWhiteSpace(VARIANT_TRUE), S_OK);
    CComPtr<IXMLDOMProcessingInstruction> pi;
    // The XML declaration is created as a processing instruction with the target "xml". It has to
    // be appended before the root element, because the document refuses it afterwards.
    EXPECT_EQ(doc->createProcessingInstruction(bstr("xml"), bstr(declaration), &pi), S_OK);
    EXPECT_EQ(doc->appendChild(pi, nullptr), S_OK);
    CComPtr<IXMLDOMElement> root, item;
    EXPECT_EQ(doc->createElement(bstr("SettingsData"), &root), S_OK);
    EXPECT_EQ(doc->appendChild(root, nullptr), S_OK);
    EXPECT_EQ(doc->createElement(bstr("T9Dictionary"), &item), S_OK);
    CComPtr<IXMLDOMAttribute> version;
    EXPECT_EQ(doc->createAttribute(bstr("Version"), &version), S_OK);
    EXPECT_EQ(version->put_value(text_variant("1.0")), S_OK);
    EXPECT_EQ(item->setAttributeNode(version, nullptr), S_OK);
    CComPtr<IXMLDOMCDATASection> cdata;
    // The payload goes in unescaped, even when it contains "]]>" or a character that XML forbids.
    // Creation is expected to succeed for both; save has to deal with them.
    EXPECT_EQ(doc->createCDATASection(bstr(payload), &cdata), S_OK);
    EXPECT_EQ(item->appendChild(cdata, nullptr), S_OK);
    EXPECT_EQ(root->appendChild(item, nullptr), S_OK);
    return doc;
}

// What CStream::Open reads back: the text of the selected element's first child.
std::string payload_of(const std::string& bytes)
{
    CComPtr<IXMLDOMDocument2> doc = new_document();
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(load_bytes(doc, bytes, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    // The predicate selects by version too, so an item with another Version counts as missing.
    CComPtr<IXMLDOMNode> item = select(doc, "/SettingsData/T9Dictionary [@Version=\"1.0\"]");
    // ASSERT macros need a void function, so a missing node is reported as a marker string, which
    // then fails the caller's comparison with the payload.
    if (!item) return "<no item>";
    CComPtr<IXMLDOMNode> first;
    // An empty payload must still come back as an empty CDATA node; if save or load dropped it,
    // this branch would be taken.
    if (item->get_firstChild(&first) != S_OK) return "<no child>";
    DOMNodeType type{};
    EXPECT_EQ(first->get_nodeType(&type), S_OK);
    EXPECT_EQ(type, NODE_CDATA_SECTION);
    // A payload such as "a]]>b" cannot stand in one CDATA section of the markup, so it is saved as
    // adjoining sections. Load has to join them again, since the reader takes the text of the
    // first child and would otherwise lose the rest.
    LONG children = child_count(item);
    EXPECT_EQ(children, 1) << "the payload comes back as one node";
    return text(first);
}

}  // namespace

// Pins the output byte for byte: the declaration's single quotes become double quotes, CR LF
// follows the declaration and the document element, and the line feed inside the payload stays a
// bare LF.
TEST(Envelope, SavesTheExactMarkup)
{
    std::string bytes = saved_bytes(envelope("abc\n"));
    EXPECT_EQ(bytes,
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
              "<SettingsData><T9Dictionary Version=\"1.0\"><![CDATA[abc\n]]></T9Dictionary></SettingsData>\r\n");
}

TEST(Envelope, PayloadSurvivesSaveAndLoad)
{
    const char* payloads[] = {
        "",                         // an item that wrote nothing: an empty CDATA section
        "abc\n",
        "line 1\nline 2\n\n",
        "a]]>b",                    // the CDATA terminator inside the payload
        "]]>",
        "x]]>]]>y]]",
        ("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80 <&> \"'"),  // beyond ASCII and markup characters
        "   leading and trailing blanks   ",
        "\t\n",                     // white space alone
    };
    for (std::string_view payload : payloads)
        EXPECT_EQ(payload_of(saved_bytes(envelope(payload))), payload) << payload;
}

TEST(Envelope, LargePayloadSurvives)
{
    std::string payload(10 * 1000 * 1000 + 1, 'x');  // beyond libxml2's usual limit for one text node
    payload += "\n";
    // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print both strings of about ten
    // million characters on failure.
    EXPECT_TRUE(payload_of(saved_bytes(envelope(payload))) == payload);
}

TEST(Envelope, SavesUtf8)
{
    std::string bytes = saved_bytes(envelope("\xC3\xA9"));
    // A CDATA section cannot hold character references, so the letter must appear as its two UTF-8
    // bytes.
    EXPECT_NE(bytes.find("<![CDATA[\xC3\xA9]]>"), std::string::npos) << bytes;
}

// The declaration is taken apart and written anew, not copied: blanks shrink to one, quotes become
// double, and parts that were left out stay out. The encoding name keeps its spelling, so "utf-8"
// is not changed to "UTF-8".
TEST(Envelope, DeclarationComesFromTheProcessingInstruction)
{
    struct Case {
        const char* data;
        const char* firstLine;
    } cases[] = {
        {"version='1.0' encoding='UTF-8' standalone='yes'", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"},
        {"version='1.0' encoding='UTF-8'", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
        {"version=\"1.0\"", "<?xml version=\"1.0\"?>"},
        {"version='1.0' standalone='yes'", "<?xml version=\"1.0\" standalone=\"yes\"?>"},
        {"  version = '1.0'   encoding = \"utf-8\"  ", "<?xml version=\"1.0\" encoding=\"utf-8\"?>"},
    };
    for (const Case& c : cases) {
        std::string bytes = saved_bytes(envelope("p", c.data));
        // If no CR LF is found, find returns npos and substr yields the whole output, so a missing
        // line end shows up as a mismatch.
        EXPECT_EQ(bytes.substr(0, bytes.find("\r\n")), c.firstLine) << c.data;
    }
}

TEST(Envelope, WithoutDeclarationNoneIsWritten)
{
    CComPtr<IXMLDOMDocument2> doc = new_document();
    CComPtr<IXMLDOMElement> root;
    ASSERT_EQ(doc->createElement(bstr("SettingsData"), &root), S_OK);
    ASSERT_EQ(doc->appendChild(root, nullptr), S_OK);
    EXPECT_EQ(saved_bytes(doc), "<SettingsData/>\r\n");
}

// The refusal comes at creation, before the node could enter a document. The cases are, in order:
// no data, no version, an unsupported version, a bad standalone value, an unclosed quote,
// standalone ahead of encoding, and an unknown name.
TEST(Envelope, MalformedDeclarationsAreRefused)
{
    CComPtr<IXMLDOMDocument2> doc = new_document();
    const char* bad[] = {"", "encoding='UTF-8'", "version='2.0'", "version='1.0' standalone='maybe'", "version='1.0' encoding='UTF-8",
                         "version='1.0' standalone='yes' encoding='UTF-8'", "version='1.0' extra='x'"};
    for (const char* data : bad) {
        CComPtr<IXMLDOMProcessingInstruction> pi;
        EXPECT_TRUE(FAILED(doc->createProcessingInstruction(bstr("xml"), bstr(data), &pi))) << data;
        EXPECT_FALSE(pi);
    }
}

TEST(Envelope, DeclarationOnlyStandsFirstInTheDocument)
{
    CComPtr<IXMLDOMDocument2> doc = new_document();
    CComPtr<IXMLDOMElement> root;
    ASSERT_EQ(doc->createElement(bstr("SettingsData"), &root), S_OK);
    ASSERT_EQ(doc->appendChild(root, nullptr), S_OK);
    CComPtr<IXMLDOMProcessingInstruction> pi;
    ASSERT_EQ(doc->createProcessingInstruction(bstr("xml"), bstr("version='1.0'"), &pi), S_OK);
    // The same node is offered three times. The two refusals must leave it unattached and usable,
    // because the insertion before the root further down uses it again.
    EXPECT_TRUE(FAILED(root->appendChild(pi, nullptr))) << "not inside an element";
    EXPECT_TRUE(FAILED(doc->appendChild(pi, nullptr))) << "not after the document element";
    CComVariant before(static_cast<IUnknown*>(root.p));
    EXPECT_EQ(doc->insertBefore(pi, before, nullptr), S_OK);
    CComPtr<IXMLDOMProcessingInstruction> second;
    ASSERT_EQ(doc->createProcessingInstruction(bstr("xml"), bstr("version='1.0'"), &second), S_OK);
    // A VT_NULL reference node asks insertBefore to put the new node at the end, as appendChild
    // does.
    CComVariant atEnd;
    atEnd.vt = VT_NULL;
    EXPECT_TRUE(FAILED(doc->insertBefore(second, atEnd, nullptr))) << "one declaration";
    // The output also shows that the refused insertions left nothing behind in the tree.
    EXPECT_EQ(saved_bytes(doc), "<?xml version=\"1.0\"?>\r\n<SettingsData/>\r\n");
}

// A CR LF pair becomes one line feed, and so does a lone CR: the 15 characters of the payload come
// back as 14.
TEST(Envelope, CarriageReturnsInCdataBecomeLineFeeds)
{
    // XML's end-of-line handling, which no CDATA section escapes; the line readers expect it.
    EXPECT_EQ(payload_of(saved_bytes(envelope("line 1\r\nline 2\r"))), "line 1\nline 2\n");
}

TEST(Envelope, SaveHonoursOtherEncodings)
{
    CComPtr<IXMLDOMDocument2> doc = envelope("caf\xC3\xA9", "version='1.0' encoding='ISO-8859-1'");
    // The euro sign goes into a text node next to the item, not into the CDATA section. Text can
    // fall back on a character reference for what Latin-1 lacks, while CDATA has no such escape.
    CComPtr<IXMLDOMText> euro;
    ASSERT_EQ(doc->createTextNode(bstr(" \xE2\x82\xAC"), &euro), S_OK);
    ASSERT_EQ(root_of(doc)->appendChild(euro, nullptr), S_OK);
    std::string bytes = saved_bytes(doc);
    // The declaration is 43 characters long, so 44 takes in the CR that begins the line end.
    EXPECT_EQ(bytes.substr(0, 44), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r");
    EXPECT_NE(bytes.find("caf\xE9"), std::string::npos) << "é as one Latin-1 byte";
    CComPtr<IXMLDOMDocument2> back = new_document();
    ASSERT_EQ(load_bytes(back, bytes), S_OK);
    // The root's text joins the item's CDATA with the text node after it: "café" followed by " €".
    EXPECT_EQ(text(root_of(back)), "caf\xC3\xA9 \xE2\x82\xAC") << "the euro sign in text, which Latin-1 lacks, as a reference";
}

TEST(Envelope, CdataThatTheEncodingCannotHoldIsNotSaved)
{
    CComPtr<IXMLDOMDocument2> doc = envelope("\xE2\x82\xAC", "version='1.0' encoding='ISO-8859-1'");
    CComPtr<MemoryStream> stream = stream_of();
    CComVariant destination(static_cast<IUnknown*>(stream.p));
    EXPECT_TRUE(FAILED(doc->save(destination)));
    // The failure must come before the first byte reaches the stream, so a caller is not left with
    // half a document.
    EXPECT_TRUE(stream->bytes().empty());
}

TEST(Envelope, SaveUtf16WritesAByteOrderMark)
{
    CComPtr<IXMLDOMDocument2> doc = envelope("\xC3\xA9", "version='1.0' encoding='UTF-16'");
    std::string bytes = saved_bytes(doc);
    ASSERT_GE(bytes.size(), 4u);
    // The mark FF FE announces little-endian order, so "<" follows as 3C 00. The explicit length 4
    // is needed because the literal contains a NUL.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xFF\xFE<\0", 4));
    CComPtr<IXMLDOMDocument2> back = new_document();
    ASSERT_EQ(load_bytes(back, bytes), S_OK);
    EXPECT_EQ(text(root_of(back)), "\xC3\xA9");
}

TEST(Envelope, TextThatXmlCannotHoldIsNotSaved)
{
    // U+0001 is not an XML 1.0 character, not even as a reference. The literal is split because
    // "b" is a hex digit and would otherwise join the \x escape.
    CComPtr<IXMLDOMDocument2> doc = envelope(std::string("a\x01" "b"));
    CComPtr<MemoryStream> stream = stream_of();
    CComVariant destination(static_cast<IUnknown*>(stream.p));
    EXPECT_TRUE(FAILED(doc->save(destination)));
    EXPECT_TRUE(stream->bytes().empty()) << "no document that could not be loaded again";
}

TEST(Envelope, SaveWritesFromTheStreamsPosition)
{
    CComPtr<MemoryStream> stream = stream_of("prefix");
    LARGE_INTEGER end{};
    // Offset 0 from the end puts the position at 6, behind "prefix". The 11 characters compared
    // below are those 6 and the 5 of "<?xml".
    ASSERT_EQ(stream->Seek(end, STREAM_SEEK_END, nullptr), S_OK);
    CComVariant destination(static_cast<IUnknown*>(stream.p));
    ASSERT_EQ(envelope("x")->save(destination), S_OK);
    EXPECT_EQ(stream->bytes().substr(0, 11), "prefix<?xml");
}

// The xml property returns UTF-16 text, for which a byte encoding in the declaration would be
// false. It is therefore left out, while version and standalone stay.
TEST(Envelope, XmlTextCarriesNoEncoding)
{
    CComPtr<IXMLDOMDocument2> doc = envelope("abc");
    EXPECT_EQ(xml(doc),
              "<?xml version=\"1.0\" standalone=\"yes\"?>\r\n"
              "<SettingsData><T9Dictionary Version=\"1.0\"><![CDATA[abc]]></T9Dictionary></SettingsData>\r\n");
}

TEST(Envelope, LoadedDeclarationIsTheFirstNode)
{
    CComPtr<IXMLDOMDocument2> doc = new_document();
    ASSERT_EQ(load_bytes(doc, "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n<SettingsData/>"), S_OK);
    CComPtr<IXMLDOMNode> first;
    ASSERT_EQ(doc->get_firstChild(&first), S_OK);
    EXPECT_EQ(name(first), "xml");
    CComVariant value;
    EXPECT_EQ(first->get_nodeValue(&value), S_OK);
    ASSERT_EQ(value.vt, VT_BSTR);
    // The declaration's value is given in normalised form, with double quotes, although the source
    // used single ones.
    EXPECT_EQ(utf8(value.bstrVal), "version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"");
    EXPECT_EQ(saved_bytes(doc), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<SettingsData/>\r\n");
}

TEST(Envelope, TextRoundTripThroughXmlAndLoadXml)
{
    // The date-time item's way: a document's xml text, loaded again with loadXML and saved.
    CComPtr<IXMLDOMDocument2> first = document_from("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<SettingsData>\n  <DateTimeSettings Version=\"1.0\">\n  </DateTimeSettings>\n</SettingsData>");
    CComPtr<IXMLDOMDocument2> second = document_from(xml(first));
    // The encoding is gone because it was already missing from the xml text that the second
    // document was loaded from. The indentation was dropped on loading, which leaves
    // DateTimeSettings empty and written as a single tag.
    EXPECT_EQ(saved_bytes(second),
              "<?xml version=\"1.0\" standalone=\"yes\"?>\r\n<SettingsData><DateTimeSettings Version=\"1.0\"/></SettingsData>\r\n");
    // Loaded straight from text that names an encoding, the document keeps it, and the save writes
    // it again.
    CComPtr<IXMLDOMDocument2> declared = document_from("<?xml version=\"1.0\" encoding=\"utf-8\"?><a>\xC3\xA9</a>");
    EXPECT_EQ(saved_bytes(declared), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<a>\xC3\xA9</a>\r\n");
}
