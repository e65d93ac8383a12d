#include "platform/variant.h"

#include "platform/dispatch.h"

void VariantInit(VARIANT* pvarg)
{
    if (!pvarg) return;
    pvarg->vt = VT_EMPTY;
    pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
    pvarg->llVal = 0;
}

HRESULT VariantClear(VARIANT* pvarg)
{
    if (!pvarg) return E_INVALIDARG;
    if (!(pvarg->vt & VT_BYREF)) {
        if (pvarg->vt & VT_ARRAY) {
            if (pvarg->parray) SafeArrayDestroy(pvarg->parray);
        } else {
            switch (pvarg->vt) {
            case VT_BSTR: SysFreeString(pvarg->bstrVal); break;
            case VT_UNKNOWN: if (pvarg->punkVal) pvarg->punkVal->Release(); break;
            case VT_DISPATCH: if (pvarg->pdispVal) pvarg->pdispVal->Release(); break;
            default: break;
            }
        }
    }
    VariantInit(pvarg);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc)
{
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    if (pvargDest == pvargSrc) return S_OK;
    VARIANT copy = *pvargSrc;
    if (!(copy.vt & VT_BYREF)) {
        if (copy.vt & VT_ARRAY) {
            if (pvargSrc->parray && FAILED(SafeArrayCopy(pvargSrc->parray, &copy.parray))) return E_OUTOFMEMORY;
        } else {
            switch (copy.vt) {
            case VT_BSTR:
                if (pvargSrc->bstrVal) {
                    copy.bstrVal = SysAllocStringLen(pvargSrc->bstrVal, SysStringLen(pvargSrc->bstrVal));
                    if (!copy.bstrVal) return E_OUTOFMEMORY;
                }
                break;
            case VT_UNKNOWN: if (copy.punkVal) copy.punkVal->AddRef(); break;
            case VT_DISPATCH: if (copy.pdispVal) copy.pdispVal->AddRef(); break;
            default: break;
            }
        }
    }
    VariantClear(pvargDest);
    *pvargDest = copy;
    return S_OK;
}
