#include "vorn/vorn_mypresence/vornmypresence.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>

#include "base/log.h"
#include "document/inistream.h"
#include "trav/travrecord.h"
#include "trav/travstatus.h"

namespace {

constexpr char kCountKey[] = "PresenceCount";
constexpr char kStatusKey[] = "PresenceStatus_";
constexpr char kLevelKey[] = "PublishingLevel_";
constexpr char kInstanceKey[] = "Instance_";
constexpr char kCategoryKey[] = "Category_";
constexpr char kMessageKey[] = "StatusMessage_";

constexpr BYTE kPresenceBlock = 0x3A;
constexpr BYTE kPresenceIndex = 0x80;
[[maybe_unused]] constexpr WORD kAnyLocation = 0xFFFF;
constexpr DWORD kUnused = 0xFFFF;
constexpr BYTE kServerOk = 0;
constexpr std::size_t kSettingsLinePiece = 2047;

// Where a read entry's parts stand in the reply's data (the presence sub-block at 20).
namespace at {
constexpr std::size_t kBlock = 20;
constexpr std::size_t kBlockLength = 22;
constexpr std::size_t kStatus = 25;
constexpr std::size_t kLevel = 26;
constexpr std::size_t kMessageBytes = 27;
constexpr std::size_t kInstance = 28;
constexpr std::size_t kCategory = 32;
constexpr std::size_t kMessage = 36;
}  // namespace at

// The location header of an entry for memory 29 at the first free location, one sub-block.
constexpr BYTE kEntryHeader[] = {0x01, 0x00, 0x00, 0x10, 0xFF, CVornMyPresence::kPresenceMemory, 0xFF, 0xFF,
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};

std::u16string Cut(std::u16string message)
{
    if (message.size() > CVornMyPresence::kMaxStatusMessage)
        message.resize(CVornMyPresence::kMaxStatusMessage);
    return message;
}

// Four hex digits per character, high byte first.
std::string HexMessage(const std::u16string& message, bool upper)
{
    static constexpr char kUpper[] = "0123456789ABCDEF";
    static constexpr char kLower[] = "0123456789abcdef";
    const char* digits = upper ? kUpper : kLower;
    std::string text;
    text.reserve(4 * message.size());
    for (const char16_t unit : message)
        for (int shift = 12; shift >= 0; shift -= 4)
            text += digits[(unit >> shift) & 0xF];
    return text;
}

// Each group of four hex digits one character. None when a digit is not hexadecimal or
// digits are left over at the end: a damaged message is no message.
std::optional<std::u16string> MessageFromHex(std::string_view hex)
{
    if (hex.size() % 4 != 0)
        return std::nullopt;
    std::u16string message;
    message.reserve(hex.size() / 4);
    for (std::size_t i = 0; i + 4 <= hex.size(); i += 4) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 4, value, 16);
        if (error != std::errc() || end != hex.data() + i + 4)
            return std::nullopt;
        message.push_back(static_cast<char16_t>(value));
    }
    return message;
}

// A decimal number of 32 bits, signed; none for anything else.
std::optional<LONG> Decimal(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<LONG>(value);
}

bool StartsWithNoCase(std::string_view line, std::string_view word)
{
    return line.size() >= word.size() && std::equal(word.begin(), word.end(), line.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

std::string Indexed(const char* key, std::size_t index) { return key + std::to_string(index); }

// The lines of a settings file; a line longer than the reader takes comes in pieces, and the
// last one may lack its line end.
std::vector<CVornMyPresence::SettingsLine> SettingsLines(std::string_view text)
{
    std::vector<CVornMyPresence::SettingsLine> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t newline = text.find('\n', start);
        const bool ended = newline != std::string_view::npos;
        const std::size_t end = ended ? newline : text.size();
        std::string_view whole = text.substr(start, end - start);
        do {
            const std::string_view piece = whole.substr(0, kSettingsLinePiece);
            whole.remove_prefix(piece.size());
            lines.push_back({piece, ended && whole.empty()});
        } while (!whole.empty());
        start = end + 1;
    }
    return lines;
}

// A record's line into the record; false for a value it cannot take or a line of no record.
bool TakeRecordLine(CVornMyPresence::LineType type, const std::string& value, MyPresenceStruct& record)
{
    using LineType = CVornMyPresence::LineType;
    if (type == LineType::Message) {
        std::optional<std::u16string> message = MessageFromHex(value);
        if (message)
            record.StatusMessage = Cut(std::move(*message));
        return message.has_value();
    }
    const std::optional<LONG> number = Decimal(value);
    const bool oneByte = type == LineType::Status || type == LineType::Level;
    if (!number || (oneByte && (*number < 0 || *number > 0xFF)))
        return false;
    switch (type) {
    case LineType::Status: record.PresenceStatus = static_cast<BYTE>(*number); return true;
    case LineType::Level: record.PublishingLevel = static_cast<BYTE>(*number); return true;
    case LineType::Instance: record.Instance = *number; return true;
    case LineType::Category: record.Category = *number; return true;
    default: return false;
    }
}

}  // namespace

CVornMyPresence::CVornMyPresence(IDLogInterface* log) : CMsgBase(log), CMsgPhoneBook(log), CMsgGarbage(log) {}

template <class Body>
LONG CVornMyPresence::Guarded(Body&& body)
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        AppendError("CVornMyPresence::VornAllocateMemory;VORN=%0x", VornStatus::OutOfMemory);
        return VornStatus::OutOfMemory;
    } catch (const std::exception& e) {
        return TranslateException(m_pLog, e);
    } catch (...) {
        return TranslateUnknownException(m_pLog);
    }
}

// ---- the item's operations

LONG CVornMyPresence::VornMyPresenceBackupToXml(CINIStream* stream) { return VornMyPresenceFromPhoneToFile(stream, 0); }

LONG CVornMyPresence::VornMyPresenceRestoreFromXml(CINIStream* stream)
{
    if (!stream)
        return E_POINTER;
    return Guarded([&]() -> LONG {
        MyPresenceList records;
        if (const LONG code = VornMyPresenceLoadFromFile(stream, records); code != 0)
            return code;  // the phone's records stay as they are
        return ReplaceOnPhone(records);
    });
}

LONG CVornMyPresence::ReplaceOnPhone(const MyPresenceList& records)
{
    std::vector<std::vector<BYTE>> entries;
    entries.reserve(records.size());
    for (const MyPresenceStruct& record : records)
        entries.push_back(ConvertStructToMsg(record));
    if (const LONG code = VornClearMyPresenceDataFromPb(); code != 0)
        return code;
    return entries.empty() ? 0 : VornMyPresenceWriteToPhone(entries);
}

// ---- the settings-file operations

LONG CVornMyPresence::ExecuteProductVerification(const char* settingsFile, const char* outputFile)
{
    if (!settingsFile || !outputFile)
        return Refuse(E_POINTER, "CVornMyPresence::ExecuteProductVerification , 'NULL parameter';VORN=0x%x", E_POINTER);
    if (!*settingsFile || !*outputFile)
        return Refuse(E_INVALIDARG, "CVornMyPresence::ExecuteProductVerification , 'empty file name';VORN=0x%x", E_INVALIDARG);
    Clear();
    if (const LONG opened = Open(settingsFile, std::ios::in); opened != 0) {
        AppendError("CVornMyPresence::ExecuteProductVerification: can't open PVF;VORN=0x%x", opened);
        throw CannotOpenSettingsFile;
    }
    LONG code = FindUniqueID(kLabelId);
    const LONG closed = Close();
    if (code == VornStatus::LabelNotFound)
        return 0;  // the file asks nothing of the presence service
    if (code != 0)
        AppendError("CVornMyPresence::ExecuteProductVerification: Error finding ID;VORN=0x%x", code);
    else if (closed != 0)
        code = closed;
    else
        code = VornMyPresenceFromPhoneToFile(outputFile, 0);
    if (code != 0)
        AppendError("%s;VORN=0x%lx", "CVornMyPresence::ExecuteProductVerification - Can't write MyPresence settings to file", code);
    return code;
}

LONG CVornMyPresence::ExecuteFileToPhone(const char* file, DWORD kind)
{
    if (kind != kSettingsKind)
        return VornStatus::NotSupported;
    return Guarded([&]() -> LONG {
        MyPresenceList records;
        if (const LONG code = VornMyPresenceLoadFromFile(file, records); code != 0)
            return code;
        return ReplaceOnPhone(records);
    });
}

LONG CVornMyPresence::ExecutePhoneToFile(const char* file, DWORD kind)
{
    if (kind != kSettingsKind)
        return VornStatus::NotSupported;
    return VornMyPresenceFromPhoneToFile(file, 1);
}

// ---- phone to text

LONG CVornMyPresence::ReadAll(MyPresenceList& records)
{
    const auto failed = [&](const char* step, LONG code) {
        AppendError("CVornMyPresence::VornMyPresenceFromPhoneToFile - %s fails;VORN=0x%x", step, code);
        return code;
    };
    BYTE state = 0;
    if (const LONG code = VornMyPresenceStateQuery(1, &state); code != 0)
        return failed("VornSecurityStateQuery", code);
    WORD count = 0;
    if (const LONG code = VornMyPresenceReadPresenceCount(&count); code != 0)
        return failed("VornMyPresenceReadPresenceCount", code);
    if (const LONG code = VornMyPresenceReadPresencies(count, records); code != 0) {
        records.clear();
        return failed("VornMyPresenceReadPresencies", code);
    }
    return 0;
}

LONG CVornMyPresence::VornMyPresenceFromPhoneToFile(const char* file, DWORD mode)
{
    if (!file)
        return Refuse(E_POINTER, "VornMyPresenceFromPhoneToFile - NULL pointer;VORN=0x%x", E_POINTER);
    Clear();
    return Guarded([&]() -> LONG {
        MyPresenceList records;
        if (const LONG code = ReadAll(records); code != 0)
            return code;
        if (const LONG code = VornMyPresenceSaveToFile(records, file, mode); code != 0) {
            AppendError("CVornMyPresence::VornMyPresenceFromPhoneToFile - VornMyPresenceSaveToFile fails;VORN=0x%x", code);
            return code;
        }
        return 0;
    });
}

LONG CVornMyPresence::VornMyPresenceFromPhoneToFile(CINIStream* stream, DWORD)
{
    if (!stream)
        return E_POINTER;
    Clear();
    return Guarded([&]() -> LONG {
        MyPresenceList records;
        if (const LONG code = ReadAll(records); code != 0)
            return code;
        if (const LONG code = VornMyPresenceSaveToFile(records, stream); code != 0) {
            AppendError("CVornMyPresence::VornMyPresenceFromPhoneToFile - VornMyPresenceSaveToFile fails;VORN=0x%x", code);
            return code;
        }
        return 0;
    });
}

// ---- the INI form

LONG CVornMyPresence::VornMyPresenceSaveToFile(const MyPresenceList& records, CINIStream* stream)
{
    if (!stream)
        return E_POINTER;
    Clear();
    stream->SetIntValue(kSection, kCountKey, static_cast<int>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
        const MyPresenceStruct& record = records[i];
        stream->SetIntValue(kSection, CStringA(Indexed(kStatusKey, i)), record.PresenceStatus);
        stream->SetIntValue(kSection, CStringA(Indexed(kLevelKey, i)), record.PublishingLevel);
        stream->SetIntValue(kSection, CStringA(Indexed(kInstanceKey, i)), record.Instance);
        stream->SetIntValue(kSection, CStringA(Indexed(kCategoryKey, i)), record.Category);
        stream->SetValue(kSection, CStringA(Indexed(kMessageKey, i)), CStringA(HexMessage(record.StatusMessage, true)));
    }
    return 0;
}

LONG CVornMyPresence::VornMyPresenceLoadFromFile(CINIStream* stream, MyPresenceList& records)
{
    if (!stream)
        return Refuse(E_POINTER, "CVornMyPresence::VornMyPresenceLoadFromFile - NULL pointer;VORN=0x%x", E_POINTER);
    Clear();
    records.clear();
    const auto unreadable = [&](const std::string& what) {
        return Refuse(VornStatus::NotFound, "CVornMyPresence::VornMyPresenceLoadFromFile - %s;VORN=0x%x", what.c_str(),
                      VornStatus::NotFound);
    };
    // A value that is there must be a number of its field's range; a missing one reads as 0.
    std::string refused;
    const auto number = [&](const std::string& key, LONG& value, LONG least, LONG most) {
        CStringA text;
        if (stream->GetValue(kSection, CStringA(key), &text) == 0)
            return true;
        const std::optional<LONG> read = Decimal(text.view());
        if (read && *read >= least && *read <= most) {
            value = *read;
            return true;
        }
        refused = key + " \"" + text.str() + "\" is no number of " + std::to_string(least) + " to " + std::to_string(most);
        return false;
    };
    CStringA countText;
    const std::optional<LONG> count =
        stream->GetValue(kSection, kCountKey, &countText) == 0 ? std::nullopt : Decimal(countText.view());
    if (!count || *count < 0 || *count > 0xFFFF)
        return unreadable("no record count of 0 to 65535 in PresenceCount");
    records.resize(static_cast<std::size_t>(*count));
    for (std::size_t i = 0; i < records.size(); ++i) {
        MyPresenceStruct& record = records[i];
        CStringA text;
        if (stream->GetValue(kSection, CStringA(Indexed(kStatusKey, i)), &text) == 0)
            return unreadable("PresenceCount counts more records than the text holds");
        LONG status = 0;
        LONG level = 0;
        if (!number(Indexed(kStatusKey, i), status, 0, 0xFF) || !number(Indexed(kLevelKey, i), level, 0, 0xFF) ||
            !number(Indexed(kInstanceKey, i), record.Instance, INT_MIN, INT_MAX) ||
            !number(Indexed(kCategoryKey, i), record.Category, INT_MIN, INT_MAX))
            return unreadable("record " + std::to_string(i) + ": " + refused);
        record.PresenceStatus = static_cast<BYTE>(status);
        record.PublishingLevel = static_cast<BYTE>(level);
        CStringA hex;
        stream->GetValue(kSection, CStringA(Indexed(kMessageKey, i)), &hex);
        std::optional<std::u16string> message = MessageFromHex(hex.view());
        if (!message)
            return unreadable("record " + std::to_string(i) + ": " + Indexed(kMessageKey, i) +
                              " is no text of groups of four hexadecimal digits");
        if (message->size() > kMaxStatusMessage)
            WriteText(m_pLog, kLogLevelWarning,
                      ("CVornMyPresence: the status message of record " + std::to_string(i) + " has " +
                       std::to_string(message->size()) + " characters; the phone keeps the first " + std::to_string(kMaxStatusMessage))
                          .c_str());
        record.StatusMessage = Cut(std::move(*message));
    }
    return 0;
}

// ---- the settings-file form

LONG CVornMyPresence::VornMyPresenceSaveToFile(const MyPresenceList& records, const char* file, DWORD mode)
{
    if (!file)
        return Refuse(E_POINTER, "VornMyPresenceSaveToFile - NULL pointer;VORN=0x%x", E_POINTER);
    if (!*file)
        return Refuse(E_POINTER, "VornMyPresenceSaveToFile - empty filename;VORN=0x%x", E_POINTER);
    Clear();
    std::ofstream out(file, mode == 1 ? std::ios::out | std::ios::trunc : std::ios::out | std::ios::app);
    if (!out) {
        AppendError("CVornMyPresence::VornMyPresenceSaveToFile;VORN=%0x", E_INVALIDARG);
        return E_INVALIDARG;
    }
    char label[sizeof kLabelName + sizeof kLabelId + 4];
    FormatSettingLabel(label, kLabelId, kLabelName);
    out << label << "\n" << "PresenceCount = " << records.size() << "\n";
    for (const MyPresenceStruct& record : records)
        out << "PresenceStatus = " << static_cast<int>(record.PresenceStatus) << "\n"
            << "PublishingLevel = " << static_cast<int>(record.PublishingLevel) << "\n"
            << "Instance = " << record.Instance << "\n"
            << "Category = " << record.Category << "\n"
            << "StatusMessage = " << HexMessage(record.StatusMessage, false) << "\n";
    out.close();
    if (!out) {
        AppendError("CVornMyPresence::VornMyPresenceSaveToFile;VORN=%0x", E_INVALIDARG);
        return E_INVALIDARG;
    }
    return 0;
}

std::string CVornMyPresence::VornProcessString(std::string_view line)
{
    std::size_t first = 0;
    while (first < line.size() && std::isspace(static_cast<unsigned char>(line[first])))
        ++first;
    std::string kept;
    for (const char c : line.substr(first))
        if (c < 7 || c > 13)
            kept += c;
    return kept;
}

CVornMyPresence::LineType CVornMyPresence::GetVariableTypeFromBuffer(std::string_view line, std::string& value)
{
    if (const std::size_t equals = line.rfind('='); equals != std::string_view::npos) {
        std::string_view text = line.substr(equals + 1);
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
            text.remove_prefix(1);
        value = std::string(text);
    }
    if (line.find(kLabelName) != std::string_view::npos)
        return LineType::Label;
    static constexpr std::pair<const char*, LineType> kWords[] = {
        {"PresenceCount", LineType::Count}, {"PresenceStatus", LineType::Status}, {"PublishingLevel", LineType::Level},
        {"Instance", LineType::Instance},   {"Category", LineType::Category},     {"StatusMessage", LineType::Message},
    };
    for (const auto& [word, type] : kWords)
        if (StartsWithNoCase(line, word))
            return type;
    AppendError("GetVariableTypeFromBuffer - unknown variable;VORN=0x%x", VornStatus::NotFound);
    return LineType::Unknown;
}

LONG CVornMyPresence::VornMyPresenceLoadFromFile(const char* file, MyPresenceList& records)
{
    if (!file)
        return Refuse(E_POINTER, "CVornMyPresence::VornMyPresenceLoadFromFile - NULL pointer;VORN=0x%x", E_POINTER);
    if (!*file)
        return Refuse(E_INVALIDARG, "CVornMyPresence::VornMyPresenceLoadFromFile - NULL pointer;VORN=0x%x", E_INVALIDARG);
    Clear();
    records.clear();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        AppendError("CVornMyPresence::VornReadFile;VORN=%0x", E_INVALIDARG);
        return E_INVALIDARG;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const LONG code = ReadSettingsLines(SettingsLines(text), records);
    if (code != 0)
        records.clear();
    return code;
}

LONG CVornMyPresence::ReadSettingsLines(const std::vector<SettingsLine>& lines, MyPresenceList& records)
{
    const auto invalid = [&] {
        AppendError("CVornMyPresence::VornReadFile, Invalid count in file;VORN=%0x", VornStatus::NotFound);
        return VornStatus::NotFound;
    };
    enum class Phase { BeforeLabel, BeforeCount, Records } phase = Phase::BeforeLabel;
    std::size_t count = 0;
    std::string value;
    MyPresenceStruct current;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (phase == Phase::Records && records.size() == count) {
            if (i + 1 == lines.size() && !lines[i].ended)
                break;  // a last line without its line end does not count
            return invalid();
        }
        const LineType type = GetVariableTypeFromBuffer(VornProcessString(lines[i].text), value);
        if (type == LineType::Unknown)
            return phase == Phase::Records ? invalid() : VornStatus::NotFound;
        if (phase == Phase::BeforeLabel) {
            if (type == LineType::Label)
                phase = Phase::BeforeCount;
        } else if (phase == Phase::BeforeCount) {
            if (type == LineType::Count) {
                const std::optional<LONG> read = Decimal(value);
                if (!read || *read < 0 || *read > 0xFFFF)
                    return invalid();
                count = static_cast<std::size_t>(*read);
                phase = Phase::Records;
            }
        } else if (!TakeRecordLine(type, value, current)) {
            return invalid();  // a value that is no number, a second label or count
        } else if (type == LineType::Message) {
            records.push_back(std::move(current));
            current = {};
        }
    }
    if (phase == Phase::Records && records.size() != count)
        return invalid();
    return 0;
}

// ---- the phone steps

LONG CVornMyPresence::VornMyPresenceStateQuery(DWORD value, BYTE* state)
{
    if (!state)
        return Refuse(E_INVALIDARG, "VornMyPresenceStateQuery - NULL pointer;VORN=0x%x", E_INVALIDARG);
    BYTE error = kServerOk;
    if (MsgGarbagePresenceStateQuery(value, state, &error) != 0) {
        AppendError("CVornMyPresence::VornMyPresenceStateQuery;VORN=0x%x", VornStatus::TravFailed);
        return VornStatus::TravFailed;
    }
    if (error != kServerOk) {
        AppendError("CVornMyPresence::VornMyPresenceStateQuery;Server Error; VORN=0x%x", VornStatus::General);
        return VornStatus::General;
    }
    return 0;
}

LONG CVornMyPresence::VornMyPresenceReadPresenceCount(WORD* count)
{
    Clear();
    if (!count)
        return Refuse(E_POINTER, "VornMyPresenceReadPresenceCount - NULL pointer;VORN=0x%x", E_POINTER);
    BYTE status = 0;
    return MsgPhoneBookMemoryStatus(kPresenceMemory, count, &status);
}

LONG CVornMyPresence::VornMyPresenceReadPresency(WORD location, std::span<BYTE> buffer)
{
    Clear();
    BYTE status = 0;
    if (MsgPhoneBookReadEntry(kReadOperation, 0xFF, kPresenceMemory, buffer, location, 0, &status) != 0) {
        AppendError("CVornMyPresence::VornMyPresenceReadPresency;VORN=%0x", VornStatus::TravFailed);
        return VornStatus::TravFailed;
    }
    return 0;
}

LONG CVornMyPresence::VornMyPresenceReadPresencies(WORD count, MyPresenceList& records)
{
    records.clear();
    Clear();
    records.resize(count);
    std::vector<BYTE> buffer(TRAV_DATA_MAX_LEN);
    for (WORD location = 1; location <= count; ++location) {
        std::fill(buffer.begin(), buffer.end(), BYTE{0});
        if (const LONG code = VornMyPresenceReadPresency(location, buffer); code != 0)
            return code;
        if (const LONG code = ExtractMsgToStruct(buffer, records[location - 1]); code != 0)
            return code;
    }
    return 0;
}

LONG CVornMyPresence::VornClearMyPresenceDataFromPb()
{
    Clear();
    BYTE status = 0;
    if (MsgPhoneBookDeleteEntry(kDeleteOperation, kAllLocations, kPresenceMemory, 0, &status) != 0 && status != kMemoryEmpty) {
        AppendError("CVornMyPresence::VornClearMyPresenceDataFromPb;VORN=%0x", VornStatus::TravFailed);
        return VornStatus::TravFailed;
    }
    Clear();
    return 0;
}

LONG CVornMyPresence::VornMyPresenceWriteToPhone(const std::vector<std::vector<BYTE>>& entries)
{
    for (std::vector<BYTE> entry : entries) {
        BYTE status = 0;
        const LONG code = MsgPhoneBookWriteEntry(kWriteOperation, entry.data(), kUnused, static_cast<SHORT>(entry.size()), &status);
        if (code != 0) {
            AppendError("CVornMyPresence::VornMyPresenceWriteToPhone; VORN=%0x", code);
            return code;
        }
    }
    return 0;
}

// ---- the entry conversions

std::vector<BYTE> CVornMyPresence::ConvertStructToMsg(const MyPresenceStruct& record)
{
    const std::u16string message = Cut(record.StatusMessage);
    const std::size_t blockLength = PaddedTo4(18 + 2 * message.size());
    std::vector<BYTE> entry(std::begin(kEntryHeader), std::end(kEntryHeader));
    const auto big = [&entry](DWORD value, int bytes) {
        for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
            entry.push_back(static_cast<BYTE>(value >> shift));
    };
    entry.insert(entry.end(), {kPresenceBlock, 0x00});
    big(static_cast<DWORD>(blockLength), 2);
    entry.insert(entry.end(), {kPresenceIndex, record.PresenceStatus, record.PublishingLevel, static_cast<BYTE>(2 * message.size() + 2)});
    big(static_cast<DWORD>(record.Instance), 4);
    big(static_cast<DWORD>(record.Category), 4);
    for (const char16_t unit : message)
        big(unit, 2);
    entry.resize(sizeof kEntryHeader + blockLength, 0);  // the 0 character and the padding
    return entry;
}

LONG CVornMyPresence::ExtractMsgToStruct(std::span<const BYTE> buffer, MyPresenceStruct& record)
{
    const auto refused = [&] {
        AppendError("CVornMyPresence::ExtractMsgToStruct;VORN=%0x", VornStatus::NotFound);
        return VornStatus::NotFound;
    };
    const CTravReader entry(buffer);
    const auto type = entry.U8(at::kBlock);
    const auto blockLength = entry.U16(at::kBlockLength);
    const auto bytes = entry.U8(at::kMessageBytes);
    if (type != kPresenceBlock || !blockLength || !bytes)
        return refused();
    // The message lies within its sub-block.
    const auto message = entry.Bytes(at::kMessage, *bytes);
    if (!message || at::kMessage + *bytes > at::kBlock + *blockLength)
        return refused();
    record.PresenceStatus = *entry.U8(at::kStatus);
    record.PublishingLevel = *entry.U8(at::kLevel);
    record.Instance = static_cast<LONG>(*entry.U32(at::kInstance));
    record.Category = static_cast<LONG>(*entry.U32(at::kCategory));
    record.StatusMessage = Cut(SwapByte(*message));
    return 0;
}

std::u16string CVornMyPresence::SwapByte(std::span<const BYTE> bytes)
{
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(bytes[i] << 8 | bytes[i + 1]);
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}
