// Diagnostic logging: records, the log interface objects write to, the client every COM
// class carries, the scope tracer and the hex dump of message bytes. Records go to the
// host's log object; without one nothing is logged and nothing fails.
#pragma once

#include <array>
#include <atomic>
#include <span>
#include <string>

#include "base/typename.h"
#include "kxapi/diagnosticlog.h"
#include "platform/comptr.h"

constexpr LONG kLogCategory = 32;
constexpr LONG kLogLevelError = 1;
constexpr LONG kLogLevelDump = 2;
constexpr LONG kLogLevelTrace = 3;
constexpr LONG kLogLevelWarning = 2;

class CLogRecord {
public:
    enum Kind : LONG { KindText = 1, KindValue = 2, KindScope = 3, KindTwoValues = 4, KindObjectLife = 5, KindThreeValues = 6, KindPlainText = 7 };

    CLogRecord() = default;
    explicit CLogRecord(std::string text) : m_text(std::move(text)) {}
    CLogRecord(std::string text, LONG value) : m_text(std::move(text)), m_kind(KindValue), m_values{value, 0, 0} {}
    CLogRecord(std::string text, LONG value1, LONG value2) : m_text(std::move(text)), m_kind(KindTwoValues), m_values{value1, value2, 0} {}
    CLogRecord(std::string text, LONG value1, LONG value2, LONG value3)
        : m_text(std::move(text)), m_kind(KindThreeValues), m_values{value1, value2, value3} {}

    static CLogRecord ScopeRecord(std::string name, bool entering)
    {
        CLogRecord r(std::move(name));
        r.m_kind = KindScope;
        r.m_entering = entering ? 1 : 0;
        return r;
    }
    static CLogRecord Constructing(const std::string& typeName) { return Life("Constructing object " + typeName); }
    static CLogRecord Destroying(const std::string& typeName) { return Life("Destroying object " + typeName); }
    static CLogRecord WithoutInstance(std::string text)
    {
        CLogRecord r(std::move(text));
        r.m_kind = KindPlainText;
        return r;
    }

    // Appends the value's text in the record's number base (decimal); for chaining.
    CLogRecord& AppendLong(LONG value)
    {
        m_text += std::to_string(value);
        return *this;
    }

    const std::string& Text() const { return m_text; }
    Kind GetKind() const { return m_kind; }
    bool Entering() const { return m_entering != 0; }
    LONG Value(int i) const { return m_values[static_cast<std::size_t>(i)]; }
    LONG Reserved() const { return m_reserved; }
    LONG NumberBase() const { return m_numberBase; }

private:
    static CLogRecord Life(std::string text)
    {
        CLogRecord r(std::move(text));
        r.m_kind = KindObjectLife;
        return r;
    }

    std::string m_text;
    LONG m_reserved = 6;
    LONG m_numberBase = 10;
    Kind m_kind = KindText;
    BYTE m_entering = 0;
    std::array<LONG, 3> m_values{};
};

// What objects write their records to.
struct IDLogInterface {
    virtual ~IDLogInterface() = default;
    virtual void Write(LONG level, const char* source, const CLogRecord& record) = 0;
    virtual void Write(LONG level, const CLogRecord& record) = 0;
    virtual void Write(LONG level, const char* source, LONG instance, const CLogRecord& record) = 0;
    // Whether a record written now goes anywhere; a costly record need not be made when not.
    virtual bool Writes() const { return true; }
};

// A line of plain text in the host's log, without class name or instance number (level 2 for
// warnings, 1 for errors); nothing happens without a host log.
inline void WriteText(IDLogInterface* log, LONG level, const char* text) noexcept
{
    try {
        if (log)
            log->Write(level, "", -1, CLogRecord::WithoutInstance(text));
    } catch (...) {
    }
}

// The log interface over the host's log object.
template <class LogPtr>
class CDiagnosticLogWrapperT : public IDLogInterface {
public:
    void Attach(IKxDiagnosticLogWrite* log, std::string className, LONG instance)
    {
        m_log = log;
        m_className = std::move(className);
        m_instance = instance;
    }
    void Detach() { m_log = nullptr; }
    bool IsAttached() const { return m_log != nullptr; }
    bool Writes() const override { return IsAttached(); }

    // Ignored: the host's log takes records with an instance number only.
    void Write(LONG, const char*, const CLogRecord&) override {}
    void Write(LONG level, const CLogRecord& record) override { Write(level, m_className.c_str(), m_instance, record); }
    void Write(LONG level, const char* source, LONG instance, const CLogRecord& record) override;

private:
    LogPtr m_log;
    std::string m_className;
    LONG m_instance = -1;
};

// Sends one record to the log object's record writer; never throws.
void WriteLogRecord(IKxDiagnosticLogWrite* log, LONG level, const char* source, LONG instance, const CLogRecord& record) noexcept;

template <class LogPtr>
void CDiagnosticLogWrapperT<LogPtr>::Write(LONG level, const char* source, LONG instance, const CLogRecord& record)
{
    WriteLogRecord(m_log, level, source, instance, record);
}

using CDiagnosticLogWrapper = CDiagnosticLogWrapperT<CComPtr<IKxDiagnosticLogWrite>>;

// The log client of every COM class X: an instance number per class, and the wrapper
// that is attached to the host's log object when the subsystem access arrives.
template <class X, LONG Category = kLogCategory>
class CDiagnosticLogClient {
public:
    CDiagnosticLogClient() : m_instance(++s_instances) {}
    CDiagnosticLogClient(const CDiagnosticLogClient&) = delete;
    CDiagnosticLogClient& operator=(const CDiagnosticLogClient&) = delete;
    ~CDiagnosticLogClient()
    {
        if (m_log.IsAttached())
            m_log.Write(kLogLevelTrace, CLogRecord::Destroying(TypeNameOf<X>()));
    }

    // Attaches to the host's log object (null: stays as it is) and logs the object's construction.
    void AttachLog(IKxDiagnosticLogWrite* log) noexcept
    {
        if (!log)
            return;
        try {
            m_log.Attach(log, TypeNameOf<X>(), m_instance);
            m_log.Write(kLogLevelTrace, CLogRecord::Constructing(TypeNameOf<X>()));
        } catch (...) {
        }
    }

    IDLogInterface* GetLog() { return &m_log; }
    LONG GetInstanceNumber() const { return m_instance; }
    static constexpr LONG GetCategory() { return Category; }

private:
    static inline std::atomic<LONG> s_instances{0};
    LONG m_instance;
    CDiagnosticLogWrapper m_log;
};

// Logs the entry of a scope now and its exit when destroyed, also when left by an exception.
class CScopeTracer {
public:
    CScopeTracer(std::string name, IDLogInterface* log) noexcept;
    ~CScopeTracer();
    CScopeTracer(const CScopeTracer&) = delete;
    CScopeTracer& operator=(const CScopeTracer&) = delete;

private:
    std::string m_name;
    IDLogInterface* m_log;
};

// "00,10,ab": at most 100 bytes, then "|Truncated|".
std::string MessageToHexString(std::span<const BYTE> bytes);

// A text sink of the host, for CLogger.
struct ILogTextSink {
    virtual ~ILogTextSink() = default;
    virtual void WriteText(LONG category, const char* source, const char* text) = 0;
};

// Forwards a record's text to a text sink. The process-wide instance has no sink and
// writes nothing.
class CLogger : public IDLogInterface {
public:
    explicit CLogger(LONG category) : m_category(category) {}
    void SetSink(ILogTextSink* sink) { m_sink = sink; }
    bool Writes() const override { return m_sink != nullptr; }
    void Write(LONG level, const char* source, const CLogRecord& record) override;
    void Write(LONG level, const CLogRecord& record) override { Write(level, "default", record); }
    void Write(LONG level, const char* source, LONG, const CLogRecord& record) override { Write(level, source, record); }

    static CLogger& Global();

private:
    LONG m_category;
    ILogTextSink* m_sink = nullptr;
};
