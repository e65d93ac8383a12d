// Writing documents and nodes as markup, with libxml2's serialiser for the nodes and the
// declaration taken from the "xml" processing instruction.
#include <libxml/xmlsave.h>

#include <cerrno>
#include <iconv.h>

#include <memory>

#include "dom.h"

namespace platform::xml {

namespace {

bool same_encoding(std::string_view a, const char* b) { return xmlStrcasecmp(xml_chars(std::string(a)), reinterpret_cast<const xmlChar*>(b)) == 0; }

// Text that no XML parser would read back: refuse to write it rather than store a file that
// cannot be loaded.
bool holds_only_xml_text(xmlDocPtr doc)
{
    bool ok = true;
    for_each_in_subtree(reinterpret_cast<xmlNodePtr>(doc), [&](xmlNodePtr n) {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE || n->type == XML_COMMENT_NODE || n->type == XML_PI_NODE)
            ok = ok && is_xml_text(chars(n->content));
    });
    return ok;
}

// Whether iconv can write the whole text in the encoding, without substitutes.
class Encodability {
public:
    explicit Encodability(const std::string& encoding) : cd_(iconv_open(encoding.c_str(), "UTF-8")) {}
    ~Encodability()
    {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Encodability(const Encodability&) = delete;
    Encodability& operator=(const Encodability&) = delete;

    bool holds(std::string_view text)
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(text.data());
        std::size_t inLeft = text.size();
        char buffer[256];
        while (inLeft > 0) {
            char* out = buffer;
            std::size_t outLeft = sizeof buffer;
            if (iconv(cd_, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
        }
        return true;
    }

private:
    iconv_t cd_;
};

// Where a character is missing from the encoding, the serialiser writes a character reference;
// inside names, CDATA sections, comments and processing instructions that would change the
// document, so such a document is not written in that encoding.
bool fits_encoding(xmlDocPtr doc, const std::string& encoding)
{
    Encodability encoder(encoding);
    bool ok = true;
    for_each_in_subtree(reinterpret_cast<xmlNodePtr>(doc), [&](xmlNodePtr n) {
        if (!ok) return;
        if (n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE || n->type == XML_PI_NODE) ok = encoder.holds(qualified_name(n));
        if (ok && (n->type == XML_CDATA_SECTION_NODE || n->type == XML_COMMENT_NODE || n->type == XML_PI_NODE))
            ok = encoder.holds(chars(n->content));
    });
    return ok;
}

// Writes through an output buffer (and its encoder) into a string.
class Output {
public:
    Output(std::string& bytes, xmlCharEncodingHandlerPtr encoder) : out_(xmlOutputBufferCreateIO(append, nullptr, &bytes, encoder))
    {
        if (!out_ && encoder) xmlCharEncCloseFunc(encoder);
    }
    ~Output()
    {
        if (out_) xmlOutputBufferClose(out_);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    bool ok() const { return out_ && out_->error == 0; }
    void write(std::string_view text) { xmlOutputBufferWrite(out_, static_cast<int>(text.size()), text.data()); }
    void write(xmlDocPtr doc, xmlNodePtr node, const char* encoding) { xmlNodeDumpOutput(out_, doc, node, 0, 0, encoding); }
    bool close()
    {
        bool good = ok() && xmlOutputBufferFlush(out_) >= 0 && out_->error == 0;
        xmlOutputBufferClose(std::exchange(out_, nullptr));
        return good;
    }

private:
    static int append(void* context, const char* buffer, int length)
    {
        static_cast<std::string*>(context)->append(buffer, static_cast<std::size_t>(length));
        return length;
    }

    xmlOutputBufferPtr out_;
};

}  // namespace

HRESULT write_document(xmlDocPtr doc, bool asText, std::string& bytes)
{
    std::optional<Declaration> declaration;
    if (is_declaration(doc->children)) declaration = parse_declaration(chars(doc->children->content));
    std::string encoding = "UTF-8";
    if (!asText && declaration && !declaration->encoding.empty()) encoding = declaration->encoding;
    if (!asText && !holds_only_xml_text(doc)) return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);

    xmlCharEncodingHandlerPtr encoder = nullptr;
    if (!same_encoding(encoding, "UTF-8") && !same_encoding(encoding, "UTF8")) {
        encoder = xmlFindCharEncodingHandler(encoding.c_str());
        if (!encoder) return E_FAIL;  // an encoding that libxml2 and iconv do not know
        bool unicode = same_encoding(encoding, "UTF-16") || same_encoding(encoding, "UTF-16LE") || same_encoding(encoding, "UTF-16BE");
        if (!unicode && !fits_encoding(doc, encoding)) {
            xmlCharEncCloseFunc(encoder);
            return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
        }
    }
    bytes.clear();
    Output out(bytes, encoder);
    if (!out.ok()) return E_OUTOFMEMORY;
    if (declaration) out.write("<?xml " + declaration_data(*declaration, !asText) + "?>\r\n");
    for (xmlNodePtr n = doc->children; n; n = n->next) {
        if (is_declaration(n) || !is_exposed(n)) continue;
        out.write(doc, n, encoding.c_str());
        out.write("\r\n");
    }
    return out.close() ? S_OK : E_FAIL;
}

std::string node_markup(xmlNodePtr node)
{
    std::string markup;
    Output out(markup, nullptr);
    if (!out.ok()) return {};
    out.write(node->doc, node, "UTF-8");
    if (!out.close()) return {};
    if (node->type == XML_ATTRIBUTE_NODE && !markup.empty() && markup.front() == ' ') markup.erase(0, 1);
    return markup;
}

}  // namespace platform::xml
