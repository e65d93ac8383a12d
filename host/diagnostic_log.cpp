#include "host/diagnostic_log.h"

#include "platform/format.h"

namespace host {

std::string FormatLogLine(const LoggedRecord& r)
{
    static const char* const kMethods[] = {"text", "value", "scope", "values", "values"};
    std::string line = platform::format("[%d] %d %s %s: %s", r.level, r.category, kMethods[r.method], r.source, r.text);
    for (std::size_t i = 0; i < r.values.size(); ++i)
        line += platform::format(i ? ", 0x%08X" : " (0x%08X", r.values[i]);
    if (!r.values.empty())
        line += ")";
    return line;
}

HRESULT DiagnosticLog::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IKxDiagnosticLogWrite)
        *ppv = static_cast<IKxDiagnosticLogWrite*>(this);
    else if (riid == IID_IDiagnosticLogRecordWrite)
        *ppv = static_cast<IDiagnosticLogRecordWrite*>(this);
    else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG DiagnosticLog::Release()
{
    ULONG left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT DiagnosticLog::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT DiagnosticLog::Take(LoggedRecord::Method method, LONG level, LONG category, const char* source, const char* text,
                            std::vector<LONG> values)
{
    try {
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
    return Take(LoggedRecord::ThreeValues, level, category, source, text, {value3, value1, value2});
}

CComPtr<TextLog> TextLog::Create(std::FILE* out, LONG maxLevel) { return new TextLog(out, false, maxLevel); }

CComPtr<TextLog> TextLog::Open(const std::string& path, LONG maxLevel)
{
    std::FILE* file = std::fopen(path.c_str(), "a");
    return file ? CComPtr<TextLog>(new TextLog(file, true, maxLevel)) : nullptr;
}

TextLog::~TextLog()
{
    if (m_owned)
        std::fclose(m_out);
}

void TextLog::Record(LoggedRecord record)
{
    if (record.level > m_maxLevel)
        return;
    std::string line = FormatLogLine(record) + "\n";
    std::lock_guard lock(m_mutex);
    std::fputs(line.c_str(), m_out);
    std::fflush(m_out);
}

CComPtr<RecordingLog> RecordingLog::Create(bool offerRecordWriter) { return new RecordingLog(offerRecordWriter); }

HRESULT RecordingLog::QueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IDiagnosticLogRecordWrite) {
        ++m_writerQueries;
        if (!m_offerRecordWriter) {
            if (ppv) *ppv = nullptr;
            return E_NOINTERFACE;
        }
    }
    return DiagnosticLog::QueryInterface(riid, ppv);
}

std::vector<LoggedRecord> RecordingLog::Records() const
{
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
    std::lock_guard lock(m_mutex);
    m_records.push_back(std::move(record));
}

}  // namespace host
