#include "host/product_api_service.h"

namespace host {

CComPtr<IProductApiService> ProductApiService::Create(IUnknown* log, std::u16string version, IConfigurationSet* configuration)
{
    CComObject<ProductApiService>* service = nullptr;
    if (FAILED(CComObject<ProductApiService>::CreateInstance(&service)))
        return nullptr;
    CComPtr<IProductApiService> held(service);
    service->m_log = log;
    service->m_version = std::move(version);
    service->m_configuration = configuration;
    return held;
}

HRESULT ProductApiService::GetHostVersion(BSTR* version)
{
    if (!version)
        return E_POINTER;
    *version = platform::alloc_bstr(m_version);
    return *version ? S_OK : E_OUTOFMEMORY;
}

HRESULT ProductApiService::GetLogObject(IUnknown** log)
{
    if (!log)
        return E_POINTER;
    *log = nullptr;
    if (!m_log)
        return E_NOTIMPL;
    return m_log.CopyTo(log);
}

HRESULT ProductApiService::GetConfigurationSet(IConfigurationSet** set)
{
    if (!set)
        return E_POINTER;
    *set = nullptr;
    if (!m_configuration)
        return E_NOTIMPL;
    return m_configuration.CopyTo(set);
}

}  // namespace host
