// The COM class kit: the root of every object (reference count, per-object lock, the
// interface map through which it answers QueryInterface), the creatable wrappers
// CComObject and friends, CComCoClass and the class factory.
//
//     class CWidget : public CComObjectRootEx<CComMultiThreadModel>,
//                     public CComCoClass<CWidget, &CLSID_Widget>,
//                     public IDispatchImpl<IWidget>,  // a dual interface (atldispatch.h)
//                     public ISupportErrorInfoImpl<&IID_IWidget> {
//     public:
//         BEGIN_COM_MAP(CWidget)
//             COM_INTERFACE_ENTRY(IWidget)
//             COM_INTERFACE_ENTRY2(IDispatch, IWidget)
//             COM_INTERFACE_ENTRY(ISupportErrorInfo)
//         END_COM_MAP()
//         HRESULT FinalConstruct();  // optional; a failure ends the creation
//         void FinalRelease();       // optional
//         ...
//     };
//     CComPtr<IWidget> widget;
//     HRESULT hr = CWidget::CreateInstance(&widget);
#pragma once

#include <limits>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include "platform/atlbase.h"
#include "platform/atlmodule.h"
#include "platform/com.h"
#include "platform/errorinfo.h"

class CComObjectRootBase {
public:
    // The count of an object being destroyed: far from zero, so that references taken and
    // dropped in FinalRelease cannot delete it again.
    static constexpr LONG kDestroying = -(std::numeric_limits<LONG>::max() / 2);

    // Hooks run right after construction and right before destruction; a class declares
    // its own to replace them.
    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}

    LONG m_dwRef = 0;
};

template <class ThreadModel>
class CComObjectRootEx;

// Holds an object's own critical section for a scope.
template <class ThreadModel>
class CComObjectLockT {
public:
    explicit CComObjectLockT(CComObjectRootEx<ThreadModel>* p) noexcept : m_p(p)
    {
        if (m_p)
            m_p->Lock();
    }
    ~CComObjectLockT()
    {
        if (m_p)
            m_p->Unlock();
    }
    CComObjectLockT(const CComObjectLockT&) = delete;
    CComObjectLockT& operator=(const CComObjectLockT&) = delete;

private:
    CComObjectRootEx<ThreadModel>* m_p;
};

template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
public:
    using _ThreadModel = ThreadModel;
    using ObjectLock = CComObjectLockT<ThreadModel>;

    ULONG InternalAddRef() noexcept { return ThreadModel::Increment(&m_dwRef); }
    ULONG InternalRelease() noexcept { return ThreadModel::Decrement(&m_dwRef); }
    void Lock() noexcept { m_critsec.Lock(); }
    void Unlock() noexcept { m_critsec.Unlock(); }

private:
    typename ThreadModel::AutoCriticalSection m_critsec;
};

namespace platform::atl {

// One row of an interface map: an interface of X, or a base class's map to ask in turn.
template <class X>
struct InterfaceEntry {
    const IID* iid;                                      // null for a chained map
    void* (*cast)(X& self) noexcept;                     // the interface pointer for iid
    IUnknown* (*unknown)(X& self) noexcept;              // the same pointer as an IUnknown
    HRESULT (*chain)(X& self, REFIID riid, void** ppv);  // a base class's map
};

template <class X, class I, class Via>
void* interface_pointer(X& self) noexcept
{
    return static_cast<I*>(static_cast<Via*>(&self));
}
template <class X, class I, class Via>
IUnknown* interface_unknown(X& self) noexcept
{
    return static_cast<I*>(static_cast<Via*>(&self));
}
template <class X, class Base>
HRESULT chained_query(X& self, REFIID riid, void** ppv)
{
    return static_cast<Base&>(self).Base::_InternalQueryInterface(riid, ppv);
}

// I reached through Via: Via differs from I where X has several paths to I (IDispatch
// of a dual interface).
template <class X, class I, class Via = I>
constexpr InterfaceEntry<X> interface_entry(const IID* iid = &platform::uuid_of<I>())
{
    static_assert(std::is_base_of_v<IUnknown, I> && std::is_base_of_v<I, Via>);
    return {iid, &interface_pointer<X, I, Via>, &interface_unknown<X, I, Via>, nullptr};
}
template <class X, class Base>
constexpr InterfaceEntry<X> chain_entry()
{
    return {nullptr, nullptr, nullptr, &chained_query<X, Base>};
}

// QueryInterface through a map. IUnknown is always the first entry, so that every
// interface of the object gives the same identity.
template <class X>
HRESULT QueryInterfaceFromMap(X& self, std::span<const InterfaceEntry<X>> entries, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown) {
        IUnknown* unknown = entries.front().unknown(self);
        unknown->AddRef();
        *ppv = unknown;
        return S_OK;
    }
    for (const InterfaceEntry<X>& entry : entries) {
        if (!entry.iid) {
            if (HRESULT hr = entry.chain(self, riid, ppv); SUCCEEDED(hr))
                return hr;
        } else if (*entry.iid == riid) {
            entry.unknown(self)->AddRef();
            *ppv = entry.cast(self);
            return S_OK;
        }
    }
    return E_NOINTERFACE;
}

}  // namespace platform::atl

// The interface map of a class; the first entry must name an interface.
#define BEGIN_COM_MAP(X)                                                                 \
public:                                                                                  \
    using _ComMapClass = X;                                                              \
    IUnknown* GetUnknown() noexcept { return _GetEntries().front().unknown(*this); }     \
    HRESULT _InternalQueryInterface(REFIID riid, void** ppv)                             \
    {                                                                                    \
        return ::platform::atl::QueryInterfaceFromMap(*this, _GetEntries(), riid, ppv); \
    }                                                                                    \
    static std::span<const ::platform::atl::InterfaceEntry<X>> _GetEntries() noexcept   \
    {                                                                                    \
        static constexpr ::platform::atl::InterfaceEntry<X> entries[] = {
#define COM_INTERFACE_ENTRY(I) ::platform::atl::interface_entry<_ComMapClass, I>(),
#define COM_INTERFACE_ENTRY2(I, Via) ::platform::atl::interface_entry<_ComMapClass, I, Via>(),
#define COM_INTERFACE_ENTRY_IID(iid, I) ::platform::atl::interface_entry<_ComMapClass, I>(&(iid)),
#define COM_INTERFACE_ENTRY_CHAIN(Base) ::platform::atl::chain_entry<_ComMapClass, Base>(),
#define END_COM_MAP()                                                                    \
    };                                                                                   \
    static_assert(entries[0].chain == nullptr, "the first entry of a COM map names an interface"); \
    return entries;                                                                      \
    }

// A heap object that holds its module for its life and deletes itself on its last Release.
template <class Base>
class CComObject final : public Base {
public:
    CComObject() : m_module(platform::atl::ThisModule()) { m_module.Lock(); }
    ~CComObject()
    {
        this->m_dwRef = CComObjectRootBase::kDestroying;
        this->FinalRelease();
        m_module.Unlock();
    }

    ULONG AddRef() noexcept override { return this->InternalAddRef(); }
    ULONG Release() noexcept override
    {
        ULONG count = this->InternalRelease();
        if (count == 0)
            delete this;
        return count;
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) noexcept override { return this->_InternalQueryInterface(riid, ppv); }
    template <class Q>
    HRESULT QueryInterface(Q** pp) noexcept
    {
        return QueryInterface(platform::uuid_of<Q>(), reinterpret_cast<void**>(pp));
    }

    // A new object with no reference yet, FinalConstruct done; on failure nothing is left.
    static HRESULT CreateInstance(CComObject** pp);

private:
    CAtlModule& m_module;  // the module whose code made the object
};

// The same without the module lock, for objects whose life the module itself controls.
template <class Base>
class CComObjectNoLock final : public Base {
public:
    ~CComObjectNoLock()
    {
        this->m_dwRef = CComObjectRootBase::kDestroying;
        this->FinalRelease();
    }

    ULONG AddRef() noexcept override { return this->InternalAddRef(); }
    ULONG Release() noexcept override
    {
        ULONG count = this->InternalRelease();
        if (count == 0)
            delete this;
        return count;
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) noexcept override { return this->_InternalQueryInterface(riid, ppv); }

    static HRESULT CreateInstance(CComObjectNoLock** pp);
};

// A class object cached by its module: the module's own reference does not lock it,
// every other reference does.
template <class Base>
class CComObjectCached final : public Base {
public:
    template <class... Args>
    explicit CComObjectCached(CAtlModule& module, Args&&... args) : Base(std::forward<Args>(args)...), m_module(module)
    {
    }
    ~CComObjectCached()
    {
        this->m_dwRef = CComObjectRootBase::kDestroying;
        this->FinalRelease();
    }

    ULONG AddRef() noexcept override
    {
        typename Base::ObjectLock lock(this);
        ULONG count = this->InternalAddRef();
        if (count == 2)
            m_module.Lock();
        return count;
    }
    ULONG Release() noexcept override
    {
        ULONG count;
        {
            typename Base::ObjectLock lock(this);
            count = this->InternalRelease();
            if (count == 1)
                m_module.Unlock();
        }
        if (count == 0)
            delete this;
        return count;
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) noexcept override { return this->_InternalQueryInterface(riid, ppv); }

private:
    CAtlModule& m_module;
};

namespace platform::atl {

// Runs FinalConstruct with a reference held, so that the object may hand itself out.
template <class T, class... Args>
HRESULT construct_object(T** pp, Args&&... args)
{
    if (!pp)
        return E_POINTER;
    *pp = nullptr;
    T* p = new (std::nothrow) T(std::forward<Args>(args)...);
    if (!p)
        return E_OUTOFMEMORY;
    p->InternalAddRef();
    HRESULT hr = p->FinalConstruct();
    p->InternalRelease();
    if (FAILED(hr)) {
        delete p;
        return hr;
    }
    *pp = p;
    return hr;
}

}  // namespace platform::atl

template <class Base>
HRESULT CComObject<Base>::CreateInstance(CComObject** pp)
{
    return platform::atl::construct_object(pp);
}

template <class Base>
HRESULT CComObjectNoLock<Base>::CreateInstance(CComObjectNoLock** pp)
{
    return platform::atl::construct_object(pp);
}

// Creates a T (a CComObject<X>) and answers riid on it; no aggregation.
template <class T>
struct CComCreator {
    static HRESULT CreateInstance(void* outer, REFIID riid, void** ppv)
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        T* p = nullptr;
        HRESULT hr = T::CreateInstance(&p);
        if (FAILED(hr))
            return hr;
        p->AddRef();
        hr = p->QueryInterface(riid, ppv);
        p->Release();
        return hr;
    }
};

// A creatable class with its class identifier (CLSID_NULL for classes made only from code).
template <class T, const CLSID* pclsid = &CLSID_NULL>
class CComCoClass {
public:
    using _CreatorClass = CComCreator<CComObject<T>>;

    static const CLSID& GetObjectCLSID() noexcept { return *pclsid; }

    template <class Q>
    static HRESULT CreateInstance(Q** pp)
    {
        return CreateInstance(nullptr, pp);
    }
    template <class Q>
    static HRESULT CreateInstance(IUnknown* outer, Q** pp)
    {
        return _CreatorClass::CreateInstance(outer, platform::uuid_of<Q>(), reinterpret_cast<void**>(pp));
    }

    // Sets `text` as the thread's error information and answers hr.
    static HRESULT Error(const OLECHAR* text, REFIID iid = GUID_NULL, HRESULT hr = E_FAIL)
    {
        CComPtr<ICreateErrorInfo> create;
        if (SUCCEEDED(CreateErrorInfo(&create)) && create) {
            create->SetDescription(const_cast<LPOLESTR>(text));
            create->SetGUID(iid);
            CComQIPtr<IErrorInfo> info(create);
            SetErrorInfo(0, info);
        }
        return hr;
    }
};

// The class object of one class of an object map.
class CComClassFactory : public CComObjectRootEx<CComMultiThreadModel>, public IClassFactory {
public:
    BEGIN_COM_MAP(CComClassFactory)
        COM_INTERFACE_ENTRY(IClassFactory)
    END_COM_MAP()

    CComClassFactory(platform::atl::CreatorFunction create, CAtlModule& module) noexcept
        : m_create(create), m_module(module)
    {
    }

    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
    HRESULT LockServer(BOOL fLock) override;

private:
    platform::atl::CreatorFunction m_create;
    CAtlModule& m_module;
};

// Answers S_OK for the listed interfaces and S_FALSE for every other.
template <const IID*... piids>
class ISupportErrorInfoImpl : public ISupportErrorInfo {
public:
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return ((riid == *piids) || ...) ? S_OK : S_FALSE; }
};
