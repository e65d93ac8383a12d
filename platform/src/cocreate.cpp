// Finding and creating classes: the platform's built-in classes first, then the in-process
// servers registered under HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32.
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "platform/com.h"
#include "platform/lasterror.h"
#include "platform/module.h"
#include "platform/registry.h"

namespace {

// The factory that CoGetClassObject hands out for a built-in class.
class BuiltinFactory final : public IClassFactory {
public:
    explicit BuiltinFactory(platform::BuiltinCreator creator) : creator_(std::move(creator)) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            // The pointer handed out carries a reference that the caller must release.
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // The count is kept in a local because refs_ is gone after delete.
        ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return creator_(riid, ppv);
    }
    // There is no module to keep loaded for a built-in class, so nothing is counted.
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    // Private, so a factory can live only on the heap and ends through Release.
    ~BuiltinFactory() = default;
    platform::BuiltinCreator creator_;
    // Starts at 0: the CComPtr in CoGetClassObject takes the first reference.
    std::atomic<ULONG> refs_{0};
};

// A server module that CoGetClassObject loaded; kept until it may unload.
struct Server {
    // Stands for one load reference, which free_unused gives back.
    HMODULE module;
    // Null when the module doesn't export the function; free_unused then keeps the module loaded.
    PFN_DllCanUnloadNow canUnloadNow;
};

// The process-wide table of built-in creators and loaded servers. mutex_ guards both and is not
// recursive, so creators and module functions are called only after it is released.
class Classes {
public:
    static Classes& instance()
    {
        static Classes* classes = new Classes;  // outlives every static caller
        return *classes;
    }

    void add_builtin(REFCLSID clsid, platform::BuiltinCreator creator)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // A second registration of the same class replaces the first.
        builtins_[clsid] = std::move(creator);
    }

    std::optional<platform::BuiltinCreator> builtin(REFCLSID clsid)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = builtins_.find(clsid);
        // Returns a copy, so the caller can run the creator without the lock, even if that creates
        // further classes.
        return it == builtins_.end() ? std::nullopt : std::optional<platform::BuiltinCreator>(it->second);
    }

    // Keeps one reference of the module for as long as it is in use; frees a second one.
    void keep(HMODULE module, PFN_DllCanUnloadNow canUnloadNow)
    {
        // Each LoadLibraryExW adds a reference. After a second request for the same server the
        // count is 2, and freeing one brings it back to the single reference the table stands for.
        bool known = false;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            for (const auto& server : servers_)
                known = known || server.module == module;
            if (!known)
                servers_.push_back({module, canUnloadNow});
        }
        if (known)
            FreeLibrary(module);
    }

    void free_unused()
    {
        std::vector<Server> servers;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            // Taking the whole list means two threads calling this at once never ask about, or
            // free, the same entry.
            servers.swap(servers_);
        }
        // The modules are asked and freed outside the lock, since they may create classes.
        std::vector<Server> kept;
        for (const auto& server : servers) {
            if (server.canUnloadNow && server.canUnloadNow() == S_OK)
                FreeLibrary(server.module);
            else
                kept.push_back(server);
        }
        std::lock_guard<std::mutex> guard(mutex_);
        // Inserted, not assigned, because servers loaded while the lock was free are already in
        // the list.
        servers_.insert(servers_.end(), kept.begin(), kept.end());
    }

private:
    std::mutex mutex_;
    std::map<CLSID, platform::BuiltinCreator> builtins_;
    std::vector<Server> servers_;
};

// The module path of the class's in-process server, from the registry.
std::optional<std::u16string> server_path(REFCLSID clsid)
{
    std::u16string keyName = u"CLSID\\" + platform::to_u16string(clsid) + u"\\InprocServer32";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_READ, &key) != static_cast<LSTATUS>(ERROR_SUCCESS))
        return std::nullopt;
    std::optional<std::u16string> path;
    DWORD type = 0;
    DWORD size = 0;
    // The first query asks only for type and size. Values that aren't text, or are too short for
    // one character, count as no path.
    if (RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size) == static_cast<LSTATUS>(ERROR_SUCCESS) &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size >= sizeof(char16_t)) {
        std::u16string text(size / sizeof(char16_t), u'\0');
        if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) ==
            static_cast<LSTATUS>(ERROR_SUCCESS)) {
            // The stored size may include the terminator: "a.dll" can take 12 bytes, so 6
            // characters, and is cut back to 5. c_str() supplies a zero if the value has none.
            text.resize(std::char_traits<char16_t>::length(text.c_str()));
            if (!text.empty())
                path = text;
        }
    }
    RegCloseKey(key);
    return path;
}

// Loads the server named in the registry and asks it for the class object. A failure to load is
// returned as the Win32 error turned into an HRESULT.
HRESULT registered_class_object(REFCLSID clsid, REFIID riid, void** ppv)
{
    auto path = server_path(clsid);
    if (!path)
        return REGDB_E_CLASSNOTREG;
    HMODULE module = LoadLibraryExW(path->c_str(), nullptr, 0);
    if (!module)
        return HRESULT_FROM_WIN32(GetLastError());
    auto getClassObject = reinterpret_cast<PFN_DllGetClassObject>(GetProcAddress(module, "DllGetClassObject"));
    if (!getClassObject) {
        // The module isn't in the table yet, so its reference has to be given back here.
        FreeLibrary(module);
        return CO_E_ERRORINDLL;
    }
    auto canUnloadNow = reinterpret_cast<PFN_DllCanUnloadNow>(GetProcAddress(module, "DllCanUnloadNow"));
    // Recorded before the class is asked for, so that if getClassObject fails the reference still
    // has an owner and free_unused can drop it.
    Classes::instance().keep(module, canUnloadNow);
    return getClassObject(clsid, riid, ppv);
}

}  // namespace

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void*, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (auto creator = Classes::instance().builtin(rclsid)) {
        // The smart pointer holds the factory during QueryInterface. On success the caller's
        // reference keeps it alive afterwards; on failure it is deleted on return.
        CComPtr<IClassFactory> factory(new BuiltinFactory(std::move(*creator)));
        return factory->QueryInterface(riid, ppv);
    }
    // Built-in classes were served above whatever the context; a registered one needs the
    // in-process flag.
    if (!(dwClsContext & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    return registered_class_object(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // Calls the creator directly, without making a factory for one object.
    if (auto creator = Classes::instance().builtin(rclsid))
        return pUnkOuter ? CLASS_E_NOAGGREGATION : (*creator)(riid, ppv);
    CComPtr<IClassFactory> factory;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    // A server may report success and still leave the pointer null.
    if (!factory)
        return E_UNEXPECTED;
    return factory->CreateInstance(pUnkOuter, riid, ppv);
}

// Servers are unloaded nowhere else, so without this call they stay loaded.
void CoFreeUnusedLibraries() { Classes::instance().free_unused(); }

namespace platform {
void RegisterBuiltinClass(REFCLSID clsid, BuiltinCreator creator) { Classes::instance().add_builtin(clsid, std::move(creator)); }
}  // namespace platform
