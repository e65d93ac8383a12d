// The error holder of every TRAV message object and VORN service object: a 32-bit code and a
// text made of pieces, each ending in '|', so that a failure reads as a trail from the
// innermost step outwards. Message and service classes reach it as a virtual base, so an
// object that combines several of them has exactly one holder.
//
// The formats of the pieces are the system's own printf forms, where 'l' names a 32-bit
// value ("%lx", "%ld"): the holder formats them with 32-bit arguments on every platform.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/sync.h"
#include "platform/types.h"

// The scoped lock of the holders and message bases: enters the owner's critical section for
// its own lifetime.
class CHandleCriticalsection {
public:
    explicit CHandleCriticalsection(CRITICAL_SECTION& section) : m_section(section) { EnterCriticalSection(&m_section); }
    virtual ~CHandleCriticalsection() { LeaveCriticalSection(&m_section); }
    CHandleCriticalsection(const CHandleCriticalsection&) = delete;
    CHandleCriticalsection& operator=(const CHandleCriticalsection&) = delete;

private:
    CRITICAL_SECTION& m_section;
};

class CErrBase {
public:
    CErrBase();
    virtual ~CErrBase();
    CErrBase(const CErrBase&) = delete;
    CErrBase& operator=(const CErrBase&) = delete;

    // Empty text, code 0.
    virtual void Clear();
    // Appends the formatted piece and ends the text with '|'; a null format does nothing.
    virtual void AppendError(const char* format, ...);
    // The current text, never null; valid until the text changes.
    virtual const char* GetErrorText();
    // Replaces the text with the formatted piece, ended with '|'; a null format does nothing.
    virtual void SetError(const char* format, ...);
    // Only SetErrorCode sets the code: a failing operation sets code and text with two calls.
    virtual LONG GetErrorCode();
    virtual void SetErrorCode(LONG code);
    // Makes the operations above act on `holder`; null is ignored.
    virtual void SetDelegate(CErrBase* holder);

    // How an operation refuses: the code set, the text replaced by the formatted piece, the
    // code answered.
    LONG Refuse(LONG code, const char* format, ...);

private:
    enum class Change { Replace, Append };
    // Stores an already formatted piece (a '%' in it stays a '%').
    void Store(Change change, const std::string& piece);
    void FormatAndStore(Change change, const char* format, va_list arguments);

    CRITICAL_SECTION m_csError;
    CErrBase* m_pDelegate;
    LONG m_lErrorCode = 0;
    std::string m_errorText;
};

// A snapshot of another holder's code and text, with the status its taker will return.
class CErrorSave : public CErrBase {
public:
    CErrorSave(CErrBase& source, LONG result);
    LONG m_lResult;
};

// The exception that carries one TRAV status out of a sequence of service steps.
class CErrTrav {
public:
    explicit CErrTrav(LONG status) : m_lStatus(status) {}
    LONG Status() const { return m_lStatus; }

private:
    LONG m_lStatus;
};

// Throws a nonzero status as a LONG.
inline void ThrowIfError(LONG status)
{
    if (status != 0)
        throw status;
}

// Throws a nonzero status as a CErrTrav.
inline void ThrowIfTravError(LONG status)
{
    if (status != 0)
        throw CErrTrav(status);
}

// The system's printf forms made ready for the C library: an 'l' length modifier, which the
// system means as 32 bits, is dropped, so that the 32-bit arguments are read as they were
// passed.
std::string ThirtyTwoBitFormat(const char* format);
// The formatted text of a system printf form.
std::string FormatPiece(const char* format, va_list arguments);
std::string FormatPiece(const char* format, ...);
