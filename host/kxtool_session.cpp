#include "host/kxtool_session.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "host/diagnostic_log.h"
#include "host/product_configuration.h"
#include "host/simulated_phone.h"
#include "platform/codepage.h"
#include "platform/format.h"

namespace host::tool {

namespace {

// Wakes the interrupt thread when its object goes.
constexpr int kStopSignal = SIGUSR2;

sigset_t WaitedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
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
        if (sigwait(&set, &signal) == 0 && signal == SIGINT) {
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

namespace {

// The host's log: KX_LOG names a log file ("-" for standard error), KX_LOG_LEVEL the
// highest level kept (1 errors ... 6 details; 1 when unset). No log without KX_LOG.
CComPtr<IKxDiagnosticLogWrite> HostLog()
{
    const char* path = std::getenv("KX_LOG");
    if (!path || !*path)
        return nullptr;
    const char* level = std::getenv("KX_LOG_LEVEL");
    const LONG maxLevel = level ? static_cast<LONG>(std::strtol(level, nullptr, 10)) : 1;
    return std::string(path) == "-" ? TextLog::Create(stderr, maxLevel) : TextLog::Open(path, maxLevel);
}

}  // namespace

bool ConnectPhone(const std::string& phone, const std::string& trace, ConnectedPhone& connected, std::string& error)
{
    connected = ConnectedPhone();
    phone::Profile profile = phone::Profile::Demo();
    if (phone != "demo") {
        std::error_code failure;
        if (!std::filesystem::is_regular_file(phone, failure)) {
            error = "cannot read the phone profile " + phone;
            return false;
        }
        if (!host::LoadProfile(phone, profile, error)) {
            error = "not a phone profile: " + error;
            return false;
        }
        connected.profilePath = phone;
    }
    connected.phone = phone::MakePhone(profile);

    HostOptions options;
    options.log = HostLog();
    CComPtr<IConfigurationSet> configuration;
    if (SUCCEEDED(LoadProductConfiguration(DemoProductConfigurationPath(), &configuration)))
        options.configuration = configuration;
    try {
        const SimulatedPhone simulated = ConnectSimulatedPhone({LinkKind::Plain, trace}, connected.phone);
        options.communication = simulated.service;
        options.phoneVersion = simulated.versions;
    } catch (const std::exception& e) {
        error = std::string("cannot connect the phone: ") + e.what();
        return false;
    }
    connected.access = BuildSubsystemAccess(options);
    if (!connected.access) {
        error = "no memory for the host's services";
        return false;
    }
    return true;
}

bool WriteBackProfile(const ConnectedPhone& connected, std::string& error)
{
    if (connected.profilePath.empty())
        return true;
    return host::SaveProfile(connected.profilePath, phone::CurrentProfile(connected.phone), error);
}

}  // namespace host::tool
