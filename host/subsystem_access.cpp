#include "host/subsystem_access.h"

#include <algorithm>

namespace host {

namespace {

// The services that the module asks for, built or not.
bool IsSystemService(const GUID& id)
{
    static const GUID* const kServices[] = {&IID_IProductApiService, &IID_ICommunicationService,
                                            &SID_PhoneVersionService, &SID_PhoneFileSystemService};
    return std::ranges::any_of(kServices, [&](const GUID* known) { return *known == id; });
}

}  // namespace

CComPtr<CComObject<SubsystemAccess>> SubsystemAccess::Create()
{
    CComObject<SubsystemAccess>* access = nullptr;
    if (FAILED(CComObject<SubsystemAccess>::CreateInstance(&access)))
        return nullptr;
    return access;
}

void SubsystemAccess::Offer(const GUID& id, IUnknown* service)
{
    CComPtr<IUnknown> previous;  // released outside the lock: its destructor may call back
    std::lock_guard lock(m_mutex);
    auto found = m_services.find(id);
    if (found != m_services.end()) {
        previous = std::move(found->second);
        m_services.erase(found);
    }
    if (service)
        m_services.emplace(id, service);
}

HRESULT SubsystemAccess::GetSubsystem(const GUID* serviceId, IUnknown** service)
{
    if (!service)
        return E_POINTER;
    *service = nullptr;
    if (!serviceId)
        return E_INVALIDARG;
    std::lock_guard lock(m_mutex);
    auto found = m_services.find(*serviceId);
    if (found != m_services.end())
        return found->second.CopyTo(service);
    return IsSystemService(*serviceId) ? E_NOTIMPL : E_NOINTERFACE;
}

CComPtr<CComObject<SubsystemAccess>> BuildSubsystemAccess(const HostOptions& options)
{
    auto access = SubsystemAccess::Create();
    if (!access)
        return nullptr;
    if (options.communication)
        access->Offer(IID_ICommunicationService, options.communication);
    // Offered as the service interface itself: callers use the pointer they get as it is.
    if (options.phoneVersion)
        access->Offer(SID_PhoneVersionService, options.phoneVersion.p);
    if (options.phoneFileSystem)
        access->Offer(SID_PhoneFileSystemService, options.phoneFileSystem.p);
    if (!options.productApiService)
        return access;
    auto productApi = ProductApiService::Create(options.log, options.version, options.configuration);
    if (!productApi)
        return nullptr;
    access->Offer(IID_IProductApiService, productApi);
    return access;
}

}  // namespace host
