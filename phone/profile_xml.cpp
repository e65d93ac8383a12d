/*
 * Turns XML text into libxml2 trees that callers take apart, and builds such a tree to write one
 * out. Reading starts at ReadDocument; the caller walks the tree with Elements, TextOf and
 * Attribute, and the version and hex helpers convert the strings found there. Writing starts with
 * a Writer, which adds elements and kept sections below its root, and ends with Text, which
 * completes the layout and dumps it. Refusals leave as ProfileError exceptions. Node pointers
 * belong to their document, so the document must outlive them.
 */
#include "phone/profile_xml.h"

#include <libxml/parser.h>
#include <libxml/xmlsave.h>

#include <cstdio>
#include <limits>

namespace phone::xml {

void Fail(std::string reason) { throw ProfileError{std::move(reason)}; }

std::string Where(const xmlNode* node) { return " (line " + std::to_string(xmlGetLineNo(node)) + ")"; }

DocPtr ReadDocument(std::string_view text)
{
    // xmlCtxtReadMemory takes the length as an int, so a longer text is refused before the cast
    // below could change its size.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        Fail("the profile is too large");
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(xmlNewParserCtxt(), xmlFreeParserCtxt);
    if (!context)
        Fail("no memory to parse the profile");
    // The two quiet options stop libxml2 from printing its own messages; the reason is taken from
    // the context instead. Blank text nodes stay in the tree, which keeps the layout of unknown
    // sections and is why Elements has to skip them.
    DocPtr doc(xmlCtxtReadMemory(context.get(), text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) {
        const xmlError* error = &context->lastError;
        std::string reason = error->message ? error->message : "unknown error";
        // libxml2 ends its messages with a line break, which would split the reason before its
        // line number.
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
            reason.pop_back();
        Fail("not XML: " + reason + " (line " + std::to_string(error->line) + ")");
    }
    // Without a document type no entity can be declared, so the tree holds plain text where TextOf
    // expects it.
    if (doc->intSubset || doc->extSubset)
        Fail("a profile has no document type declaration");
    return doc;
}

std::string Serialize(xmlDoc* doc, xmlNode* node)
{
    // libxml2 writes characters beyond ASCII as references in a document that declares no
    // encoding and as themselves otherwise; saving as UTF-8 makes a kept section the same
    // text whichever document it came from.
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), xmlBufferFree);
    if (!buffer)
        Fail("no memory to keep the section " + Name(node));
    // The encoding is borrowed for the save and put back before anything can throw: xmlFreeDoc
    // frees this string, and it must not be handed the literal.
    const xmlChar* declared = doc->encoding;
    doc->encoding = X("UTF-8");
    xmlSaveCtxt* save = xmlSaveToBuffer(buffer.get(), "UTF-8", XML_SAVE_AS_XML);
    const long written = save ? xmlSaveTree(save, node) : -1;
    // Closing flushes what is still pending into the buffer, so the content is read only after it,
    // and a failed close counts as a failed save.
    const int closed = save ? xmlSaveClose(save) : -1;
    doc->encoding = declared;
    if (written < 0 || closed < 0)
        Fail("no memory to keep the section " + Name(node));
    return std::string(C(xmlBufferContent(buffer.get())), static_cast<std::size_t>(xmlBufferLength(buffer.get())));
}

namespace {

bool IsBlank(const xmlNode* node)
{
    // xmlIsBlankNode accepts blank CDATA sections too; the type check leaves those to be refused
    // by Elements.
    return node->type == XML_TEXT_NODE && xmlIsBlankNode(const_cast<xmlNode*>(node));
}

// True for UTF-8 text of characters that XML 1.0 carries.
bool IsXmlText(const std::string& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t at = 0;
    while (at < text.size()) {
        // Goes in as the bytes available and comes back as the bytes used: 0xC3 0xA9 gives c =
        // 0xE9 and length 2. The limit of 4 also keeps the cast to int in range.
        int length = static_cast<int>(std::min<std::size_t>(text.size() - at, 4));
        const int c = xmlGetUTF8Char(bytes + at, &length);
        if (c < 0 || length <= 0)
            return false;
        // Leaves out the surrogates, 0xFFFE and 0xFFFF, and the control characters except tab and
        // the line breaks. Zero is refused as well, which matters because the text is later passed
        // on as a C string that would end there.
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                             (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        if (!allowed)
            return false;
        at += static_cast<std::size_t>(length);
    }
    return true;
}

int Depth(const xmlNode* node)
{
    // Counts the elements above the node. The root's parent is the document, not an element, so
    // the root has depth 0 and a section 1.
    int depth = 0;
    for (const xmlNode* up = node->parent; up && up->type == XML_ELEMENT_NODE; up = up->parent)
        ++depth;
    return depth;
}

}  // namespace

std::vector<xmlNode*> Elements(xmlNode* parent)
{
    std::vector<xmlNode*> elements;
    for (xmlNode* child = parent->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            elements.push_back(child);
        else if (child->type != XML_COMMENT_NODE && !IsBlank(child))
            Fail("unexpected content in " + Name(parent) + Where(child));
    }
    return elements;
}

std::string TextOf(const xmlNode* element)
{
    // A comment or CDATA section splits the text into several nodes, so the pieces are joined: "V
    // 2", a comment and "1" give "V 21". Nothing is trimmed, and an empty element gives an empty
    // string.
    std::string text;
    for (const xmlNode* child = element->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
            text += C(child->content);
        else if (child->type != XML_COMMENT_NODE)
            Fail(Name(element) + " holds more than text" + Where(child));
    }
    return text;
}

std::optional<std::string> Attribute(const xmlNode* element, const char* name)
{
    xmlChar* value = xmlGetNoNsProp(element, X(name));
    // Null means that the attribute is absent; one that is present but empty gives an empty
    // string. The value is a copy that has to be released with xmlFree.
    if (!value)
        return std::nullopt;
    std::string text = C(value);
    xmlFree(value);
    return text;
}

void TakeOnce(std::vector<std::string>& seen, const xmlNode* element)
{
    const std::string name = Name(element);
    if (std::find(seen.begin(), seen.end(), name) != seen.end())
        Fail(name + " given twice" + Where(element));
    seen.push_back(name);
}

IsiVersion ParseIsiVersion(const std::string& text, const std::string& what)
{
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos)
        Fail(what + ": '" + text + "' is no version MAJOR.MINOR");
    // Both halves are whole numbers from 0 to 255, so "8.23" gives 8 and 23, and "8.05" gives 8
    // and 5. With a second dot, as in "8.23.1", the rest "23.1" is no number and is refused.
    return {Number<BYTE>(text.substr(0, dot), what), Number<BYTE>(text.substr(dot + 1), what)};
}

std::string IsiVersionText(IsiVersion version)
{
    return std::to_string(version.major) + "." + std::to_string(version.minor);
}

IsiVersion IsiVersionAttribute(const xmlNode* element, const char* name, IsiVersion otherwise)
{
    const auto text = Attribute(element, name);
    return text ? ParseIsiVersion(*text, Name(element) + " " + name + Where(element)) : otherwise;
}

std::vector<BYTE> HexBytes(const std::string& text, const std::string& what)
{
    std::vector<BYTE> bytes;
    // The first digit of a byte waiting for its second, or -1 between bytes. "13 C4" gives 0x13
    // and 0xC4, while "1 3" is refused at the blank because 1 is still waiting.
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            if (high >= 0)
                Fail(what + ": a blank inside a byte");
            continue;
        }
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            Fail(what + ": '" + std::string(1, c) + "' is no hex digit");
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<BYTE>(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0)
        Fail(what + ": an odd number of hex digits");
    return bytes;
}

std::string HexText(const std::vector<BYTE>& bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (BYTE byte : bytes) {
        // Each byte takes two digits, leading zero included (0x0A is "0A"), as HexBytes needs
        // complete pairs to read it back.
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// --- writing -------------------------------------------------------------------------

Writer::Writer(const char* root, const char* version, const char* headerComment) : m_doc(xmlNewDoc(X("1.0")))
{
    if (!m_doc)
        Fail("no memory to write the profile");
    // Added before the root element, so the comment stands above it in the file.
    xmlAddChild(reinterpret_cast<xmlNode*>(m_doc.get()), xmlNewDocComment(m_doc.get(), X(headerComment)));
    m_root = xmlNewDocNode(m_doc.get(), nullptr, X(root), nullptr);
    if (!m_root)
        Fail("no memory to write the profile");
    xmlDocSetRootElement(m_doc.get(), m_root);
    xmlNewProp(m_root, X("Version"), X(version));
}

xmlNode* Writer::Element(xmlNode* parent, const char* name)
{
    xmlNode* element = xmlNewDocNode(m_doc.get(), nullptr, X(name), nullptr);
    if (!element)
        Fail("no memory to write the profile");
    Append(parent, element);
    m_own.push_back(element);
    return element;
}

xmlNode* Writer::TextElement(xmlNode* parent, const char* name, const std::string& text)
{
    // Checked before the element is made, so a refused text leaves no empty element in the tree.
    if (!IsXmlText(text))
        Fail(std::string("the text of ") + name + " holds what XML cannot carry (no UTF-8, or control characters)");
    xmlNode* element = Element(parent, name);
    if (!text.empty())
        xmlAddChild(element, xmlNewDocText(m_doc.get(), X(text.c_str())));
    return element;
}

void Writer::Attribute(xmlNode* element, const char* name, const std::string& value)
{
    // xmlNewProp adds an attribute without looking for one of the same name, so set each name once
    // per element.
    xmlNewProp(element, X(name), X(value.c_str()));
}

void Writer::Keep(const std::string& section)
{
    DocPtr fragment = ReadDocument(section);
    // A deep copy that belongs to this document, as the fragment is freed on return. It is not
    // entered in m_own, so Text adds no line breaks inside it.
    xmlNode* copy = xmlDocCopyNode(xmlDocGetRootElement(fragment.get()), m_doc.get(), 1);
    if (!copy)
        Fail("no memory to write the profile");
    Append(m_root, copy);
}

std::string Writer::Text()
{
    // Call Text once, after the last element: CloseLines adds text nodes to the tree, and a second
    // call would add them again. The root needs its own call because it is not in m_own.
    CloseLines(m_root);
    for (xmlNode* element : m_own)
        CloseLines(element);
    xmlChar* memory = nullptr;
    int size = 0;
    // Format 0 turns off libxml2's own indenting, which could change the layout of kept sections.
    xmlDocDumpFormatMemoryEnc(m_doc.get(), &memory, &size, "UTF-8", 0);
    if (!memory)
        Fail("no memory to write the profile");
    std::string text(C(memory), static_cast<std::size_t>(size));
    xmlFree(memory);
    return text;
}

xmlNode* Writer::Indent(int depth)
{
    xmlNode* text = xmlNewDocText(m_doc.get(), X(("\n" + std::string(2 * static_cast<std::size_t>(depth), ' ')).c_str()));
    if (!text)
        Fail("no memory to write the profile");
    return text;
}

void Writer::Append(xmlNode* parent, xmlNode* child)
{
    // The line break goes in before the child, one level deeper than the parent: a child of the
    // root gets two blanks, its own children four.
    xmlAddChild(parent, Indent(Depth(parent) + 1));
    xmlAddChild(parent, child);
}

// Puts the end tag of an element of the writer's own that holds elements on a line of its own.
void Writer::CloseLines(xmlNode* element)
{
    bool hasElements = false;
    for (xmlNode* child = element->children; child; child = child->next)
        hasElements |= child->type == XML_ELEMENT_NODE;
    // An element that holds only text is left alone, since the added blanks would become part of
    // its text. The depth is the element's own, which lines the end tag up with the start tag.
    if (hasElements)
        xmlAddChild(element, Indent(Depth(element)));
}

}  // namespace phone::xml
