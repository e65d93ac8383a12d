#include "platform/module.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "diagnostics.h"
#include "module_internal.h"
#include "platform/codepage.h"
#include "platform/lasterror.h"

namespace {

// One loaded shared object, as the caller sees it: the dynamic linker's handle (of which
// the entry holds one reference), how it was loaded, and the references handed out.
struct Module {
    void* dl = nullptr;
    bool datafile = false;
    bool program = false;
    std::string path;
    long refs = 0;
};

std::string program_path()
{
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string absolute_path(const std::string& path)
{
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

bool file_exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The shared object's own link map entry.
link_map* link_map_of(void* dl)
{
    link_map* map = nullptr;
    return dlinfo(dl, RTLD_DI_LINKMAP, &map) == 0 ? map : nullptr;
}

// The symbol when the object itself defines it; dlsym would also search its dependencies.
void* own_symbol(void* dl, const char* name)
{
    void* symbol = dlsym(dl, name);
    if (!symbol)
        return nullptr;
    Dl_info info{};
    link_map* owner = nullptr;
    if (!dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) || owner != link_map_of(dl))
        return nullptr;
    return symbol;
}

class ModuleTable {
public:
    static ModuleTable& instance()
    {
        static ModuleTable* table = new ModuleTable;  // outlives every static caller
        return *table;
    }

    HMODULE program() { return handle(&program_); }

    // Takes over one reference of `dl`: the entry keeps it, or gives it back when the
    // object already has an entry of this kind.
    HMODULE adopt(void* dl, bool datafile, long refs)
    {
        void* surplus = nullptr;
        HMODULE result;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            auto& entry = entries_[{dl, datafile}];
            if (entry) {
                surplus = dl;
            } else {
                entry = std::make_unique<Module>();
                entry->dl = dl;
                entry->datafile = datafile;
                const link_map* map = link_map_of(dl);
                entry->path = map && map->l_name && *map->l_name ? absolute_path(map->l_name) : program_path();
                valid_.insert(entry.get());
            }
            entry->refs += refs;
            result = handle(entry.get());
        }
        if (surplus)
            dlclose(surplus);
        return result;
    }

    bool release(HMODULE module)
    {
        void* unload = nullptr;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            Module* m = find(module);
            if (!m)
                return false;
            if (m->program || --m->refs > 0)
                return true;
            unload = m->dl;
            valid_.erase(m);
            entries_.erase({m->dl, m->datafile});
        }
        dlclose(unload);  // outside the lock: the module's destructors may call back
        return true;
    }

    void add_reference(HMODULE module)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (Module* m = find(module))
            ++m->refs;
    }

    // A copy of the entry, so that the caller needs no lock.
    std::optional<Module> view(HMODULE module)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        Module* m = find(module ? module : handle(&program_));
        return m ? std::optional<Module>(*m) : std::nullopt;
    }

private:
    ModuleTable()
    {
        program_.dl = dlopen(nullptr, RTLD_LAZY);
        program_.program = true;
        program_.path = program_path();
        valid_.insert(&program_);
    }
    static HMODULE handle(Module* m) { return reinterpret_cast<HMODULE>(m); }
    Module* find(HMODULE module)
    {
        auto* m = reinterpret_cast<Module*>(module);
        return valid_.count(m) ? m : nullptr;
    }

    std::mutex mutex_;
    Module program_;
    std::map<std::pair<void*, bool>, std::unique_ptr<Module>> entries_;
    std::unordered_set<Module*> valid_;
};

bool is_datafile(DWORD flags)
{
    return flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE);
}

// The loader's default extension: a file name without one is taken as NAME.dll; a final
// "." says that the name has none.
std::u16string with_default_extension(std::u16string_view name)
{
    std::u16string result(name);
    std::size_t nameStart = result.find_last_of(u"\\/");
    nameStart = nameStart == std::u16string::npos ? 0 : nameStart + 1;
    if (!result.empty() && result.back() == u'.')
        result.pop_back();
    else if (result.find(u'.', nameStart) == std::u16string::npos)
        result += u".dll";
    return result;
}

HMODULE load(std::u16string_view name, DWORD flags)
{
    if (name.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::string native = platform::native_path(with_default_extension(name));
    std::vector<std::string> candidates;
    if (native.find('/') != std::string::npos) {
        candidates.push_back(absolute_path(native));
    } else {
        std::string programFolder = std::filesystem::path(program_path()).parent_path().string();
        if (!programFolder.empty())
            candidates.push_back(programFolder + "/" + native);
        candidates.push_back(native);  // the dynamic linker's search
    }
    const bool datafile = is_datafile(flags);
    DWORD error = ERROR_MOD_NOT_FOUND;
    for (const auto& candidate : candidates) {
        bool searched = candidate.find('/') == std::string::npos;
        if (!searched && !file_exists(candidate))
            continue;
        void* dl = dlopen(candidate.c_str(), datafile ? RTLD_LAZY | RTLD_LOCAL : RTLD_NOW | RTLD_LOCAL);
        if (dl)
            return ModuleTable::instance().adopt(dl, datafile, 1);
        const char* why = dlerror();
        platform::detail::debug_note("cannot load " + candidate + ": " + (why ? why : "unknown reason"));
        if (!searched)
            error = ERROR_BAD_EXE_FORMAT;
    }
    SetLastError(error);
    return nullptr;
}

// A loaded object by name: the whole path when the name has a folder, else the file name.
HMODULE find_loaded(std::u16string_view name)
{
    std::string native = platform::native_path(with_default_extension(name));
    bool byPath = native.find('/') != std::string::npos;
    if (byPath)
        native = absolute_path(native);
    std::vector<std::string> loaded;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            static_cast<std::vector<std::string>*>(out)->emplace_back(info->dlpi_name ? info->dlpi_name : "");
            return 0;
        },
        &loaded);
    for (const auto& object : loaded) {
        if (object.empty())
            continue;  // the program: found by a null name
        bool match = byPath ? absolute_path(object) == native : std::filesystem::path(object).filename() == native;
        if (!match)
            continue;
        if (void* dl = dlopen(object.c_str(), RTLD_LAZY | RTLD_NOLOAD))
            return ModuleTable::instance().adopt(dl, false, 0);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

HMODULE find_by_address(const void* address)
{
    Dl_info info{};
    link_map* map = nullptr;
    if (!address || !dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (!map->l_name || !*map->l_name)
        return ModuleTable::instance().program();
    void* dl = dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD);
    if (!dl) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return ModuleTable::instance().adopt(dl, false, 0);
}

BOOL module_handle_ex(DWORD flags, const void* nameOrAddress, bool wide, HMODULE* module)
{
    if (!module) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HMODULE found;
    if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)
        found = find_by_address(nameOrAddress);
    else if (!nameOrAddress)
        found = ModuleTable::instance().program();
    else
        found = find_loaded(wide ? std::u16string(static_cast<LPCWSTR>(nameOrAddress)) : platform::to_wide(static_cast<LPCSTR>(nameOrAddress)));
    *module = found;
    if (!found)
        return FALSE;
    // A pinned module is never unloaded by FreeLibrary; counting a reference that is never
    // given back does that.
    if (!(flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) || (flags & GET_MODULE_HANDLE_EX_FLAG_PIN))
        ModuleTable::instance().add_reference(found);
    return TRUE;
}

template <class Char>
DWORD copy_file_name(const std::basic_string<Char>& name, Char* buffer, DWORD size)
{
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (name.size() >= size) {
        std::copy(name.begin(), name.begin() + (size - 1), buffer);
        buffer[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    return static_cast<DWORD>(name.size());
}

std::optional<std::string> file_name_of(HMODULE module)
{
    auto view = ModuleTable::instance().view(module);
    if (!view) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return std::nullopt;
    }
    return view->path;
}

}  // namespace

namespace platform {

HMODULE module_of(const void* address)
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(address), &module);
    return module;
}

namespace detail {

const KxModuleResources* module_resources(HMODULE module)
{
    auto view = ModuleTable::instance().view(module);
    if (!view) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto* resources = static_cast<const KxModuleResources*>(own_symbol(view->dl, KX_MODULE_RESOURCES_SYMBOL));
    if (!resources || resources->abi == 0 || resources->abi > KX_RESOURCE_ABI_VERSION) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    return resources;
}

}  // namespace detail
}  // namespace platform

HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags)
{
    if (!fileName || file) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return load(fileName, flags);
}

HMODULE LoadLibraryExA(LPCSTR fileName, HANDLE file, DWORD flags)
{
    if (!fileName || file) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return load(platform::to_wide(fileName), flags);
}

BOOL FreeLibrary(HMODULE module)
{
    if (!ModuleTable::instance().release(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    auto view = ModuleTable::instance().view(module);
    if (!view || view->datafile) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (reinterpret_cast<std::uintptr_t>(procName) < 0x10000) {  // null or an ordinal
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* symbol = own_symbol(view->dl, procName);
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size)
{
    auto name = file_name_of(module);
    return name ? copy_file_name(platform::utf8_to_wide(*name), fileName, size) : 0;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    auto name = file_name_of(module);
    return name ? copy_file_name(platform::to_narrow(platform::utf8_to_wide(*name)), fileName, size) : 0;
}

HMODULE GetModuleHandleW(LPCWSTR moduleName)
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, moduleName, &module);
    return module;
}

HMODULE GetModuleHandleA(LPCSTR moduleName)
{
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, moduleName, &module);
    return module;
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module) { return module_handle_ex(flags, moduleName, true, module); }
BOOL GetModuleHandleExA(DWORD flags, LPCSTR moduleName, HMODULE* module) { return module_handle_ex(flags, moduleName, false, module); }
