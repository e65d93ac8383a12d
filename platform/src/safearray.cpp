/*
 * Creates, indexes, copies and destroys arrays whose element type decides how each value is
 * duplicated and released. SafeArrayCreate stores the VARTYPE ahead of the descriptor, and later
 * calls read it back to choose the right handling. Access by index goes through
 * SafeArrayPtrOfIndex, which checks every dimension; get and put then copy the value, so that
 * array and caller own theirs separately. SafeArrayDestroy and SafeArrayCopy instead walk the
 * elements as one flat run. Locks are counted in the descriptor, and an array with a lock
 * outstanding is not destroyed.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/faults.h"
#include "platform/variant.h"
#include "vartype.h"

// An array is one block holding its element type and then the descriptor with all its
// bounds, and a second block with the elements.
namespace {

// A full alignment unit, more than a VARTYPE needs, so that the descriptor behind it stays aligned
// for its pointer and integers.
constexpr std::size_t kPrefix = alignof(std::max_align_t);  // room for the VARTYPE before the descriptor
constexpr std::size_t kMaxDataBytes = 0x7FFFFFFF;

// Counts from where the bounds begin, so the bounds array declared inside SAFEARRAY is not added a
// second time.
std::size_t DescriptorSize(UINT dims) { return offsetof(SAFEARRAY, rgsabound) + dims * sizeof(SAFEARRAYBOUND); }

// Undoes the kPrefix step of SafeArrayCreate and gives the pointer that must go to free. Valid
// only for descriptors made there.
unsigned char* BlockOf(SAFEARRAY* psa) { return reinterpret_cast<unsigned char*>(psa) - kPrefix; }

VARTYPE StoredVartype(SAFEARRAY* psa)
{
    VARTYPE vt;
    std::memcpy(&vt, BlockOf(psa), sizeof vt);
    return vt;
}

// Dimension nDim (from 1, in the order of creation) lives at the far end of the bounds.
SAFEARRAYBOUND& Bound(SAFEARRAY* psa, UINT nDim)
{
    SAFEARRAYBOUND* bounds = psa->rgsabound;
    // With three dimensions, nDim 1 is bounds[2] and nDim 3 is bounds[0]. cDims must be set before
    // the first call.
    return bounds[psa->cDims - nDim];
}

// A dimension with no elements makes the product 0, so loops over the elements do nothing.
// SafeArrayCreate has already limited the product, so it can't overflow here.
std::size_t ElementCount(SAFEARRAY* psa)
{
    std::size_t count = 1;
    for (UINT d = 1; d <= psa->cDims; ++d) count *= Bound(psa, d).cElements;
    return count;
}

// The flags describe the array to its users; the functions here choose by the stored VARTYPE
// instead.
USHORT FeaturesOf(VARTYPE vt)
{
    switch (vt) {
    case VT_BSTR: return FADF_HAVEVARTYPE | FADF_BSTR;
    case VT_UNKNOWN: return FADF_HAVEVARTYPE | FADF_UNKNOWN;
    case VT_DISPATCH: return FADF_HAVEVARTYPE | FADF_DISPATCH;
    case VT_VARIANT: return FADF_HAVEVARTYPE | FADF_VARIANT;
    default: return FADF_HAVEVARTYPE;
    }
}

void* ElementAt(SAFEARRAY* psa, std::size_t index) { return static_cast<unsigned char*>(psa->pvData) + index * psa->cbElements; }

// Pointer elements are read and written bytewise: the element memory is raw storage.
template <class T>
T Load(const void* from)
{
    T value;
    std::memcpy(&value, from, sizeof value);
    return value;
}
template <class T>
void Store(void* to, T value)
{
    std::memcpy(to, &value, sizeof value);
}

// Gives up what the element owns, and a null pointer is fine. A string or interface element keeps
// its old pointer bytes, so the caller must overwrite or free the memory next.
void ReleaseElement(VARTYPE vt, void* element)
{
    switch (vt) {
    case VT_BSTR: SysFreeString(Load<BSTR>(element)); break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        if (auto* p = Load<IUnknown*>(element)) p->Release();
        break;
    case VT_VARIANT: VariantClear(static_cast<VARIANT*>(element)); break;
    default: break;
    }
}

// Writes a copy of `from` into the element `to`, whose old value is not released.
HRESULT CopyElement(VARTYPE vt, std::size_t size, const void* from, void* to)
{
    switch (vt) {
    case VT_BSTR: {
        BSTR source = Load<BSTR>(from);
        // The length is passed explicitly, so null characters inside the string survive. A null
        // source stays null and does not count as a failed allocation.
        BSTR copy = source ? SysAllocStringLen(source, SysStringLen(source)) : nullptr;
        if (source && !copy) return E_OUTOFMEMORY;
        Store(to, copy);
        return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
        auto* p = Load<IUnknown*>(from);
        if (p) p->AddRef();
        Store(to, p);
        return S_OK;
    }
    case VT_VARIANT:
        // VariantCopy clears its target first, so raw memory must be made an empty VARIANT before
        // it, or leftover bytes would be released as a value.
        VariantInit(static_cast<VARIANT*>(to));
        return VariantCopy(static_cast<VARIANT*>(to), static_cast<const VARIANT*>(from));
    default:
        std::memcpy(to, from, size);
        return S_OK;
    }
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound)
{
    const std::size_t elementSize = platform::detail::ValueSize(vt);
    // cDims is kept in a USHORT, so a larger count would be cut off when stored.
    if (elementSize == 0 || cDims == 0 || cDims > std::numeric_limits<USHORT>::max() || !rgsabound) return nullptr;
    if (platform::faults::Fail("SafeArrayCreate")) return nullptr;
    std::size_t count = 1;
    for (UINT d = 0; d < cDims; ++d) {
        const SAFEARRAYBOUND& b = rgsabound[d];
        // Every index must be a LONG, and the whole array addressable.
        if (std::int64_t{b.lLbound} + b.cElements - 1 > std::numeric_limits<LONG>::max()) return nullptr;
        // Dividing avoids an overflow in the multiplication. For 8-byte elements and a dimension
        // of 1000, 2147483647 / 8 / 1000 is 268435, the largest count allowed so far. Zero
        // elements are permitted and skip the division.
        if (b.cElements != 0 && count > kMaxDataBytes / elementSize / b.cElements) return nullptr;
        count *= b.cElements;
    }
    auto* block = static_cast<unsigned char*>(std::calloc(1, kPrefix + DescriptorSize(cDims)));
    if (!block) return nullptr;
    std::memcpy(block, &vt, sizeof vt);
    auto* psa = reinterpret_cast<SAFEARRAY*>(block + kPrefix);
    psa->cDims = static_cast<USHORT>(cDims);
    psa->fFeatures = FeaturesOf(vt);
    psa->cbElements = static_cast<ULONG>(elementSize);
    for (UINT d = 0; d < cDims; ++d) Bound(psa, d + 1) = rgsabound[d];
    // Zeroed memory means null pointers and empty VARIANTs, so elements never written can be
    // released like the others. An array with no elements still gets room for one, because calloc
    // may answer null for a size of 0.
    psa->pvData = std::calloc(count ? count : 1, elementSize);
    if (!psa->pvData) {
        std::free(block);
        return nullptr;
    }
    return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements)
{
    const SAFEARRAYBOUND bound{cElements, lLbound};
    return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa)
{
    if (!psa) return S_OK;
    if (psa->cLocks != 0) return DISP_E_ARRAYISLOCKED;
    const VARTYPE vt = StoredVartype(psa);
    // Elements are released while their memory still exists; only then do the two blocks go.
    for (std::size_t i = 0, n = ElementCount(psa); i < n; ++i) ReleaseElement(vt, ElementAt(psa, i));
    std::free(psa->pvData);
    std::free(BlockOf(psa));
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt)
{
    if (!psa || !pvt) return E_INVALIDARG;
    *pvt = StoredVartype(psa);
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound)
{
    if (!psa || !plLbound) return E_INVALIDARG;
    if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
    *plLbound = Bound(psa, nDim).lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound)
{
    if (!psa || !plUbound) return E_INVALIDARG;
    if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
    const SAFEARRAYBOUND& b = Bound(psa, nDim);
    *plUbound = static_cast<LONG>(std::int64_t{b.lLbound} + b.cElements - 1);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa)
{
    if (!psa) return E_INVALIDARG;
    // One more lock would wrap the counter to 0 and make the array look unlocked.
    if (psa->cLocks == std::numeric_limits<ULONG>::max()) return E_UNEXPECTED;
    ++psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa)
{
    if (!psa) return E_INVALIDARG;
    if (psa->cLocks == 0) return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData)
{
    if (!psa || !ppvData) return E_INVALIDARG;
    // The lock comes first, and the pointer is handed out only if it succeeds. Each success needs
    // a SafeArrayUnaccessData, or SafeArrayDestroy will refuse the array.
    if (HRESULT hr = SafeArrayLock(psa); FAILED(hr)) return hr;
    *ppvData = psa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

// Takes one index per dimension in the order of creation, the first varying fastest. For 3 by 4
// elements with lower bounds 0, the indices {2, 1} give 2 * 1 + 1 * 3 = 5.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* rgIndices, void** ppvData)
{
    if (!psa || !rgIndices || !ppvData) return E_INVALIDARG;
    std::size_t offset = 0, stride = 1;
    for (UINT d = 1; d <= psa->cDims; ++d) {
        const SAFEARRAYBOUND& b = Bound(psa, d);
        const std::int64_t index = std::int64_t{rgIndices[d - 1]} - b.lLbound;
        if (index < 0 || index >= std::int64_t{b.cElements}) return DISP_E_BADINDEX;
        offset += static_cast<std::size_t>(index) * stride;
        stride *= b.cElements;
    }
    *ppvData = ElementAt(psa, offset);
    return S_OK;
}

// The caller owns the copy placed in pv and must release it. What pv held before is overwritten
// without being released.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv)
{
    if (!pv) return E_INVALIDARG;
    void* element = nullptr;
    if (HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &element); FAILED(hr)) return hr;
    return CopyElement(StoredVartype(psa), psa->cbElements, element, pv);
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* rgIndices, const void* pv)
{
    void* element = nullptr;
    if (HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &element); FAILED(hr)) return hr;
    const VARTYPE vt = StoredVartype(psa);
    switch (vt) {
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH: {
        // pv is the string or interface pointer itself; it may be null.
        void* copy = nullptr;
        // CopyElement reads the pointer out of memory, so it gets the address of pv. Copying
        // before releasing keeps the old value when the allocation fails, and makes it harmless to
        // put back the pointer the element already holds.
        if (HRESULT hr = CopyElement(vt, psa->cbElements, &pv, &copy); FAILED(hr)) return hr;
        ReleaseElement(vt, element);
        Store(element, copy);
        return S_OK;
    }
    case VT_VARIANT:
        if (!pv) return E_INVALIDARG;
        // VariantCopy releases the element's old value itself, so ReleaseElement is not called
        // here.
        return VariantCopy(static_cast<VARIANT*>(element), static_cast<const VARIANT*>(pv));
    default:
        if (!pv) return E_INVALIDARG;
        std::memcpy(element, pv, psa->cbElements);
        return S_OK;
    }
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut)
{
    if (!ppsaOut) return E_INVALIDARG;
    *ppsaOut = nullptr;
    if (!psa) return S_OK;
    const VARTYPE vt = StoredVartype(psa);
    std::vector<SAFEARRAYBOUND> bounds;
    // Collected in the order of creation, as SafeArrayCreate expects; passing rgsabound directly
    // would reverse the dimensions.
    for (UINT d = 1; d <= psa->cDims; ++d) bounds.push_back(Bound(psa, d));
    SAFEARRAY* copy = SafeArrayCreate(vt, psa->cDims, bounds.data());
    if (!copy) return E_OUTOFMEMORY;
    for (std::size_t i = 0, n = ElementCount(psa); i < n; ++i) {
        // Both arrays have the same bounds, so a flat index names the same element in each. The
        // copy starts with no locks, whatever the source has.
        if (FAILED(CopyElement(vt, psa->cbElements, ElementAt(psa, i), ElementAt(copy, i)))) {
            SafeArrayDestroy(copy);  // the elements not reached yet are still zero
            return E_OUTOFMEMORY;
        }
    }
    *ppsaOut = copy;
    return S_OK;
}
