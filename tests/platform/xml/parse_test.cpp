// Loading: white space, encodings, parse errors, and safety against hostile documents.
#include <cstdio>
#include <fstream>
#include <unistd.h>

#include "dom_support.h"

using namespace dom_test;

namespace {

CComPtr<IXMLDOMParseError> parse_error_of(IXMLDOMDocument2* doc)
{
    CComPtr<IXMLDOMParseError> error;
    EXPECT_EQ(doc->get_parseError(&error), S_OK);
    return error;
}

// Gives 0 after a successful load, a FAILED code after a parse error, and the stream's own HRESULT
// when reading failed.
LONG error_code(IXMLDOMDocument2* doc)
{
    LONG code = -1;
    EXPECT_EQ(parse_error_of(doc)->get_errorCode(&code), S_OK);
    return code;
}

// Holds four kinds of white space: indentation between elements, blanks around other text, an
// element of blanks alone, and blanks under xml:space="preserve". Two tests load it, one with the
// default setting and one preserving.
const char* kWhiteSpaceDocument = "<a>\n  <b> x </b>\n  <c>  </c>\n  <d xml:space=\"preserve\"> </d>\n</a>";

}  // namespace

TEST(Load, DropsWhiteSpaceOnlyTextByDefault)
{
    CComPtr<IXMLDOMDocument2> doc = document_from(kWhiteSpaceDocument);
    CComPtr<IXMLDOMElement> root = root_of(doc);
    // The elements b, c and d; the four runs of indentation around them are gone.
    EXPECT_EQ(child_count(root), 3);
    EXPECT_EQ(text(select(root, "b")), " x ") << "text with more than blanks keeps its blanks";
    EXPECT_EQ(child_count(select(root, "c")), 0);
    EXPECT_EQ(child_count(select(root, "d")), 1) << "xml:space=\"preserve\"";
}

TEST(Load, KeepsWhiteSpaceWhenPreserving)
{
    CComPtr<IXMLDOMDocument2> doc = new_document();
    // Set before the load, because with the default setting white space is already missing from
    // the tree once loading is done.
    ASSERT_EQ(doc->put_preserveWhiteSpace(VARIANT_TRUE), S_OK);
    ASSERT_EQ(load_xml(doc, kWhiteSpaceDocument), S_OK);
    CComPtr<IXMLDOMElement> root = root_of(doc);
    // Three elements plus the four runs of line breaks and indentation before, between and after
    // them.
    EXPECT_EQ(child_count(root), 7);
    EXPECT_EQ(text(select(root, "c")), "  ");
    // The text of the whole tree in order: "\n  ", " x ", "\n  ", two blanks, "\n  ", one blank
    // and "\n".
    EXPECT_EQ(text(root), "\n   x \n    \n   \n");
}

TEST(Load, HonoursTheDeclaredEncoding)
{
    struct Case {
        // A std::string and not a char pointer, since the UTF-16 case contains NUL bytes. Its
        // length of 18 is the 2-byte mark plus 8 code units of 2 bytes.
        std::string bytes;
        const char* text;
    } cases[] = {
        {"<?xml version='1.0' encoding='ISO-8859-1'?><a>caf\xE9</a>", "caf\xC3\xA9"},
        {"<?xml version='1.0' encoding='windows-1252'?><a>\x80</a>", "\xE2\x82\xAC"},
        {"<?xml version='1.0' encoding='UTF-8'?><a>\xC3\xA9</a>", "\xC3\xA9"},
        {"<a>\xC3\xA9</a>", "\xC3\xA9"},  // UTF-8 by default
        {"\xEF\xBB\xBF<a>\xC3\xA9</a>", "\xC3\xA9"},
        {std::string("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0", 18), "\xC3\xA9"},  // UTF-16 with its byte-order mark
    };
    for (const Case& c : cases) {
        CComPtr<IXMLDOMDocument2> doc = new_document();
        ASSERT_EQ(load_bytes(doc, c.bytes), S_OK) << c.bytes;
        EXPECT_EQ(text(root_of(doc)), c.text) << c.bytes;
    }
}

// Had loadXML obeyed the declaration, the text would be decoded a second time and the letter é
// garbled. The name is still kept, so the save below writes é as the single byte E9.
TEST(Load, LoadXmlIgnoresTheDeclaredEncoding)
{
    // The text is UTF-16 already; the declaration still names the encoding for saving.
    CComPtr<IXMLDOMDocument2> doc = document_from("<?xml version='1.0' encoding='ISO-8859-1'?><a>caf\xC3\xA9</a>");
    EXPECT_EQ(text(root_of(doc)), "caf\xC3\xA9");
    EXPECT_EQ(saved_bytes(doc), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<a>caf\xE9</a>\r\n");
    // A declared UTF-16 must not make the load fail or show up in the xml text.
    CComPtr<IXMLDOMDocument2> utf16 = document_from("<?xml version='1.0' encoding='UTF-16'?><a/>");
    EXPECT_EQ(xml(utf16), "<?xml version=\"1.0\"?>\r\n<a/>\r\n");
    // A leading U+FEFF is skipped; kept as a character, it would stand before the declaration and
    // break it.
    CComPtr<IXMLDOMDocument2> marked = document_from("\xEF\xBB\xBF<?xml version='1.0'?><a>\xC3\xA9</a>");  // U+FEFF first
    EXPECT_EQ(xml(marked), "<?xml version=\"1.0\"?>\r\n<a>\xC3\xA9</a>\r\n");
}

TEST(Load, ReportsParseErrors)
{
    struct Case {
        const char* text;
        LONG line;
        const char* lineText;
    } cases[] = {
        {"<a><b></a>", 1, "<a><b></a>"},
        {"<?xml version='1.0'?>\n<SettingsData>\n  <Item Version='1.0'>\n</SettingsData>", 4, "</SettingsData>"},
        {"<a>\n<b x='1' x='2'/></a>", 2, "<b x='1' x='2'/></a>"},
        {"<a>&undefined;</a>", 1, "<a>&undefined;</a>"},
        {"<a><b>", 1, "<a><b>"},
        {"<a/><b/>", 1, "<a/><b/>"},
        {"<p:a/>", 1, "<p:a/>"},  // an undeclared prefix
        {"just text", 1, "just text"},
    };
    for (const Case& c : cases) {
        CComPtr<IXMLDOMDocument2> doc = new_document();
        VARIANT_BOOL ok = VARIANT_TRUE;
        EXPECT_EQ(doc->loadXML(bstr(c.text), &ok), S_FALSE) << c.text;
        EXPECT_EQ(ok, VARIANT_FALSE);
        CComPtr<IXMLDOMParseError> error = parse_error_of(doc);
        // The starting values would fail the checks below, so a getter that returns S_OK without
        // setting its result is noticed: code 0 is no failure, line and linepos 0 are too small,
        // and so is filepos -1.
        LONG code = 0, line = 0, linepos = 0, filepos = -1;
        CComBSTR reason, source;
        EXPECT_EQ(error->get_errorCode(&code), S_OK);
        EXPECT_EQ(error->get_reason(&reason), S_OK);
        EXPECT_EQ(error->get_srcText(&source), S_OK);
        EXPECT_EQ(error->get_line(&line), S_OK);
        EXPECT_EQ(error->get_linepos(&linepos), S_OK);
        EXPECT_EQ(error->get_filepos(&filepos), S_OK);
        EXPECT_TRUE(FAILED(code)) << c.text;
        EXPECT_FALSE(utf8(reason).empty()) << c.text;
        EXPECT_EQ(line, c.line) << c.text;
        EXPECT_GT(linepos, 0) << c.text;
        EXPECT_GE(filepos, 0) << c.text;
        EXPECT_EQ(utf8(source), c.lineText) << c.text;
    }
}

TEST(Load, EmptyInputIsAParseError)
{
    CComPtr<IXMLDOMDocument2> doc = new_document();
    VARIANT_BOOL ok = VARIANT_TRUE;
    // An empty stream is malformed XML and not a read failure, so the result is S_FALSE, with the
    // details in the parse error.
    EXPECT_EQ(load_bytes(doc, "", &ok), S_FALSE);
    EXPECT_EQ(ok, VARIANT_FALSE);
    EXPECT_TRUE(FAILED(error_code(doc)));
}

TEST(Load, FailureLeavesAnEmptyDocumentAndSuccessClearsTheError)
{
    CComPtr<IXMLDOMDocument2> doc = document_from("<SettingsData><Item/></SettingsData>");
    // Held across the failing load, so that the test has a node whose document content has since
    // been replaced.
    CComPtr<IXMLDOMNode> item = select(doc, "/SettingsData/Item");
    ASSERT_TRUE(item);
    // A failed load does not fall back on the earlier content: the root is gone, the xml text is
    // empty and the old path finds nothing.
    EXPECT_EQ(load_xml(doc, "<broken>"), S_FALSE);
    CComPtr<IXMLDOMElement> root;
    EXPECT_EQ(doc->get_documentElement(&root), S_FALSE);
    EXPECT_FALSE(root);
    EXPECT_EQ(xml(doc), "");
    EXPECT_FALSE(select(doc, "/SettingsData/Item"));
    EXPECT_EQ(name(item), "Item") << "an object of the old content stays usable";
    EXPECT_EQ(load_xml(doc, "<ok/>"), S_OK);
    EXPECT_EQ(error_code(doc), 0);
}

// A stream that fails is kept apart from bad XML: load returns the stream's own HRESULT instead of
// S_FALSE, although the bytes given are well-formed. The parse error carries the same code.
TEST(Load, StreamFailureIsReturned)
{
    CComPtr<IXMLDOMDocument2> doc = new_document();
    CComPtr<MemoryStream> stream = stream_of("<a/>", STG_E_READFAULT);
    CComVariant source(static_cast<IUnknown*>(stream.p));
    VARIANT_BOOL ok = VARIANT_TRUE;
    EXPECT_EQ(doc->load(source, &ok), STG_E_READFAULT);
    EXPECT_EQ(ok, VARIANT_FALSE);
    EXPECT_EQ(error_code(doc), STG_E_READFAULT);
}

TEST(Load, RefusesSourcesThatAreNotStreams)
{
    CComPtr<IXMLDOMDocument2> doc = new_document();
    VARIANT_BOOL ok = VARIANT_TRUE;
    EXPECT_EQ(doc->load(text_variant("http://example.invalid/doc.xml"), &ok), E_INVALIDARG) << "no URLs, no files";
    EXPECT_EQ(ok, VARIANT_FALSE);
}

TEST(Load, FromAnotherDocument)
{
    CComPtr<IXMLDOMDocument2> source = document_from("<?xml version='1.0'?><a x='1'><b/></a>");
    CComPtr<IXMLDOMDocument2> copy = new_document();
    CComVariant from(static_cast<IUnknown*>(source.p));
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(copy->load(from, &ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    EXPECT_EQ(xml(copy), xml(source));
    EXPECT_FALSE(identity(root_of(copy)).IsEqualObject(identity(root_of(source)))) << "a copy, not the same nodes";
}

namespace {

// Each level names the one below it ten times, so &lol9; stands for 10^9 copies of "lol", or
// 3,000,000,000 characters, out of a document of less than 1,000 bytes.
std::string billion_laughs()
{
    std::string dtd = "<!ENTITY lol0 'lol'>";
    for (int i = 1; i <= 9; ++i) {
        dtd += "<!ENTITY lol" + std::to_string(i) + " '";
        for (int k = 0; k < 10; ++k)
            dtd += "&lol" + std::to_string(i - 1) + ";";
        dtd += "'>";
    }
    return "<?xml version='1.0'?><!DOCTYPE lolz [" + dtd + "]><lolz>&lol9;</lolz>";
}

// A file whose content must never show up in a document.
class SecretFile {
public:
    SecretFile()
    {
        char name[] = "/tmp/kx_xml_secret_XXXXXX";
        int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        // mkstemp creates the file and fills in the X's of the name. Its descriptor is closed at
        // once, since the content is written by name below.
        if (fd >= 0) close(fd);
        path_ = name;
        // The temporary ofstream closes at the end of this statement, so the text is on file
        // before a test uses the URL.
        std::ofstream(path_) << "TOP-SECRET";
    }
    // Runs also when a failed ASSERT leaves the test early, so no file stays behind.
    ~SecretFile() { std::remove(path_.c_str()); }
    std::string url() const { return "file://" + path_; }

private:
    std::string path_;
};

// Loads the text through loadXML and then through a stream, with the same document and setting,
// because both ways in must refuse it. The marker is searched for in the xml text after the first
// load.
void expect_refused(bool prohibitDtd, const std::string& text)
{
    CComPtr<IXMLDOMDocument2> doc = new_document();
    CComVariant flag(prohibitDtd);
    ASSERT_EQ(doc->setProperty(bstr("ProhibitDTD"), flag), S_OK);
    EXPECT_EQ(load_xml(doc, text), S_FALSE) << text;
    EXPECT_TRUE(FAILED(error_code(doc)));
    EXPECT_EQ(xml(doc).find("TOP-SECRET"), std::string::npos);
    EXPECT_EQ(load_bytes(doc, text), S_FALSE) << "the same from a stream";
}

}  // namespace

TEST(LoadSafety, DtdIsProhibitedByDefault)
{
    CComPtr<IXMLDOMDocument2> doc = new_document();
    CComVariant prohibited;
    ASSERT_EQ(doc->getProperty(bstr("ProhibitDTD"), &prohibited), S_OK);
    EXPECT_EQ(prohibited.vt, VT_BOOL);
    EXPECT_EQ(prohibited.boolVal, VARIANT_TRUE);
    // A bare DOCTYPE that declares nothing is already enough to be refused.
    EXPECT_EQ(load_xml(doc, "<!DOCTYPE a><a/>"), S_FALSE);
    CComBSTR reason;
    ASSERT_EQ(parse_error_of(doc)->get_reason(&reason), S_OK);
    EXPECT_EQ(utf8(reason), "DTD is prohibited.");
}

TEST(LoadSafety, InternalEntitiesWorkWhenDtdIsAllowed)
{
    CComPtr<IXMLDOMDocument2> doc = new_document();
    // The property expects a Boolean variant, and getProperty above reports VT_BOOL as well.
    CComVariant allowed(false);
    ASSERT_EQ(doc->setProperty(bstr("ProhibitDTD"), allowed), S_OK);
    ASSERT_EQ(load_xml(doc, "<!DOCTYPE a [<!ENTITY e 'hello'><!ATTLIST a x CDATA 'default'>]><a>&e; &amp; &#233;</a>"), S_OK);
    EXPECT_EQ(text(root_of(doc)), "hello & \xC3\xA9");
    // The default attribute x from the ATTLIST does not appear on the element either.
    EXPECT_EQ(xml(doc), "<a>hello &amp; \xC3\xA9</a>\r\n") << "expanded; the DTD is not kept";
}

// With DTDs prohibited the DOCTYPE alone ends the load. The second call is the one that tests the
// limit on entity expansion.
TEST(LoadSafety, EntityBombIsAParseError)
{
    expect_refused(true, billion_laughs());
    expect_refused(false, billion_laughs());
}

// Four ways to pull in a file: an entity used in content, a parameter entity used inside the DTD,
// an external DTD, and an entity in an attribute value. The run with DTDs allowed matters most, as
// the other stops at the DOCTYPE.
TEST(LoadSafety, ExternalEntitiesAreNeverLoaded)
{
    SecretFile secret;
    std::string general = "<!DOCTYPE a [<!ENTITY e SYSTEM '" + secret.url() + "'>]><a>&e;</a>";
    std::string parameter = "<!DOCTYPE a [<!ENTITY % p SYSTEM '" + secret.url() + "'>%p;]><a/>";
    // Since the DTD is not read, e stays undeclared and its use is an error. The same kind of
    // DOCTYPE without that reference loads, as the next test shows.
    std::string externalDtd = "<!DOCTYPE a SYSTEM '" + secret.url() + "'><a>&e;</a>";
    std::string inAttribute = "<!DOCTYPE a [<!ENTITY e SYSTEM '" + secret.url() + "'>]><a x='&e;'/>";
    for (const std::string& text : {general, parameter, externalDtd, inAttribute}) {
        expect_refused(true, text);
        expect_refused(false, text);
    }
    CComPtr<IXMLDOMDocument2> doc = new_document();
    CComVariant allowed(false);
    ASSERT_EQ(doc->setProperty(bstr("ProhibitDTD"), allowed), S_OK);
    ASSERT_EQ(load_xml(doc, general), S_FALSE);
    CComBSTR reason;
    ASSERT_EQ(parse_error_of(doc)->get_reason(&reason), S_OK);
    EXPECT_EQ(utf8(reason), "The external entity 'e' is not loaded.");
}

TEST(LoadSafety, ExternalDtdIsNotFetched)
{
    SecretFile secret;
    CComPtr<IXMLDOMDocument2> doc = new_document();
    CComVariant allowed(false);
    ASSERT_EQ(doc->setProperty(bstr("ProhibitDTD"), allowed), S_OK);
    ASSERT_EQ(load_xml(doc, "<!DOCTYPE a SYSTEM '" + secret.url() + "'><a>x</a>"), S_OK) << "declared, never read";
    EXPECT_EQ(xml(doc), "<a>x</a>\r\n");
}

TEST(LoadSafety, DeepNestingIsAParseErrorNotACrash)
{
    // 100,000 nested start tags make 300,000 bytes. Code that recurses once per level could
    // exhaust the stack on such input.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    CComPtr<IXMLDOMDocument2> doc = new_document();
    EXPECT_EQ(load_xml(doc, deep), S_FALSE);
}

TEST(LoadSafety, MangledDocumentsLoadOrFailCleanly)
{
    // Every truncation and many single-byte changes of a rich document: each one loads or is a
    // parse error, and a loaded one can be saved again.
    const std::string sample =
        "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n"
        "<SettingsData xmlns:p='urn:p'>\n"
        "  <T9Dictionary Version=\"1.0\" p:x='&amp;&#233;'><![CDATA[line ]]]]><![CDATA[>\n\xC3\xA9]]></T9Dictionary>\n"
        "  <!-- note --><?pi data?><p:e xml:space='preserve'> </p:e>\n"
        "</SettingsData>\n";
    // Markup characters, a quote and a bracket disturb the structure. NUL is not an XML character,
    // \xC3 opens a two-byte UTF-8 sequence that the next byte may not complete, and x is harmless
    // in text but breaks names and delimiters.
    const char replacements[] = {'<', '>', '&', '\0', '\xC3', '\'', ']', 'x'};
    // One document serves all attempts, so each load must also clear what the previous one left,
    // whether content or error.
    CComPtr<IXMLDOMDocument2> doc = new_document();
    auto attempt = [&](const std::string& bytes) {
        HRESULT hr = load_bytes(doc, bytes);
        // A failed ASSERT returns from the lambda alone, and the loops go on with the next
        // variant.
        ASSERT_TRUE(hr == S_OK || hr == S_FALSE);
        if (hr == S_OK) {
            CComPtr<MemoryStream> stream = stream_of();
            CComVariant destination(static_cast<IUnknown*>(stream.p));
            EXPECT_EQ(doc->save(destination), S_OK);
        } else {
            EXPECT_TRUE(FAILED(error_code(doc)));
        }
    };
    // Starts with the empty input and stops one byte short of the full sample.
    for (std::size_t length = 0; length < sample.size(); ++length)
        attempt(sample.substr(0, length));
    for (std::size_t at = 0; at < sample.size(); ++at) {
        for (char c : replacements) {
            std::string mangled = sample;
            // Where the replacement equals the byte already there, the unchanged sample is loaded,
            // which is one of the permitted outcomes.
            mangled[at] = c;
            attempt(mangled);
        }
    }
}
