/*
 * Makes the two COM objects through which the module reaches the phone, and hands out references
 * to what they hold. The service gets its connection once, in Create, and reads it without a lock.
 * The link can be exchanged while others ask for it, so the connection object reads and replaces
 * it under its lock.
 */
#include "host/communication_service.h"

namespace host {

CComPtr<CComObject<PhoneConnection>> PhoneConnection::Create(IUnknown* link)
{
    CComObject<PhoneConnection>* connection = nullptr;
    if (FAILED(CComObject<PhoneConnection>::CreateInstance(&connection)))
        return nullptr;
    connection->m_link = link;
    return connection;
}

HRESULT PhoneConnection::GetLinkObject(IUnknown** link)
{
    if (!link)
        return E_POINTER;
    *link = nullptr;
    ObjectLock lock(this);
    if (!m_link)
        return E_FAIL;
    return m_link.CopyTo(link);
}

void PhoneConnection::SetLinkObject(IUnknown* link)
{
    // Locals are destroyed in reverse order, so standing before the lock makes this one go after
    // the unlock.
    CComPtr<IUnknown> old;  // released outside the lock
    ObjectLock lock(this);
    old = std::exchange(m_link, CComPtr<IUnknown>(link));
}

HRESULT PhoneConnection::RaiseConnectionEvent(DISPID event)
{
    if (event != DISPID_CONNECTION_EVENT2 && event != DISPID_CONNECTION_INITIALIZED && event != DISPID_CONNECTION_EVENT4)
        return E_INVALIDARG;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return InvokeSinks(event, none);
}

CComPtr<ICommunicationService> CommunicationService::Create(IUnknown* connection)
{
    CComObject<CommunicationService>* service = nullptr;
    if (FAILED(CComObject<CommunicationService>::CreateInstance(&service)))
        return nullptr;
    service->m_connection = connection;
    return service;
}

HRESULT CommunicationService::GetConnectionObject(IUnknown** connection)
{
    if (!connection)
        return E_POINTER;
    *connection = nullptr;
    if (!m_connection)
        return E_FAIL;
    return m_connection.CopyTo(connection);
}

}  // namespace host
