// What a kxtool run of items holds: the host's subsystem access with the phone, the abort
// event that Ctrl-C sets, and the progress line fed by the items' progress events.
#pragma once

#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "host/host_files.h"
#include "host/phone_link.h"
#include "host/subsystem_access.h"
#include "kxapi/dataitem.h"
#include "phone/profile.h"
#include "platform/atlevent.h"
#include "platform/handles.h"

namespace host::tool {

// A manual-reset event that SIGINT sets, and every other signal that would end the process
// (SIGTERM, SIGHUP, SIGQUIT, SIGPIPE ...), for as long as the object lives. The signals are
// blocked in the creating thread (create it before any other thread) and taken by a thread
// of its own, which may call SetEvent where a signal handler may not.
//
// For tests, KX_TEST_SIGNAL=NAME@N (NAME one of those signals, say SIGTERM) sends the process
// that signal as the N-th item of the run starts, and NAME@N+ at the N-th item's first progress
// event; the run goes on once the signal is taken.
class InterruptAbort {
public:
    InterruptAbort();
    ~InterruptAbort();
    InterruptAbort(const InterruptAbort&) = delete;
    InterruptAbort& operator=(const InterruptAbort&) = delete;

    HANDLE Event() const { return m_event; }
    bool Interrupted() const { return m_interrupted; }

    // The test's signal, when it is due at this point: item n (from 1) starts, or reports.
    void AtItemStart(std::size_t n) { SignalAt(n, false); }
    void AtItemProgress(std::size_t n) { SignalAt(n, true); }

private:
    void Wait();
    void SignalAt(std::size_t n, bool progress);

    HANDLE m_event = nullptr;
    sigset_t m_previousMask{};
    std::atomic<bool> m_interrupted = false;
    std::atomic<bool> m_stopping = false;
    std::thread m_waiter;
    int m_testSignal = 0;  // KX_TEST_SIGNAL's, sent once
    std::size_t m_testItem = 0;
    bool m_testAtProgress = false;
};

// The progress line (on standard error): rewritten in place on a terminal, one line per
// event otherwise. A line names the item and how far it has come: "[14/70] UserProfiles 1.0: 35%".
class ProgressLine {
public:
    explicit ProgressLine(std::FILE* out = stderr);
    // The item now running, as the n-th of `count`; `onEvent` runs at each of its events.
    void Start(const std::string& label, std::size_t n, std::size_t count, std::function<void()> onEvent = {});
    // An item's event: its third number is the percentage (the first two are its name and
    // version number, which the line shows already).
    void Show(LONG percent);
    // Clears the line before other output goes to standard error.
    void Clear();

private:
    std::FILE* m_out;
    bool m_terminal;
    bool m_shown = false;
    std::string m_prefix;
    LONG m_last = -1;
    std::function<void()> m_onEvent;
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

// The phone of a run and the host's access to it, with the files the run writes about it.
struct ConnectedPhone {
    // Declared first, so that they go last, after everything that could still write to them.
    std::unique_ptr<ReplacingFile> profileOut;  // the profile's rewrite, for a restore from a profile
    std::unique_ptr<ReplacingFile> traceOut;    // the frame trace, when asked for
    CComPtr<CComObject<SubsystemAccess>> access;  // the host's services, over the phone
    CComPtr<IConfigurationSet> configuration;      // the product configuration the items read
    phone::ProfiledPhone phone;
    std::shared_ptr<PhoneWire> wire;

    ConnectedPhone() = default;
    ConnectedPhone(ConnectedPhone&&) = default;
    ConnectedPhone& operator=(ConnectedPhone&&) = default;
    // The link may outlive this object: it no longer traces into a file that goes.
    ~ConnectedPhone()
    {
        if (wire)
            wire->SetTrace(nullptr);
    }
};

struct PhoneRequest {
    std::string phone;         // "demo" or the path of a phone-profile file
    std::string trace;         // the frame trace's file; none when empty
    bool writesProfile = false;  // the run writes the phone's state back into its profile
    CComPtr<IKxDiagnosticLogWrite> log;  // the host's log; none when null
};

// Connects the host to the phone asked for: the built-in demo phone, or a simulated phone
// made from a phone-profile file. False with the reason in `error` (no such file, a file that
// is no profile, a trace or profile file that cannot be written, an unusable KX_LOG).
bool ConnectPhone(const PhoneRequest& request, ConnectedPhone& connected, std::string& error);

// Writes the phone's state now into its profile file; nothing for the demo phone. False with
// the reason in `error`.
bool WriteBackProfile(ConnectedPhone& connected, std::string& error);

// True when the product configuration names phone folders that the row `name` carries
// (Configuration/Items/Item/ItemName): its restore puts phone files back.
bool CarriesPhoneFiles(IConfigurationSet* configuration, const std::string& name);

// Ends the frame trace and puts its file in place; nothing without a trace.
bool FinishTrace(ConnectedPhone& connected, std::string& error);

// The host's log that KX_LOG names ("-" for standard error; none when unset), keeping the
// records up to KX_LOG_LEVEL. False with the reason in `error` for a log file that cannot be
// opened or a level that is no number from 1 to 6.
bool OpenHostLog(CComPtr<IKxDiagnosticLogWrite>& log, std::string& error);

}  // namespace host::tool
