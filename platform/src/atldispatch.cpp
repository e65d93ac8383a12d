/*
 * Reads the arguments of an IDispatch call into typed values and checks the shape of the call. The
 * read_arg overloads look through by-reference variants with value_of and payload; those for a
 * specific type accept the types they list and convert nothing else, while the VARIANT one takes
 * whatever it finds. Values read out are borrowed: no string is copied and no reference is added.
 */
#include "platform/atldispatch.h"

#include <limits>

namespace platform::atl {

namespace {

// The value a by-reference VARIANT stands for; a plain one is itself.
const VARIANT& value_of(const VARIANT& v)
{
    const VARIANT* p = &v;
    // A null pvarVal ends the walk at the reference itself, whose type then matches none that the
    // typed overloads ask for.
    while (p->vt == (VT_BYREF | VT_VARIANT) && p->pvarVal)
        p = p->pvarVal;
    return *p;
}

// The payload of a VARIANT of type vt, followed through VT_BYREF; null for another type.
template <class T>
const T* payload(const VARIANT& v, VARTYPE vt, T VARIANT::*member)
{
    const VARIANT& value = value_of(v);
    if (value.vt == vt)
        return &(value.*member);
    // For VT_I4 the by-reference type is 0x4003, and byref points to a LONG held elsewhere.
    if (value.vt == (vt | VT_BYREF) && value.byref)
        return static_cast<const T*>(value.byref);
    return nullptr;
}

constexpr char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

}  // namespace

HRESULT read_arg(const VARIANT& v, LONG& out)
{
    if (auto p = payload(v, VT_I4, &VARIANT::lVal)) {
        out = *p;
    } else if (auto p = payload(v, VT_INT, &VARIANT::intVal)) {
        out = *p;
    } else if (auto p = payload(v, VT_I2, &VARIANT::iVal)) {
        out = *p;
    } else if (auto p = payload(v, VT_UI2, &VARIANT::uiVal)) {
        out = *p;
    } else if (auto p = payload(v, VT_UI1, &VARIANT::bVal)) {
        out = *p;
    } else if (auto p = payload(v, VT_I1, &VARIANT::cVal)) {
        // CHAR may be unsigned, so the cast makes the byte 0xFF read as -1 and not 255.
        out = static_cast<signed char>(*p);
    } else if (auto p = payload(v, VT_UI4, &VARIANT::ulVal)) {
        // 2147483648 would turn negative in a LONG, so it is refused and out keeps its old value.
        if (*p > static_cast<ULONG>(std::numeric_limits<LONG>::max()))
            return DISP_E_OVERFLOW;
        out = static_cast<LONG>(*p);
    } else {
        return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

HRESULT read_arg(const VARIANT& v, VARIANT_BOOL& out)
{
    auto p = payload(v, VT_BOOL, &VARIANT::boolVal);
    if (!p)
        return DISP_E_TYPEMISMATCH;
    // Any nonzero value becomes VARIANT_TRUE.
    out = *p ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT read_arg(const VARIANT& v, BSTR& out)
{
    auto p = payload(v, VT_BSTR, &VARIANT::bstrVal);
    if (!p)
        return DISP_E_TYPEMISMATCH;
    out = *p;
    return S_OK;
}

HRESULT read_arg(const VARIANT& v, IUnknown*& out)
{
    if (auto p = payload(v, VT_UNKNOWN, &VARIANT::punkVal))
        out = *p;
    else if (auto q = payload(v, VT_DISPATCH, &VARIANT::pdispVal))
        out = *q;
    else
        return DISP_E_TYPEMISMATCH;
    return S_OK;
}

HRESULT read_arg(const VARIANT& v, VARIANT& out)
{
    // A shallow copy: strings and interfaces in out still belong to the argument, so out must not
    // be cleared.
    out = value_of(v);
    return S_OK;
}

HRESULT check_dispatch_call(REFIID riid, const DISPPARAMS* params, WORD memberFlags)
{
    if (riid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    // Counts and pointers are checked first because the test below reads rgdispidNamedArgs[0].
    if (!params || (params->cArgs > 0 && !params->rgvarg) || params->cNamedArgs > params->cArgs ||
        (params->cNamedArgs > 0 && !params->rgdispidNamedArgs))
        return E_INVALIDARG;
    // A property put names its value DISPID_PROPERTYPUT; nothing else takes named arguments.
    if (memberFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        if (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return DISP_E_PARAMNOTFOUND;
    } else if (params->cNamedArgs != 0) {
        return DISP_E_NONAMEDARGS;
    }
    return S_OK;
}

bool same_dispatch_name(std::u16string_view name, const OLECHAR* asked)
{
    if (!asked)
        return false;
    std::u16string_view other(asked);
    if (other.size() != name.size())
        return false;
    // Equal lengths let one index serve both names. Only A to Z are folded; other letters must
    // match exactly.
    for (std::size_t i = 0; i < name.size(); ++i)
        if (lower(name[i]) != lower(other[i]))
            return false;
    return true;
}

}  // namespace platform::atl
