// Reaching the host's services from an item: the service by identifier through the
// subsystem access, and the rule for a host call that answers success without its object.
#pragma once

#include "base/exceptions.h"
#include "kxapi/configuration.h"
#include "kxapi/phonefilesystem.h"
#include "kxapi/phoneversion.h"
#include "kxapi/subsystem.h"
#include "platform/comptr.h"

// What calling through a null interface pointer raises (the COM error exception, E_POINTER).
// It is no std::exception, so the item's catch-all turns it into 0x840E0003.
struct CComNullPointerError {
    HRESULT hr = E_POINTER;
};

// `p`, or CComNullPointerError when a host call left it null.
template <class T>
T* NotNull(T* p)
{
    if (!p)
        throw CComNullPointerError{};
    return p;
}

// The host service `id` as interface I. GetSubsystem's failure is raised with its HRESULT, a
// null answer as CComNullPointerError, a service without I as a query-interface exception
// with E_NOINTERFACE.
template <class I>
CComPtr<I> GetHostService(ISubsystemAccess* access, const GUID& id, const SourcePosition& position = {})
{
    CComPtr<IUnknown> service;
    ThrowIfFailed(NotNull(access)->GetSubsystem(&id, &service), position);
    CComQIPtr<I> typed(NotNull(service.p));
    if (!typed)
        ThrowQueryInterfaceIfFailed(E_NOINTERFACE, platform::uuid_of<I>(), position);
    return CComPtr<I>(typed);
}

inline CComPtr<IPhoneVersionService> GetPhoneVersionService(ISubsystemAccess* access, const SourcePosition& position = {})
{
    return GetHostService<IPhoneVersionService>(access, SID_PhoneVersionService, position);
}

// The host's product-API service as its configuration service, the head of the product
// configuration's chain (framework/productconfiguration.h).
inline CComPtr<IConfigurationService> GetConfigurationService(ISubsystemAccess* access, const SourcePosition& position = {})
{
    return GetHostService<IConfigurationService>(access, IID_IProductApiService, position);
}

// The phone's file system of the host's file-system service, asked for as `Service` (the
// service's second interface for a caller that needs that one). The service's failure is raised
// as GetHostService raises it, GetFileSystem's with its HRESULT, a null file system as
// CComNullPointerError.
template <class Service = IPhoneFileSystemService>
CComPtr<IPhoneFileSystem> GetPhoneFileSystem(ISubsystemAccess* access, const SourcePosition& position = {})
{
    const auto service = GetHostService<Service>(access, SID_PhoneFileSystemService, position);
    CComPtr<IPhoneFileSystem> fileSystem;
    ThrowIfFailed(service->GetFileSystem(&fileSystem), position);
    NotNull(fileSystem.p);
    return fileSystem;
}

// The structure lister of the host's file-system service (its second interface); failures are
// raised as GetPhoneFileSystem raises them.
inline CComPtr<IPhoneFileSystemStructure> GetPhoneFileSystemStructure(ISubsystemAccess* access, const SourcePosition& position = {})
{
    const auto service = GetHostService<IPhoneFileSystemService2>(access, SID_PhoneFileSystemService, position);
    CComPtr<IPhoneFileSystemStructure> structure;
    ThrowIfFailed(service->GetFileSystemStructure(&structure), position);
    NotNull(structure.p);
    return structure;
}
