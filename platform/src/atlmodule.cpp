/*
 * Keeps a module's class factories and termination functions. GetClassObject looks a class up in
 * the map given to SetObjectMap, makes its factory on first use and caches it; CreateInstance on
 * that factory calls the entry's creator. m_cs guards the containers, and Term empties the
 * functions and the cache but leaves the object map.
 */
#include "platform/atlmodule.h"

#include <algorithm>
#include <ranges>

#include "platform/atlcom.h"

CAtlModule::~CAtlModule() { Term(); }

HRESULT CAtlModule::AddTermFunc(std::function<void()> func)
{
    if (!func)
        return E_INVALIDARG;
    CComCritSecLock<CComCriticalSection> lock(m_cs);
    try {
        m_termFuncs.push_back(std::move(func));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void CAtlModule::Term()
{
    std::vector<std::function<void()>> termFuncs;
    std::map<CLSID, CComPtr<IClassFactory>> classObjects;
    {
        CComCritSecLock<CComCriticalSection> lock(m_cs);
        // Swapping leaves the members empty, so a second Term, such as the destructor's, repeats
        // nothing. The last function added runs first, while the cached factories are still
        // referenced.
        termFuncs.swap(m_termFuncs);
        classObjects.swap(m_classObjects);
    }
    // Outside the lock: a termination function or a factory's destructor may call back.
    for (auto func = termFuncs.rbegin(); func != termFuncs.rend(); ++func)
        (*func)();
}

void CAtlModule::SetObjectMap(std::span<const platform::atl::ObjectEntry> entries)
{
    CComCritSecLock<CComCriticalSection> lock(m_cs);
    m_objectMap.assign(entries.begin(), entries.end());
    // A cached factory holds the creator of its old entry, so it must go when the map changes.
    m_classObjects.clear();
}

HRESULT CAtlModule::GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    CComPtr<IClassFactory> factory;
    try {
        CComCritSecLock<CComCriticalSection> lock(m_cs);
        auto entry = std::ranges::find_if(m_objectMap, [&](const auto& e) { return *e.clsid == rclsid; });
        if (entry == m_objectMap.end())
            return CLASS_E_CLASSNOTAVAILABLE;
        // If new throws, a null entry stays here and the next call fills it.
        CComPtr<IClassFactory>& cached = m_classObjects[rclsid];
        if (!cached)  // the module's own reference, which does not lock it
            cached = new CComObjectCached<CComClassFactory>(*this, entry->create, *this);
        // This copy has its own reference, so the factory survives a Term on another thread once
        // the lock is released.
        factory = cached;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return factory->QueryInterface(riid, ppv);
}

HRESULT CComClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject)
{
    if (!ppvObject)
        return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter)
        return CLASS_E_NOAGGREGATION;
    try {
        return m_create(nullptr, riid, ppvObject);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        // A constructor that throws must not carry the exception across the COM boundary.
        return E_UNEXPECTED;
    }
}

HRESULT CComClassFactory::LockServer(BOOL fLock)
{
    if (fLock)
        m_module.Lock();
    else
        m_module.Unlock();
    return S_OK;
}
