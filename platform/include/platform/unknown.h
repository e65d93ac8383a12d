// IUnknown and the task allocator.
#pragma once

#include "platform/guid.h"
#include "platform/hresult.h"

// Declares the root interface of reference-counted objects, with a typed QueryInterface that takes
// the id from the pointer's type, and the task allocator.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    template <class Q>
    HRESULT QueryInterface(Q** pp)
    {
        return QueryInterface(platform::uuid_of<Q>(), reinterpret_cast<void**>(pp));
    }

protected:
    // Protected, so code holding an IUnknown* can't delete it and has to call Release.
    ~IUnknown() = default;
};
KX_INTERFACE_ID(IUnknown, "00000000-0000-0000-C000-000000000046");

using LPUNKNOWN = IUnknown*;

void* CoTaskMemAlloc(SIZE_T cb);
void* CoTaskMemRealloc(void* pv, SIZE_T cb);
void CoTaskMemFree(void* pv);
