// A dispatch event sink: a class receives the events of a source's dispatch interface
// through member functions listed in its sink map by dispatch id.
//
//     class CEvents : public IDispEventSimpleImpl<1, CEvents, &DIID__IEvents> {
//     public:
//         BEGIN_SINK_MAP(CEvents)
//             SINK_ENTRY_EX(1, DIID__IEvents, 3, &CEvents::OnInitialized)
//             SINK_ENTRY_EX(1, DIID__IEvents, 5, &CEvents::OnProgress)  // (BSTR, LONG, LONG)
//         END_SINK_MAP()
//         void OnInitialized();
//         HRESULT OnProgress(BSTR text, LONG done, LONG total);
//     };
//     events.DispEventAdvise(source);  ...  events.DispEventUnadvise();
//
// The sink is part of the object that holds it, not an object of its own: AddRef and
// Release do nothing, and the holder keeps it alive while it is advised. It cannot be
// a base of a CComObject (its IUnknown methods are final). Handlers take the argument
// types of atldispatch.h and return HRESULT or nothing.
#pragma once

#include <span>

#include "platform/atlconnection.h"
#include "platform/atldispatch.h"

namespace platform::atl {

// One row of a sink map: the handler of dispatch id `dispid` of sink `id` for `*iid`.
template <class T>
struct SinkEntry {
    UINT id;
    const IID* iid;
    DISPID dispid;
    HRESULT (*invoke)(T& self, const DISPPARAMS& params, VARIANT* result, UINT* argErr);
};

}  // namespace platform::atl

#define BEGIN_SINK_MAP(X)                                                            \
public:                                                                              \
    using _SinkMapClass = X;                                                         \
    static std::span<const ::platform::atl::SinkEntry<X>> _GetSinkMap() noexcept    \
    {                                                                                \
        static constexpr ::platform::atl::SinkEntry<X> entries[] = {
#define SINK_ENTRY_EX(id, iid, dispid, fn) {(id), &(iid), (dispid), &::platform::atl::invoke_member<fn, _SinkMapClass>},
#define END_SINK_MAP()                                  \
    {0, nullptr, 0, nullptr}};                          \
    return std::span(entries, std::size(entries) - 1); \
    }

template <UINT nID, class T, const IID* pdiid>
class IDispEventSimpleImpl : public IDispatch {
public:
    IDispEventSimpleImpl() = default;
    IDispEventSimpleImpl(const IDispEventSimpleImpl&) = delete;
    IDispEventSimpleImpl& operator=(const IDispEventSimpleImpl&) = delete;
    // A sink destroyed while advised leaves its source first.
    ~IDispEventSimpleImpl() { DispEventUnadvise(); }

    HRESULT QueryInterface(REFIID riid, void** ppv) final
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDispatch && riid != *pdiid)
            return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        return S_OK;
    }
    ULONG AddRef() final { return 1; }
    ULONG Release() final { return 1; }

    HRESULT GetTypeInfoCount(UINT* pctinfo) final
    {
        if (!pctinfo)
            return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) final
    {
        if (ppTInfo)
            *ppTInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) final { return E_NOTIMPL; }

    // Calls the handler of the dispatch id; an id without one is answered S_OK.
    HRESULT Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO*,
                   UINT* puArgErr) final
    {
        for (const auto& entry : T::_GetSinkMap()) {
            if (entry.id != nID || *entry.iid != *pdiid || entry.dispid != dispIdMember)
                continue;
            DISPPARAMS none{nullptr, nullptr, 0, 0};
            const DISPPARAMS& params = pDispParams ? *pDispParams : none;
            if (params.cArgs > 0 && !params.rgvarg)
                return E_INVALIDARG;
            if (pVarResult)
                VariantInit(pVarResult);
            return entry.invoke(static_cast<T&>(*this), params, pVarResult, puArgErr);
        }
        return S_OK;
    }

    // Advises this sink on the source's connection point for *pdiid. A sink is advised on
    // one source at a time.
    HRESULT DispEventAdvise(IUnknown* pUnk)
    {
        if (!pUnk)
            return E_POINTER;
        if (m_point)
            return CONNECT_E_ADVISELIMIT;
        CComPtr<IConnectionPointContainer> container;
        HRESULT hr = pUnk->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
        if (FAILED(hr))
            return hr;
        CComPtr<IConnectionPoint> point;
        hr = container->FindConnectionPoint(*pdiid, &point);
        if (FAILED(hr))
            return hr;
        hr = point->Advise(static_cast<IDispatch*>(this), &m_dwEventCookie);
        if (SUCCEEDED(hr))
            m_point = point;
        return hr;
    }
    // Leaves the source advised on; the source argument of the familiar call form is not needed.
    HRESULT DispEventUnadvise([[maybe_unused]] IUnknown* pUnk = nullptr)
    {
        if (!m_point)
            return CONNECT_E_NOCONNECTION;
        CComPtr<IConnectionPoint> point = std::move(m_point);
        return point->Unadvise(std::exchange(m_dwEventCookie, 0));
    }

protected:
    DWORD m_dwEventCookie = 0;

private:
    CComPtr<IConnectionPoint> m_point;  // where the sink is advised; holds the source alive
};
