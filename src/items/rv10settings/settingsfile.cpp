// The settings text (writer and reader), the MIB description and the item's configuration
// files.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "document/hostservice.h"
#include "framework/productconfiguration.h"
#include "items/rv10settings/rv10settings.h"
#include "messages/items/rv10settings.h"
#include "platform/codepage.h"

namespace {

namespace codes = items::rv10settings;

constexpr char kHeaderName[] = "Settings Server Data";
constexpr char kHeaderId[] = "829803BD-D1AA-4077-93B4-767BD2203919";
constexpr char kNotDefined[] = "\"Setting description is not defined in the MIB file\"";
constexpr char kUnknown[] = "\"Unknown\"";
constexpr char16_t kConfigurationName[] = u"Rv10Settings";
constexpr LONG kLogDetails = 6;

constexpr unsigned kIdSeen = 1;
constexpr unsigned kTypeSeen = 2;
constexpr unsigned kValueSeen = 8;

constexpr BYTE kInteger16 = 0x10;
constexpr BYTE kInteger32 = 0x11;
constexpr BYTE kUnicode = 0x20;
constexpr BYTE kAscii = 0x21;

std::string TrimLeft(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n\v\f");
    return first == std::string::npos ? std::string() : text.substr(first);
}

// The text from two characters after the first "=" of `line`; false without a "=".
bool TextAfterEquals(const std::string& line, std::string& text)
{
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos)
        return false;
    text = equals + 2 <= line.size() ? line.substr(equals + 2) : std::string();
    return true;
}

// Whether `line` holds `key` after its first character (the MIB file's description lines).
bool HoldsAfterFirst(const std::string& line, const char* key)
{
    const std::size_t at = line.find(key);
    return at != std::string::npos && at > 0;
}

// A record key: `key` anywhere in the line and a "=" after its first character; `value` the
// text after that "=", blanks and tabs skipped.
bool RecordKey(const std::string& line, const char* key, std::string& value)
{
    const std::size_t at = line.find(key);
    if (at == std::string::npos)
        return false;
    const std::size_t equals = line.find('=', at + 1);
    if (equals == std::string::npos)
        return false;
    const std::size_t first = line.find_first_not_of(" \t", equals + 1);
    value = first == std::string::npos ? std::string() : line.substr(first);
    return true;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

std::vector<std::string> Split(const std::string& text, const char* separators)
{
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(separators, at)) != std::string::npos) {
        const std::size_t end = std::min(text.find_first_of(separators, at), text.size());
        pieces.push_back(text.substr(at, end - at));
        at = end;
    }
    return pieces;
}

// An unsigned decimal number as a 32-bit strtoul reads it: a minus sign negates it within 32
// bits; false when it does not fit.
bool ReadUnsigned32(const char* text, unsigned long long& value, char** end)
{
    errno = 0;
    value = std::strtoull(text, end, 10);
    if (errno == ERANGE)
        return false;
    const char* first = text + std::strspn(text, " \t\n\v\f\r");
    const unsigned long long magnitude = *first == '-' ? 0 - value : value;
    if (magnitude > 0xFFFFFFFFull)
        return false;
    value &= 0xFFFFFFFFull;
    return true;
}

}  // namespace

CMIBNode* CMIBNode::Child(WORD id) const
{
    for (const auto& child : children)
        if (child->Matches(id))
            return child.get();
    return nullptr;
}

// ---- the writer

void CRv10Settings::WriteHeader(CStream& stream)
{
    CStringA header;
    header.Format("[%s #%s]", kHeaderName, kHeaderId);
    ThrowIfFailed(stream.WriteLine(header));
    ThrowIfFailed(stream.WriteLine("FileFormat = 5.0"));
}

void CRv10Settings::WriteSetting(CStream& stream, const CSmallData& setting)
{
    const DWORD ids = setting.GetIdCount();
    const std::string indent(ids > 1 ? ids - 1 : 0, '\t');
    const BYTE type = static_cast<BYTE>(setting.GetValueType());
    const auto name = m_types.find(type);
    CStringA typeName;
    if (name != m_types.end())
        typeName = name->second.c_str();
    else
        typeName.Format("0x%02X", static_cast<unsigned>(type));
    std::string text = indent + "; " + Describe(setting) + "\n";
    text += indent + "Setting ID\t\t= " + FormatSettingId(setting) + "\n";
    text += indent + "Setting type\t= " + typeName.str() + "\n";
    text += indent + "Setting length\t= " + std::to_string(setting.GetValueCount()) + "\n";
    text += indent + "Setting value\t= " + FormatValue(setting) + "\n\n";
    ThrowIfFailed(stream.WriteString(CStringA(text)));
}

std::string CRv10Settings::FormatValue(const CSmallData& setting) const
{
    const DWORD count = setting.GetValueCount();
    const auto byte = [&](DWORD i) { return setting.GetValue(i) & 0xFF; };  // past the end: the list error
    CStringA text;
    switch (setting.GetValueType()) {
    case kInteger16: {
        const DWORD value = byte(0) << 8 | byte(1);
        text.Format("%u (0x%04x)", value, value);
        return text.str();
    }
    case kInteger32: {
        const DWORD value = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        text.Format("%u (0x%08x)", value, value);
        return text.str();
    }
    case kUnicode: {
        byte(1);  // a value without its terminating unit is refused
        std::string out = "\"";
        for (DWORD k = 0; 2 * k + 2 < count; ++k) {
            const DWORD unit = byte(2 * k) << 8 | byte(2 * k + 1);
            if (unit == '&')
                out += "&amp;";
            else if (unit >= 32 && unit <= 125)
                out += static_cast<char>(unit);
            else
                out += "&#" + std::to_string(unit) + ";";
        }
        return out + "\"";
    }
    case kAscii: {
        byte(0);  // a value without its terminator is refused
        std::string out = "\"";
        for (DWORD i = 0; i + 1 < count; ++i)
            out += static_cast<char>(byte(i));
        return out + "\"";
    }
    default: {
        std::string out;
        for (DWORD i = 0; i < count; ++i) {
            text.Format("%02x,", byte(i));
            out += text.str();
        }
        if (!out.empty())
            out.pop_back();
        return out;
    }
    }
}

// ---- the reader

HRESULT CRv10Settings::MarkKeySeen(unsigned& mask, unsigned bit, unsigned line)
{
    if (mask & bit)
        return ReportItemError(*this, codes::BadRecord, static_cast<DWORD>(line));
    mask |= bit;
    return S_OK;
}

HRESULT CRv10Settings::ReadSetting(CStream& stream, CSmallData& setting, bool& found, unsigned& line)
{
    setting = CSmallData();
    found = false;
    unsigned mask = 0;
    BYTE type = 0;
    const auto badRecord = [&] { return ReportItemError(*this, codes::BadRecord, static_cast<DWORD>(line)); };
    for (;;) {
        ++line;
        CStringA read;
        bool end = false;
        ThrowIfFailed(stream.ReadLine(read, &end));
        const std::string text = TrimLeft(read.str());
        std::string value;
        if (text.empty() || text[0] == ';') {
        } else if (RecordKey(text, "Setting ID", value)) {
            ThrowIfFailed(MarkKeySeen(mask, kIdSeen, line));
            RecordKey(text.substr(0, text.find(';')), "Setting ID", value);
            ParseSettingId(setting, value);
        } else if (RecordKey(text, "Setting type", value)) {
            if (!(mask & kIdSeen))
                return badRecord();
            if (HRESULT hr = MarkKeySeen(mask, kTypeSeen, line); FAILED(hr))
                return hr;
            const auto named = std::find_if(m_types.begin(), m_types.end(),
                                            [&](const auto& entry) { return EqualIgnoringAsciiCase(value, entry.second); });
            if (named == m_types.end())
                return badRecord();
            type = named->first;
            setting.SetValueType(type);
        } else if (RecordKey(text, "Setting value", value)) {
            if (!(mask & kIdSeen))
                return badRecord();
            if (HRESULT hr = MarkKeySeen(mask, kValueSeen, line); FAILED(hr))
                return hr;
            SetSettingValue(setting, type, value);
        }
        if (mask == (kIdSeen | kTypeSeen | kValueSeen)) {
            found = true;
            return S_OK;
        }
        if (end)
            return mask == 0 ? S_OK : badRecord();
    }
}

void CRv10Settings::ParseSettingId(CSmallData& setting, const std::string& text)
{
    for (const std::string& piece : Split(text, ". \t")) {
        const long long id = std::strtoll(piece.c_str(), nullptr, 10);
        if (id < 0 || id > 0xFFFF)
            ThrowIfFailed(ReportItemError(*this, codes::BadSettingId, CStringW(CStringA(text))));
        setting.AddId(static_cast<DWORD>(id));
    }
}

void CRv10Settings::SetSettingValue(CSmallData& setting, BYTE type, const std::string& text)
{
    const auto outOfRange = [&](const std::string& value, const char* largest) {
        ThrowIfFailed(ReportItemError(*this, codes::ValueOutOfRange, value, largest, FormatSettingId(setting)));
    };
    switch (type) {
    case kInteger16: {
        const long long value = std::strtoll(text.c_str(), nullptr, 10);
        if (value < 0 || value > 0xFFFF)
            outOfRange(text, "65535");
        setting.AddValue(static_cast<DWORD>(value >> 8));
        setting.AddValue(static_cast<DWORD>(value & 0xFF));
        return;
    }
    case kInteger32: {
        unsigned long long value = 0;
        if (!ReadUnsigned32(text.c_str(), value, nullptr))
            outOfRange(text, "4294967295");
        for (int shift = 24; shift >= 0; shift -= 8)
            setting.AddValue(static_cast<DWORD>(value >> shift & 0xFF));
        return;
    }
    case kAscii:
        for (std::size_t i = 1; i + 1 < text.size(); ++i)
            setting.AddValue(static_cast<BYTE>(text[i]));
        setting.AddValue(0);
        return;
    case kUnicode: {
        const auto addUnit = [&](unsigned long long unit) {
            setting.AddValue(static_cast<DWORD>(unit >> 8 & 0xFF));
            setting.AddValue(static_cast<DWORD>(unit & 0xFF));
        };
        for (std::size_t i = 1; i + 1 < text.size();) {
            if (text.compare(i, 2, "&#") == 0) {
                char* end = nullptr;
                unsigned long long unit = 0;
                const char* number = text.c_str() + i + 2;
                const bool fits = ReadUnsigned32(number, unit, &end);
                if (!fits || unit > 0xFFFF)
                    outOfRange(std::string(number, end ? static_cast<std::size_t>(end - number) : std::strlen(number)), "65535");
                std::size_t after = static_cast<std::size_t>(end - text.c_str());
                if (after >= text.size() || text[after] != ';')
                    after = text.find(';', after);
                if (after == std::string::npos)
                    ThrowIfFailed(ReportItemError(*this, codes::UnendedEscape, FormatSettingId(setting)));
                addUnit(unit);
                i = after + 1;
            } else if (text.compare(i, 5, "&amp;") == 0) {
                addUnit('&');
                i += 5;
            } else {
                addUnit(static_cast<BYTE>(text[i]));
                ++i;
            }
        }
        addUnit(0);
        return;
    }
    default:
        SetOldStyleSettingValue(setting, text);
    }
}

void CRv10Settings::SetOldStyleSettingValue(CSmallData& setting, const std::string& text)
{
    std::string bytes = text;
    if (text.size() >= 5 && text.ends_with(".txt")) {
        bytes = GetFileContent(text, kConfigurationName);
        GetLog()->Write(kLogDetails, CLogRecord("SetOldStyleSettingValue: binary value external file [" + text + "]=" + bytes));
    }
    unsigned position = 0;
    for (const std::string& piece : Split(bytes, ", \t")) {
        ++position;
        errno = 0;
        const unsigned long long value = std::strtoull(piece.c_str(), nullptr, 16);
        if (errno == ERANGE || value > 0xFF) {
            GetLog()->Write(kLogDetails, CLogRecord("SetOldStyleSettingValue: " + std::to_string(position) + ". binary value [" +
                                                    piece + "]=" + std::to_string(value) + " out of range."));
            ThrowIfFailed(ReportItemError(*this, codes::ValueOutOfRange, piece, "255", FormatSettingId(setting)));
        }
        setting.AddValue(static_cast<DWORD>(value));
    }
}

// ---- the MIB description

HRESULT CRv10Settings::FillMIBNodes()
{
    CScopeTracer trace("CRv10Settings::FillMIBNodes", GetLog());
    ThrowIfFailed(LoadConfigurationFiles(kConfigurationName));
    const auto file = m_files.find(m_mibFileName);
    if (file == m_files.end())
        return ReportItemError(*this, codes::FileNotConfigured, m_mibFileName);

    CComPtr<IStorage> storage;
    ThrowIfFailed(file->second->GetStorage(&storage));
    CStreamEx stream(false);
    ThrowIfFailed(stream.Open(CStringW(platform::to_wide(m_mibFileName)), NotNull(storage.p)));
    // Each backup reads the file afresh into a new tree.
    m_root.children.clear();
    errno = 0;
    ParseMIBFile(stream);
    if (errno != 0)
        GetLog()->Write(kLogLevelDump, CLogRecord("WARNING: Error " + std::to_string(errno) +
                                                  "occured during processing the MIB file: " + std::strerror(errno)));
    stream.Close();
    return S_OK;
}

void CRv10Settings::ParseMIBFile(CStream& stream)
{
    bool end = false;
    const auto nextLine = [&] {
        CStringA line;
        if (!end)
            ThrowIfFailed(stream.ReadLine(line, &end));
        return line.str();
    };
    const auto pathOf = [&](const std::string& text) {
        CSmallData path;
        ParseSettingId(path, text);
        return path;
    };
    while (!end) {
        const std::string line = TrimLeft(nextLine());
        std::string text;
        if (line.starts_with("Setting ID")) {
            if (!TextAfterEquals(line, text))
                continue;
            const CSmallData path = pathOf(text);
            const std::string second = nextLine();
            if (!HoldsAfterFirst(second, "Setting description"))
                FindOrMake(path).description = kUnknown;
            else if (TextAfterEquals(second, text))
                FindOrMake(path).description = text;
        } else if (line.starts_with("Table ID")) {
            if (!TextAfterEquals(line, text))
                continue;
            const CSmallData path = pathOf(text);
            const std::string description = nextLine();
            if (!HoldsAfterFirst(description, "Table Description") || !TextAfterEquals(description, text))
                continue;
            CMIBNode& table = FindOrMake(path);
            table.description = text;
            const std::string range = nextLine();
            const std::size_t comma = range.find(',');
            if (!HoldsAfterFirst(range, "Table Range") || !TextAfterEquals(range, text) || comma == std::string::npos)
                continue;
            auto node = std::make_unique<CMIBNode>();
            node->firstId = static_cast<WORD>(std::atol(text.c_str()));
            node->idCount = static_cast<WORD>(std::atoi(range.c_str() + comma + 1));
            table.children.push_back(std::move(node));
        }
    }
}

CMIBNode& CRv10Settings::FindOrMake(const CSmallData& path)
{
    CMIBNode* node = &m_root;
    for (DWORD i = 0; i < path.GetIdCount(); ++i) {
        const WORD id = static_cast<WORD>(path.GetId(i));
        CMIBNode* child = node->Child(id);
        if (!child) {
            node->children.push_back(std::make_unique<CMIBNode>());
            child = node->children.back().get();
            child->firstId = id;
            child->idCount = 1;
        }
        node = child;
    }
    return *node;
}

std::string CRv10Settings::Describe(const CSmallData& setting) const
{
    const CMIBNode* node = &m_root;
    for (DWORD i = 0; i < setting.GetIdCount(); ++i) {
        node = node->Child(static_cast<WORD>(setting.GetId(i)));
        if (!node)
            return kNotDefined;
    }
    return node->description;
}

// ---- the configuration files

void CRv10Settings::GetConfiguration()
{
    ISubsystemAccess* access = GetSubsystemAccess();
    ThrowUnhandledIfFalse(access != nullptr, E_POINTER);
    if (!m_configurationService)
        m_configurationService = GetConfigurationService(access);
    if (!m_configurationSet)
        ThrowIfFailed(m_configurationService->GetConfigurationSet(&m_configurationSet));
    m_detail.Release();
    m_subConfiguration.Release();
    m_productConfiguration.Release();
    ThrowIfFailed(NotNull(m_configurationSet.p)->GetProductConfiguration(&m_productConfiguration));
    FetchSubConfiguration(m_productConfiguration, m_subConfiguration, m_detail);
}

HRESULT CRv10Settings::LoadConfigurationFiles(const CStringW& name)
{
    if (!m_files.empty())
        return S_OK;
    GetConfiguration();
    CComQIPtr<IKxConfigurationQuery> query(m_subConfiguration.p);
    if (!query)
        ThrowQueryInterfaceIfFailed(E_NOINTERFACE, IID_IKxConfigurationQuery);
    CComPtr<IKxConfigurationItemList> list;
    ThrowIfFailed(query->GetItems(CComBSTR(name.view()), &list));
    LONG count = 0;
    ThrowIfFailed(NotNull(list.p)->GetCount(&count));
    for (LONG i = 1; i <= count; ++i) {
        CComPtr<IKxConfigurationItem> file;
        ThrowIfFailed(list->GetItem(i, &file));
        CComPtr<IKxConfiguration> node;
        ThrowIfFailed(NotNull(file.p)->GetConfiguration(&node));
        CComBSTR fileName;
        ThrowIfFailed(NotNull(node.p)->GetText(CComBSTR(u"Name"), &fileName));
        const std::string narrow = platform::to_narrow(fileName.view(), CP_THREAD_ACP);
        m_files[narrow] = file;
        std::string trimmed = narrow;
        trimmed.erase(std::min(trimmed.find_last_not_of(" \t\r\n\v\f") + 1, trimmed.size()));
        if (trimmed.size() >= 4 && EqualIgnoringAsciiCase(trimmed.substr(trimmed.size() - 4), ".mib"))
            m_mibFileName = narrow;
    }
    return S_OK;
}

std::string CRv10Settings::GetFileContent(const std::string& fileName, const CStringW& queryName)
{
    CScopeTracer trace("CRv10Settings::GetFileContent", GetLog());
    ThrowIfFailed(LoadConfigurationFiles(queryName));
    const auto file = m_files.find(fileName);
    if (file == m_files.end())
        ThrowIfFailed(ReportItemError(*this, codes::FileNotConfigured, fileName));
    CComPtr<IStorage> storage;
    ThrowIfFailed(file->second->GetStorage(&storage));
    CComPtr<IStream> stream;
    const std::u16string name = platform::to_wide(fileName, CP_THREAD_ACP);
    ThrowIfFailed(NotNull(storage.p)->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream));
    ULARGE_INTEGER size{};
    ThrowIfFailed(NotNull(stream.p)->Seek(LARGE_INTEGER{}, STREAM_SEEK_END, &size));
    ThrowIfFailed(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr));
    // A size the one read cannot take is refused, not cut.
    if (size.QuadPart > 0x7FFFFFFF)
        ThrowIfFailed(E_INVALIDARG);
    std::string content(static_cast<std::size_t>(size.QuadPart), '\0');
    ULONG read = 0;
    ThrowIfFailed(stream->Read(content.data(), static_cast<ULONG>(content.size()), &read));
    if (read > content.size())
        ThrowIfFailed(E_INVALIDARG);
    content.resize(read);
    return content;
}
