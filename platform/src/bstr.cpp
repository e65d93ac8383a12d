/*
 * Allocates counted strings and task memory, both on malloc. The string allocators end in
 * allocate_bytes, which returns a pointer just past the count; block_of steps back to the start of
 * the block for freeing and for reading the length. A true answer from faults::Fail makes an
 * allocation return null.
 */
#include "platform/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/faults.h"
#include "platform/unknown.h"

// A BSTR points just past a 32-bit byte count and is followed by a zero character.
namespace {

constexpr std::size_t kPrefix = sizeof(DWORD);

BSTR allocate_bytes(const void* data, std::size_t bytes)
{
    // The constants are taken from the limit instead of added to bytes, so the test can't wrap.
    if (bytes > std::numeric_limits<DWORD>::max() - kPrefix - sizeof(OLECHAR) || platform::faults::Fail("SysAllocString"))
        return nullptr;
    // Room for the count, the bytes, and a terminating zero character (plus one byte for odd counts).
    auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR) + 1));
    if (!block)
        return nullptr;
    DWORD count = static_cast<DWORD>(bytes);
    std::memcpy(block, &count, kPrefix);
    if (data)
        std::memcpy(block + kPrefix, data, bytes);
    else
        std::memset(block + kPrefix, 0, bytes);
    // With 3 bytes of data the second character is byte 2 and one zero; the other two zeros end
    // the string.
    std::memset(block + kPrefix + bytes, 0, sizeof(OLECHAR) + 1);
    return reinterpret_cast<BSTR>(block + kPrefix);
}

unsigned char* block_of(BSTR b) { return reinterpret_cast<unsigned char*>(b) - kPrefix; }

}  // namespace

BSTR SysAllocString(const OLECHAR* psz)
{
    if (!psz)
        return nullptr;
    return SysAllocStringLen(psz, static_cast<UINT>(std::char_traits<OLECHAR>::length(psz)));
}

BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch)
{
    return allocate_bytes(pch, std::size_t{cch} * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* psz, UINT len) { return allocate_bytes(psz, len); }

int SysReAllocStringLen(BSTR* pbstr, const OLECHAR* pch, UINT cch)
{
    if (!pbstr)
        return FALSE;
    // The new string is made before the old one is freed, so pch may point into the old one, and a
    // failure leaves *pbstr as it was.
    BSTR next = SysAllocStringLen(pch, cch);
    if (!next)
        return FALSE;
    SysFreeString(*pbstr);
    *pbstr = next;
    return TRUE;
}

int SysReAllocString(BSTR* pbstr, const OLECHAR* psz)
{
    // A null psz gives an empty string here, where SysAllocString gives null.
    return SysReAllocStringLen(pbstr, psz, psz ? static_cast<UINT>(std::char_traits<OLECHAR>::length(psz)) : 0);
}

void SysFreeString(BSTR bstr)
{
    if (bstr)
        std::free(block_of(bstr));
}

UINT SysStringByteLen(BSTR bstr)
{
    if (!bstr)
        return 0;
    DWORD count;
    std::memcpy(&count, block_of(bstr), kPrefix);
    return count;
}

// Rounds down: 3 bytes count as 1 character.
UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }

// A request for 0 bytes gets 1, so null means failure alone.
void* CoTaskMemAlloc(SIZE_T cb) { return platform::faults::Fail("CoTaskMemAlloc") ? nullptr : std::malloc(cb ? cb : 1); }
void* CoTaskMemRealloc(void* pv, SIZE_T cb)
{
    // Asking for 1 byte keeps realloc from freeing pv when cb is 0. After a null result pv is
    // still the caller's.
    return platform::faults::Fail("CoTaskMemRealloc") ? nullptr : std::realloc(pv, cb ? cb : 1);
}
void CoTaskMemFree(void* pv) { std::free(pv); }
