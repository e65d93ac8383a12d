// FileBackup's backup of a few hundred files of the demo's size (16 KiB each, in ten
// folders) through the module, the host's phone file-system service and the simulated phone,
// against a plain copy of the same bytes with their Crc16. Reports bytes per second of each;
// after the runs one line gives the backup's rate against the copy's (the goal: at least 0.7).
// Then the cost per file of a backup of 3,000 and of 30,000 small files, in turns: linear,
// module and phone together (the goal: at most 1.15 times at 30,000).
//
// A filter given on the command line runs only what it names, once each, so that the two
// rates can be counted in instructions:
//     valgrind --tool=callgrind bench_filebackup --benchmark_filter=/300/ --benchmark_min_time=0.000001
// then the inclusive cost of CDataItemBase<CFileBackup>::Backup per call (less the phone's
// first checksums) against that of BM_PlainCopyWithCrc16 less its Bench.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_per_entry.h"
#include "framework/pdcodec.h"
#include "host/product_configuration.h"
#include "host/simulated_phone.h"
#include "host/subsystem_access.h"
#include "kxapi/moduleclasses.h"
#include "phone/filestore.h"
#include "phone/profile.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/handles.h"
#include "platform/registry.h"
#include "platform/storage.h"
#include "support/test_support.h"

namespace {

constexpr std::size_t kFileSize = 16 * 1024;
constexpr std::size_t kSmallFileSize = 256;
constexpr int kFewFiles = 3000;
constexpr int kManyFiles = 30000;
constexpr char16_t kRow[] = u"File2Files";

std::filesystem::path WriteConfiguration()
{
    const auto path = std::filesystem::temp_directory_path() / ("kx_bench_filebackup_" + std::to_string(::getpid()) + ".xml");
    std::ofstream(path) << "<ProductConfiguration><ProductData><DataItems><File2Files><Configuration><Items><Item>"
                           "<ItemName>C:\\Bench\\</ItemName><ItemAttributes><Subdirs>true</Subdirs></ItemAttributes>"
                           "</Item></Items></Configuration></File2Files></DataItems></ProductData></ProductConfiguration>";
    return path;
}

// A blank phone with `count` files of `size` bytes below C:\Bench, in ten folders, put in
// the phone's file store.
phone::ProfiledPhone PhoneWithFiles(int count, std::size_t size)
{
    phone::ProfiledPhone made = phone::MakePhone(phone::MakeBlankProfile());
    phone::FileStore& files = *made.facts->Files();
    std::uint32_t x = 2463534242u;
    for (int i = 0; i < count; ++i) {
        std::vector<BYTE> content(size);
        for (BYTE& b : content) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            b = static_cast<BYTE>(x);
        }
        const std::u16string path =
            platform::utf8_to_wide("C:\\Bench\\Folder" + std::to_string(i % 10) + "\\photo" + std::to_string(i) + ".jpg");
        files.AddFile(path, std::move(content)).modified = {2024, 1, 1, 12, 0, 0};
    }
    return made;
}

class Bench {
public:
    explicit Bench(int count, std::size_t size = kFileSize)
        : m_registry("KX_REGISTRY", (test_support::program_folder() / "kx_registry.txt").string()),
          m_configurationPath(WriteConfiguration()), m_phone(PhoneWithFiles(count, size))
    {
        platform::registry::Reset();
        Check(host::LoadProductConfiguration(m_configurationPath.string(), &m_configuration), "configuration");
        m_abort = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        m_setup = host::ConnectSimulatedPhone({host::LinkKind::Plain}, m_phone);
        host::HostOptions options;
        options.communication = m_setup.service.p;
        options.configuration = m_configuration;
        options.phoneVersion = m_setup.versions;
        options.phoneFileSystem = m_setup.fileSystem;
        m_access = host::BuildSubsystemAccess(options);
        Check(CoCreateInstance(CLSID_FileBackup, &m_item), "item");
        Check(CComQIPtr<ISetSubsystemAccess>(m_item)->SetSubsystemAccess(m_access->GetUnknown()), "access");
        m_item->put_Name(CComBSTR(kRow));
        m_item->put_Version(CComBSTR(u"1.0"));
    }
    ~Bench()
    {
        m_item.Release();
        CloseHandle(m_abort);
        std::filesystem::remove(m_configurationPath);
        platform::registry::Reset();
    }

    void Backup()
    {
        CComPtr<IStorage> storage;
        Check(StgCreateMemoryStorage(&storage), "storage");
        Check(m_item->Backup(storage, CComBSTR(kRow), 0, m_abort), "backup");
    }

    // What the backup moves, copied plainly with its checksum.
    WORD CopyWithChecksums() const
    {
        WORD all = 0;
        for (const phone::FileStore::Entry* entry : m_phone.facts->Files()->Entries()) {
            if (entry->folder)
                continue;
            const std::vector<BYTE> copy(entry->content);
            WORD checksum = 0;
            Crc16(copy.data(), static_cast<LONG>(copy.size()), &checksum);
            all ^= checksum;
        }
        return all;
    }

private:
    static void Check(HRESULT hr, const char* what)
    {
        if (FAILED(hr))
            throw std::runtime_error(std::string(what) + " failed");
    }

    platform::ScopedVirtualClock m_clock;
    test_support::ScopedEnv m_registry;
    std::filesystem::path m_configurationPath;
    CComPtr<IConfigurationSet> m_configuration;
    HANDLE m_abort = nullptr;
    phone::ProfiledPhone m_phone;
    host::SimulatedPhone m_setup;
    CComPtr<CComObject<host::SubsystemAccess>> m_access;
    CComPtr<IDataItemComponent> m_item;
};

std::map<std::string, double>& BytesPerSecond()
{
    static std::map<std::string, double> rates;
    return rates;
}

template <class Run>
void Measure(benchmark::State& state, const char* what, Run&& run)
{
    const double bytes = static_cast<double>(state.range(0)) * kFileSize;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    BytesPerSecond()[what] = bytes * static_cast<double>(state.iterations()) / total;
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

void BM_FileBackup(benchmark::State& state)
{
    Bench bench(static_cast<int>(state.range(0)));
    // The phone computes a file's checksum on first demand and keeps it, as a phone does: the
    // runs measure the backup, not the phone's first reading of its files.
    bench.Backup();
    Measure(state, "backup", [&] { bench.Backup(); });
}

void BM_PlainCopyWithCrc16(benchmark::State& state)
{
    Bench bench(static_cast<int>(state.range(0)));
    Measure(state, "copy", [&] { benchmark::DoNotOptimize(bench.CopyWithChecksums()); });
}

bench::PerEntryCost& Costs()
{
    static bench::PerEntryCost costs("files", "file");
    return costs;
}

void BM_SmallFilesBackup(benchmark::State& state)
{
    Bench bench(static_cast<int>(state.range(0)), kSmallFileSize);
    Costs().Measure(state, "backup", [&] { bench.Backup(); });
}

BENCHMARK(BM_FileBackup)->Arg(300)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopyWithCrc16)->Arg(300)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallFilesBackup)->Arg(kFewFiles)->Arg(kManyFiles)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::ConsoleReporter display(benchmark::ConsoleReporter::OO_Tabular);
    if (!benchmark::GetBenchmarkFilter().empty()) {
        // A filter of one's own (a run under callgrind, say) runs what it names, once.
        benchmark::RunSpecifiedBenchmarks(&display);
    } else {
        benchmark::RunSpecifiedBenchmarks(&display, "/300(/|$)");
        bench::PerEntryCost::RunInTurns(display, kFewFiles, kManyFiles);
    }
    benchmark::Shutdown();
    Costs().PrintRatios(kFewFiles, kManyFiles, 1.15);
    const auto& rates = BytesPerSecond();
    if (rates.contains("backup") && rates.contains("copy") && rates.at("copy") > 0) {
        const double ratio = rates.at("backup") / rates.at("copy");
        std::printf("ratio: filebackup: backup rate / plain copy with Crc16 rate = %.2f (goal >= 0.7)%s\n", ratio,
                    ratio >= 0.7 ? "" : " <- under the goal");
    }
    return 0;
}
