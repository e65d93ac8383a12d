// Parsing with libxml2, safely: no network, no external entities or DTDs, a document type
// declaration only when allowed, and the first error of each parse caught through the parser
// context (never through libxml2's global error handlers).
#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <limits>

#include "dom.h"

namespace platform::xml {

namespace {

// errorCode of a parse failure: the facility and range of the DOM's parse errors, with the
// parser's own error number below.
constexpr DWORD kParseErrorBase = 0xC00CE000;
constexpr int kDtdProhibited = 0xF01;
constexpr int kExternalEntity = 0xF02;
constexpr int kTooLarge = 0xF03;
constexpr std::size_t kMaxSourceLine = 1024;

LONG parse_error_code(int code) { return static_cast<LONG>(kParseErrorBase | (static_cast<DWORD>(code) & 0xFFFu)); }

std::u16string trimmed(std::string_view text)
{
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return to_u16(text);
}

// Backs a cut position up to the start of a UTF-8 character.
std::size_t char_boundary(std::string_view text, std::size_t pos)
{
    while (pos > 0 && pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
        --pos;
    return pos;
}

// The first error of one parse, with the position in the document itself (not in an entity).
class ErrorCatcher {
public:
    explicit ErrorCatcher(xmlParserCtxtPtr ctxt) : ctxt_(ctxt) {}

    bool failed() const { return failed_; }
    ParseError& error() { return error_; }

    void record(int code, std::string_view message)
    {
        if (failed_) return;
        failed_ = true;
        error_.errorCode = parse_error_code(code);
        error_.reason = trimmed(message);
        xmlParserInputPtr input = ctxt_->inputNr > 0 ? ctxt_->inputTab[0] : ctxt_->input;
        if (!input || !input->base || !input->cur) return;
        error_.line = input->line;
        error_.linepos = input->col;
        error_.filepos = static_cast<LONG>(input->consumed + static_cast<unsigned long>(input->cur - input->base));
        std::string_view text(reinterpret_cast<const char*>(input->base), static_cast<std::size_t>(input->end - input->base));
        auto at = static_cast<std::size_t>(input->cur - input->base);
        std::size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
        start = (start == std::string_view::npos || start >= at) ? 0 : start + 1;
        if (at - start > kMaxSourceLine) start = char_boundary(text, at - kMaxSourceLine);
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        if (end - at > kMaxSourceLine) end = char_boundary(text, at + kMaxSourceLine);
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        error_.srcText = to_u16(line);
    }

    static ErrorCatcher* of(void* ctx)
    {
        auto ctxt = static_cast<xmlParserCtxtPtr>(ctx);
        return ctxt ? static_cast<ErrorCatcher*>(ctxt->_private) : nullptr;
    }

private:
    xmlParserCtxtPtr ctxt_;
    ParseError error_;
    bool failed_ = false;
};

void on_error(void* ctx, xmlErrorPtr e)
{
    ErrorCatcher* catcher = ErrorCatcher::of(ctx);
    if (catcher && e && e->level >= XML_ERR_ERROR) catcher->record(e->code, e->message ? e->message : "XML parse error");
}

void refuse_dtd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
{
    if (ErrorCatcher* catcher = ErrorCatcher::of(ctx)) catcher->record(kDtdProhibited, "DTD is prohibited.");
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

// Entities that live outside the document are never fetched: a reference to one fails the parse.
bool is_external(xmlEntityPtr entity)
{
    return entity && entity->etype != XML_INTERNAL_GENERAL_ENTITY && entity->etype != XML_INTERNAL_PARAMETER_ENTITY &&
           entity->etype != XML_INTERNAL_PREDEFINED_ENTITY;
}

xmlEntityPtr refuse_external(void* ctx, xmlEntityPtr entity)
{
    if (!is_external(entity)) return entity;
    if (ErrorCatcher* catcher = ErrorCatcher::of(ctx)) {
        std::string message = "The external entity '";
        message += chars(entity->name);
        message += "' is not loaded.";
        catcher->record(kExternalEntity, message);
    }
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
    return nullptr;
}

xmlEntityPtr get_entity(void* ctx, const xmlChar* name) { return refuse_external(ctx, xmlSAX2GetEntity(ctx, name)); }
xmlEntityPtr get_parameter_entity(void* ctx, const xmlChar* name) { return refuse_external(ctx, xmlSAX2GetParameterEntity(ctx, name)); }
xmlParserInputPtr resolve_nothing(void*, const xmlChar*, const xmlChar*) { return nullptr; }

// MSXML's defaults on load: adjacent CDATA sections (which a serialiser writes for text holding
// "]]>") become one again, and text nodes of white space alone go unless preserved.
void tidy(xmlDocPtr doc, bool preserveWhiteSpace)
{
    std::vector<xmlNodePtr> blanks;
    for_each_in_subtree(reinterpret_cast<xmlNodePtr>(doc), [&](xmlNodePtr n) {
        if (n->type == XML_CDATA_SECTION_NODE) {
            while (n->next && n->next->type == XML_CDATA_SECTION_NODE) {
                xmlNodePtr next = n->next;
                xmlNodeAddContent(n, next->content);
                xmlUnlinkNode(next);
                xmlFreeNode(next);
            }
        } else if (n->type == XML_TEXT_NODE && !preserveWhiteSpace && n->parent && n->parent->type == XML_ELEMENT_NODE) {
            std::string_view text = chars(n->content);
            bool blank = true;
            for (char c : text)
                blank = blank && is_blank(c);
            if (blank && xmlNodeGetSpacePreserve(n->parent) != 1) blanks.push_back(n);
        }
    });
    for (xmlNodePtr n : blanks) {
        xmlUnlinkNode(n);
        xmlFreeNode(n);
    }
}

// The declaration at the head of UTF-8 text, as loadXML sees it (the parser is told to ignore
// its encoding, so libxml2 does not keep it).
std::optional<Declaration> leading_declaration(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (text.size() < 6 || text.substr(0, 5) != "<?xml" || !is_blank(text[5])) return std::nullopt;
    std::size_t end = text.find("?>");
    if (end == std::string_view::npos) return std::nullopt;
    return parse_declaration(text.substr(5, end - 5));
}

std::optional<Declaration> parsed_declaration(xmlDocPtr doc)
{
    if (doc->standalone == -1) return std::nullopt;  // libxml2: no declaration at all
    Declaration d;
    d.version = doc->version ? std::string(chars(doc->version)) : "1.0";
    d.encoding = chars(doc->encoding);
    if (doc->standalone == 1) d.standalone = "yes";
    if (doc->standalone == 0) d.standalone = "no";
    return d;
}

struct ParserContext {
    xmlParserCtxtPtr ctxt;
    ~ParserContext()
    {
        if (ctxt) {
            if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
            ctxt->myDoc = nullptr;
            xmlFreeParserCtxt(ctxt);
        }
    }
};

}  // namespace

ParseError load_failure(HRESULT hr, std::u16string reason)
{
    ParseError e;
    e.errorCode = hr;
    e.reason = std::move(reason);
    return e;
}

ParsedDocument parse_document(std::string_view bytes, const ParseSettings& settings, ParseError& error)
{
    ParsedDocument result;
    error = {};
    if (bytes.size() > kMaxDocumentBytes || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        error.errorCode = parse_error_code(kTooLarge);
        error.reason = u"The document is too large.";
        return result;
    }
    if (bytes.empty()) {
        error.errorCode = parse_error_code(XML_ERR_DOCUMENT_EMPTY);
        error.reason = u"The document is empty.";
        return result;
    }
    xmlInitParser();
    ParserContext parser{xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size()))};
    if (!parser.ctxt) {
        error = load_failure(E_OUTOFMEMORY, u"Out of memory.");
        return result;
    }
    xmlParserCtxtPtr ctxt = parser.ctxt;
    ErrorCatcher catcher(ctxt);
    ctxt->_private = &catcher;

    xmlSAXHandlerPtr sax = ctxt->sax;
    sax->serror = on_error;
    sax->externalSubset = nullptr;
    sax->resolveEntity = resolve_nothing;
    sax->getEntity = get_entity;
    sax->getParameterEntity = get_parameter_entity;
    if (settings.prohibitDtd) sax->internalSubset = refuse_dtd;

    // No XML_PARSE_DTDLOAD, DTDATTR or DTDVALID: nothing outside the document is read. Internal
    // entities are expanded (NOENT) only where a DTD may declare them, and there libxml2's limits
    // on expansion stay on. Without a DTD there is nothing to expand, so XML_PARSE_HUGE can lift
    // the 10 MB limit on one text node (an item's whole payload is one CDATA section) while the
    // document stays within kMaxDocumentBytes.
    int options = XML_PARSE_NONET | XML_PARSE_NODICT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    options |= settings.prohibitDtd ? XML_PARSE_HUGE : XML_PARSE_NOENT;
    if (settings.fromText) options |= XML_PARSE_IGNORE_ENC;
    xmlCtxtUseOptions(ctxt, options);

    xmlParseDocument(ctxt);
    if (!ctxt->wellFormed && !catcher.failed()) catcher.record(ctxt->errNo ? ctxt->errNo : XML_ERR_INTERNAL_ERROR, "The document is not well formed.");
    if (catcher.failed() || !ctxt->myDoc) {
        if (!catcher.failed()) catcher.record(XML_ERR_DOCUMENT_EMPTY, "The document is empty.");
        error = std::move(catcher.error());
        return result;
    }
    result.doc = std::exchange(ctxt->myDoc, nullptr);
    result.declaration = settings.fromText ? leading_declaration(bytes) : parsed_declaration(result.doc);
    tidy(result.doc, settings.preserveWhiteSpace);
    return result;
}

}  // namespace platform::xml
