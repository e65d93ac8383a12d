#include <gtest/gtest.h>

#include "event_source.h"

namespace {

using atltest::CRecordingSink;
using atltest::CTestSource;

class AtlConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        source = CTestSource::Create();
        point = source->FindPoint(IID_ITestEvents);
        ASSERT_TRUE(point);
    }
    DWORD Advise(IUnknown* sink)
    {
        DWORD cookie = 0;
        EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
        return cookie;
    }

    CComPtr<CComObject<CTestSource>> source;
    CComPtr<IConnectionPoint> point;
};

TEST_F(AtlConnection, FindsItsConnectionPointsByInterface)
{
    IID iid{};
    EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, IID_ITestEvents);
    CComPtr<IConnectionPoint> other = source->FindPoint(IID_IOtherEvents);
    ASSERT_TRUE(other);
    EXPECT_NE(other.p, point.p);

    IConnectionPoint* none = reinterpret_cast<IConnectionPoint*>(1);
    EXPECT_EQ(source->FindConnectionPoint(IID_IDispatch, &none), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(source->FindConnectionPoint(IID_ITestEvents, nullptr), E_POINTER);

    CComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(source->EnumConnectionPoints(&points), S_OK);
    IConnectionPoint* listed[3] = {};
    ULONG fetched = 0;
    EXPECT_EQ(points->Next(3, listed, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(listed[0], point.p);
    EXPECT_EQ(listed[1], other.p);
    listed[0]->Release();
    listed[1]->Release();
}

// A connection point is an object of its own that keeps its container alive.
TEST_F(AtlConnection, PointHasItsOwnIdentityAndHoldsItsContainer)
{
    CComPtr<IUnknown> pointIdentity;
    ASSERT_EQ(point->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pointIdentity)), S_OK);
    EXPECT_EQ(static_cast<void*>(pointIdentity.p), static_cast<void*>(point.p));
    void* p = nullptr;
    EXPECT_EQ(point->QueryInterface(IID_IConnectionPointContainer, &p), E_NOINTERFACE);

    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(point->GetConnectionPointContainer(&container), S_OK);
    EXPECT_TRUE(source.IsEqualObject(container));
    container.Release();
    pointIdentity.Release();

    source.Release();
    EXPECT_EQ(atltest::g_sourcesAlive, 1);
    point.Release();
    EXPECT_EQ(atltest::g_sourcesAlive, 0);
}

TEST_F(AtlConnection, FiringWithoutSinksCallsNothing)
{
    EXPECT_EQ(source->Fire_Progress(CComBSTR(u"step"), 1, 2), S_OK);
    EXPECT_EQ(source->Fire_Ping(), S_OK);
}

TEST_F(AtlConnection, AdviseChecksTheSinkAndItsCookie)
{
    class CNotASink : public CComObjectRootEx<CComSingleThreadModel>, public IDispatch {
    public:
        BEGIN_COM_MAP(CNotASink)
            COM_INTERFACE_ENTRY(IDispatch)
        END_COM_MAP()
        HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
        HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
        HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
        HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return S_OK; }
    };
    CComObject<CNotASink>* object = nullptr;
    ASSERT_EQ(CComObject<CNotASink>::CreateInstance(&object), S_OK);
    CComPtr<IDispatch> notASink(object);
    DWORD cookie = 77;
    EXPECT_EQ(point->Advise(notASink, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);
    auto sink = CRecordingSink::Create();
    EXPECT_EQ(point->Advise(sink, nullptr), E_POINTER);
}

TEST_F(AtlConnection, EverySinkIsCalledAndTheLastResultCounts)
{
    auto failing = CRecordingSink::Create(E_FAIL);
    auto working = CRecordingSink::Create(S_OK);
    DWORD first = Advise(failing);
    DWORD second = Advise(working);
    EXPECT_NE(first, second);

    EXPECT_EQ(source->Fire_Progress(CComBSTR(u"Reading"), 3, 10), S_OK);
    for (auto* sink : {failing.p, working.p}) {
        ASSERT_EQ(sink->calls, std::vector<DISPID>{2});
        ASSERT_EQ(sink->args.size(), 3u);  // last argument first
        EXPECT_EQ(sink->args[0].lVal, 10);
        EXPECT_EQ(sink->args[1].lVal, 3);
        EXPECT_EQ(platform::view(sink->args[2].bstrVal), u"Reading");
    }

    failing->result = S_OK;
    working->result = E_ABORT;
    EXPECT_EQ(source->Fire_Ping(), E_ABORT);
    EXPECT_EQ(working->calls, (std::vector<DISPID>{2, 1}));
}

TEST_F(AtlConnection, SinkMayUnadviseItselfDuringTheEvent)
{
    auto leaving = CRecordingSink::Create();
    auto staying = CRecordingSink::Create();
    DWORD cookie = Advise(leaving);
    Advise(staying);
    leaving->onEvent = [&] { EXPECT_EQ(point->Unadvise(cookie), S_OK); };
    leaving.Release();  // the connection point holds the only reference now

    EXPECT_EQ(atltest::g_sinksAlive, 2);
    EXPECT_EQ(source->Fire_Progress(CComBSTR(u"x"), 1, 1), S_OK);
    EXPECT_EQ(atltest::g_sinksAlive, 1);  // gone once the event let go of it
    EXPECT_EQ(source->Fire_Ping(), S_OK);
    EXPECT_EQ(staying->calls, (std::vector<DISPID>{2, 1}));
}

TEST_F(AtlConnection, SinkAdvisedDuringTheEventWaitsForTheNext)
{
    auto first = CRecordingSink::Create();
    auto late = CRecordingSink::Create();
    DWORD firstCookie = Advise(first);
    first->onEvent = [&] {
        point->Unadvise(firstCookie);  // its slot stays empty ...
        Advise(late);                  // ... and the newcomer goes after the slots counted
    };
    EXPECT_EQ(source->Fire_Ping(), S_OK);
    EXPECT_TRUE(late->calls.empty());
    EXPECT_EQ(source->Fire_Ping(), S_OK);
    EXPECT_EQ(late->calls, std::vector<DISPID>{1});
    EXPECT_EQ(first->calls, std::vector<DISPID>{1});
}

TEST_F(AtlConnection, UnadviseRefusesCookiesItDidNotGive)
{
    auto sink = CRecordingSink::Create();
    DWORD cookie = Advise(sink);
    EXPECT_EQ(point->Unadvise(0), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(cookie + 1), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(source->FindPoint(IID_IOtherEvents)->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);

    // A cookie is never given again, so a stale Unadvise cannot drop a newer sink.
    DWORD next = Advise(sink);
    EXPECT_NE(next, cookie);
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(source->Fire_Ping(), S_OK);
    EXPECT_EQ(sink->calls, std::vector<DISPID>{1});
}

TEST_F(AtlConnection, EnumeratesTheCurrentConnections)
{
    auto a = CRecordingSink::Create();
    auto b = CRecordingSink::Create();
    DWORD cookieA = Advise(a);
    DWORD cookieB = Advise(b);
    point->Unadvise(cookieA);

    CComPtr<IEnumConnections> connections;
    ASSERT_EQ(point->EnumConnections(&connections), S_OK);
    CONNECTDATA data[2] = {};
    ULONG fetched = 0;
    EXPECT_EQ(connections->Next(2, data, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(data[0].dwCookie, cookieB);
    EXPECT_TRUE(b.IsEqualObject(data[0].pUnk));
    data[0].pUnk->Release();
    EXPECT_EQ(point->EnumConnections(nullptr), E_POINTER);
}

TEST_F(AtlConnection, SinksAreReleasedWithTheirSource)
{
    Advise(CRecordingSink::Create());
    EXPECT_EQ(atltest::g_sinksAlive, 1);
    point.Release();
    source.Release();
    EXPECT_EQ(atltest::g_sinksAlive, 0);
}

}  // namespace
