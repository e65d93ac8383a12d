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
#include "phone/servers/phonebook.h"
#include "platform/clock.h"
#include "platform/codepage.h"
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
    phone::Profile profile = phone::MakeBlankProfile();
    phone::PhonebookMemory& contacts = profile.Section<phone::PhonebookSection>().memories[5];
    contacts.locations = static_cast<WORD>(count);
    for (int i = 1; i <= count; ++i) {
        const std::u16string n = platform::utf8_to_wide(std::to_string(i));
        contacts.entries[static_cast<WORD>(i)].fields = {
            phone::TextField(0x46, 1, u"Given " + n), phone::TextField(0x47, 2, u"Family " + n),
            phone::NumberField(3, 3, u"+35840" + n), phone::NumberField(4, 2, u"+35890" + n),
            phone::NumberField(5, 6, u"+35891" + n), phone::TextField(0x08, 6, u"contact" + n + u"@example.com", 1)};
    }
    return profile;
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
