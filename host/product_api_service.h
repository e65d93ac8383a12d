// The host's product-API service: it hands the module the host's log object (and, later,
// the configuration service). A dual interface: the module calls it by position.
#pragma once

#include <string>

#include "kxapi/subsystem.h"
#include "platform/atlcom.h"
#include "platform/atldispatch.h"

KX_DISPATCH_MAP(IProductApiService,
                platform::atl::disp_method<&IProductApiService::GetHostVersion>(1, u"GetHostVersion"),
                platform::atl::disp_method<&IProductApiService::GetLogObject>(2, u"GetLogObject"));

namespace host {

inline constexpr char16_t kHostVersion[] = u"kxhost 1.0";

class ProductApiService : public CComObjectRootEx<CComMultiThreadModel>, public IDispatchImpl<IProductApiService> {
public:
    BEGIN_COM_MAP(ProductApiService)
        COM_INTERFACE_ENTRY(IProductApiService)
        COM_INTERFACE_ENTRY2(IDispatch, IProductApiService)
    END_COM_MAP()

    // A service that hands out `log` (null: the host has no log object) and `version`.
    static CComPtr<IProductApiService> Create(IUnknown* log, std::u16string version = kHostVersion);

    HRESULT GetHostVersion(BSTR* version) override;
    // The host's log object; E_NOTIMPL with a null pointer when the host has none.
    HRESULT GetLogObject(IUnknown** log) override;

private:
    CComPtr<IUnknown> m_log;
    std::u16string m_version;
};

}  // namespace host
