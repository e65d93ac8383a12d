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
#include "phone/profile.h"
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
    if (error.empty())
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
    std::string name;
    std::string version;
    enum { Done, Failed, NotAvailable, NotRun } state = Done;
    Failure failure;
};

void PrintReport(const std::vector<ItemResult>& results)
{
    for (const ItemResult& r : results) {
        const std::string state = r.state == ItemResult::Done           ? "ok"
                                  : r.state == ItemResult::NotRun       ? "not run\tinterrupted"
                                  : r.state == ItemResult::NotAvailable ? "not available\t" + r.failure.Describe()
                                                                        : "failed\t" + r.failure.Describe();
        std::printf("%s\t%s\t%s\n", r.name.c_str(), r.version.c_str(), state.c_str());
    }
}

std::size_t Count(const std::vector<ItemResult>& results, decltype(ItemResult::state) state)
{
    return static_cast<std::size_t>(std::ranges::count(results, state, &ItemResult::state));
}

// The run's summary line, and its exit status: items not available in this build count
// apart, and fail the run only where --items named them.
int Summary(const std::string& operation, const std::vector<ItemResult>& results, bool named)
{
    const std::size_t done = Count(results, ItemResult::Done);
    const std::size_t failed = Count(results, ItemResult::Failed) + Count(results, ItemResult::NotRun);
    const std::size_t missing = Count(results, ItemResult::NotAvailable);
    std::fprintf(stderr, "kxtool: %s: %zu ok, %zu failed, %zu not available\n", operation.c_str(), done, failed, missing);
    const std::size_t bad = failed + (named ? missing : 0);
    return bad == 0 && done > 0 ? kExitSuccess : done > 0 ? kExitPartial : kExitFailure;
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

// Records the outcome and says on standard error what failed.
void Record(std::vector<ItemResult>& results, const std::string& operation, const std::string& name,
            const std::string& version, const std::optional<Failure>& failure)
{
    ItemResult result{name, version};
    if (failure) {
        result.state = failure->hr == E_NOTIMPL ? ItemResult::NotAvailable : ItemResult::Failed;
        result.failure = *failure;
        if (result.state == ItemResult::Failed)
            std::fprintf(stderr, "kxtool: %s %s %s: %s\n", operation.c_str(), name.c_str(), version.c_str(),
                         failure->Describe().c_str());
    }
    results.push_back(std::move(result));
}

// The module the registry names for the component registry; empty when it names none.
std::string RegisteredModule()
{
    const std::u16string key = u"CLSID\\" + platform::to_u16string(CLSID_DataItemComponentDll) + u"\\InprocServer32";
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return {};
    std::u16string path(4096, u'\0');
    DWORD size = static_cast<DWORD>(path.size() * sizeof(char16_t));
    const LSTATUS status = RegQueryValueExW(opened, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(path.data()), &size);
    RegCloseKey(opened);
    if (status != ERROR_SUCCESS)
        return {};
    path.resize(std::char_traits<char16_t>::length(path.c_str()));
    return platform::wide_to_utf8(path);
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

// The files of a run, each named for one role only; refused before anything is written.
bool CheckFiles(const ToolOptions& options, const char* fileRole, std::string& error)
{
    std::vector<NamedFile> files{{fileRole, options.file}};
    if (options.phone != "demo")
        files.push_back({"--phone", options.phone});
    if (!options.trace.empty())
        files.push_back({"--trace", options.trace});
    if (const char* log = std::getenv("KX_LOG"); log && *log && std::string(log) != "-")
        files.push_back({"KX_LOG", log});
    return CheckDistinctFiles(files, error);
}

int Backup(const ToolOptions& options, const RunContext& context)
{
    InterruptAbort abort;
    std::string error;
    if (!CheckFiles(options, "--out", error))
        return Failed(error);
    // Refused before any item runs, rather than after all of them.
    ReplacingFile out;
    if (!out.Open(options.file, error))
        return Failed(error);
    ConnectedPhone phone;
    if (!ConnectPhone({options.phone, options.trace, false, context.log}, phone, error))
        return Failed(error);
    std::vector<Component> catalog;
    if (!LoadItems(phone.access->GetUnknown(), catalog, error))
        return Failed(error);
    // The rows --items selects (all of them unless only --class is given), then the class items.
    std::vector<ItemJob> selected;
    if (!options.items.empty() || options.classItems.empty()) {
        std::vector<std::string> unmatched;
        for (const Component* component : SelectComponents(catalog, options.items, unmatched))
            selected.push_back(RowJob(*component));
        if (!unmatched.empty())
            return UsageError("no data item " + Joined(unmatched) + " (kxtool list shows them)");
    }
    for (const ClassItem& classItem : options.classItems) {
        const ModuleClass* moduleClass = FindModuleClass(classItem.className);
        if (!moduleClass)
            return UsageError("the module has no class " + classItem.className);
        selected.push_back(ClassJob(*moduleClass, phone.access->GetUnknown(), classItem.name, classItem.version));
    }
    CComPtr<IStorage> root;
    if (HRESULT hr = StgCreateMemoryStorage(&root); FAILED(hr))
        return RunError("cannot create the backup", SystemFailure(hr).Describe());

    ProgressLine progress;
    std::vector<IndexEntry> index;
    IndexNames names;  // of `index`
    std::vector<ItemResult> results;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const ItemJob& job = selected[i];
        if (abort.Interrupted()) {
            results.push_back({job.name, job.version, ItemResult::NotRun});
            continue;
        }
        progress.Start(job.Label(), i + 1, selected.size());
        IndexEntry entry = NewIndexEntry(job.name, job.version, names);
        entry.className = job.className;
        const std::u16string storageName = Wide(entry.storage);
        auto outcome = RunItem(job, progress, [&](IDataItemComponent* item) {
            CComPtr<IStorage> storage;
            HRESULT hr = root->CreateStorage(storageName.c_str(), STGM_CREATE | kChildMode, 0, 0, &storage);
            return SUCCEEDED(hr) ? item->Backup(storage, CComBSTR(Wide(entry.stream)), 0, abort.Event()) : hr;
        });
        progress.Clear();
        if (outcome)
            root->DestroyElement(storageName.c_str());  // what a failed item left is not kept
        else {
            names.Add(entry);
            index.push_back(entry);
        }
        Record(results, "backup", job.name, job.version, outcome);
    }
    PrintReport(results);
    const bool traced = FinishTrace(phone, error);
    if (!traced)
        std::fprintf(stderr, "kxtool: %s\n", error.c_str());
    const int status = Summary("backup", results, !options.items.empty());

    if (abort.Interrupted())
        return RunError("interrupted", options.file + " is not written");
    if (index.empty())
        return RunError("no item was backed up", options.file + " is not written");
    if (HRESULT hr = WriteIndex(root, index); FAILED(hr))
        return RunError("cannot write " + options.file, SystemFailure(hr).Describe());
    if (!WriteBackupFile(root, out, error))
        return Failed(error);
    if (status == kExitPartial)
        std::fprintf(stderr, "kxtool: %s holds the %zu items that were backed up\n", options.file.c_str(), index.size());
    return traced ? status : kExitPartial;
}

int Restore(const ToolOptions& options, const RunContext& context)
{
    InterruptAbort abort;
    std::string error;
    if (!CheckFiles(options, "--in", error))
        return Failed(error);
    CComPtr<IStorage> root;
    if (!OpenBackup(options.file, root, error))
        return Failed(error);
    std::vector<IndexEntry> index;
    if (FAILED(ReadIndex(root, index, error)))
        return RunError(options.file, error);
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
            return RunError(options.file, "holds no item " + SelectorText(selector));
    for (const ClassItem& item : options.classItems)
        if (std::ranges::none_of(index, [&](const IndexEntry& e) { return byClass(item, e); }))
            return RunError(options.file, "holds no item " + item.className + ":" + item.name + ":" + item.version);
    std::vector<IndexEntry> chosen;
    std::ranges::copy_if(index, std::back_inserter(chosen), [&](const IndexEntry& e) {
        return (options.items.empty() && options.classItems.empty()) ||
               std::ranges::any_of(options.items, [&](const ItemSelector& s) { return byRow(s, e); }) ||
               std::ranges::any_of(options.classItems, [&](const ClassItem& c) { return byClass(c, e); });
    });
    ConnectedPhone phone;
    if (!ConnectPhone({options.phone, options.trace, true, context.log}, phone, error))
        return Failed(error);
    std::vector<Component> catalog;
    if (!LoadItems(phone.access->GetUnknown(), catalog, error))
        return Failed(error);

    ProgressLine progress;
    std::vector<ItemResult> results;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        const IndexEntry& entry = chosen[i];
        if (abort.Interrupted()) {
            results.push_back({entry.name, entry.version, ItemResult::NotRun});
            continue;
        }
        std::optional<ItemJob> job;
        if (entry.className.empty()) {
            if (const Component* component = FindComponent(catalog, entry.name, entry.version))
                job = RowJob(*component);
        } else if (const ModuleClass* moduleClass = FindModuleClass(entry.className)) {
            job = ClassJob(*moduleClass, phone.access->GetUnknown(), entry.name, entry.version);
        }
        if (!job) {
            Record(results, "restore", entry.name, entry.version, Failure{E_FAIL, "this module serves no such data item"});
            continue;
        }
        progress.Start(job->Label(), i + 1, chosen.size());
        auto outcome = RunItem(*job, progress, [&](IDataItemComponent* item) {
            CComPtr<IStorage> storage;
            HRESULT hr = root->OpenStorage(Wide(entry.storage).c_str(), nullptr, kChildMode, nullptr, 0, &storage);
            return SUCCEEDED(hr) ? item->Restore(storage, CComBSTR(Wide(entry.stream)), 0, abort.Event()) : hr;
        });
        progress.Clear();
        Record(results, "restore", entry.name, entry.version, outcome);
    }
    PrintReport(results);
    int status = Summary("restore", results, !options.items.empty());
    // What the items changed in the phone goes back into its profile, also after a failure.
    if (!WriteBackProfile(phone, error) || !FinishTrace(phone, error)) {
        std::fprintf(stderr, "kxtool: %s\n", error.c_str());
        status = Count(results, ItemResult::Done) > 0 ? kExitPartial : kExitFailure;
    }
    if (abort.Interrupted())
        return RunError("interrupted", "the items left were not restored");
    return status;
}

// --- show ----------------------------------------------------------------------------

// A name from the file as it may be shown on a terminal: control characters become '?'.
std::string Printable(std::string text)
{
    std::ranges::replace_if(text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, '?');
    return text;
}

bool IsText(const std::string& bytes)
{
    if (platform::wide_to_utf8(platform::utf8_to_wide(bytes)) != bytes)
        return false;  // not UTF-8
    return std::ranges::none_of(bytes, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7F;
    });
}

std::string ReadStream(IStream* stream, HRESULT& hr)
{
    std::string bytes;
    char buffer[4096];
    ULONG read = 0;
    while (SUCCEEDED(hr = stream->Read(buffer, sizeof buffer, &read)) && read > 0)
        bytes.append(buffer, read);
    return bytes;
}

void PrintContent(const std::string& bytes, const std::string& indent)
{
    if (!IsText(bytes)) {
        std::string hex;
        for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 32); ++i)
            hex += platform::format(" %02X", static_cast<unsigned char>(bytes[i]));
        std::printf("%s(binary:%s%s)\n", indent.c_str(), hex.c_str(), bytes.size() > 32 ? " ..." : "");
        return;
    }
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (line.ends_with('\r'))
            line.pop_back();
        std::printf("%s%s\n", indent.c_str(), line.c_str());
        start = end + 1;
    }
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
            PrintContent(bytes, indent + "  ");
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

int Run(const ToolOptions& options)
{
    switch (options.command) {
    case Command::Help:
        std::fputs(kHelpText, stdout);
        return kExitSuccess;
    case Command::Version:
        std::printf("kxtool %s\n", KX_VERSION);
        return kExitSuccess;
    default: break;
    }
    RunContext context;
    std::string error;
    if (!OpenHostLog(context.log, error))
        return Failed(error);
    const DiagnosticRouting routing(context.log);
    switch (options.command) {
    case Command::Show: return Show(options);
    case Command::Install: return Install(options);
    case Command::PhoneInit: return PhoneInit(options);
    default: break;
    }
    if (!CheckSettings(error))
        return Failed(error);
    switch (options.command) {
    case Command::List: return List();
    case Command::Backup: return Backup(options, context);
    case Command::Restore: return Restore(options, context);
    default: return kExitUsage;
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
    // A write past the file-size limit fails as any write error does, and its temporary goes.
    IgnoreFileSizeSignal();
    ToolOptions options;
    std::string error;
    if (!ParseArguments(args, options, error))
        return UsageError(error);
    // The installation beside kxtool, unless the environment names another registry. The
    // installer reads only the registry it writes.
    if (options.command != Command::Install && !std::getenv("KX_REGISTRY"))
        ::setenv("KX_REGISTRY", (fs::path(ProgramFolder()) / kRegistryFile).c_str(), 1);
    int status = Run(options);
    CoFreeUnusedLibraries();
    // Output that did not reach its file (a full device) fails the run.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "kxtool: cannot write the standard output: %s\n", std::strerror(errno ? errno : EIO));
        status = kExitFailure;
    }
    return status;
}

}  // namespace host::tool
