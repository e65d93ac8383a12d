// Reading and writing the XML of the phone profile, for the profile's code and for each
// server's section: elements, texts and numbers taken apart with the reason of a refusal,
// and a writer that lays the file out.
#pragma once

#include <libxml/tree.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "phone/isi.h"

namespace phone::xml {

// A failure of reading or writing, carrying its reason to the top.
struct ProfileError {
    std::string reason;
};

[[noreturn]] void Fail(std::string reason);

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

inline const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
inline const char* C(const xmlChar* text) { return reinterpret_cast<const char*>(text); }
inline std::string Name(const xmlNode* node) { return C(node->name); }
// " (line N)": where the node stands, for a reason.
std::string Where(const xmlNode* node);

// Parses `text` as a document without network access, entities or a document type.
DocPtr ReadDocument(std::string_view text);
// The element as XML text, its characters in UTF-8 whatever the encoding of its document.
std::string Serialize(xmlDoc* doc, xmlNode* node);

// The element children of `parent`; comments and blanks between them are skipped, anything
// else is refused.
std::vector<xmlNode*> Elements(xmlNode* parent);
// The text of an element that holds text only.
std::string TextOf(const xmlNode* element);
std::optional<std::string> Attribute(const xmlNode* element, const char* name);
// Refuses a second element of the same name among those `seen`.
void TakeOnce(std::vector<std::string>& seen, const xmlNode* element);

// A number, decimal or hexadecimal after "0x"; `what` names it in the reason of a refusal.
template <class T>
T Number(const std::string& text, const std::string& what)
{
    const bool hex = text.starts_with("0x") || text.starts_with("0X");
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    T value{};
    const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
    if (first == last || error != std::errc() || end != last)
        Fail(what + ": '" + text + "' is no number of its range");
    return value;
}

template <class T>
T NumberAttribute(const xmlNode* element, const char* name)
{
    const auto text = Attribute(element, name);
    if (!text)
        Fail(Name(element) + " lacks the attribute " + name + Where(element));
    return Number<T>(*text, Name(element) + " " + name + Where(element));
}

// Numbers separated by blanks.
template <class T>
std::vector<T> NumberList(const std::string& text, const std::string& what)
{
    std::vector<T> numbers;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(" \t\r\n", at)) != std::string::npos) {
        const std::size_t end = std::min(text.find_first_of(" \t\r\n", at), text.size());
        numbers.push_back(Number<T>(text.substr(at, end - at), what));
        at = end;
    }
    return numbers;
}

// An element keyed by a number attribute, once per key.
template <class T>
T KeyOnce(std::vector<std::string>& seen, const xmlNode* element, const char* key)
{
    const T value = NumberAttribute<T>(element, key);
    const std::string id = Name(element) + " " + key + " " + std::to_string(value);
    if (std::ranges::find(seen, id) != seen.end())
        Fail(id + " given twice" + Where(element));
    seen.push_back(id);
    return value;
}

// "MAJOR.MINOR".
IsiVersion ParseIsiVersion(const std::string& text, const std::string& what);
std::string IsiVersionText(IsiVersion version);
// The server's version from the attribute `name`, or `otherwise` without one.
IsiVersion IsiVersionAttribute(const xmlNode* element, const char* name, IsiVersion otherwise);

// Pairs of hex digits, with blanks between pairs.
std::vector<BYTE> HexBytes(const std::string& text, const std::string& what);
std::string HexText(const std::vector<BYTE>& bytes);
// "0x1F".
std::string Hex(std::uint32_t value);
template <class T>
std::string HexList(const std::vector<T>& numbers)
{
    std::string text;
    for (const T number : numbers)
        text += (text.empty() ? "" : " ") + Hex(number);
    return text;
}

class Writer {
public:
    Writer(const char* root, const char* version, const char* headerComment);

    xmlNode* Root() const { return m_root; }

    // A new last child of `parent` on a line of its own, indented by its depth. The writer
    // indents itself, so that kept sections are written as they came.
    xmlNode* Element(xmlNode* parent, const char* name);
    // An element holding `text`; refuses text that XML cannot carry.
    xmlNode* TextElement(xmlNode* parent, const char* name, const std::string& text);
    static void Attribute(xmlNode* element, const char* name, const std::string& value);
    // Appends a section as it stands.
    void Keep(const std::string& section);

    std::string Text();

private:
    xmlNode* Indent(int depth);
    void Append(xmlNode* parent, xmlNode* child);
    void CloseLines(xmlNode* element);

    DocPtr m_doc;
    xmlNode* m_root = nullptr;
    std::vector<xmlNode*> m_own;  // the elements the writer made (owned by the document)
};

}  // namespace phone::xml
