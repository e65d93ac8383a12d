// The communication service and its connection object: the module's way to the phone. The
// service hands out the connection object; the connection object gives the link object on
// which communication streams are opened, and raises the connection events to the items
// that subscribe to them.
#pragma once

#include "kxapi/subsystem.h"
#include "platform/atlconnection.h"
#include "platform/atldispatch.h"

KX_DISPATCH_MAP(ICommunicationService,
                platform::atl::disp_method<&ICommunicationService::GetConnectionObject>(1, u"GetConnectionObject"));
KX_DISPATCH_MAP(IPhoneConnection, platform::atl::disp_method<&IPhoneConnection::GetLinkObject>(1, u"GetLinkObject"));

namespace host {

class PhoneConnection : public CComObjectRootEx<CComMultiThreadModel>,
                        public IDispatchImpl<IPhoneConnection>,
                        public IConnectionPointContainerImpl<PhoneConnection>,
                        public IConnectionPointImpl<PhoneConnection, &DIID__IConnectionEvents> {
public:
    BEGIN_COM_MAP(PhoneConnection)
        COM_INTERFACE_ENTRY(IPhoneConnection)
        COM_INTERFACE_ENTRY2(IDispatch, IPhoneConnection)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(PhoneConnection)
        CONNECTION_POINT_ENTRY(DIID__IConnectionEvents)
    END_CONNECTION_POINT_MAP()

    static CComPtr<CComObject<PhoneConnection>> Create(IUnknown* link);

    // The link object; E_FAIL while there is none.
    HRESULT GetLinkObject(IUnknown** link) override;

    // Puts another link in place (the phone was connected anew). The items learn of it
    // from the "initialised" event, which the caller raises when it is ready.
    void SetLinkObject(IUnknown* link);
    // Raises one of the connection events (2, 3 "initialised" or 4) on every subscriber;
    // another id is E_INVALIDARG.
    HRESULT RaiseConnectionEvent(DISPID event);

private:
    CComPtr<IUnknown> m_link;  // guarded by the object's lock
};

class CommunicationService : public CComObjectRootEx<CComMultiThreadModel>,
                             public IDispatchImpl<ICommunicationService> {
public:
    BEGIN_COM_MAP(CommunicationService)
        COM_INTERFACE_ENTRY(ICommunicationService)
        COM_INTERFACE_ENTRY2(IDispatch, ICommunicationService)
    END_COM_MAP()

    static CComPtr<ICommunicationService> Create(IUnknown* connection);

    HRESULT GetConnectionObject(IUnknown** connection) override;

private:
    CComPtr<IUnknown> m_connection;
};

}  // namespace host
