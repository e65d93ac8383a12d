// Connection points: the interfaces, the sink array, and the templates that make a class a
// connection-point container with one connection point per outgoing interface.
//
//     template <class T>
//     class CProxy_IEvents : public IConnectionPointImpl<T, &DIID_IEvents> { ... Fire_... };
//
//     class CSource : public CComObjectRootEx<CComMultiThreadModel>,
//                     public IConnectionPointContainerImpl<CSource>,
//                     public CProxy_IEvents<CSource> {
//     public:
//         BEGIN_COM_MAP(CSource)
//             COM_INTERFACE_ENTRY(IConnectionPointContainer)
//         END_COM_MAP()
//         BEGIN_CONNECTION_POINT_MAP(CSource)
//             CONNECTION_POINT_ENTRY(DIID_IEvents)
//         END_CONNECTION_POINT_MAP()
//     };
//
// A connection point is an object of its own (it answers IConnectionPoint and IUnknown
// itself) that lives inside its container and counts its references on the container.
#pragma once

#include <span>
#include <vector>

#include "platform/atlcom.h"
#include "platform/atlenum.h"
#include "platform/dispatch.h"

struct IConnectionPointContainer;

struct CONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
};

struct IEnumConnections : IUnknown {
    virtual HRESULT Next(ULONG cConnections, CONNECTDATA* rgcd, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cConnections) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections** ppEnum) = 0;
};
KX_INTERFACE_ID(IEnumConnections, "B196B287-BAB4-101A-B69C-00AA00341D07");

struct IConnectionPoint : IUnknown {
    virtual HRESULT GetConnectionInterface(IID* pIID) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
    virtual HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
    virtual HRESULT Unadvise(DWORD dwCookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** ppEnum) = 0;
};
KX_INTERFACE_ID(IConnectionPoint, "B196B286-BAB4-101A-B69C-00AA00341D07");

struct IEnumConnectionPoints : IUnknown {
    virtual HRESULT Next(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cConnections) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** ppEnum) = 0;
};
KX_INTERFACE_ID(IEnumConnectionPoints, "B196B285-BAB4-101A-B69C-00AA00341D07");

struct IConnectionPointContainer : IUnknown {
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;
};
KX_INTERFACE_ID(IConnectionPointContainer, "B196B284-BAB4-101A-B69C-00AA00341D07");

namespace platform::atl {

struct Connection {
    CComPtr<IUnknown> sink;
    DWORD cookie;
};

struct CopyConnection {
    using Item = CONNECTDATA;
    using Stored = Connection;
    static HRESULT copy(CONNECTDATA* to, const Connection& from)
    {
        to->dwCookie = from.cookie;
        return from.sink.CopyTo(&to->pUnk);
    }
    static void destroy(CONNECTDATA* p)
    {
        if (IUnknown* q = std::exchange(p->pUnk, nullptr))
            q->Release();
    }
};

}  // namespace platform::atl

using CComEnumConnections = CComEnum<IEnumConnections, platform::atl::CopyConnection>;
using CComEnumConnectionPoints = CComEnum<IEnumConnectionPoints, platform::atl::CopyInterface<IConnectionPoint>>;

// The sinks of a connection point, each in a slot of its own with its cookie. A slot is
// never reused: a sink advised while an event is being delivered sits beyond the slots that
// the delivery counted, and a stale cookie can never name a later sink. The owner guards the
// array with its critical section.
class CComDynamicUnkArray {
public:
    // The number of slots, emptied ones included.
    int GetSize() const noexcept { return static_cast<int>(m_slots.size()); }
    // The sink in slot i (no reference added); null for an emptied slot or outside the array.
    IUnknown* GetAt(int i) const noexcept
    {
        return i >= 0 && i < GetSize() ? m_slots[static_cast<std::size_t>(i)].sink.p : nullptr;
    }
    // Adds a reference to the sink and gives its cookie (never 0). Throws std::bad_alloc.
    DWORD Add(IUnknown* sink)
    {
        DWORD cookie = m_nextCookie;
        m_slots.push_back({sink, cookie});
        m_nextCookie = m_nextCookie == ~DWORD{0} ? 1 : m_nextCookie + 1;
        return cookie;
    }
    // Empties the slot of the cookie and hands over its reference (empty when none matches),
    // so that the caller can release it outside its lock.
    CComPtr<IUnknown> Remove(DWORD cookie) noexcept
    {
        for (auto& slot : m_slots)
            if (slot.cookie == cookie && slot.sink) {
                CComPtr<IUnknown> sink;
                sink.Attach(slot.sink.Detach());
                return sink;
            }
        return nullptr;
    }
    // The sinks of the filled slots, with their cookies.
    std::vector<platform::atl::Connection> Connections() const
    {
        std::vector<platform::atl::Connection> connections;
        for (const auto& slot : m_slots)
            if (slot.sink)
                connections.push_back(slot);
        return connections;
    }

private:
    std::vector<platform::atl::Connection> m_slots;
    DWORD m_nextCookie = 1;
};

// The connection point of T for the outgoing interface *piid. T derives from it (usually
// through the proxy class that fires the events) and lists it in its connection-point map.
template <class T, const IID* piid>
class IConnectionPointImpl {
public:
    IConnectionPointImpl() = default;
    IConnectionPointImpl(const IConnectionPointImpl&) = delete;
    IConnectionPointImpl& operator=(const IConnectionPointImpl&) = delete;

    IConnectionPoint* GetConnectionPoint() noexcept { return &m_point; }

    // For a dispatch interface: calls Invoke(dispid, params) with DISPATCH_METHOD on every
    // sink advised when the call begins, in the order advised. The lock is
    // held only while a sink is taken, so sinks may advise and unadvise from the event.
    // Gives the HRESULT of the last sink called, S_OK when there is none.
    HRESULT InvokeSinks(DISPID dispid, DISPPARAMS& params)
    {
        T* owner = static_cast<T*>(this);
        HRESULT hr = S_OK;
        const int count = m_vec.GetSize();
        for (int i = 0; i < count; ++i) {
            owner->Lock();
            CComPtr<IUnknown> sink = m_vec.GetAt(i);
            owner->Unlock();
            if (sink)
                hr = static_cast<IDispatch*>(sink.p)->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                                             &params, nullptr, nullptr, nullptr);
        }
        return hr;
    }

protected:
    CComDynamicUnkArray m_vec;  // the sinks, each answering *piid

private:
    class Point final : public IConnectionPoint {
    public:
        explicit Point(IConnectionPointImpl& impl) noexcept : m_impl(impl) {}

        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            if (!ppv)
                return E_POINTER;
            *ppv = nullptr;
            if (riid != IID_IUnknown && riid != IID_IConnectionPoint)
                return E_NOINTERFACE;
            *ppv = static_cast<IConnectionPoint*>(this);
            AddRef();
            return S_OK;
        }
        ULONG AddRef() override { return owner().GetUnknown()->AddRef(); }
        ULONG Release() override { return owner().GetUnknown()->Release(); }

        HRESULT GetConnectionInterface(IID* pIID) override
        {
            if (!pIID)
                return E_POINTER;
            *pIID = *piid;
            return S_OK;
        }
        HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override
        {
            if (!ppCPC)
                return E_POINTER;
            return owner().GetUnknown()->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(ppCPC));
        }
        HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override
        {
            if (!pdwCookie)
                return E_POINTER;
            *pdwCookie = 0;
            if (!pUnkSink)
                return E_POINTER;
            CComPtr<IUnknown> sink;
            if (FAILED(pUnkSink->QueryInterface(*piid, reinterpret_cast<void**>(&sink))))
                return CONNECT_E_CANNOTCONNECT;
            typename T::ObjectLock lock(&owner());
            try {
                *pdwCookie = m_impl.m_vec.Add(sink);
            } catch (const std::bad_alloc&) {
                return CONNECT_E_ADVISELIMIT;
            }
            return S_OK;
        }
        HRESULT Unadvise(DWORD dwCookie) override
        {
            CComPtr<IUnknown> sink;  // released after the lock, for the sink may call back
            {
                typename T::ObjectLock lock(&owner());
                sink = m_impl.m_vec.Remove(dwCookie);
            }
            return sink ? S_OK : CONNECT_E_NOCONNECTION;
        }
        HRESULT EnumConnections(IEnumConnections** ppEnum) override
        {
            if (!ppEnum)
                return E_POINTER;
            *ppEnum = nullptr;
            try {
                std::vector<platform::atl::Connection> connections;
                {
                    typename T::ObjectLock lock(&owner());
                    connections = m_impl.m_vec.Connections();
                }
                return CComEnumConnections::Create(std::move(connections), ppEnum);
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
        }

    private:
        T& owner() noexcept { return static_cast<T&>(m_impl); }

        IConnectionPointImpl& m_impl;
    };

    Point m_point{*this};
};

namespace platform::atl {

// One row of a connection-point map.
template <class T>
struct ConnectionPointEntry {
    const IID* iid;
    IConnectionPoint* (*point)(T& self) noexcept;
};

template <class T, const IID* piid>
IConnectionPoint* connection_point_of(T& self) noexcept
{
    return static_cast<IConnectionPointImpl<T, piid>&>(self).GetConnectionPoint();
}

}  // namespace platform::atl

// The connection points of a class: one IConnectionPointImpl<X, &iid> base per entry.
#define BEGIN_CONNECTION_POINT_MAP(X)                                                            \
public:                                                                                          \
    using _ConnectionPointMapClass = X;                                                          \
    static std::span<const ::platform::atl::ConnectionPointEntry<X>> _GetConnectionPointMap() noexcept \
    {                                                                                            \
        static constexpr ::platform::atl::ConnectionPointEntry<X> entries[] = {
#define CONNECTION_POINT_ENTRY(iid) \
    {&(iid), &::platform::atl::connection_point_of<_ConnectionPointMapClass, &(iid)>},
#define END_CONNECTION_POINT_MAP()                  \
    {nullptr, nullptr}};                            \
    return std::span(entries, std::size(entries) - 1); \
    }

template <class T>
class IConnectionPointContainerImpl : public IConnectionPointContainer {
public:
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override
    {
        if (!ppEnum)
            return E_POINTER;
        *ppEnum = nullptr;
        try {
            std::vector<CComPtr<IConnectionPoint>> points;
            for (const auto& entry : T::_GetConnectionPointMap())
                points.emplace_back(entry.point(self()));
            return CComEnumConnectionPoints::Create(std::move(points), ppEnum);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override
    {
        if (!ppCP)
            return E_POINTER;
        *ppCP = nullptr;
        for (const auto& entry : T::_GetConnectionPointMap())
            if (*entry.iid == riid) {
                *ppCP = entry.point(self());
                (*ppCP)->AddRef();
                return S_OK;
            }
        return CONNECT_E_NOCONNECTION;
    }

private:
    T& self() noexcept { return static_cast<T&>(*this); }
};
