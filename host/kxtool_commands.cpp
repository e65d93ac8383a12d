#include "host/kxtool_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>

#include "host/diagnostic_log.h"
#include "host/host_files.h"
#include "host/install.h"
#include "host/kxtool_backupfile.h"
#include "host/kxtool_catalog.h"
#include "host/kxtool_options.h"
#include "host/kxtool_session.h"
#include "host/kxtool_show.h"
#include "phone/profile.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/com.h"
#include "platform/errorinfo.h"
#include "platform/format.h"
#include "platform/module.h"
#include "platform/registry.h"

namespace host::tool {

namespace {

namespace fs = std::filesystem;

constexpr DWORD kChildMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kReadMode = STGM_READ | STGM_SHARE_EXCLUSIVE;

int UsageError(const std::string& problem)
{
    std::fprintf(stderr, "kxtool: %s\n%s\n", problem.c_str(), kUsageLine);
    return kExitUsage;
}

int Failed(const std::string& error)
{
    std::fprintf(stderr, "kxtool: %s\n", error.c_str());
    return kExitFailure;
}

int RunError(const std::string& what, const std::string& reason) { return Failed(what + ": " + reason); }

// What every command of items shares: the host's log.
struct RunContext {
    CComPtr<IKxDiagnosticLogWrite> log;
};

// The backup file, read whole into memory; false with the reason.
bool OpenBackup(const std::string& path, CComPtr<IStorage>& root, std::string& error)
{
    const HRESULT hr = OpenBackupFile(path, root, error);
    if (SUCCEEDED(hr))
        return true;
    if (error.empty() && hr == STG_E_INVALIDHEADER)
        error = "cannot open " + path + ": it is not a compound file, so no kxtool backup: " + SystemFailure(hr).Describe();
    else if (error.empty())
        error = "cannot open " + path + ": " + SystemFailure(hr).Describe();
    return false;
}

std::u16string Wide(const std::string& text) { return platform::utf8_to_wide(text); }

std::string Joined(const std::vector<std::string>& texts)
{
    std::string joined;
    for (const std::string& text : texts)
        joined += (joined.empty() ? "" : ", ") + text;
    return joined;
}

// The outcome of one item of a backup or restore, for the report.
struct ItemResult {
    enum State {
        Done,
        Failed,
        NotAvailable,     // not implemented by the loaded module
        NotForThisPhone,  // the item's own answer: a server version (or model) the phone does not have
        NotRestorable,    // the item's own answer: it does not serve restore
        NothingToStore,   // a backup that stored nothing (a restore-only item)
        Interrupted,      // running when the run was interrupted: it may have done part of its work
        NotRun,           // not started: the run was interrupted before
        NotSaved,         // restored into the phone, whose state could not be saved
    };
    std::string name;
    std::string version;
    State state = Done;
    std::optional<Failure> failure;
};

// The words of each state, in the order the summary counts them.
constexpr std::pair<ItemResult::State, const char*> kStateWords[] = {
    {ItemResult::Done, "ok"},
    {ItemResult::Failed, "failed"},
    {ItemResult::NotAvailable, "not available"},
    {ItemResult::NotForThisPhone, "not for this phone"},
    {ItemResult::NotRestorable, "not restorable"},
    {ItemResult::NothingToStore, "nothing to store"},
    {ItemResult::Interrupted, "interrupted while running"},
    {ItemResult::NotRun, "not run"},
    {ItemResult::NotSaved, "not saved"},
};

const char* StateWords(ItemResult::State state)
{
    return std::ranges::find(kStateWords, state, &std::pair<ItemResult::State, const char*>::first)->second;
}

void PrintReport(const std::vector<ItemResult>& results)
{
    for (const ItemResult& r : results) {
        const std::string answer = r.failure ? "\t" + r.failure->Describe() : "";
        std::printf("%s\t%s\t%s%s\n", r.name.c_str(), r.version.c_str(), StateWords(r.state), answer.c_str());
    }
}

std::size_t Count(const std::vector<ItemResult>& results, ItemResult::State state)
{
    return static_cast<std::size_t>(std::ranges::count(results, state, &ItemResult::state));
}

// "68 ok, 1 nothing to store, 1 not for this phone": the items done (under `doneWord`), then
// every other state that some item is in.
std::string Counts(const std::vector<ItemResult>& results, const char* doneWord = "ok")
{
    std::string text = platform::format("%u %s", static_cast<UINT>(Count(results, ItemResult::Done)), doneWord);
    for (const auto& [state, words] : kStateWords)
        if (const std::size_t n = Count(results, state); state != ItemResult::Done && n > 0)
            text += platform::format(", %u %s", static_cast<UINT>(n), words);
    return text;
}

// The exit status of a run that ended: the rows that do not apply count apart, and fail the
// run only where --items named them.
int Status(const std::vector<ItemResult>& results, bool named)
{
    std::size_t done = 0, bad = 0;
    for (const ItemResult& r : results) {
        switch (r.state) {
        case ItemResult::Done: ++done; break;
        case ItemResult::NotAvailable:
        case ItemResult::NotForThisPhone:
        case ItemResult::NotRestorable:
        case ItemResult::NothingToStore: bad += named ? 1 : 0; break;
        default: ++bad; break;
        }
    }
    return bad == 0 && done > 0 ? kExitSuccess : done > 0 ? kExitPartial : kExitFailure;
}

// "interrupted after 46 of 70 items: 46 restored, 24 not run"
std::string InterruptedCounts(const std::vector<ItemResult>& results, const char* doneWord)
{
    const std::size_t ran = results.size() - Count(results, ItemResult::NotRun) - Count(results, ItemResult::Interrupted);
    return platform::format("interrupted after %u of %u items: %s", static_cast<UINT>(ran),
                            static_cast<UINT>(results.size()), Counts(results, doneWord));
}

// One item of a run: made through its row of the component table, or by its class
// (--class, `className` set).
struct ItemJob {
    std::string name;
    std::string version;
    std::string className;
    std::function<HRESULT(CComPtr<IDataItemComponent>&)> create;

    std::string Label() const { return name + " " + version; }
};

ItemJob RowJob(const Component& component)
{
    return {component.name, component.version, "",
            [&component](CComPtr<IDataItemComponent>& item) { return component.information->CreateInstance(&item); }};
}

ItemJob ClassJob(const ModuleClass& moduleClass, IUnknown* access, const std::string& name, const std::string& version)
{
    return {name, version, ClassName(moduleClass), [&moduleClass, access, name, version](CComPtr<IDataItemComponent>& item) {
                return CreateClassItem(moduleClass, access, name, version, item);
            }};
}

// Makes the item, shows its progress events while `call` runs on it, and answers what
// failed, if anything.
std::optional<Failure> RunItem(const ItemJob& job, ProgressLine& progress,
                               const std::function<HRESULT(IDataItemComponent*)>& call)
{
    SetErrorInfo(0, nullptr);
    CComPtr<IDataItemComponent> item;
    HRESULT hr = job.create(item);
    if (FAILED(hr))
        return TakeFailure(hr);
    ProgressSink sink(progress);
    sink.DispEventAdvise(item);  // an item without progress events runs all the same
    hr = call(item);
    if (FAILED(hr))
        return TakeFailure(hr);
    return std::nullopt;
}

// The items of a run, one after the other, as far as an interrupt lets them: `run` runs the
// n-th (from 0) and answers its result; the items after an interrupt are not run.
std::vector<ItemResult> RunAll(InterruptAbort& abort, std::size_t count,
                               const std::function<std::pair<std::string, std::string>(std::size_t)>& nameOf,
                               const std::function<ItemResult(std::size_t, ProgressLine&)>& run)
{
    ProgressLine progress;
    std::vector<ItemResult> results;
    for (std::size_t i = 0; i < count; ++i) {
        abort.AtItemStart(i + 1);
        if (abort.Interrupted()) {
            const auto [name, version] = nameOf(i);
            results.push_back({name, version, ItemResult::NotRun});
            continue;
        }
        const auto [name, version] = nameOf(i);
        progress.Start(name + " " + version, i + 1, count, [&abort, i] { abort.AtItemProgress(i + 1); });
        ItemResult result = run(i, progress);
        progress.Clear();
        // An item the interrupt reached while it ran may have done part of its work only; its
        // answer, if it failed, stays beside.
        if (abort.Interrupted())
            result.state = ItemResult::Interrupted;
        results.push_back(std::move(result));
    }
    return results;
}

// The result of an item that ran, from its failure (if any); says on standard error what failed.
ItemResult Record(Operation operation, const std::string& name, const std::string& version,
                  const std::optional<Failure>& failure)
{
    ItemResult result{name, version, ItemResult::Done, failure};
    if (!failure)
        return result;
    switch (KindOfAnswer(*failure, operation)) {
    case AnswerKind::NotAvailable: result.state = ItemResult::NotAvailable; break;
    case AnswerKind::NotForThisPhone: result.state = ItemResult::NotForThisPhone; break;
    case AnswerKind::NotRestorable: result.state = ItemResult::NotRestorable; break;
    case AnswerKind::Failure:
        result.state = ItemResult::Failed;
        std::fprintf(stderr, "kxtool: %s %s %s: %s\n", operation == Operation::Backup ? "backup" : "restore",
                     name.c_str(), version.c_str(), failure->Describe().c_str());
        break;
    }
    return result;
}

// Whether the storage has no element at all.
bool HoldsNothing(IStorage* storage)
{
    CComPtr<IEnumSTATSTG> elements;
    STATSTG stat{};
    if (FAILED(storage->EnumElements(0, nullptr, 0, &elements)) || elements->Next(1, &stat, nullptr) != S_OK)
        return elements != nullptr;
    CoTaskMemFree(stat.pwcsName);
    return false;
}

// The module the registry names for the component registry; empty when it names none.
std::string RegisteredModule()
{
    return RegistryText(HKEY_CLASSES_ROOT,
                        u"CLSID\\" + platform::to_u16string(CLSID_DataItemComponentDll) + u"\\InprocServer32", u"");
}

bool LoadItems(IUnknown* access, std::vector<Component>& catalog, std::string& error)
{
    Failure failure;
    if (LoadCatalog(access, catalog, failure))
        return true;
    error = "cannot list the data items: " + failure.Describe();
    // Where the class was looked for, when it could not be created at all.
    const std::string registry = std::getenv("KX_REGISTRY");
    const std::string module = RegisteredModule();
    if (failure.hr == REGDB_E_CLASSNOTREG)
        error += " (the registry file " + registry + " registers no module for the component registry)";
    else if (HRESULT_FACILITY(failure.hr) == FACILITY_WIN32 && !module.empty())
        error += " (the module " + module + " that the registry file " + registry + " names cannot be loaded)";
    return false;
}

int List()
{
    auto access = BuildSubsystemAccess();
    std::vector<Component> catalog;
    std::string error;
    if (!access)
        return RunError("cannot list the data items", "no memory for the host's services");
    if (!LoadItems(access->GetUnknown(), catalog, error))
        return Failed(error);
    for (const Component& component : catalog)
        std::printf("%s\t%s\n", component.name.c_str(), component.version.c_str());
    return kExitSuccess;
}

// The files a run names, refused before anything is written and before the log is opened:
// one file named for two roles, and an output in kxtool's own installation.
bool CheckRunFiles(const ToolOptions& options, std::string& error)
{
    std::vector<NamedFile> files;
    std::vector<NamedFile> outputs;
    auto add = [&](const std::string& role, const std::string& path, bool written) {
        files.push_back({role, path});
        if (written)
            outputs.push_back({role, path});
    };
    const bool items = options.command == Command::Backup || options.command == Command::Restore;
    if (items || options.command == Command::Show || options.command == Command::PhoneInit)
        add(options.command == Command::Backup    ? "--out"
            : options.command == Command::Restore ? "--in"
                                                  : "FILE",
            options.file, options.command == Command::Backup || options.command == Command::PhoneInit);
    if (items && options.phone != "demo")
        add("--phone", options.phone, options.command == Command::Restore);  // a restore writes the profile back
    if (!options.trace.empty())
        add("--trace", options.trace, true);
    if (const char* log = std::getenv("KX_LOG"); log && *log && std::string(log) != "-")
        add("KX_LOG", log, true);
    const InstalledTree tree = FindInstalledTree(ProgramFolder());
    return CheckDistinctFiles(files, error) && CheckOutsideInstallation(outputs, tree.folders, tree.files, error);
}

// What a run of items did: its exit status, and the file it wrote (the backup, the rewritten
// phone profile), empty when it wrote none.
struct Outcome {
    int status = kExitFailure;
    std::string written;
};

// "; --class "ConnectivitySettings:Wap Settings"" for a name that a class serves as a kind.
std::string ClassHint(const std::string& name, const std::string& shown, const std::string& version)
{
    return "; \"" + name + "\" is a kind that the class " + shown + " serves: --class \"" + shown + ":" + name +
           (version.empty() || version == "1.0" ? "" : ":" + version) + "\"";
}

// The usage error for --items names that no row of the module has.
int NoSuchItems(const std::vector<std::string>& unmatched, const std::vector<IndexEntry>& index)
{
    std::string hint;
    for (const std::string& text : unmatched) {
        const std::string name = text.substr(0, text.find(':'));
        const auto byClass = std::ranges::find_if(index, [&](const IndexEntry& e) { return e.name == name && !e.className.empty(); });
        if (byClass != index.end())
            hint += ClassHint(name, byClass->className.substr(byClass->className.starts_with('C') ? 1 : 0), byClass->version);
        else if (const char* className = ClassServingKind(name))
            hint += ClassHint(name, className, "");
    }
    return UsageError("no data item " + Joined(unmatched) + " (kxtool list shows them)" + hint);
}

Outcome Backup(const ToolOptions& options, const RunContext& context)
{
    InterruptAbort abort;
    std::string error;
    // Refused before any item runs, rather than after all of them.
    ReplacingFile out;
    if (!out.Open(options.file, error))
        return {Failed(error)};
    ConnectedPhone phone;
    if (!ConnectPhone({options.phone, options.trace, false, context.log}, phone, error))
        return {Failed(error)};
    std::vector<Component> catalog;
    if (!LoadItems(phone.access->GetUnknown(), catalog, error))
        return {Failed(error)};
    // The rows --items selects (all of them unless only --class is given), then the class items.
    std::vector<ItemJob> selected;
    if (!options.items.empty() || options.classItems.empty()) {
        std::vector<std::string> unmatched;
        for (const Component* component : SelectComponents(catalog, options.items, unmatched))
            selected.push_back(RowJob(*component));
        if (!unmatched.empty())
            return {NoSuchItems(unmatched, {})};
    }
    for (const ClassItem& classItem : options.classItems) {
        const ModuleClass* moduleClass = FindModuleClass(classItem.className);
        if (!moduleClass)
            return {UsageError("the module has no class " + classItem.className)};
        selected.push_back(ClassJob(*moduleClass, phone.access->GetUnknown(), classItem.name, classItem.version));
    }
    CComPtr<IStorage> root;
    if (HRESULT hr = StgCreateMemoryStorage(&root); FAILED(hr))
        return {RunError("cannot create the backup", SystemFailure(hr).Describe())};

    std::vector<IndexEntry> index;
    IndexNames names;  // of `index`
    const auto nameOf = [&](std::size_t i) { return std::pair{selected[i].name, selected[i].version}; };
    const std::vector<ItemResult> results = RunAll(abort, selected.size(), nameOf, [&](std::size_t i, ProgressLine& progress) {
        const ItemJob& job = selected[i];
        IndexEntry entry = NewIndexEntry(job.name, job.version, names);
        entry.className = job.className;
        const std::u16string storageName = Wide(entry.storage);
        bool stored = false;
        auto outcome = RunItem(job, progress, [&](IDataItemComponent* item) {
            CComPtr<IStorage> storage;
            HRESULT hr = root->CreateStorage(storageName.c_str(), STGM_CREATE | kChildMode, 0, 0, &storage);
            if (SUCCEEDED(hr))
                hr = item->Backup(storage, CComBSTR(Wide(entry.stream)), 0, abort.Event());
            stored = SUCCEEDED(hr) && !HoldsNothing(storage);
            return hr;
        });
        ItemResult result = Record(Operation::Backup, job.name, job.version, outcome);
        if (stored && !abort.Interrupted()) {
            names.Add(entry);
            index.push_back(entry);
        } else {
            root->DestroyElement(storageName.c_str());  // what a failed item left, or an empty storage, is not kept
        }
        if (!outcome && !stored)
            result.state = ItemResult::NothingToStore;  // a restore-only item: nothing to back up, no index line
        return result;
    });
    PrintReport(results);
    const bool traced = FinishTrace(phone, error);
    if (!traced)
        std::fprintf(stderr, "kxtool: %s\n", error.c_str());

    if (abort.Interrupted()) {
        std::fprintf(stderr, "kxtool: backup: %s; %s is not written, an earlier file stays as it was\n",
                     InterruptedCounts(results, "backed up").c_str(), options.file.c_str());
        return {kExitInterrupted};
    }
    std::fprintf(stderr, "kxtool: backup: %s\n", Counts(results).c_str());
    const int status = Status(results, !options.items.empty());
    if (index.empty()) {
        if (!results.empty() && Count(results, ItemResult::NothingToStore) == results.size())
            return {RunError("nothing to back up", "a restore-only item stores nothing, so " + options.file +
                                                       " is not written (its restore takes a document made elsewhere)")};
        return {RunError("no item was backed up", options.file + " is not written")};
    }
    if (HRESULT hr = WriteIndex(root, index); FAILED(hr))
        return {RunError("cannot write " + options.file, SystemFailure(hr).Describe())};
    if (!WriteBackupFile(root, out, error))
        return {Failed(error)};
    if (status == kExitPartial)
        std::fprintf(stderr, "kxtool: %s holds the %zu items that were backed up\n", options.file.c_str(), index.size());
    return {traced ? status : kExitPartial, options.file};
}

// The order of a restore, the one place that decides it: the rows whose restore puts phone
// files back (their configuration names the folders they carry) come first, so that the rows
// whose documents refer to phone files by path find them; otherwise the order of the backup.
void OrderForRestore(std::vector<IndexEntry>& entries, IConfigurationSet* configuration)
{
    std::ranges::stable_partition(entries, [&](const IndexEntry& e) {
        return e.className.empty() && CarriesPhoneFiles(configuration, e.name);
    });
}

Outcome Restore(const ToolOptions& options, const RunContext& context)
{
    InterruptAbort abort;
    std::string error;
    CComPtr<IStorage> root;
    if (!OpenBackup(options.file, root, error))
        return {Failed(error)};
    std::vector<IndexEntry> index;
    if (FAILED(ReadIndex(root, index, error)))
        return {RunError(options.file, error)};
    ConnectedPhone phone;
    if (!ConnectPhone({options.phone, options.trace, true, context.log}, phone, error))
        return {Failed(error)};
    std::vector<Component> catalog;
    if (!LoadItems(phone.access->GetUnknown(), catalog, error))
        return {Failed(error)};
    // A name that no row of the module has is a wrong command line, as in a backup.
    std::vector<std::string> unmatched;
    SelectComponents(catalog, options.items, unmatched);
    if (!unmatched.empty())
        return {NoSuchItems(unmatched, index)};

    // --items names the rows' entries, --class those made by a class.
    const auto byRow = [&](const ItemSelector& selector, const IndexEntry& e) {
        return e.className.empty() && Selects(selector, e.name, e.version);
    };
    const auto byClass = [&](const ClassItem& item, const IndexEntry& e) {
        const ModuleClass* moduleClass = FindModuleClass(item.className);
        return moduleClass && e.className == ClassName(*moduleClass) && e.name == item.name && e.version == item.version;
    };
    for (const ItemSelector& selector : options.items)
        if (std::ranges::none_of(index, [&](const IndexEntry& e) { return byRow(selector, e); }))
            return {RunError(options.file, "holds no item " + SelectorText(selector))};
    for (const ClassItem& item : options.classItems)
        if (std::ranges::none_of(index, [&](const IndexEntry& e) { return byClass(item, e); }))
            return {RunError(options.file, "holds no item " + item.className + ":" + item.name + ":" + item.version)};
    std::vector<IndexEntry> chosen;
    std::ranges::copy_if(index, std::back_inserter(chosen), [&](const IndexEntry& e) {
        return (options.items.empty() && options.classItems.empty()) ||
               std::ranges::any_of(options.items, [&](const ItemSelector& s) { return byRow(s, e); }) ||
               std::ranges::any_of(options.classItems, [&](const ClassItem& c) { return byClass(c, e); });
    });
    OrderForRestore(chosen, phone.configuration);

    const auto nameOf = [&](std::size_t i) { return std::pair{chosen[i].name, chosen[i].version}; };
    std::vector<ItemResult> results = RunAll(abort, chosen.size(), nameOf, [&](std::size_t i, ProgressLine& progress) {
        const IndexEntry& entry = chosen[i];
        std::optional<ItemJob> job;
        if (entry.className.empty()) {
            if (const Component* component = FindComponent(catalog, entry.name, entry.version))
                job = RowJob(*component);
        } else if (const ModuleClass* moduleClass = FindModuleClass(entry.className)) {
            job = ClassJob(*moduleClass, phone.access->GetUnknown(), entry.name, entry.version);
        }
        if (!job)
            return Record(Operation::Restore, entry.name, entry.version, Failure{E_FAIL, "this module serves no such data item"});
        auto outcome = RunItem(*job, progress, [&](IDataItemComponent* item) {
            CComPtr<IStorage> storage;
            HRESULT hr = root->OpenStorage(Wide(entry.storage).c_str(), nullptr, kChildMode, nullptr, 0, &storage);
            return SUCCEEDED(hr) ? item->Restore(storage, CComBSTR(Wide(entry.stream)), 0, abort.Event()) : hr;
        });
        return Record(Operation::Restore, entry.name, entry.version, outcome);
    });
    // What the items changed in the phone goes back into its profile, also after a failure or
    // an interrupt: it is the phone's state now. Written before the report, which says whether it was.
    const bool saved = WriteBackProfile(phone, error);
    if (!saved)
        for (ItemResult& result : results)
            if (result.state == ItemResult::Done)
                result.state = ItemResult::NotSaved;
    PrintReport(results);
    if (!saved) {
        // Nothing is written then, not even the trace.
        std::fprintf(stderr, "kxtool: restore: %s\n", Counts(results).c_str());
        return {RunError("the phone state was not saved", error + "; " + options.phone +
                                                              " is as it was, without what the items restored")};
    }
    std::string traceError;
    const bool traced = FinishTrace(phone, traceError);
    if (!traced)
        std::fprintf(stderr, "kxtool: %s\n", traceError.c_str());
    const std::string profile = phone.profileOut ? options.phone : "";
    if (abort.Interrupted()) {
        const std::string kept = profile.empty() ? "" : "; the phone profile " + profile + " holds what was restored";
        std::fprintf(stderr, "kxtool: restore: %s%s\n", InterruptedCounts(results, "restored").c_str(), kept.c_str());
        return {kExitInterrupted, profile};
    }
    std::fprintf(stderr, "kxtool: restore: %s\n", Counts(results).c_str());
    int status = Status(results, !options.items.empty());
    if (!traced)
        status = Count(results, ItemResult::Done) > 0 ? kExitPartial : kExitFailure;
    return {status, profile};
}

// --- show ----------------------------------------------------------------------------

std::string ReadStream(IStream* stream, HRESULT& hr)
{
    std::string bytes;
    char buffer[4096];
    ULONG read = 0;
    while (SUCCEEDED(hr = stream->Read(buffer, sizeof buffer, &read)) && read > 0)
        bytes.append(buffer, read);
    return bytes;
}

// Every stream below `storage` with its document, sub-storages in turn; answers how many
// could not be read.
std::size_t PrintElements(IStorage* storage, const std::string& indent)
{
    CComPtr<IEnumSTATSTG> elements;
    if (FAILED(storage->EnumElements(0, nullptr, 0, &elements))) {
        std::printf("%s(the elements cannot be listed)\n", indent.c_str());
        return 1;
    }
    std::size_t unreadable = 0;
    STATSTG stat{};
    while (elements->Next(1, &stat, nullptr) == S_OK) {
        const std::u16string name = stat.pwcsName;
        CoTaskMemFree(stat.pwcsName);
        const std::string shown = Printable(platform::wide_to_utf8(name));
        if (stat.type == STGTY_STORAGE) {
            std::printf("%sstorage %s\n", indent.c_str(), shown.c_str());
            CComPtr<IStorage> child;
            if (SUCCEEDED(storage->OpenStorage(name.c_str(), nullptr, kReadMode, nullptr, 0, &child)))
                unreadable += PrintElements(child, indent + "  ");
            else
                ++unreadable;
            continue;
        }
        std::printf("%sstream %s, %llu bytes\n", indent.c_str(), shown.c_str(),
                    static_cast<unsigned long long>(stat.cbSize.QuadPart));
        CComPtr<IStream> stream;
        HRESULT hr = storage->OpenStream(name.c_str(), nullptr, kReadMode, 0, &stream);
        const std::string bytes = SUCCEEDED(hr) ? ReadStream(stream, hr) : std::string();
        if (FAILED(hr)) {
            std::printf("%s  (cannot be read: %s)\n", indent.c_str(), SystemFailure(hr).Describe().c_str());
            ++unreadable;
        } else {
            std::fputs(ShowContent(bytes, indent + "  ").c_str(), stdout);
        }
    }
    return unreadable;
}

// True when the storage holds an element of that name.
bool HasElement(IStorage* storage, const std::u16string& name)
{
    CComPtr<IStream> stream;
    if (SUCCEEDED(storage->OpenStream(name.c_str(), nullptr, kReadMode, 0, &stream)))
        return true;
    CComPtr<IStorage> child;
    return SUCCEEDED(storage->OpenStorage(name.c_str(), nullptr, kReadMode, nullptr, 0, &child));
}

int Show(const ToolOptions& options)
{
    CComPtr<IStorage> root;
    std::string error;
    if (!OpenBackup(options.file, root, error))
        return Failed(error);
    std::vector<IndexEntry> index;
    if (FAILED(ReadIndex(root, index, error)))
        return RunError(options.file, error);
    std::printf("%s: %zu item%s\n", options.file.c_str(), index.size(), index.size() == 1 ? "" : "s");
    std::size_t damaged = 0;
    for (const IndexEntry& entry : index) {
        const std::string made = entry.className.empty() ? "" : "class " + entry.className + ", ";
        std::printf("%s %s (%sstorage \"%s\", stream \"%s\")\n", entry.name.c_str(), entry.version.c_str(), made.c_str(),
                    entry.storage.c_str(), entry.stream.c_str());
        CComPtr<IStorage> storage;
        if (HRESULT hr = root->OpenStorage(Wide(entry.storage).c_str(), nullptr, kReadMode, nullptr, 0, &storage);
            FAILED(hr)) {
            std::printf("  (missing: %s)\n", SystemFailure(hr).Describe().c_str());
            ++damaged;
            continue;
        }
        if (!HasElement(storage, Wide(entry.stream))) {
            std::printf("  (the stream \"%s\" is missing)\n", entry.stream.c_str());
            // A restore-only item (AutoSMS) stores nothing: its storage is empty.
            if (HoldsNothing(storage))
                std::printf("  (nothing stored: a restore-only item stores nothing, and cannot be restored from here)\n");
            ++damaged;
        }
        damaged += PrintElements(storage, "  ");
    }
    if (damaged)
        return RunError(options.file, platform::format("%u of the elements the index names are missing or unreadable",
                                                       static_cast<UINT>(damaged)));
    return kExitSuccess;
}

int Install(const ToolOptions& options)
{
    std::error_code failure;
    const fs::path folder = options.folder.empty() ? fs::path(ProgramFolder()) : fs::absolute(options.folder, failure);
    const fs::path registry = options.registry.empty() ? folder / kRegistryFile : fs::path(options.registry);
    // What the file holds already is kept; no other registry (KX_REGISTRY's) goes into it.
    ::setenv("KX_REGISTRY", registry.c_str(), 1);
    std::string error;
    if (failure || !host::Install(folder.lexically_normal().string(), registry.string(), error))
        return RunError("install", failure ? failure.message() : error);
    return kExitSuccess;
}

// Writes the demo phone's profile, or a blank phone's, to a new file, so that it can be changed
// and used with --phone.
int PhoneInit(const ToolOptions& options)
{
    struct stat existing {};
    if (::lstat(options.file.c_str(), &existing) == 0)
        return RunError("phone init", options.file + " exists already; a profile is not overwritten");
    std::string text, error;
    const phone::Profile profile = options.blank ? phone::MakeBlankProfile() : phone::Profile::Demo();
    if (!phone::FormatProfile(profile, text, error) || !ReplaceFile(options.file, text, error))
        return RunError("phone init", error);
    return kExitSuccess;
}

// The settings that decide how the module's classes are found, checked before any is created.
bool CheckSettings(std::string& error)
{
    if (const char* acp = std::getenv("KX_ACP")) {
        char* end = nullptr;
        const long page = std::strtol(acp, &end, 10);
        WCHAR converted[2] = {};
        if (!*acp || *end || page <= 0 || page > 65535 ||
            MultiByteToWideChar(static_cast<UINT>(page), 0, "A", 1, converted, 2) != 1) {
            error = std::string("KX_ACP=") + acp + ": not a code page this system converts (1252 when unset)";
            return false;
        }
    }
    const char* registry = std::getenv("KX_REGISTRY");
    if (!registry || !*registry) {
        error = "KX_REGISTRY is empty: it names the registry file (unset, kxtool takes the one beside itself)";
        return false;
    }
    struct stat st {};
    if (::stat(registry, &st) != 0) {
        error = std::string("the registry file ") + registry + " (KX_REGISTRY) cannot be read: " + std::strerror(errno) +
                " (kxtool install writes it)";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = std::string("the registry file ") + registry + " (KX_REGISTRY) is not a regular file";
        return false;
    }
    return true;
}

Outcome Run(const ToolOptions& options)
{
    switch (options.command) {
    case Command::Help:
        std::fputs(kHelpText, stdout);
        return {kExitSuccess};
    case Command::Version:
        std::printf("kxtool %s\n", KX_VERSION);
        return {kExitSuccess};
    default: break;
    }
    RunContext context;
    std::string error;
    if (!CheckRunFiles(options, error) || !OpenHostLog(context.log, error))
        return {Failed(error)};
    const DiagnosticRouting routing(context.log);
    switch (options.command) {
    case Command::Show: return {Show(options)};
    case Command::Install: return {Install(options)};
    case Command::PhoneInit: return {PhoneInit(options), options.file};
    default: break;
    }
    if (!CheckSettings(error))
        return {Failed(error)};
    // For tests: the phone's pauses and time-outs take no real time.
    std::optional<platform::ScopedVirtualClock> virtualClock;
    if (const char* clock = std::getenv("KX_VIRTUAL_CLOCK"); clock && std::string(clock) == "1")
        virtualClock.emplace(std::chrono::system_clock::now());
    switch (options.command) {
    case Command::List: return {List()};
    case Command::Backup: return Backup(options, context);
    case Command::Restore: return Restore(options, context);
    default: return {kExitUsage};
    }
}

}  // namespace

std::string ProgramFolder()
{
    std::u16string program(4096, u'\0');
    const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    program.resize(length < program.size() ? length : 0);
    return fs::path(platform::wide_to_utf8(program)).parent_path().string();
}

int Main(std::span<const std::string> args)
{
    // A write past the file-size limit or into a closed pipe fails as any write error does,
    // and its temporary goes.
    TakeWriteSignalsAsErrors();
    ToolOptions options;
    std::string error;
    if (!ParseArguments(args, options, error))
        return UsageError(error);
    // The installation beside kxtool, unless the environment names another registry. The
    // installer reads only the registry it writes.
    if (options.command != Command::Install && !std::getenv("KX_REGISTRY"))
        ::setenv("KX_REGISTRY", (fs::path(ProgramFolder()) / kRegistryFile).c_str(), 1);
    const Outcome outcome = Run(options);
    int status = outcome.status;
    CoFreeUnusedLibraries();
    // Output that did not reach its file (a full device) fails the run, but what the run wrote
    // stays written, and is named.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const std::string reason = std::strerror(errno ? errno : EIO);
        if (outcome.written.empty() || status == kExitFailure || status == kExitUsage) {
            std::fprintf(stderr, "kxtool: cannot write the standard output: %s\n", reason.c_str());
            status = kExitFailure;
        } else {
            std::fprintf(stderr, "kxtool: cannot write the standard output: %s; the report is lost, but %s was written\n",
                         reason.c_str(), outcome.written.c_str());
            if (status == kExitSuccess)
                status = kExitPartial;
        }
    }
    return status;
}

}  // namespace host::tool
