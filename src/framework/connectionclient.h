// The connection client of every data item: finds the host's connection object through the
// subsystem access on first need, listens to its events, hands out the link object on which
// communication streams open, and owns the item's default stream. When the host reports
// the connection as initialised, the default stream is dropped and the next use opens a
// new one on the current link.
#pragma once

#include <memory>
#include <string>

#include "base/exceptions.h"
#include "base/log.h"
#include "base/typename.h"
#include "comm/stream.h"
#include "kxapi/subsystem.h"
#include "platform/atlevent.h"
#include "platform/codepage.h"

// The connection object of the communication service behind `access`. A failure is thrown
// with the host's HRESULT.
CComPtr<IUnknown> FindConnectionObject(ISubsystemAccess* access, IDLogInterface* log);
// The link object of the connection object; 0x840E0006 (as Qel::CQueryInterfaceException)
// when it gives no IPhoneConnection.
CComPtr<IUnknown> FindLinkObject(IUnknown* connectionObject, IDLogInterface* log);

// The sink of the connection object's events for one client: 3 is "initialised", 2 and 4
// go to the client's hooks; any other id is answered and does nothing.
template <class Client>
class CConnectionEvents : public IDispEventSimpleImpl<1, CConnectionEvents<Client>, &DIID__IConnectionEvents> {
public:
    explicit CConnectionEvents(Client& client) noexcept : m_client(client) {}

    BEGIN_SINK_MAP(CConnectionEvents)
        SINK_ENTRY_EX(1, DIID__IConnectionEvents, DISPID_CONNECTION_EVENT2, &CConnectionEvents::OnConnectionEvent2)
        SINK_ENTRY_EX(1, DIID__IConnectionEvents, DISPID_CONNECTION_INITIALIZED, &CConnectionEvents::OnConnectionInitialized)
        SINK_ENTRY_EX(1, DIID__IConnectionEvents, DISPID_CONNECTION_EVENT4, &CConnectionEvents::OnConnectionEvent4)
    END_SINK_MAP()

    // Subscribes to the connection object's events (null: nothing); the result is not reported.
    void AdviseConnection(IUnknown* connection)
    {
        if (connection)
            this->DispEventAdvise(connection);
    }
    void UnadviseConnection() { this->DispEventUnadvise(); }

    void OnConnectionEvent2() { m_client.OnConnectionEvent2(); }
    void OnConnectionInitialized() { m_client.OnConnectionInitialized(); }
    void OnConnectionEvent4() { m_client.OnConnectionEvent4(); }

private:
    Client& m_client;
};

// X provides GetSubsystemAccess() and GetLog() (through CProductApiFeature<X>).
template <class X>
class CConnectionClientImpl {
public:
    CConnectionClientImpl() : m_events(*this), m_streamName(platform::to_wide(TypeNameOf<X>())) {}
    CConnectionClientImpl(const CConnectionClientImpl&) = delete;
    CConnectionClientImpl& operator=(const CConnectionClientImpl&) = delete;
    // The stream and the subscription go with the object; the item's final release has
    // already given them back through ReleaseAllStreams, while its log still lives.
    virtual ~CConnectionClientImpl() = default;

    CComPtr<IUnknown> GetConnectionObject()
    {
        if (!m_pConnectionObject) {
            m_pConnectionObject = FindConnectionObject(Self().GetSubsystemAccess(), Self().GetLog());
            m_events.AdviseConnection(m_pConnectionObject);
        }
        return m_pConnectionObject;
    }

    // The link object, on which communication streams open.
    CComPtr<IUnknown> GetConnection() { return FindLinkObject(GetConnectionObject(), Self().GetLog()); }

    // Opened on first use; never null (a failure is thrown).
    Qel::Communication::CStream* GetDefaultStream()
    {
        if (!m_pDefaultStream)
            InitDefaultStream();
        return m_pDefaultStream.get();
    }

    void ReleaseDefaultStream()
    {
        m_pDefaultStream.reset();
        OnDefaultStreamReleased();
    }

    // Drops the default stream and leaves the connection object. Run when the item object
    // is finally released.
    void ReleaseAllStreams() noexcept
    {
        try {
            CScopeTracer trace(ScopeName("ReleaseAllStreams"), Self().GetLog());
            ReleaseDefaultStream();
            if (m_pConnectionObject) {
                m_events.UnadviseConnection();
                m_pConnectionObject.Release();
            }
        } catch (...) {
        }
    }

    // Event 3: the next use of the default stream opens a new one on the current link.
    // A failure is reported as error information and logged, and the event answered.
    void OnConnectionInitialized()
    {
        IDLogInterface* log = Self().GetLog();
        CScopeTracer trace(ScopeName("OnConnectionInitialized"), log);
        GuardedCall(log, [&] {
            ReleaseDefaultStream();
            OnConnectionInitializedHook(GetConnection());
            return S_OK;
        });
    }

protected:
    // Hooks for the items; none of the system's items uses them.
    virtual void OnConnectionInitializedHook(IUnknown* /*link*/) {}
    virtual void OnDefaultStreamReleased() {}
    virtual void OnConnectionEvent2() {}
    virtual void OnConnectionEvent4() {}

private:
    friend class CConnectionEvents<CConnectionClientImpl>;

    void InitDefaultStream()
    {
        IDLogInterface* log = Self().GetLog();
        CScopeTracer trace(ScopeName("InitDefaultStream"), log);
        const CComPtr<IUnknown> link = GetConnection();
        // Room for any reply a server may send: a 1024-byte heap cut every longer one.
        m_pDefaultStream = std::make_unique<Qel::Communication::CStream>(link, m_streamName.c_str(),
                                                                         Qel::Communication::PhoNet::MaxFrameSize, log, 1);
    }

    X& Self() { return static_cast<X&>(*this); }
    static std::string ScopeName(const char* method)
    {
        return ReadableTemplateName(typeid(CConnectionClientImpl)) + "::" + method;
    }

    CConnectionEvents<CConnectionClientImpl> m_events;
    std::unique_ptr<Qel::Communication::CStream> m_pDefaultStream;
    std::u16string m_streamName;  // the item class's readable name, "class CT9Dictionary"
    CComPtr<IUnknown> m_pConnectionObject;
};
