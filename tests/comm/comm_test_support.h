// What the communication tests share: the fake libraries and their registry values, fake
// link objects with chosen stream interfaces, and the thread's error information as text.
#pragma once

#include "support/error_info.h"
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "support/fake_olk.h"
#include "kxapi/link.h"
#include "platform/codepage.h"
#include "platform/comptr.h"
#include "platform/errorinfo.h"
#include "platform/module.h"
#include "platform/registry.h"

namespace comm_test {

inline constexpr char16_t kLinkKey[] = u"HKEY_LOCAL_MACHINE\\Software\\Velmora\\QEL\\Communication API";
inline constexpr char16_t kCoreKey[] = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora\\Brimo";

inline std::filesystem::path ProgramFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

// The folder of a fake library variant, in the platform's form (backslashes, no trailing one).
inline std::u16string FakeFolder(const std::string& variant)
{
    std::u16string path = platform::utf8_to_wide((ProgramFolder() / "comm_fakes" / variant).string());
    for (char16_t& c : path)
        if (c == u'/')
            c = u'\\';
    return path;
}

inline void UseLinkLibrary(const std::string& variant) { platform::test::SetRegistryValue(kLinkKey, u"StreamsDll", FakeFolder(variant)); }
inline void UseCoreLibrary(const std::string& variant) { platform::test::SetRegistryValue(kCoreKey, u"InstPath", FakeFolder(variant)); }

// One fake library, loaded by the test too, so that its state stays while the test runs;
// the state starts fresh.
class FakeLibrary {
public:
    FakeLibrary(const std::string& variant, const char16_t* fileName)
        : m_module(LoadLibraryW((FakeFolder(variant) + u"\\" + fileName).c_str()))
    {
        if (!m_module)
            throw std::runtime_error("fake library " + variant + " is missing");
        auto getState = reinterpret_cast<fake_olk::GetState_t>(GetProcAddress(m_module, fake_olk::kGetStateName));
        m_state = getState();
        m_state->Reset();
    }
    ~FakeLibrary()
    {
        m_state->Reset();
        FreeLibrary(m_module);
    }
    FakeLibrary(const FakeLibrary&) = delete;
    FakeLibrary& operator=(const FakeLibrary&) = delete;

    fake_olk::State& operator*() const { return *m_state; }
    fake_olk::State* operator->() const { return m_state; }
    HMODULE Module() const { return m_module; }

private:
    HMODULE m_module;
    fake_olk::State* m_state;
};

using test_support::TakeErrorDescription;

inline std::string TakeErrorSource()
{
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return {};
    CComBSTR source;
    info->GetSource(&source);
    return platform::to_narrow(source.view());
}

// A COM object on the test's stack: counts its references and is never deleted.
template <class... Interfaces>
class CStackObject : public Interfaces... {
public:
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; }
    ULONG References() const { return m_refs; }

protected:
    std::atomic<ULONG> m_refs{0};
};

// A plain object, such as the pointer a core-stream link gives to register.
class CPlainObject : public CStackObject<IUnknown> {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown)
            return E_NOINTERFACE;
        *ppv = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
};

// A link object that offers the stream interfaces it is told to, on one identity.
class CFakeLink : public CStackObject<ICoreStreamConnection, IReservedStreamConnection> {
public:
    enum Offer { None = 0, Core = 1, Reserved = 2 };
    explicit CFakeLink(int offers = None) : m_offers(offers) {}

    IUnknown* Identity() { return static_cast<ICoreStreamConnection*>(this); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown)
            *ppv = Identity();
        else if ((riid == IID_ICoreStreamConnection || riid == IID_IDispatch) && (m_offers & Core))
            *ppv = static_cast<ICoreStreamConnection*>(this);
        else if (riid == IID_IReservedStreamConnection && (m_offers & Reserved))
            *ppv = static_cast<IReservedStreamConnection*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    // IDispatch
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    // ICoreStreamConnection
    HRESULT GetLinkName(BSTR*) override { return E_NOTIMPL; }
    HRESULT IsConnected(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetCoreConnection(IUnknown** coreConnection) override
    {
        if (FAILED(coreResult))
            return coreResult;
        *coreConnection = coreObject;
        if (coreObject)
            coreObject->AddRef();
        return S_OK;
    }
    // IReservedStreamConnection
    HRESULT GetReservationKey(DWORD* key) override
    {
        *key = 0;
        return S_OK;
    }

    CPlainObject core;
    IUnknown* coreObject = &core;  // what GetCoreConnection gives
    HRESULT coreResult = S_OK;

private:
    int m_offers;
};

}  // namespace comm_test
