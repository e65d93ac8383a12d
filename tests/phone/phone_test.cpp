// The simulated phone's core: routing by resource, the header of every reply, the common
// replies and the version query, and each fault it can be told to commit.
#include <gtest/gtest.h>

#include "phone/phone.h"
#include "platform/clock.h"

namespace phone {
namespace {

// A server that keeps what it was asked and answers with message id + 1.
class RecordingServer final : public Server {
public:
    static constexpr BYTE kResource = 0x1B;
    RecordingServer() : Server({kResource, {8, 23}, false, 0x2C}) {}
    std::vector<Frame> Handle(const Frame& request) override
    {
        requests.push_back(request);
        if (ByteAt(request, offset::kMessageId) == kCommonMessage)
            return {ServiceNotIdentified(request)};
        const BYTE body[] = {0xAB};
        return {Reply(request, static_cast<BYTE>(request[offset::kMessageId] + 1), body)};
    }
    std::vector<Frame> requests;
};

// A request as a communication stream sends it: receiver device 0, sender device 0x10,
// receiver object 0, sender object 0x2A.
Frame Request(BYTE resource, BYTE transactionId, BYTE messageId, std::initializer_list<BYTE> body = {})
{
    Frame frame = IsiRequest(resource, transactionId, messageId, body);
    frame[offset::kSenderObject] = 0x2A;
    return frame;
}

class PhoneTest : public ::testing::Test {
protected:
    PhoneTest()
    {
        phone.AddServer(std::make_unique<EchoServer>());
        recorder = static_cast<RecordingServer*>(&phone.AddServer(std::make_unique<RecordingServer>()));
    }
    // What the phone answers to one request at once.
    std::vector<Frame> Exchange(const Frame& request)
    {
        phone.Accept(request);
        std::vector<Frame> replies;
        while (auto frame = phone.Emit(0))
            replies.push_back(*frame);
        return replies;
    }

    platform::ScopedVirtualClock clock;
    Phone phone;
    RecordingServer* recorder = nullptr;
};

TEST_F(PhoneTest, AReplyGoesBackToTheSenderWithTheRequestsTransactionId)
{
    const std::vector<Frame> replies = Exchange(Request(EchoServer::kResource, 0x33, 0x44, {0x01, 0x02}));
    const Frame expected = {0x00, 0x10, 0x00, 0x7F, 0x00, 0x06, 0x2A, EchoServer::kObjectId, 0x33, 0x44, 0x01, 0x02};
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], expected);
}

TEST_F(PhoneTest, EachRequestReachesTheServerOfItsResource)
{
    const Frame request = Request(RecordingServer::kResource, 0x05, 0x10);
    const std::vector<Frame> replies = Exchange(request);
    ASSERT_EQ(recorder->requests.size(), 1u);
    EXPECT_EQ(recorder->requests[0], request);
    const Frame expected = {0x00, 0x10, 0x00, 0x1B, 0x00, 0x05, 0x2A, 0x2C, 0x05, 0x11, 0xAB};
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], expected);

    Exchange(Request(EchoServer::kResource, 0x06, 0x10));
    EXPECT_EQ(recorder->requests.size(), 1u);
}

TEST_F(PhoneTest, ARequestNoServerKnowsGetsServiceNotIdentified)
{
    struct Case {
        Frame request;
        Frame reply;
    };
    const Case cases[] = {
        // No server at 0x43: the not-served message id, 0, no sub-message id.
        {Request(0x43, 0x09, 0x05, {0x00, 0x00}),
         {0x00, 0x10, 0x00, 0x43, 0x00, 0x0A, 0x2A, 0x00, 0x09, 0xF0, 0x01, 0x05, 0x00, 0x00, 0x00, 0x00}},
        // A common message to no server: its sub-message id too.
        {Request(0x43, 0x0A, 0xF0, {0x12, 0x00}),
         {0x00, 0x10, 0x00, 0x43, 0x00, 0x0A, 0x2A, 0x00, 0x0A, 0xF0, 0x01, 0xF0, 0x00, 0x12, 0x00, 0x00}},
        // A server without the version query refuses it itself.
        {Request(RecordingServer::kResource, 0x0B, 0xF0, {0x12, 0x00}),
         {0x00, 0x10, 0x00, 0x1B, 0x00, 0x0A, 0x2A, 0x2C, 0x0B, 0xF0, 0x01, 0xF0, 0x00, 0x12, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        const std::vector<Frame> replies = Exchange(c.request);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0], c.reply) << ToHex(c.request);
    }
}

TEST_F(PhoneTest, TheVersionQueryAnswersTheServersVersion)
{
    ASSERT_TRUE(phone.SetIsiVersion(EchoServer::kResource, {14, 0}));
    EXPECT_FALSE(phone.SetIsiVersion(0x43, {1, 0}));
    const std::vector<Frame> replies = Exchange(Request(EchoServer::kResource, 0x21, 0xF0, {0x12, 0x00}));
    const Frame expected = {0x00, 0x10, 0x00, 0x7F, 0x00, 0x0A, 0x2A, 0x01, 0x21, 0xF0, 0x13, 0x0E, 0x00, 0x00, 0x00, 0x00};
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], expected);
}

TEST_F(PhoneTest, WhatIsNoWholeFrameIsRefusedWithoutAReply)
{
    Frame lying = Request(EchoServer::kResource, 1, 0x01);
    lying[offset::kLength + 1] += 1;
    const Frame cases[] = {Frame{0x00, 0x00, 0x10, 0x7F, 0x00, 0x01, 0x00}, lying, Frame{}};
    for (const Frame& frame : cases)
        EXPECT_TRUE(Exchange(frame).empty()) << ToHex(frame);
    EXPECT_EQ(phone.RefusedFrames(), 3u);
}

// Each fault, committed on the echo of message 0x44 with transaction id 0x33.
struct FaultCase {
    const char* name;
    Fault fault;
    std::vector<Frame> replies;
};
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

const Frame kEcho = {0x00, 0x10, 0x00, 0x7F, 0x00, 0x05, 0x2A, 0x01, 0x33, 0x44, 0x01};

Frame With(Frame frame, std::size_t index, BYTE value)
{
    frame[index] = value;
    return frame;
}

class PhoneFaults : public PhoneTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(PhoneFaults, AreCommittedOnTheNextRequest)
{
    phone.InjectFault(GetParam().fault);
    const Frame request = Request(EchoServer::kResource, 0x33, 0x44, {0x01});
    const std::vector<Frame> replies = Exchange(request);
    ASSERT_EQ(replies.size(), GetParam().replies.size());
    for (std::size_t i = 0; i < replies.size(); ++i)
        EXPECT_EQ(ToHex(replies[i]), ToHex(GetParam().replies[i])) << "reply " << i;
    EXPECT_EQ(Exchange(request), std::vector<Frame>{kEcho}) << "a fault applies once";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PhoneFaults,
    ::testing::Values(
        FaultCase{"Silence", Fault::Silence(), {}},
        FaultCase{"WrongTransactionId", Fault::WrongTransactionId(), {With(kEcho, 8, 0x34)}},
        FaultCase{"WrongResource", Fault::WrongResource(0x44), {With(kEcho, 3, 0x44)}},
        FaultCase{"UnsolicitedFirst",
                  Fault::UnsolicitedFirst(0xFE),
                  {{0x00, 0x10, 0x00, 0x7F, 0x00, 0x04, 0x2A, 0x01, 0x00, 0xFE}, kEcho}},
        FaultCase{"Truncated", Fault::Truncated(7), {{0x00, 0x10, 0x00, 0x7F, 0x00, 0x05, 0x2A}}},
        FaultCase{"LyingLength", Fault::LyingLength(3), {With(kEcho, 5, 0x08)}},
        FaultCase{"EntityNotReachable",
                  Fault::EntityNotReachable(),
                  {{0x00, 0x10, 0x00, 0x7F, 0x00, 0x0A, 0x2A, 0x01, 0x33, 0xF0, 0x14, 0x44, 0x00, 0x00, 0x00, 0x00}}},
        FaultCase{"NotAuthenticated",
                  Fault::NotAuthenticated(),
                  {{0x00, 0x10, 0x00, 0x7F, 0x00, 0x06, 0x2A, 0x01, 0x33, 0xF0, 0x17, 0x44}}},
        FaultCase{"RepeatedReplies", Fault::RepeatedReplies(3), {kEcho, kEcho, kEcho}},
        FaultCase{"Status", Fault::Status(0x07), {{0x00, 0x10, 0x00, 0x7F, 0x00, 0x05, 0x2A, 0x01, 0x33, 0x45, 0x07}}},
        FaultCase{"Refused",
                  Fault::Refused(),
                  {{0x00, 0x10, 0x00, 0x7F, 0x00, 0x0A, 0x2A, 0x01, 0x33, 0xF0, 0x14, 0x44, 0x00, 0x00, 0x00, 0x00}}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(PhoneTest, ADelayedReplyIsDueLaterOnThePlatformClock)
{
    phone.InjectFault(Fault::Delayed(2000));
    const ULONGLONG start = clock.TickCount();
    phone.Accept(Request(EchoServer::kResource, 0x33, 0x44, {0x01}));
    EXPECT_FALSE(phone.Emit(0));
    EXPECT_FALSE(phone.Emit(1999));
    EXPECT_EQ(clock.TickCount() - start, 1999u);
    EXPECT_EQ(phone.Emit(5000), kEcho);
    EXPECT_EQ(clock.TickCount() - start, 2000u);
}

TEST_F(PhoneTest, FaultsKeepToTheirResourceCountAndOrder)
{
    phone.InjectFault(Fault::Silence().ForResource(RecordingServer::kResource).Times(2));
    phone.InjectFault(Fault::WrongTransactionId());
    const Frame echo = Request(EchoServer::kResource, 0x33, 0x44, {0x01});
    const Frame recorded = Request(RecordingServer::kResource, 0x05, 0x10);

    EXPECT_EQ(Exchange(echo), std::vector<Frame>{With(kEcho, 8, 0x34)});  // the second fault
    EXPECT_TRUE(Exchange(recorded).empty());
    EXPECT_TRUE(Exchange(recorded).empty());
    EXPECT_EQ(Exchange(recorded).size(), 1u);
    EXPECT_EQ(Exchange(echo), std::vector<Frame>{kEcho});

    phone.InjectFault(Fault::Silence());
    phone.ClearFaults();
    EXPECT_EQ(Exchange(echo), std::vector<Frame>{kEcho});
}

// A withheld request never reaches its server; After lets that many matching requests pass
// first, so a test fails the n-th exchange; the phone counts the requests and tells a test
// after each, before its reply leaves.
TEST_F(PhoneTest, AFaultAfterNRequestsWithholdsTheNextFromItsServer)
{
    std::vector<std::size_t> seen;
    phone.OnRequest([&] { seen.push_back(recorder->requests.size()); });
    phone.InjectFault(Fault::Status(0x30).ForResource(RecordingServer::kResource).After(2));
    const Frame recorded = Request(RecordingServer::kResource, 0x05, 0x10);
    EXPECT_EQ(Exchange(recorded).size(), 1u);
    EXPECT_EQ(Exchange(Request(EchoServer::kResource, 0x33, 0x44, {0x01})), std::vector<Frame>{kEcho});
    EXPECT_EQ(Exchange(recorded).size(), 1u);
    const Frame refusal = {0x00, 0x10, 0x00, 0x1B, 0x00, 0x05, 0x2A, 0x2C, 0x05, 0x11, 0x30};
    EXPECT_EQ(Exchange(recorded), std::vector<Frame>{refusal});
    EXPECT_EQ(recorder->requests.size(), 2u) << "the third request reached the server";
    EXPECT_EQ(Exchange(recorded).size(), 1u);
    EXPECT_EQ(recorder->requests.size(), 3u);
    EXPECT_EQ(phone.Requests(), 5u);
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 1, 2, 2, 3}));
}

TEST_F(PhoneTest, WaitingForAFrameTakesTimeOnThePlatformClockOnly)
{
    const ULONGLONG start = clock.TickCount();
    EXPECT_FALSE(phone.Emit(3'600'000));
    EXPECT_EQ(clock.TickCount() - start, 3'600'000u);
    EXPECT_FALSE(phone.Emit(INFINITE));  // nothing can come on a virtual clock: no hang

    const Frame indication = {0x00, 0x10, 0x00, 0x7F, 0x00, 0x02, 0x00, 0x01};
    clock.Schedule(250, [&] { phone.Push(indication); });
    EXPECT_EQ(phone.Emit(1000), indication);
    EXPECT_EQ(clock.TickCount() - start, 3'600'250u);
}

}  // namespace
}  // namespace phone
