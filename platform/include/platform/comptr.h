// Smart pointers for COM interfaces: CComPtr holds a reference, CComQIPtr
// acquires one by QueryInterface.
#pragma once

#include <memory>
#include <utility>

#include "platform/unknown.h"

template <class T>
class CComPtr {
public:
    CComPtr() noexcept = default;
    CComPtr(std::nullptr_t) noexcept {}
    CComPtr(T* p) noexcept : p(p) { if (p) p->AddRef(); }
    CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
    CComPtr(CComPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
    ~CComPtr() { Release(); }

    CComPtr& operator=(T* q) noexcept
    {
        if (q) q->AddRef();
        Release();
        p = q;
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
    CComPtr& operator=(CComPtr&& other) noexcept
    {
        if (this != std::addressof(other)) {
            Release();
            p = std::exchange(other.p, nullptr);
        }
        return *this;
    }
    CComPtr& operator=(std::nullptr_t) noexcept
    {
        Release();
        return *this;
    }

    operator T*() const noexcept { return p; }
    T* operator->() const noexcept { return p; }
    T& operator*() const noexcept { return *p; }
    // Address for an out-parameter; the pointer must be empty.
    T** operator&() noexcept { return &p; }
    explicit operator bool() const noexcept { return p != nullptr; }
    bool operator!() const noexcept { return p == nullptr; }

    void Release() noexcept
    {
        if (T* q = std::exchange(p, nullptr))
            q->Release();
    }
    void Attach(T* q) noexcept
    {
        Release();
        p = q;
    }
    T* Detach() noexcept { return std::exchange(p, nullptr); }
    HRESULT CopyTo(T** pp) const noexcept
    {
        if (!pp) return E_POINTER;
        *pp = p;
        if (p) p->AddRef();
        return S_OK;
    }
    template <class Q>
    HRESULT QueryInterface(Q** pp) const noexcept
    {
        if (!pp) return E_POINTER;
        *pp = nullptr;
        if (!p) return E_POINTER;
        return p->QueryInterface(platform::uuid_of<Q>(), reinterpret_cast<void**>(pp));
    }
    bool IsEqualObject(IUnknown* other) const noexcept;

    T* p = nullptr;
};

template <class T>
bool CComPtr<T>::IsEqualObject(IUnknown* other) const noexcept
{
    if (!p || !other) return p == nullptr && other == nullptr;
    CComPtr<IUnknown> a, b;
    p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    return a.p == b.p;
}

template <class T>
class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() noexcept = default;
    CComQIPtr(std::nullptr_t) noexcept {}
    CComQIPtr(T* p) noexcept : CComPtr<T>(p) {}
    CComQIPtr(const CComQIPtr& other) noexcept : CComPtr<T>(other.p) {}
    template <class U>
    CComQIPtr(U* other) noexcept { assign(other); }
    template <class U>
    CComQIPtr(const CComPtr<U>& other) noexcept { assign(other.p); }

    CComQIPtr& operator=(const CComQIPtr& other) noexcept
    {
        CComPtr<T>::operator=(other.p);
        return *this;
    }
    CComQIPtr& operator=(T* q) noexcept
    {
        CComPtr<T>::operator=(q);
        return *this;
    }
    template <class U>
    CComQIPtr& operator=(U* other) noexcept
    {
        this->Release();
        assign(other);
        return *this;
    }

private:
    template <class U>
    void assign(U* other) noexcept
    {
        if (other)
            other->QueryInterface(platform::uuid_of<T>(), reinterpret_cast<void**>(&this->p));
    }
};
