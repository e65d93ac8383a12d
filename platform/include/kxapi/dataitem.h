// The interface of every data item, and its outgoing progress event.
#pragma once

#include "platform/dispatch.h"
#include "platform/storage.h"

struct IDataItemComponent : IUnknown {
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT get_Version(BSTR* version) = 0;
    virtual HRESULT put_Version(BSTR version) = 0;
    // `flags` is passed on to the item unchanged; `abortEvent` is the host's event, duplicated for the call.
    virtual HRESULT Backup(IStorage* storage, BSTR streamOrStorageName, LONG flags, HANDLE abortEvent) = 0;
    virtual HRESULT Restore(IStorage* storage, BSTR streamOrStorageName, LONG flags, HANDLE abortEvent) = 0;
    // Nonzero when the abort event is signalled (or none is held).
    virtual BOOL IsAborted() = 0;
};
KX_INTERFACE_ID(IDataItemComponent, "A610078E-1D9A-4BA5-924B-ADD52D4DC046");

// The items' outgoing events, a dispatch interface: Progress(text, done, total) with id 2.
inline constexpr IID DIID_IProductDataHandlerComponentEvents = platform::make_guid("183F47D2-FF28-4441-932E-D3A3ABC72046");
constexpr DISPID DISPID_PROGRESS = 2;
