#include "framework/productconfiguration.h"

#include "document/hostservice.h"

std::u16string ItemConfigurationPath(std::u16string_view itemName, std::u16string_view key)
{
    return u"/ProductConfiguration/ProductData/DataItems/" + std::u16string(itemName) + u"/Configuration/" + std::u16string(key);
}

void FetchSubConfiguration(IProductConfiguration* configuration, CComPtr<ISubConfiguration>& subConfiguration,
                           CComPtr<IConfigurationDetail>& detail)
{
    ThrowIfFailed(NotNull(configuration)->GetSubConfiguration(&subConfiguration));
    ThrowIfFailed(NotNull(subConfiguration.p)->GetDetail(&detail));
}

void CProductConfigurationAccess::Refresh(ISubsystemAccess* access, bool withHolderObjects)
{
    ThrowUnhandledIfFalse(access != nullptr, E_POINTER);
    if (!m_service)
        m_service = GetConfigurationService(access);
    if (!m_set)
        ThrowIfFailed(m_service->GetConfigurationSet(&m_set));
    m_product.Release();
    m_detail.Release();
    m_subConfiguration.Release();
    m_configuration.Release();
    ThrowIfFailed(NotNull(m_set.p)->GetProductConfiguration(&m_configuration));
    if (withHolderObjects)
        FetchSubConfiguration(m_configuration, m_subConfiguration, m_detail);
    ThrowIfFailed(NotNull(m_configuration.p)->GetConfigurationOfProduct(&m_product));
}

HRESULT CProductConfigurationAccess::GetText(const std::u16string& xpath, CComBSTR& text) const
{
    text.Empty();
    if (!m_product)
        return S_OK;
    return m_product->GetText(CComBSTR(xpath), &text);
}
