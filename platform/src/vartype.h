// What the variant and safe-array code both need to know of a VARTYPE.
#pragma once

#include <cstddef>

#include "platform/dispatch.h"
#include "platform/variant.h"

namespace platform::detail {

// Bytes that one value of the base type takes (in a safe array, or behind a reference);
// 0 for a type that holds no value or that this platform does not know.
constexpr std::size_t ValueSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR: return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE: return 8;
    case VT_BSTR: return sizeof(BSTR);
    case VT_UNKNOWN: return sizeof(IUnknown*);
    case VT_DISPATCH: return sizeof(IDispatch*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
    }
}

// A type that may stand alone in a VARIANT (optionally with VT_ARRAY or VT_BYREF).
constexpr bool IsValidBaseType(VARTYPE vt) { return vt == VT_EMPTY || vt == VT_NULL || ValueSize(vt) != 0; }

}  // namespace platform::detail
