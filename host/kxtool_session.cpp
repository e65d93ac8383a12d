/*
 * Holds together what surrounds a run of items: signals turned into an event, a progress line, the
 * log, and the simulated phone with its services. ConnectPhone fills one ConnectedPhone and opens
 * the output files before it makes the phone, so that an unusable target stops the run early.
 * WriteBackProfile and FinishTrace later commit those files, and succeed at once when theirs was
 * not opened. InterruptAbort shares two atomic flags and the event with its own thread, so its
 * setup and teardown keep a fixed order.
 */
#include "host/kxtool_session.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <utility>
#include <cstring>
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
constexpr std::pair<const char*, int> kInterruptSignals[] = {
    {"SIGINT", SIGINT},   {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP},   {"SIGQUIT", SIGQUIT},     {"SIGPIPE", SIGPIPE},
    {"SIGALRM", SIGALRM}, {"SIGUSR1", SIGUSR1}, {"SIGXCPU", SIGXCPU}, {"SIGVTALRM", SIGVTALRM},
};

// Both the mask and sigwait take this same set: a signal waited for but not blocked could still
// end the process by its default action.
sigset_t WaitedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const auto& [name, number] : kInterruptSignals)
        sigaddset(&set, number);
    sigaddset(&set, kStopSignal);
    return set;
}

}  // namespace

InterruptAbort::InterruptAbort() : m_event(CreateEvent(nullptr, TRUE, FALSE, nullptr))
{
    if (const char* test = std::getenv("KX_TEST_SIGNAL"); test && *test) {
        const std::string text = test;
        const std::size_t at = text.find('@');
        for (const auto& [name, number] : kInterruptSignals)
            if (text.substr(0, at) == name)
                m_testSignal = number;
        if (at != std::string::npos) {
            // SIGTERM@3+ means item 3 at its progress, since strtoul stops at the plus sign.
            // Without an '@' the item stays 0, which no item numbered from 1 matches.
            m_testAtProgress = text.ends_with('+');
            m_testItem = std::strtoul(text.c_str() + at + 1, nullptr, 10);
        }
    }
    const sigset_t set = WaitedSignals();
    // Block first, then start the thread: it inherits the mask, so a signal that comes before Wait
    // has begun stays pending until sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &set, &m_previousMask);
    m_waiter = std::thread([this] { Wait(); });
}

// The flag goes up before the stop signal, so that Wait, once woken, finds it and leaves its loop.
// The stop signal stays pending if the waiter is not yet in sigwait. The event is closed after the
// join, as the waiter may set it until then.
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
            // Set before the event, so that whoever the event wakes already reads Interrupted() as
            // true. The loop goes on, and a second Ctrl-C only sets both again.
            m_interrupted = true;
            SetEvent(m_event);
        }
    }
}

// m_testSignal is swapped for 0 as it is sent, so later progress events of the same item send
// nothing. The wait is bounded at 10000 sleeps of 1 ms, some ten seconds or more.
void InterruptAbort::SignalAt(std::size_t n, bool progress)
{
    if (!m_testSignal || n != m_testItem || progress != m_testAtProgress)
        return;
    ::kill(::getpid(), std::exchange(m_testSignal, 0));
    // The signal thread takes it at once; the run goes on as after a signal from outside.
    for (int waited = 0; !m_interrupted && waited < 10000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ProgressLine::ProgressLine(std::FILE* out) : m_out(out), m_terminal(::isatty(::fileno(out)) == 1) {}

void ProgressLine::Start(const std::string& label, std::size_t n, std::size_t count, std::function<void()> onEvent)
{
    m_prefix = platform::format("[%u/%u] %s", static_cast<UINT>(n), static_cast<UINT>(count), label);
    // No clamped percentage equals -1, so the item's first event is shown even at 0.
    m_last = -1;
    m_onEvent = std::move(onEvent);
    if (m_terminal) {
        std::fprintf(m_out, "\r\033[K%s", m_prefix.c_str());
        std::fflush(m_out);
        m_shown = true;
    }
}

// The callback runs ahead of the comparison, so it sees repeated events too: 35, 35, 36 make three
// calls but two lines.
void ProgressLine::Show(LONG percent)
{
    if (m_onEvent)
        m_onEvent();
    percent = std::clamp<LONG>(percent, 0, 100);
    if (percent == m_last)
        return;  // nothing new to say
    m_last = percent;
    const std::string line = platform::format("%s: %d%%", m_prefix, percent);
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
    // m_shown is set on a terminal alone, so no escape codes reach a redirected stream. Dropping
    // the callback keeps a late event from calling into an item that has ended.
    if (m_shown)
        std::fputs("\r\033[K", m_out);
    m_shown = false;
    m_onEvent = nullptr;
}

HRESULT ProgressSink::OnProgress(BSTR, LONG, LONG percent)
{
    m_line.Show(percent);
    return S_OK;
}

bool OpenHostLog(CComPtr<IKxDiagnosticLogWrite>& log, std::string& error)
{
    // Released first, so that the caller holds no log after a failure or when KX_LOG is unset.
    log.Release();
    const char* path = std::getenv("KX_LOG");
    if (!path || !*path)
        return true;
    LONG maxLevel = 1;
    if (const char* level = std::getenv("KX_LOG_LEVEL"); level && *level) {
        char* end = nullptr;
        const long number = std::strtol(level, &end, 10);
        // *end catches trailing characters, as in 3x, and text without a number; the range check
        // then refuses 0 and 7.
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
    // Clears the thread's error object, so that a failure left from an earlier call is not
    // described as this one's.
    SetErrorInfo(0, nullptr);
    if (HRESULT hr = LoadProductConfiguration(DemoProductConfigurationPath(), &configuration); FAILED(hr)) {
        error = "cannot load the product configuration " + DemoProductConfigurationPath() + ": " +
                TakeFailure(hr).Describe();
        return false;
    }
    options.configuration = configuration;
    connected.configuration = configuration;
    try {
        connected.phone = phone::MakePhone(profile);
        const SimulatedPhone simulated = ConnectSimulatedPhone({LinkKind::Plain, {}}, connected.phone);
        connected.wire = simulated.wire;
        // The wire writes into a stream that traceOut owns, so the trace must be detached before
        // that file is committed or destroyed.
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
    // Commit runs only if Write succeeded, so a failed write is not put in the profile's place.
    return connected.profileOut->Write(text, error) && connected.profileOut->Commit(error);
}

bool CarriesPhoneFiles(IConfigurationSet* configuration, const std::string& name)
{
    // A row's name is a plain element name; anything else (a crafted index) carries nothing.
    if (name.empty() || !std::ranges::all_of(name, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }))
        return false;
    CComPtr<IProductConfiguration> product;
    CComPtr<IKxConfigurationOfProduct> root;
    CComPtr<IKxConfigurationNodeList> folders;
    LONG count = 0;
    // The name becomes a step of the query, between DataItems and Configuration, so a slash or
    // bracket in it would select other nodes.
    const std::u16string path =
        u"/ProductConfiguration/ProductData/DataItems/" + platform::utf8_to_wide(name) + u"/Configuration/Items/Item/ItemName";
    return configuration && SUCCEEDED(configuration->GetProductConfiguration(&product)) && product &&
           SUCCEEDED(product->GetConfigurationOfProduct(&root)) && root &&
           SUCCEEDED(root->SelectNodes(CComBSTR(path), &folders)) && folders && SUCCEEDED(folders->GetCount(&count)) &&
           count > 0;
}

bool FinishTrace(ConnectedPhone& connected, std::string& error)
{
    if (!connected.traceOut)
        return true;
    // Detach before the commit, so that no further frame is written to a file being put in place.
    if (connected.wire)
        connected.wire->SetTrace(nullptr);
    if (!connected.traceOut->Commit(error)) {
        error = "--trace: " + error;
        return false;
    }
    return true;
}

}  // namespace host::tool
