// CalendarItems backup and restore of the Organizer item at N = 1,000 and 10,000 calendar
// entries: the real item through the module, the host's services and a simulated phone whose
// calendar server holds N events of a category, a summary, a location, a rule and two
// date-times. Reports the time per entry; module and phone together must grow linearly, so
// after the runs one line per operation gives the per-entry cost at 10,000 against that at
// 1,000 (at most 1.15).
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "bench_item.h"
#include "bench_per_entry.h"
#include "host/simulated_phone.h"
#include "host/subsystem_access.h"
#include "kxapi/registry.h"
#include "phone/profile.h"
#include "phone/servers/calendar.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/registry.h"
#include "platform/test_support.h"

namespace {

constexpr char16_t kName[] = u"CalendarItems";
constexpr char16_t kVersion[] = u"Rv20_SRV_VER_3_6_OR_LATER";

// A blank phone whose calendar holds `count` events.
phone::Profile PhoneWithEntries(int count)
{
    phone::Profile profile = phone::MakeBlankProfile();
    auto& entries = profile.Section<phone::CalendarSection>().entries;
    for (int i = 1; i <= count; ++i) {
        const std::u16string n = platform::utf8_to_wide(std::to_string(i));
        const BYTE day = static_cast<BYTE>(1 + i % 28);
        entries.push_back({static_cast<DWORD>(i), phone::calendar::kEvent,
                           {{259, 1}, {260, 3}, {261, 2}, {513, 0, u"Meeting " + n}, {515, 0, u"Room " + n},
                            {769, 0, {}, {2010, 3, day, 9, 30, 0, 0x40 | 22}}, {770, 0, {}, {2010, 3, day, 10, 30, 0, 0x40 | 22}}}});
    }
    return profile;
}

class Bench {
public:
    explicit Bench(int count)
        : m_registry("KX_REGISTRY", (test_support::program_folder() / "kx_registry.txt").string()),
          m_phone(phone::MakePhone(PhoneWithEntries(count)))
    {
        platform::registry::Reset();
        m_setup = host::ConnectSimulatedPhone({host::LinkKind::Plain}, m_phone);
        host::HostOptions options;
        options.communication = m_setup.service.p;
        options.phoneVersion = m_setup.versions;
        options.phoneFileSystem = m_setup.fileSystem;
        m_access = host::BuildSubsystemAccess(options);
        m_item.emplace(CLSID_Organizer, kName, kVersion, m_access->GetUnknown());
    }
    ~Bench()
    {
        m_item.reset();
        platform::registry::Reset();
    }

    CComPtr<IStorage> Backup() { return m_item->Backup(); }
    void Restore(IStorage* storage) { m_item->Restore(storage); }

private:
    platform::ScopedVirtualClock m_clock;
    test_support::ScopedEnv m_registry;
    phone::ProfiledPhone m_phone;
    host::SimulatedPhone m_setup;
    CComPtr<CComObject<host::SubsystemAccess>> m_access;
    std::optional<bench::ModuleItem> m_item;
};

bench::PerEntryCost& Costs()
{
    static bench::PerEntryCost costs("calendar", "entry");
    return costs;
}

void BM_CalendarBackup(benchmark::State& state)
{
    Bench bench(static_cast<int>(state.range(0)));
    Costs().Measure(state, "backup", [&] { benchmark::DoNotOptimize(bench.Backup()); });
}

void BM_CalendarRestore(benchmark::State& state)
{
    Bench bench(static_cast<int>(state.range(0)));
    const CComPtr<IStorage> storage = bench.Backup();
    Costs().Measure(state, "restore", [&] { bench.Restore(storage); });
}

BENCHMARK(BM_CalendarBackup)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarRestore)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Linear, phone included: the per-entry cost at 10,000 over that at 1,000 is at most 1.15.
    return Costs().Main(argc, argv, 1000, 10000, 1.15);
}
