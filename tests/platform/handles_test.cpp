/*
 * Checks event handles through the platform layer's Win32 calls: creating, setting, duplicating,
 * waiting on and closing them, and the last error a bad handle leaves. The fixture notes the
 * number of open handles before a test and compares it afterwards, so a leaked handle fails the
 * test that opened it. Poll turns a zero time-out wait into a word, which lets a test state the
 * expected state of an event as text. Two tests concern time: one waits on a virtual clock, the
 * other on the real clock with a second thread.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/handles.h"
#include "platform/hresult.h"
#include "platform/lasterror.h"

namespace {

// Every test must close what it opens.
class HandlesTest : public ::testing::Test {
protected:
    // The baseline is measured and not taken as 0, so handles already open elsewhere in the
    // process do not count against the test.
    void SetUp() override { m_openBefore = platform::test::OpenHandleCount(); }
    // The difference is unsigned: a test that closed more than it opened would wrap to a huge
    // number and fail here too.
    void TearDown() override { EXPECT_EQ(OpenedHere(), 0u) << "handles leaked"; }
    std::size_t OpenedHere() const { return platform::test::OpenHandleCount() - m_openBefore; }

    // The result of a zero time-out wait, and the last error when it failed.
    static std::string Poll(HANDLE h)
    {
        // Cleared first, so that the code read after WAIT_FAILED comes from this wait and not from
        // an earlier call.
        SetLastError(ERROR_SUCCESS);
        // Polling is not a pure read: on an auto-reset event a successful wait takes the signal,
        // so the next Poll gives "timeout".
        switch (WaitForSingleObject(h, 0)) {
        case WAIT_OBJECT_0: return "signalled";
        case WAIT_TIMEOUT: return "timeout";
        case WAIT_FAILED: return GetLastError() == ERROR_INVALID_HANDLE ? "invalid handle" : "failed";
        default: return "?";
        }
    }

    // What IsAborted of the data items does with its duplicate of the host's abort event.
    static HANDLE Duplicate(HANDLE source)
    {
        // The access argument of 0 has no effect with DUPLICATE_SAME_ACCESS. The caller owns the
        // result and must close it as well as the source.
        HANDLE duplicate = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), source, GetCurrentProcess(), &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS))
            return nullptr;
        return duplicate;
    }

private:
    std::size_t m_openBefore = 0;
};

// One row: the event is created with the two flags, prepare runs once, then first and second are
// the results of two polls in a row. The second poll is what tells a manual-reset event from an
// auto-reset one.
struct EventCase {
    const char* name;
    BOOL manualReset;
    BOOL initialState;
    void (*prepare)(HANDLE);
    const char* first;
    const char* second;
};

TEST_F(HandlesTest, ZeroTimeOutPollsAnEvent)
{
    // A manual-reset event gives the same answer twice. "auto, set" gives "signalled" and then
    // "timeout", because the first poll has used up the signal.
    const EventCase cases[] = {
        {"manual, set", TRUE, TRUE, [](HANDLE) {}, "signalled", "signalled"},
        {"manual, reset", TRUE, FALSE, [](HANDLE) {}, "timeout", "timeout"},
        {"manual, set later", TRUE, FALSE, [](HANDLE h) { SetEvent(h); }, "signalled", "signalled"},
        {"manual, set and reset", TRUE, TRUE, [](HANDLE h) { ResetEvent(h); }, "timeout", "timeout"},
        {"auto, set", FALSE, TRUE, [](HANDLE) {}, "signalled", "timeout"},
        {"auto, set later", FALSE, FALSE, [](HANDLE h) { SetEvent(h); }, "signalled", "timeout"},
        {"auto, reset", FALSE, FALSE, [](HANDLE) {}, "timeout", "timeout"},
    };
    for (const auto& c : cases) {
        HANDLE event = CreateEvent(nullptr, c.manualReset, c.initialState, nullptr);
        ASSERT_NE(event, nullptr) << c.name;
        c.prepare(event);
        EXPECT_EQ(Poll(event), c.first) << c.name;
        EXPECT_EQ(Poll(event), c.second) << c.name;
        EXPECT_TRUE(CloseHandle(event)) << c.name;
        EXPECT_EQ(Poll(event), "invalid handle") << c.name;
    }
}

TEST_F(HandlesTest, DuplicateOutlivesTheOriginal)
{
    // Manual reset matters here: the duplicate is polled as signalled twice with a single
    // SetEvent, and an auto-reset event would lose the signal at the first poll.
    HANDLE original = CreateEventW(nullptr, TRUE, FALSE, u"ignored name");
    HANDLE duplicate = Duplicate(original);
    ASSERT_NE(duplicate, nullptr);
    EXPECT_NE(duplicate, original);
    // The count is of handles, not of objects: one event with two handles counts as 2.
    EXPECT_EQ(OpenedHere(), 2u);

    EXPECT_EQ(Poll(duplicate), "timeout");
    ASSERT_TRUE(SetEvent(original));  // one object behind both handles
    EXPECT_EQ(Poll(duplicate), "signalled");

    // Closing one handle must leave the event and its state alone while another handle refers to
    // it.
    ASSERT_TRUE(CloseHandle(original));
    EXPECT_EQ(Poll(original), "invalid handle");
    EXPECT_EQ(Poll(duplicate), "signalled");
    ASSERT_TRUE(ResetEvent(duplicate));
    EXPECT_EQ(Poll(duplicate), "timeout");
    EXPECT_TRUE(CloseHandle(duplicate));
}

TEST_F(HandlesTest, DuplicateOfABadHandleFails)
{
    HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    HANDLE stale = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    ASSERT_TRUE(CloseHandle(stale));

    // Three kinds of bad source: null, a handle that was valid once, and a number no call here
    // returned.
    for (HANDLE bad : {HANDLE{nullptr}, stale, reinterpret_cast<HANDLE>(0x12345)}) {
        // Starts as a valid handle, so finding null afterwards proves that the failed call cleared
        // it.
        HANDLE out = event;
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), bad, GetCurrentProcess(), &out, 0, FALSE, DUPLICATE_SAME_ACCESS));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(out, nullptr);
    }
    // Another process, or nowhere to put the duplicate.
    HANDLE out = nullptr;
    EXPECT_FALSE(DuplicateHandle(event, event, GetCurrentProcess(), &out, 0, FALSE, DUPLICATE_SAME_ACCESS));
    EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), event, nullptr, &out, 0, FALSE, DUPLICATE_SAME_ACCESS));
    EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), nullptr, 0, FALSE, DUPLICATE_SAME_ACCESS));
    // Only event is still open: stale was closed above, and none of the failed calls may leave a
    // handle behind.
    EXPECT_EQ(OpenedHere(), 1u);

    // Closing the source on the way moves the object to the new handle.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &out, 0, FALSE,
                                DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
    // The call has already closed event, so just out is left to close.
    EXPECT_EQ(Poll(event), "invalid handle");
    EXPECT_EQ(Poll(out), "signalled");
    EXPECT_TRUE(CloseHandle(out));
}

TEST_F(HandlesTest, ClosingAndSettingBadHandles)
{
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(event));
    for (HANDLE bad : {HANDLE{nullptr}, event}) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(CloseHandle(bad));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(SetEvent(bad));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(ResetEvent(bad));
    }
    // A closed handle's value never comes back for a new object.
    HANDLE next = CreateEvent(nullptr, FALSE, TRUE, nullptr);
    // Created directly after the close, when a table that reuses its slots would be most likely to
    // hand out the old value.
    EXPECT_NE(next, event);
    EXPECT_EQ(Poll(event), "invalid handle");
    EXPECT_TRUE(CloseHandle(next));
    EXPECT_TRUE(CloseHandle(GetCurrentProcess()));  // the pseudo handle needs no closing
}

TEST_F(HandlesTest, TimedWaitOnTheVirtualClockCostsNoRealTime)
{
    platform::ScopedVirtualClock clock;
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    const auto realStart = std::chrono::steady_clock::now();
    // Elapsed time is an unsigned difference from this start, which stays right even if the tick
    // count wraps.
    const DWORD start = GetTickCount();

    // Nothing is scheduled, so the wait moves the virtual clock on by its full 5000 ms.
    EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_TIMEOUT);
    EXPECT_EQ(GetTickCount() - start, 5000u);

    // Signalled 200 ms into the wait: the wait ends then, and takes the signal.
    clock.Schedule(200, [event] { SetEvent(event); });
    EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(GetTickCount() - start, 5200u);
    // The event is auto-reset, so "timeout" shows that the wait before it took the signal.
    EXPECT_EQ(Poll(event), "timeout");

    // A late signal stays pending after a wait that timed out first.
    clock.Schedule(3000, [event] { SetEvent(event); });
    // The signal is due at 5200 + 3000 = 8200. This wait gives up at 6200, and the infinite one
    // below covers the remaining 2000 ms.
    EXPECT_EQ(WaitForSingleObject(event, 1000), WAIT_TIMEOUT);
    EXPECT_EQ(GetTickCount() - start, 6200u);
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(GetTickCount() - start, 8200u);

    // An infinite wait that nothing can end ends at once, with the clock where it was.
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_TIMEOUT);
    EXPECT_EQ(GetTickCount() - start, 8200u);

    // Real time is read from steady_clock, apart from the virtual clock: 8.2 virtual seconds must
    // pass in under 2 real ones.
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(2));
    EXPECT_TRUE(CloseHandle(event));
}

TEST_F(HandlesTest, RealClockWaitEndsWhenAnotherThreadSignals)
{
    HANDLE ready = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::thread worker([&] {
        WaitForSingleObject(ready, INFINITE);
        SetEvent(done);
    });
    // This may run before the worker waits: ready stays signalled until a wait takes it, so either
    // order works.
    SetEvent(ready);
    EXPECT_EQ(WaitForSingleObject(done, 60'000), WAIT_OBJECT_0);
    // The worker may still be inside SetEvent when done becomes signalled, so it is joined before
    // the handles it uses are closed.
    worker.join();
    EXPECT_TRUE(CloseHandle(ready));
    EXPECT_TRUE(CloseHandle(done));
}

}  // namespace
