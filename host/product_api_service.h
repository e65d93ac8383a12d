// The host's product-API service: it hands the module the host's log object and, on the same
// object, the configuration service. A dual interface: the module calls it by position.
#pragma once

#include <string>

#include "kxapi/configuration.h"
#include "kxapi/subsystem.h"
#include "platform/atlcom.h"
#include "platform/atldispatch.h"

KX_DISPATCH_MAP(IProductApiService,
                platform::atl::disp_method<&IProductApiService::GetHostVersion>(1, u"GetHostVersion"),
                platform::atl::disp_method<&IProductApiService::GetLogObject>(2, u"GetLogObject"));

namespace host {

inline constexpr char16_t kHostVersion[] = u"kxhost 1.0";

class ProductApiService : public CComObjectRootEx<CComMultiThreadModel>,
                          public IDispatchImpl<IProductApiService>,
                          public IConfigurationService {
public:
    BEGIN_COM_MAP(ProductApiService)
        COM_INTERFACE_ENTRY(IProductApiService)
        COM_INTERFACE_ENTRY2(IDispatch, IProductApiService)
        COM_INTERFACE_ENTRY(IConfigurationService)
    END_COM_MAP()

    // A service that hands out `log` (null: the host has no log object), `version` and the
    // product configuration `configuration` (null: the host has none).
    static CComPtr<IProductApiService> Create(IUnknown* log, std::u16string version = kHostVersion,
                                              IConfigurationSet* configuration = nullptr);

    HRESULT GetHostVersion(BSTR* version) override;
    // The host's log object; E_NOTIMPL with a null pointer when the host has none.
    HRESULT GetLogObject(IUnknown** log) override;
    // IConfigurationService: E_NOTIMPL with a null pointer when the host has no configuration.
    HRESULT GetConfigurationSet(IConfigurationSet** set) override;

private:
    CComPtr<IUnknown> m_log;
    CComPtr<IConfigurationSet> m_configuration;
    std::u16string m_version;
};

}  // namespace host
