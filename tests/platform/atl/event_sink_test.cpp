/*
 * Checks sinks built on IDispEventSimpleImpl against the connection-point source of
 * event_source.h. A test advises a sink, fires events through the source and looks at which
 * handler ran with which arguments; direct calls to Invoke reach ids and argument lists that the
 * source does not fire. The fixture makes a new source for each test and counts its connections by
 * enumerating them, which shows from the source's side whether advise and unadvise took effect.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "event_source.h"
#include "platform/atlevent.h"

// CTestSource has no connection point for this interface, so advising for it must fail.
struct IUnheardEvents : IDispatch {};
KX_INTERFACE_ID(IUnheardEvents, "6E0B1C7A-3B64-4C34-9B1E-0A3E5D7C2F03");

namespace {

using atltest::CTestSource;

// The sink id 1 given to the base selects the map entries that start with 1. Event 1 thus reaches
// OnPing and event 2 OnProgress, while event 3 is mapped for sink id 2 and is ignored here.
class CTestEventSink : public IDispEventSimpleImpl<1, CTestEventSink, &IID_ITestEvents> {
public:
    BEGIN_SINK_MAP(CTestEventSink)
        SINK_ENTRY_EX(1, IID_ITestEvents, 1, &CTestEventSink::OnPing)
        SINK_ENTRY_EX(1, IID_ITestEvents, 2, &CTestEventSink::OnProgress)
        SINK_ENTRY_EX(2, IID_ITestEvents, 3, &CTestEventSink::OnPing)  // another sink's entry
    END_SINK_MAP()

    void OnPing() { ++pings; }
    // The parameters come in declared order, although DISPPARAMS carries them last first. The text
    // is copied, because the BSTR stays the caller's.
    HRESULT OnProgress(BSTR text, LONG done, LONG total)
    {
        progress.emplace_back(platform::view(text), done, total);
        return S_OK;
    }

    using Progress = std::tuple<std::u16string, LONG, LONG>;
    int pings = 0;
    std::vector<Progress> progress;
};

class CUnheardSink : public IDispEventSimpleImpl<1, CUnheardSink, &IID_IUnheardEvents> {
public:
    BEGIN_SINK_MAP(CUnheardSink)
    END_SINK_MAP()
};

class AtlEventSink : public ::testing::Test {
protected:
    void SetUp() override { source = CTestSource::Create(); }

    int Connections()
    {
        CComPtr<IEnumConnections> connections;
        EXPECT_EQ(source->FindPoint(IID_ITestEvents)->EnumConnections(&connections), S_OK);
        int count = 0;
        CONNECTDATA data{};
        // The count pointer may be null because one entry at a time is asked for.
        while (connections->Next(1, &data, nullptr) == S_OK) {
            // The entry comes with a reference on its sink, which the caller has to drop.
            data.pUnk->Release();
            ++count;
        }
        return count;
    }

    CComPtr<CComObject<CTestSource>> source;
};

TEST_F(AtlEventSink, ReceivesTheEventsOfItsSourceByDispatchId)
{
    CTestEventSink sink;
    ASSERT_EQ(sink.DispEventAdvise(source->GetUnknown()), S_OK);
    EXPECT_EQ(Connections(), 1);

    EXPECT_EQ(source->Fire_Ping(), S_OK);
    EXPECT_EQ(source->Fire_Progress(CComBSTR(u"Contacts"), 4, 9), S_OK);
    EXPECT_EQ(sink.pings, 1);
    EXPECT_EQ(sink.progress, std::vector{CTestEventSink::Progress(u"Contacts", 4, 9)});

    ASSERT_EQ(sink.DispEventUnadvise(source->GetUnknown()), S_OK);
    EXPECT_EQ(Connections(), 0);
    EXPECT_EQ(source->Fire_Ping(), S_OK);
    EXPECT_EQ(sink.pings, 1);
    // The connection ended above, so a second unadvise finds none to end.
    EXPECT_EQ(sink.DispEventUnadvise(), CONNECT_E_NOCONNECTION);
}

TEST_F(AtlEventSink, AnswersIdsWithoutHandlersWithSuccess)
{
    CTestEventSink sink;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    for (DISPID id : {0, 3, 4, 99})  // 3 belongs to another sink id of the same class
        EXPECT_EQ(sink.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK)
            << id;
    // Id 5 has no entry, so the null DISPPARAMS does not matter either.
    EXPECT_EQ(sink.Invoke(5, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(sink.pings, 0);
    EXPECT_EQ(sink.Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(sink.pings, 1);  // no DISPPARAMS at all is no arguments

    // A handler still gets the arguments it names.
    CComVariant one(LONG{1});
    DISPPARAMS tooFew{&one, nullptr, 1, 0};
    // OnProgress names three arguments and gets one, so the call is refused before the handler
    // runs.
    EXPECT_EQ(sink.Invoke(2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &tooFew, nullptr, nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
    EXPECT_TRUE(sink.progress.empty());
}

TEST_F(AtlEventSink, IsPartOfItsHolderAndAnswersItsInterfaces)
{
    CTestEventSink sink;
    // The sink lives on the stack, so the count does not govern its life: both calls answer 1 and
    // nothing is deleted.
    EXPECT_EQ(sink.AddRef(), 1u);
    EXPECT_EQ(sink.Release(), 1u);
    for (const IID* iid : {&IID_IUnknown, &IID_IDispatch, &IID_ITestEvents}) {
        void* p = nullptr;
        EXPECT_EQ(sink.QueryInterface(*iid, &p), S_OK);
        // ITestEvents adds no methods to IDispatch, so one pointer can answer all three IIDs.
        EXPECT_EQ(p, static_cast<IDispatch*>(&sink));
    }
    // Starts non-null to show that a refused query clears it.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(sink.QueryInterface(IID_IOtherEvents, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    UINT count = 1;
    EXPECT_EQ(sink.GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
}

TEST_F(AtlEventSink, AdviseNeedsAContainerWithTheInterface)
{
    CTestEventSink sink;
    EXPECT_EQ(sink.DispEventAdvise(nullptr), E_POINTER);
    CComPtr<IConnectionPoint> point = source->FindPoint(IID_ITestEvents);
    EXPECT_EQ(sink.DispEventAdvise(point), E_NOINTERFACE);  // a connection point is no container

    CUnheardSink unheard;
    // The source is a container, but it has no point for this sink's interface.
    EXPECT_EQ(unheard.DispEventAdvise(source->GetUnknown()), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(unheard.DispEventUnadvise(), CONNECT_E_NOCONNECTION);

    ASSERT_EQ(sink.DispEventAdvise(source->GetUnknown()), S_OK);
    EXPECT_EQ(sink.DispEventAdvise(source->GetUnknown()), CONNECT_E_ADVISELIMIT);  // one source at a time
    // The refused second advise must leave the first connection in place and add none.
    EXPECT_EQ(Connections(), 1);
}

TEST_F(AtlEventSink, LeavesItsSourceWhenDestroyed)
{
    {
        // Goes out of scope while still connected. Its destructor has to unadvise, or the source
        // would keep a pointer to a dead stack object.
        CTestEventSink sink;
        ASSERT_EQ(sink.DispEventAdvise(source->GetUnknown()), S_OK);
    }
    EXPECT_EQ(Connections(), 0);
    EXPECT_EQ(source->Fire_Ping(), S_OK);  // nothing left to call into
}

}  // namespace
