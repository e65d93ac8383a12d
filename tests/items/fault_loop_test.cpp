// Every built item of the component table, and each kind of the ConnectivitySettings class,
// backed up and restored with a fault: the n-th counted platform call failing, for n = 1, 2, ...
// until a run goes through without the fault firing (every point up to kEveryPointLimit / 2,
// then as many spread over the rest), and, in restores, the phone failing the n-th exchange (a
// refused write, a status, a cut reply). At each fault the operation must fail cleanly (a
// failure HRESULT with a description in the error information, or the failed call's own
// HRESULT passed on) or give exactly what the run without a fault gives; it must release what
// it took (the item and the storage are back at their reference counts, no element is left
// open, and LeakSanitizer finds nothing at exit).
//
// Restores go into the demo phone, whose data a deletion would take, and a restore that fails
// must leave the phone as it was: always when the fault came before the run without a fault
// first changed the phone, or when it failed a read of the document (a restore reads and checks
// the whole document before it changes anything); and it changes nothing after its fault. An
// item whose restore may leave part of its work done says so in kPartialWork.
//
// Three tests per row (its backup, its restore, its restore against a failing phone), so that
// CTest spreads them. An item joins the loop by being built: the rows
// come from the module's component registry, and a row whose item answers E_NOTIMPL "not
// available in this build" is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/kxtool_catalog.h"
#include "item_host.h"
#include "phone/phone.h"
#include "phone/servers/zenq.h"
#include "platform/atlcom.h"
#include "platform/faults.h"
#include "platform/storage.h"

namespace {

using namespace faultstest;
using test_support::TakeErrorDescription;

constexpr LONG kEveryRow = -1;
// An operation is failed at each of its first kEveryPoint counted calls and at kSpreadPoints more
// spread evenly over the rest (a T9 record or user profiles are parsed value by value, in
// thousands of calls), so that the loop stays quick under the sanitizers while each kind of
// call, early and late, still fails once.
constexpr unsigned long kEveryPoint = 100;
constexpr unsigned long kSpreadPoints = 50;
// The same for the exchanges of a restore, for each kind of phone-side fault.
constexpr unsigned long kEveryExchange = 100;
constexpr unsigned long kSpreadExchanges = 50;
constexpr char16_t kStreamName[] = u"Item";

// Restores that may leave part of their work done when they fail after they began changing the
// phone, by row, with the reason: for them the loop checks only that the phone is as it was when
// the fault came before the first change.
const std::map<std::string, std::string, std::less<>> kPartialWork = {
    {"FMANFiles 1.0", "writes the document's files one by one and ends its walk at the first failure: the files before it stay"},
    {"File2Files 1.0", "writes the document's files one by one and ends its walk at the first failure: the files before it stay"},
    {"VyrFiles 1.0", "writes the document's files one by one and ends its walk at the first failure: the files before it stay"},
};

// Rows whose restore the loop finds failing, mended elsewhere: what it sees for each. Their
// findings are printed and do not fail the test; take a row out when its item is mended.
const std::map<std::string, std::string, std::less<>> kKnownFailures = {
};

// A row of the loop: a row of the component table, or a ConnectivitySettings kind.
struct Row {
    std::string label;  // "Contacts 1.0", "ConnectivitySettings Wap Settings"
    std::string kind;   // the ConnectivitySettings kind; empty for a row of the table
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.label; }

std::string TestName(const ::testing::TestParamInfo<Row>& info)
{
    std::string name = info.param.label;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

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

// The rows of the component table, in its order.
std::vector<CComPtr<IDataItemComponentInformation>> TableRows(IDataItemComponentDll* registry)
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

// The rows of the loop: the table's, then the ConnectivitySettings kinds.
std::vector<Row> LoopRows()
{
    struct Lister : ItemHostTest {
        void TestBody() override {}
        std::vector<Row> Rows()
        {
            std::vector<Row> rows;
            for (const auto& row : TableRows(ConnectItemHost(phone::MakeBlankProfile())))
                rows.push_back({Label(row), {}});
            for (const char* kind : host::tool::ConnectivityKinds())  // the kinds a host names
                rows.push_back({std::string("ConnectivitySettings ") + kind, kind});
            return rows;
        }
    };
    return Lister().Rows();
}

// The sections in which two states of the phone differ.
std::string Changed(const phone::Profile& before, const phone::Profile& after)
{
    std::string names;
    auto add = [&](const std::string& name) { names += (names.empty() ? "" : ", ") + name; };
    if (!(before.versions == after.versions)) add("Versions");
    if (before.ftdMode != after.ftdMode) add("FtdMode");
    for (const auto& [name, state] : after.sections) {
        const auto found = before.sections.find(name);
        if (found == before.sections.end() || !found->second || !state || !state->Equals(*found->second))
            add(name);
    }
    return names.empty() ? "the sections this build does not know" : names;
}

// Whether a counted call reads the stored document: a restore makes them all before it changes
// the phone.
bool ReadsTheDocument(const char* call)
{
    const std::string name = call ? call : "";
    static const char* const reads[] = {"IStream::Read",         "IStream::Seek",        "IStream::Stat",
                                        "IStorage::OpenStream",  "IStorage::OpenStorage", "IStorage::Stat",
                                        "IStorage::EnumElements", "IEnumSTATSTG::Next",  "IXMLDOMDocument::load",
                                        "IXMLDOMNode::select",   "open_storage_on_bytes", "StgOpenStorage"};
    return std::ranges::any_of(reads, [&](const char* read) { return name.starts_with(read); });
}

// One run of Backup or Restore with the n-th counted call failing (n = 0: none).
struct Outcome {
    HRESULT hr = E_FAIL;
    const char* fired = nullptr;  // the call that failed; null when the fault did not fire
    std::string description;      // of the error information the run left
    std::size_t exchanges = 0;    // the requests the phone took
};

enum class Operation { Backup, Restore };
// What a test of the loop fails: a backup's counted calls, a restore's, or a restore's exchanges.
enum class Faults { OfABackup, OfARestore, OfThePhoneInARestore };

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

// The fault numbers to try for an operation of `calls` counted calls (or exchanges): every one up
// to `every`, `spread` more spread evenly over the rest, and one past the last, where the
// operation runs without a fault.
std::vector<unsigned long> FaultPoints(unsigned long calls, unsigned long every, unsigned long spread)
{
    std::vector<unsigned long> points;
    const unsigned long whole = std::min(calls, every);
    for (unsigned long n = 1; n <= whole; ++n)
        points.push_back(n);
    const unsigned long rest = calls - whole;
    const unsigned long spreadOver = std::min(rest, spread);
    for (unsigned long i = 1; i <= spreadOver; ++i)
        points.push_back(whole + std::max(1ul, rest * i / spreadOver));
    points.erase(std::unique(points.begin(), points.end()), points.end());
    points.push_back(calls + 1);
    return points;
}

// The phone-side faults of the loop, each committed at one exchange.
struct PhoneFault {
    const char* name;
    phone::Fault fault;
    bool reachesTheServer;  // whether the server did the request's work
};

const PhoneFault kPhoneFaults[] = {
    {"a refused write", phone::Fault::Refused(), false},
    {"status 0x30", phone::Fault::Status(0x30), false},
    {"a cut reply", phone::Fault::Truncated(10), true},
};

// Checks the outcome of a run whose fault fired; `same` tells whether it left what the run
// without a fault leaves. A clean failure is the item's own report, with its description, or
// the failed call's own HRESULT passed on as it came (a platform call sets no error
// information; the system's texts describe these codes). Answers what is wrong, if anything.
std::optional<std::string> UncleanOutcome(const Outcome& run, bool same)
{
    const HRESULT passedOn[] = {STG_E_READFAULT, STG_E_WRITEFAULT, STG_E_INSUFFICIENTMEMORY, STG_E_MEDIUMFULL, E_OUTOFMEMORY};
    char code[16];
    std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(run.hr));
    if (FAILED(run.hr)) {
        if (std::ranges::find(passedOn, run.hr) == std::end(passedOn) && run.description.empty())
            return std::string(code) + " without a description";
    } else if (!same) {
        return "the failure was taken for success, and the result differs";
    }
    return std::nullopt;
}

// The loop over one item: the item is made anew for every run by `newItem`.
class FaultLoopTest : public ItemHostTest {
protected:
    // The findings of the loop over the item of the row `label` (which picks its phone), one line
    // each: the operation, the fault point and what is wrong.
    std::vector<std::string> Loop(Faults faults, const std::string& label,
                                  const std::function<CComPtr<IDataItemComponent>()>& newItem)
    {
        m_newItem = newItem;
        m_label = label;
        m_findings.clear();
        const phone::Profile demo = ForRow(label, phone::Profile::Demo());
        Connect(demo);
        CComPtr<IStorage> reference = test_support::MemoryStorage();
        const Outcome plain = RunOnce(Operation::Backup, reference, 0);
        if (plain.hr == E_NOTIMPL && plain.description.find("not available in this build") != std::string::npos) {
            m_notBuilt = true;
            return {};
        }
        EXPECT_EQ(plain.hr, S_OK) << label << ": " << plain.description;
        if (FAILED(plain.hr))
            return {};
        if (faults == Faults::OfABackup)
            LoopBackup(demo, platform::faults::Calls(), Bytes(reference));
        else
            LoopRestore(demo, Bytes(reference), faults == Faults::OfThePhoneInARestore);
        return m_findings;
    }

    bool m_notBuilt = false;
    // The rows of the table over the host connected now.
    std::vector<CComPtr<IDataItemComponentInformation>> m_rows;

    CComPtr<IDataItemComponent> TableItem(const std::string& label)
    {
        const auto row = std::ranges::find_if(m_rows, [&](const auto& r) { return Label(r) == label; });
        CComPtr<IDataItemComponent> item;
        if (row == m_rows.end())
            ADD_FAILURE() << label << " is no row of the table";
        else
            EXPECT_EQ((*row)->CreateInstance(&item), S_OK) << TakeErrorDescription();
        return item;
    }

private:
    // How the phone's state went during a run, seen after each exchange (on the link's side,
    // while the item waits for the reply).
    struct Watch {
        enum class Mode { Off, FirstChange, AfterFault } mode = Mode::Off;
        std::size_t faultAt = 0;  // the exchange of the phone-side fault (by the phone's count); 0: a platform fault
        std::size_t firstChange = 0;             // the exchange of the run without a fault that first changed the phone
        unsigned long callsAtFirstChange = 0;    // the counted calls made before it
        std::optional<phone::Profile> atFault;   // the state once the fault was committed
        std::string changedAfterFault;           // what changed after it
    };

    void Connect(const phone::Profile& profile)
    {
        m_rows = TableRows(ConnectItemHost(profile));
        router->OnRequest([this] { Observe(); });
    }

    void Observe()
    {
        const std::size_t exchange = router->Requests();
        if (m_watch.mode == Watch::Mode::FirstChange) {
            if (m_watch.firstChange == 0 && !(phone::CurrentProfile(device) == m_before)) {
                m_watch.firstChange = exchange - m_requestsBefore;
                m_watch.callsAtFirstChange = platform::faults::Calls();
            }
        } else if (m_watch.mode == Watch::Mode::AfterFault && m_watch.changedAfterFault.empty()) {
            const bool past = m_watch.faultAt ? exchange >= m_watch.faultAt : platform::faults::FiredCall() != nullptr;
            if (!past)
                return;
            phone::Profile now = phone::CurrentProfile(device);
            if (!m_watch.atFault)
                m_watch.atFault = std::move(now);
            else if (!(now == *m_watch.atFault))
                m_watch.changedAfterFault = Changed(*m_watch.atFault, now);
        }
    }

    // Runs the operation on a new item with the n-th counted call failing (and `fault` committed
    // by the phone, if given), and checks that the item and the storage are held as before.
    Outcome RunOnce(Operation operation, IStorage* storage, unsigned long n, const phone::Fault* fault = nullptr)
    {
        CComPtr<IDataItemComponent> item = m_newItem();
        if (!item)
            return {};
        CComBSTR name(kStreamName);
        const ULONG itemReferences = References(item);
        SetErrorInfo(0, nullptr);
        ForgetLog();
        Outcome run;
        m_requestsBefore = router->Requests();
        if (fault) {
            m_watch.faultAt = m_requestsBefore + fault->after + 1;
            router->InjectFault(*fault);
        }
        {
            platform::faults::FaultScope armed(n);
            run.hr = operation == Operation::Backup ? item->Backup(storage, name, 0, abortEvent)
                                                    : item->Restore(storage, name, 0, abortEvent);
            run.fired = platform::faults::FiredCall();
        }
        run.exchanges = router->Requests() - m_requestsBefore;
        router->ClearFaults();
        run.description = TakeErrorDescription();
        EXPECT_EQ(References(item), itemReferences) << "the item is held by what the run left";
        EXPECT_EQ(References(storage), 1u) << "the storage is held by what the run left";
        EXPECT_TRUE(NothingLeftOpen(storage)) << "an element of the storage was left open";
        return run;
    }

    void Find(const std::string& where, const std::string& what) { m_findings.push_back(m_label + " " + where + ": " + what); }

    void LoopBackup(const phone::Profile& demo, unsigned long calls, const std::vector<BYTE>& backup)
    {
        for (unsigned long n : FaultPoints(calls, kEveryPoint, kSpreadPoints)) {
            if (BackupChangesThePhone(m_label))
                Connect(demo);
            CComPtr<IStorage> storage = test_support::MemoryStorage();
            const Outcome run = RunOnce(Operation::Backup, storage, n);
            const std::string where = "backup, fault " + std::to_string(n) + " at " + (run.fired ? run.fired : "-");
            if (!run.fired) {
                if (FAILED(run.hr)) Find(where, "fails without its fault: " + run.description);
                break;
            }
            if (auto wrong = UncleanOutcome(run, SUCCEEDED(run.hr) && Bytes(storage) == backup)) Find(where, *wrong);
        }
    }

    // A failed restore's phone: as it was when the fault came before the first change (or, for
    // an item without partial work, at a read of the document), and unchanged after the fault.
    void CheckPhoneAfterFailure(const std::string& where, bool beforeTheFirstChange, bool atADocumentRead)
    {
        const bool partial = kPartialWork.contains(m_label);
        if (beforeTheFirstChange || (atADocumentRead && !partial)) {
            const phone::Profile after = PhoneState();
            if (!(after == m_before))
                Find(where, std::string("failed ") + (beforeTheFirstChange ? "before its first change of the phone" : "at a read of the document") +
                                ", yet left " + Changed(m_before, after) + " changed");
        }
        if (!partial && !m_watch.changedAfterFault.empty())
            Find(where, "changed " + m_watch.changedAfterFault + " after its fault");
    }

    void LoopRestore(const phone::Profile& demo, const std::vector<BYTE>& backup, bool phoneFaults)
    {
        auto source = [&] {
            CComPtr<IStorage> storage;
            EXPECT_EQ(platform::open_storage_on_bytes(backup, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &storage), S_OK);
            return storage;
        };
        // The run without a fault tells what a whole restore leaves in the phone, and when it first
        // changes the phone.
        Connect(demo);
        m_before = PhoneState();
        m_watch = {};
        m_watch.mode = Watch::Mode::FirstChange;
        const Outcome plain = RunOnce(Operation::Restore, source(), 0);
        const Watch timeline = m_watch;
        m_watch = {};
        const unsigned long calls = platform::faults::Calls();
        const phone::Profile restored = PhoneState();
        if (FAILED(plain.hr) && !(restored == m_before))
            Find("restore without a fault", "refused (" + plain.description + "), yet changed " + Changed(m_before, restored));
        // A restore that changes the phone though none of its exchanges did works on the phone's
        // files through the host's file-system service, whose changes no exchange shows: when it
        // began changing is not known.
        const bool changesSeen = timeline.firstChange > 0 || restored == m_before;

        auto check = [&](const Outcome& run, const std::string& where, bool beforeTheFirstChange, bool atADocumentRead) {
            // A refusal stays the refusal it is without the fault (whose text the fault may take).
            if (SUCCEEDED(run.hr)) {
                const phone::Profile now = PhoneState();
                if (auto wrong = UncleanOutcome(run, SUCCEEDED(plain.hr) && now == restored))
                    Find(where, *wrong + " (" + Changed(restored, now) + " unlike after a whole restore)");
            } else if (!(FAILED(plain.hr) && run.hr == plain.hr)) {
                if (auto wrong = UncleanOutcome(run, false)) Find(where, *wrong);
            }
            if (FAILED(run.hr))
                CheckPhoneAfterFailure(where, beforeTheFirstChange, atADocumentRead);
        };
        unsigned long fired = 0;
        for (unsigned long n : phoneFaults ? std::vector<unsigned long>{} : FaultPoints(calls, kEveryPoint, kSpreadPoints)) {
            Connect(demo);
            m_watch.mode = Watch::Mode::AfterFault;
            const Outcome run = RunOnce(Operation::Restore, source(), n);
            const std::string where = "restore, fault " + std::to_string(n) + " at " + (run.fired ? run.fired : "-");
            if (!run.fired) {
                if (run.hr != plain.hr) Find(where, "answers otherwise than without the fault: " + run.description);
                break;
            }
            fired = n;
            check(run, where, changesSeen && (timeline.firstChange == 0 || n <= timeline.callsAtFirstChange), ReadsTheDocument(run.fired));
            m_watch = {};
        }
        for (const PhoneFault& kind : kPhoneFaults) {
            for (unsigned long k : phoneFaults ? FaultPoints(plain.exchanges, kEveryExchange, kSpreadExchanges) : std::vector<unsigned long>{}) {
                if (k > plain.exchanges)
                    break;
                Connect(demo);
                m_watch.mode = Watch::Mode::AfterFault;
                phone::Fault fault = kind.fault;
                fault.After(static_cast<unsigned>(k - 1));
                const Outcome run = RunOnce(Operation::Restore, source(), 0, &fault);
                const std::string where = std::string("restore, ") + kind.name + " at exchange " + std::to_string(k);
                const bool before = changesSeen && (timeline.firstChange == 0 || k < timeline.firstChange ||
                                                    (k == timeline.firstChange && !kind.reachesTheServer));
                check(run, where, before, false);
                m_watch = {};
            }
        }
        std::printf("[ faults   ] %-34s restore %4lu of %4lu calls, %3zu exchanges, first change at %zu\n", m_label.c_str(), fired,
                    calls, plain.exchanges, timeline.firstChange);
    }

    std::function<CComPtr<IDataItemComponent>()> m_newItem;
    std::string m_label;
    std::vector<std::string> m_findings;
    phone::Profile m_before;  // the phone's state before a restore
    std::size_t m_requestsBefore = 0;
    Watch m_watch;
};

// The findings, at most `limit` of them, a line each.
std::string Lines(const std::vector<std::string>& findings, std::size_t limit = 30)
{
    std::string text;
    for (std::size_t i = 0; i < findings.size() && i < limit; ++i)
        text += "  " + findings[i] + "\n";
    if (findings.size() > limit)
        text += "  ... " + std::to_string(findings.size() - limit) + " more\n";
    return text;
}

class FaultLoop : public FaultLoopTest, public ::testing::WithParamInterface<Row> {
protected:
    void Expect(Faults faults)
    {
        const Row& row = GetParam();
        const std::vector<std::string> findings = Loop(faults, row.label, [&] {
            return row.kind.empty() ? TableItem(row.label) : CreateItem(CLSID_ConnectivitySettings, row.kind, "1.0");
        });
        if (m_notBuilt)
            GTEST_SKIP() << row.label << " is not available in this build";
        const auto known = kKnownFailures.find(row.label);
        if (faults != Faults::OfABackup && known != kKnownFailures.end()) {
            std::printf("[ known    ] %s: %s\n%s", row.label.c_str(), known->second.c_str(), Lines(findings).c_str());
            return;
        }
        EXPECT_TRUE(findings.empty()) << findings.size() << " findings:\n" << Lines(findings);
    }
};

TEST_P(FaultLoop, BackupFailsCleanly) { Expect(Faults::OfABackup); }

TEST_P(FaultLoop, RestoreFailsCleanlyAndLeavesThePhoneAsItWas) { Expect(Faults::OfARestore); }

TEST_P(FaultLoop, RestoreMeetsAFailingPhoneAndLeavesItAsItWas) { Expect(Faults::OfThePhoneInARestore); }

INSTANTIATE_TEST_SUITE_P(EveryRow, FaultLoop, ::testing::ValuesIn(LoopRows()), TestName);

// A planted restore that deletes before it reads the document: it restores an empty document of
// the item (which empties the phone's to-do list) and then the document given.
class DeletesFirst : public CComObjectRootEx<CComMultiThreadModel>, public IDataItemComponent {
public:
    BEGIN_COM_MAP(DeletesFirst)
        COM_INTERFACE_ENTRY(IDataItemComponent)
    END_COM_MAP()

    static CComPtr<IDataItemComponent> Over(CComPtr<IDataItemComponent> item)
    {
        CComObject<DeletesFirst>* planted = nullptr;
        EXPECT_EQ(CComObject<DeletesFirst>::CreateInstance(&planted), S_OK);
        CComPtr<IDataItemComponent> held(planted);
        planted->m_item = std::move(item);
        planted->m_empty = test_support::MemoryStorage();
        test_support::WriteStream(planted->m_empty, "Item", test_support::Document("TodoItems", "", "2.0"));
        return held;
    }

    HRESULT get_Name(BSTR* name) override { return m_item->get_Name(name); }
    HRESULT put_Name(BSTR name) override { return m_item->put_Name(name); }
    HRESULT get_Version(BSTR* version) override { return m_item->get_Version(version); }
    HRESULT put_Version(BSTR version) override { return m_item->put_Version(version); }
    HRESULT Backup(IStorage* storage, BSTR name, LONG flags, HANDLE abort) override { return m_item->Backup(storage, name, flags, abort); }
    HRESULT Restore(IStorage* storage, BSTR name, LONG flags, HANDLE abort) override
    {
        const HRESULT emptied = m_item->Restore(m_empty, name, flags, abort);
        return FAILED(emptied) ? emptied : m_item->Restore(storage, name, flags, abort);
    }
    BOOL IsAborted() override { return m_item->IsAborted(); }

private:
    CComPtr<IDataItemComponent> m_item;
    CComPtr<IStorage> m_empty;  // made before the run, whose faults it must not take
};

TEST_F(FaultLoopTest, SeesARestoreThatDeletesBeforeItReadsTheDocument)
{
    const std::string label = "TodoItems Rv20_SRV_VER_3_6_OR_LATER";
    const std::vector<std::string> findings = Loop(Faults::OfARestore, label, [&] { return DeletesFirst::Over(TableItem(label)); });
    ASSERT_FALSE(m_notBuilt);
    const auto read = std::ranges::find_if(findings, [](const std::string& f) { return f.find("at a read of the document, yet left Calendar changed") != std::string::npos; });
    EXPECT_NE(read, findings.end()) << Lines(findings);
}

}  // namespace
