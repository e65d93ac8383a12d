// BSTR, the length-prefixed UTF-16 string of automation, and CComBSTR.
// A null BSTR is an empty string everywhere.
#pragma once

#include <string>
#include <string_view>
#include <memory>
#include <new>
#include <utility>

#include "platform/hresult.h"

using BSTR = OLECHAR*;

BSTR SysAllocString(const OLECHAR* psz);
BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch);  // pch may be null: cch zeroed characters
BSTR SysAllocStringByteLen(const char* psz, UINT len);
int SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
int SysReAllocStringLen(BSTR* pbstr, const OLECHAR* pch, UINT cch);
void SysFreeString(BSTR bstr);
UINT SysStringLen(BSTR bstr);
UINT SysStringByteLen(BSTR bstr);

namespace platform {
// The BSTR's characters, embedded zeros included.
inline std::u16string_view view(BSTR b) { return b ? std::u16string_view(b, SysStringLen(b)) : std::u16string_view(); }
inline BSTR alloc_bstr(std::u16string_view s) { return SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }
}  // namespace platform

class CComBSTR {
public:
    CComBSTR() noexcept = default;
    CComBSTR(std::nullptr_t) noexcept {}
    // As ATL's, the constructors and assignments throw std::bad_alloc when the copy cannot be
    // allocated: a null string in its place would pass for an empty text.
    CComBSTR(const OLECHAR* psz) : m_str(psz ? Allocated(SysAllocString(psz)) : nullptr) {}
    CComBSTR(int nSize, const OLECHAR* sz) : m_str(Allocated(SysAllocStringLen(sz, static_cast<UINT>(nSize)))) {}
    explicit CComBSTR(std::u16string_view s) : m_str(Allocated(platform::alloc_bstr(s))) {}
    explicit CComBSTR(const std::u16string& s) : CComBSTR(std::u16string_view(s)) {}
    CComBSTR(const CComBSTR& other) : m_str(other.m_str ? Allocated(other.Copy()) : nullptr) {}
    CComBSTR(CComBSTR&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
    ~CComBSTR() { SysFreeString(m_str); }

    CComBSTR& operator=(const CComBSTR& other)
    {
        if (this != std::addressof(other)) {
            BSTR copy = other.m_str ? Allocated(other.Copy()) : nullptr;
            SysFreeString(m_str);
            m_str = copy;
        }
        return *this;
    }
    CComBSTR& operator=(CComBSTR&& other) noexcept
    {
        if (this != std::addressof(other)) {
            SysFreeString(m_str);
            m_str = std::exchange(other.m_str, nullptr);
        }
        return *this;
    }
    CComBSTR& operator=(const OLECHAR* psz)
    {
        BSTR copy = psz ? Allocated(SysAllocString(psz)) : nullptr;
        SysFreeString(m_str);
        m_str = copy;
        return *this;
    }

    operator BSTR() const noexcept { return m_str; }
    // Address for an out-parameter; the string must be empty.
    BSTR* operator&() noexcept { return &m_str; }
    bool operator!() const noexcept { return m_str == nullptr; }

    UINT Length() const noexcept { return SysStringLen(m_str); }
    std::u16string_view view() const noexcept { return platform::view(m_str); }
    BSTR Copy() const { return m_str ? SysAllocStringLen(m_str, Length()) : nullptr; }
    HRESULT CopyTo(BSTR* pbstr) const
    {
        if (!pbstr) return E_POINTER;
        *pbstr = Copy();
        return (*pbstr || !m_str) ? S_OK : E_OUTOFMEMORY;
    }
    void Attach(BSTR src) noexcept
    {
        if (src != m_str) {
            SysFreeString(m_str);
            m_str = src;
        }
    }
    BSTR Detach() noexcept { return std::exchange(m_str, nullptr); }
    void Empty() noexcept
    {
        SysFreeString(m_str);
        m_str = nullptr;
    }
    HRESULT Append(std::u16string_view s);
    HRESULT Append(const OLECHAR* psz) { return Append(std::u16string_view(psz ? psz : u"")); }
    CComBSTR& operator+=(std::u16string_view s)
    {
        Append(s);
        return *this;
    }
    friend bool operator==(const CComBSTR& a, const CComBSTR& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const CComBSTR& a, std::u16string_view b) noexcept { return a.view() == b; }

    BSTR m_str = nullptr;

private:
    static BSTR Allocated(BSTR allocated)
    {
        if (!allocated) throw std::bad_alloc();
        return allocated;
    }
};

inline HRESULT CComBSTR::Append(std::u16string_view s)
{
    std::u16string joined(view());
    joined += s;
    BSTR next = platform::alloc_bstr(joined);
    if (!next) return E_OUTOFMEMORY;
    SysFreeString(m_str);
    m_str = next;
    return S_OK;
}
