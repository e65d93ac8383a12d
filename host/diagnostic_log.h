// The host's log object: takes the module's records and writes them as readable lines to
// a file or standard error, keeping those at or below a level. The phone's frames stay out
// of it (they hold the phone's data, contacts as hex): `--trace` writes them, when asked.
// The recording variant keeps every record for tests.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "kxapi/diagnosticlog.h"
#include "platform/atlcom.h"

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

// The record with the bytes of a frame dump ("Message sent: 00,00,10,d1,...") replaced by
// their count; any other record as it is.
LoggedRecord WithoutFrameBytes(LoggedRecord record);

// The log object and its record writer on one identity; the derived classes decide what
// becomes of a record.
class DiagnosticLog : public CComObjectRootEx<CComMultiThreadModel>,
                      public IKxDiagnosticLogWrite,
                      public IDiagnosticLogRecordWrite {
public:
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
    virtual ~DiagnosticLog() = default;
    virtual void Record(LoggedRecord record) = 0;

private:
    HRESULT Take(LoggedRecord::Method method, LONG level, LONG category, const char* source, const char* text,
                 std::vector<LONG> values);
};

// Writes records of level <= maxLevel to `out` (a log file or standard error), one line
// each, frame dumps without their bytes.
class TextLog : public DiagnosticLog {
public:
    BEGIN_COM_MAP(TextLog)
        COM_INTERFACE_ENTRY(IKxDiagnosticLogWrite)
        COM_INTERFACE_ENTRY2(IDispatch, IKxDiagnosticLogWrite)
        COM_INTERFACE_ENTRY(IDiagnosticLogRecordWrite)
    END_COM_MAP()

    static CComPtr<IKxDiagnosticLogWrite> Create(std::FILE* out, LONG maxLevel);
    // Appends to a log file, opened as OpenAppendingFile opens it (a new one 0600 under the
    // umask, never through a link); null with the reason in `reason`. A file the log created
    // and wrote no line into is removed again when the log goes.
    static CComPtr<IKxDiagnosticLogWrite> Open(const std::string& path, LONG maxLevel, std::string& reason);

protected:
    ~TextLog() override;

private:
    static CComPtr<IKxDiagnosticLogWrite> Make(std::FILE* out, bool owned, LONG maxLevel,
                                               const std::string& createdPath = {});
    void Record(LoggedRecord record) override;
    std::FILE* m_out = nullptr;
    bool m_owned = false;
    LONG m_maxLevel = 0;
    std::string m_createdPath;  // the file the log created, while it holds no line
    std::mutex m_mutex;
};

// Keeps every record, for tests.
class RecordingLog : public DiagnosticLog {
public:
    BEGIN_COM_MAP(RecordingLog)
        COM_INTERFACE_ENTRY(IKxDiagnosticLogWrite)
        COM_INTERFACE_ENTRY2(IDispatch, IKxDiagnosticLogWrite)
        COM_INTERFACE_ENTRY(IDiagnosticLogRecordWrite)
    END_COM_MAP()

    static CComPtr<CComObject<RecordingLog>> Create();
    std::vector<LoggedRecord> Records() const;
    void Clear();

private:
    void Record(LoggedRecord record) override;
    mutable std::mutex m_mutex;
    std::vector<LoggedRecord> m_records;
};

// A log object without a record writer: the module must take it without an error.
class MuteLog : public CComObjectRootEx<CComMultiThreadModel>, public IKxDiagnosticLogWrite {
public:
    BEGIN_COM_MAP(MuteLog)
        COM_INTERFACE_ENTRY(IKxDiagnosticLogWrite)
        COM_INTERFACE_ENTRY2(IDispatch, IKxDiagnosticLogWrite)
    END_COM_MAP()

    static CComPtr<IKxDiagnosticLogWrite> Create();
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
};

// While it lives, the messages of GLib and the libraries over it (libgsf) go to `log` as
// records of the host ("glib:DOMAIN"), not to standard error; without a log they are dropped.
class DiagnosticRouting {
public:
    explicit DiagnosticRouting(CComPtr<IKxDiagnosticLogWrite> log);
    ~DiagnosticRouting();
    DiagnosticRouting(const DiagnosticRouting&) = delete;
    DiagnosticRouting& operator=(const DiagnosticRouting&) = delete;

private:
    CComPtr<IKxDiagnosticLogWrite> m_log;
};

}  // namespace host
