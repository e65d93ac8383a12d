// The application sub-blocks of the application set types, as "wap_app_mappings.ini" beside
// the module assigns the set's identifiers to their fields. Per set type the file has a count
// section (the five counts and "SubBlockOrder") and a mapping section, one line per
// identifier: "K,N,T" (kinds 0, 1, 2, 4; N one or two digits), "4,N,T,Name" (a parameter
// with its name), "3,R,N,T" (a field of resource R); T is s a text, n a number, c a value
// number.
//
// The block: the protocol sub-block (0x0E), whose length is the whole block's, then the
// address (0x0F), authentication (0x10), resource (0x11) and parameter (0x14) sub-blocks in
// the file's order. Texts are UCS-2 high byte first, counted in the headers.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/paths.h"
#include "trav/travrecord.h"
#include "vorn/inifile.h"
#include "wap/applicationblocks.h"

#include "trav/travstatus.h"

namespace {

constexpr BYTE kProtocolId = 0x0E, kAddressId = 0x0F, kAuthenticationId = 0x10, kResourceId = 0x11,
               kParameterId = 0x14;
enum Kind { kProtocolKind, kAddressKind, kAuthenticationKind, kResourceKind, kParameterKind, kKinds };
constexpr const char* kCountKeys[kKinds] = {"NroOfAppProtocolSub", "NroOfAppAddrSub", "NroOfAppAuthSub",
                                            "NroOfAppResourceSub", "NroOfAppParamSub"};
constexpr std::size_t kMaxOrderEntries = 20;
constexpr std::size_t kMaxParameters = 5;
constexpr std::size_t kResources = 3;
// The packed list of Wireless Village branding elements: its 16-bit units stand in one byte.
constexpr std::size_t kMaxPackedList = 510;
constexpr std::size_t kMaxParameterText = 8192;

constexpr BYTE kSyncMl = 3, kWirelessVillage = 4, kPushToTalk = 5, kPop3 = 7, kImap4 = 8, kSmtp = 9;

struct TypeSections {
    BYTE setType;
    const char* counts;
    const char* mapping;
    BYTE applicationCode;
};
constexpr TypeSections kSections[] = {
    {3, "SYNCML", "SYNCML_MAPPING", 3},
    {4, "WIRELESS_VILLAGE", "WIRELESS_VILLAGE_MAPPING", 2},
    {5, "POC", "POC_MAPPING", 8},
    {6, "VIDEO_STREAMING", "VIDEO_STREAMING_MAPPING", 9},
    {7, "EMAIL_POP3", "EMAIL_POP3_MAPPING", 10},
    {8, "EMAIL_IMAP4", "EMAIL_IMAP4_MAPPING", 11},
    {9, "EMAIL_SMTP", "EMAIL_SMTP_MAPPING", 12},
};

// The content types of the SyncML databases.
struct Database {
    const char* identifier;
    const char16_t* contentType;
};
constexpr Database kDatabases[] = {{"SYNCMLDATABASEVCARD", u"text/x-vcard"},
                                   {"SYNCMLDATABASEVCALENDAR", u"text/x-vcalendar"},
                                   {"SYNCMLDATABASENOTES", u"text/plain"}};
constexpr const char* kDatabasesSelected[] = {"SYNCMLDATABASEVCARDSELECTED", "SYNCMLDATABASEVCALENDARSELECTED",
                                              "SYNCMLDATABASENOTESSELECTED"};

// The words of value-number parameters, by set type: value 0 and 1.
struct Words {
    BYTE setType;
    const char16_t* words[2];
};
constexpr Words kWords[] = {{kPop3, {u"POP3", u"IMAP4"}}, {kImap4, {u"LATEST", u"LATEST-UNREAD"}}, {kSmtp, {u"OFF", u"ON"}}};

const char16_t* WordOf(BYTE setType, BYTE value)
{
    for (const Words& words : kWords)
        if (words.setType == setType && value < 2)
            return words.words[value];
    return nullptr;
}

std::optional<BYTE> ValueOfWord(BYTE setType, std::u16string_view word)
{
    for (const Words& words : kWords)
        for (BYTE value = 0; words.setType == setType && value < 2; ++value)
            if (word == words.words[value])
                return value;
    return std::nullopt;
}

// One line of the mapping section.
struct Line {
    std::string identifier;
    int kind = 0;
    int resource = 0;
    int field = 0;
    char type = 's';
    std::u16string name;  // a parameter's, from position 6
    bool named = false;
};

struct Mapping {
    const TypeSections* sections = nullptr;
    std::array<int, kKinds> counts{};
    std::optional<std::string> order;
    std::vector<Line> lines;

    int Total() const { return counts[0] + counts[1] + counts[2] + counts[3] + counts[4]; }
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A field number of one or two digits at `at`, and the comma after it.
std::optional<int> FieldNumber(const std::string& value, std::size_t& at)
{
    if (at >= value.size() || !IsDigit(value[at]))
        return std::nullopt;
    int number = value[at++] - '0';
    if (at < value.size() && IsDigit(value[at]))
        number = number * 10 + (value[at++] - '0');
    if (at >= value.size() || value[at] != ',')
        return std::nullopt;
    ++at;
    return number;
}

// The line of `identifier`; none for a value too short for the fields its kind needs.
std::optional<Line> ParseLine(const std::string& identifier, const std::string& value)
{
    Line line;
    line.identifier = identifier;
    if (value.size() < 5 || !IsDigit(value[0]) || value[1] != ',')
        return std::nullopt;
    line.kind = value[0] - '0';
    std::size_t at = 2;
    if (line.kind == kResourceKind) {
        if (!IsDigit(value[at]) || value[at + 1] != ',')
            return std::nullopt;
        line.resource = value[at] - '0';
        at += 2;
    }
    const bool oneDigit = at + 1 < value.size() && value[at + 1] == ',';
    const auto field = FieldNumber(value, at);
    if (!field || at >= value.size())
        return std::nullopt;
    line.field = *field;
    line.type = value[at];
    // "4,N,T,Name": the name from position 6.
    if (line.kind == kParameterKind && oneDigit && value.size() > 6 && value[5] == ',') {
        line.name.assign(value.begin() + 6, value.end());
        line.named = true;
    }
    return line;
}

// The staging tables of one construction.
struct Address {
    BYTE value = 0;
    std::u16string text;
    WORD number = 0;
};
struct Valued {
    BYTE value = 0;
    std::u16string text;
};
struct Parameter {
    std::u16string text;
    std::u16string name;
    bool emailName = false;
    bool emailAddress = false;
    bool isNumber = false;
    bool isValue = false;
    WORD number = 0;
    BYTE value = 0;
};
struct AscData {
    std::array<std::u16string, 5> protocol;
    std::array<Address, 4> address;
    std::array<Valued, 8> authentication;
    std::array<std::array<Valued, 11>, kResources> resources;
    std::vector<Parameter> parameters;

    AscData() { ResetApplicationData(); }

    // Every table back to its defaults: no texts and no parameters, the values below.
    void ResetApplicationData()
    {
        protocol = {};
        address = {};
        authentication = {};
        resources = {};
        parameters.clear();
        address[3].value = 0xFF;  // absent
        for (std::size_t i = 1; i <= 4; ++i)
            authentication[i].value = 7;
        for (auto& resource : resources) {
            for (std::size_t i = 0; i <= 3; ++i)
                resource[i].value = 7;
            resource[4].value = 1;
        }
    }
};

std::u16string TextOf(const CWapset& set, const std::string& identifier)
{
    return set.GetValueText(identifier.c_str()).value_or(u"");
}

// A sub-block begun at `out`, closed with its padding and length.
std::size_t Begin(CTravWriter& out, BYTE id)
{
    const std::size_t start = out.Position();
    out.U8(id).U8(0).U16(0);
    return start;
}
void End(CTravWriter& out, std::size_t start)
{
    out.PadTo4(start);
    out.PatchU16(start + 2, static_cast<DWORD>(out.Position() - start));
}

// "\"a\",\"bc\"" as the items' counts and characters; none for a text that is no such list.
std::optional<std::vector<BYTE>> PackList(const std::u16string& text)
{
    std::vector<BYTE> packed;
    if (text.empty())
        return packed;
    if (text.size() < 2 || text.front() != u'"' || text.back() != u'"')
        return std::nullopt;
    const std::u16string_view inner = std::u16string_view(text).substr(1, text.size() - 2);
    constexpr std::u16string_view kSeparator = u"\",\"";
    for (std::size_t at = 0;;) {
        const std::size_t end = std::min(inner.find(kSeparator, at), inner.size());
        const std::u16string_view item = inner.substr(at, end - at);
        packed.push_back(static_cast<BYTE>(item.size() >> 8));
        packed.push_back(static_cast<BYTE>(item.size()));
        for (char16_t c : item) {
            packed.push_back(static_cast<BYTE>(c >> 8));
            packed.push_back(static_cast<BYTE>(c));
        }
        if (end == inner.size())
            break;
        at = end + kSeparator.size();
    }
    if (packed.size() > kMaxPackedList)
        return std::nullopt;
    return packed;
}

std::optional<std::u16string> UnpackList(std::span<const BYTE> packed)
{
    std::u16string text;
    for (std::size_t at = 0; at < packed.size();) {
        if (at + 2 > packed.size())
            return std::nullopt;
        const std::size_t count = std::size_t{packed[at]} << 8 | packed[at + 1];
        at += 2;
        if (2 * count > packed.size() - at)
            return std::nullopt;
        text += text.empty() ? u"\"" : u",\"";
        for (std::size_t i = 0; i < count; ++i, at += 2)
            text += static_cast<char16_t>(packed[at] << 8 | packed[at + 1]);
        text += u'"';
    }
    return text;
}

std::u16string Units(std::span<const BYTE> bytes)
{
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(bytes[i] << 8 | bytes[i + 1]);
    return text;
}

std::u16string Decimal(unsigned number)
{
    const std::string text = std::to_string(number);
    return {text.begin(), text.end()};
}

// Reads the texts whose counts stand at `counts` from `at` on; none when they do not fit.
std::optional<std::vector<std::u16string>> Texts(const CTravReader& block, std::span<const BYTE> counts, std::size_t at)
{
    std::vector<std::u16string> texts;
    for (const BYTE count : counts) {
        const auto bytes = block.Bytes(at, 2 * std::size_t{count});
        if (!bytes)
            return std::nullopt;
        texts.push_back(Units(*bytes));
        at += 2 * std::size_t{count};
    }
    return texts;
}

// The bytes the protocol sub-block at `at` takes: its 14 bytes of header, its texts and the
// zero bytes of padding after them (up to four).
std::size_t ProtocolSize(const CTravReader& block, std::size_t at)
{
    std::size_t size = 14;
    for (std::size_t i = 0; i < 5; ++i)
        size += 2 * std::size_t{block.U8(at + 5 + i).value_or(0)};
    for (int zeros = 0; zeros < 4 && block.U8(at + size) == 0u; ++zeros)
        ++size;
    return size;
}

// The value of parameter `name` in `text`: after its first place and its "=" up to the next ";".
std::optional<std::u16string> ParameterValue(std::u16string_view text, std::u16string_view name, bool signature)
{
    std::size_t at = text.find(name);
    // SIGNATURE passes over places that name other parameters ("SIGNATURE-...").
    while (signature && at != std::u16string_view::npos && at + name.size() < text.size() && text[at + name.size()] == u'-')
        at = text.find(name, at + 1);
    if (at == std::u16string_view::npos)
        return signature ? std::optional<std::u16string>(u"") : std::nullopt;
    const std::size_t start = std::min(at + name.size() + 1, text.size());
    const std::size_t end = std::min(text.find(u';', start), text.size());
    return std::u16string(text.substr(start, end - start));
}

// The mapping of the current set type, read from the mapping file.
LONG OpenMapping(CErrBase& engine, const std::string& path, BYTE setType, bool construct, Mapping& mapping)
{
    const char* operation = construct ? "CVornWapset::ConstructACSSubblocks" : "CVornWapset::DeconstructACSSubBlocks";
    CIniFile file;
    if (path.empty() || !file.Open(platform::native_path_a(path).c_str())) {
        engine.AppendError("%s: Could not open sub block data mapping inifile.", operation);
        return E_INVALIDARG;
    }
    for (const TypeSections& sections : kSections)
        if (sections.setType == setType)
            mapping.sections = &sections;
    if (!mapping.sections) {
        engine.AppendError("CVornWapset::ConstructASCSubblocks: Active Setting type is wrong.");
        return E_INVALIDARG;
    }
    file.SetAllowBlankLines(1);
    file.SetTrim(1);
    const IniKeyValueList counts = file.ReadSection(mapping.sections->counts);
    // The sections are found forward only: the mapping is looked for from the start again.
    file.Close();
    file.Open(platform::native_path_a(path).c_str());
    const IniKeyValueList lines = file.ReadSection(mapping.sections->mapping);
    for (int kind = 0; kind < kKinds; ++kind) {
        const auto found = CIniFile::FindKey(counts, kCountKeys[kind]);
        mapping.counts[kind] = found == counts.end() ? 0 : std::atoi(found->second.c_str());
        if (mapping.counts[kind] < 0 || mapping.counts[kind] > 255) {
            engine.AppendError("%s: the count %s is no number of 0 to 255", operation, kCountKeys[kind]);
            return E_INVALIDARG;
        }
    }
    if (const auto order = CIniFile::FindKey(counts, "SubBlockOrder"); order != counts.end())
        mapping.order = order->second;
    for (const auto& [identifier, value] : lines) {
        auto line = ParseLine(identifier, value);
        if (!line) {
            engine.AppendError("%s: the mapping of %s (\"%s\") is too short for its fields", operation, identifier.c_str(),
                               value.c_str());
            return E_INVALIDARG;
        }
        mapping.lines.push_back(std::move(*line));
    }
    return 0;
}

// The parameter sub-block's text: the entries in order, "name=value;" each.
std::u16string ParameterText(const std::vector<Parameter>& parameters, BYTE setType)
{
    std::u16string text;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const Parameter& entry = parameters[i];
        if (entry.isNumber) {
            text += entry.name + u"=" + Decimal(entry.number) + u";";
        } else if (entry.isValue && setType == kSyncMl) {
            // The databases selected: this entry and the next two, then the text ends.
            text += entry.name + u"=";
            for (std::size_t j = i; j < std::min(i + 3, parameters.size()); ++j)
                if (parameters[j].value <= 1)
                    text += static_cast<char16_t>(u'0' + parameters[j].value);
            return text + u"00000;";
        } else if (entry.isValue) {
            const char16_t* word = WordOf(setType, entry.value);
            text += entry.name + u"=" + (word ? word : u"") + u";";
        } else if (entry.name == u"FROM") {
            // Two FROM entries are one parameter: the quoted name and the bracketed address.
            const auto partner = std::find_if(parameters.begin(), parameters.end(), [&](const Parameter& other) {
                return &other != &entry && !other.isNumber && !other.isValue && other.name == u"FROM";
            });
            if (partner == parameters.end()) {
                text += u"FROM=" + entry.text + u";";  // alone, as its reader takes it
            } else if (partner > parameters.begin() + static_cast<std::ptrdiff_t>(i)) {
                const Parameter& name = entry.emailName || !partner->emailName ? entry : *partner;
                const Parameter& address = &name == &entry ? *partner : entry;
                text += u"FROM=\"" + name.text + u"\" <" + address.text + u">;";
            }
        } else if (setType == kPushToTalk) {
            text += entry.text;
        } else {
            text += entry.name + u"=" + entry.text + u";";
        }
    }
    return text;
}


// The values of one received sub-block into `set`, by the mapping lines of its kind.
class Unpacker {
public:
    Unpacker(CErrBase& engine, CWapset& set, BYTE setType, const Mapping& mapping)
        : m_engine(engine), m_set(set), m_setType(setType), m_mapping(mapping)
    {
    }

    LONG UnpackProtocolSubblock(const CTravReader& block, int& nested)
    {
        const auto header = block.Bytes(4, 10);
        if (!header)
            return Malformed("protocol");
        const auto texts = Texts(block, header->subspan(1, 5), 14);
        if (!texts)
            return Malformed("protocol");
        const BYTE sum = (*header)[9];
        nested = sum != 0 ? sum : (*header)[6] + (*header)[7] + (*header)[8];
        for (const Line* line : Lines(kProtocolKind))
            if (line->field < 5)
                StoreText(line->identifier, (*texts)[static_cast<std::size_t>(line->field)]);
        return 0;
    }

    LONG UnpackAddrSubblock(const CTravReader& block)
    {
        const auto header = block.Bytes(4, 4);
        if (!header)
            return Malformed("address");
        const std::size_t count = (*header)[1];
        const auto text = block.Bytes(8, 2 * count);
        std::size_t at = 8 + 2 * count;
        const auto number = (*header)[2] == 1 ? block.U16(at) : std::optional<WORD>();
        if ((*header)[2] == 1)
            at += 2;
        const auto third = (*header)[3] == 1 ? block.U8(at) : std::optional<BYTE>();
        if (!text || ((*header)[2] == 1 && !number) || ((*header)[3] == 1 && !third))
            return Malformed("address");
        for (const Line* entry : Lines(kAddressKind)) {
            const Line& line = *entry;
            if (line.field > 9)
                continue;  // only the one-digit form
            if (line.type == 's')
                StoreText(line.identifier, Units(*text));
            else if (line.type == 'n' && number)
                m_set.SetValue(line.identifier.c_str(), Decimal(*number).c_str());
            else if (line.type != 'n' && line.field == 0)
                m_set.SetEnumValue(line.identifier.c_str(), (*header)[0]);
            else if (line.type != 'n' && third)
                m_set.SetEnumValue(line.identifier.c_str(), *third);
        }
        return 0;
    }

    LONG UnpackAuthSubblock(const CTravReader& block)
    {
        const auto header = block.Bytes(4, 8);
        if (!header)
            return Malformed("authentication");
        const bool list = m_setType == kWirelessVillage;
        const BYTE counts[] = {(*header)[5], (*header)[6]};
        auto texts = Texts(block, counts, 12);
        const std::size_t listAt = 12 + 2 * (std::size_t{counts[0]} + counts[1]);
        const auto last = block.Bytes(listAt, 2 * std::size_t{(*header)[7]});
        if (!texts || !last)
            return Malformed("authentication");
        std::optional<std::u16string> seventh = list ? UnpackList(*last) : Units(*last);
        if (!seventh)
            return Malformed("authentication");
        texts->push_back(std::move(*seventh));
        bool userAndDomain = false;
        for (const Line* entry : Lines(kAuthenticationKind)) {
            const Line& line = *entry;
            const std::size_t field = static_cast<std::size_t>(line.field);
            if (line.type != 's') {
                if (field <= 4)
                    m_set.SetEnumValue(line.identifier.c_str(), (*header)[field]);
            } else if (field == 5 && m_setType == kPushToTalk) {
                // The user name and the domain, joined by an at sign.
                if (userAndDomain)
                    continue;
                userAndDomain = true;
                const std::u16string& text = (*texts)[0];
                const std::size_t at = text.find(u'@');
                m_set.SetValue("POCUSERNAME", text.substr(0, at).c_str());
                m_set.SetValue("POCDOMAIN", at == std::u16string::npos ? u"" : text.substr(at + 1).c_str());
            } else if (field >= 5 && field <= 7) {
                StoreText(line.identifier, (*texts)[field - 5]);
            }
        }
        return 0;
    }

    LONG UnpackResourceSubblock(const CTravReader& block, std::size_t resource)
    {
        const auto header = block.Bytes(4, 12);
        if (!header)
            return Malformed("resource");
        const auto texts = Texts(block, header->subspan(4, 6), 16);
        if (!texts)
            return Malformed("resource");
        if (m_setType == kSyncMl) {
            // The content type (field 7) names the database that field 5 holds.
            for (const Database& database : kDatabases)
                if ((*texts)[2] == database.contentType)
                    m_set.SetValue(database.identifier, (*texts)[0].c_str());
            return 0;
        }
        for (const Line* entry : Lines(kResourceKind)) {
            const Line& line = *entry;
            if (static_cast<std::size_t>(line.resource) != resource)
                continue;
            const std::size_t field = static_cast<std::size_t>(line.field);
            if (line.type == 's' && field >= 5 && field <= 10)
                StoreText(line.identifier, (*texts)[field - 5]);
            else if (line.type != 's' && field <= 3)
                m_set.SetEnumValue(line.identifier.c_str(), (*header)[field]);
            else if (line.type != 's' && field == 4)
                m_set.SetEnumValue(line.identifier.c_str(), (*header)[10]);
        }
        return 0;
    }

    LONG UnpackParamSubblock(const CTravReader& block)
    {
        const auto count = block.U16(4);
        const auto bytes = count ? block.Bytes(6, 2 * std::size_t{*count}) : std::nullopt;
        if (!bytes)
            return Malformed("parameter");
        const std::u16string text = Units(*bytes);
        const std::vector<const Line*> lines = Lines(kParameterKind);
        const auto fromLines = std::count_if(lines.begin(), lines.end(), [](const Line* l) { return l->name == u"FROM"; });
        for (const Line* line : lines) {
            // Push-to-talk parameters have no names: the text is the value.
            if (m_setType == kPushToTalk) {
                if (line->type == 's')
                    StoreText(line->identifier, text);
                continue;
            }
            if (line->name.empty())
                continue;
            const auto value = ParameterValue(text, line->name, line->name == u"SIGNATURE");
            if (!value)
                continue;
            if (line->type == 'n') {
                m_set.SetValue(line->identifier.c_str(), value->c_str());
            } else if (line->type == 'c') {
                StoreValueNumber(line->identifier, *value);
            } else if (line->name == u"FROM" && fromLines == 2) {
                StoreFrom(line->identifier, *value);
            } else {
                StoreText(line->identifier, *value);
            }
        }
        return 0;
    }

private:
    std::vector<const Line*> Lines(int kind) const
    {
        std::vector<const Line*> lines;
        for (const Line& line : m_mapping.lines)
            if (line.kind == kind)
                lines.push_back(&line);
        return lines;
    }
    // An empty text is absent: it stores nothing.
    void StoreText(const std::string& identifier, const std::u16string& text)
    {
        if (!text.empty())
            m_set.SetValue(identifier.c_str(), text.c_str());
    }
    void StoreValueNumber(const std::string& identifier, const std::u16string& value)
    {
        if (m_setType == kSyncMl) {
            for (std::size_t i = 0; i < std::size(kDatabasesSelected) && i < value.size(); ++i)
                if (value[i] == u'0' || value[i] == u'1')
                    m_set.SetEnumValue(kDatabasesSelected[i], static_cast<BYTE>(value[i] - u'0'));
            return;
        }
        if (const auto number = ValueOfWord(m_setType, value))
            m_set.SetEnumValue(identifier.c_str(), *number);
    }
    // "\"name\" <address>": the name to the identifier of the name, the address to that of the address.
    void StoreFrom(const std::string& identifier, const std::u16string& value)
    {
        std::u16string name, address = value;
        if (!value.empty() && value.front() == u'"') {
            const std::size_t close = value.find(u'"', 1);
            name = value.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1);
            address.clear();
        }
        const std::size_t open = value.find(u'<');
        if (open != std::u16string::npos) {
            const std::size_t close = value.find(u'>', open);
            address = value.substr(open + 1, close == std::u16string::npos ? std::u16string::npos : close - open - 1);
        }
        if (identifier.find("EMAILNAME") != std::string::npos)
            m_set.SetValue(identifier.c_str(), name.c_str());
        else if (identifier.find("EMAILADDR") != std::string::npos)
            m_set.SetValue(identifier.c_str(), address.c_str());
    }
    LONG Malformed(const char* kind)
    {
        m_engine.AppendError("CVornWapset::DeconstructASCSubblocks: the %s sub block's texts run past it", kind);
        return VornStatus::NotFound;
    }

    CErrBase& m_engine;
    CWapset& m_set;
    BYTE m_setType;
    const Mapping& m_mapping;
};

// The sub-blocks of one set for writing: the set's values staged by the mapping lines, then
// each sub-block packed from the staging tables in the file's order.
class Packer {
public:
    Packer(CErrBase& engine, const CWapset& set, BYTE setType, const Mapping& mapping)
        : m_engine(engine), m_set(set), m_setType(setType), m_mapping(mapping)
    {
    }

    // The set's values into the staging tables, line by line in the file's order.
    LONG Stage()
    {
        for (const Line& line : m_mapping.lines)
            if (const LONG result = StageLine(line); result != 0)
                return result;
        return 0;
    }

    // The sub-blocks in the order the file gives, then the check that every value fit.
    LONG Pack(CTravWriter& out)
    {
        std::vector<int> entries;
        for (char c : *m_mapping.order)
            if (c != ',' && entries.size() < kMaxOrderEntries)
                entries.push_back(IsDigit(c) ? c - '0' : -1);
        for (int i = 0; i < m_mapping.Total(); ++i) {
            const int entry = static_cast<std::size_t>(i) < entries.size() ? entries[static_cast<std::size_t>(i)] : -1;
            if (const LONG result = PackEntry(out, entry); result != 0)
                return result;
        }
        if (!Fits(out)) {
            m_engine.AppendError("CVornWapset::ConstructASCSubblocks: the application values do not fit their sub blocks");
            return VornStatus::NotFound;
        }
        return 0;
    }

private:
    // A mapping line's value read each way its type may take.
    struct LineValues {
        std::u16string text;
        BYTE value = 0;
        WORD number = 0;
    };

    LONG StageLine(const Line& line)
    {
        LineValues values{TextOf(m_set, line.identifier)};
        m_set.GetEnumValue(line.identifier.c_str(), values.value);
        m_set.GetIntValue(line.identifier.c_str(), values.number);
        const std::size_t field = static_cast<std::size_t>(line.field);
        switch (line.kind) {
        case kProtocolKind: return StageProtocol(line, field, values);
        case kAddressKind: return StageAddress(line, field, values);
        case kAuthenticationKind: return StageAuthentication(line, field, values);
        case kResourceKind: return StageResource(line, field, values);
        case kParameterKind: return StageParameter(line, values);
        default:
            m_engine.AppendError("CVornWapset::ConstructASCSubblocks: Sub Block index that was read                     from file "
                                 "was wrong.");
            return E_INVALIDARG;
        }
    }
    LONG StageProtocol(const Line& line, std::size_t field, const LineValues& values)
    {
        if (field >= m_asc.protocol.size())
            return OutOfRange(line);
        m_asc.protocol[field] = values.text;
        return 0;
    }
    LONG StageAddress(const Line& line, std::size_t field, const LineValues& values)
    {
        if (field >= m_asc.address.size())
            return OutOfRange(line);
        if (line.type == 's')
            m_asc.address[field].text = values.text;
        else if (line.type == 'n')
            m_asc.address[field].number = values.number;
        else
            m_asc.address[field].value = values.value;
        return 0;
    }
    // Push-to-talk's field 5 is "user@domain", built once from its two identifiers.
    LONG StageAuthentication(const Line& line, std::size_t field, const LineValues& values)
    {
        if (field >= m_asc.authentication.size())
            return OutOfRange(line);
        if (line.type == 's' && field == 5 && m_setType == kPushToTalk) {
            if (!m_userAndDomain) {
                const std::u16string domain = TextOf(m_set, "POCDOMAIN");
                m_asc.authentication[5].text = TextOf(m_set, "POCUSERNAME") + (domain.empty() ? u"" : u"@" + domain);
                m_userAndDomain = true;
            }
        } else if (line.type == 's') {
            m_asc.authentication[field].text = values.text;
        } else {
            m_asc.authentication[field].value = values.value;
        }
        return 0;
    }
    // A SyncML database text also sets its content type two fields on.
    LONG StageResource(const Line& line, std::size_t field, const LineValues& values)
    {
        if (static_cast<std::size_t>(line.resource) >= kResources || field >= m_asc.resources[0].size() ||
            (line.type == 's' && m_setType == kSyncMl && field + 2 >= m_asc.resources[0].size()))
            return OutOfRange(line);
        auto& fields = m_asc.resources[line.resource];
        if (line.type == 's') {
            fields[field].text = values.text;
            for (const Database& database : kDatabases)
                if (m_setType == kSyncMl && line.identifier == database.identifier)
                    fields[field + 2].text = database.contentType;
        } else {
            fields[field].value = values.value;
        }
        return 0;
    }
    LONG StageParameter(const Line& line, const LineValues& values)
    {
        if (m_asc.parameters.size() >= kMaxParameters)
            return OutOfRange(line);
        Parameter& parameter = m_asc.parameters.emplace_back();
        if (line.type == 's') {
            parameter.text = values.text;
            parameter.emailName = line.identifier.find("EMAILNAME") != std::string::npos;
            parameter.emailAddress = line.identifier.find("EMAILADDR") != std::string::npos;
        } else if (line.type == 'n') {
            parameter.number = values.number;
            parameter.isNumber = true;
        } else {
            parameter.value = values.value;
            parameter.isValue = true;
        }
        if (line.named && m_setType != kPushToTalk)
            parameter.name = line.name;
        return 0;
    }
    LONG OutOfRange(const Line& line)
    {
        m_engine.AppendError("CVornWapset::ConstructASCSubblocks: the mapping of %s names no field of its sub block",
                             line.identifier.c_str());
        return E_INVALIDARG;
    }

    LONG PackEntry(CTravWriter& out, int entry)
    {
        switch (entry) {
        case kProtocolKind: PackProtocolSubblock(out); return 0;
        case kAddressKind: PackAddrSubblock(out); return 0;
        case kAuthenticationKind: return PackAuthSubblock(out);
        case kResourceKind:
            if (m_resource < kResources)  // no fourth resource: nothing to place
                PackResourceSubblock(out, m_resource++);
            return 0;
        case kParameterKind: return PackParamSubblock(out);
        default:
            m_engine.AppendError("CVornWapset::ConstructASCSubblocks: Sub Block index was wrong. Index = %d", entry);
            return E_INVALIDARG;
        }
    }
    // Its length is patched to the whole block's once every sub-block is written.
    void PackProtocolSubblock(CTravWriter& out)
    {
        const auto& counts = m_mapping.counts;
        const std::size_t start = Begin(out, kProtocolId);
        out.U8(m_mapping.sections->applicationCode);
        for (const std::u16string& text : m_asc.protocol)
            out.U8(static_cast<DWORD>(text.size()));
        out.U8(static_cast<DWORD>(counts[kAddressKind])).U8(static_cast<DWORD>(counts[kAuthenticationKind]));
        out.U8(static_cast<DWORD>(counts[kResourceKind]));
        out.U8(static_cast<DWORD>(counts[kAddressKind] + counts[kAuthenticationKind] + counts[kResourceKind] +
                                  counts[kParameterKind]));
        for (const std::u16string& text : m_asc.protocol)
            out.Ucs2(text);
        End(out, start);
    }
    // The port (field 2) and the third value (field 3) are written only when set.
    void PackAddrSubblock(CTravWriter& out)
    {
        const auto& address = m_asc.address;
        const std::size_t start = Begin(out, kAddressId);
        const bool number = address[2].number != 0, third = address[3].value < 0xFF;
        out.U8(address[0].value).U8(static_cast<DWORD>(address[1].text.size())).U8(number).U8(third);
        out.Ucs2(address[1].text);
        if (number)
            out.U16(address[2].number);
        if (third)
            out.U8(address[3].value);
        End(out, start);
    }
    // Wireless Village's field 7 is a packed list of quoted items, the others' a text.
    LONG PackAuthSubblock(CTravWriter& out)
    {
        const auto& authentication = m_asc.authentication;
        std::vector<BYTE> list;
        if (m_setType == kWirelessVillage) {
            const auto packed = PackList(authentication[7].text);
            if (!packed) {
                m_engine.AppendError("CVornWapset::PackAuthSubblock: the branding elements are no list of quoted items of at "
                                     "most %u bytes",
                                     static_cast<unsigned>(kMaxPackedList));
                return VornStatus::NotFound;
            }
            list = *packed;
        }
        const std::size_t start = Begin(out, kAuthenticationId);
        for (std::size_t f = 0; f <= 4; ++f)
            out.U8(authentication[f].value);
        out.U8(static_cast<DWORD>(authentication[5].text.size())).U8(static_cast<DWORD>(authentication[6].text.size()));
        out.U8(static_cast<DWORD>(m_setType == kWirelessVillage ? list.size() / 2 : authentication[7].text.size()));
        out.Ucs2(authentication[5].text).Ucs2(authentication[6].text);
        if (m_setType == kWirelessVillage)
            out.Bytes(list);
        else
            out.Ucs2(authentication[7].text);
        End(out, start);
        return 0;
    }
    void PackResourceSubblock(CTravWriter& out, std::size_t resource)
    {
        const auto& fields = m_asc.resources[resource];
        const std::size_t start = Begin(out, kResourceId);
        for (std::size_t f = 0; f <= 3; ++f)
            out.U8(fields[f].value);
        for (std::size_t f = 5; f <= 10; ++f)
            out.U8(static_cast<DWORD>(fields[f].text.size()));
        out.U8(fields[4].value).U8(0);
        for (std::size_t f = 5; f <= 10; ++f)
            out.Ucs2(fields[f].text);
        End(out, start);
    }
    LONG PackParamSubblock(CTravWriter& out)
    {
        const std::u16string text = ParameterText(m_asc.parameters, m_setType);
        if (text.size() > kMaxParameterText) {
            m_engine.AppendError("CVornWapset::PackParamSubblock: the parameters take more than %u characters",
                                 static_cast<unsigned>(kMaxParameterText));
            return VornStatus::NotFound;
        }
        const std::size_t start = Begin(out, kParameterId);
        out.U16(static_cast<DWORD>(text.size())).Ucs2(text);
        End(out, start);
        return 0;
    }
    // Every text of a header has its count in one byte; the block holds at least a header.
    bool Fits(const CTravWriter& out) const
    {
        const auto tooLong = [](const std::u16string& text) { return text.size() > 255; };
        return !std::ranges::any_of(m_asc.protocol, tooLong) && !tooLong(m_asc.address[1].text) &&
               !std::ranges::any_of(m_asc.authentication, [&](const Valued& v) { return tooLong(v.text); }) && out.Ok() &&
               out.Position() >= 4;
    }

    CErrBase& m_engine;
    const CWapset& m_set;
    BYTE m_setType;
    const Mapping& m_mapping;
    AscData m_asc;
    bool m_userAndDomain = false;
    std::size_t m_resource = 0;
};

}  // namespace

LONG CWapApplicationBlocks::Construct(const CWapset& set, std::vector<BYTE>* block, BYTE* count)
{
    if (!block || !count) {
        m_errors.AppendError("CVornWapset:: ConstructACSSubblocks: Pointer to byte array is zero!");
        return E_POINTER;
    }
    Mapping mapping;
    if (const LONG result = OpenMapping(m_errors, m_mappingFile, m_setType, true, mapping); result != 0)
        return result;
    *count = static_cast<BYTE>(mapping.counts[kProtocolKind]);
    if (!mapping.order) {
        m_errors.AppendError("CVornWapset::ConstructASCSubblocks: Sub Block order was not                 found from file.");
        return VornStatus::NotFound;
    }
    Packer pack(m_errors, set, m_setType, mapping);
    if (const LONG result = pack.Stage(); result != 0)
        return result;
    std::vector<BYTE> bytes(kTravMaxRequestData, 0);
    CTravWriter out{std::span<BYTE>(bytes)};
    if (const LONG result = pack.Pack(out); result != 0)
        return result;
    out.PatchU16(2, static_cast<DWORD>(out.Position()));
    bytes.resize(out.Position());
    *block = std::move(bytes);
    return 0;
}

LONG CWapApplicationBlocks::Deconstruct(CWapset& set, std::span<const BYTE> block)
{
    if (block.empty()) {
        m_errors.AppendError("CVornWapset:: DeconstructACSSubBlocks: Pointer to byte array is zero!");
        return E_POINTER;
    }
    Mapping mapping;
    if (const LONG result = OpenMapping(m_errors, m_mappingFile, m_setType, false, mapping); result != 0)
        return result;
    const CTravReader reader(block);
    Unpacker unpack(m_errors, set, m_setType, mapping);
    std::size_t at = 0;
    int nested = 0, handled = 0;
    std::size_t resource = 0;
    for (int visited = 0; visited < mapping.Total() && at < reader.Size(); ++visited) {
        const auto id = reader.U8(at);
        const auto length = reader.U16(at + 2);
        const auto sub = length && *length >= 4 ? reader.Block(at, *length) : std::nullopt;
        if (!id || !sub) {
            m_errors.AppendError("CVornWapset::DeconstructASCSubblocks: a sub block runs past the block or has no length");
            return VornStatus::NotFound;
        }
        const std::optional<int> kind = *id == kProtocolId       ? std::optional<int>(kProtocolKind)
                                        : *id == kAddressId      ? std::optional<int>(kAddressKind)
                                        : *id == kAuthenticationId ? std::optional<int>(kAuthenticationKind)
                                        : *id == kResourceId     ? std::optional<int>(kResourceKind)
                                        : *id == kParameterId    ? std::optional<int>(kParameterKind)
                                                                 : std::nullopt;
        if (!kind || (*kind == kProtocolKind && mapping.counts[kProtocolKind] == 0)) {
            m_errors.AppendError("CVornWapset::DeconstructASCSubblocks: Expected sub block was not received!.");
            return VornStatus::NotFound;
        }
        // The protocol sub-block's length is the whole block's: it takes its header, its texts
        // and up to four zero bytes of padding.
        at += *kind == kProtocolKind ? ProtocolSize(reader, at) : sub->Size();
        if (mapping.counts[*kind] == 0)
            continue;  // a kind the mapping has none of: passed over
        LONG result = 0;
        switch (*kind) {
        case kProtocolKind: result = unpack.UnpackProtocolSubblock(*sub, nested); break;
        case kAddressKind: result = unpack.UnpackAddrSubblock(*sub); break;
        case kAuthenticationKind: result = unpack.UnpackAuthSubblock(*sub); break;
        case kResourceKind: result = unpack.UnpackResourceSubblock(*sub, resource++); break;
        default: result = unpack.UnpackParamSubblock(*sub); break;
        }
        if (result != 0)
            return result;
        if (*kind != kProtocolKind)
            ++handled;
        if (handled >= nested)
            break;
    }
    return 0;
}
