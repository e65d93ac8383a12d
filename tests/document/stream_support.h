// Shared pieces of the item-stream tests: a storage in memory, the raw bytes of its streams,
// the thread's error text, and a host access that hands out a recording log.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "document/stream.h"
#include "host/diagnostic_log.h"
#include "kxapi/subsystem.h"
#include "platform/atlcom.h"
#include "platform/codepage.h"
#include "platform/errorinfo.h"
#include "platform/storage.h"

namespace streams_test {

constexpr DWORD kRawCreate = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kRawOpen = STGM_READ | STGM_SHARE_EXCLUSIVE;

inline CComPtr<IStorage> NewStorage()
{
    CComPtr<IStorage> storage;
    EXPECT_EQ(StgCreateMemoryStorage(&storage), S_OK);
    return storage;
}

// Every byte of a stream, from its start.
inline std::string AllBytes(IStream* stream)
{
    LARGE_INTEGER start{};
    EXPECT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
    std::string bytes;
    char piece[4096];
    for (ULONG read = 0; SUCCEEDED(stream->Read(piece, sizeof piece, &read)) && read > 0;)
        bytes.append(piece, read);
    return bytes;
}

// The stored bytes of a storage stream, read as any reader of the storage would.
inline std::string StoredBytes(IStorage* storage, const char16_t* name)
{
    CComPtr<IStream> stream;
    if (FAILED(storage->OpenStream(name, nullptr, kRawOpen, 0, &stream)))
        return "<no stream>";
    return AllBytes(stream);
}

inline void StoreBytes(IStorage* storage, const char16_t* name, std::string_view bytes)
{
    CComPtr<IStream> stream;
    ASSERT_EQ(storage->CreateStream(name, kRawCreate, 0, 0, &stream), S_OK);
    ULONG written = 0;
    ASSERT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written), S_OK);
}

// The rest of a stream's payload, read through its Read.
inline std::string RestOfPayload(CStream& stream)
{
    std::string bytes;
    char piece[700];
    for (ULONG read = 0; stream.Read(piece, sizeof piece, &read) == S_OK && read > 0;)
        bytes.append(piece, read);
    return bytes;
}

// The description of the thread's error information (taken, so it is cleared), as UTF-8.
inline std::string TakeErrorText()
{
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return "<none>";
    CComBSTR description;
    info->GetDescription(&description);
    return platform::wide_to_utf8(description.view());
}

inline void ClearErrorInfo() { SetErrorInfo(0, nullptr); }

// A host's subsystem access whose product-API service gives a recording log.
class TestAccess : public CComObjectRootEx<CComMultiThreadModel>, public ISubsystemAccess, public IProductApiService {
public:
    BEGIN_COM_MAP(TestAccess)
        COM_INTERFACE_ENTRY(ISubsystemAccess)
        COM_INTERFACE_ENTRY(IProductApiService)
        COM_INTERFACE_ENTRY2(IDispatch, IProductApiService)
    END_COM_MAP()

    static CComPtr<CComObject<TestAccess>> Create()
    {
        CComObject<TestAccess>* access = nullptr;
        EXPECT_EQ(CComObject<TestAccess>::CreateInstance(&access), S_OK);
        CComPtr<CComObject<TestAccess>> held(access);
        held->m_log = host::RecordingLog::Create();
        return held;
    }

    host::RecordingLog& Log() { return *m_log; }

    HRESULT GetSubsystem(const GUID* serviceId, IUnknown** service) override
    {
        if (!service)
            return E_POINTER;
        *service = nullptr;
        if (!serviceId || *serviceId != IID_IProductApiService)
            return E_NOINTERFACE;
        return _InternalQueryInterface(IID_IUnknown, reinterpret_cast<void**>(service));
    }
    HRESULT GetHostVersion(BSTR* version) override { return CComBSTR(u"1.0").CopyTo(version); }
    HRESULT GetLogObject(IUnknown** log) override
    {
        return m_log->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(log));
    }
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

private:
    CComPtr<CComObject<host::RecordingLog>> m_log;
};

}  // namespace streams_test
