#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/test_item.h"
#include "platform/atlevent.h"

namespace {

using frameworktest::MemoryStorage;

// One Invoke as a sink received it.
struct Received {
    DISPID id;
    IID riid;
    LCID lcid;
    WORD flags;
    UINT namedArgs;
    bool noResult;
    bool noExceptionInfo;
    bool noArgError;
    std::vector<CComVariant> args;  // as they arrived: last argument first
};

// A sink of the progress interface that records every call and answers `result`, after
// running `onEvent`.
class CProgressSink : public CComObjectRootEx<CComMultiThreadModel>, public IDispatch {
public:
    BEGIN_COM_MAP(CProgressSink)
        COM_INTERFACE_ENTRY_IID(DIID_IProductDataHandlerComponentEvents, IDispatch)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    static CComPtr<CComObject<CProgressSink>> Create(HRESULT result = S_OK)
    {
        CComObject<CProgressSink>* sink = nullptr;
        CComObject<CProgressSink>::CreateInstance(&sink);
        sink->result = result;
        return sink;
    }

    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* info,
                   UINT* argErr) override
    {
        calls.push_back({id, riid, lcid, flags, params->cNamedArgs, result == nullptr, info == nullptr,
                         argErr == nullptr, std::vector<CComVariant>(params->rgvarg, params->rgvarg + params->cArgs)});
        if (onEvent)
            onEvent();
        return this->result;
    }

    std::vector<Received> calls;
    HRESULT result = S_OK;
    std::function<void()> onEvent;
};

class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        item = CTestItem::Create();
        CComQIPtr<IConnectionPointContainer> container(static_cast<IDataItemComponent*>(item.p));
        ASSERT_TRUE(container);
        ASSERT_EQ(container->FindConnectionPoint(DIID_IProductDataHandlerComponentEvents, &point), S_OK);
    }
    DWORD Advise(IUnknown* sink)
    {
        DWORD cookie = 0;
        EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
        return cookie;
    }

    CComPtr<CComObject<CTestItem>> item;
    CComPtr<IConnectionPoint> point;
    const CComBSTR text{u"T9Dictionary"};
};

TEST_F(ProgressTest, WithoutSinksNothingIsCalledAndTheAnswerIsSOK)
{
    EXPECT_EQ(item->Fire_Progress(text, 1, 2), S_OK);
    // A sink that left again is not called either.
    auto sink = CProgressSink::Create(E_FAIL);
    EXPECT_EQ(point->Unadvise(Advise(sink)), S_OK);
    EXPECT_EQ(item->Fire_Progress(text, 1, 2), S_OK);
    EXPECT_TRUE(sink->calls.empty());
}

TEST_F(ProgressTest, ProgressIsDispatchIdTwoWithTextDoneAndTotalLastFirst)
{
    auto sink = CProgressSink::Create();
    Advise(sink);
    EXPECT_EQ(item->Fire_Progress(text, 3, 70), S_OK);
    ASSERT_EQ(sink->calls.size(), 1u);
    const Received& call = sink->calls[0];
    EXPECT_EQ(call.id, 2);
    EXPECT_EQ(call.riid, IID_NULL);
    EXPECT_EQ(call.lcid, 0x400u);
    EXPECT_EQ(call.flags, DISPATCH_METHOD);
    EXPECT_EQ(call.namedArgs, 0u);
    EXPECT_TRUE(call.noResult && call.noExceptionInfo && call.noArgError);
    ASSERT_EQ(call.args.size(), 3u);
    EXPECT_EQ(call.args[0].vt, VT_I4);
    EXPECT_EQ(call.args[0].lVal, 70);
    EXPECT_EQ(call.args[1].vt, VT_I4);
    EXPECT_EQ(call.args[1].lVal, 3);
    ASSERT_EQ(call.args[2].vt, VT_BSTR);
    EXPECT_EQ(platform::view(call.args[2].bstrVal), u"T9Dictionary");
    EXPECT_NE(call.args[2].bstrVal, static_cast<BSTR>(text));  // a copy of the caller's text
}

TEST_F(ProgressTest, AFailingSinkDoesNotStopTheOthersAndTheLastAnswerIsReturned)
{
    auto failing = CProgressSink::Create(E_FAIL);
    auto passing = CProgressSink::Create(S_OK);
    Advise(failing);
    Advise(passing);
    EXPECT_EQ(item->Fire_Progress(text, 1, 1), S_OK);
    EXPECT_EQ(failing->calls.size(), 1u);
    EXPECT_EQ(passing->calls.size(), 1u);

    auto last = CProgressSink::Create(DISP_E_EXCEPTION);
    Advise(last);
    EXPECT_EQ(item->Fire_Progress(text, 1, 1), DISP_E_EXCEPTION);
    EXPECT_EQ(passing->calls.size(), 2u);
}

// Sinks may advise and unadvise from the event: the one that leaves is kept alive for its
// call, one that joins waits for the next event.
TEST_F(ProgressTest, SinksMayComeAndGoDuringTheEvent)
{
    DWORD leavingCookie = 0;
    auto joining = CProgressSink::Create();
    {
        auto leaving = CProgressSink::Create();
        leavingCookie = Advise(leaving);
        leaving->onEvent = [&] {
            EXPECT_EQ(point->Unadvise(leavingCookie), S_OK);  // drops the connection's reference
            Advise(joining);
        };
    }  // the connection now holds the only reference to the leaving sink
    auto staying = CProgressSink::Create();
    Advise(staying);

    EXPECT_EQ(item->Fire_Progress(text, 1, 2), S_OK);
    EXPECT_EQ(staying->calls.size(), 1u);
    EXPECT_TRUE(joining->calls.empty());

    EXPECT_EQ(item->Fire_Progress(text, 2, 2), S_OK);
    EXPECT_EQ(staying->calls.size(), 2u);
    EXPECT_EQ(joining->calls.size(), 1u);
}

// A host receives the event through the kit's dispatch sink, with the arguments in order.
class CHostProgress : public IDispEventSimpleImpl<1, CHostProgress, &DIID_IProductDataHandlerComponentEvents> {
public:
    BEGIN_SINK_MAP(CHostProgress)
        SINK_ENTRY_EX(1, DIID_IProductDataHandlerComponentEvents, DISPID_PROGRESS, &CHostProgress::OnProgress)
    END_SINK_MAP()

    HRESULT OnProgress(BSTR text, LONG done, LONG total)
    {
        lines.push_back(platform::to_narrow(platform::view(text)) + " " + std::to_string(done) + "/" +
                        std::to_string(total));
        return S_OK;
    }
    std::vector<std::string> lines;
};

TEST_F(ProgressTest, AHostSinkFollowsABackup)
{
    CHostProgress host;
    ASSERT_EQ(host.DispEventAdvise(static_cast<IDataItemComponent*>(item.p)), S_OK);
    item->action = [](CTestItem& self) {
        for (LONG done = 1; done <= 2; ++done)
            if (HRESULT hr = self.Fire_Progress(CComBSTR(u"Contacts"), done, 2); FAILED(hr))
                return hr;
        return self.Fire_Progress(nullptr, 0, 0);
    };
    HANDLE abortEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(item->Backup(MemoryStorage(), CComBSTR(u"s"), 0, abortEvent), S_OK);
    CloseHandle(abortEvent);
    EXPECT_EQ(host.lines, (std::vector<std::string>{"Contacts 1/2", "Contacts 2/2", " 0/0"}));
    EXPECT_EQ(host.DispEventUnadvise(), S_OK);
}

}  // namespace
