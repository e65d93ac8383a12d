// The host's subsystem-access object: the module's only way into the host. It hands out the
// host's services by identifier; a host is built with the services it offers.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "host/product_api_service.h"
#include "kxapi/diagnosticlog.h"
#include "kxapi/phonefilesystem.h"
#include "kxapi/phoneversion.h"
#include "kxapi/subsystem.h"
#include "platform/atlcom.h"

namespace host {

class SubsystemAccess : public CComObjectRootEx<CComMultiThreadModel>, public ISubsystemAccess {
public:
    BEGIN_COM_MAP(SubsystemAccess)
        COM_INTERFACE_ENTRY(ISubsystemAccess)
    END_COM_MAP()

    static CComPtr<CComObject<SubsystemAccess>> Create();

    // Offers `service` under `id`, in place of an earlier one; null withdraws it.
    void Offer(const GUID& id, IUnknown* service);

    // The service of that identifier. A service the system asks for but this host does not
    // offer gives E_NOTIMPL; an identifier the host does not know, E_NOINTERFACE.
    HRESULT GetSubsystem(const GUID* serviceId, IUnknown** service) override;

private:
    mutable std::mutex m_mutex;
    std::map<GUID, CComPtr<IUnknown>> m_services;
};

// What a host is built with.
struct HostOptions {
    bool productApiService = true;
    // The log object that the product-API service hands out; null: the host has none.
    CComPtr<IKxDiagnosticLogWrite> log;
    std::u16string version = kHostVersion;
    // The communication service with the connection to a phone; null: no phone is there.
    CComPtr<IUnknown> communication;
    // The phone version service of the connected phone (host/phone_version_service.h); null:
    // the host has none.
    CComPtr<IPhoneVersionService> phoneVersion;
    // The phone file-system service of the connected phone (host/phone_filesystem_service.h);
    // null: the host has none.
    CComPtr<IPhoneFileSystemService> phoneFileSystem;
    // The product configuration that the product-API service hands out (LoadProductConfiguration
    // of host/product_configuration.h); null: the host has none.
    CComPtr<IConfigurationSet> configuration;
};

// A host's access object with the services of `options`. The host keeps it alive for as
// long as the objects it is given to.
CComPtr<CComObject<SubsystemAccess>> BuildSubsystemAccess(const HostOptions& options = {});

}  // namespace host
