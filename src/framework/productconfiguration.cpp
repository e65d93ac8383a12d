#include "framework/productconfiguration.h"

#include "document/hostservice.h"

std::u16string ItemConfigurationPath(std::u16string_view itemName, std::u16string_view key)
{
    return u"/ProductConfiguration/ProductData/DataItems/" + std::u16string(itemName) + u"/Configuration/" + std::u16string(key);
}

void CProductConfigurationAccess::Refresh(ISubsystemAccess* access, bool withHolderObjects)
{
    ThrowUnhandledIfFalse(access != nullptr, E_POINTER);
    if (!m_service)
        m_service = GetHostService<IConfigurationService>(access, IID_IProductApiService);
    if (!m_set)
        ThrowIfFailed(m_service->GetConfigurationSet(&m_set));
    m_product.Release();
    m_detail.Release();
    m_subConfiguration.Release();
    m_configuration.Release();
    ThrowIfFailed(NotNull(m_set.p)->GetProductConfiguration(&m_configuration));
    if (withHolderObjects) {
        ThrowIfFailed(NotNull(m_configuration.p)->GetSubConfiguration(&m_subConfiguration));
        ThrowIfFailed(NotNull(m_subConfiguration.p)->GetDetail(&m_detail));
    }
    ThrowIfFailed(NotNull(m_configuration.p)->GetConfigurationOfProduct(&m_product));
}

HRESULT CProductConfigurationAccess::GetText(const std::u16string& xpath, CComBSTR& text) const
{
    text.Empty();
    if (!m_product)
        return S_OK;
    return m_product->GetText(CComBSTR(xpath), &text);
}
