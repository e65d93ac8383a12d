// The module's side of the phone over the real communication library, the host's link and
// connection objects and the simulated phone with its echo server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "comm/ostreldll.h"
#include "comm/stream.h"
#include "comm/streamerror.h"
#include "comm_test_support.h"
#include "framework/dataitemclass.h"
#include "host/simulated_phone.h"
#include "host/subsystem_access.h"
#include "phone/frame.h"
#include "phone/phone.h"
#include "platform/clock.h"

KX_DEFINE_GUID(CLSID_PhoneTestItem, "5D0A3E71-2C4B-4F96-8E1A-7B3C9D2F4E61");

// A data item that only talks to the phone.
class CPhoneTestItem : public CDataItemClass<CPhoneTestItem, &CLSID_PhoneTestItem> {
public:
    HRESULT BackupDataItem(const CItemIdentity&, IStorage*, const CStringW&, LONG) { return S_OK; }
    HRESULT RestoreDataItem(const CItemIdentity&, IStorage*, const CStringW&, LONG) { return S_OK; }

    static CComPtr<CComObject<CPhoneTestItem>> Create()
    {
        CComObject<CPhoneTestItem>* item = nullptr;
        CComObject<CPhoneTestItem>::CreateInstance(&item);
        return item;
    }
};

namespace {

using namespace Qel::Communication;
using phone::EchoServer;
using Bytes = std::vector<BYTE>;

constexpr BYTE kEchoMessage = 0x44;

std::u16string ProgramFolderBackslashed()
{
    std::u16string folder = platform::utf8_to_wide(comm_test::ProgramFolder().string());
    for (char16_t& c : folder)
        if (c == u'/')
            c = u'\\';
    return folder;
}

void UseTheProgramsLibraries()
{
    platform::test::ResetRegistry();
    platform::test::SetRegistryValue(comm_test::kLinkKey, u"StreamsDll", ProgramFolderBackslashed());
    platform::test::SetRegistryValue(comm_test::kCoreKey, u"InstPath", ProgramFolderBackslashed());
}

void FillEchoRequest(CIsiMessage& request)
{
    request.SetHeaderByte(3, EchoServer::kResource);
    request.SetHeaderByte(9, kEchoMessage);
    const BYTE body[] = {0x01, 0x02};
    request.SetPayload(body, 2);
}

int Subscribers(IUnknown* connection)
{
    CComQIPtr<IConnectionPointContainer> container(connection);
    CComPtr<IConnectionPoint> point;
    container->FindConnectionPoint(DIID__IConnectionEvents, &point);
    CComPtr<IEnumConnections> connections;
    point->EnumConnections(&connections);
    int count = 0;
    CONNECTDATA data{};
    while (connections->Next(1, &data, nullptr) == S_OK) {
        data.pUnk->Release();
        ++count;
    }
    return count;
}

std::string LinkKindName(const ::testing::TestParamInfo<host::LinkKind>& info)
{
    static const char* const kNames[] = {"Plain", "CoreStream", "ReservedStream"};
    return kNames[static_cast<int>(info.param)];
}

class EndToEnd : public ::testing::TestWithParam<host::LinkKind> {
protected:
    EndToEnd()
    {
        UseTheProgramsLibraries();
        item->SetSubsystemAccess(access->GetUnknown());
    }
    ~EndToEnd() override
    {
        item.Release();
        std::filesystem::remove(tracePath);
        platform::test::ResetRegistry();
    }

    platform::ScopedVirtualClock clock;
    const std::filesystem::path tracePath =
        std::filesystem::temp_directory_path() / ("kx_comm_trace_" + std::to_string(::getpid()) + ".txt");
    host::SimulatedPhone setup = host::ConnectSimulatedPhone({GetParam(), tracePath.string()});
    CComPtr<CComObject<host::SubsystemAccess>> access = host::BuildSubsystemAccess({.communication = setup.service.p});
    CComPtr<CComObject<CPhoneTestItem>> item = CPhoneTestItem::Create();
};

TEST_P(EndToEnd, TheItemsDefaultStreamExchangesWithThePhone)
{
    CStream* stream = item->GetDefaultStream();
    CIsiMessage request(item->GetLog());
    FillEchoRequest(request);
    CIsiMessage response(item->GetLog());
    ASSERT_EQ(stream->SendAndWait(request, response), StreamError::Success);

    const BYTE object = stream->GetObjectId();
    const BYTE transaction = request.GetByte(8);
    EXPECT_NE(object, 0);
    EXPECT_NE(transaction, 0);
    EXPECT_EQ(*response.GetData(),
              (Bytes{0x00, 0x10, 0x00, EchoServer::kResource, 0x00, 0x06, object, EchoServer::kObjectId, transaction, kEchoMessage, 0x01, 0x02}));

    std::ifstream trace(tracePath);
    std::string sent;
    std::string received;
    std::getline(trace, sent);
    std::getline(trace, received);
    const std::string objectHex = phone::ToHex(std::span(&object, 1));
    const std::string transactionHex = phone::ToHex(std::span(&transaction, 1));
    EXPECT_EQ(sent, "> 00 00 10 7F 00 06 00 " + objectHex + " " + transactionHex + " 44 01 02");
    EXPECT_EQ(received, "< 00 10 00 7F 00 06 " + objectHex + " 01 " + transactionHex + " 44 01 02");
}

TEST_P(EndToEnd, AMisbehavingPhoneGivesTheStreamsCodesAndTheStreamGoesOn)
{
    struct Case {
        const char* name;
        phone::Fault fault;
        HRESULT expected;
        DWORD elapsedMs;
    };
    const Case cases[] = {
        {"another transaction id", phone::Fault::WrongTransactionId(), StreamError::ReplyMismatch, 0},
        {"another resource", phone::Fault::WrongResource(0x1B), StreamError::ReplyMismatch, 0},
        {"an unsolicited frame first", phone::Fault::UnsolicitedFirst(), StreamError::ReplyMismatch, 0},
        {"silence", phone::Fault::Silence(), olk::kTimeout, CStream::kDefaultTimeoutMs},
        {"a late reply", phone::Fault::Delayed(1200), StreamError::Success, 1200},
    };
    CStream* stream = item->GetDefaultStream();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setup.phone->InjectFault(c.fault);
        CIsiMessage request(item->GetLog());
        FillEchoRequest(request);
        CIsiMessage response(item->GetLog());
        const ULONGLONG start = clock.TickCount();
        EXPECT_EQ(stream->SendAndWait(request, response), c.expected);
        EXPECT_EQ(clock.TickCount() - start, c.elapsedMs);

        CIsiMessage next(item->GetLog());
        FillEchoRequest(next);
        EXPECT_EQ(stream->SendAndWait(next, response), StreamError::Success);
        EXPECT_EQ(response.GetByte(8), next.GetByte(8));
    }
}

TEST_P(EndToEnd, TheMessageLayersStreamSendsAndPollsWithAZeroTimeOut)
{
    CComPtr<IUnknown> connection;
    ASSERT_EQ(setup.service->GetConnectionObject(&connection), S_OK);
    CComPtr<IUnknown> link = FindLinkObject(connection, nullptr);
    CComQIPtr<IKvtConnection> kvt(link);
    ASSERT_TRUE(kvt);

    CStream stream(kvt, u"MessageBase", item->GetLog(), 1024, 1);
    ASSERT_EQ(stream.SetTimeout(CStream::kReceiveTimeout, 0), StreamError::Success);
    CPhoNetMessage request(item->GetLog());
    request.SetHeaderByte(3, EchoServer::kResource);
    const BYTE data[] = {0x05, kEchoMessage, 0x09};  // transaction id, message id, one byte
    request.SetPayload(data, 3);
    DWORD reserved = 0;
    ASSERT_EQ(stream.Send(request, &reserved), StreamError::Success);

    CPhoNetMessage reply(item->GetLog());
    ASSERT_EQ(stream.Wait(reply), StreamError::Success);
    EXPECT_EQ(*reply.GetData(),
              (Bytes{0x00, 0x10, 0x00, EchoServer::kResource, 0x00, 0x05, stream.GetObjectId(), EchoServer::kObjectId, 0x05, kEchoMessage, 0x09}));
    EXPECT_EQ(stream.Wait(reply), olk::kTimeout);  // nothing more has come
}

TEST_P(EndToEnd, AnInitialisedConnectionMovesTheDefaultStreamToTheNewLink)
{
    item->GetDefaultStream();
    // The phone is connected anew: a phone without servers, whose router refuses every request.
    host::SimulatedPhone other = host::ConnectSimulatedPhone({GetParam()}, std::make_shared<phone::Phone>());
    setup.connection->SetLinkObject(other.link);
    ASSERT_EQ(setup.connection->RaiseConnectionEvent(DISPID_CONNECTION_INITIALIZED), S_OK);

    CIsiMessage request(item->GetLog());
    FillEchoRequest(request);
    CIsiMessage response(item->GetLog());
    ASSERT_EQ(item->GetDefaultStream()->SendAndWait(request, response), StreamError::Success);
    EXPECT_EQ(response.GetByte(9), phone::kCommonMessage);
    EXPECT_EQ(response.GetByte(10), 0x01);  // service not identified
}

TEST_P(EndToEnd, TheItemsFinalReleaseLeavesTheConnection)
{
    item->GetDefaultStream();
    EXPECT_EQ(Subscribers(setup.connection->GetUnknown()), 1);
    item.Release();
    EXPECT_EQ(Subscribers(setup.connection->GetUnknown()), 0);
}

// The library's transaction ids run on across the streams open at one time, and start
// again once the last of them is gone and the library with it: what the wire shows of a
// run of items, one after the other.
TEST_P(EndToEnd, TransactionIdsRunOnWhileAStreamIsOpenAndStartAgainAfterTheLast)
{
    auto transactionOf = [](CComObject<CPhoneTestItem>& owner) {
        CIsiMessage request(owner.GetLog());
        FillEchoRequest(request);
        CIsiMessage response(owner.GetLog());
        EXPECT_EQ(owner.GetDefaultStream()->SendAndWait(request, response), StreamError::Success);
        return request.GetByte(8);
    };
    CComPtr<CComObject<CPhoneTestItem>> other = CPhoneTestItem::Create();
    other->SetSubsystemAccess(access->GetUnknown());
    EXPECT_EQ(transactionOf(*item), 1);
    EXPECT_EQ(transactionOf(*other), 2);
    EXPECT_EQ(transactionOf(*item), 3);
    item.Release();
    other.Release();

    CComPtr<CComObject<CPhoneTestItem>> next = CPhoneTestItem::Create();
    next->SetSubsystemAccess(access->GetUnknown());
    EXPECT_EQ(transactionOf(*next), 1);
}

INSTANTIATE_TEST_SUITE_P(LinkKinds, EndToEnd,
                         ::testing::Values(host::LinkKind::Plain, host::LinkKind::CoreStream, host::LinkKind::ReservedStream),
                         LinkKindName);

TEST(RealLibrary, TheBindingTakesTheLibraryAndRefusesItsVariantsAsItShould)
{
    struct Case {
        const char* folder;  // under the program's folder
        bool core;
        HRESULT expected;
    };
    const Case cases[] = {
        {"", false, StreamError::Success},
        {"", true, StreamError::Success},
        {"olk_variants/link_v4", false, StreamError::Success},
        {"olk_variants/link_v3", false, StreamError::LibraryTooOld},
        {"olk_variants/link_v5_without_rx_count", false, StreamError::FunctionMissing},
        {"olk_variants/link_without_cancel_send", false, StreamError::FunctionMissing},
        {"olk_variants/core_without_reservation_key", true, StreamError::FunctionMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        platform::test::ResetRegistry();
        const std::u16string folder = platform::utf8_to_wide((comm_test::ProgramFolder() / c.folder).string());
        platform::test::SetRegistryValue(c.core ? comm_test::kCoreKey : comm_test::kLinkKey, c.core ? u"InstPath" : u"StreamsDll",
                                         folder);
        if (c.core) {
            COstrelCoreDll core(nullptr);
            EXPECT_EQ(core.LoadAndBind(), c.expected);
        } else {
            COstrelLinkDll link(nullptr);
            EXPECT_EQ(link.LoadAndBind(), c.expected);
        }
    }
    platform::test::ResetRegistry();
}

}  // namespace
