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
#include <tuple>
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

// The Info server's families by the names the profile gives their statuses.
const std::array<std::pair<const char*, BYTE InfoState::Statuses::*>, 6> kStatusFamilies = {{
    {"VersionRead", &InfoState::Statuses::versionRead},
    {"ProductInfo", &InfoState::Statuses::productInfo},
    {"ProfileRead", &InfoState::Statuses::profileRead},
    {"ProfileWrite", &InfoState::Statuses::profileWrite},
    {"CustomerDefaults", &InfoState::Statuses::customerDefaults},
    {"RatBands", &InfoState::Statuses::ratBands},
}};

constexpr std::size_t kRatBandEntries = std::tuple_size_v<decltype(InfoState::RatBands::bands)>;

// The 8-bit text of the Info server: each character up to U+00FF one byte.
std::string EightBitText(const xmlNode* element)
{
    const std::string text = TextOf(element);
    std::string bytes;
    const auto* utf8 = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t at = 0; at < text.size();) {
        int length = static_cast<int>(std::min<std::size_t>(text.size() - at, 4));
        const int c = xmlGetUTF8Char(utf8 + at, &length);
        if (c < 0 || c > 0xFF)
            Fail(Name(element) + " holds a character above U+00FF, which its 8-bit text cannot carry" + Where(element));
        bytes.push_back(static_cast<char>(c));
        at += static_cast<std::size_t>(length);
    }
    return bytes;
}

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

IsiVersion ParseIsiVersion(const std::string& text, const std::string& what)
{
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos)
        Fail(what + ": '" + text + "' is no version MAJOR.MINOR");
    return {Number<BYTE>(text.substr(0, dot), what), Number<BYTE>(text.substr(dot + 1), what)};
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

void ParseInfo(xmlNode* section, Profile& profile)
{
    if (const auto version = Attribute(section, "IsiVersion"))
        profile.infoVersion = ParseIsiVersion(*version, "Info IsiVersion" + Where(section));
    InfoState& info = profile.info;
    std::vector<std::string> seen;
    for (xmlNode* element : Elements(section)) {
        const std::string name = Name(element);
        const std::string what = name + Where(element);
        if (name == "Version") {
            const auto numbers = Attribute(element, "Numbers");
            info.versions.push_back({NumberAttribute<BYTE>(element, "Kind"),
                                     numbers ? NumberList<DWORD>(*numbers, what + " Numbers") : std::vector<DWORD>(),
                                     EightBitText(element)});
        } else if (name == "ProductText") {
            const BYTE item = KeyOnce<BYTE>(seen, element, "Item");
            info.productTexts[item] = EightBitText(element);
        } else if (name == "ProductId") {
            const BYTE item = KeyOnce<BYTE>(seen, element, "Item");
            info.productIds[item] = NumberList<BYTE>(TextOf(element), what);
        } else if (name == "RatBands") {
            Elements(element);  // nothing but its attributes
            InfoState::RatBands bands;
            bands.technologies = NumberAttribute<DWORD>(element, "Technologies");
            const auto masks = NumberList<DWORD>(Attribute(element, "Bands").value_or(""), what + " Bands");
            if (masks.size() > kRatBandEntries)
                Fail(what + ": more than " + std::to_string(kRatBandEntries) + " band masks");
            std::ranges::copy(masks, bands.bands.begin());
            info.ratBands.push_back(bands);
        } else if (name == "Profile" || name == "CustomerDefaults") {
            const BYTE customer = KeyOnce<BYTE>(seen, element, "Customer");
            (name == "Profile" ? info.profile : info.customerDefaults)[customer] = NumberList<DWORD>(TextOf(element), what);
        } else if (name == "Status") {
            const std::string family = Attribute(element, "Of").value_or("");
            const auto found = std::ranges::find_if(kStatusFamilies, [&](const auto& f) { return family == f.first; });
            if (found == kStatusFamilies.end())
                Fail("Status of no family: '" + family + "'" + Where(element));
            if (std::ranges::find(seen, "Status " + family) != seen.end())
                Fail("Status of " + family + " given twice" + Where(element));
            seen.push_back("Status " + family);
            info.statuses.*(found->second) = Number<BYTE>(TextOf(element), what);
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

template <class T>
std::string HexList(const std::vector<T>& numbers)
{
    std::string text;
    for (const T number : numbers)
        text += (text.empty() ? "" : " ") + Hex(number);
    return text;
}

// The Info server's 8-bit text in UTF-8.
std::string Utf8Text(const std::string& bytes)
{
    std::string text;
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x80) {
            text.push_back(byte);
        } else {
            text.push_back(static_cast<char>(0xC0 | c >> 6));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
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

    const InfoState& info = profile.info;
    xmlNode* section = out.Element(out.Root(), "Info");
    Writer::Attribute(section, "IsiVersion",
                      std::to_string(profile.infoVersion.major) + "." + std::to_string(profile.infoVersion.minor));
    for (const InfoState::Version& version : info.versions) {
        xmlNode* element = out.TextElement(section, "Version", Utf8Text(version.text));
        Writer::Attribute(element, "Kind", Hex(version.kind));
        if (!version.numbers.empty())
            Writer::Attribute(element, "Numbers", HexList(version.numbers));
    }
    for (const auto& [item, text] : info.productTexts)
        Writer::Attribute(out.TextElement(section, "ProductText", Utf8Text(text)), "Item", std::to_string(item));
    for (const auto& [item, bytes] : info.productIds)
        Writer::Attribute(out.TextElement(section, "ProductId", HexList(bytes)), "Item", std::to_string(item));
    for (const InfoState::RatBands& bands : info.ratBands) {
        xmlNode* element = out.Element(section, "RatBands");
        Writer::Attribute(element, "Technologies", Hex(bands.technologies));
        std::vector<DWORD> masks(bands.bands.begin(), bands.bands.end());
        while (!masks.empty() && masks.back() == 0)
            masks.pop_back();
        if (!masks.empty())
            Writer::Attribute(element, "Bands", HexList(masks));
    }
    for (const auto& [customer, elements] : info.profile)
        Writer::Attribute(out.TextElement(section, "Profile", HexList(elements)), "Customer", std::to_string(customer));
    for (const auto& [customer, elements] : info.customerDefaults)
        Writer::Attribute(out.TextElement(section, "CustomerDefaults", HexList(elements)), "Customer", std::to_string(customer));
    for (const auto& [family, member] : kStatusFamilies)
        if (const BYTE status = info.statuses.*member; status != info_status::kOk)
            Writer::Attribute(out.TextElement(section, "Status", Hex(status)), "Of", family);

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
    // The version reader's texts agree with what the Info server tells of the same parts.
    demo.versions.mcuSoftware = "V 21.0.045\n12-03-08\nRM-424\n(c) Velmora";
    demo.versions.ppm = "V 21.0.045\nEN DE FR";
    demo.versions.adspSoftware = "ADSP 5.0.1";
    demo.versions.apeCore = "APE 21.045";
    demo.versions.apeTest = "APE TEST 21.045.2";
    demo.ftdMode = ftd::kOperator;
    demo.info = DemoInfoState();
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
                ParseInfo(section, parsed);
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
    made.phone->AddServer(std::make_unique<InfoServer>(profile.info)).SetVersion(profile.infoVersion);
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
    if (const auto* info = dynamic_cast<const InfoServer*>(phone.phone->FindServer(InfoServer::kResource))) {
        current.info = info->State();
        current.infoVersion = info->Version();
    }
    current.settings = ReadSettings(*phone.phone, phone.base.settings);
    return current;
}

}  // namespace phone
