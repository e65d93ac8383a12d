// The host's way in: the subsystem-access object and the services it hands out by identifier.
// Interfaces whose methods the module calls by position are dual: IDispatch's four come first.
#pragma once

#include "platform/dispatch.h"

// Every class of the module takes the host's subsystem access through this interface.
struct ISetSubsystemAccess : IUnknown {
    virtual HRESULT SetSubsystemAccess(IUnknown* access) = 0;
};
KX_INTERFACE_ID(ISetSubsystemAccess, "6D2BF3D8-69FE-4964-A72F-00D4A40443E8");

struct ISubsystemAccess : IUnknown {
    // The host service of that identifier (one of the service interfaces below).
    virtual HRESULT GetSubsystem(const GUID* serviceId, IUnknown** service) = 0;
};
KX_INTERFACE_ID(ISubsystemAccess, "3F1C8A52-7D4E-4B6A-9E21-5A0C7B9D2E14");

// The product-API service: the log object, and (queried) the configuration service.
struct IProductApiService : IDispatch {
    virtual HRESULT GetHostVersion(BSTR* version) = 0;
    virtual HRESULT GetLogObject(IUnknown** log) = 0;
};
KX_INTERFACE_ID(IProductApiService, "AD29F186-89AF-4DDE-AB6E-9D89F9BD956F");

// The communication service: the connection object to the phone.
struct ICommunicationService : IDispatch {
    virtual HRESULT GetConnectionObject(IUnknown** connection) = 0;
};
KX_INTERFACE_ID(ICommunicationService, "431D05C1-3DA3-4252-ADC4-2F1A3345AD62");

// The connection object's view of the link on which communication streams are opened.
struct IPhoneConnection : IDispatch {
    virtual HRESULT GetLinkObject(IUnknown** link) = 0;
};
KX_INTERFACE_ID(IPhoneConnection, "DB28F506-36DB-4998-9CB8-06E7C45CBA44");

// The connection object's outgoing events (a dispatch interface): 2, 3 "initialised", 4.
inline constexpr IID DIID__IConnectionEvents = platform::make_guid("5CC7C922-F7E0-4744-894B-B08F702DF827");
constexpr DISPID DISPID_CONNECTION_EVENT2 = 2;
constexpr DISPID DISPID_CONNECTION_INITIALIZED = 3;
constexpr DISPID DISPID_CONNECTION_EVENT4 = 4;

// Identifiers of the phone services that the items ask the host for; their interfaces come with them.
KX_DEFINE_GUID(SID_PhoneVersionService, "903D478B-71E6-4474-97AF-BBA1B751F0D8");
KX_DEFINE_GUID(SID_PhoneFileSystemService, "57A0048A-3E4B-496D-954A-EAFD33F4F8FE");
