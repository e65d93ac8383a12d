/*
 * Checks how variants are converted, copied and cleared. Most tests are tables: the small builders
 * make a source value, Convert runs VariantChangeType into a fresh variant, and Describe or
 * HresultName turns the outcome into text, so one string comparison covers type, value and error
 * alike. What a string cannot show, such as conversion in place, reference counts, ownership of
 * arrays and locks, is tested by calling the functions directly. Sources built as plain VARIANTs
 * free nothing by themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/codepage.h"
#include "platform/format.h"
#include "platform/variant.h"
#include "platform/dispatch.h"
#include "platform/hresult.h"
#include "platform/comptr.h"
#include "counted_object.h"

namespace {

// Sets only the type after VariantInit. Tests that pass a pointer type such as VT_BSTR or
// VT_UNKNOWN and add no value use the result as one with a null pointer.
VARIANT Of(VARTYPE vt)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}
VARIANT I2(SHORT x) { auto v = Of(VT_I2); v.iVal = x; return v; }
VARIANT I4(LONG x) { auto v = Of(VT_I4); v.lVal = x; return v; }
VARIANT UI1(BYTE x) { auto v = Of(VT_UI1); v.bVal = x; return v; }
VARIANT UI2(USHORT x) { auto v = Of(VT_UI2); v.uiVal = x; return v; }
VARIANT UI4(ULONG x) { auto v = Of(VT_UI4); v.ulVal = x; return v; }
VARIANT R8(double x) { auto v = Of(VT_R8); v.dblVal = x; return v; }
// VARIANT_TRUE is -1, all sixteen bits set, which is why true is later expected as "BOOL:-1" and
// as 65535 in a VT_UI2.
VARIANT Bool(bool x) { auto v = Of(VT_BOOL); v.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE; return v; }

std::string HresultName(HRESULT hr)
{
    switch (hr) {
    case DISP_E_TYPEMISMATCH: return "DISP_E_TYPEMISMATCH";
    case DISP_E_OVERFLOW: return "DISP_E_OVERFLOW";
    case DISP_E_BADVARTYPE: return "DISP_E_BADVARTYPE";
    case DISP_E_ARRAYISLOCKED: return "DISP_E_ARRAYISLOCKED";
    case E_NOINTERFACE: return "E_NOINTERFACE";
    case E_INVALIDARG: return "E_INVALIDARG";
    // A code without a name here shows up in hex, so an unexpected failure can still be told from
    // the test output.
    default: return platform::format("0x%08X", hr);
    }
}

std::string Describe(const VARIANT& v)
{
    char real[64];
    switch (v.vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
    case VT_I1: return "I1:" + std::to_string(v.cVal);
    case VT_I2: return "I2:" + std::to_string(v.iVal);
    case VT_I4: return "I4:" + std::to_string(v.lVal);
    case VT_I8: return "I8:" + std::to_string(v.llVal);
    case VT_UI1: return "UI1:" + std::to_string(v.bVal);
    case VT_UI2: return "UI2:" + std::to_string(v.uiVal);
    case VT_UI4: return "UI4:" + std::to_string(v.ulVal);
    case VT_UI8: return "UI8:" + std::to_string(v.ullVal);
    case VT_BOOL: return "BOOL:" + std::to_string(v.boolVal);
    // Nine digits for a float and seventeen for a double are enough to tell any two values apart.
    // The price is that 0.1 as a VT_R8 would print as 0.10000000000000001, so expected texts have
    // to allow for that.
    case VT_R4: std::snprintf(real, sizeof real, "R4:%.9g", double{v.fltVal}); return real;
    case VT_R8: std::snprintf(real, sizeof real, "R8:%.17g", v.dblVal); return real;
    case VT_BSTR: return "BSTR:" + platform::wide_to_utf8(platform::view(v.bstrVal));
    case VT_UNKNOWN: return "UNKNOWN";
    case VT_DISPATCH: return "DISPATCH";
    // Array and by-reference types end here as well and show only their number, in decimal.
    default: return platform::format("vt %u", v.vt);
    }
}

// What a conversion gave: the failure's name, or the result as "TYPE:value".
std::string Convert(const VARIANT& source, VARTYPE vt, WORD flags = 0)
{
    // Owns whatever the conversion produced and clears it on return, so the call leaves no string
    // or interface reference behind.
    CComVariant result;
    HRESULT hr = VariantChangeType(&result, &source, flags, vt);
    return FAILED(hr) ? HresultName(hr) : Describe(result);
}

struct TextToUi2 {
    const char16_t* text;
    std::string expected;
};

// Text is read as a whole decimal number, with fraction and exponent allowed and white space at
// both ends ignored, then rounded half to even, then checked against the range. So "65535.4"
// becomes 65535, while "65535.5" rounds to 65536 and overflows. Text that is not a number gives a
// type mismatch; a number too large, even for a double as in "1e400", gives an overflow.
TEST(VariantChangeType, TextToUi2)
{
    const TextToUi2 cases[] = {
        {u"65535", "UI2:65535"},
        {u"65536", "DISP_E_OVERFLOW"},
        {u"abc", "DISP_E_TYPEMISMATCH"},
        {u" 12", "UI2:12"},
        {u"12 ", "UI2:12"},
        {u"\t7\r\n", "UI2:7"},
        {u"-1", "DISP_E_OVERFLOW"},
        {u"", "DISP_E_TYPEMISMATCH"},
        {u"   ", "DISP_E_TYPEMISMATCH"},
        {u"0", "UI2:0"},
        {u"-0", "UI2:0"},
        {u"+5", "UI2:5"},
        {u"007", "UI2:7"},
        {u"1.5", "UI2:2"},       // rounded half to even
        {u"2.5", "UI2:2"},
        {u"65535.4", "UI2:65535"},
        {u"65535.5", "DISP_E_OVERFLOW"},
        {u"1e3", "UI2:1000"},
        {u"1e", "DISP_E_TYPEMISMATCH"},
        {u".", "DISP_E_TYPEMISMATCH"},
        {u"12abc", "DISP_E_TYPEMISMATCH"},
        {u"1 2", "DISP_E_TYPEMISMATCH"},
        {u"0x10", "DISP_E_TYPEMISMATCH"},
        {u"inf", "DISP_E_TYPEMISMATCH"},
        {u"nan", "DISP_E_TYPEMISMATCH"},
        {u"--1", "DISP_E_TYPEMISMATCH"},
        {u"\uFF11\uFF12", "DISP_E_TYPEMISMATCH"},  // full-width digits
        {u"99999999999999999999999", "DISP_E_OVERFLOW"},
        {u"1e400", "DISP_E_OVERFLOW"},
    };
    for (const auto& c : cases) {
        CComVariant source(c.text);
        EXPECT_EQ(Convert(source, VT_UI2), c.expected) << platform::wide_to_utf8(c.text);
    }
}

TEST(VariantChangeType, NullTextIsEmptyText)
{
    VARIANT source = Of(VT_BSTR);  // a null BSTR
    EXPECT_EQ(Convert(source, VT_UI2), "DISP_E_TYPEMISMATCH");
    EXPECT_EQ(Convert(source, VT_BSTR), "BSTR:");
}

// The source is a CComVariant so that a row can hold text, which it owns, as well as a plain
// number. Rows that name no flags get 0.
struct Conversion {
    CComVariant source;
    VARTYPE target;
    std::string expected;
    WORD flags = 0;
};

// Rounding comes before the range check: 2147483647.5 goes to 2147483648 and overflows, while
// -2147483648.5 goes to the even -2147483648 and fits. Doubles become text with at most 15
// significant digits. A true boolean fills unsigned targets with ones, giving 255 or 65535,
// although the number -1 overflows there. A target type that exists but cannot be reached is a
// type mismatch; an unknown or by-reference target is a bad type.
TEST(VariantChangeType, BetweenTypes)
{
    const Conversion cases[] = {
        // numbers to text
        {I4(-5), VT_BSTR, "BSTR:-5"},
        {UI2(65535), VT_BSTR, "BSTR:65535"},
        {UI4(4294967295u), VT_BSTR, "BSTR:4294967295"},
        {I2(-32768), VT_BSTR, "BSTR:-32768"},
        {UI1(255), VT_BSTR, "BSTR:255"},
        {R8(1.5), VT_BSTR, "BSTR:1.5"},
        {R8(0.1), VT_BSTR, "BSTR:0.1"},
        {R8(1e20), VT_BSTR, "BSTR:1E+20"},
        {R8(123456789012345678.0), VT_BSTR, "BSTR:1.23456789012346E+17"},
        {Bool(true), VT_BSTR, "BSTR:-1"},
        {Bool(false), VT_BSTR, "BSTR:0"},
        {Bool(true), VT_BSTR, "BSTR:True", VARIANT_ALPHABOOL},
        {Bool(false), VT_BSTR, "BSTR:False", VARIANT_ALPHABOOL},
        {Of(VT_EMPTY), VT_BSTR, "BSTR:"},
        {Of(VT_NULL), VT_BSTR, "DISP_E_TYPEMISMATCH"},
        // text to other types
        {CComVariant(u"-32768"), VT_I2, "I2:-32768"},
        {CComVariant(u"-32769"), VT_I2, "DISP_E_OVERFLOW"},
        {CComVariant(u"2147483647"), VT_I4, "I4:2147483647"},
        {CComVariant(u"2147483648"), VT_I4, "DISP_E_OVERFLOW"},
        {CComVariant(u"4294967295"), VT_UI4, "UI4:4294967295"},
        {CComVariant(u"256"), VT_UI1, "DISP_E_OVERFLOW"},
        {CComVariant(u" 2.25 "), VT_R8, "R8:2.25"},
        {CComVariant(u"-1e-3"), VT_R8, "R8:-0.001"},
        {CComVariant(u"true"), VT_BOOL, "BOOL:-1"},
        {CComVariant(u" False "), VT_BOOL, "BOOL:0"},
        {CComVariant(u"2"), VT_BOOL, "BOOL:-1"},
        {CComVariant(u"0"), VT_BOOL, "BOOL:0"},
        {CComVariant(u"yes"), VT_BOOL, "DISP_E_TYPEMISMATCH"},
        // numbers to numbers
        {I4(65535), VT_UI2, "UI2:65535"},
        {I4(65536), VT_UI2, "DISP_E_OVERFLOW"},
        {I4(-1), VT_UI2, "DISP_E_OVERFLOW"},
        {UI4(4294967295u), VT_I4, "DISP_E_OVERFLOW"},
        {UI2(65535), VT_I2, "DISP_E_OVERFLOW"},
        {I2(-1), VT_R8, "R8:-1"},
        {R8(2.5), VT_I4, "I4:2"},
        {R8(3.5), VT_I4, "I4:4"},
        {R8(-2.5), VT_I4, "I4:-2"},
        {R8(2147483647.4), VT_I4, "I4:2147483647"},
        {R8(2147483647.5), VT_I4, "DISP_E_OVERFLOW"},
        {R8(-2147483648.5), VT_I4, "I4:-2147483648"},
        {R8(std::nan("")), VT_I4, "DISP_E_OVERFLOW"},
        {R8(1e300), VT_R4, "DISP_E_OVERFLOW"},
        {R8(0.5), VT_R4, "R4:0.5"},
        {Bool(true), VT_I4, "I4:-1"},
        {Bool(true), VT_UI1, "UI1:255"},
        {Bool(true), VT_UI2, "UI2:65535"},
        {Bool(false), VT_UI2, "UI2:0"},
        {I4(5), VT_BOOL, "BOOL:-1"},
        {R8(0.0), VT_BOOL, "BOOL:0"},
        {Of(VT_EMPTY), VT_I4, "I4:0"},
        {Of(VT_EMPTY), VT_BOOL, "BOOL:0"},
        {Of(VT_NULL), VT_I4, "DISP_E_TYPEMISMATCH"},
        // to nothing, and types that do not exist
        {I4(1), VT_EMPTY, "EMPTY"},
        {CComVariant(u"x"), VT_NULL, "NULL"},
        {I4(1), 0x7F, "DISP_E_BADVARTYPE"},
        {I4(1), VT_I4 | VT_BYREF, "DISP_E_BADVARTYPE"},
        {I4(1), VT_DATE, "DISP_E_TYPEMISMATCH"},
        {I4(1), VT_UNKNOWN, "DISP_E_TYPEMISMATCH"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Convert(c.source, c.target, c.flags), c.expected) << Describe(c.source) << " -> vt " << c.target;
}

// When source and destination are the same variant, the old value may be freed only once the new
// one is ready. Clearing first would lose "abc" on the failed conversion, and would read freed
// text when a string is converted to a string.
TEST(VariantChangeType, InPlaceKeepsTheSourceOnFailure)
{
    CComVariant v(u"42");
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_UI2), S_OK);
    EXPECT_EQ(Describe(v), "UI2:42");
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
    EXPECT_EQ(Describe(v), "BSTR:42");
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);  // same type: still its own string
    EXPECT_EQ(Describe(v), "BSTR:42");

    CComVariant text(u"abc");
    EXPECT_EQ(text.ChangeType(VT_UI2), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Describe(text), "BSTR:abc");
}

// A reference is read through to the value it points at, and a reference to a variant takes on the
// type found inside it. References own nothing, so value and text must outlive them. A null
// reference is an invalid argument, not an empty value.
TEST(VariantChangeType, FollowsReferences)
{
    LONG value = 7;
    VARIANT ref = Of(VT_I4 | VT_BYREF);
    ref.byref = &value;
    EXPECT_EQ(Convert(ref, VT_BSTR), "BSTR:7");

    CComVariant text(u"12");
    VARIANT refToVariant = Of(VT_VARIANT | VT_BYREF);
    refToVariant.pvarVal = &text;
    EXPECT_EQ(Convert(refToVariant, VT_UI2), "UI2:12");

    VARIANT dangling = Of(VT_I4 | VT_BYREF);
    EXPECT_EQ(Convert(dangling, VT_I4), "E_INVALIDARG");
}

TEST(VariantChangeType, InterfacesByQueryInterface)
{
    test_objects::CountedObject dispatch;
    {
        CComVariant unknown(static_cast<IUnknown*>(&dispatch));
        EXPECT_EQ(Convert(unknown, VT_DISPATCH), "DISPATCH");
        // One reference is the object's own and one is held by unknown. The variant inside Convert
        // took a third and released it. Below, converted keeps its reference, so the count becomes
        // 3, and it is back at 1 after the scope.
        EXPECT_EQ(dispatch.references, 2u);  // the converted copy is gone again
        CComVariant converted;
        ASSERT_EQ(VariantChangeType(&converted, &unknown, 0, VT_DISPATCH), S_OK);
        // The result must be the object's IDispatch pointer, as its QueryInterface gives it; with
        // several base classes this need not be the same address as its IUnknown.
        EXPECT_EQ(converted.pdispVal, static_cast<IDispatch*>(&dispatch));
        EXPECT_EQ(dispatch.references, 3u);
        EXPECT_EQ(Convert(unknown, VT_BSTR), "DISP_E_TYPEMISMATCH");
        EXPECT_EQ(Convert(unknown, VT_I4), "DISP_E_TYPEMISMATCH");
    }
    EXPECT_EQ(dispatch.references, 1u);

    test_objects::CountedObject plain(/*answersDispatch=*/false);
    {
        CComVariant unknown(static_cast<IUnknown*>(&plain));
        EXPECT_EQ(Convert(unknown, VT_DISPATCH), "E_NOINTERFACE");
    }
    EXPECT_EQ(plain.references, 1u);

    // There is no object to query here, yet the conversion succeeds and only the type changes.
    VARIANT none = Of(VT_UNKNOWN);
    EXPECT_EQ(Convert(none, VT_DISPATCH), "DISPATCH");
}

// A VT_BSTR array inside a variant is copied deeply and freed with it (ASan proves both).
TEST(Variant, CopyAndClearOfArrays)
{
    CComVariant original;
    // From here on the variant owns the array, and its destructor frees the array together with
    // the strings in it.
    original.vt = VT_ARRAY | VT_BSTR;
    original.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
    ASSERT_NE(original.parray, nullptr);
    for (LONG i = 0; i < 2; ++i) {
        CComBSTR text(i == 0 ? u"first" : u"second");
        // The array stores its own copy of the string, so text can free its buffer at the end of
        // each round.
        ASSERT_EQ(SafeArrayPutElement(original.parray, &i, text.m_str), S_OK);
    }

    CComVariant copy(original);
    ASSERT_EQ(copy.vt, VT_ARRAY | VT_BSTR);
    // Different array pointers show that the copy has its own descriptor; sharing one would free
    // it twice when both variants are cleared.
    ASSERT_NE(copy.parray, original.parray);
    LONG second = 1;
    CComBSTR element;
    ASSERT_EQ(SafeArrayGetElement(copy.parray, &second, &element), S_OK);
    EXPECT_EQ(element, std::u16string_view(u"second"));

    EXPECT_EQ(Convert(original, VT_BSTR), "DISP_E_TYPEMISMATCH");
    // Converting to the same array type succeeds. Describe has no case for arrays and prints the
    // type number: 8192 for VT_ARRAY plus 8 for VT_BSTR.
    EXPECT_EQ(Convert(original, VT_ARRAY | VT_BSTR), "vt 8200");

    // A locked array keeps its variant intact.
    void* data = nullptr;
    // Access to the data holds a lock until SafeArrayUnaccessData. Clearing in between must fail
    // and leave type and array as they were, since data still points into it; after the unlock the
    // same call succeeds and empties the variant.
    ASSERT_EQ(SafeArrayAccessData(copy.parray, &data), S_OK);
    EXPECT_EQ(VariantClear(&copy), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(copy.vt, VT_ARRAY | VT_BSTR);
    ASSERT_EQ(SafeArrayUnaccessData(copy.parray), S_OK);
    EXPECT_EQ(VariantClear(&copy), S_OK);
    EXPECT_EQ(copy.vt, VT_EMPTY);
}

}  // namespace
