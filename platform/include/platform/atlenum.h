// Enumerators: IEnumVARIANT and CComEnum, one implementation of the Next/Skip/Reset/Clone
// protocol over a copied array, shared by every enumerator of the kit.
//
//     std::vector<CComVariant> items = ...;
//     CComPtr<IUnknown> enumerator;
//     HRESULT hr = CComEnumVARIANT::Create(std::move(items), &enumerator);
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/atlcom.h"
#include "platform/variant.h"

struct IEnumVARIANT : IUnknown {
    virtual HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** ppEnum) = 0;
};
KX_INTERFACE_ID(IEnumVARIANT, "00020404-0000-0000-C000-000000000046");

namespace platform::atl {

// How an enumerator keeps its items (Stored) and hands out copies of them (Item).
struct CopyVariant {
    using Item = VARIANT;
    using Stored = CComVariant;
    static HRESULT copy(VARIANT* to, const CComVariant& from)
    {
        VariantInit(to);
        return VariantCopy(to, &from);
    }
    static void destroy(VARIANT* p) { VariantClear(p); }
};

template <class I>
struct CopyInterface {
    using Item = I*;
    using Stored = CComPtr<I>;
    static HRESULT copy(I** to, const CComPtr<I>& from) { return from.CopyTo(to); }
    static void destroy(I** p)
    {
        if (I* q = std::exchange(*p, nullptr))
            q->Release();
    }
};

}  // namespace platform::atl

// An enumerator over its own copy of the items; clones share the copy, each with its own position.
template <class IEnum, class Copy>
class CComEnum : public CComObjectRootEx<CComMultiThreadModel>, public IEnum {
public:
    using Item = typename Copy::Item;
    using Items = std::vector<typename Copy::Stored>;

    BEGIN_COM_MAP(CComEnum)
        COM_INTERFACE_ENTRY(IEnum)
    END_COM_MAP()

    template <class Q = IEnum>
    static HRESULT Create(Items items, Q** pp)
    {
        try {
            return Create(std::make_shared<const Items>(std::move(items)), 0, pp);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    // Copies up to celt items; fewer than asked (the end reached) gives S_FALSE.
    HRESULT Next(ULONG celt, Item* rgelt, ULONG* pceltFetched) override
    {
        if (pceltFetched)
            *pceltFetched = 0;
        if (!rgelt || (celt > 1 && !pceltFetched))
            return E_POINTER;
        ObjectLock lock(this);
        ULONG fetched = 0;
        for (; fetched < celt && m_pos < m_items->size(); ++fetched, ++m_pos) {
            if (HRESULT hr = Copy::copy(&rgelt[fetched], (*m_items)[m_pos]); FAILED(hr)) {
                m_pos -= fetched;
                while (fetched > 0)
                    Copy::destroy(&rgelt[--fetched]);
                return hr;
            }
        }
        if (pceltFetched)
            *pceltFetched = fetched;
        return fetched == celt ? S_OK : S_FALSE;
    }
    // Skipping past the end stops at the end and gives S_FALSE.
    HRESULT Skip(ULONG celt) override
    {
        ObjectLock lock(this);
        std::size_t skipped = std::min<std::size_t>(celt, m_items->size() - m_pos);
        m_pos += skipped;
        return skipped == celt ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        ObjectLock lock(this);
        m_pos = 0;
        return S_OK;
    }
    HRESULT Clone(IEnum** ppEnum) override
    {
        if (!ppEnum)
            return E_POINTER;
        *ppEnum = nullptr;
        ObjectLock lock(this);
        return Create(m_items, m_pos, ppEnum);
    }

private:
    template <class Q>
    static HRESULT Create(std::shared_ptr<const Items> items, std::size_t pos, Q** pp)
    {
        if (!pp)
            return E_POINTER;
        *pp = nullptr;
        CComObject<CComEnum>* object = nullptr;
        HRESULT hr = CComObject<CComEnum>::CreateInstance(&object);
        if (FAILED(hr))
            return hr;
        object->m_items = std::move(items);
        object->m_pos = pos;
        CComPtr<IEnum> holder(object);
        return holder.QueryInterface(pp);
    }

    std::shared_ptr<const Items> m_items;
    std::size_t m_pos = 0;
};

using CComEnumVARIANT = CComEnum<IEnumVARIANT, platform::atl::CopyVariant>;
