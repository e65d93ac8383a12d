// A connection-point container with two outgoing dispatch interfaces, and a recording sink,
// shared by the connection-point and event-sink tests.
#pragma once

#include <functional>
#include <vector>

#include "platform/atlconnection.h"

// Adds nothing to IDispatch: events arrive through Invoke by id, and the interface needs only an
// IID of its own to name its connection point.
struct ITestEvents : IDispatch {};
KX_INTERFACE_ID(ITestEvents, "6E0B1C7A-3B64-4C34-9B1E-0A3E5D7C2F01");
struct IOtherEvents : IDispatch {};
KX_INTERFACE_ID(IOtherEvents, "6E0B1C7A-3B64-4C34-9B1E-0A3E5D7C2F02");

namespace atltest {

// Counts live CTestSource objects, so that a test can see whether a source was destroyed;
// g_sinksAlive does the same for recording sinks.
inline int g_sourcesAlive = 0;

// Fires its events the way the items' progress proxy does: the number of slots read once,
// each sink taken under the object's lock, called outside it.
template <class T>
class CProxyTestEvents : public IConnectionPointImpl<T, &IID_ITestEvents> {
public:
    // Sinks see these numbers as the DISPID in Invoke, so sink maps and recorded calls must use
    // the same ones.
    static constexpr DISPID kPing = 1;
    static constexpr DISPID kProgress = 2;

    // Returns the HRESULT of the last sink called, or S_OK if there was none. A sink that fails
    // does not keep the later ones from being called.
    HRESULT Fire_Progress(BSTR text, LONG done, LONG total)
    {
        HRESULT hr = S_OK;
        T* pThis = static_cast<T*>(this);
        // Because the size is read once, a sink that connects in a new slot during the loop is not
        // called in this round.
        const int cConnections = this->m_vec.GetSize();
        for (int iConnection = 0; iConnection < cConnections; ++iConnection) {
            pThis->Lock();
            // The reference is taken under the lock, so the sink stays alive even if another
            // thread disconnects it before the call. Calling outside the lock lets a handler work
            // with the source without the lock being held.
            CComPtr<IUnknown> punkConnection = this->m_vec.GetAt(iConnection);
            pThis->Unlock();
            // No QueryInterface is made here: the cast is valid only because a slot holds the
            // sink's event interface, which derives from IDispatch.
            auto* pConnection = static_cast<IDispatch*>(punkConnection.p);
            if (!pConnection)
                continue;
            VARIANT args[3];
            for (VARIANT& arg : args)
                VariantInit(&arg);
            // Arguments go in reverse order: for a text with done 4 and total 9, args[0] is 9,
            // args[1] is 4 and args[2] is the text.
            args[2].vt = VT_BSTR;
            // The sink gets a copy of the text made for this call, which VariantClear frees after
            // it.
            args[2].bstrVal = SysAllocString(text);
            args[1].vt = VT_I4;
            args[1].lVal = done;
            args[0].vt = VT_I4;
            args[0].lVal = total;
            DISPPARAMS params{args, nullptr, 3, 0};
            hr = pConnection->Invoke(kProgress, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                                     nullptr, nullptr);
            for (VARIANT& arg : args)
                VariantClear(&arg);
        }
        return hr;
    }
    HRESULT Fire_Ping()
    {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        return this->InvokeSinks(kPing, none);
    }
};

// The multi-threaded root supplies the Lock and Unlock that the proxy calls. Each outgoing
// interface needs both a connection-point base and an entry in the map, by which it is found.
class CTestSource : public CComObjectRootEx<CComMultiThreadModel>,
                    public IConnectionPointContainerImpl<CTestSource>,
                    public CProxyTestEvents<CTestSource>,
                    public IConnectionPointImpl<CTestSource, &IID_IOtherEvents> {
public:
    CTestSource() { ++g_sourcesAlive; }
    ~CTestSource() { --g_sourcesAlive; }

    BEGIN_COM_MAP(CTestSource)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CTestSource)
        CONNECTION_POINT_ENTRY(IID_ITestEvents)
        CONNECTION_POINT_ENTRY(IID_IOtherEvents)
    END_CONNECTION_POINT_MAP()

    static CComPtr<CComObject<CTestSource>> Create()
    {
        // CreateInstance gives an object without a reference; the CComPtr made on return takes the
        // first one.
        CComObject<CTestSource>* source = nullptr;
        CComObject<CTestSource>::CreateInstance(&source);
        return source;
    }
    CComPtr<IConnectionPoint> FindPoint(REFIID riid)
    {
        // The HRESULT is dropped, so an interface without a point shows as an empty pointer.
        CComPtr<IConnectionPoint> point;
        FindConnectionPoint(riid, &point);
        return point;
    }
};

inline int g_sinksAlive = 0;

// Records every call; answers with `result`, after running `onEvent`.
class CRecordingSink : public CComObjectRootEx<CComMultiThreadModel>, public ITestEvents {
public:
    CRecordingSink() { ++g_sinksAlive; }
    ~CRecordingSink() { --g_sinksAlive; }

    BEGIN_COM_MAP(CRecordingSink)
        COM_INTERFACE_ENTRY(ITestEvents)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    static CComPtr<CComObject<CRecordingSink>> Create(HRESULT result = S_OK)
    {
        CComObject<CRecordingSink>* sink = nullptr;
        CComObject<CRecordingSink>::CreateInstance(&sink);
        sink->result = result;
        return sink;
    }

    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override
    {
        calls.push_back(id);
        // CComVariant makes copies, which outlive the caller's arguments. Only the latest call's
        // arguments are kept, while calls grows. A DISPPARAMS is needed even for an event without
        // arguments.
        args.assign(params->rgvarg, params->rgvarg + params->cArgs);
        // Runs after the recording, so the callback can already see this call, and while the
        // source is still firing.
        if (onEvent)
            onEvent();
        return result;
    }

    std::vector<DISPID> calls;
    std::vector<CComVariant> args;  // as they arrived: last argument first
    HRESULT result = S_OK;
    std::function<void()> onEvent;
};

}  // namespace atltest
