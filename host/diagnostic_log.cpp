/*
 * Turns log calls into records and passes them to a text stream or a list in memory. The Write
 * methods go through Take, which builds the record and calls Record on the concrete log. The text
 * log filters by level, replaces dumped frame bytes with their count and writes the rest; the
 * recording log keeps records as they come. DiagnosticRouting feeds GLib's messages into a log for
 * as long as it lives. Both logs guard their output with a mutex, so several threads may write to
 * one.
 */
#include "host/diagnostic_log.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <optional>
#include <string_view>

#include "host/host_files.h"
#include "platform/format.h"

namespace host {

namespace {
HRESULT NoTypeInfo(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}
}  // namespace

std::string FormatLogLine(const LoggedRecord& r)
{
    // Indexed by the record's method, so the entries must stand in the order of the
    // LoggedRecord::Method values.
    static const char* const kMethods[] = {"text", "value", "scope", "values", "values"};
    std::string line = platform::format("[%d] %d %s %s: %s", r.level, r.category, kMethods[r.method], r.source, r.text);
    // The first value opens the bracket and later ones follow a comma: 5 and -1 give "
    // (0x00000005, 0xFFFFFFFF)".
    for (std::size_t i = 0; i < r.values.size(); ++i)
        line += platform::format(i ? ", 0x%08X" : " (0x%08X", r.values[i]);
    if (!r.values.empty())
        line += ")";
    return line;
}

namespace {

// The bytes of a frame dump: two hex digits each, comma-separated, maybe cut ("|Truncated|").
std::optional<std::size_t> DumpedByteCount(std::string_view text)
{
    constexpr std::string_view kCut = "|Truncated|";
    if (text.ends_with(kCut))
        text.remove_suffix(kCut.size());
    // n bytes take 3n - 1 characters: "0A,FF" has 5, and (5 + 1) / 3 = 2. An empty text fails this
    // test, and so does one with a comma at its end.
    if ((text.size() + 1) % 3 != 0)
        return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i % 3 == 2 ? text[i] != ',' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
    return (text.size() + 1) / 3;
}

}  // namespace

LoggedRecord WithoutFrameBytes(LoggedRecord record)
{
    for (const std::string_view what : {"Message sent: ", "Message received: "}) {
        const std::size_t at = record.text.find(what);
        if (at == std::string::npos)
            continue;
        const std::size_t bytesAt = at + what.size();
        const std::string_view dump = std::string_view(record.text).substr(bytesAt);
        // A text after the marker that is not a pure dump stays as it is. "Message sent: 0A,FF"
        // becomes "Message sent: 2 bytes, not logged" with the hint after it.
        if (const std::optional<std::size_t> count = DumpedByteCount(dump)) {
            // An accepted dump ends in a hex digit unless it carries the cut mark, so a final '|'
            // means that there were more bytes than counted.
            const char* more = dump.ends_with('|') ? "more than " : "";
            record.text.replace(bytesAt, std::string::npos,
                                platform::format("%s%u bytes, not logged (--trace writes the frames)", more,
                                                 static_cast<UINT>(*count)));
        }
        break;
    }
    return record;
}

namespace {

// The log levels of the host's records for GLib's.
LONG RecordLevel(GLogLevelFlags level)
{
    // GLib may set further flag bits beside the level, so bits are tested instead of comparing
    // values, the most severe first.
    if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL))
        return 1;
    if (level & G_LOG_LEVEL_WARNING)
        return 2;
    if (level & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO))
        return 4;
    return 6;
}

void RouteGLibMessage(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer target)
{
    auto* log = static_cast<IKxDiagnosticLogWrite*>(target);
    CComQIPtr<IDiagnosticLogRecordWrite> writer(log);
    if (!writer)
        return;
    // GLib passes a null domain for messages logged without one; the source is then just "glib:".
    const std::string source = std::string("glib:") + (domain ? domain : "");
    writer->WriteText(RecordLevel(level), 32, source.c_str(), message ? message : "");
}

}  // namespace

DiagnosticRouting::DiagnosticRouting(CComPtr<IKxDiagnosticLogWrite> log) : m_log(std::move(log))
{
    g_log_set_default_handler(RouteGLibMessage, m_log.p);
}

// The handler holds only a raw pointer to the log. It is taken out here, before m_log is destroyed
// and drops its reference.
DiagnosticRouting::~DiagnosticRouting() { g_log_set_default_handler(g_log_default_handler, nullptr); }

HRESULT DiagnosticLog::GetTypeInfoCount(UINT* count) { return NoTypeInfo(count); }

HRESULT DiagnosticLog::Take(LoggedRecord::Method method, LONG level, LONG category, const char* source, const char* text,
                            std::vector<LONG> values)
{
    try {
        // Null strings become empty ones, since a std::string cannot be made from null. An
        // exception here or in Record must not reach the COM caller. S_OK does not mean that the
        // record was written, as a log may drop it for its level.
        Record({method, level, source ? source : "", text ? text : "", std::move(values), category});
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT DiagnosticLog::WriteText(LONG level, LONG category, const char* source, const char* text)
{
    return Take(LoggedRecord::Text, level, category, source, text, {});
}
HRESULT DiagnosticLog::WriteValue(LONG level, LONG category, const char* source, LONG value, const char* text)
{
    return Take(LoggedRecord::Value, level, category, source, text, {value});
}
HRESULT DiagnosticLog::WriteScope(LONG level, LONG category, const char* source, LONG leaving, const char* text)
{
    return Take(LoggedRecord::Scope, level, category, source, text, {leaving});
}
HRESULT DiagnosticLog::WriteTwoValues(LONG level, LONG category, const char* source, LONG value1, LONG value2, const char* text)
{
    return Take(LoggedRecord::TwoValues, level, category, source, text, {value1, value2});
}
HRESULT DiagnosticLog::WriteThreeValues(LONG level, LONG category, const char* source, LONG value3, LONG value1, LONG value2,
                                        const char* text)
{
    // The values keep the order of the call, so value3 comes first in the written line.
    return Take(LoggedRecord::ThreeValues, level, category, source, text, {value3, value1, value2});
}

CComPtr<IKxDiagnosticLogWrite> TextLog::Make(std::FILE* out, bool owned, LONG maxLevel, const std::string& createdPath)
{
    CComObject<TextLog>* log = nullptr;
    if (FAILED(CComObject<TextLog>::CreateInstance(&log)))
        return nullptr;
    log->m_out = out;
    log->m_owned = owned;
    log->m_maxLevel = maxLevel;
    log->m_createdPath = createdPath;
    return CComPtr<IKxDiagnosticLogWrite>(log);
}

// The stream stays the caller's: the log does not close it, and it must remain open as long as the
// log is in use.
CComPtr<IKxDiagnosticLogWrite> TextLog::Create(std::FILE* out, LONG maxLevel) { return Make(out, false, maxLevel); }

CComPtr<IKxDiagnosticLogWrite> TextLog::Open(const std::string& path, LONG maxLevel, std::string& reason)
{
    bool created = false;
    // Mode 0600 lets only the owner read and write a newly made file.
    std::FILE* file = OpenAppendingFile(path, reason, 0600, &created);
    if (!file)
        return nullptr;
    CComPtr<IKxDiagnosticLogWrite> log = Make(file, true, maxLevel, created ? path : std::string());
    // No log has taken the file over in this case, so it is closed here.
    if (!log) {
        std::fclose(file);
        reason = "no memory";
    }
    return log;
}

TextLog::~TextLog()
{
    if (!m_owned)
        return;
    // A file this log made and left empty goes again, so that a run leaves no empty log;
    // only while the name still stands for it.
    struct stat file {}, named {};
    // lstat does not follow a symbolic link at that name, and equal device and inode numbers show
    // that the name and the open stream are one file. The stream is closed only afterwards, so the
    // inode cannot have been reused.
    if (!m_createdPath.empty() && ::fstat(::fileno(m_out), &file) == 0 && file.st_size == 0 &&
        ::lstat(m_createdPath.c_str(), &named) == 0 && named.st_dev == file.st_dev && named.st_ino == file.st_ino)
        ::unlink(m_createdPath.c_str());
    std::fclose(m_out);
}

void TextLog::Record(LoggedRecord record)
{
    // Higher levels carry more detail: with a maximum of 2, levels 1 and 2 are written and 4 is
    // dropped.
    if (record.level > m_maxLevel)
        return;
    // The line is built before the lock is taken, so other threads wait only for the output
    // itself.
    std::string line = FormatLogLine(WithoutFrameBytes(std::move(record))) + "\n";
    std::lock_guard lock(m_mutex);
    std::fputs(line.c_str(), m_out);
    // Flushing each line hands it to the system at once, so it is not lost if the process dies
    // later.
    std::fflush(m_out);
    // Once something was written the file is to stay, and an empty path keeps the destructor from
    // removing it.
    m_createdPath.clear();
}

CComPtr<CComObject<RecordingLog>> RecordingLog::Create()
{
    CComObject<RecordingLog>* log = nullptr;
    // If this fails, the pointer stays null and the caller gets a null log.
    CComObject<RecordingLog>::CreateInstance(&log);
    return CComPtr<CComObject<RecordingLog>>(log);
}

std::vector<LoggedRecord> RecordingLog::Records() const
{
    // The records are copied under the lock, so the caller can go through them while other threads
    // keep logging.
    std::lock_guard lock(m_mutex);
    return m_records;
}

void RecordingLog::Clear()
{
    std::lock_guard lock(m_mutex);
    m_records.clear();
}

void RecordingLog::Record(LoggedRecord record)
{
    // Neither the level nor frame bytes are filtered here, so the list shows what the callers
    // passed.
    std::lock_guard lock(m_mutex);
    m_records.push_back(std::move(record));
}

CComPtr<IKxDiagnosticLogWrite> MuteLog::Create()
{
    CComObject<MuteLog>* log = nullptr;
    CComObject<MuteLog>::CreateInstance(&log);
    return CComPtr<IKxDiagnosticLogWrite>(log);
}

HRESULT MuteLog::GetTypeInfoCount(UINT* count) { return NoTypeInfo(count); }

}  // namespace host
