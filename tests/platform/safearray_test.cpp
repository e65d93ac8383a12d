/*
 * Checks the SAFEARRAY functions: creation, bounds, element access, copying, locking and
 * destruction. The main concern is ownership: strings, interface pointers and variants put into an
 * array are copied or counted, taken out the same way, and given back when an element is
 * overwritten or the array destroyed. The tests also look at the raw data to see the element order
 * and to tell a deep copy from a shared pointer.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/bstr.h"
#include "platform/variant.h"
#include "counted_object.h"

namespace {

// Destroys the array at the end of a test, so that a failing assertion leaks nothing.
struct ArrayOwner {
    // Owned by this struct. Do not copy an owner, since both copies would destroy the same array,
    // and unlock the array before the owner goes out of scope, or the destruction fails and the
    // test with it. Null is accepted.
    SAFEARRAY* psa;
    ~ArrayOwner() { EXPECT_EQ(SafeArrayDestroy(psa), S_OK); }
};

TEST(SafeArray, BstrElementsAreCopiedDeeplyAndFreed)
{
    // The lower bound is 1, so indices 1 to 3 stand for positions 0 to 2 in the raw data read
    // further down.
    ArrayOwner original{SafeArrayCreateVector(VT_BSTR, 1, 3)};
    ASSERT_NE(original.psa, nullptr);
    EXPECT_EQ(original.psa->fFeatures, FADF_HAVEVARTYPE | FADF_BSTR);
    EXPECT_EQ(SafeArrayGetElemsize(original.psa), sizeof(BSTR));

    const char16_t* texts[] = {u"one", u"two", nullptr};
    for (LONG i = 1; i <= 3; ++i) {
        CComBSTR text(texts[i - 1]);
        // The local string is freed at the end of each turn, so the array must have made its own
        // copy. The null text stays a null element.
        ASSERT_EQ(SafeArrayPutElement(original.psa, &i, text.m_str), S_OK);
    }
    // Putting again frees the element's old string.
    LONG first = 1;
    ASSERT_EQ(SafeArrayPutElement(original.psa, &first, CComBSTR(u"uno").m_str), S_OK);

    SAFEARRAY* raw = nullptr;
    ASSERT_EQ(SafeArrayCopy(original.psa, &raw), S_OK);
    ArrayOwner copy{raw};
    BSTR* a = nullptr;
    BSTR* b = nullptr;
    ASSERT_EQ(SafeArrayAccessData(original.psa, reinterpret_cast<void**>(&a)), S_OK);
    ASSERT_EQ(SafeArrayAccessData(copy.psa, reinterpret_cast<void**>(&b)), S_OK);
    // Different pointers with equal text prove a deep copy; with a shared string the two owners
    // would free it twice.
    EXPECT_NE(a[0], b[0]);
    EXPECT_EQ(platform::view(b[0]), u"uno");
    EXPECT_EQ(platform::view(b[1]), u"two");
    EXPECT_EQ(b[2], nullptr);
    // Both locks must go before the owners destroy the arrays.
    EXPECT_EQ(SafeArrayUnaccessData(original.psa), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(copy.psa), S_OK);

    LONG second = 2;
    CComBSTR element;
    ASSERT_EQ(SafeArrayGetElement(copy.psa, &second, &element), S_OK);
    EXPECT_EQ(element, std::u16string_view(u"two"));
}

TEST(SafeArray, BoundsAndIndices)
{
    // Five elements from -2 on end at -2 + 5 - 1 = 2.
    ArrayOwner vector{SafeArrayCreateVector(VT_I4, -2, 5)};
    ASSERT_NE(vector.psa, nullptr);
    LONG low = 0, high = 0;
    EXPECT_EQ(SafeArrayGetLBound(vector.psa, 1, &low), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(vector.psa, 1, &high), S_OK);
    EXPECT_EQ(low, -2);
    EXPECT_EQ(high, 2);
    // Dimensions count from 1, so both 0 and 2 are out of range for a vector.
    EXPECT_EQ(SafeArrayGetUBound(vector.psa, 0, &high), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(vector.psa, 2, &high), DISP_E_BADINDEX);

    const LONG value = 42;
    // The neighbours of the range and the extremes of LONG. For the largest value, subtracting the
    // lower bound -2 in 32 bits would overflow, so a check built on that could let it pass.
    for (LONG bad : {-3, 3, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()}) {
        EXPECT_EQ(SafeArrayPutElement(vector.psa, &bad, &value), DISP_E_BADINDEX) << bad;
        LONG out = 0;
        EXPECT_EQ(SafeArrayGetElement(vector.psa, &bad, &out), DISP_E_BADINDEX) << bad;
    }
    LONG last = 2, out = 0;
    ASSERT_EQ(SafeArrayPutElement(vector.psa, &last, &value), S_OK);
    ASSERT_EQ(SafeArrayGetElement(vector.psa, &last, &out), S_OK);
    EXPECT_EQ(out, 42);

    ArrayOwner empty{SafeArrayCreateVector(VT_UI1, 0, 0)};
    ASSERT_NE(empty.psa, nullptr);
    EXPECT_EQ(SafeArrayGetUBound(empty.psa, 1, &high), S_OK);
    // No elements from 0 on: 0 + 0 - 1 = -1, so a loop from lower to upper bound does not run.
    EXPECT_EQ(high, -1);
    LONG zero = 0;
    BYTE byte = 0;
    EXPECT_EQ(SafeArrayGetElement(empty.psa, &zero, &byte), DISP_E_BADINDEX);
    SAFEARRAY* emptyCopy = nullptr;
    ASSERT_EQ(SafeArrayCopy(empty.psa, &emptyCopy), S_OK);
    ArrayOwner emptyCopyOwner{emptyCopy};
}

// Dimensions are numbered in the order of creation; the first index varies fastest.
TEST(SafeArray, TwoDimensions)
{
    // Each bound is the count and then the lowest index: 0 to 1 in the first dimension, 10 to 12
    // in the second.
    const SAFEARRAYBOUND bounds[] = {{2, 0}, {3, 10}};
    ArrayOwner grid{SafeArrayCreate(VT_I2, 2, bounds)};
    ASSERT_NE(grid.psa, nullptr);
    EXPECT_EQ(SafeArrayGetDim(grid.psa), 2u);
    LONG high = 0;
    EXPECT_EQ(SafeArrayGetUBound(grid.psa, 1, &high), S_OK);
    EXPECT_EQ(high, 1);
    EXPECT_EQ(SafeArrayGetUBound(grid.psa, 2, &high), S_OK);
    EXPECT_EQ(high, 12);
    for (LONG i = 0; i < 2; ++i)
        for (LONG j = 10; j < 13; ++j) {
            const LONG at[] = {i, j};
            const SHORT value = static_cast<SHORT>(i * 100 + j);
            ASSERT_EQ(SafeArrayPutElement(grid.psa, at, &value), S_OK);
        }
    const auto* data = static_cast<const SHORT*>(grid.psa->pvData);
    // An element sits at i + 2 * (j - 10). So {1, 10} is at 1 with the value 110, {0, 11} is at 2
    // with 11, and {1, 12} is at 1 + 2 * 2 = 5 with 112.
    EXPECT_EQ(data[0], 10);
    EXPECT_EQ(data[1], 110);
    EXPECT_EQ(data[2], 11);
    EXPECT_EQ(data[5], 112);
    const LONG outside[] = {0, 13};
    SHORT out = 0;
    EXPECT_EQ(SafeArrayGetElement(grid.psa, outside, &out), DISP_E_BADINDEX);
}

TEST(SafeArray, InterfaceAndVariantElementsHoldReferences)
{
    // Declared outside the block so that it outlives the arrays that hold references to it.
    test_objects::CountedObject object;
    {
        ArrayOwner objects{SafeArrayCreateVector(VT_UNKNOWN, 0, 2)};
        LONG i = 0;
        // For interface elements the pointer itself is passed, not its address as for numbers; the
        // array adds a reference of its own.
        ASSERT_EQ(SafeArrayPutElement(objects.psa, &i, static_cast<IUnknown*>(&object)), S_OK);
        EXPECT_EQ(object.references, 2u);
        SAFEARRAY* raw = nullptr;
        ASSERT_EQ(SafeArrayCopy(objects.psa, &raw), S_OK);
        ArrayOwner copy{raw};
        EXPECT_EQ(object.references, 3u);
        IUnknown* out = nullptr;
        ASSERT_EQ(SafeArrayGetElement(copy.psa, &i, &out), S_OK);
        EXPECT_EQ(out, static_cast<IUnknown*>(&object));
        EXPECT_EQ(object.references, 4u);
        // The caller owns the reference it got, so the count goes from 4 to 3 here and to 2 once
        // the copy's element is overwritten.
        out->Release();
        ASSERT_EQ(SafeArrayPutElement(copy.psa, &i, nullptr), S_OK);  // releases the old element
        EXPECT_EQ(object.references, 2u);
    }
    EXPECT_EQ(object.references, 1u);

    ArrayOwner variants{SafeArrayCreateVector(VT_VARIANT, 0, 2)};
    VARIANT* items = static_cast<VARIANT*>(variants.psa->pvData);
    // New elements start as empty variants, so they can be overwritten or destroyed without being
    // set first.
    EXPECT_EQ(items[1].vt, VT_EMPTY);
    LONG k = 0;
    CComVariant text(u"inside");
    ASSERT_EQ(SafeArrayPutElement(variants.psa, &k, &text), S_OK);
    SAFEARRAY* raw = nullptr;
    ASSERT_EQ(SafeArrayCopy(variants.psa, &raw), S_OK);
    ArrayOwner copy{raw};
    CComVariant out;
    ASSERT_EQ(SafeArrayGetElement(copy.psa, &k, &out), S_OK);
    ASSERT_EQ(out.vt, VT_BSTR);
    EXPECT_NE(out.bstrVal, items[0].bstrVal);
    EXPECT_EQ(platform::view(out.bstrVal), u"inside");
}

TEST(SafeArray, LocksGuardDestruction)
{
    // Held without an owner because the test itself destroys the array.
    SAFEARRAY* psa = SafeArrayCreateVector(VT_R8, 0, 4);
    ASSERT_NE(psa, nullptr);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
    EXPECT_EQ(data, psa->pvData);
    // The refusal leaves the array intact: it can still be unlocked and then destroyed.
    EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
    // The lock count is back at zero, so one more unlock is an error and must not go below it.
    EXPECT_EQ(SafeArrayUnaccessData(psa), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

TEST(SafeArray, RefusesWhatItCannotHold)
{
    // The element count (2^32 - 1)^2 still fits into 64 bits, but not once it is multiplied by the
    // 4 bytes of an element.
    const SAFEARRAYBOUND huge[] = {{0xFFFFFFFF, 0}, {0xFFFFFFFF, 0}};
    // Two elements from the largest LONG on would need an upper bound one past what a LONG can
    // hold.
    const SAFEARRAYBOUND pastLong[] = {{2, std::numeric_limits<LONG>::max()}};
    EXPECT_EQ(SafeArrayCreate(VT_I4, 2, huge), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 1, pastLong), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, huge), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_I4 | VT_ARRAY, 0, 1), nullptr);

    ArrayOwner ints{SafeArrayCreateVector(VT_I4, 0, 1)};
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(ints.psa, &vt), S_OK);
    EXPECT_EQ(vt, VT_I4);
    LONG zero = 0;
    EXPECT_EQ(SafeArrayPutElement(ints.psa, &zero, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(ints.psa, &zero, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(nullptr, &zero, &vt), E_INVALIDARG);
    // Any value but null will do here; it shows that copying a null array really writes the
    // result.
    SAFEARRAY* copy = reinterpret_cast<SAFEARRAY*>(1);
    EXPECT_EQ(SafeArrayCopy(nullptr, &copy), S_OK);
    EXPECT_EQ(copy, nullptr);
}

}  // namespace
