// The items' outgoing progress event: every item is a connection-point container with one
// connection point for IProductDataHandlerComponentEvents, and tells the host's sinks how
// far a long Backup or Restore has come.
#pragma once

#include "kxapi/dataitem.h"
#include "platform/atlconnection.h"
#include "platform/variant.h"

template <class X>
class CProxy_IProductDataHandlerComponentEvents
    : public IConnectionPointImpl<X, &DIID_IProductDataHandlerComponentEvents> {
public:
    // Calls Progress(text, done, total) on every sink advised when the call begins. The lock
    // is held only while a sink is taken, so a sink may advise or unadvise from the event;
    // a failing sink does not stop the others. Gives the HRESULT of the last sink called,
    // S_OK when there is none.
    HRESULT Fire_Progress(BSTR text, LONG done, LONG total)
    {
        HRESULT hr = S_OK;
        X* pThis = static_cast<X*>(this);
        pThis->Lock();
        const int cConnections = this->m_vec.GetSize();
        pThis->Unlock();
        for (int iConnection = 0; iConnection < cConnections; ++iConnection) {
            pThis->Lock();
            CComPtr<IUnknown> punkConnection = this->m_vec.GetAt(iConnection);
            pThis->Unlock();
            if (!punkConnection)
                continue;
            // Fresh arguments for every sink, so that none sees what an earlier one did to them.
            ProgressArguments args(text, done, total);
            if (!args.complete()) {
                hr = E_OUTOFMEMORY;
                continue;
            }
            DISPPARAMS params{args.values, nullptr, 3, 0};
            // Every sink was advised for the dispatch interface, so it is an IDispatch.
            hr = static_cast<IDispatch*>(punkConnection.p)
                     ->Invoke(DISPID_PROGRESS, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                              nullptr, nullptr);
        }
        return hr;
    }

private:
    // The event's arguments, last first as dispatch calls take them: total, done, text.
    struct ProgressArguments {
        ProgressArguments(BSTR text, LONG done, LONG total) : values{total, done, CComVariant()}
        {
            values[2].vt = VT_BSTR;
            if (text) {
                values[2].bstrVal = SysAllocStringLen(text, SysStringLen(text));
                copied = values[2].bstrVal != nullptr;
            }
        }
        bool complete() const { return copied; }

        CComVariant values[3];
        bool copied = true;
    };
    static_assert(sizeof(CComVariant) == sizeof(VARIANT), "DISPPARAMS takes the CComVariant array as VARIANTs");
};
