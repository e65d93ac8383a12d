// A storage that fails on request, for the tests of what an item does when its storage
// refuses.
#pragma once

#include <vector>

#include "platform/atlcom.h"
#include "platform/storage.h"
#include "item_test.h"

namespace test_support {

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

}  // namespace test_support
