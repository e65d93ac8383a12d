#include <gtest/gtest.h>

#include "support/test_item.h"
#include "host/diagnostic_log.h"
#include "host/simulated_phone.h"
#include "host/subsystem_access.h"

namespace {

using frameworktest::MemoryStorage;
using frameworktest::TakeErrorDescription;
using host::HostOptions;
using host::LoggedRecord;

// A Backup that reaches the hook: the item works.
HRESULT BackupOnce(CTestItem& item)
{
    HANDLE abortEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HRESULT hr = item.Backup(MemoryStorage(), CComBSTR(u"s"), 0, abortEvent);
    CloseHandle(abortEvent);
    return hr;
}

TEST(SubsystemAccess, NullAccessIsTakenAndLaterUseFailsWithNoSubsystemAccess)
{
    auto item = CTestItem::Create();
    EXPECT_EQ(item->SetSubsystemAccess(nullptr), S_OK);
    SetErrorInfo(0, nullptr);
    try {
        item->GetSubsystemAccess();
        FAIL() << "nothing thrown";
    } catch (const Qel::CHrException& e) {
        EXPECT_EQ(e.GetHResult(), FrameworkError::NoSubsystemAccess);
    }
    EXPECT_NE(TakeErrorDescription().find("no subsystem access"), std::string::npos);

    // Nor does an object that is not an access object give one.
    auto log = host::RecordingLog::Create();
    EXPECT_EQ(item->SetSubsystemAccess(static_cast<IKxDiagnosticLogWrite*>(log.p)), S_OK);
    EXPECT_THROW(item->GetSubsystemAccess(), Qel::CHrException);
}

// However little of a log the host offers, the item takes the access and works.
TEST(SubsystemAccess, HostsWithoutAUsableLogGiveAWorkingItem)
{
    struct Case {
        const char* name;
        HostOptions options;
    } cases[] = {
        {"no product-API service", {.productApiService = false}},
        {"no log object", {}},
        {"a log object without record writer", {.log = host::MuteLog::Create()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto access = host::BuildSubsystemAccess(c.options);
        ASSERT_TRUE(access);
        auto item = CTestItem::Create();
        EXPECT_EQ(item->SetSubsystemAccess(static_cast<ISubsystemAccess*>(access.p)), S_OK);
        EXPECT_EQ(item->GetSubsystemAccess(), static_cast<ISubsystemAccess*>(access.p));
        EXPECT_EQ(BackupOnce(*item), S_OK);
        EXPECT_EQ(item->calls.size(), 1u);
    }
}

TEST(SubsystemAccess, TheHostsLogSeesTheItemsLifeAndItsErrors)
{
    auto log = host::RecordingLog::Create();
    auto access = host::BuildSubsystemAccess({.log = static_cast<IKxDiagnosticLogWrite*>(log.p)});
    const std::string source = "class CTestItem";
    LONG instance = 0;
    {
        auto item = CTestItem::Create();
        instance = item->GetInstanceNumber();
        ASSERT_EQ(item->SetSubsystemAccess(static_cast<ISubsystemAccess*>(access.p)), S_OK);
        auto records = log->Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0],
                  (LoggedRecord{LoggedRecord::Text, 3, source, "Constructing object class CTestItem", {}, 32}));

        // What escapes a hook is logged at level 1 with its HRESULT.
        item->action = [](CTestItem&) -> HRESULT { throw std::runtime_error("lost"); };
        EXPECT_EQ(BackupOnce(*item), FrameworkError::StdException);
        records = log->Records();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1].method, LoggedRecord::Value);
        EXPECT_EQ(records[1].level, 1);
        EXPECT_EQ(records[1].values, std::vector<LONG>{FrameworkError::StdException});
        EXPECT_TRUE(records[1].text.starts_with("Instance: " + std::to_string(instance) + ", ")) << records[1].text;
    }
    // The final release gives back the connection client's streams, then the object goes.
    const auto records = log->Records();
    ASSERT_EQ(records.size(), 5u);
    const std::string releaseAll = "CConnectionClientImpl<class CTestItem>::ReleaseAllStreams";
    EXPECT_EQ(records[2], (LoggedRecord{LoggedRecord::Scope, 3, source, releaseAll, {0}, 32}));
    EXPECT_EQ(records[3], (LoggedRecord{LoggedRecord::Scope, 3, source, releaseAll, {1}, 32}));
    EXPECT_EQ(records[4], (LoggedRecord{LoggedRecord::Text, 3, source, "Destroying object class CTestItem", {}, 32}));
}

TEST(SubsystemAccess, HandsOutTheServicesItHasByIdentifier)
{
    auto access = host::BuildSubsystemAccess();
    CComPtr<IUnknown> service;
    ASSERT_EQ(access->GetSubsystem(&IID_IProductApiService, &service), S_OK);
    EXPECT_TRUE(CComQIPtr<IProductApiService>(service));

    struct Case {
        const GUID* id;
        HRESULT expected;
    } missing[] = {
        {&IID_ICommunicationService, E_NOTIMPL},
        {&SID_PhoneVersionService, E_NOTIMPL},
        {&SID_PhoneFileSystemService, E_NOTIMPL},
        {&IID_IDataItemComponent, E_NOINTERFACE},
        {nullptr, E_INVALIDARG},
    };
    for (const Case& c : missing) {
        IUnknown* none = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(access->GetSubsystem(c.id, &none), c.expected);
        EXPECT_EQ(none, nullptr);
    }
    EXPECT_EQ(access->GetSubsystem(&IID_IProductApiService, nullptr), E_POINTER);

    access->Offer(IID_IProductApiService, nullptr);
    CComPtr<IUnknown> withdrawn;
    EXPECT_EQ(access->GetSubsystem(&IID_IProductApiService, &withdrawn), E_NOTIMPL);
}

TEST(ProductApiService, GivesTheLogObjectAndTheHostVersionAlsoThroughDispatch)
{
    auto log = host::RecordingLog::Create();
    CComPtr<IProductApiService> service =
        host::ProductApiService::Create(static_cast<IKxDiagnosticLogWrite*>(log.p), u"kxhost 2.5");
    ASSERT_TRUE(service);

    CComPtr<IUnknown> logObject;
    EXPECT_EQ(service->GetLogObject(&logObject), S_OK);
    EXPECT_EQ(CComQIPtr<IKxDiagnosticLogWrite>(logObject).p, static_cast<IKxDiagnosticLogWrite*>(log.p));
    CComBSTR version;
    EXPECT_EQ(service->GetHostVersion(&version), S_OK);
    EXPECT_EQ(version.view(), u"kxhost 2.5");

    DISPID id = DISPID_UNKNOWN;
    LPOLESTR name = const_cast<LPOLESTR>(u"GetHostVersion");
    ASSERT_EQ(service->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    CComVariant result;
    EXPECT_EQ(service->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
              S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(platform::view(result.bstrVal), u"kxhost 2.5");

    CComPtr<IProductApiService> withoutLog = host::ProductApiService::Create(nullptr);
    IUnknown* nothing = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(withoutLog->GetLogObject(&nothing), E_NOTIMPL);
    EXPECT_EQ(nothing, nullptr);
}

}  // namespace

TEST(SubsystemAccess, AHostConnectedToAPhoneOffersTheCommunicationService)
{
    host::SimulatedPhone phone = host::ConnectSimulatedPhone();
    host::HostOptions options;
    options.communication = phone.service;
    auto access = host::BuildSubsystemAccess(options);
    CComPtr<IUnknown> service;
    ASSERT_EQ(access->GetSubsystem(&IID_ICommunicationService, &service), S_OK);
    CComQIPtr<ICommunicationService> communication(service);
    ASSERT_TRUE(communication);
    CComPtr<IUnknown> connection;
    EXPECT_EQ(communication->GetConnectionObject(&connection), S_OK);
    EXPECT_TRUE(CComQIPtr<IPhoneConnection>(connection));
}
