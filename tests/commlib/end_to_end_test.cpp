// The whole way from the library to the simulated phone and back: a link of each kind,
// registered as the module's stream registers it, exchanging frames with the echo server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>
#include <memory>

#include "host/simulated_phone.h"
#include "olk_api.h"
#include "phone/frame.h"
#include "phone/phone.h"
#include "platform/clock.h"

namespace olktest {
namespace {

using phone::EchoServer;
using phone::Frame;

// One registration made the way the module's communication stream makes it, with the
// library of the link's kind.
class Stream {
public:
    explicit Stream(IUnknown* link)
    {
        CComQIPtr<ICoreStreamConnection> core(link);
        CComQIPtr<IReservedStreamConnection> reserved(link);
        CComPtr<IUnknown> registered = link;
        if (core) {
            registered = nullptr;
            EXPECT_EQ(core->GetCoreConnection(&registered), S_OK);
        } else if (reserved) {
            registered = reserved;
        }
        olk = std::make_unique<OlkApi>(core || reserved ? u"ostrel_core.dll" : u"ostrel_link.dll");
        EXPECT_EQ(olk->Register(registered, &handle), olk::kOk);
        objectId = olk->ObjectId(handle);
        EXPECT_EQ(olk->OLKEnableObjectIDFilter(handle, 1), olk::kOk);
    }
    ~Stream()
    {
        olk->OLKReleaseObjectID(handle);
        olk->OLKUnregister(handle);
    }

    // An ISI request to the echo server, numbered and sent as the stream sends it.
    Frame Send(BYTE messageId, std::initializer_list<BYTE> body = {})
    {
        BYTE transactionId = 0;
        EXPECT_EQ(olk->OLKGetUTID(&transactionId), olk::kOk);
        Frame request = phone::IsiRequest(EchoServer::kResource, transactionId, messageId, body);
        request[phone::offset::kSenderObject] = objectId;
        EXPECT_EQ(olk->Send(handle, request), olk::kOk);
        return request;
    }
    LONG Wait(Frame& reply, DWORD timeoutMs = 5000)
    {
        reply.assign(1024, 0);
        DWORD received = 0;
        const LONG status = olk->Receive(handle, reply.data(), 1024, &received, timeoutMs);
        reply.resize(received);
        return status;
    }

    std::unique_ptr<OlkApi> olk;
    DWORD handle = 0;
    BYTE objectId = 0;
};

CComPtr<IUnknown> LinkOf(ICommunicationService* service)
{
    CComPtr<IUnknown> connection;
    EXPECT_EQ(service->GetConnectionObject(&connection), S_OK);
    CComQIPtr<IPhoneConnection> phoneConnection(connection);
    CComPtr<IUnknown> link;
    EXPECT_EQ(phoneConnection->GetLinkObject(&link), S_OK);
    return link;
}

std::string LinkKindName(const ::testing::TestParamInfo<host::LinkKind>& info)
{
    static const char* const kNames[] = {"Plain", "CoreStream", "ReservedStream"};
    return kNames[static_cast<int>(info.param)];
}

class EndToEnd : public ::testing::TestWithParam<host::LinkKind> {
protected:
    platform::ScopedVirtualClock clock;
    host::SimulatedPhone setup = host::ConnectSimulatedPhone({GetParam()});
    CComPtr<IUnknown> link = LinkOf(setup.service);
};

TEST_P(EndToEnd, TheEchoComesBackToTheSendersObject)
{
    Stream stream(link);
    const Frame request = stream.Send(0x44, {0x01, 0x02});
    Frame reply;
    ASSERT_EQ(stream.Wait(reply), olk::kOk);
    const Frame expected = {0x00, 0x10, 0x00, EchoServer::kResource, 0x00, 0x06, stream.objectId,
                            EchoServer::kObjectId, request[8], 0x44, 0x01, 0x02};
    EXPECT_EQ(reply, expected);
}

TEST_P(EndToEnd, StreamsOnOneLinkEachGetTheirOwnReplies)
{
    Stream first(link);
    Stream second(link);
    const Frame toFirst = first.Send(0x01);
    const Frame toSecond = second.Send(0x02);
    Frame reply;
    ASSERT_EQ(second.Wait(reply), olk::kOk);
    EXPECT_EQ(reply[phone::offset::kMessageId], 0x02);
    EXPECT_EQ(reply[phone::offset::kTransactionId], toSecond[8]);
    ASSERT_EQ(first.Wait(reply, 0), olk::kOk);  // read on the way and kept
    EXPECT_EQ(reply[phone::offset::kMessageId], 0x01);
    EXPECT_EQ(reply[phone::offset::kTransactionId], toFirst[8]);
}

TEST_P(EndToEnd, ASilentPhoneTimesTheReceiveOutOnThePlatformClock)
{
    Stream stream(link);
    setup.phone->InjectFault(phone::Fault::Silence());
    const ULONGLONG start = clock.TickCount();
    stream.Send(0x01);
    Frame reply;
    EXPECT_EQ(stream.Wait(reply, 5000), olk::kTimeout);
    EXPECT_EQ(clock.TickCount() - start, 5000u);
    EXPECT_TRUE(reply.empty());
}

INSTANTIATE_TEST_SUITE_P(LinkKinds, EndToEnd,
                         ::testing::Values(host::LinkKind::Plain, host::LinkKind::CoreStream,
                                           host::LinkKind::ReservedStream),
                         LinkKindName);

TEST(EndToEndTrace, TheTraceShowsEachFrameOnTheWire)
{
    platform::ScopedVirtualClock clock;
    const std::filesystem::path path = std::filesystem::temp_directory_path() / ("kx_commlib_trace_" + std::to_string(getpid()) + ".txt");
    std::string object;
    {
        host::SimulatedPhone setup = host::ConnectSimulatedPhone({host::LinkKind::Plain, path.string()});
        Stream stream(LinkOf(setup.service));
        object = phone::ToHex(std::span(&stream.objectId, 1));
        // A version query to a resource without a server.
        Frame request = phone::IsiRequest(0x1B, 0x00, 0xF0, {0x12, 0x00});
        request[phone::offset::kSenderObject] = stream.objectId;
        ASSERT_EQ(stream.olk->Send(stream.handle, request), olk::kOk);
        Frame reply;
        ASSERT_EQ(stream.Wait(reply), olk::kOk);
    }
    std::ifstream trace(path);
    std::string sent, received, more;
    std::getline(trace, sent);
    std::getline(trace, received);
    EXPECT_FALSE(std::getline(trace, more));
    trace.close();
    std::filesystem::remove(path);
    EXPECT_EQ(sent, "> 00 00 10 1B 00 06 00 " + object + " 00 F0 12 00");
    EXPECT_EQ(received, "< 00 10 00 1B 00 0A " + object + " 00 00 F0 01 F0 00 12 00 00");
}

}  // namespace
}  // namespace olktest
