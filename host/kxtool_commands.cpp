#include "host/kxtool_commands.h"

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

#include "host/install.h"
#include "host/kxtool_backupfile.h"
#include "host/kxtool_catalog.h"
#include "host/kxtool_options.h"
#include "host/kxtool_session.h"
#include "host/simulated_phone.h"
#include "platform/codepage.h"
#include "platform/com.h"
#include "platform/errorinfo.h"
#include "platform/format.h"
#include "platform/module.h"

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

int RunError(const std::string& what, const std::string& reason)
{
    std::fprintf(stderr, "kxtool: %s: %s\n", what.c_str(), reason.c_str());
    return kExitFailure;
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
    enum { Done, Failed, NotRun } state = Done;
    Failure failure;
};

void PrintReport(const std::vector<ItemResult>& results)
{
    for (const ItemResult& r : results) {
        const std::string state = r.state == ItemResult::Done     ? "ok"
                                  : r.state == ItemResult::NotRun ? "not run\tinterrupted"
                                                                  : "failed\t" + r.failure.Describe();
        std::printf("%s\t%s\t%s\n", r.name.c_str(), r.version.c_str(), state.c_str());
    }
    std::fflush(stdout);
}

std::size_t CountDone(const std::vector<ItemResult>& results)
{
    return static_cast<std::size_t>(std::ranges::count(results, ItemResult::Done, &ItemResult::state));
}

// Creates the item through its row, shows its progress events while `call` runs on it, and
// answers what failed, if anything.
std::optional<Failure> RunItem(const Component& component, ProgressLine& progress,
                               const std::function<HRESULT(IDataItemComponent*)>& call)
{
    SetErrorInfo(0, nullptr);
    CComPtr<IDataItemComponent> item;
    HRESULT hr = component.information->CreateInstance(&item);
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
        result.state = ItemResult::Failed;
        result.failure = *failure;
        std::fprintf(stderr, "kxtool: %s %s %s: %s\n", operation.c_str(), name.c_str(), version.c_str(),
                     failure->Describe().c_str());
    }
    results.push_back(std::move(result));
}

int List()
{
    auto access = BuildSubsystemAccess();
    std::vector<Component> catalog;
    Failure failure;
    if (!access || !LoadCatalog(access->GetUnknown(), catalog, failure))
        return RunError("cannot list the data items", failure.Describe());
    for (const Component& component : catalog)
        std::printf("%s\t%s\n", component.name.c_str(), component.version.c_str());
    return kExitSuccess;
}

int Backup(const ToolOptions& options)
{
    InterruptAbort abort;
    // Refused before any item runs, rather than after all of them.
    const fs::path out = fs::absolute(options.file);
    if (::access(out.parent_path().c_str(), W_OK) != 0)
        return RunError("cannot write into the folder of " + options.file, std::strerror(errno));
    if (std::error_code failure; fs::is_directory(out, failure))
        return RunError("cannot write " + options.file, "it is a folder");
    std::string error;
    ConnectedPhone phone;
    if (!ConnectPhone(options.phone, options.trace, phone, error))
        return UsageError(error);
    std::vector<Component> catalog;
    Failure failure;
    if (!LoadCatalog(phone.access->GetUnknown(), catalog, failure))
        return RunError("cannot list the data items", failure.Describe());
    std::vector<std::string> unmatched;
    const auto selected = SelectComponents(catalog, options.items, unmatched);
    if (!unmatched.empty())
        return UsageError("no data item " + Joined(unmatched) + " (kxtool list shows them)");
    CComPtr<IStorage> root;
    if (HRESULT hr = StgCreateMemoryStorage(&root); FAILED(hr))
        return RunError("cannot create the backup", SystemFailure(hr).Describe());

    ProgressLine progress;
    std::vector<IndexEntry> index;
    std::vector<ItemResult> results;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const Component& component = *selected[i];
        if (abort.Interrupted()) {
            results.push_back({component.name, component.version, ItemResult::NotRun});
            continue;
        }
        progress.Start(component.Label(), i + 1, selected.size());
        const IndexEntry entry = NewIndexEntry(component.name, component.version, index);
        const std::u16string storageName = Wide(entry.storage);
        auto outcome = RunItem(component, progress, [&](IDataItemComponent* item) {
            CComPtr<IStorage> storage;
            HRESULT hr = root->CreateStorage(storageName.c_str(), STGM_CREATE | kChildMode, 0, 0, &storage);
            return SUCCEEDED(hr) ? item->Backup(storage, CComBSTR(Wide(entry.stream)), 0, abort.Event()) : hr;
        });
        progress.Clear();
        if (outcome)
            root->DestroyElement(storageName.c_str());  // what a failed item left is not kept
        else
            index.push_back(entry);
        Record(results, "backup", component.name, component.version, outcome);
    }
    PrintReport(results);

    if (abort.Interrupted())
        return RunError("interrupted", options.file + " is not written");
    if (index.empty())
        return RunError("no item was backed up", options.file + " is not written");
    HRESULT hr = WriteIndex(root, index);
    if (SUCCEEDED(hr))
        hr = SaveBackupFile(root, out.string());
    if (FAILED(hr))
        return RunError("cannot write " + options.file, SystemFailure(hr).Describe());
    if (index.size() < results.size()) {
        std::fprintf(stderr, "kxtool: %zu of %zu items failed; %s holds the other %zu\n", results.size() - index.size(),
                     results.size(), options.file.c_str(), index.size());
        return kExitFailure;
    }
    return kExitSuccess;
}

int Restore(const ToolOptions& options)
{
    InterruptAbort abort;
    CComPtr<IStorage> root;
    if (HRESULT hr = OpenBackupFile(options.file, root); FAILED(hr))
        return RunError("cannot open " + options.file, SystemFailure(hr).Describe());
    std::vector<IndexEntry> index;
    std::string error;
    if (FAILED(ReadIndex(root, index, error)))
        return RunError(options.file, error);
    for (const ItemSelector& selector : options.items)
        if (std::ranges::none_of(index, [&](const IndexEntry& e) { return Selects(selector, e.name, e.version); }))
            return RunError(options.file, "holds no item " + SelectorText(selector));
    std::vector<IndexEntry> chosen;
    std::ranges::copy_if(index, std::back_inserter(chosen), [&](const IndexEntry& e) {
        return options.items.empty() ||
               std::ranges::any_of(options.items, [&](const ItemSelector& s) { return Selects(s, e.name, e.version); });
    });
    ConnectedPhone phone;
    if (!ConnectPhone(options.phone, options.trace, phone, error))
        return UsageError(error);
    std::vector<Component> catalog;
    Failure failure;
    if (!LoadCatalog(phone.access->GetUnknown(), catalog, failure))
        return RunError("cannot list the data items", failure.Describe());

    ProgressLine progress;
    std::vector<ItemResult> results;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        const IndexEntry& entry = chosen[i];
        if (abort.Interrupted()) {
            results.push_back({entry.name, entry.version, ItemResult::NotRun});
            continue;
        }
        const Component* component = FindComponent(catalog, entry.name, entry.version);
        if (!component) {
            Record(results, "restore", entry.name, entry.version, Failure{E_FAIL, "this module serves no such data item"});
            continue;
        }
        progress.Start(component->Label(), i + 1, chosen.size());
        auto outcome = RunItem(*component, progress, [&](IDataItemComponent* item) {
            CComPtr<IStorage> storage;
            HRESULT hr = root->OpenStorage(Wide(entry.storage).c_str(), nullptr, kChildMode, nullptr, 0, &storage);
            return SUCCEEDED(hr) ? item->Restore(storage, CComBSTR(Wide(entry.stream)), 0, abort.Event()) : hr;
        });
        progress.Clear();
        Record(results, "restore", entry.name, entry.version, outcome);
    }
    PrintReport(results);
    // What the items changed in the phone goes back into its profile, also after a failure.
    if (!WriteBackProfile(phone, error))
        return RunError("cannot write the phone profile back", error);
    if (abort.Interrupted())
        return RunError("interrupted", "the items left were not restored");
    return CountDone(results) == results.size() ? kExitSuccess : kExitFailure;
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

// Every stream below `storage` with its document, sub-storages in turn.
void PrintElements(IStorage* storage, const std::string& indent)
{
    CComPtr<IEnumSTATSTG> elements;
    if (FAILED(storage->EnumElements(0, nullptr, 0, &elements))) {
        std::printf("%s(the elements cannot be listed)\n", indent.c_str());
        return;
    }
    STATSTG stat{};
    while (elements->Next(1, &stat, nullptr) == S_OK) {
        const std::u16string name = stat.pwcsName;
        CoTaskMemFree(stat.pwcsName);
        const std::string shown = Printable(platform::wide_to_utf8(name));
        if (stat.type == STGTY_STORAGE) {
            std::printf("%sstorage %s\n", indent.c_str(), shown.c_str());
            CComPtr<IStorage> child;
            if (SUCCEEDED(storage->OpenStorage(name.c_str(), nullptr, kReadMode, nullptr, 0, &child)))
                PrintElements(child, indent + "  ");
            continue;
        }
        std::printf("%sstream %s, %llu bytes\n", indent.c_str(), shown.c_str(),
                    static_cast<unsigned long long>(stat.cbSize.QuadPart));
        CComPtr<IStream> stream;
        HRESULT hr = storage->OpenStream(name.c_str(), nullptr, kReadMode, 0, &stream);
        const std::string bytes = SUCCEEDED(hr) ? ReadStream(stream, hr) : std::string();
        if (FAILED(hr))
            std::printf("%s  (cannot be read: %s)\n", indent.c_str(), SystemFailure(hr).Describe().c_str());
        else
            PrintContent(bytes, indent + "  ");
    }
}

int Show(const ToolOptions& options)
{
    CComPtr<IStorage> root;
    if (HRESULT hr = OpenBackupFile(options.file, root); FAILED(hr))
        return RunError("cannot open " + options.file, SystemFailure(hr).Describe());
    std::vector<IndexEntry> index;
    std::string error;
    if (FAILED(ReadIndex(root, index, error)))
        return RunError(options.file, error);
    std::printf("%s: %zu item%s\n", options.file.c_str(), index.size(), index.size() == 1 ? "" : "s");
    bool whole = true;
    for (const IndexEntry& entry : index) {
        std::printf("%s %s (storage \"%s\", stream \"%s\")\n", entry.name.c_str(), entry.version.c_str(),
                    entry.storage.c_str(), entry.stream.c_str());
        CComPtr<IStorage> storage;
        if (HRESULT hr = root->OpenStorage(Wide(entry.storage).c_str(), nullptr, kReadMode, nullptr, 0, &storage);
            FAILED(hr)) {
            std::printf("  (missing: %s)\n", SystemFailure(hr).Describe().c_str());
            whole = false;
            continue;
        }
        PrintElements(storage, "  ");
    }
    return whole ? kExitSuccess : kExitFailure;
}

int Install(const ToolOptions& options)
{
    std::error_code failure;
    const fs::path folder = options.folder.empty() ? fs::path(ProgramFolder()) : fs::absolute(options.folder, failure);
    const fs::path registry = options.registry.empty() ? folder / kRegistryFile : fs::path(options.registry);
    std::string error;
    if (failure || !host::Install(folder.lexically_normal().string(), registry.string(), error))
        return RunError("install", failure ? failure.message() : error);
    return kExitSuccess;
}

// Writes the demo phone's profile, or a blank phone's, to a new file, so that it can be changed
// and used with --phone.
int PhoneInit(const ToolOptions& options)
{
    std::error_code failure;
    const bool exists = fs::exists(options.file, failure);
    if (failure)
        return RunError("phone init", options.file + ": " + failure.message());
    if (exists)
        return RunError("phone init", options.file + " exists already; a profile is not overwritten");
    std::string error;
    if (!host::SaveProfile(options.file, options.blank ? phone::MakeBlankProfile() : phone::Profile::Demo(), error))
        return RunError("phone init", error);
    return kExitSuccess;
}

int Run(const ToolOptions& options)
{
    switch (options.command) {
    case Command::Help:
        std::fputs(kHelpText, stdout);
        return kExitSuccess;
    case Command::List: return List();
    case Command::Backup: return Backup(options);
    case Command::Restore: return Restore(options);
    case Command::Show: return Show(options);
    case Command::Install: return Install(options);
    case Command::PhoneInit: return PhoneInit(options);
    }
    return kExitUsage;
}

}  // namespace

std::string ProgramFolder()
{
    char path[4096] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    return fs::path(path).parent_path().string();
}

int Main(std::span<const std::string> args)
{
    ToolOptions options;
    std::string error;
    if (!ParseArguments(args, options, error))
        return UsageError(error);
    // The installation beside kxtool, unless the environment names another registry. The
    // installer writes a registry; it reads none but the one named.
    if (options.command != Command::Install && !std::getenv("KX_REGISTRY"))
        ::setenv("KX_REGISTRY", (fs::path(ProgramFolder()) / kRegistryFile).c_str(), 1);
    const int status = Run(options);
    CoFreeUnusedLibraries();
    return status;
}

}  // namespace host::tool
