// The link object that the host's connection hands out, and the interfaces on it through
// which communication streams register with the communication library.
#pragma once

#include "platform/dispatch.h"

// Our own link interface: one PhoNet frame at a time to and from the phone. The
// communication library reaches the phone only through it.
struct IPhoneLink : IUnknown {
    virtual HRESULT SendFrame(const BYTE* frame, DWORD size) = 0;
    // The next frame from the phone, waiting at most timeoutMs on the platform clock.
    // S_FALSE with *size 0 on time-out; a frame longer than `capacity` is cut to it and
    // *size tells its full length.
    virtual HRESULT ReceiveFrame(DWORD timeoutMs, BYTE* buffer, DWORD capacity, DWORD* size) = 0;
};
KX_INTERFACE_ID(IPhoneLink, "5B7E2C1A-94D3-4F8B-A6E0-3C9D1F2B7A45");

// A link that registers through "ostrel_core.dll": its seventh method after IUnknown gives
// the object to register (it offers IPhoneLink).
struct ICoreStreamConnection : IDispatch {
    virtual HRESULT GetLinkName(BSTR* name) = 0;
    virtual HRESULT IsConnected(VARIANT_BOOL* connected) = 0;
    virtual HRESULT GetCoreConnection(IUnknown** coreConnection) = 0;
};
KX_INTERFACE_ID(ICoreStreamConnection, "7A451F58-1992-481A-97D1-301D5CF5F3CD");

// A link that registers itself with "ostrel_core.dll" (it offers IPhoneLink).
struct IReservedStreamConnection : IUnknown {
    virtual HRESULT GetReservationKey(DWORD* key) = 0;
};
KX_INTERFACE_ID(IReservedStreamConnection, "9D043A81-4467-4DFB-B3DF-6F98C985E9F0");

// The link as the hand-built message layer asks for it; streams open on it as on the link.
struct IKvtConnection : IUnknown {
    virtual HRESULT GetLink(IUnknown** link) = 0;
};
KX_INTERFACE_ID(IKvtConnection, "135EA855-61C3-4D49-986F-43B82F9EC32D");
