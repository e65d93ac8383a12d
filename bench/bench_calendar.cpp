// CalendarItems backup and restore of the Organizer item at N = 1,000 and 10,000 calendar
// entries: the real item through the module, the host's services and a simulated phone whose
// calendar server holds N events of a category, a summary, a location, a rule and two
// date-times. Reports the time per entry; module and phone together must grow linearly, so
// after the runs one line per operation gives the per-entry cost at 10,000 against that at
// 1,000 (at most 1.15).
#include <benchmark/benchmark.h>

#include <string>

#include "bench_per_entry.h"
#include "bench_profile_item.h"
#include "kxapi/moduleclasses.h"

namespace {

constexpr char16_t kName[] = u"CalendarItems";
constexpr char16_t kVersion[] = u"Rv20_SRV_VER_3_6_OR_LATER";

// A blank phone whose calendar holds `count` events.
phone::Profile PhoneWithEntries(int count)
{
    std::string calendar = "<Calendar>";
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i), day = (i % 28 < 9 ? "0" : "") + std::to_string(1 + i % 28);
        calendar += "<Entry Kind=\"1\" Id=\"" + n + "\"><Value Id=\"259\">1</Value><Value Id=\"260\">3</Value>"
                    "<Value Id=\"261\">2</Value><Text Id=\"513\">Meeting " + n + "</Text><Text Id=\"515\">Room " + n +
                    "</Text><DateTime Id=\"769\" Zone=\"0x56\">201003" + day + "T093000</DateTime>"
                    "<DateTime Id=\"770\" Zone=\"0x56\">201003" + day + "T103000</DateTime></Entry>";
    }
    calendar += "</Calendar>";
    return bench::BlankProfileWith(calendar);
}

bench::PerEntryCost& Costs()
{
    static bench::PerEntryCost costs("calendar", "entry");
    return costs;
}

void BM_CalendarBackup(benchmark::State& state)
{
    bench::ProfileItem bench(PhoneWithEntries(static_cast<int>(state.range(0))), CLSID_Organizer, kName, kVersion);
    Costs().Measure(state, "backup", [&] { benchmark::DoNotOptimize(bench.Backup()); });
}

void BM_CalendarRestore(benchmark::State& state)
{
    bench::ProfileItem bench(PhoneWithEntries(static_cast<int>(state.range(0))), CLSID_Organizer, kName, kVersion);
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
