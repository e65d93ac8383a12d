// An item's way to the host's product configuration: the chain from the product-API service
// down to the configuration of the connected product (kxapi/configuration.h), and the one
// query the product-fact items make of it.
//
// The configuration service and the configuration set are kept once fetched, for the life of
// the item; the product configuration and its IKxConfigurationOfProduct are fetched anew for
// each Backup or Restore (Refresh), the earlier ones released first.
#pragma once

#include <string>

#include "base/exceptions.h"
#include "kxapi/configuration.h"
#include "kxapi/subsystem.h"
#include "platform/bstr.h"
#include "platform/comptr.h"

// "/ProductConfiguration/ProductData/DataItems/" + the item name + "/Configuration/" + `key`.
std::u16string ItemConfigurationPath(std::u16string_view itemName, std::u16string_view key);

// The product configuration's sub-configuration and that one's detail object, fetched in this
// order. A failing call is raised with its HRESULT, a null product configuration or
// sub-configuration as the COM null-pointer error; a null detail is the caller's to judge.
void FetchSubConfiguration(IProductConfiguration* configuration, CComPtr<ISubConfiguration>& subConfiguration,
                           CComPtr<IConfigurationDetail>& detail);

class CProductConfigurationAccess {
public:
    // Makes the product's configuration ready. A missing access raises the unhandled-error
    // exception with E_POINTER; a failing host call is raised with its HRESULT (the
    // QueryInterface for IConfigurationService as a query-interface exception); a host call
    // that answers success without its object, with the COM null-pointer error. A product
    // configuration that answers success with no IKxConfigurationOfProduct leaves none held.
    //
    // `withHolderObjects`: the product configuration's two further objects (its
    // sub-configuration and that one's detail) must be there too, fetched between the product
    // configuration and its IKxConfigurationOfProduct, though nothing uses them.
    void Refresh(ISubsystemAccess* access, bool withHolderObjects = false);

    // The product's configuration of the last Refresh; null when none is held.
    IKxConfigurationOfProduct* Product() const { return m_product; }

    // The text at `xpath`: the query's own result (S_OK with the text; 0x840E0702 for a key
    // that is not configured; any other answer as the host gave it). S_OK with an empty text
    // when no product configuration is held.
    HRESULT GetText(const std::u16string& xpath, CComBSTR& text) const;

private:
    // In the order they are fetched, so that the last fetched is released first.
    CComPtr<IConfigurationService> m_service;
    CComPtr<IConfigurationSet> m_set;
    CComPtr<IProductConfiguration> m_configuration;
    CComPtr<ISubConfiguration> m_subConfiguration;
    CComPtr<IConfigurationDetail> m_detail;
    CComPtr<IKxConfigurationOfProduct> m_product;
};
