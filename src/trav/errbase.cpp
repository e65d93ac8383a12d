#include "trav/errbase.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool IsFlag(char c) { return c == '-' || c == '+' || c == '0' || c == ' ' || c == '#'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string ThirtyTwoBitFormat(const char* format)
{
    std::string out;
    for (const char* p = format; *p;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        out += *p++;
        if (*p == '%') {
            out += *p++;
            continue;
        }
        while (IsFlag(*p))
            out += *p++;
        while (IsDigit(*p) || *p == '*' || *p == '.')
            out += *p++;
        for (;;) {
            if (*p == 'l') {  // 32 bits in the system's forms
                ++p;
            } else if (std::strncmp(p, "I64", 3) == 0) {
                out += "ll";
                p += 3;
            } else {
                break;
            }
        }
        if (*p)
            out += *p++;
    }
    return out;
}

std::string FormatPiece(const char* format, va_list arguments)
{
    const std::string cFormat = ThirtyTwoBitFormat(format);
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, cFormat.c_str(), measure);
    va_end(measure);
    if (length <= 0)
        return {};
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), cFormat.c_str(), arguments);
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::string FormatPiece(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = FormatPiece(format, arguments);
    va_end(arguments);
    return text;
}

CErrBase::CErrBase() : m_pDelegate(this) { InitializeCriticalSection(&m_csError); }

CErrBase::~CErrBase() { DeleteCriticalSection(&m_csError); }

void CErrBase::Clear()
{
    if (m_pDelegate != this)
        return m_pDelegate->Clear();
    CHandleCriticalsection lock(m_csError);
    m_errorText.clear();
    m_lErrorCode = 0;
}

void CErrBase::AppendError(const char* format, ...)
{
    if (!format)
        return;
    va_list arguments;
    va_start(arguments, format);
    FormatAndStore(Change::Append, format, arguments);
    va_end(arguments);
}

void CErrBase::SetError(const char* format, ...)
{
    if (!format)
        return;
    va_list arguments;
    va_start(arguments, format);
    FormatAndStore(Change::Replace, format, arguments);
    va_end(arguments);
}

void CErrBase::FormatAndStore(Change change, const char* format, va_list arguments)
{
    const std::string piece = FormatPiece(format, arguments);
    if (m_pDelegate != this) {
        // The finished piece goes on as text: it is not formatted a second time.
        if (change == Change::Replace)
            m_pDelegate->SetError("%s", piece.c_str());
        else
            m_pDelegate->AppendError("%s", piece.c_str());
        return;
    }
    Store(change, piece);
}

void CErrBase::Store(Change change, const std::string& piece)
{
    CHandleCriticalsection lock(m_csError);
    if (change == Change::Replace)
        m_errorText = piece;
    else
        m_errorText += piece;
    if (!m_errorText.empty() && m_errorText.back() != '|')
        m_errorText += '|';
}

LONG CErrBase::Refuse(LONG code, const char* format, ...)
{
    SetErrorCode(code);
    va_list arguments;
    va_start(arguments, format);
    FormatAndStore(Change::Replace, format, arguments);
    va_end(arguments);
    return code;
}

const char* CErrBase::GetErrorText()
{
    if (m_pDelegate != this)
        return m_pDelegate->GetErrorText();
    return m_errorText.c_str();
}

LONG CErrBase::GetErrorCode()
{
    if (m_pDelegate != this)
        return m_pDelegate->GetErrorCode();
    return m_lErrorCode;
}

void CErrBase::SetErrorCode(LONG code)
{
    if (m_pDelegate != this)
        return m_pDelegate->SetErrorCode(code);
    CHandleCriticalsection lock(m_csError);
    m_lErrorCode = code;
}

void CErrBase::SetDelegate(CErrBase* holder)
{
    if (!holder)
        return;
    CHandleCriticalsection lock(m_csError);
    m_pDelegate = holder;
}

CErrorSave::CErrorSave(CErrBase& source, LONG result) : m_lResult(result)
{
    SetErrorCode(source.GetErrorCode());
    SetError("%s", source.GetErrorText());
}
