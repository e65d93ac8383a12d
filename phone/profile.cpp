#include "phone/profile.h"

#include "phone/servers/file.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <limits>
#include <sstream>
#include <system_error>
#include <utility>

namespace phone {

namespace {

constexpr char kRoot[] = "PhoneProfile";
constexpr char kFormatVersion[] = "1";
constexpr char kHeaderComment[] =
    " A phone profile: the state of a simulated phone, for kxtool backup and restore with this file\n"
    "     as the phone. Texts are kept exactly as they stand between the tags; numbers are decimal or\n"
    "     hexadecimal after 0x. ";

const std::array<std::pair<const char*, std::optional<std::string> VersionTexts::*>, 5> kVersionElements = {{
    {"McuSoftware", &VersionTexts::mcuSoftware},
    {"Ppm", &VersionTexts::ppm},
    {"AdspSoftware", &VersionTexts::adspSoftware},
    {"ApeCore", &VersionTexts::apeCore},
    {"ApeTest", &VersionTexts::apeTest},
}};

const std::array<std::pair<std::int32_t, const char*>, 4> kFtdModeNames = {{
    {ftd::kRd, "RD"},
    {ftd::kInfra, "Infra"},
    {ftd::kOperator, "Operator"},
    {ftd::kIdle, "Idle"},
}};

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
const char* C(const xmlChar* text) { return reinterpret_cast<const char*>(text); }
std::string Name(const xmlNode* node) { return C(node->name); }

// A failure of parsing, carrying its reason to the top.
struct ProfileError {
    std::string reason;
};

[[noreturn]] void Fail(std::string reason) { throw ProfileError{std::move(reason)}; }

std::string Where(const xmlNode* node) { return " (line " + std::to_string(xmlGetLineNo(node)) + ")"; }

// Parses `text` as a document without network access, entities or a document type.
DocPtr ReadDocument(std::string_view text)
{
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        Fail("the profile is too large");
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(xmlNewParserCtxt(), xmlFreeParserCtxt);
    if (!context)
        Fail("no memory to parse the profile");
    DocPtr doc(xmlCtxtReadMemory(context.get(), text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) {
        const xmlError* error = &context->lastError;
        std::string reason = error->message ? error->message : "unknown error";
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
            reason.pop_back();
        Fail("not XML: " + reason + " (line " + std::to_string(error->line) + ")");
    }
    if (doc->intSubset || doc->extSubset)
        Fail("a profile has no document type declaration");
    return doc;
}

bool IsBlank(const xmlNode* node)
{
    return node->type == XML_TEXT_NODE && xmlIsBlankNode(const_cast<xmlNode*>(node));
}

// The element children of `parent`; comments and blanks between them are skipped, anything
// else is refused.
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

// The text of an element that holds text only.
std::string TextOf(const xmlNode* element)
{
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
    if (!value)
        return std::nullopt;
    std::string text = C(value);
    xmlFree(value);
    return text;
}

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

void TakeOnce(std::vector<std::string>& seen, const xmlNode* element)
{
    const std::string name = Name(element);
    if (std::find(seen.begin(), seen.end(), name) != seen.end())
        Fail(name + " given twice" + Where(element));
    seen.push_back(name);
}

void ParseVersions(xmlNode* section, VersionTexts& versions)
{
    std::vector<std::string> seen;
    for (xmlNode* element : Elements(section)) {
        TakeOnce(seen, element);
        const auto found = std::ranges::find_if(kVersionElements, [&](const auto& e) { return Name(element) == e.first; });
        if (found == kVersionElements.end())
            Fail("unknown element " + Name(element) + " in Versions" + Where(element));
        versions.*(found->second) = TextOf(element);
    }
}

std::int32_t ParseFtdMode(xmlNode* section)
{
    const std::string text = TextOf(section);
    for (const auto& [mode, name] : kFtdModeNames)
        if (text == name)
            return mode;
    return Number<std::int32_t>(text, "FtdMode" + Where(section));
}

void ParseInfo(xmlNode* section, InfoProfile& info)
{
    std::vector<std::string> seen;
    for (xmlNode* element : Elements(section)) {
        const std::string name = Name(element);
        if (name == "ContentPackage" || name == "Variant") {
            TakeOnce(seen, element);
            (name == "Variant" ? info.variant : info.contentPackage) = TextOf(element);
        } else if (name == "Content" || name == "Rofs") {
            (name == "Rofs" ? info.rofs : info.contents)
                .push_back({NumberAttribute<std::uint16_t>(element, "Code"), TextOf(element)});
        } else if (name == "RatBands") {
            if (!Elements(element).empty() || !TextOf(element).empty())
                Fail("RatBands holds nothing but its attributes" + Where(element));
            info.bands.push_back({NumberAttribute<std::uint32_t>(element, "Technologies"),
                                  NumberAttribute<std::uint32_t>(element, "Gsm"),
                                  NumberAttribute<std::uint32_t>(element, "Wcdma")});
        } else {
            Fail("unknown element " + name + " in Info" + Where(element));
        }
    }
}

// Pairs of hex digits, with blanks between pairs.
std::vector<BYTE> HexBytes(const std::string& text, const std::string& what)
{
    std::vector<BYTE> bytes;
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

void ParseSettings(xmlNode* section, StoredSettings& settings)
{
    for (xmlNode* element : Elements(section)) {
        const std::string name = Name(element);
        const std::string what = name + Where(element);
        bool added = false;
        if (name == "Nvd")
            added = settings.nvd.emplace(NumberAttribute<std::uint32_t>(element, "Number"), HexBytes(TextOf(element), what)).second;
        else if (name == "Garbage")
            added = settings.garbage.emplace(NumberAttribute<std::uint8_t>(element, "Number"), HexBytes(TextOf(element), what)).second;
        else
            Fail("unknown element " + name + " in Settings" + Where(element));
        if (!added)
            Fail(what + ": a number given twice");
    }
}

std::string Serialize(xmlDoc* doc, xmlNode* node)
{
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), xmlBufferFree);
    if (!buffer || xmlNodeDump(buffer.get(), doc, node, 0, 0) < 0)
        Fail("no memory to keep the section " + Name(node));
    return std::string(C(xmlBufferContent(buffer.get())), static_cast<std::size_t>(xmlBufferLength(buffer.get())));
}

// --- writing -------------------------------------------------------------------------

// True for UTF-8 text of characters that XML 1.0 carries.
bool IsXmlText(const std::string& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t at = 0;
    while (at < text.size()) {
        int length = static_cast<int>(std::min<std::size_t>(text.size() - at, 4));
        const int c = xmlGetUTF8Char(bytes + at, &length);
        if (c < 0 || length <= 0)
            return false;
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                             (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        if (!allowed)
            return false;
        at += static_cast<std::size_t>(length);
    }
    return true;
}

class Writer {
public:
    Writer() : m_doc(xmlNewDoc(X("1.0")))
    {
        if (!m_doc)
            Fail("no memory to write the profile");
        xmlAddChild(reinterpret_cast<xmlNode*>(m_doc.get()), xmlNewDocComment(m_doc.get(), X(kHeaderComment)));
        m_root = xmlNewDocNode(m_doc.get(), nullptr, X(kRoot), nullptr);
        if (!m_root)
            Fail("no memory to write the profile");
        xmlDocSetRootElement(m_doc.get(), m_root);
        xmlNewProp(m_root, X("Version"), X(kFormatVersion));
    }

    xmlNode* Root() const { return m_root; }

    // A new last child of `parent` on a line of its own, indented by its depth. The writer
    // indents itself, so that kept sections are written as they came.
    xmlNode* Element(xmlNode* parent, const char* name)
    {
        xmlNode* element = xmlNewDocNode(m_doc.get(), nullptr, X(name), nullptr);
        if (!element)
            Fail("no memory to write the profile");
        Append(parent, element);
        m_own.push_back(element);
        return element;
    }

    xmlNode* TextElement(xmlNode* parent, const char* name, const std::string& text)
    {
        if (!IsXmlText(text))
            Fail(std::string("the text of ") + name + " holds what XML cannot carry (no UTF-8, or control characters)");
        xmlNode* element = Element(parent, name);
        if (!text.empty())
            xmlAddChild(element, xmlNewDocText(m_doc.get(), X(text.c_str())));
        return element;
    }

    static void Attribute(xmlNode* element, const char* name, const std::string& value)
    {
        xmlNewProp(element, X(name), X(value.c_str()));
    }

    void Keep(const std::string& section)
    {
        DocPtr fragment = ReadDocument(section);
        xmlNode* copy = xmlDocCopyNode(xmlDocGetRootElement(fragment.get()), m_doc.get(), 1);
        if (!copy)
            Fail("no memory to write the profile");
        Append(m_root, copy);
    }

    std::string Text()
    {
        CloseLines(m_root);
        for (xmlNode* element : m_own)
            CloseLines(element);
        xmlChar* memory = nullptr;
        int size = 0;
        xmlDocDumpFormatMemoryEnc(m_doc.get(), &memory, &size, "UTF-8", 0);
        if (!memory)
            Fail("no memory to write the profile");
        std::string text(C(memory), static_cast<std::size_t>(size));
        xmlFree(memory);
        return text;
    }

private:
    static int Depth(const xmlNode* node)
    {
        int depth = 0;
        for (const xmlNode* up = node->parent; up && up->type == XML_ELEMENT_NODE; up = up->parent)
            ++depth;
        return depth;
    }

    xmlNode* Indent(int depth)
    {
        xmlNode* text = xmlNewDocText(m_doc.get(), X(("\n" + std::string(2 * static_cast<std::size_t>(depth), ' ')).c_str()));
        if (!text)
            Fail("no memory to write the profile");
        return text;
    }

    void Append(xmlNode* parent, xmlNode* child)
    {
        xmlAddChild(parent, Indent(Depth(parent) + 1));
        xmlAddChild(parent, child);
    }

    // Puts the end tag of an element of the writer's own that holds elements on a line of its own.
    void CloseLines(xmlNode* element)
    {
        bool hasElements = false;
        for (xmlNode* child = element->children; child; child = child->next)
            hasElements |= child->type == XML_ELEMENT_NODE;
        if (hasElements)
            xmlAddChild(element, Indent(Depth(element)));
    }

    DocPtr m_doc;
    xmlNode* m_root = nullptr;
    std::vector<xmlNode*> m_own;  // the elements the writer made (owned by the document)
};

std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

std::string HexText(const std::vector<BYTE>& bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (BYTE byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::string FtdModeText(std::int32_t mode)
{
    for (const auto& [number, name] : kFtdModeNames)
        if (number == mode)
            return name;
    return std::to_string(mode);
}

void WriteProfile(Writer& out, const Profile& profile)
{
    xmlNode* versions = out.Element(out.Root(), "Versions");
    for (const auto& [name, member] : kVersionElements)
        if (const auto& text = profile.versions.*member)
            out.TextElement(versions, name, *text);
    out.TextElement(out.Root(), "FtdMode", FtdModeText(profile.ftdMode));

    const InfoProfile& info = profile.info;
    xmlNode* section = out.Element(out.Root(), "Info");
    if (info.contentPackage)
        out.TextElement(section, "ContentPackage", *info.contentPackage);
    for (const CodedVersion& content : info.contents)
        Writer::Attribute(out.TextElement(section, "Content", content.text), "Code", std::to_string(content.code));
    if (info.variant)
        out.TextElement(section, "Variant", *info.variant);
    for (const CodedVersion& image : info.rofs)
        Writer::Attribute(out.TextElement(section, "Rofs", image.text), "Code", std::to_string(image.code));
    for (const RatBands& bands : info.bands) {
        xmlNode* element = out.Element(section, "RatBands");
        Writer::Attribute(element, "Technologies", Hex(bands.technologies));
        Writer::Attribute(element, "Gsm", Hex(bands.gsm));
        Writer::Attribute(element, "Wcdma", Hex(bands.wcdma));
    }

    if (!profile.settings.nvd.empty() || !profile.settings.garbage.empty()) {
        xmlNode* settings = out.Element(out.Root(), "Settings");
        for (const auto& [number, bytes] : profile.settings.nvd)
            Writer::Attribute(out.TextElement(settings, "Nvd", HexText(bytes)), "Number", Hex(number));
        for (const auto& [number, bytes] : profile.settings.garbage)
            Writer::Attribute(out.TextElement(settings, "Garbage", HexText(bytes)), "Number", std::to_string(number));
    }

    for (const std::string& other : profile.otherSections)
        out.Keep(other);
}

}  // namespace

Profile Profile::Demo()
{
    Profile demo;
    demo.versions.mcuSoftware = "V 01.00\n20-11-07\nRM-101\n(c) Velmora";
    demo.versions.ppm = "V 01.00\nEN DE FR\n20-11-07";
    demo.versions.adspSoftware = "ADSP 02.04.01";
    demo.versions.apeCore = "V 01.00.012\n20-11-07";
    demo.versions.apeTest = "T 01.00.004";
    demo.ftdMode = ftd::kOperator;
    demo.info.contentPackage = "CP 01.00 EURO";
    demo.info.contents = {{1, "UDA 010.001"}, {4, "MC 010.003"}};
    demo.info.variant = "VAR 01.00 EURO1";
    demo.info.rofs = {{1, "ROFS2 01.00.003"}, {2, "ROFS3 01.00.001"}};
    // GSM 850/900/1800/1900; WCDMA bands 1, 5 and 8.
    demo.info.bands = {{0x3, 0xF, 0x91}};
    demo.settings = DemoSettings();
    return demo;
}

bool ParseProfile(std::string_view xml, Profile& profile, std::string& error)
{
    try {
        Profile parsed;
        DocPtr doc = ReadDocument(xml);
        xmlNode* root = xmlDocGetRootElement(doc.get());
        if (!root || Name(root) != kRoot)
            Fail(std::string("the root element is not ") + kRoot);
        if (Attribute(root, "Version") != kFormatVersion)
            Fail(std::string("a profile of another version than ") + kFormatVersion);
        std::vector<std::string> seen;
        for (xmlNode* section : Elements(root)) {
            const std::string name = Name(section);
            if (name == "Versions" || name == "FtdMode" || name == "Info" || name == "Settings")
                TakeOnce(seen, section);
            if (name == "Versions")
                ParseVersions(section, parsed.versions);
            else if (name == "FtdMode")
                parsed.ftdMode = ParseFtdMode(section);
            else if (name == "Info")
                ParseInfo(section, parsed.info);
            else if (name == "Settings")
                ParseSettings(section, parsed.settings);
            else
                parsed.otherSections.push_back(Serialize(doc.get(), section));
        }
        profile = std::move(parsed);
        return true;
    } catch (const ProfileError& e) {
        error = e.reason;
    } catch (const std::bad_alloc&) {
        error = "no memory to read the profile";
    }
    return false;
}

bool FormatProfile(const Profile& profile, std::string& xml, std::string& error)
{
    try {
        Writer out;
        WriteProfile(out, profile);
        xml = out.Text();
        return true;
    } catch (const ProfileError& e) {
        error = e.reason;
    } catch (const std::bad_alloc&) {
        error = "no memory to write the profile";
    }
    return false;
}

bool LoadProfile(const std::string& path, Profile& profile, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    if (!file || !(text << file.rdbuf())) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!ParseProfile(text.str(), profile, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool SaveProfile(const std::string& path, const Profile& profile, std::string& error)
{
    std::string xml;
    if (!FormatProfile(profile, xml, error))
        return false;
    namespace fs = std::filesystem;
    const fs::path target(path);
    fs::path temporary = target;
    temporary += ".new";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!(file << xml) || !file.flush()) {
            error = "cannot write " + temporary.string() + ": " + std::strerror(errno);
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code failure;
    fs::rename(temporary, target, failure);
    if (failure) {
        error = "cannot replace " + path + ": " + failure.message();
        fs::remove(temporary, failure);
        return false;
    }
    return true;
}

ProfiledPhone MakePhone(const Profile& profile)
{
    ProfiledPhone made;
    made.phone = std::make_shared<Phone>();
    made.facts = std::make_shared<ProductFacts>(profile.versions, profile.ftdMode);
    made.base = profile;
    LoadSettings(*made.phone, profile.settings);
    // Profiles hold no files yet: every phone has the files that the demo's settings name.
    auto files = std::make_unique<FileServer>();
    AddDemoSettingFiles(files->Store());
    made.phone->AddServer(std::move(files));
    return made;
}

Profile CurrentProfile(const ProfiledPhone& phone)
{
    Profile current = phone.base;
    current.versions = phone.facts->Versions();
    current.ftdMode = phone.facts->FtdMode();
    current.settings = ReadSettings(*phone.phone, phone.base.settings);
    return current;
}

}  // namespace phone
