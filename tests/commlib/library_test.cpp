// The communication library against a link object of the test's own: registrations, object
// ids and their filter, the receive queues, time-outs on the platform clock, transaction
// ids, and its answers to bad calls.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "olk_api.h"
#include "support/test_link.h"

namespace olktest {
namespace {

// An object that is no link.
class NotALink : public CComObjectRootEx<CComMultiThreadModel>, public IKvtConnection {
public:
    BEGIN_COM_MAP(NotALink)
        COM_INTERFACE_ENTRY(IKvtConnection)
    END_COM_MAP()
    HRESULT GetLink(IUnknown**) override { return E_NOTIMPL; }
};

struct Received {
    LONG status;
    Bytes frame;
};

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(olk.Module(), nullptr); }
    void TearDown() override
    {
        for (DWORD handle : handles)
            olk.OLKUnregister(handle);
    }

    DWORD Register(IUnknown* object, bool filter = true)
    {
        DWORD handle = 0;
        EXPECT_EQ(olk.Register(object, &handle), olk::kOk);
        EXPECT_EQ(olk.OLKEnableObjectIDFilter(handle, filter ? 1 : 0), olk::kOk);
        handles.push_back(handle);
        return handle;
    }
    Received Receive(DWORD handle, DWORD timeoutMs = 0, DWORD capacity = 256)
    {
        Bytes buffer(capacity);
        DWORD received = 0xFFFF;
        LONG status = olk.Receive(handle, buffer.data(), capacity, &received, timeoutMs);
        buffer.resize(std::min(received, capacity));
        return {status, buffer};
    }
    ULONGLONG Elapsed() { return clock.TickCount() - start; }

    platform::ScopedVirtualClock clock;
    const ULONGLONG start = clock.TickCount();
    OlkApi olk{u"ostrel_link.dll"};
    CComPtr<CComObject<TestLink>> link = TestLink::Create();
    std::vector<DWORD> handles;
};

TEST_F(LibraryTest, RegistrationsGetDistinctHandlesAndObjectIds)
{
    CComPtr<CComObject<TestLink>> other = TestLink::Create();
    std::set<DWORD> seenHandles;
    std::set<BYTE> seenIds;
    for (IUnknown* object : {link->GetUnknown(), link->GetUnknown(), other->GetUnknown()}) {
        const DWORD handle = Register(object);
        const BYTE id = olk.ObjectId(handle);
        EXPECT_NE(handle, 0u);
        EXPECT_NE(id, 0);
        seenHandles.insert(handle);
        seenIds.insert(id);
    }
    EXPECT_EQ(seenHandles.size(), 3u);
    EXPECT_EQ(seenIds.size(), 3u);
}

TEST_F(LibraryTest, ObjectIdsRunOutAfter255Registrations)
{
    for (int i = 0; i < 255; ++i) {
        DWORD handle = 0;
        ASSERT_EQ(olk.Register(link, &handle), olk::kOk) << i;
        handles.push_back(handle);
    }
    DWORD handle = 0xFFFF;
    EXPECT_EQ(olk.Register(link, &handle), olk::kAdviceLimit);
    EXPECT_EQ(handle, 0u);
    olk.OLKUnregister(handles.back());
    handles.pop_back();
    EXPECT_EQ(olk.Register(link, &handle), olk::kOk);
    handles.push_back(handle);
}

TEST_F(LibraryTest, RegisterRefusesWhatIsNoLink)
{
    CComObject<NotALink>* notALink = nullptr;
    ASSERT_EQ(CComObject<NotALink>::CreateInstance(&notALink), S_OK);
    CComPtr<IUnknown> keep = notALink->GetUnknown();
    DWORD handle = 0xFFFF;
    EXPECT_EQ(olk.Register(keep, &handle), olk::kDriverInitFailed);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(olk.Register(nullptr, &handle), olk::kKeyWordMissing);
    EXPECT_EQ(olk.Register(link, nullptr), olk::kKeyWordMissing);
}

TEST_F(LibraryTest, TheObjectIdFilterKeepsFramesForOthersQueuedForThem)
{
    const DWORD a = Register(link);
    const DWORD b = Register(link);
    const Bytes forB = FrameFor(olk.ObjectId(b));
    const Bytes forA = FrameFor(olk.ObjectId(a));
    const Bytes forNobody = FrameFor(0xEE);
    link->Deliver(forB);
    link->Deliver(forA);
    link->Deliver(forNobody);

    Received got = Receive(a, 5000);
    EXPECT_EQ(got.status, olk::kOk);
    EXPECT_EQ(got.frame, forA);
    EXPECT_EQ(link->Waiting(), 1u);  // B's frame was read on the way, and kept for B

    got = Receive(b);
    EXPECT_EQ(got.status, olk::kOk);
    EXPECT_EQ(got.frame, forB);
    EXPECT_EQ(Receive(b).status, olk::kTimeout);  // the frame for nobody is dropped
    EXPECT_EQ(link->Waiting(), 0u);
    EXPECT_EQ(Elapsed(), 0u);
}

TEST_F(LibraryTest, WithoutTheFilterARegistrationTakesEveryFrameOfItsLink)
{
    const DWORD filtered = Register(link);
    const DWORD all = Register(link, false);
    CComPtr<CComObject<TestLink>> other = TestLink::Create();
    const DWORD elsewhere = Register(other, false);
    const Bytes frame = FrameFor(olk.ObjectId(filtered));
    link->Deliver(frame);

    EXPECT_EQ(Receive(all).frame, frame);
    EXPECT_EQ(Receive(filtered).frame, frame);
    EXPECT_EQ(Receive(elsewhere).status, olk::kTimeout);
}

TEST_F(LibraryTest, AReceiveTimeOutPassesOnThePlatformClockOnly)
{
    const DWORD handle = Register(link);
    const DWORD anHour = 3'600'000;  // a real wait would stop the suite
    const Received got = Receive(handle, anHour);
    EXPECT_EQ(got.status, olk::kTimeout);
    EXPECT_TRUE(got.frame.empty());
    EXPECT_EQ(Elapsed(), anHour);
}

TEST_F(LibraryTest, AZeroTimeOutTakesOnlyWhatHasArrived)
{
    const DWORD handle = Register(link);
    EXPECT_EQ(Receive(handle, 0).status, olk::kTimeout);
    link->Deliver(FrameFor(olk.ObjectId(handle)));
    EXPECT_EQ(Receive(handle, 0).status, olk::kOk);
    EXPECT_EQ(Elapsed(), 0u);
}

TEST_F(LibraryTest, AFrameArrivingWithinTheTimeOutIsTakenWhenItArrives)
{
    const DWORD handle = Register(link);
    const Bytes frame = FrameFor(olk.ObjectId(handle));
    link->DeliverLater(clock, 300, frame);
    EXPECT_EQ(Receive(handle, 5000).frame, frame);
    EXPECT_EQ(Elapsed(), 300u);

    link->DeliverLater(clock, 6000, frame);  // too late for the first wait
    EXPECT_EQ(Receive(handle, 5000).status, olk::kTimeout);
    EXPECT_EQ(Elapsed(), 5300u);
    EXPECT_EQ(Receive(handle, 5000).frame, frame);
    EXPECT_EQ(Elapsed(), 6300u);
}

TEST_F(LibraryTest, AFrameTooLongForTheBufferIsCutAndReported)
{
    const DWORD handle = Register(link);
    link->Deliver(FrameFor(olk.ObjectId(handle), 0x7F, 12));  // 20 bytes
    BYTE buffer[12];
    std::fill(std::begin(buffer), std::end(buffer), BYTE{0xCC});
    DWORD received = 0, full = 0;
    EXPECT_EQ(olk.Receive(handle, buffer, 8, &received, 0, &full), olk::kReceiveFailed);
    EXPECT_EQ(received, 8u);
    EXPECT_EQ(full, 20u);
    EXPECT_EQ(buffer[7], 0x01);
    for (int i = 8; i < 12; ++i)
        EXPECT_EQ(buffer[i], 0xCC) << "written past the buffer at " << i;
    EXPECT_EQ(Receive(handle).status, olk::kTimeout);  // the cut frame is not kept
}

TEST_F(LibraryTest, ClearBufferDropsTheRegistrationsFramesOnly)
{
    const DWORD a = Register(link);
    const DWORD b = Register(link);
    link->Deliver(FrameFor(olk.ObjectId(a)));
    DWORD count = 0;
    EXPECT_EQ(olk.OLKGetRxMessageCount(a, &count), olk::kOk);  // reads it into a's queue
    EXPECT_EQ(count, 1u);
    link->Deliver(FrameFor(olk.ObjectId(a)));  // still in the link
    link->Deliver(FrameFor(olk.ObjectId(b)));

    EXPECT_EQ(olk.OLKClearBuffer(a), olk::kOk);
    EXPECT_EQ(Receive(a).status, olk::kTimeout);
    EXPECT_EQ(Receive(b).status, olk::kOk);
}

TEST_F(LibraryTest, SendHandsTheFrameToTheLinkAsItIs)
{
    const DWORD handle = Register(link);
    const Bytes frame = FrameFor(0x00, 0x1B);
    DWORD sent = 0;
    EXPECT_EQ(olk.Send(handle, frame, &sent), olk::kOk);
    EXPECT_EQ(sent, frame.size());
    ASSERT_EQ(link->Sent().size(), 1u);
    EXPECT_EQ(link->Sent()[0], frame);

    DWORD value = 0;
    EXPECT_EQ(olk.OLKSend(handle, frame.data(), 12, 5, 1, 5000, 0, 0, 0, &value), olk::kInvalidMessageType);
    EXPECT_EQ(olk.OLKSend(handle, nullptr, 12, 3, 1, 5000, 0, 0, 0, &value), olk::kKeyWordMissing);
    link->sendResult = E_FAIL;
    EXPECT_EQ(olk.Send(handle, frame), olk::kSendFailed);
    EXPECT_EQ(link->Sent().size(), 1u);
}

TEST_F(LibraryTest, EveryCallOnAHandleThatIsNotOpenIsRefused)
{
    DWORD gone = 0;
    ASSERT_EQ(olk.Register(link, &gone), olk::kOk);
    ASSERT_EQ(olk.OLKUnregister(gone), olk::kOk);
    BYTE byte = 0;
    DWORD word = 0;
    BYTE buffer[16];
    const Bytes frame = FrameFor(1);
    const std::vector<std::pair<const char*, std::function<LONG(DWORD)>>> calls = {
        {"OLKUnregister", [&](DWORD h) { return olk.OLKUnregister(h); }},
        {"OLKSend", [&](DWORD h) { return olk.Send(h, frame); }},
        {"OLKCancelSend", [&](DWORD h) { return olk.OLKCancelSend(h); }},
        {"OLKReceive", [&](DWORD h) { return olk.Receive(h, buffer, 16, &word, 0); }},
        {"OLKClearBuffer", [&](DWORD h) { return olk.OLKClearBuffer(h); }},
        {"OLKCancelReceive", [&](DWORD h) { return olk.OLKCancelReceive(h); }},
        {"OLKDefineFilter", [&](DWORD h) { return olk.OLKDefineFilter(h, &byte, 1); }},
        {"OLKEnableUserFilter", [&](DWORD h) { return olk.OLKEnableUserFilter(h, 1); }},
        {"OLKClearFilter", [&](DWORD h) { return olk.OLKClearFilter(h); }},
        {"OLKSubscribeEvents", [&](DWORD h) { return olk.OLKSubscribeEvents(h, 1); }},
        {"OLKUnSubscribeEvents", [&](DWORD h) { return olk.OLKUnSubscribeEvents(h, 1); }},
        {"OLKSetOnSentCallBack", [&](DWORD h) { return olk.OLKSetOnSentCallBack(h, nullptr, nullptr); }},
        {"OLKReleaseCallBack", [&](DWORD h) { return olk.OLKReleaseCallBack(h); }},
        {"OLKGetObjectID", [&](DWORD h) { return olk.OLKGetObjectID(h, &byte); }},
        {"OLKEnableObjectIDFilter", [&](DWORD h) { return olk.OLKEnableObjectIDFilter(h, 1); }},
        {"OLKReleaseObjectID", [&](DWORD h) { return olk.OLKReleaseObjectID(h); }},
        {"OLKSetOnReceivedCallBack", [&](DWORD h) { return olk.OLKSetOnReceivedCallBack(h, nullptr, nullptr); }},
        {"OLKGetRxMessageCount", [&](DWORD h) { return olk.OLKGetRxMessageCount(h, &word); }},
        {"OLKEnableTimeStamp", [&](DWORD h) { return olk.OLKEnableTimeStamp(h, 1); }},
        {"OLKSetReservationKey", [&](DWORD h) { return olk.OLKSetReservationKey(h, 7); }},
    };
    for (DWORD handle : {gone, DWORD{0}, DWORD{0xDEADBEEF}})
        for (const auto& [name, call] : calls)
            EXPECT_EQ(call(handle), olk::kConnectionNotOpen) << name << " with handle " << handle;
    EXPECT_TRUE(link->Sent().empty());
}

TEST_F(LibraryTest, TransactionIdsRunFrom1To255AndRoundAgain)
{
    BYTE previous = 0;
    ASSERT_EQ(olk.OLKGetUTID(&previous), olk::kOk);
    for (int i = 0; i < 600; ++i) {
        BYTE id = 0;
        ASSERT_EQ(olk.OLKGetUTID(&id), olk::kOk);
        ASSERT_EQ(id, previous % 255 + 1) << "after " << int{previous};
        previous = id;
    }
    EXPECT_EQ(olk.OLKGetUTID(nullptr), olk::kKeyWordMissing);
}

// The module keeps the library loaded for its life: with the last registration gone, the
// counters start where a library loaded anew starts, so the next stream's frames are the same.
TEST_F(LibraryTest, TheCountersStartAfreshWhenTheLastRegistrationGoes)
{
    const auto nextTransactionId = [&] {
        BYTE id = 0;
        EXPECT_EQ(olk.OLKGetUTID(&id), olk::kOk);
        return id;
    };
    const DWORD first = Register(link);
    const BYTE firstId = olk.ObjectId(first);
    const BYTE firstTransaction = nextTransactionId();
    nextTransactionId();
    const DWORD second = Register(link);
    ASSERT_EQ(olk.OLKUnregister(first), olk::kOk);
    // One registration left: both counters go on.
    EXPECT_EQ(nextTransactionId(), firstTransaction + 2);
    const DWORD third = Register(link);
    EXPECT_NE(olk.ObjectId(third), firstId);
    ASSERT_EQ(olk.OLKUnregister(second), olk::kOk);
    ASSERT_EQ(olk.OLKUnregister(third), olk::kOk);
    handles.clear();

    const DWORD renewed = Register(link);
    EXPECT_EQ(olk.ObjectId(renewed), firstId);
    EXPECT_EQ(nextTransactionId(), firstTransaction);
    EXPECT_EQ(firstId, 1);
    EXPECT_EQ(firstTransaction, 1);
}

TEST_F(LibraryTest, AReleasedObjectIdIsNotHandedOutAgainAtOnce)
{
    const DWORD a = Register(link);
    const BYTE old = olk.ObjectId(a);
    ASSERT_EQ(olk.OLKReleaseObjectID(a), olk::kOk);
    link->Deliver(FrameFor(old));
    EXPECT_EQ(Receive(a).status, olk::kTimeout);  // filtered, and no id to match

    const DWORD b = Register(link);
    const BYTE renewed = olk.ObjectId(a);
    EXPECT_NE(renewed, 0);
    EXPECT_NE(renewed, old);
    EXPECT_NE(olk.ObjectId(b), old);
    EXPECT_NE(olk.ObjectId(b), renewed);
}

void CountCall(DWORD, void* context) { ++*static_cast<int*>(context); }

TEST_F(LibraryTest, TheFunctionsTheModuleDoesNotCallAnswerSensibly)
{
    const DWORD handle = Register(link, false);
    const BYTE resources[] = {0x1B, 0x43};
    ASSERT_EQ(olk.OLKDefineFilter(handle, resources, 2), olk::kOk);
    ASSERT_EQ(olk.OLKEnableUserFilter(handle, 1), olk::kOk);
    link->Deliver(FrameFor(1, 0x7F));
    link->Deliver(FrameFor(1, 0x43));
    DWORD count = 0;
    EXPECT_EQ(olk.OLKGetRxMessageCount(handle, &count), olk::kOk);
    EXPECT_EQ(count, 1u);  // only the frame of a resource let through
    EXPECT_EQ(olk.OLKClearFilter(handle), olk::kOk);

    int sent = 0, received = 0;
    ASSERT_EQ(olk.OLKSetOnSentCallBack(handle, &CountCall, &sent), olk::kOk);
    ASSERT_EQ(olk.OLKSetOnReceivedCallBack(handle, &CountCall, &received), olk::kOk);
    ASSERT_EQ(olk.OLKEnableTimeStamp(handle, 1), olk::kOk);
    olk.Send(handle, FrameFor(0));
    clock.Advance(40);
    link->Deliver(FrameFor(1));
    BYTE buffer[64];
    DWORD size = 0, full = 0, stamp = 0;
    EXPECT_EQ(olk.Receive(handle, buffer, 64, &size, 0, &full, &stamp), olk::kOk);  // the 0x43 frame
    EXPECT_EQ(olk.Receive(handle, buffer, 64, &size, 0, &full, &stamp), olk::kOk);
    EXPECT_EQ(stamp, static_cast<DWORD>(start + 40));
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(received, 1);
    ASSERT_EQ(olk.OLKReleaseCallBack(handle), olk::kOk);
    olk.Send(handle, FrameFor(0));
    EXPECT_EQ(sent, 1);

    EXPECT_EQ(olk.OLKSubscribeEvents(handle, 0xFF), olk::kOk);
    EXPECT_EQ(olk.OLKUnSubscribeEvents(handle, 0xFF), olk::kOk);
    EXPECT_EQ(olk.OLKCancelSend(handle), olk::kOk);
    EXPECT_EQ(olk.OLKCancelReceive(handle), olk::kNotSupported);
    EXPECT_EQ(olk.OLKSetReservationKey(handle, 42), olk::kOk);
}

}  // namespace
}  // namespace olktest
