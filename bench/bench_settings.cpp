// Settings backup and restore of the general data-access item at 3,000 and 30,000 configured
// settings in turns: the real item through the module, the host's product configuration
// (generated here, all settings in one group, each in an NVD area of its own) and the
// simulated phone. Reports the time per setting; the cost must grow linearly, so after the
// runs one line per operation gives the per-setting cost at 30,000 against that at 3,000
// (at most 1.15).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <memory>
#include <optional>
#include <string>

#include "bench_item.h"
#include "bench_per_entry.h"
#include "bench_profile_item.h"
#include "host/product_configuration.h"
#include "host/simulated_phone.h"
#include "host/subsystem_access.h"
#include "kxapi/moduleclasses.h"
#include "phone/profile.h"
#include "platform/clock.h"
#include "platform/handles.h"
#include "platform/registry.h"
#include "platform/storage.h"
#include "support/test_support.h"

namespace {

constexpr char16_t kItemName[] = u"PushToTalkSettings";
constexpr char16_t kItemVersion[] = u"1.0";
constexpr DWORD kFirstArea = 0x10000;
constexpr int kFew = 3000;  // settings
constexpr int kMany = 30000;

// The product configuration of `count` settings of the item, each a 4-byte number.
std::filesystem::path WriteConfiguration(int count)
{
    const auto path = std::filesystem::temp_directory_path() /
                      ("kx_bench_settings_" + std::to_string(::getpid()) + "_" + std::to_string(count) + ".xml");
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ProductConfiguration><ProductData><DataItems>\n"
        << "<PushToTalkSettings Version=\"1.0\"><Configuration><SWVersion>V 21.0.045</SWVersion>\n<Group><Name>Bench</Name>\n";
    for (int i = 0; i < count; ++i)
        out << "<Setting><Name>S" << i << "</Name><Size>4</Size><Type>UInt</Type><Endianess>BigEndian</Endianess>"
            << "<ISIServer><Name>NVD</Name><ID>" << kFirstArea + i << "</ID><Offset>0</Offset></ISIServer></Setting>\n";
    out << "</Group></Configuration></PushToTalkSettings>\n</DataItems></ProductData></ProductConfiguration>\n";
    return path;
}

// A blank phone whose NVD holds `count` areas of the configuration, each a 4-byte number
// (the setting's index, big-endian).
phone::Profile PhoneWithSettings(int count)
{
    std::string settings = "<Settings>";
    char area[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(area, sizeof area, "<Nvd Number=\"0x%X\">%08X</Nvd>", static_cast<unsigned>(kFirstArea + i),
                      static_cast<unsigned>(i));
        settings += area;
    }
    settings += "</Settings>";
    return bench::BlankProfileWith(settings);
}

// The module's item on a simulated phone holding `count` settings, with the host's product
// configuration of them.
class Bench {
public:
    explicit Bench(int count)
        : m_registry("KX_REGISTRY", (test_support::program_folder() / "kx_registry.txt").string()),
          m_configurationPath(WriteConfiguration(count))
    {
        platform::registry::Reset();
        Check(host::LoadProductConfiguration(m_configurationPath.string(), &m_configuration), "configuration");
        m_phone = phone::MakePhone(PhoneWithSettings(count));
        m_setup = host::ConnectSimulatedPhone({host::LinkKind::Plain}, m_phone);
        host::HostOptions options;
        options.communication = m_setup.service.p;
        options.configuration = m_configuration;
        options.phoneVersion = m_setup.versions;
        m_access = host::BuildSubsystemAccess(options);
        m_item.emplace(CLSID_GeneralDataAccess, kItemName, kItemVersion, m_access->GetUnknown());
    }
    ~Bench()
    {
        m_item.reset();
        std::filesystem::remove(m_configurationPath);
        platform::registry::Reset();
    }

    CComPtr<IStorage> Backup() { return m_item->Backup(); }
    void Restore(IStorage* storage) { m_item->Restore(storage); }

private:
    static void Check(HRESULT hr, const char* what) { bench::ModuleItem::Check(hr, what); }

    platform::ScopedVirtualClock m_clock;
    test_support::ScopedEnv m_registry;
    std::filesystem::path m_configurationPath;
    CComPtr<IConfigurationSet> m_configuration;
    phone::ProfiledPhone m_phone;
    host::SimulatedPhone m_setup;
    CComPtr<CComObject<host::SubsystemAccess>> m_access;
    std::optional<bench::ModuleItem> m_item;
};

bench::PerEntryCost& Costs()
{
    static bench::PerEntryCost costs("settings", "setting");
    return costs;
}

void BM_SettingsBackup(benchmark::State& state)
{
    Bench bench(static_cast<int>(state.range(0)));
    Costs().Measure(state, "backup", [&] { benchmark::DoNotOptimize(bench.Backup()); });
}

void BM_SettingsRestore(benchmark::State& state)
{
    Bench bench(static_cast<int>(state.range(0)));
    const CComPtr<IStorage> storage = bench.Backup();
    Costs().Measure(state, "restore", [&] { bench.Restore(storage); });
}

BENCHMARK(BM_SettingsBackup)->Arg(kFew)->Arg(kMany)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsRestore)->Arg(kFew)->Arg(kMany)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Linear: the per-setting cost at 30,000 over that at 3,000 is at most 1.15.
    return Costs().Main(argc, argv, kFew, kMany, 1.15);
}
