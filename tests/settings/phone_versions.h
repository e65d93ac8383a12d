// A phone version service for the tests: it answers the MCU software version text it is given,
// or the failure or the missing reader a test asks for.
#pragma once

#include <string>

#include "kxapi/phoneversion.h"
#include "platform/atlcom.h"
#include "platform/bstr.h"

namespace settings_test {

class PhoneVersions : public CComObjectRootEx<CComMultiThreadModel>, public IPhoneVersionService, public IPhoneVersionReader {
public:
    BEGIN_COM_MAP(PhoneVersions)
        COM_INTERFACE_ENTRY(IPhoneVersionService)
        COM_INTERFACE_ENTRY(IPhoneVersionReader)
    END_COM_MAP()

    static CComPtr<CComObject<PhoneVersions>> Create(std::u16string mcuSoftware)
    {
        CComObject<PhoneVersions>* versions = nullptr;
        CComObject<PhoneVersions>::CreateInstance(&versions);
        versions->mcuSoftware = std::move(mcuSoftware);
        return CComPtr<CComObject<PhoneVersions>>(versions);
    }

    HRESULT GetVersionReader(IPhoneVersionReader** reader) override
    {
        *reader = givesReader ? static_cast<IPhoneVersionReader*>(this) : nullptr;
        if (*reader)
            (*reader)->AddRef();
        return S_OK;
    }
    HRESULT GetFtdModeAccess(IFtdModeAccess** access) override
    {
        *access = nullptr;
        return E_NOTIMPL;
    }
    HRESULT ReadVersion(LONG selector, BSTR* version) override
    {
        *version = nullptr;
        if (selector != PHONE_VERSION_MCU_SOFTWARE)
            return E_INVALIDARG;
        if (FAILED(failure))
            return failure;
        ++reads;
        *version = platform::alloc_bstr(mcuSoftware);
        return S_OK;
    }
    HRESULT ReadApeVersion(LONG, BSTR* version) override
    {
        *version = nullptr;
        return E_NOTIMPL;
    }

    std::u16string mcuSoftware;
    HRESULT failure = S_OK;
    bool givesReader = true;
    int reads = 0;
};

}  // namespace settings_test
