// Every built item of the component table, backed up and restored with the n-th counted platform
// call failing, for n = 1, 2, ... until a run goes through without the fault firing. At each n
// the call must fail cleanly (a failure HRESULT with a description in the error information, or
// the failed call's own HRESULT passed on) or give exactly what the run without a fault gives;
// it must release what it took (the item and the storage are back at their reference counts, no
// element is left open, and LeakSanitizer finds nothing at exit); and a restore that fails must
// say so. An item joins the loop by being
// built: the rows come from the module's component registry, and a row whose item answers
// E_NOTIMPL "not available in this build" is passed over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <typeinfo>
#include <string>
#include <vector>

#include "item_host.h"
#include "phone/servers/zenq.h"
#include "platform/faults.h"
#include "platform/storage.h"

namespace {

using namespace faultstest;
using test_support::TakeErrorDescription;

constexpr LONG kEveryRow = -1;
// An operation of at most this many counted calls is failed at every one of them; a longer one
// (a T9 record or user profiles parsed value by value) at the first half of that many and at
// as many more spread evenly over the rest, so that the loop over every item stays quick under
// the sanitizers while each kind of call, early and late, still fails once.
constexpr unsigned long kEveryPointLimit = 200;
// The failure points tried on each further row of a class.
constexpr unsigned long kSampledFaults = 8;
constexpr char16_t kStreamName[] = u"Item";

ULONG References(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

std::vector<BYTE> Bytes(IStorage* storage)
{
    std::vector<BYTE> bytes;
    EXPECT_EQ(platform::storage_to_bytes(storage, bytes), S_OK);
    return bytes;
}

// Whether every element of the storage opens again: no object of it was left open.
bool NothingLeftOpen(IStorage* storage)
{
    for (const std::string& name : test_support::ElementNames(storage)) {
        const std::u16string wide = test_support::Wide(name);
        CComPtr<IStream> stream;
        CComPtr<IStorage> child;
        if (FAILED(storage->OpenStream(wide.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream)) &&
            FAILED(storage->OpenStorage(wide.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &child)))
            return false;
    }
    return true;
}

std::string Label(IDataItemComponentInformation* information)
{
    CComBSTR name, version;
    information->get_Name(&name);
    information->get_Version(&version);
    return platform::wide_to_utf8(name.view()) + " " + platform::wide_to_utf8(version.view());
}

// One run of Backup or Restore with the n-th counted call failing (n = 0: none).
struct Outcome {
    HRESULT hr = E_FAIL;
    const char* fired = nullptr;  // the call that failed; null when the fault did not fire
    std::string description;      // of the error information the run left
};

enum class Operation { Backup, Restore };

// The phone a row runs on: `profile`, with the server version the row serves where the demo's
// is another (ZenqServiceAddresses 1.0 serves a contact-service server below 3.0 only).
phone::Profile ForRow(const std::string& label, phone::Profile profile)
{
    if (label == "ZenqServiceAddresses 1.0")
        profile.Section<phone::ZenqSection>().version = {2, 0};
    return profile;
}

// Whether the row's backup leaves something in the phone (the phone's own backup server keeps
// its backup file, and the next backup takes the next name): each such backup runs on a fresh
// phone.
bool BackupChangesThePhone(const std::string& label) { return label == "BackupServer 1.0"; }

class FaultLoop : public ItemHostTest {
protected:
    // The rows of the component table, in its order.
    std::vector<CComPtr<IDataItemComponentInformation>> Rows(IDataItemComponentDll* registry)
    {
        std::vector<CComPtr<IDataItemComponentInformation>> rows;
        CComPtr<IDataItemComponentInformations> list;
        EXPECT_EQ(registry->CreateComponentList(kEveryRow, &list), S_OK);
        LONG count = 0;
        if (list) list->get_Count(&count);
        for (LONG i = 1; i <= count; ++i) {
            CComPtr<IDataItemComponentInformation> row;
            EXPECT_EQ(list->get_Item(i, &row), S_OK);
            rows.push_back(row);
        }
        return rows;
    }

    // The item of the row over the host connected now.
    CComPtr<IDataItemComponent> NewItem(std::size_t row)
    {
        CComPtr<IDataItemComponent> item;
        EXPECT_EQ(m_rows.at(row)->CreateInstance(&item), S_OK) << TakeErrorDescription();
        return item;
    }

    void Connect(const phone::Profile& profile) { m_rows = Rows(ConnectItemHost(profile)); }

    // Runs the operation on the item with the n-th counted call failing, and checks that the
    // item and the storage are held as before.
    Outcome RunOnce(Operation operation, IDataItemComponent* item, IStorage* storage, unsigned long n)
    {
        CComBSTR name(kStreamName);
        const ULONG itemReferences = References(item);
        SetErrorInfo(0, nullptr);
        ForgetLog();
        Outcome run;
        {
            platform::faults::FaultScope fault(n);
            run.hr = operation == Operation::Backup ? item->Backup(storage, name, 0, abortEvent)
                                                    : item->Restore(storage, name, 0, abortEvent);
            run.fired = platform::faults::FiredCall();
        }
        run.description = TakeErrorDescription();
        EXPECT_EQ(References(item), itemReferences) << "the item is held by what the run left";
        EXPECT_EQ(References(storage), 1u) << "the storage is held by what the run left";
        EXPECT_TRUE(NothingLeftOpen(storage)) << "an element of the storage was left open";
        return run;
    }

    std::vector<CComPtr<IDataItemComponentInformation>> m_rows;
};

// Checks the outcome of a run whose fault fired; `same` tells whether it left what the run
// without a fault leaves. A clean failure is the item's own report, with its description, or
// the failed call's own HRESULT passed on as it came (a platform call sets no error
// information; the system's texts describe these codes).
void ExpectCleanFailureOrSameResult(const Outcome& run, bool same, const std::string& where)
{
    const HRESULT passedOn[] = {STG_E_READFAULT, STG_E_WRITEFAULT, STG_E_INSUFFICIENTMEMORY, STG_E_MEDIUMFULL, E_OUTOFMEMORY};
    if (FAILED(run.hr)) {
        if (std::ranges::find(passedOn, run.hr) != std::end(passedOn))
            return;
        EXPECT_FALSE(run.description.empty()) << where << ": " << std::hex << run.hr << " without a description";
    } else {
        EXPECT_TRUE(same) << where << ": the failure was taken for success, and the result differs";
    }
}

// The fault numbers to try for an operation of `calls` counted calls, ending past the last call,
// where the operation runs without a fault.
std::vector<unsigned long> FaultPoints(unsigned long calls, bool everyPoint)
{
    std::vector<unsigned long> points;
    const unsigned long whole = everyPoint ? std::min(calls, kEveryPointLimit / 2) : 0;
    for (unsigned long n = 1; n <= whole; ++n)
        points.push_back(n);
    const unsigned long spread = everyPoint ? (calls <= kEveryPointLimit ? calls - whole : kEveryPointLimit / 2) : kSampledFaults;
    const unsigned long rest = calls - whole;
    for (unsigned long i = 1; i <= spread && rest > 0; ++i)
        points.push_back(whole + std::max(1ul, rest * i / spread));
    points.erase(std::unique(points.begin(), points.end()), points.end());
    points.push_back(calls + 1);
    return points;
}

// Runs `once` at each fault point until a run in which the fault did not fire; the last point
// at which it fired.
template <class Once>
unsigned long LoopFaults(unsigned long calls, bool everyPoint, Once once)
{
    unsigned long fired = 0;
    for (unsigned long n : FaultPoints(calls, everyPoint)) {
        if (!once(n))
            break;
        fired = n;
    }
    return fired;
}

TEST_F(FaultLoop, EveryBuiltItemFailsCleanlyAtEveryFaultOfBackupAndRestore)
{
    // Which rows are built, and the class behind each: every failure point of a class is tried
    // on the row whose backup makes the fewest counted calls (see kEveryPointLimit); the class's
    // other rows try a sample of about kSampledFaults evenly spread points each.
    Connect(phone::Profile::Demo());
    const std::size_t rowCount = m_rows.size();
    ASSERT_GT(rowCount, 0u);
    struct Built {
        std::size_t row;
        std::string label, type;
        std::vector<BYTE> backup;
        unsigned long calls;
    };
    std::vector<Built> built;
    std::map<std::string, unsigned long> fewestCalls;  // by class
    for (std::size_t row = 0; row < rowCount; ++row) {
        const std::string label = Label(m_rows[row]);
        const bool ownPhone = !(ForRow(label, phone::Profile::Demo()) == phone::Profile::Demo());
        if (ownPhone)
            Connect(ForRow(label, phone::Profile::Demo()));
        CComPtr<IDataItemComponent> item = NewItem(row);
        CComPtr<IStorage> reference = test_support::MemoryStorage();
        const Outcome plain = RunOnce(Operation::Backup, item, reference, 0);
        if (ownPhone)
            Connect(phone::Profile::Demo());
        if (plain.hr == E_NOTIMPL && plain.description.find("not available in this build") != std::string::npos)
            continue;
        ASSERT_EQ(plain.hr, S_OK) << label << ": " << plain.description;
        const std::string type = typeid(*item.p).name();
        const unsigned long calls = platform::faults::Calls();
        built.push_back({row, label, type, Bytes(reference), calls});
        auto [least, added] = fewestCalls.emplace(type, calls);
        if (!added && calls < least->second) least->second = calls;
    }
    ASSERT_FALSE(built.empty()) << "no item of the component table is built";

    for (const Built& b : built) {
        unsigned long& fewest = fewestCalls[b.type];
        const bool everyPoint = fewest == b.calls;
        if (everyPoint) fewest = 0;  // one row per class
        Connect(ForRow(b.label, phone::Profile::Demo()));

        const unsigned long backupFaults = LoopFaults(b.calls, everyPoint, [&](unsigned long n) {
            if (BackupChangesThePhone(b.label))
                Connect(ForRow(b.label, phone::Profile::Demo()));
            CComPtr<IStorage> storage = test_support::MemoryStorage();
            const Outcome run = RunOnce(Operation::Backup, NewItem(b.row), storage, n);
            const std::string where = b.label + " backup, fault " + std::to_string(n) + " at " + (run.fired ? run.fired : "-");
            if (!run.fired) {
                EXPECT_EQ(run.hr, S_OK) << where << ": " << run.description;
                return false;
            }
            ExpectCleanFailureOrSameResult(run, SUCCEEDED(run.hr) && Bytes(storage) == b.backup, where);
            return true;
        });

        auto source = [&] {
            CComPtr<IStorage> storage;
            EXPECT_EQ(platform::open_storage_on_bytes(b.backup, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &storage), S_OK);
            return storage;
        };
        // Restores go into a blank phone, where what they write shows. A verifier refuses a phone
        // other than the one backed up: it restores into that one. An item that restores nothing
        // refuses every restore, and must go on refusing it. The run without a fault tells what a
        // whole restore leaves in the phone.
        phone::Profile target = ForRow(b.label, phone::MakeBlankProfile());
        Connect(target);
        Outcome plain = RunOnce(Operation::Restore, NewItem(b.row), source(), 0);
        if (FAILED(plain.hr)) {
            target = ForRow(b.label, phone::Profile::Demo());
            Connect(target);
            plain = RunOnce(Operation::Restore, NewItem(b.row), source(), 0);
        }

        const unsigned long restoreCalls = platform::faults::Calls();
        const phone::Profile restored = PhoneState();

        const unsigned long restoreFaults = LoopFaults(restoreCalls, everyPoint, [&](unsigned long n) {
            Connect(target);
            const Outcome run = RunOnce(Operation::Restore, NewItem(b.row), source(), n);
            const std::string where = b.label + " restore, fault " + std::to_string(n) + " at " + (run.fired ? run.fired : "-");
            if (!run.fired) {
                EXPECT_EQ(run.hr, plain.hr) << where << ": " << run.description;
                return false;
            }
            // A refusal stays the refusal it is without the fault (whose text the fault may take).
            if (FAILED(plain.hr) && run.hr == plain.hr)
                return true;
            ExpectCleanFailureOrSameResult(run, SUCCEEDED(plain.hr) && PhoneState() == restored, where);
            return true;
        });
        std::printf("[ faults   ] %-34s backup %4lu of %4lu, restore %4lu of %4lu%s\n", b.label.c_str(), backupFaults, b.calls,
                    restoreFaults, restoreCalls, everyPoint ? "" : " (sampled)");
    }
}

}  // namespace
