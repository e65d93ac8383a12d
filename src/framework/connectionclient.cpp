#include "framework/connectionclient.h"

#include "base/errorcodes.h"
#include "base/errortext.h"
#include "base/exceptions.h"

namespace {

// A host call that answers success without the object it was asked for.
void ThrowIfNull(IUnknown* object, IDLogInterface* log)
{
    if (!object)
        ThrowIfFailed(ReportFrameworkError(log, E_POINTER));
}

}  // namespace

CComPtr<IUnknown> FindConnectionObject(ISubsystemAccess* access, IDLogInterface* log)
{
    CComPtr<IUnknown> service;
    ThrowIfFailed(access->GetSubsystem(&IID_ICommunicationService, &service));
    ThrowIfNull(service, log);
    CComQIPtr<ICommunicationService> communication(service);
    if (!communication)
        throw Qel::CQueryInterfaceException(SourcePosition(), IID_ICommunicationService, ReportFrameworkError(log, E_NOINTERFACE));
    CComPtr<IUnknown> connection;
    ThrowIfFailed(communication->GetConnectionObject(&connection));
    ThrowIfNull(connection, log);
    return connection;
}

CComPtr<IUnknown> FindLinkObject(IUnknown* connectionObject, IDLogInterface* log)
{
    CComQIPtr<IPhoneConnection> phone(connectionObject);
    if (!phone)
        throw Qel::CQueryInterfaceException(SourcePosition(), IID_IPhoneConnection,
                                            ReportFrameworkError(log, FrameworkError::NoPhoneConnection));
    CComPtr<IUnknown> link;
    ThrowIfFailed(phone->GetLinkObject(&link));
    ThrowIfNull(link, log);
    return link;
}
