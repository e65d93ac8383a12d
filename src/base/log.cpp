#include "base/log.h"

#include "platform/format.h"

void WriteLogRecord(IKxDiagnosticLogWrite* log, LONG level, const char* source, LONG instance, const CLogRecord& record) noexcept
{
    if (!log)
        return;
    try {
        CComPtr<IDiagnosticLogRecordWrite> writer;
        if (FAILED(log->QueryInterface(&writer)) || !writer)
            return;
        const std::string withInstance = platform::format("Instance: %ld, %s", instance, record.Text());
        const char* text = record.Text().c_str();
        switch (record.GetKind()) {
        case CLogRecord::KindValue:
            writer->WriteValue(level, kLogCategory, source, record.Value(0), withInstance.c_str());
            break;
        case CLogRecord::KindScope:
            writer->WriteScope(level, kLogCategory, source, record.Entering() ? 0 : 1, text);
            break;
        case CLogRecord::KindTwoValues:
            writer->WriteTwoValues(level, kLogCategory, source, record.Value(0), record.Value(1), withInstance.c_str());
            break;
        case CLogRecord::KindThreeValues:
            writer->WriteThreeValues(level, kLogCategory, source, record.Value(2), record.Value(0), record.Value(1),
                                     withInstance.c_str());
            break;
        case CLogRecord::KindText:
        case CLogRecord::KindObjectLife:
        case CLogRecord::KindPlainText:
            writer->WriteText(level, kLogCategory, source, text);
            break;
        }
    } catch (...) {
        // Logging never changes a caller's result.
    }
}

CScopeTracer::CScopeTracer(std::string name, IDLogInterface* log) noexcept : m_log(log)
{
    try {
        m_name = std::move(name);
        if (m_log && m_log->Writes())
            m_log->Write(kLogLevelTrace, CLogRecord::ScopeRecord(m_name, true));
    } catch (...) {
    }
}

CScopeTracer::~CScopeTracer()
{
    try {
        if (m_log && m_log->Writes())
            m_log->Write(kLogLevelTrace, CLogRecord::ScopeRecord(m_name, false));
    } catch (...) {
    }
}

std::string MessageToHexString(std::span<const BYTE> bytes)
{
    constexpr std::size_t kMaxDumped = 100;
    const bool truncated = bytes.size() > kMaxDumped;
    const auto dumped = bytes.first(truncated ? kMaxDumped : bytes.size());
    std::string text;
    text.reserve(dumped.size() * 3 + 11);
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < dumped.size(); ++i) {
        if (i) text += ',';
        text += kDigits[dumped[i] >> 4];
        text += kDigits[dumped[i] & 0xF];
    }
    if (truncated)
        text += "|Truncated|";
    return text;
}

void CLogger::Write(LONG, const char* source, const CLogRecord& record)
{
    if (m_sink)
        m_sink->WriteText(m_category, source, record.Text().c_str());
}

CLogger& CLogger::Global()
{
    static CLogger logger(kLogCategory);
    return logger;
}
