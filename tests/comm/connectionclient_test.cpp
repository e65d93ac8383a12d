#include <gtest/gtest.h>

#include "comm/streamerror.h"
#include "comm_test_support.h"
#include "framework/productapifeature.h"
#include "host/diagnostic_log.h"
#include "platform/atlconnection.h"
#include "platform/clock.h"

// A data item as far as its connection client goes; it counts what reaches its hooks.
class CConnectionTestItem : public CProductApiFeature<CConnectionTestItem> {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_ISetSubsystemAccess)
            return E_NOINTERFACE;
        *ppv = static_cast<ISetSubsystemAccess*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    int initialized = 0;
    int dropped = 0;
    int event2 = 0;
    int event4 = 0;

protected:
    void OnConnectionInitializedHook(IUnknown* link) override { initialized += link != nullptr; }
    void OnDefaultStreamReleased() override { ++dropped; }
    void OnConnectionEvent2() override { ++event2; }
    void OnConnectionEvent4() override { ++event4; }
};

namespace {

using comm_test::CFakeLink;
using comm_test::CStackObject;
using comm_test::FakeLibrary;

// Dispatch methods the host's dual interfaces carry first; the module never calls them.
template <class Interface>
class CDualStub : public CStackObject<Interface> {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDispatch && riid != platform::uuid_of<Interface>())
            return E_NOINTERFACE;
        *ppv = static_cast<Interface*>(this);
        this->AddRef();
        return S_OK;
    }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
};

// The host's connection object: raises _IConnectionEvents and gives the link object.
template <class T>
class CEventSource : public CComObjectRootEx<CComMultiThreadModel>,
                     public IConnectionPointContainerImpl<T>,
                     public IConnectionPointImpl<T, &DIID__IConnectionEvents> {
public:
    HRESULT Fire(DISPID id)
    {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        return this->InvokeSinks(id, none);
    }
    int Sinks()
    {
        CComPtr<IEnumConnections> connections;
        this->GetConnectionPoint()->EnumConnections(&connections);
        int count = 0;
        CONNECTDATA data{};
        while (connections->Next(1, &data, nullptr) == S_OK) {
            data.pUnk->Release();
            ++count;
        }
        return count;
    }
    ULONG References()
    {
        static_cast<T*>(this)->GetUnknown()->AddRef();
        return static_cast<T*>(this)->GetUnknown()->Release();
    }
};

class CFakeConnection : public CEventSource<CFakeConnection>, public IPhoneConnection {
public:
    BEGIN_COM_MAP(CFakeConnection)
        COM_INTERFACE_ENTRY(IPhoneConnection)
        COM_INTERFACE_ENTRY2(IDispatch, IPhoneConnection)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(CFakeConnection)
        CONNECTION_POINT_ENTRY(DIID__IConnectionEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT GetLinkObject(IUnknown** result) override
    {
        ++linkRequests;
        if (FAILED(linkResult))
            return linkResult;
        *result = link;
        if (link)
            link->AddRef();
        return S_OK;
    }

    IUnknown* link = nullptr;
    HRESULT linkResult = S_OK;
    int linkRequests = 0;
};

class CConnectionWithoutPhone : public CEventSource<CConnectionWithoutPhone> {
public:
    BEGIN_COM_MAP(CConnectionWithoutPhone)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(CConnectionWithoutPhone)
        CONNECTION_POINT_ENTRY(DIID__IConnectionEvents)
    END_CONNECTION_POINT_MAP()
};

template <class T>
CComPtr<CComObject<T>> Create()
{
    CComObject<T>* object = nullptr;
    CComObject<T>::CreateInstance(&object);
    return object;
}

class CFakeCommunicationService : public CDualStub<ICommunicationService> {
public:
    HRESULT GetConnectionObject(IUnknown** result) override
    {
        ++requests;
        if (FAILED(failure))
            return failure;
        return connection.CopyTo(result);
    }
    CComPtr<IUnknown> connection;
    HRESULT failure = S_OK;
    int requests = 0;
};

class CFakeProductApiService : public CDualStub<IProductApiService> {
public:
    HRESULT GetHostVersion(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetLogObject(IUnknown** result) override { return log.CopyTo(result); }
    CComPtr<IUnknown> log;
};

class CFakeAccess : public CStackObject<ISubsystemAccess> {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_ISubsystemAccess)
            return E_NOINTERFACE;
        *ppv = static_cast<ISubsystemAccess*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT GetSubsystem(const GUID* serviceId, IUnknown** service) override
    {
        *service = nullptr;
        if (*serviceId == IID_IProductApiService)
            return productApi.QueryInterface(IID_IUnknown, reinterpret_cast<void**>(service));
        if (*serviceId != IID_ICommunicationService)
            return E_NOINTERFACE;
        ++communicationRequests;
        if (FAILED(communicationFailure))
            return communicationFailure;
        return communication.QueryInterface(IID_IUnknown, reinterpret_cast<void**>(service));
    }

    CFakeProductApiService productApi;
    CFakeCommunicationService communication;
    HRESULT communicationFailure = S_OK;
    int communicationRequests = 0;
};

class ConnectionClient : public ::testing::Test {
protected:
    ConnectionClient() : library("link_v5", u"ostrel_link.dll") {}

    void SetUp() override
    {
        platform::test::ResetRegistry();
        comm_test::UseLinkLibrary("link_v5");
        SetErrorInfo(0, nullptr);
        hostLog = host::RecordingLog::Create();
        access.productApi.log = hostLog->GetUnknown();
        connection = Create<CFakeConnection>();
        connection->link = link.Identity();
        access.communication.connection = connection->GetUnknown();
        item = std::make_unique<CConnectionTestItem>();
        item->SetSubsystemAccess(&access);
    }
    void TearDown() override
    {
        item->ReleaseAllStreams();
        item.reset();
        platform::test::ResetRegistry();
    }
    bool Traced(const std::string& name)
    {
        for (const auto& record : hostLog->Records())
            if (record.method == host::LoggedRecord::Scope && record.text == name)
                return true;
        return false;
    }

    platform::ScopedVirtualClock clock;
    FakeLibrary library;
    CFakeLink link;
    CFakeAccess access;
    CComPtr<CComObject<host::RecordingLog>> hostLog;
    CComPtr<CComObject<CFakeConnection>> connection;
    std::unique_ptr<CConnectionTestItem> item;
};

TEST_F(ConnectionClient, TheDefaultStreamOpensOnceOnTheLinkUnderTheItemsName)
{
    Qel::Communication::CStream* first = item->GetDefaultStream();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(item->GetDefaultStream(), first);
    ASSERT_EQ(library->registrations.size(), 1u);
    EXPECT_EQ(library->registrations[0].object, link.Identity());
    EXPECT_EQ(library->registrations[0].name, u"class CConnectionTestItem");
    EXPECT_EQ(access.communicationRequests, 1);
    EXPECT_EQ(connection->linkRequests, 1);
    EXPECT_EQ(connection->Sinks(), 1);
    EXPECT_TRUE(Traced("CConnectionClientImpl<class CConnectionTestItem>::InitDefaultStream"));
}

// The default stream receives into room for the largest frame a PhoNet length field states:
// a 1024-byte buffer cut every longer reply, a calendar entry's of 1,300 bytes among them.
TEST_F(ConnectionClient, TheDefaultStreamTakesTheLargestFrameAServerMaySend)
{
    Qel::Communication::CStream* stream = item->GetDefaultStream();
    ASSERT_NE(stream, nullptr);
    for (const std::size_t size : {std::size_t{1300}, std::size_t{Qel::Communication::PhoNet::MaxFrameSize}}) {
        std::vector<BYTE> frame(size);
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<BYTE>(i * 7);
        frame[4] = static_cast<BYTE>((size - 6) >> 8);
        frame[5] = static_cast<BYTE>(size - 6);
        library->Deliver(frame);
        Qel::Communication::CMessage received(Qel::Communication::MessageType::Raw, nullptr);
        ASSERT_EQ(stream->Wait(received), Qel::Communication::StreamError::Success);
        EXPECT_EQ(*received.GetData(), frame) << size;
    }
}

TEST_F(ConnectionClient, EventThreeRenewsTheDefaultStream)
{
    item->GetDefaultStream();
    EXPECT_EQ(connection->Fire(DISPID_CONNECTION_INITIALIZED), S_OK);
    EXPECT_TRUE(library->registrations.empty());
    EXPECT_EQ(library->Count("OLKUnregister"), 1u);
    EXPECT_EQ(item->dropped, 1);
    EXPECT_EQ(item->initialized, 1);  // the hook had the link object
    EXPECT_TRUE(Traced("CConnectionClientImpl<class CConnectionTestItem>::OnConnectionInitialized"));

    ASSERT_NE(item->GetDefaultStream(), nullptr);
    EXPECT_EQ(library->Count("OLKRegister"), 2u);
    EXPECT_EQ(library->registrations.size(), 1u);
    EXPECT_EQ(access.communicationRequests, 1);  // the connection object is kept
    EXPECT_EQ(connection->Sinks(), 1);
}

TEST_F(ConnectionClient, EventsTwoAndFourAndUnknownIdsChangeNothing)
{
    Qel::Communication::CStream* stream = item->GetDefaultStream();
    library->calls.clear();
    for (DISPID id : {DISPID_CONNECTION_EVENT2, DISPID_CONNECTION_EVENT4, DISPID{1}, DISPID{5}})
        EXPECT_EQ(connection->Fire(id), S_OK) << id;
    EXPECT_EQ(item->event2, 1);
    EXPECT_EQ(item->event4, 1);
    EXPECT_EQ(item->dropped, 0);
    EXPECT_TRUE(library->calls.empty());
    EXPECT_EQ(item->GetDefaultStream(), stream);
}

TEST_F(ConnectionClient, EventThreeWithoutPhoneConnectionLeavesNoStreamAndAnswersNormally)
{
    auto withoutPhone = Create<CConnectionWithoutPhone>();
    access.communication.connection = withoutPhone->GetUnknown();
    item->GetConnectionObject();
    ASSERT_EQ(withoutPhone->Sinks(), 1);

    EXPECT_EQ(withoutPhone->Fire(DISPID_CONNECTION_INITIALIZED), S_OK);
    EXPECT_EQ(item->initialized, 0);
    EXPECT_TRUE(library->calls.empty());
    EXPECT_EQ(comm_test::TakeErrorDescription(), "Framework error: The connection object gives no phone connection (IPhoneConnection)");

    try {
        item->GetDefaultStream();
        FAIL() << "a stream without a phone connection";
    } catch (const Qel::CQueryInterfaceException& e) {
        EXPECT_EQ(e.GetHResult(), FrameworkError::NoPhoneConnection);
        EXPECT_EQ(e.GetIid(), IID_IPhoneConnection);
    }
    item->ReleaseAllStreams();
    EXPECT_EQ(withoutPhone->Sinks(), 0);
}

TEST_F(ConnectionClient, ReleaseAllStreamsLeavesTheConnection)
{
    const ULONG referencesBefore = connection->References();
    item->GetDefaultStream();
    item->ReleaseAllStreams();
    EXPECT_TRUE(library->registrations.empty());
    EXPECT_EQ(connection->Sinks(), 0);
    EXPECT_EQ(connection->References(), referencesBefore);
    EXPECT_EQ(link.References(), 0u);
    EXPECT_EQ(connection->Fire(DISPID_CONNECTION_INITIALIZED), S_OK);
    EXPECT_EQ(item->initialized, 0);
    EXPECT_TRUE(Traced("CConnectionClientImpl<class CConnectionTestItem>::ReleaseAllStreams"));

    // The next use finds the connection again.
    ASSERT_NE(item->GetDefaultStream(), nullptr);
    EXPECT_EQ(access.communicationRequests, 2);
    EXPECT_EQ(connection->Sinks(), 1);
}

TEST_F(ConnectionClient, ReleaseAllStreamsOfAnItemThatNeverConnectedTouchesNothing)
{
    item->ReleaseAllStreams();
    EXPECT_EQ(access.communicationRequests, 0);
    EXPECT_TRUE(library->calls.empty());
    EXPECT_EQ(connection->Sinks(), 0);

    CConnectionTestItem withoutAccess;
    withoutAccess.ReleaseAllStreams();
}

TEST_F(ConnectionClient, FailuresOnTheWayToTheLinkAreThrownWithTheHostsCode)
{
    struct Case {
        const char* name;
        std::function<void(CFakeAccess&, CFakeConnection&)> arrange;
        HRESULT expected;
    };
    const Case cases[] = {
        {"no communication service", [](CFakeAccess& a, CFakeConnection&) { a.communicationFailure = E_NOINTERFACE; }, E_NOINTERFACE},
        {"no connection object", [](CFakeAccess& a, CFakeConnection&) { a.communication.failure = E_ACCESSDENIED; }, E_ACCESSDENIED},
        {"a null connection object", [](CFakeAccess& a, CFakeConnection&) { a.communication.connection = nullptr; }, E_POINTER},
        {"no link object", [](CFakeAccess&, CFakeConnection& c) { c.linkResult = E_UNEXPECTED; }, E_UNEXPECTED},
        {"a null link object", [](CFakeAccess&, CFakeConnection& c) { c.link = nullptr; }, E_POINTER},
        {"no communication library", [](CFakeAccess&, CFakeConnection&) { comm_test::UseLinkLibrary("missing"); },
         Qel::Communication::StreamError::LibraryNotLoaded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        comm_test::UseLinkLibrary("link_v5");
        CFakeAccess caseAccess;
        auto caseConnection = Create<CFakeConnection>();
        caseConnection->link = link.Identity();
        caseAccess.communication.connection = caseConnection->GetUnknown();
        c.arrange(caseAccess, *caseConnection);
        CConnectionTestItem caseItem;
        caseItem.SetSubsystemAccess(&caseAccess);
        try {
            caseItem.GetDefaultStream();
            ADD_FAILURE() << "a stream";
        } catch (const Qel::CHrException& e) {
            EXPECT_EQ(e.GetHResult(), c.expected);
        }
        caseItem.ReleaseAllStreams();
        EXPECT_EQ(caseConnection->Sinks(), 0);
        EXPECT_TRUE(library->registrations.empty());
    }
}

TEST_F(ConnectionClient, WithoutSubsystemAccess)
{
    CConnectionTestItem unset;
    try {
        unset.GetDefaultStream();
        FAIL() << "a stream without access";
    } catch (const Qel::CHrException& e) {
        EXPECT_EQ(e.GetHResult(), FrameworkError::NoSubsystemAccess);
    }
}

}  // namespace
