// The host's log object: takes the module's records and writes them as readable lines to
// a file or standard error, keeping those at or below a level. The recording variant keeps
// them for tests.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "kxapi/diagnosticlog.h"
#include "platform/comptr.h"

namespace host {

// One record as the writer received it.
struct LoggedRecord {
    enum Method { Text, Value, Scope, TwoValues, ThreeValues } method;
    LONG level;
    std::string source;
    std::string text;
    std::vector<LONG> values;  // in the order the writer's method takes them
    LONG category = 32;
    bool operator==(const LoggedRecord& other) const = default;
};

std::string FormatLogLine(const LoggedRecord& record);

// The log object and its record writer on one identity.
class DiagnosticLog : public IKxDiagnosticLogWrite, public IDiagnosticLogRecordWrite {
public:
    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override;
    // IDispatch: no type information; the module calls the methods directly.
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    // IDiagnosticLogRecordWrite
    HRESULT WriteText(LONG level, LONG category, const char* source, const char* text) override;
    HRESULT WriteValue(LONG level, LONG category, const char* source, LONG value, const char* text) override;
    HRESULT WriteScope(LONG level, LONG category, const char* source, LONG leaving, const char* text) override;
    HRESULT WriteTwoValues(LONG level, LONG category, const char* source, LONG value1, LONG value2, const char* text) override;
    HRESULT WriteThreeValues(LONG level, LONG category, const char* source, LONG value3, LONG value1, LONG value2,
                             const char* text) override;

protected:
    DiagnosticLog() = default;
    virtual ~DiagnosticLog() = default;
    virtual void Record(LoggedRecord record) = 0;

private:
    HRESULT Take(LoggedRecord::Method method, LONG level, LONG category, const char* source, const char* text,
                 std::vector<LONG> values);
    std::atomic<ULONG> m_refs{0};
};

// Writes records of level <= maxLevel to `out` (a log file or standard error), one line each.
class TextLog : public DiagnosticLog {
public:
    static CComPtr<TextLog> Create(std::FILE* out, LONG maxLevel);
    // Opens (appends to) a log file; null when it cannot be opened.
    static CComPtr<TextLog> Open(const std::string& path, LONG maxLevel);

private:
    TextLog(std::FILE* out, bool owned, LONG maxLevel) : m_out(out), m_owned(owned), m_maxLevel(maxLevel) {}
    ~TextLog() override;
    void Record(LoggedRecord record) override;
    std::FILE* m_out;
    bool m_owned;
    LONG m_maxLevel;
    std::mutex m_mutex;
};

// Keeps every record, for tests. Without a record writer it only counts the queries for it.
class RecordingLog : public DiagnosticLog {
public:
    static CComPtr<RecordingLog> Create(bool offerRecordWriter = true);
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    std::vector<LoggedRecord> Records() const;
    int WriterQueries() const { return m_writerQueries; }
    void Clear();

private:
    explicit RecordingLog(bool offerRecordWriter) : m_offerRecordWriter(offerRecordWriter) {}
    void Record(LoggedRecord record) override;
    bool m_offerRecordWriter;
    std::atomic<int> m_writerQueries{0};
    mutable std::mutex m_mutex;
    std::vector<LoggedRecord> m_records;
};

}  // namespace host
