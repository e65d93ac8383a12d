// A whole backup of the demo phone through the module, and a restore of it into a fresh demo
// phone, as kxtool runs them: the module found through the build's registry file, every row
// of the component table created in table order, the phone simulated in-process. Each
// reports the process's CPU time per exchange with the phone (a request and its reply),
// host, module, communication library and simulated phone together, the exchanges counted
// once from the frame trace of a run (goal: at most 10 us, a hundredth of a link's round trip).
// Where valgrind is installed, tools/bench.sh also counts the instructions per exchange of the
// measured runs under callgrind and prints them with their goals (150,000 for a backup's
// exchange, 194,000 for a restore's), figures that do not drift with the machine's load.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "host/kxtool_backupfile.h"
#include "host/kxtool_catalog.h"
#include "host/kxtool_commands.h"
#include "host/kxtool_session.h"
#include "platform/codepage.h"
#include "platform/handles.h"

namespace {

namespace fs = std::filesystem;
using host::tool::IndexEntry;

constexpr double kGoalMicroseconds = 10;
constexpr DWORD kChildMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// The registry file that the build writes beside its programs.
void UseTheBuildsRegistry()
{
    static const bool set = [] {
        return ::setenv("KX_REGISTRY", (fs::path(host::tool::ProgramFolder()) / "kx_registry.txt").c_str(), 0) == 0;
    }();
    (void)set;
}

// An open abort event, never set: the items run to their end.
class AbortEvent {
public:
    AbortEvent() : m_event(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}
    ~AbortEvent() { CloseHandle(m_event); }
    AbortEvent(const AbortEvent&) = delete;
    AbortEvent& operator=(const AbortEvent&) = delete;
    HANDLE Get() const { return m_event; }

private:
    HANDLE m_event;
};

// The demo phone with the host's services over it and the module's rows.
struct Session {
    explicit Session(const std::string& trace = {})
    {
        std::string error;
        if (!host::tool::ConnectPhone({.phone = "demo", .trace = trace}, phone, error))
            throw std::runtime_error("no demo phone: " + error);
        host::tool::Failure failure;
        if (!host::tool::LoadCatalog(phone.access->GetUnknown(), catalog, failure))
            throw std::runtime_error("no component table: " + failure.Describe());
    }
    // Puts the frame trace's file in place.
    void FinishTrace()
    {
        if (std::string error; !host::tool::FinishTrace(phone, error))
            throw std::runtime_error("no frame trace: " + error);
    }

    host::tool::ConnectedPhone phone;
    std::vector<host::tool::Component> catalog;
};

HRESULT RunItem(const host::tool::Component& component, const std::function<HRESULT(IDataItemComponent*)>& call)
{
    CComPtr<IDataItemComponent> item;
    const HRESULT hr = component.information->CreateInstance(&item);
    return SUCCEEDED(hr) ? call(item) : hr;
}

// Backs up every item into `root`; the items that succeeded go to `index`.
void Backup(Session& session, IStorage* root, std::vector<IndexEntry>& index)
{
    AbortEvent abort;
    host::tool::IndexNames names(index);
    for (const host::tool::Component& component : session.catalog) {
        const IndexEntry entry = host::tool::NewIndexEntry(component.name, component.version, names);
        const std::u16string storageName = platform::utf8_to_wide(entry.storage);
        const HRESULT hr = RunItem(component, [&](IDataItemComponent* item) {
            CComPtr<IStorage> storage;
            HRESULT created = root->CreateStorage(storageName.c_str(), STGM_CREATE | kChildMode, 0, 0, &storage);
            return SUCCEEDED(created) ? item->Backup(storage, CComBSTR(platform::utf8_to_wide(entry.stream)), 0, abort.Get()) : created;
        });
        if (FAILED(hr))
            root->DestroyElement(storageName.c_str());
        else {
            names.Add(entry);
            index.push_back(entry);
        }
    }
}

// Restores the items of `index` from `root`; answers how many failed.
int Restore(Session& session, IStorage* root, const std::vector<IndexEntry>& index)
{
    AbortEvent abort;
    int failed = 0;
    for (const IndexEntry& entry : index) {
        const host::tool::Component* component = host::tool::FindComponent(session.catalog, entry.name, entry.version);
        const HRESULT hr = !component ? E_FAIL : RunItem(*component, [&](IDataItemComponent* item) {
            CComPtr<IStorage> storage;
            HRESULT opened = root->OpenStorage(platform::utf8_to_wide(entry.storage).c_str(), nullptr, kChildMode, nullptr, 0, &storage);
            return SUCCEEDED(opened) ? item->Restore(storage, CComBSTR(platform::utf8_to_wide(entry.stream)), 0, abort.Get()) : opened;
        });
        failed += FAILED(hr);
    }
    return failed;
}

CComPtr<IStorage> NewStorage()
{
    CComPtr<IStorage> root;
    if (FAILED(StgCreateMemoryStorage(&root)))
        throw std::runtime_error("no memory storage");
    return root;
}

// The requests a run sent: the lines of its frame trace that go to the phone.
template <class Run>
double ExchangesOf(Run&& run)
{
    const fs::path trace = fs::temp_directory_path() / ("kx_bench_backup_" + std::to_string(::getpid()) + ".txt");
    run(trace.string());
    std::ifstream lines(trace);
    double requests = 0;
    for (std::string line; std::getline(lines, line);)
        requests += line.starts_with(">");
    fs::remove(trace);
    return requests;
}

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Runs `run` (true when it went as expected) once per iteration and reports the process's
// CPU time per exchange. Not inlined: tools/bench.sh counts its instructions under callgrind.
template <class Run>
[[gnu::noinline]] void MeasurePerExchange(benchmark::State& state, const char* what, double exchangesPerRun, Run&& run)
{
    double cpuSeconds = 0;
    for (auto _ : state) {
        const double start = ProcessCpuSeconds();
        if (!run())
            state.SkipWithError("the run went otherwise than the first one");
        cpuSeconds += ProcessCpuSeconds() - start;
    }
    const double exchanges = exchangesPerRun * static_cast<double>(state.iterations());
    state.counters["exchanges"] = exchangesPerRun;
    if (exchanges > 0)
        bench::ReportRatio(state, what, cpuSeconds * 1e6 / exchanges, " us per exchange", kGoalMicroseconds);
}

void BM_BackupOfTheDemoPhone(benchmark::State& state)
{
    UseTheBuildsRegistry();
    try {
        const double exchanges = ExchangesOf([](const std::string& trace) {
            Session session(trace);
            std::vector<IndexEntry> index;
            Backup(session, NewStorage(), index);
            session.FinishTrace();
        });
        MeasurePerExchange(state, "backup", exchanges, [] {
            Session session;
            std::vector<IndexEntry> index;
            Backup(session, NewStorage(), index);
            return !index.empty();
        });
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_BackupOfTheDemoPhone)->Unit(benchmark::kMillisecond);

void BM_RestoreIntoTheDemoPhone(benchmark::State& state)
{
    UseTheBuildsRegistry();
    try {
        const CComPtr<IStorage> root = NewStorage();
        std::vector<IndexEntry> index;
        {
            Session session;
            Backup(session, root, index);
        }
        // Some items refuse a restore into the demo phone, as kxtool's run shows; every run
        // must fail the same ones.
        int refused = 0;
        const double exchanges = ExchangesOf([&](const std::string& trace) {
            Session session(trace);
            refused = Restore(session, root, index);
            session.FinishTrace();
        });
        MeasurePerExchange(state, "restore", exchanges, [&] {
            Session session;  // a fresh demo phone
            return Restore(session, root, index) == refused;
        });
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_RestoreIntoTheDemoPhone)->Unit(benchmark::kMillisecond);

}  // namespace
