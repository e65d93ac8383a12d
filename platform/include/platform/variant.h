// VARIANT, SAFEARRAY and the functions over them.
#pragma once

#include <new>

#include "platform/bstr.h"
#include "platform/unknown.h"

struct IDispatch;

enum VARENUM : WORD {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};
using VARTYPE = WORD;
using DATE = double;

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};
// The bounds are stored last dimension first; functions number the dimensions from 1 in the
// order SafeArrayCreate took them, and the first index varies fastest in memory.
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1, wReserved2, wReserved3;
    union {
        LONGLONG llVal;
        ULONGLONG ullVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        VARIANT* pvarVal;
        void* byref;
    };
};
using VARIANTARG = VARIANT;

void VariantInit(VARIANT* pvarg);
HRESULT VariantClear(VARIANT* pvarg);
HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc);
constexpr WORD VARIANT_NOVALUEPROP = 0x01;
constexpr WORD VARIANT_ALPHABOOL = 0x02;
// Converts between empty, null, text, the integer and real types, BOOL, and the two interface
// types (by QueryInterface). Text is a number when it is one (blanks around it, a sign, digits,
// a fraction, an exponent), else DISP_E_TYPEMISMATCH; a number outside the target's range is
// DISP_E_OVERFLOW; reals round half to even. BOOL counts as -1 or 0 (as text "True" or "False"
// with VARIANT_ALPHABOOL). An interface has no value as text or number: DISP_E_TYPEMISMATCH.
// The destination may be the source; a failed conversion leaves it as it was.
HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, WORD wFlags, VARTYPE vt);

// fFeatures: the array knows its element type, and which elements it owns.
constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
constexpr USHORT FADF_BSTR = 0x0100;
constexpr USHORT FADF_UNKNOWN = 0x0200;
constexpr USHORT FADF_DISPATCH = 0x0400;
constexpr USHORT FADF_VARIANT = 0x0800;

// Elements start zeroed (empty variants, null strings and pointers). An array owns its BSTR,
// interface and VARIANT elements: copies are deep and destruction frees them. A null
// result means bad arguments or no memory.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
HRESULT SafeArrayDestroy(SAFEARRAY* psa);  // DISP_E_ARRAYISLOCKED while the data is accessed
UINT SafeArrayGetDim(SAFEARRAY* psa);
UINT SafeArrayGetElemsize(SAFEARRAY* psa);
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
HRESULT SafeArrayLock(SAFEARRAY* psa);
HRESULT SafeArrayUnlock(SAFEARRAY* psa);
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* rgIndices, void** ppvData);
// Copies the element out: a BSTR, interface or VARIANT element into a new string, reference
// or variant (pv is written, never cleared first). DISP_E_BADINDEX for an index out of bounds.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv);
// Copies the value in, releasing the element's old value. For BSTR and interface elements pv
// is the string or the interface pointer itself; for the others it points to the value.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* rgIndices, const void* pv);
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);

// A VARIANT that clears itself.
class CComVariant : public VARIANT {
public:
    CComVariant() { VariantInit(this); }
    CComVariant(const VARIANT& other)
    {
        VariantInit(this);
        VariantCopy(this, &other);
    }
    CComVariant(const CComVariant& other) : CComVariant(static_cast<const VARIANT&>(other)) {}
    CComVariant(LONG v)
    {
        VariantInit(this);
        vt = VT_I4;
        lVal = v;
    }
    CComVariant(USHORT v)
    {
        VariantInit(this);
        vt = VT_UI2;
        uiVal = v;
    }
    CComVariant(bool v)
    {
        VariantInit(this);
        vt = VT_BOOL;
        boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    }
    CComVariant(const OLECHAR* s)
    {
        VariantInit(this);
        vt = VT_BSTR;
        bstrVal = s ? SysAllocString(s) : nullptr;
        if (s && !bstrVal) throw std::bad_alloc();  // as ATL's: a null text would pass for an empty one
    }
    CComVariant(IUnknown* p)
    {
        VariantInit(this);
        vt = VT_UNKNOWN;
        punkVal = p;
        if (p) p->AddRef();
    }
    ~CComVariant() { VariantClear(this); }
    CComVariant& operator=(const CComVariant& other)
    {
        if (this != std::addressof(other)) VariantCopy(this, &other);
        return *this;
    }
    HRESULT Clear() { return VariantClear(this); }
    HRESULT ChangeType(VARTYPE type, const VARIANT* src = nullptr)
    {
        return VariantChangeType(this, src ? src : this, 0, type);
    }
    HRESULT Detach(VARIANT* dest)
    {
        if (!dest) return E_POINTER;
        VariantClear(dest);
        *dest = *this;
        VariantInit(this);
        return S_OK;
    }
};
