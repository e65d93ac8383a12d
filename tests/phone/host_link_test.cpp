// The host's side of the phone: the link objects of each kind on one identity, the wire
// and its frame trace, the connection object's events and the communication service.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "host/simulated_phone.h"
#include "phone/phone.h"
#include "platform/clock.h"

namespace host {
namespace {

using phone::EchoServer;
using phone::Frame;

template <class I>
CComPtr<I> Query(IUnknown* object)
{
    CComPtr<I> result;
    object->QueryInterface(platform::uuid_of<I>(), reinterpret_cast<void**>(&result));
    return result;
}

CComPtr<IUnknown> Identity(IUnknown* object) { return Query<IUnknown>(object); }

struct KindCase {
    const char* name;
    LinkKind kind;
    bool core, reserved, phoneLink;
};
void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

class LinkKinds : public ::testing::TestWithParam<KindCase> {
protected:
    platform::ScopedVirtualClock clock;
    SimulatedPhone setup = ConnectSimulatedPhone({GetParam().kind});
};

TEST_P(LinkKinds, OfferTheirInterfacesOnOneIdentity)
{
    const KindCase& expected = GetParam();
    IUnknown* link = setup.link;
    const CComPtr<IUnknown> identity = Identity(link);
    EXPECT_EQ(bool(Query<ICoreStreamConnection>(link)), expected.core);
    EXPECT_EQ(bool(Query<IReservedStreamConnection>(link)), expected.reserved);
    EXPECT_EQ(bool(Query<IPhoneLink>(link)), expected.phoneLink);

    CComPtr<IKvtConnection> kvt = Query<IKvtConnection>(link);
    ASSERT_TRUE(kvt);
    EXPECT_EQ(Identity(kvt), identity);
    CComPtr<IUnknown> kvtLink;
    ASSERT_EQ(kvt->GetLink(&kvtLink), S_OK);
    EXPECT_EQ(Identity(kvtLink), identity);
    if (auto core = Query<ICoreStreamConnection>(link)) {
        EXPECT_EQ(Identity(core), identity);
        EXPECT_EQ(Identity(Query<IDispatch>(link)), identity);
    }
    if (auto reserved = Query<IReservedStreamConnection>(link)) {
        EXPECT_EQ(Identity(reserved), identity);
        DWORD key = 0;
        EXPECT_EQ(reserved->GetReservationKey(&key), S_OK);
        EXPECT_NE(key, 0u);
    }
}

// The IPhoneLink that a stream's registration reaches for this kind of link.
CComPtr<IPhoneLink> RegisteredLink(IUnknown* link)
{
    if (auto core = Query<ICoreStreamConnection>(link)) {
        CComPtr<IUnknown> coreConnection;
        EXPECT_EQ(core->GetCoreConnection(&coreConnection), S_OK);
        return Query<IPhoneLink>(coreConnection);
    }
    return Query<IPhoneLink>(link);
}

TEST_P(LinkKinds, CarryFramesToThePhoneAndBack)
{
    CComPtr<IPhoneLink> link = RegisteredLink(setup.link);
    ASSERT_TRUE(link);
    const Frame request = phone::IsiRequest(EchoServer::kResource, 0x21, 0x05, {0x01});
    ASSERT_EQ(link->SendFrame(request.data(), static_cast<DWORD>(request.size())), S_OK);
    BYTE buffer[64];
    DWORD size = 0;
    ASSERT_EQ(link->ReceiveFrame(1000, buffer, sizeof buffer, &size), S_OK);
    const Frame expected = {0x00, 0x10, 0x00, 0x7F, 0x00, 0x05, 0x00, 0x01, 0x21, 0x05, 0x01};
    EXPECT_EQ(Frame(buffer, buffer + size), expected);
}

INSTANTIATE_TEST_SUITE_P(All, LinkKinds,
                         ::testing::Values(KindCase{"Plain", LinkKind::Plain, false, false, true},
                                           KindCase{"CoreStream", LinkKind::CoreStream, true, false, false},
                                           KindCase{"ReservedStream", LinkKind::ReservedStream, false, true, true}),
                         [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

TEST(CoreStreamLink, HandsOutOneCoreConnectionThatIsNotTheLink)
{
    SimulatedPhone setup = ConnectSimulatedPhone({LinkKind::CoreStream});
    CComPtr<ICoreStreamConnection> core = Query<ICoreStreamConnection>(setup.link);
    CComPtr<IUnknown> first, second;
    ASSERT_EQ(core->GetCoreConnection(&first), S_OK);
    ASSERT_EQ(core->GetCoreConnection(&second), S_OK);
    EXPECT_EQ(Identity(first), Identity(second));  // the library keeps one queue per identity
    EXPECT_NE(Identity(first), Identity(setup.link));

    CComBSTR name;
    EXPECT_EQ(core->GetLinkName(&name), S_OK);
    EXPECT_GT(name.Length(), 0u);
    VARIANT_BOOL connected = VARIANT_FALSE;
    EXPECT_EQ(core->IsConnected(&connected), S_OK);
    EXPECT_EQ(connected, VARIANT_TRUE);
}

TEST(PhoneWire, TimesOutOnThePlatformClockAndCutsWhatDoesNotFit)
{
    platform::ScopedVirtualClock clock;
    SimulatedPhone setup = ConnectSimulatedPhone();
    BYTE buffer[12];
    DWORD size = 0xFFFF;
    EXPECT_EQ(setup.wire->ReceiveFrame(2500, buffer, sizeof buffer, &size), S_FALSE);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(clock.TickCount(), 2500u);

    const Frame request = phone::IsiRequest(EchoServer::kResource, 0x01, 0x02, {1, 2, 3, 4, 5, 6});
    ASSERT_EQ(setup.wire->SendFrame(request.data(), static_cast<DWORD>(request.size())), S_OK);
    std::fill(std::begin(buffer), std::end(buffer), BYTE{0xCC});
    EXPECT_EQ(setup.wire->ReceiveFrame(0, buffer, 8, &size), S_OK);
    EXPECT_EQ(size, request.size());
    for (int i = 8; i < 12; ++i)
        EXPECT_EQ(buffer[i], 0xCC) << "written past the capacity at " << i;

    EXPECT_EQ(setup.wire->ReceiveFrame(0, buffer, 8, nullptr), E_POINTER);
    EXPECT_EQ(setup.wire->SendFrame(nullptr, 4), E_POINTER);
}

TEST(FrameTrace, WritesOneLinePerFrameWithItsDirection)
{
    platform::ScopedVirtualClock clock;
    const std::filesystem::path path = std::filesystem::temp_directory_path() / ("kx_phone_trace_" + std::to_string(getpid()) + ".txt");
    {
        SimulatedPhone setup = ConnectSimulatedPhone({LinkKind::Plain, path.string()});
        CComPtr<IPhoneLink> link = Query<IPhoneLink>(setup.link);
        const Frame request = phone::IsiRequest(0x1B, 0x05, 0xF0, {0x12, 0x00});
        link->SendFrame(request.data(), static_cast<DWORD>(request.size()));
        BYTE buffer[64];
        DWORD size = 0;
        link->ReceiveFrame(0, buffer, sizeof buffer, &size);
        link->ReceiveFrame(0, buffer, sizeof buffer, &size);  // nothing: no line
    }
    std::ifstream trace(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(trace, line);)
        lines.push_back(line);
    trace.close();
    std::filesystem::remove(path);
    const std::vector<std::string> expected = {
        "> 00 00 10 1B 00 06 00 00 05 F0 12 00",
        "< 00 10 00 1B 00 0A 00 00 05 F0 01 F0 00 12 00 00",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_THROW(ConnectSimulatedPhone({LinkKind::Plain, "/nonexistent-folder/trace.txt"}), std::runtime_error);
}

// A sink of the connection events that records the dispatch ids it is called with.
class EventSink : public CComObjectRootEx<CComMultiThreadModel>, public IDispatch {
public:
    BEGIN_COM_MAP(EventSink)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY_IID(DIID__IConnectionEvents, IDispatch)
    END_COM_MAP()

    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override
    {
        EXPECT_EQ(flags, DISPATCH_METHOD);
        EXPECT_EQ(params->cArgs, 0u);
        calls.push_back(id);
        return S_OK;
    }
    std::vector<DISPID> calls;
};

TEST(PhoneConnection, RaisesTheConnectionEventsToItsSubscribers)
{
    SimulatedPhone setup = ConnectSimulatedPhone();
    CComPtr<IConnectionPointContainer> container = Query<IConnectionPointContainer>(setup.connection->GetUnknown());
    ASSERT_TRUE(container);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID__IConnectionEvents, &point), S_OK);
    CComObject<EventSink>* sink = nullptr;
    ASSERT_EQ(CComObject<EventSink>::CreateInstance(&sink), S_OK);
    CComPtr<IUnknown> keep = sink->GetUnknown();
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(keep, &cookie), S_OK);

    for (DISPID id : {DISPID_CONNECTION_EVENT2, DISPID_CONNECTION_INITIALIZED, DISPID_CONNECTION_EVENT4})
        EXPECT_EQ(setup.connection->RaiseConnectionEvent(id), S_OK);
    EXPECT_EQ(setup.connection->RaiseConnectionEvent(5), E_INVALIDARG);
    EXPECT_EQ(sink->calls, (std::vector<DISPID>{2, 3, 4}));

    ASSERT_EQ(point->Unadvise(cookie), S_OK);
    setup.connection->RaiseConnectionEvent(DISPID_CONNECTION_INITIALIZED);
    EXPECT_EQ(sink->calls.size(), 3u);
}

TEST(CommunicationService, LeadsThroughTheConnectionToTheLink)
{
    SimulatedPhone setup = ConnectSimulatedPhone();
    CComPtr<IUnknown> connection;
    ASSERT_EQ(setup.service->GetConnectionObject(&connection), S_OK);
    EXPECT_EQ(Identity(connection), Identity(setup.connection->GetUnknown()));
    CComPtr<IPhoneConnection> phoneConnection = Query<IPhoneConnection>(connection);
    ASSERT_TRUE(phoneConnection);
    CComPtr<IUnknown> link;
    ASSERT_EQ(phoneConnection->GetLinkObject(&link), S_OK);
    EXPECT_EQ(Identity(link), Identity(setup.link));

    // Through dispatch too, as a script would call it.
    CComPtr<IDispatch> dispatch = Query<IDispatch>(setup.service);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    CComVariant result;
    ASSERT_EQ(dispatch->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
    ASSERT_EQ(result.vt, VT_UNKNOWN);
    EXPECT_EQ(Identity(result.punkVal), Identity(connection));

    // A new link in place: the next caller gets it; without one, the connection fails.
    SimulatedPhone other = ConnectSimulatedPhone({LinkKind::CoreStream});
    setup.connection->SetLinkObject(other.link);
    link = nullptr;
    ASSERT_EQ(phoneConnection->GetLinkObject(&link), S_OK);
    EXPECT_EQ(Identity(link), Identity(other.link));
    setup.connection->SetLinkObject(nullptr);
    link = nullptr;
    EXPECT_EQ(phoneConnection->GetLinkObject(&link), E_FAIL);
    EXPECT_EQ(link, nullptr);
    EXPECT_EQ(phoneConnection->GetLinkObject(nullptr), E_POINTER);
}

}  // namespace
}  // namespace host
