// A phone version service that gives no version reader, which the host's own never does.
#pragma once

#include "kxapi/phoneversion.h"
#include "platform/atlcom.h"

namespace settings_test {

class ReaderlessVersions : public CComObjectRootEx<CComMultiThreadModel>, public IPhoneVersionService {
public:
    BEGIN_COM_MAP(ReaderlessVersions)
        COM_INTERFACE_ENTRY(IPhoneVersionService)
    END_COM_MAP()

    static CComPtr<IPhoneVersionService> Create()
    {
        CComObject<ReaderlessVersions>* versions = nullptr;
        CComObject<ReaderlessVersions>::CreateInstance(&versions);
        return CComPtr<IPhoneVersionService>(versions);
    }

    HRESULT GetVersionReader(IPhoneVersionReader** reader) override
    {
        *reader = nullptr;
        return S_OK;
    }
    HRESULT GetFtdModeAccess(IFtdModeAccess** access) override
    {
        *access = nullptr;
        return E_NOTIMPL;
    }
};

}  // namespace settings_test
