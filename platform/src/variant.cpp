/*
 * Initialises, clears, copies and converts VARIANT values, keeping track of what each one owns: a
 * string, an array or an interface reference. A conversion runs in stages: Dereference follows a
 * reference, Convert picks the route by type, and numeric routes pass through Number, which
 * ReadNumber fills and StoreNumber range-checks into the target type. New values are built aside,
 * and the destination is cleared and overwritten once they are complete. A failed copy or
 * conversion therefore does not cost the destination its old value, and source and destination may
 * be the same variant.
 */
#include "platform/variant.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/dispatch.h"
#include "vartype.h"

// Does not release what the variant held, so it suits fresh memory; a variant in use needs
// VariantClear.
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
    // With VT_BYREF the variant merely points at someone else's value, so nothing is released.
    if (!(pvarg->vt & VT_BYREF)) {
        if (pvarg->vt & VT_ARRAY) {
            // A locked array stays where it is, and so does the variant that holds it.
            if (HRESULT hr = SafeArrayDestroy(pvarg->parray); FAILED(hr)) return hr;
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

// Gives the destination its own string, array or interface reference. A VT_BYREF source is copied
// as the bare pointer, so both variants then refer to the same storage.
HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc)
{
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    // Copying a variant to itself is a no-op that succeeds.
    if (pvargDest == pvargSrc) return S_OK;
    VARIANT copy = *pvargSrc;
    if (!(copy.vt & VT_BYREF)) {
        if (copy.vt & VT_ARRAY) {
            if (HRESULT hr = SafeArrayCopy(pvargSrc->parray, &copy.parray); FAILED(hr)) return hr;
        } else {
            switch (copy.vt) {
            case VT_BSTR:
                if (pvargSrc->bstrVal) {
                    // Copied by stored length, so embedded null characters survive. A null BSTR
                    // stays null.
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
    // If the destination holds a locked array it cannot be cleared; the finished copy is then
    // released again so that it does not leak.
    if (HRESULT hr = VariantClear(pvargDest); FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *pvargDest = copy;
    return S_OK;
}

// ---- VariantChangeType

namespace {

using platform::detail::ValueSize;

// A number read from a variant, kept exact for integers of up to 64 bits.
struct Number {
    enum class Kind { Signed, Unsigned, Real } kind = Kind::Signed;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
    bool fromBool = false;   // VARIANT_TRUE is all bits set, also in an unsigned type
    int digits = 15;         // significant digits of a real written as text
};

Number Signed(std::int64_t v) { return {Number::Kind::Signed, v}; }
Number Unsigned(std::uint64_t v) { return {Number::Kind::Unsigned, 0, v}; }
Number Real(double v, int digits = 15) { return {Number::Kind::Real, 0, 0, v, false, digits}; }

bool IsNumberType(VARTYPE vt)
{
    switch (vt) {
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT:
    case VT_R4: case VT_R8: return true;
    default: return false;
    }
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

std::u16string_view Trim(std::u16string_view text)
{
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Text as a number: blanks around it, a sign, digits with an optional fraction and exponent.
// Anything else is not a number.
HRESULT ParseNumber(std::u16string_view wide, Number& out)
{
    wide = Trim(wide);
    std::string text;
    for (char16_t c : wide) {
        if (c > 0x7F) return DISP_E_TYPEMISMATCH;
        text += static_cast<char>(c);
    }
    std::size_t pos = 0;
    const bool negative = pos < text.size() && text[pos] == '-';
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) ++pos;
    const std::size_t first = pos;
    std::size_t mantissaDigits = 0;
    while (pos < text.size() && IsDigit(text[pos])) ++pos, ++mantissaDigits;
    // True when nothing follows the digits, so "10" is kept as an integer while "10.0" and "1e1"
    // become reals.
    const bool integral = pos == text.size();
    if (pos < text.size() && text[pos] == '.')
        for (++pos; pos < text.size() && IsDigit(text[pos]); ++pos) ++mantissaDigits;
    if (mantissaDigits == 0) return DISP_E_TYPEMISMATCH;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) ++pos;
        std::size_t exponentDigits = 0;
        while (pos < text.size() && IsDigit(text[pos])) ++pos, ++exponentDigits;
        if (exponentDigits == 0) return DISP_E_TYPEMISMATCH;
    }
    if (pos != text.size()) return DISP_E_TYPEMISMATCH;

    // std::from_chars does not accept a leading plus, so parsing starts after the sign and a minus
    // is handled separately.
    const char* begin = text.data() + first;
    const char* end = text.data() + text.size();
    if (integral) {
        std::uint64_t magnitude = 0;
        if (std::from_chars(begin, end, magnitude).ec == std::errc()) {
            if (!negative) {
                out = Unsigned(magnitude);
                return S_OK;
            }
            // The bound is 2^63, one more than the largest signed value, so that the lowest 64-bit
            // integer is accepted. Negating in unsigned arithmetic avoids signed overflow there.
            if (magnitude <= std::uint64_t{1} << 63) {
                out = Signed(static_cast<std::int64_t>(0 - magnitude));
                return S_OK;
            }
        }
        // Too large for 64 bits: a real number, which only a real type can hold.
    }
    double value = 0;
    // Stepping back one character brings the minus into the text, and from_chars then applies it.
    if (std::from_chars(negative ? begin - 1 : begin, end, value).ec != std::errc()) return DISP_E_OVERFLOW;
    out = Real(value);
    return S_OK;
}

// Reads any type that can stand for a number; an empty variant counts as 0. VT_NULL, interfaces
// and arrays end in DISP_E_TYPEMISMATCH. The variant must already be dereferenced.
HRESULT ReadNumber(const VARIANT& v, Number& out)
{
    switch (v.vt) {
    case VT_EMPTY: out = Signed(0); return S_OK;
    case VT_I1: out = Signed(v.cVal); return S_OK;
    case VT_I2: out = Signed(v.iVal); return S_OK;
    case VT_I4: out = Signed(v.lVal); return S_OK;
    case VT_INT: out = Signed(v.intVal); return S_OK;
    case VT_I8: out = Signed(v.llVal); return S_OK;
    case VT_UI1: out = Unsigned(v.bVal); return S_OK;
    case VT_UI2: out = Unsigned(v.uiVal); return S_OK;
    case VT_UI4: out = Unsigned(v.ulVal); return S_OK;
    case VT_UINT: out = Unsigned(v.uintVal); return S_OK;
    case VT_UI8: out = Unsigned(v.ullVal); return S_OK;
    // A float carries about 7 significant digits; writing 15 would turn 0.1f into
    // 0.100000001490116.
    case VT_R4: out = Real(v.fltVal, 7); return S_OK;
    case VT_R8: out = Real(v.dblVal); return S_OK;
    case VT_BOOL:
        out = Signed(v.boolVal ? VARIANT_TRUE : VARIANT_FALSE);
        out.fromBool = true;
        return S_OK;
    case VT_BSTR: return ParseNumber(platform::view(v.bstrVal), out);
    default: return DISP_E_TYPEMISMATCH;
    }
}

bool IsNonZero(const Number& n)
{
    switch (n.kind) {
    case Number::Kind::Signed: return n.i != 0;
    case Number::Kind::Unsigned: return n.u != 0;
    case Number::Kind::Real: return n.d != 0;
    }
    return false;
}

double AsDouble(const Number& n)
{
    switch (n.kind) {
    case Number::Kind::Signed: return static_cast<double>(n.i);
    case Number::Kind::Unsigned: return static_cast<double>(n.u);
    case Number::Kind::Real: return n.d;
    }
    return 0;
}

// Halves go to the even neighbour, as the platform's conversions round.
double RoundHalfEven(double d)
{
    double lower = std::floor(d);
    double fraction = d - lower;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0)) lower += 1;
    return lower;
}

struct IntegerType {
    bool isSigned;
    int bits;
};

IntegerType IntegerTypeOf(VARTYPE vt)
{
    switch (vt) {
    case VT_I1: return {true, 8};
    case VT_I2: return {true, 16};
    case VT_I4: case VT_INT: return {true, 32};
    case VT_I8: return {true, 64};
    case VT_UI1: return {false, 8};
    case VT_UI2: return {false, 16};
    case VT_UI4: case VT_UINT: return {false, 32};
    default: return {false, 64};
    }
}

// The number as the bits of an integer type, or DISP_E_OVERFLOW when it does not fit.
HRESULT ToIntegerBits(const Number& n, IntegerType type, std::uint64_t& bits)
{
    // Shifting a 64-bit value by 64 is undefined, so that width has its own case.
    const std::uint64_t unsignedMax = type.bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << type.bits) - 1;
    const std::int64_t signedMax = static_cast<std::int64_t>(unsignedMax >> 1);
    const std::int64_t signedMin = -signedMax - 1;
    // True is held as -1, which the range check below would refuse for an unsigned type. Here it
    // becomes 255 in a VT_UI1.
    if (n.fromBool && !type.isSigned) {
        bits = n.i ? unsignedMax : 0;
        return S_OK;
    }
    switch (n.kind) {
    case Number::Kind::Signed:
        // The sign is tested before the cast to unsigned, which would otherwise turn a negative
        // number into a huge one.
        if (type.isSigned ? (n.i < signedMin || n.i > signedMax) : (n.i < 0 || static_cast<std::uint64_t>(n.i) > unsignedMax))
            return DISP_E_OVERFLOW;
        bits = static_cast<std::uint64_t>(n.i);
        return S_OK;
    case Number::Kind::Unsigned:
        if (n.u > (type.isSigned ? static_cast<std::uint64_t>(signedMax) : unsignedMax)) return DISP_E_OVERFLOW;
        bits = n.u;
        return S_OK;
    case Number::Kind::Real: {
        // Rounding comes before the range check: for VT_UI1, 254.5 becomes 254 and fits, while
        // 255.5 becomes 256 and overflows.
        const double r = RoundHalfEven(n.d);
        // The limits as powers of two, which a double holds exactly.
        const double low = type.isSigned ? -std::ldexp(1.0, type.bits - 1) : 0.0;
        // The upper limit is exclusive, since 2^63 - 1 and 2^64 - 1 have no exact double.
        const double high = std::ldexp(1.0, type.isSigned ? type.bits - 1 : type.bits);
        if (!(r >= low && r < high)) return DISP_E_OVERFLOW;  // also NaN
        // A negative double must go through the signed type; converting it straight to unsigned is
        // undefined.
        bits = type.isSigned ? static_cast<std::uint64_t>(static_cast<std::int64_t>(r)) : static_cast<std::uint64_t>(r);
        return S_OK;
    }
    }
    return DISP_E_OVERFLOW;
}

// Sets the type last, so on failure the result is still marked as it came in and owns nothing.
HRESULT StoreNumber(const Number& n, VARTYPE vt, VARIANT& result)
{
    if (vt == VT_R8) {
        result.dblVal = AsDouble(n);
    } else if (vt == VT_R4) {
        const double d = AsDouble(n);
        // Finite values beyond float's range are refused, while infinities and NaN pass through
        // unchanged.
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
        result.fltVal = static_cast<float>(d);
    } else {
        std::uint64_t bits = 0;
        if (HRESULT hr = ToIntegerBits(n, IntegerTypeOf(vt), bits); FAILED(hr)) return hr;
        switch (vt) {
        case VT_I1: result.cVal = static_cast<CHAR>(bits); break;
        case VT_I2: result.iVal = static_cast<SHORT>(bits); break;
        case VT_I4: result.lVal = static_cast<LONG>(bits); break;
        case VT_INT: result.intVal = static_cast<INT>(bits); break;
        case VT_I8: result.llVal = static_cast<LONGLONG>(bits); break;
        case VT_UI1: result.bVal = static_cast<BYTE>(bits); break;
        case VT_UI2: result.uiVal = static_cast<USHORT>(bits); break;
        case VT_UI4: result.ulVal = static_cast<ULONG>(bits); break;
        case VT_UINT: result.uintVal = static_cast<UINT>(bits); break;
        default: result.ullVal = bits; break;
        }
    }
    result.vt = vt;
    return S_OK;
}

// Folds ASCII letters alone, and in text alone, so lowerWord must already be lower case.
bool EqualsNoCase(std::u16string_view text, std::u16string_view lowerWord)
{
    if (text.size() != lowerWord.size()) return false;
    for (std::size_t k = 0; k < text.size(); ++k) {
        char16_t c = text[k] >= u'A' && text[k] <= u'Z' ? static_cast<char16_t>(text[k] - u'A' + u'a') : text[k];
        if (c != lowerWord[k]) return false;
    }
    return true;
}

// The words "true" and "false" are accepted in any case with blanks around them; other text must
// parse as a number. " TRUE " and "2" give true, "0.0" gives false, and "yes" is a type mismatch.
HRESULT ToBool(const VARIANT& value, VARIANT& result)
{
    bool truth = false;
    const std::u16string_view word = value.vt == VT_BSTR ? Trim(platform::view(value.bstrVal)) : std::u16string_view();
    if (value.vt == VT_BSTR && (EqualsNoCase(word, u"true") || EqualsNoCase(word, u"false"))) {
        truth = EqualsNoCase(word, u"true");
    } else {
        Number n;
        if (HRESULT hr = ReadNumber(value, n); FAILED(hr)) return hr;
        truth = IsNonZero(n);
    }
    result.vt = VT_BOOL;
    result.boolVal = truth ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// General format drops trailing zeros and switches to an exponent for very large or small values:
// 0.5 gives "0.5", and 1e20 gives "1E+20" once the letter is raised.
std::string NumberText(const Number& n)
{
    if (n.kind == Number::Kind::Signed) return std::to_string(n.i);
    if (n.kind == Number::Kind::Unsigned) return std::to_string(n.u);
    char buffer[64];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, n.d, std::chars_format::general, n.digits).ptr;
    std::string text(buffer, end);
    for (char& c : text)
        if (c == 'e') c = 'E';
    return text;
}

// Without VARIANT_ALPHABOOL a boolean is written as its number, "-1" or "0". An empty variant
// gives an empty string.
HRESULT ToText(const VARIANT& value, WORD flags, VARIANT& result)
{
    std::u16string text;
    if (value.vt == VT_BOOL && (flags & VARIANT_ALPHABOOL)) {
        text = value.boolVal ? u"True" : u"False";
    } else if (value.vt != VT_EMPTY) {
        Number n;
        if (FAILED(ReadNumber(value, n))) return DISP_E_TYPEMISMATCH;
        for (char c : NumberText(n)) text += static_cast<char16_t>(c);
    }
    result.bstrVal = platform::alloc_bstr(text);
    if (!result.bstrVal) return E_OUTOFMEMORY;
    result.vt = VT_BSTR;
    return S_OK;
}

// Between the two interface types, by QueryInterface, so that the result is a real IDispatch.
HRESULT ToInterface(const VARIANT& value, VARTYPE vt, VARIANT& result)
{
    if (value.vt != VT_UNKNOWN && value.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
    IUnknown* object = value.vt == VT_DISPATCH ? static_cast<IUnknown*>(value.pdispVal) : value.punkVal;
    void* answer = nullptr;
    if (object) {
        if (HRESULT hr = object->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &answer); FAILED(hr))
            return hr;
    }
    result.vt = vt;
    if (vt == VT_DISPATCH)
        result.pdispVal = static_cast<IDispatch*>(answer);
    else
        result.punkVal = static_cast<IUnknown*>(answer);
    return S_OK;
}

// The value a variant stands for, with a reference followed; the result owns nothing.
HRESULT Dereference(const VARIANT& src, VARIANT& value)
{
    value = src;
    if (!(src.vt & VT_BYREF)) return S_OK;
    if (!src.byref) return E_INVALIDARG;
    const VARTYPE target = static_cast<VARTYPE>(src.vt & ~VT_BYREF);
    if (target == VT_VARIANT) {
        value = *src.pvarVal;
        // One level is followed: a referenced variant that is itself a reference is refused.
        return (value.vt & VT_BYREF) ? DISP_E_BADVARTYPE : S_OK;
    }
    const std::size_t size = (target & VT_ARRAY) ? sizeof(SAFEARRAY*) : ValueSize(target);
    if (size == 0) return DISP_E_BADVARTYPE;
    value.vt = target;
    // Zeroed first, because a short type fills just part of the union: a VT_I2 copies 2 bytes and
    // leaves the rest 0.
    value.llVal = 0;
    std::memcpy(&value.llVal, src.byref, size);  // every member of the union starts at its start
    return S_OK;
}

// VT_BYREF is refused here, so a conversion to a reference type fails. An array needs a real
// element type, not VT_EMPTY or VT_NULL.
bool IsValidType(VARTYPE vt)
{
    if (vt & VT_BYREF) return false;
    const auto base = static_cast<VARTYPE>(vt & ~VT_ARRAY);
    return platform::detail::IsValidBaseType(base) && !((vt & VT_ARRAY) && (base == VT_EMPTY || base == VT_NULL));
}

// Expects an initialised result that owns nothing, and leaves it so on failure; VariantChangeType
// relies on this when it returns early.
HRESULT Convert(const VARIANT& value, WORD flags, VARTYPE vt, VARIANT& result)
{
    if (!IsValidType(value.vt) || !IsValidType(vt)) return DISP_E_BADVARTYPE;
    // Comes before the array test, so an array can still be copied to its own type, though not
    // converted to another.
    if (vt == value.vt) return VariantCopy(&result, &value);
    // Any valid value converts to these two, arrays included, because nothing of it is kept.
    if (vt == VT_EMPTY || vt == VT_NULL) {
        result.vt = vt;
        return S_OK;
    }
    if (((vt | value.vt) & VT_ARRAY) || value.vt == VT_NULL) return DISP_E_TYPEMISMATCH;
    if (vt == VT_BSTR) return ToText(value, flags, result);
    if (vt == VT_BOOL) return ToBool(value, result);
    if (vt == VT_UNKNOWN || vt == VT_DISPATCH) return ToInterface(value, vt, result);
    if (!IsNumberType(vt)) return DISP_E_TYPEMISMATCH;
    Number n;
    if (HRESULT hr = ReadNumber(value, n); FAILED(hr)) return hr;
    return StoreNumber(n, vt, result);
}

}  // namespace

HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, WORD wFlags, VARTYPE vt)
{
    if (!pvargDest || !pvarSrc) return E_INVALIDARG;
    VARIANT value;
    // When source and destination are the same variant, value borrows from the destination. That
    // holds up because Convert has given result its own string, array or reference before the
    // clear below.
    if (HRESULT hr = Dereference(*pvarSrc, value); FAILED(hr)) return hr;
    VARIANT result;
    VariantInit(&result);
    if (HRESULT hr = Convert(value, wFlags, vt, result); FAILED(hr)) return hr;
    // Only now is the destination cleared: it may be the source itself.
    if (HRESULT hr = VariantClear(pvargDest); FAILED(hr)) {
        // The converted value has no owner yet, so it is released here when the destination cannot
        // be cleared.
        VariantClear(&result);
        return hr;
    }
    *pvargDest = result;
    return S_OK;
}
