// The exceptions that carry failures inside the system, and the helpers that throw them.
// At every COM method they become an HRESULT with error information (TranslateException).
#pragma once

#include <exception>
#include <source_location>
#include <string>

#include "platform/guid.h"
#include "platform/hresult.h"

struct IDLogInterface;

// Where an exception is raised. Every checked call takes one, so it is only captured here
// (two pointers' worth) and formatted when an exception is actually thrown.
struct SourcePosition {
    constexpr SourcePosition(std::source_location where = std::source_location::current()) noexcept : where(where) {}
    // "path(line) : Warning: ", the text that says where the exception was raised.
    std::string Text() const;

    std::source_location where;
};

namespace Qel {

class CException : public std::exception {
public:
    explicit CException(const SourcePosition& position) : m_message(position.Text()) {}
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// A called operation failed with this HRESULT.
class CHrException : public CException {
public:
    CHrException(const SourcePosition& position, HRESULT hr) : CException(position), m_hr(hr) {}
    HRESULT GetHResult() const noexcept { return m_hr; }

private:
    HRESULT m_hr;
};

class CCoCreateException : public CHrException {
public:
    CCoCreateException(const SourcePosition& position, REFCLSID clsid, HRESULT hr) : CHrException(position, hr), m_clsid(clsid) {}
    const CLSID& GetClsid() const noexcept { return m_clsid; }

private:
    CLSID m_clsid;  // a copy: the exception may outlive the caller's identifier
};

class CQueryInterfaceException : public CHrException {
public:
    CQueryInterfaceException(const SourcePosition& position, REFIID iid, HRESULT hr) : CHrException(position, hr), m_iid(iid) {}
    const IID& GetIid() const noexcept { return m_iid; }

private:
    IID m_iid;
};

// A condition the code relies on did not hold; carries the HRESULT to report.
class CHrUnhandledException : public CException {
public:
    CHrUnhandledException(const SourcePosition& position, HRESULT hr) : CException(position), m_hr(hr) {}
    HRESULT GetHResult() const noexcept { return m_hr; }

private:
    HRESULT m_hr;
};

}  // namespace Qel

inline void ThrowIfFailed(HRESULT hr, const SourcePosition& position = {})
{
    if (FAILED(hr))
        throw Qel::CHrException(position, hr);
}

inline void ThrowCoCreateIfFailed(HRESULT hr, REFCLSID clsid, const SourcePosition& position = {})
{
    if (FAILED(hr))
        throw Qel::CCoCreateException(position, clsid, hr);
}

inline void ThrowQueryInterfaceIfFailed(HRESULT hr, REFIID iid, const SourcePosition& position = {})
{
    if (FAILED(hr))
        throw Qel::CQueryInterfaceException(position, iid, hr);
}

inline void ThrowUnhandledIfFalse(bool condition, HRESULT hr, const SourcePosition& position = {})
{
    if (!condition)
        throw Qel::CHrUnhandledException(position, hr);
}

// The one rule by which a caught exception becomes an HRESULT: sets the error information,
// logs the text at level 1 through `log` (may be null) and returns the HRESULT.
HRESULT TranslateException(IDLogInterface* log, const std::exception& e);
// For what a catch-all clause caught: 0x840E0003.
HRESULT TranslateUnknownException(IDLogInterface* log);

// Runs `body` (returning an HRESULT) and translates whatever escapes it: the shape of every
// COM method of the system.
template <class Body>
HRESULT GuardedCall(IDLogInterface* log, Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::exception& e) {
        return TranslateException(log, e);
    } catch (...) {
        return TranslateUnknownException(log);
    }
}

// The exception translation role of every COM class X; X provides GetLog().
template <class X>
class CErrorHandler {
public:
    HRESULT TranslateException(const std::exception& e) { return ::TranslateException(self().GetLog(), e); }
    HRESULT TranslateUnknownException() { return ::TranslateUnknownException(self().GetLog()); }
    template <class Body>
    HRESULT Guarded(Body&& body) noexcept
    {
        return GuardedCall(self().GetLog(), std::forward<Body>(body));
    }

private:
    X& self() { return static_cast<X&>(*this); }
};
