// What a kxtool run of items holds: the host's subsystem access with the phone, the abort
// event that Ctrl-C sets, and the progress line fed by the items' progress events.
#pragma once

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "host/subsystem_access.h"
#include "kxapi/dataitem.h"
#include "phone/profile.h"
#include "platform/atlevent.h"
#include "platform/handles.h"

namespace host::tool {

// A manual-reset event that SIGINT sets, for as long as the object lives. SIGINT is
// blocked in the creating thread (create it before any other thread) and taken by a
// thread of its own, which may call SetEvent where a signal handler may not.
class InterruptAbort {
public:
    InterruptAbort();
    ~InterruptAbort();
    InterruptAbort(const InterruptAbort&) = delete;
    InterruptAbort& operator=(const InterruptAbort&) = delete;

    HANDLE Event() const { return m_event; }
    bool Interrupted() const { return m_interrupted; }

private:
    void Wait();

    HANDLE m_event = nullptr;
    sigset_t m_previousMask{};
    std::atomic<bool> m_interrupted = false;
    std::atomic<bool> m_stopping = false;
    std::thread m_waiter;
};

// The progress line (on standard error): rewritten in place on a terminal, one line per
// event otherwise.
class ProgressLine {
public:
    explicit ProgressLine(std::FILE* out = stderr);
    // The item now running, as the n-th of `count`.
    void Start(const std::string& label, std::size_t n, std::size_t count);
    void Show(const std::string& text, LONG done, LONG total);
    // Clears the line before other output goes to standard error.
    void Clear();

private:
    std::FILE* m_out;
    bool m_terminal;
    bool m_shown = false;
    std::string m_prefix;
};

// Shows the progress events of one item on the progress line while advised.
class ProgressSink : public IDispEventSimpleImpl<1, ProgressSink, &DIID_IProductDataHandlerComponentEvents> {
public:
    explicit ProgressSink(ProgressLine& line) : m_line(line) {}

    BEGIN_SINK_MAP(ProgressSink)
        SINK_ENTRY_EX(1, DIID_IProductDataHandlerComponentEvents, DISPID_PROGRESS, &ProgressSink::OnProgress)
    END_SINK_MAP()

    HRESULT OnProgress(BSTR text, LONG done, LONG total);

private:
    ProgressLine& m_line;
};

// The phone of a run and the host's access to it.
struct ConnectedPhone {
    CComPtr<CComObject<SubsystemAccess>> access;  // the host's services, over the phone
    phone::ProfiledPhone phone;
    std::string profilePath;  // empty for the demo phone
};

// Connects the host to PHONE: "demo", the built-in demo phone, or a simulated phone made from
// the phone-profile file PHONE. False with the reason in `error` (no such file, a file that is
// no profile, a trace file that cannot be made).
bool ConnectPhone(const std::string& phone, const std::string& trace, ConnectedPhone& connected, std::string& error);

// Writes the phone's state now into its profile file; nothing for the demo phone. False with
// the reason in `error`.
bool WriteBackProfile(const ConnectedPhone& connected, std::string& error);

}  // namespace host::tool
