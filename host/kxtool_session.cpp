#include "host/kxtool_session.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "host/diagnostic_log.h"
#include "host/kxtool_catalog.h"
#include "host/product_configuration.h"
#include "host/simulated_phone.h"
#include "platform/codepage.h"
#include "platform/errorinfo.h"
#include "platform/format.h"

namespace host::tool {

namespace {

// Wakes the interrupt thread when its object goes.
constexpr int kStopSignal = SIGUSR2;

// Every signal that would end the process unasked, so that each ends the run as Ctrl-C does
// (the outputs' temporaries go, the old files stay whole). SIGKILL cannot be taken; the
// temporaries have no name where the file system allows it.
constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGXCPU, SIGVTALRM};

sigset_t WaitedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kInterruptSignals)
        sigaddset(&set, signal);
    sigaddset(&set, kStopSignal);
    return set;
}

}  // namespace

InterruptAbort::InterruptAbort() : m_event(CreateEvent(nullptr, TRUE, FALSE, nullptr))
{
    const sigset_t set = WaitedSignals();
    pthread_sigmask(SIG_BLOCK, &set, &m_previousMask);
    m_waiter = std::thread([this] { Wait(); });
}

InterruptAbort::~InterruptAbort()
{
    m_stopping = true;
    pthread_kill(m_waiter.native_handle(), kStopSignal);
    m_waiter.join();
    pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
    CloseHandle(m_event);
}

void InterruptAbort::Wait()
{
    const sigset_t set = WaitedSignals();
    while (!m_stopping) {
        int signal = 0;
        if (sigwait(&set, &signal) == 0 && signal != kStopSignal) {
            m_interrupted = true;
            SetEvent(m_event);
        }
    }
}

ProgressLine::ProgressLine(std::FILE* out) : m_out(out), m_terminal(::isatty(::fileno(out)) == 1) {}

void ProgressLine::Start(const std::string& label, std::size_t n, std::size_t count)
{
    m_prefix = platform::format("[%u/%u] %s", static_cast<UINT>(n), static_cast<UINT>(count), label);
    if (m_terminal) {
        std::fprintf(m_out, "\r\033[K%s", m_prefix.c_str());
        m_shown = true;
    }
}

void ProgressLine::Show(const std::string& text, LONG done, LONG total)
{
    const std::string line = platform::format("%s: %s %d/%d", m_prefix, text, done, total);
    if (m_terminal) {
        std::fprintf(m_out, "\r\033[K%s", line.c_str());
        m_shown = true;
    } else {
        std::fprintf(m_out, "kxtool: %s\n", line.c_str());
    }
    std::fflush(m_out);
}

void ProgressLine::Clear()
{
    if (m_shown)
        std::fputs("\r\033[K", m_out);
    m_shown = false;
}

HRESULT ProgressSink::OnProgress(BSTR text, LONG done, LONG total)
{
    m_line.Show(platform::wide_to_utf8(platform::view(text)), done, total);
    return S_OK;
}

bool OpenHostLog(CComPtr<IKxDiagnosticLogWrite>& log, std::string& error)
{
    log.Release();
    const char* path = std::getenv("KX_LOG");
    if (!path || !*path)
        return true;
    LONG maxLevel = 1;
    if (const char* level = std::getenv("KX_LOG_LEVEL"); level && *level) {
        char* end = nullptr;
        const long number = std::strtol(level, &end, 10);
        if (*end || number < 1 || number > 6) {
            error = std::string("KX_LOG_LEVEL=") + level + ": not a level from 1 (errors) to 6 (details)";
            return false;
        }
        maxLevel = static_cast<LONG>(number);
    }
    if (std::string(path) == "-") {
        log = TextLog::Create(stderr, maxLevel);
    } else {
        std::string reason;
        log = TextLog::Open(path, maxLevel, reason);
        if (!log) {
            error = std::string("KX_LOG=") + path + ": the log file cannot be opened: " + reason;
            return false;
        }
    }
    return true;
}

namespace {

}  // namespace

bool ConnectPhone(const PhoneRequest& request, ConnectedPhone& connected, std::string& error)
{
    connected = ConnectedPhone();
    phone::Profile profile = phone::Profile::Demo();
    if (request.phone != "demo") {
        if (!LoadProfile(request.phone, profile, error))
            return false;
        if (request.writesProfile) {
            connected.profileOut = std::make_unique<ReplacingFile>();
            if (!connected.profileOut->Open(request.phone, error))
                return false;
        }
    }
    if (!request.trace.empty()) {
        connected.traceOut = std::make_unique<ReplacingFile>();
        if (!connected.traceOut->Open(request.trace, error)) {
            error = "--trace: " + error;
            return false;
        }
    }

    HostOptions options;
    options.log = request.log;
    CComPtr<IConfigurationSet> configuration;
    SetErrorInfo(0, nullptr);
    if (HRESULT hr = LoadProductConfiguration(DemoProductConfigurationPath(), &configuration); FAILED(hr)) {
        error = "cannot load the product configuration " + DemoProductConfigurationPath() + ": " +
                TakeFailure(hr).Describe();
        return false;
    }
    options.configuration = configuration;
    try {
        connected.phone = phone::MakePhone(profile);
        const SimulatedPhone simulated = ConnectSimulatedPhone({LinkKind::Plain, {}}, connected.phone);
        connected.wire = simulated.wire;
        if (connected.traceOut)
            connected.wire->SetTrace(FrameTrace::Over(connected.traceOut->Stream()));
        options.communication = simulated.service;
        options.phoneVersion = simulated.versions;
        options.phoneFileSystem = simulated.fileSystem;
    } catch (const std::exception& e) {
        error = "cannot make the phone " + request.phone + ": " + e.what();
        return false;
    }
    connected.access = BuildSubsystemAccess(options);
    if (!connected.access) {
        error = "no memory for the host's services";
        return false;
    }
    return true;
}

bool WriteBackProfile(ConnectedPhone& connected, std::string& error)
{
    if (!connected.profileOut)
        return true;
    std::string text;
    if (!phone::FormatProfile(phone::CurrentProfile(connected.phone), text, error)) {
        error = "cannot write " + connected.profileOut->Target() + ": " + error;
        connected.profileOut->Discard();
        return false;
    }
    return connected.profileOut->Write(text, error) && connected.profileOut->Commit(error);
}

bool FinishTrace(ConnectedPhone& connected, std::string& error)
{
    if (!connected.traceOut)
        return true;
    if (connected.wire)
        connected.wire->SetTrace(nullptr);
    if (!connected.traceOut->Commit(error)) {
        error = "--trace: " + error;
        return false;
    }
    return true;
}

}  // namespace host::tool
