// Contacts backup and restore of the Phonebook item ("Contacts" "Rv20_FILE2") at N = 100 and
// 1,000 contacts: the real item through the module, the host's services and a simulated
// phone whose phonebook holds N contacts of a name, three numbers and an e-mail address.
// Reports the time per contact; the cost must grow linearly, so after the runs one line per
// operation gives the per-contact cost at 1,000 against that at 100 (at most 1.15). The
// phone's pauses between writes run on a virtual clock, so only the work is timed.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "bench_per_entry.h"
#include "bench_profile_item.h"
#include "kxapi/moduleclasses.h"
#include "phone/profile.h"
#include "platform/clock.h"
#include "platform/handles.h"
#include "platform/registry.h"
#include "platform/storage.h"
#include "support/test_support.h"

namespace {

constexpr char16_t kName[] = u"Contacts";
constexpr char16_t kVersion[] = u"Rv20_FILE2";

// A blank phone whose contacts memory holds `count` contacts.
phone::Profile PhoneWithContacts(int count)
{
    std::string phonebook = "<Phonebook><Memory Id=\"0x05\" Locations=\"" + std::to_string(count) + "\">";
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        phonebook += "<Entry Location=\"" + n + "\"><Text Type=\"0x46\" Index=\"1\">Given " + n +
                     "</Text><Text Type=\"0x47\" Index=\"2\">Family " + n +
                     "</Text><Number NumberType=\"3\" Index=\"3\">+35840" + n +
                     "</Number><Number NumberType=\"2\" Index=\"4\">+35890" + n +
                     "</Number><Number NumberType=\"6\" Index=\"5\">+35891" + n +
                     "</Number><Text Type=\"0x08\" Index=\"6\" SubType=\"1\">contact" + n + "@example.com</Text></Entry>";
    }
    phonebook += "</Memory></Phonebook>";
    return bench::BlankProfileWith(phonebook);
}

// The Contacts row over a phone of `count` contacts.
class Bench : public bench::ProfileItem {
public:
    explicit Bench(int count) : ProfileItem(PhoneWithContacts(count), CLSID_Phonebook, kName, kVersion) {}
};

bench::PerEntryCost& Costs()
{
    static bench::PerEntryCost costs("contacts", "contact");
    return costs;
}

void BM_ContactsBackup(benchmark::State& state)
{
    Bench bench(static_cast<int>(state.range(0)));
    Costs().Measure(state, "backup", [&] { benchmark::DoNotOptimize(bench.Backup()); });
}

void BM_ContactsRestore(benchmark::State& state)
{
    Bench bench(static_cast<int>(state.range(0)));
    const CComPtr<IStorage> storage = bench.Backup();
    Costs().Measure(state, "restore", [&] { bench.Restore(storage); });
}

BENCHMARK(BM_ContactsBackup)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContactsRestore)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Linear: the per-contact cost at 1,000 over that at 100 is at most 1.15.
    return Costs().Main(argc, argv, 100, 1000, 1.15);
}
