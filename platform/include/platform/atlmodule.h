// The module of a binary: its lock count (objects alive, servers locked), its termination
// list, and its object map, from which class objects are handed out.
//
// Every binary (the data-item module, a host, a test program) has exactly one module,
// platform::atl::ThisModule(). The function is hidden from the dynamic linker, so each
// shared object reaches its own module even though the kit's code is compiled into all of
// them. The module's exports are thin calls into it:
//
//     const platform::atl::ObjectMap objectMap = {
//         OBJECT_ENTRY(CLSID_DataItemComponentDll, CDataItemComponentDll),
//         OBJECT_ENTRY(CLSID_T9Dictionary, CT9Dictionary),
//     };
//     extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
//     {
//         return platform::atl::ThisModule().GetClassObject(rclsid, riid, ppv);
//     }
//     extern "C" HRESULT DllCanUnloadNow() { return platform::atl::ThisModule().DllCanUnloadNow(); }
#pragma once

#include <atomic>
#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <vector>

#include "platform/atlbase.h"
#include "platform/com.h"

namespace platform::atl {

// Creates an instance of a class for riid; outer is the aggregating object (refused).
using CreatorFunction = HRESULT (*)(void* outer, REFIID riid, void** ppv);

// One class of the object map.
struct ObjectEntry {
    const CLSID* clsid;
    CreatorFunction create;
};

}  // namespace platform::atl

// An object-map entry for a class with a CComCoClass base.
#define OBJECT_ENTRY(clsid, X) \
    ::platform::atl::ObjectEntry { &(clsid), &X::_CreatorClass::CreateInstance }

class CAtlModule {
public:
    CAtlModule() = default;
    ~CAtlModule();  // runs Term
    CAtlModule(const CAtlModule&) = delete;
    CAtlModule& operator=(const CAtlModule&) = delete;

    // The lock count: live objects, held class objects and LockServer(TRUE) calls.
    LONG Lock() noexcept { return ++m_nLockCnt; }
    LONG Unlock() noexcept { return --m_nLockCnt; }
    LONG GetLockCount() const noexcept { return m_nLockCnt; }

    // Called by Term, last added first.
    HRESULT AddTermFunc(std::function<void()> func);
    // Runs the termination list and drops the cached class objects; runs at unload.
    void Term();

    // Replaces the object map (the entries are copied).
    void SetObjectMap(std::span<const platform::atl::ObjectEntry> entries);
    // The class object of a class in the map, created once and kept until Term.
    // A class outside the map gives CLASS_E_CLASSNOTAVAILABLE.
    HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
    // S_OK when nothing holds the module, else S_FALSE.
    HRESULT DllCanUnloadNow() const noexcept { return GetLockCount() == 0 ? S_OK : S_FALSE; }

private:
    std::atomic<LONG> m_nLockCnt = 0;
    CComAutoCriticalSection m_cs;  // guards the lists below
    std::vector<std::function<void()>> m_termFuncs;
    std::vector<platform::atl::ObjectEntry> m_objectMap;
    std::map<CLSID, CComPtr<IClassFactory>> m_classObjects;
};

namespace platform::atl {

// The module of the binary that calls this; see the note at the top.
[[gnu::visibility("hidden")]] inline CAtlModule& ThisModule()
{
    static CAtlModule module;
    return module;
}

// Declares the object map of the binary whose code defines it (a namespace-scope object).
class ObjectMap {
public:
    [[gnu::visibility("hidden")]] ObjectMap(std::initializer_list<ObjectEntry> entries)
    {
        ThisModule().SetObjectMap(std::span(entries.begin(), entries.size()));
    }
};

}  // namespace platform::atl
