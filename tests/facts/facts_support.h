// What the product-fact tests share: the module as the build installs it, a host connected
// to a simulated phone made from a profile (or to a scripted version service), the items
// created through CoCreateInstance, storages that fail on request, and the documents the
// items write.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/diagnostic_log.h"
#include "host/simulated_phone.h"
#include "host/subsystem_access.h"
#include "kxapi/phoneversion.h"
#include "kxapi/registry.h"
#include "phone/profile.h"
#include "phone/servers/info.h"
#include "kxapi/configuration.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/com.h"
#include "platform/handles.h"
#include "platform/registry.h"
#include "platform/test_support.h"
#include "support/error_info.h"

namespace factstest {

using test_support::TakeErrorDescription;

// The whole document an item writes: `inner` inside its item element.
inline std::string Document(const std::string& item, const std::string& inner, const std::string& version = "1.0")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SettingsData><" + item + " Version=\"" + version + "\">" + inner +
           "</" + item + "></SettingsData>\r\n";
}

inline std::u16string Wide(const std::string& text) { return platform::utf8_to_wide(text); }

inline std::optional<std::string> StreamText(IStorage* storage, const std::string& name)
{
    CComPtr<IStream> stream;
    if (FAILED(storage->OpenStream(Wide(name).c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream)))
        return std::nullopt;
    std::string bytes;
    char buffer[512];
    ULONG read = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0)
        bytes.append(buffer, read);
    return bytes;
}

inline void WriteStream(IStorage* storage, const std::string& name, const std::string& bytes)
{
    CComPtr<IStream> stream;
    ASSERT_EQ(storage->CreateStream(Wide(name).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream), S_OK);
    ASSERT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr), S_OK);
}

inline std::vector<std::string> ElementNames(IStorage* storage)
{
    std::vector<std::string> names;
    CComPtr<IEnumSTATSTG> elements;
    if (FAILED(storage->EnumElements(0, nullptr, 0, &elements)))
        return names;
    STATSTG stat{};
    while (elements->Next(1, &stat, nullptr) == S_OK) {
        names.push_back(platform::wide_to_utf8(stat.pwcsName));
        CoTaskMemFree(stat.pwcsName);
    }
    return names;
}

inline CComPtr<IStorage> MemoryStorage()
{
    CComPtr<IStorage> storage;
    EXPECT_EQ(StgCreateMemoryStorage(&storage), S_OK);
    return storage;
}

// A storage over a memory storage that records the modes of CreateStream and can refuse it,
// or hand out streams whose writes fail.
class ScriptedStorage : public CComObjectRootEx<CComMultiThreadModel>, public IStorage {
public:
    BEGIN_COM_MAP(ScriptedStorage)
        COM_INTERFACE_ENTRY(IStorage)
    END_COM_MAP()

    static CComPtr<CComObject<ScriptedStorage>> Create()
    {
        CComObject<ScriptedStorage>* storage = nullptr;
        CComObject<ScriptedStorage>::CreateInstance(&storage);
        CComPtr<CComObject<ScriptedStorage>> held(storage);
        held->inner = MemoryStorage();
        return held;
    }

    HRESULT CreateStream(const OLECHAR* name, DWORD mode, DWORD r1, DWORD r2, IStream** stream) override
    {
        createModes.push_back(mode);
        if (FAILED(createResult))
            return createResult;
        CComPtr<IStream> created;
        const HRESULT hr = inner->CreateStream(name, mode, r1, r2, &created);
        if (FAILED(hr))
            return hr;
        if (SUCCEEDED(writeResult))
            return created.CopyTo(stream);
        CComObject<FailingStream>* failing = nullptr;
        CComObject<FailingStream>::CreateInstance(&failing);
        CComPtr<IStream> held(failing);
        failing->inner = created;
        failing->result = writeResult;
        return held.CopyTo(stream);
    }
    HRESULT OpenStream(const OLECHAR* name, void* r1, DWORD mode, DWORD r2, IStream** stream) override
    {
        openModes.push_back(mode);
        return inner->OpenStream(name, r1, mode, r2, stream);
    }
    HRESULT CreateStorage(const OLECHAR* n, DWORD m, DWORD r1, DWORD r2, IStorage** s) override { return inner->CreateStorage(n, m, r1, r2, s); }
    HRESULT OpenStorage(const OLECHAR* n, IStorage* p, DWORD m, SNB x, DWORD r, IStorage** s) override
    {
        return inner->OpenStorage(n, p, m, x, r, s);
    }
    HRESULT CopyTo(DWORD c, const IID* i, SNB x, IStorage* d) override { return inner->CopyTo(c, i, x, d); }
    HRESULT MoveElementTo(const OLECHAR* n, IStorage* d, const OLECHAR* nn, DWORD f) override { return inner->MoveElementTo(n, d, nn, f); }
    HRESULT Commit(DWORD f) override { return inner->Commit(f); }
    HRESULT Revert() override { return inner->Revert(); }
    HRESULT EnumElements(DWORD r1, void* r2, DWORD r3, IEnumSTATSTG** e) override { return inner->EnumElements(r1, r2, r3, e); }
    HRESULT DestroyElement(const OLECHAR* n) override { return inner->DestroyElement(n); }
    HRESULT RenameElement(const OLECHAR* o, const OLECHAR* n) override { return inner->RenameElement(o, n); }
    HRESULT SetElementTimes(const OLECHAR* n, const FILETIME* c, const FILETIME* a, const FILETIME* m) override
    {
        return inner->SetElementTimes(n, c, a, m);
    }
    HRESULT SetClass(REFCLSID c) override { return inner->SetClass(c); }
    HRESULT SetStateBits(DWORD b, DWORD m) override { return inner->SetStateBits(b, m); }
    HRESULT Stat(STATSTG* s, DWORD f) override { return inner->Stat(s, f); }

    CComPtr<IStorage> inner;
    HRESULT createResult = S_OK;  // a failure: CreateStream answers it
    HRESULT writeResult = S_OK;   // a failure: the created streams answer it to every write
    std::vector<DWORD> createModes;
    std::vector<DWORD> openModes;

private:
    class FailingStream : public CComObjectRootEx<CComMultiThreadModel>, public IStream {
    public:
        BEGIN_COM_MAP(FailingStream)
            COM_INTERFACE_ENTRY(IStream)
            COM_INTERFACE_ENTRY(ISequentialStream)
        END_COM_MAP()
        HRESULT Read(void* pv, ULONG cb, ULONG* read) override { return inner->Read(pv, cb, read); }
        HRESULT Write(const void*, ULONG, ULONG* written) override
        {
            if (written)
                *written = 0;
            return result;
        }
        HRESULT Seek(LARGE_INTEGER m, DWORD o, ULARGE_INTEGER* p) override { return inner->Seek(m, o, p); }
        HRESULT SetSize(ULARGE_INTEGER) override { return result; }
        HRESULT CopyTo(IStream* s, ULARGE_INTEGER cb, ULARGE_INTEGER* r, ULARGE_INTEGER* w) override { return inner->CopyTo(s, cb, r, w); }
        HRESULT Commit(DWORD f) override { return inner->Commit(f); }
        HRESULT Revert() override { return inner->Revert(); }
        HRESULT LockRegion(ULARGE_INTEGER o, ULARGE_INTEGER cb, DWORD t) override { return inner->LockRegion(o, cb, t); }
        HRESULT UnlockRegion(ULARGE_INTEGER o, ULARGE_INTEGER cb, DWORD t) override { return inner->UnlockRegion(o, cb, t); }
        HRESULT Stat(STATSTG* s, DWORD f) override { return inner->Stat(s, f); }
        HRESULT Clone(IStream** s) override { return inner->Clone(s); }

        CComPtr<IStream> inner;
        HRESULT result = S_OK;
    };
};

// A phone version service, reader and FTD-mode access on one object, answering as a test
// scripts it and recording what it was asked.
class ScriptedVersionService : public CComObjectRootEx<CComMultiThreadModel>,
                               public IPhoneVersionService,
                               public IPhoneVersionReader,
                               public IFtdModeAccess {
public:
    BEGIN_COM_MAP(ScriptedVersionService)
        COM_INTERFACE_ENTRY(IPhoneVersionService)
        COM_INTERFACE_ENTRY(IPhoneVersionReader)
        COM_INTERFACE_ENTRY(IFtdModeAccess)
    END_COM_MAP()

    static CComPtr<CComObject<ScriptedVersionService>> Create()
    {
        CComObject<ScriptedVersionService>* service = nullptr;
        CComObject<ScriptedVersionService>::CreateInstance(&service);
        return service;
    }

    HRESULT GetVersionReader(IPhoneVersionReader** reader) override
    {
        calls.push_back("GetVersionReader");
        *reader = nullptr;
        if (FAILED(getReader) || nullObjects)
            return getReader;
        *reader = this;
        (*reader)->AddRef();
        return S_OK;
    }
    HRESULT GetFtdModeAccess(IFtdModeAccess** access) override
    {
        calls.push_back("GetFtdModeAccess");
        *access = nullptr;
        if (FAILED(getAccess) || nullObjects)
            return getAccess;
        *access = this;
        (*access)->AddRef();
        return S_OK;
    }
    HRESULT ReadVersion(LONG selector, BSTR* version) override { return Read("ReadVersion", selector, version); }
    HRESULT ReadApeVersion(LONG selector, BSTR* version) override { return Read("ReadApeVersion", selector, version); }
    HRESULT GetMode(LONG* value) override
    {
        calls.push_back("GetMode");
        if (mode)
            *value = *mode;
        return getMode;
    }
    HRESULT SetMode(LONG value) override
    {
        calls.push_back("SetMode(" + std::to_string(value) + ")");
        return setMode;
    }
    HRESULT PrepareOperatorMode(LONG value) override
    {
        calls.push_back("Prepare(" + std::to_string(value) + ")");
        return prepare;
    }

    HRESULT getReader = S_OK;
    HRESULT getAccess = S_OK;
    bool nullObjects = false;  // Get... answer S_OK with a null object
    HRESULT read = S_OK;
    std::u16string text;
    bool nullText = false;
    HRESULT getMode = S_OK;
    std::optional<LONG> mode;  // none: GetMode leaves the value as it was
    HRESULT setMode = S_OK;
    HRESULT prepare = S_OK;
    std::vector<std::string> calls;

private:
    HRESULT Read(const char* method, LONG selector, BSTR* version)
    {
        calls.push_back(std::string(method) + "(" + std::to_string(selector) + ")");
        *version = nullptr;
        if (FAILED(read))
            return read;
        if (!nullText)
            *version = platform::alloc_bstr(text);
        return S_OK;
    }
};

// A product configuration of one level, on one object: the set, the product's configuration
// and its IKxConfigurationOfProduct, whose GetText answers as a test scripts it.
class ScriptedConfiguration : public CComObjectRootEx<CComMultiThreadModel>,
                              public IConfigurationSet,
                              public IProductConfiguration,
                              public IKxConfigurationOfProduct {
public:
    BEGIN_COM_MAP(ScriptedConfiguration)
        COM_INTERFACE_ENTRY(IConfigurationSet)
        COM_INTERFACE_ENTRY(IProductConfiguration)
        COM_INTERFACE_ENTRY(IKxConfigurationOfProduct)
        COM_INTERFACE_ENTRY(IKxConfiguration)
    END_COM_MAP()

    static CComPtr<CComObject<ScriptedConfiguration>> Create()
    {
        CComObject<ScriptedConfiguration>* configuration = nullptr;
        CComObject<ScriptedConfiguration>::CreateInstance(&configuration);
        return configuration;
    }

    HRESULT GetProductConfiguration(IProductConfiguration** configuration) override
    {
        ++productFetches;
        *configuration = this;
        (*configuration)->AddRef();
        return S_OK;
    }
    HRESULT GetSubConfiguration(ISubConfiguration** sub) override
    {
        *sub = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetConfigurationOfProduct(IKxConfigurationOfProduct** configuration) override
    {
        *configuration = nullptr;
        if (FAILED(ofProduct) || withoutProduct)
            return ofProduct;
        *configuration = this;
        (*configuration)->AddRef();
        return S_OK;
    }
    HRESULT GetText(BSTR xpath, BSTR* text) override
    {
        queries.push_back(platform::wide_to_utf8(platform::view(xpath)));
        *text = platform::alloc_bstr(answer);
        return result;
    }
    HRESULT GetNumber(BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT GetBoolean(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SelectNodes(BSTR, IKxConfigurationNodeList**) override { return E_NOTIMPL; }
    HRESULT SelectSingleNode(BSTR, IKxConfiguration**) override { return E_NOTIMPL; }

    HRESULT result = KX_E_CONFIGURATION_NODE_ABSENT;  // what GetText answers, with `answer`
    std::u16string answer;
    HRESULT ofProduct = S_OK;
    bool withoutProduct = false;  // GetConfigurationOfProduct answers success with none
    int productFetches = 0;
    std::vector<std::string> queries;
};

// The module as installed, and a host connected to the demo phone unless a test says otherwise.
class FactsTest : public ::testing::Test {
protected:
    FactsTest() : m_registry("KX_REGISTRY", (test_support::program_folder() / "kx_registry.txt").string())
    {
        configuration = ScriptedConfiguration::Create();
        platform::registry::Reset();
        log = host::RecordingLog::Create();
        abortEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        ConnectPhone(phone::Profile::Demo());
    }
    ~FactsTest() override { CloseHandle(abortEvent); }

    // A fresh simulated phone made from `profile`, with the host's services over it and the
    // frames it exchanges traced to `trace`, when given.
    void ConnectPhone(const phone::Profile& profile, const std::string& trace = {})
    {
        device = phone::MakePhone(profile);
        simulated = host::ConnectSimulatedPhone({host::LinkKind::Plain, trace}, device);
        host::HostOptions options;
        options.log = log;
        options.communication = simulated.service;
        options.phoneVersion = simulated.versions;
        options.configuration = configuration;
        access = host::BuildSubsystemAccess(options);
    }

    // The demo phone with its Info server's state changed by `change`.
    template <class Change>
    void ConnectPhoneWithInfo(Change change)
    {
        phone::Profile profile = phone::Profile::Demo();
        change(profile.Section<phone::InfoSection>().state);
        ConnectPhone(profile);
    }

    // A host without a phone whose version service is `service` (null: none).
    void UseVersionService(IPhoneVersionService* service)
    {
        host::HostOptions options;
        options.log = log;
        options.phoneVersion = service;
        access = host::BuildSubsystemAccess(options);
    }

    // The item of class `clsid` for the row (name, version), holding the host's access
    // unless `withAccess` is false. An empty name or version is left unset.
    CComPtr<IDataItemComponent> CreateItem(REFCLSID clsid, const std::string& name, const std::string& version,
                                           bool withAccess = true)
    {
        CComPtr<IDataItemComponent> item;
        EXPECT_EQ(CoCreateInstance(clsid, &item), S_OK);
        if (!item)
            return item;
        if (!name.empty()) {
            EXPECT_EQ(item->put_Name(CComBSTR(Wide(name))), S_OK);
        }
        if (!version.empty()) {
            EXPECT_EQ(item->put_Version(CComBSTR(Wide(version))), S_OK);
        }
        if (withAccess) {
            CComQIPtr<ISetSubsystemAccess> taker(item);
            EXPECT_TRUE(taker);
            if (taker) {
                EXPECT_EQ(taker->SetSubsystemAccess(access->GetUnknown()), S_OK);
            }
        }
        return item;
    }

    HRESULT Backup(IDataItemComponent* item, IStorage* storage, const std::string& stream = "Item")
    {
        return item->Backup(storage, CComBSTR(Wide(stream)), 0, abortEvent);
    }
    HRESULT Restore(IDataItemComponent* item, IStorage* storage, const std::string& stream = "Item")
    {
        return item->Restore(storage, CComBSTR(Wide(stream)), 0, abortEvent);
    }

    // Whether the log holds a scope record with exactly this text.
    bool Traced(const std::string& text) const
    {
        for (const host::LoggedRecord& record : log->Records())
            if (record.method == host::LoggedRecord::Scope && record.text == text)
                return true;
        return false;
    }

    platform::ScopedVirtualClock clock;  // the phone's replies and time-outs cost no real time
    test_support::ScopedEnv m_registry;
    CComPtr<CComObject<ScriptedConfiguration>> configuration;  // the host's product configuration
    CComPtr<CComObject<host::RecordingLog>> log;
    HANDLE abortEvent = nullptr;
    phone::ProfiledPhone device;
    host::SimulatedPhone simulated;
    CComPtr<CComObject<host::SubsystemAccess>> access;
};

}  // namespace factstest
