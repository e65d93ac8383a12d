/*
 * Checks tick counts, dates, timed waits, time conversions and local time, mostly against exact
 * values that a ScopedVirtualClock makes possible by standing in for the current clock while it is
 * in scope. Sleep, a timed wait or Advance moves that clock, and the Win32-style calls then read
 * the new time from it. Scheduled actions play the part of other parties and run while such a call
 * moves time past their due moment. Text and Value turn the time structures into strings and
 * integers that can be compared. The real clock test installs no virtual clock, so it compares
 * readings only within bounds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/format.h"
#include "platform/handles.h"
#include "platform/hresult.h"
#include "platform/lasterror.h"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// 2008-06-15 12:34:56.789 UTC, a Sunday.
const platform::SystemTimePoint kStart = sys_days{year{2008} / June / 15} + 12h + 34min + 56s + 789ms;

// The weekday is part of the text, so a conversion that fills in a wrong one fails the comparison
// too.
std::string Text(const SYSTEMTIME& st)
{
    return platform::format("%04u-%02u-%02u %02u:%02u:%02u.%03u day %u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                            st.wSecond, st.wMilliseconds, st.wDayOfWeek);
}

std::string SystemTimeNow()
{
    SYSTEMTIME st{};
    GetSystemTime(&st);
    return Text(st);
}

// The high half is widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
// undefined.
ULONGLONG Value(const FILETIME& ft) { return ULONGLONG{ft.dwHighDateTime} << 32 | ft.dwLowDateTime; }
// FILETIME holds its low half first, so the order in the braces matters: 0x8000000000000000
// becomes low 0 and high 0x80000000.
FILETIME FileTime(ULONGLONG value) { return {static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)}; }

TEST(VirtualClock, SleepMovesTimeAtOnce)
{
    platform::ScopedVirtualClock clock(kStart);
    EXPECT_EQ(SystemTimeNow(), "2008-06-15 12:34:56.789 day 0");
    const auto realStart = steady_clock::now();
    // This clock is given no starting tick count, so the checks below use differences.
    const DWORD ticks = GetTickCount();
    const ULONGLONG ticks64 = GetTickCount64();

    Sleep(5000);
    EXPECT_EQ(GetTickCount() - ticks, 5000u);
    EXPECT_EQ(GetTickCount64() - ticks64, 5000u);
    EXPECT_EQ(SystemTimeNow(), "2008-06-15 12:35:01.789 day 0");
    // Twelve hours carry 12:35:01 past midnight, so the date and the weekday have to change along
    // with the time.
    clock.Advance(12 * 3600 * 1000);
    EXPECT_EQ(SystemTimeNow(), "2008-06-16 00:35:01.789 day 1");

    // The standard steady_clock still measures real time and shows that twelve virtual hours cost
    // less than two real seconds.
    EXPECT_LT(steady_clock::now() - realStart, 2s);
}

TEST(VirtualClock, TickCountWrapsAfter32Bits)
{
    // The start lies 0x100 below the 32-bit limit. Advancing by 0x200 therefore leaves the 32-bit
    // count at 0x100, while the 64-bit count carries on to 0x100000100.
    platform::ScopedVirtualClock clock(kStart, 0xFFFFFF00);
    EXPECT_EQ(GetTickCount(), 0xFFFFFF00u);
    clock.Advance(0x200);
    EXPECT_EQ(GetTickCount(), 0x100u);
    EXPECT_EQ(GetTickCount64(), 0x100000100u);
    // Elapsed time in 32 bits stays right across the wrap, as callers compute it.
    EXPECT_EQ(GetTickCount() - DWORD{0xFFFFFF00}, 0x200u);
}

TEST(VirtualClock, ScopesNestAndRestore)
{
    // Clocks are compared by address, so the checks prove which object is in force and not merely
    // that two clocks show equal times.
    platform::Clock* real = &platform::Clock::current();
    {
        platform::ScopedVirtualClock outer(kStart);
        EXPECT_EQ(&platform::Clock::current(), &outer);
        {
            platform::ScopedVirtualClock inner(kStart + 1h);
            EXPECT_EQ(&platform::Clock::current(), &inner);
            // Only the inner clock may move here; the outer one must still show its starting time
            // once it is back in force.
            Sleep(1000);
        }
        EXPECT_EQ(&platform::Clock::current(), &outer);
        EXPECT_EQ(SystemTimeNow(), "2008-06-15 12:34:56.789 day 0");
    }
    EXPECT_EQ(&platform::Clock::current(), real);
}

TEST(VirtualClock, ScheduledActionsRunInTimeOrderAtTheirTime)
{
    platform::ScopedVirtualClock clock(kStart, 1000);
    std::vector<std::string> log;
    // The returned action copies the pointer in "what", because that parameter is gone by the time
    // the action runs, while the log lives on in the test and is captured by reference. The tick
    // count is read inside the action, so the log shows when it ran and not when it was scheduled.
    auto note = [&](const char* what) { return [&, what] { log.push_back(platform::format("%s@%llu", what, GetTickCount64())); }; };
    clock.Schedule(300, note("c"));
    clock.Schedule(100, note("a"));
    clock.Schedule(100, note("b"));  // same time: the order of scheduling
    clock.Schedule(150, [&] {
        log.push_back("d@" + std::to_string(GetTickCount64()));
        // This is scheduled at tick 1150, while the Sleep from 1000 to 1250 is still in progress.
        // It is due at 1200 and so must run within that same Sleep.
        clock.Schedule(50, note("e"));  // an action may schedule another
    });
    Sleep(250);
    EXPECT_EQ(GetTickCount64(), 1250u);
    // Only "c", due at 1300, lies beyond the end of the sleep.
    EXPECT_EQ(clock.PendingActions(), 1u);
    clock.Advance(100);
    const std::vector<std::string> expected = {"a@1100", "b@1100", "d@1150", "e@1200", "c@1300"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(GetTickCount64(), 1350u);
}

// The waiting primitive as a receiver uses it: a queue filled by another party (here a
// scheduled action, as the simulated phone answers late), waited on with a time-out.
class Mailbox {
public:
    // The frame is queued under the lock before the signal is given, so a woken receiver finds it.
    // Notifying after the lock is released spares that receiver a wait for the mutex.
    void Post(int frame)
    {
        {
            std::lock_guard guard(m_mutex);
            m_frames.push_back(frame);
        }
        m_signal.notify_all();
    }
    // The condition is the queue itself, so a frame posted before the call is found as well. The
    // wait has to give up the lock while time passes, because Post needs the same mutex to
    // deliver. On a time-out the queue is left as it is; otherwise the lock is still held while
    // the frame is taken out.
    std::optional<int> Receive(DWORD timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        if (!platform::Clock::current().WaitFor(lock, m_signal, timeoutMs, [this] { return !m_frames.empty(); }))
            return std::nullopt;
        int frame = m_frames.front();
        m_frames.pop_front();
        return frame;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_signal;
    std::deque<int> m_frames;
};

TEST(VirtualClock, WaiterReturnsWhenFulfilledOrAtItsDeadline)
{
    platform::ScopedVirtualClock clock(kStart, 0);
    Mailbox mailbox;
    clock.Schedule(1500, [&] { mailbox.Post(1); });
    clock.Schedule(1600, [&] { mailbox.Post(2); });

    // The wait ends at tick 1500, when the frame arrives, and not at its deadline of 5000. The
    // second frame is not due until 1600.
    EXPECT_EQ(mailbox.Receive(5000), 1);
    EXPECT_EQ(GetTickCount(), 1500u);
    EXPECT_EQ(mailbox.Receive(0), std::nullopt);  // a zero time-out only looks
    EXPECT_EQ(GetTickCount(), 1500u);
    EXPECT_EQ(mailbox.Receive(50), std::nullopt);
    EXPECT_EQ(GetTickCount(), 1550u);
    EXPECT_EQ(mailbox.Receive(5000), 2);
    EXPECT_EQ(GetTickCount(), 1600u);
    EXPECT_EQ(mailbox.Receive(5000), std::nullopt);  // silence: the whole time-out passes
    EXPECT_EQ(GetTickCount(), 6600u);

    mailbox.Post(3);  // already there: no time passes
    EXPECT_EQ(mailbox.Receive(5000), 3);
    EXPECT_EQ(GetTickCount(), 6600u);
}

// File times count units of 100 ns from the start of 1601, so one millisecond is 10,000 units. The
// text is what must come back after the round trip, including a weekday worked out from the date.
struct TimeCase {
    SYSTEMTIME time;
    ULONGLONG fileTime;
    const char* text;
};

TEST(TimeConversion, SystemTimeAndFileTime)
{
    // The third number of each time is the weekday, standing before the day of the month. The leap
    // day of 2000 goes in with weekday 0 and comes back with 2, its real one.
    const TimeCase cases[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, 0, "1601-01-01 00:00:00.000 day 1"},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000, "1970-01-01 00:00:00.000 day 4"},  // weekday is ignored
        {{2008, 6, 0, 15, 12, 34, 56, 789}, 128580068967890000, "2008-06-15 12:34:56.789 day 0"},
        {{2000, 2, 0, 29, 23, 59, 59, 999}, 125963423999990000, "2000-02-29 23:59:59.999 day 2"},
        {{9999, 12, 0, 31, 23, 59, 59, 999}, 2650467743999990000, "9999-12-31 23:59:59.999 day 5"},
    };
    for (const auto& c : cases) {
        FILETIME ft{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.time, &ft)) << c.text;
        EXPECT_EQ(Value(ft), c.fileTime) << c.text;
        SYSTEMTIME back{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back)) << c.text;
        EXPECT_EQ(Text(back), c.text);
    }
    // Below a millisecond is cut off.
    const FILETIME fine = FileTime(9999);
    SYSTEMTIME st{};
    ASSERT_TRUE(FileTimeToSystemTime(&fine, &st));
    // 9999 units are one short of a millisecond, so the result is still the very start of 1601.
    EXPECT_EQ(Text(st), "1601-01-01 00:00:00.000 day 1");
}

TEST(TimeConversion, RefusesWhatIsNoTime)
{
    // Each entry breaks one rule: month 13, month 0, 29 February in 2001 and in 1900 (a century
    // year not divisible by 400), 31 April, day 0, hour 24, minute 60, second 60, millisecond
    // 1000, and a year before 1601.
    const SYSTEMTIME bad[] = {
        {2008, 13, 0, 1, 0, 0, 0, 0}, {2008, 0, 0, 1, 0, 0, 0, 0},  {2001, 2, 0, 29, 0, 0, 0, 0},
        {1900, 2, 0, 29, 0, 0, 0, 0}, {2008, 4, 0, 31, 0, 0, 0, 0}, {2008, 1, 0, 0, 0, 0, 0, 0},
        {2008, 1, 0, 1, 24, 0, 0, 0}, {2008, 1, 0, 1, 0, 60, 0, 0}, {2008, 1, 0, 1, 0, 0, 60, 0},
        {2008, 1, 0, 1, 0, 0, 0, 1000}, {1600, 12, 0, 31, 0, 0, 0, 0},
    };
    for (const auto& st : bad) {
        FILETIME ft{};
        // Cleared on each round, so that the code left by the previous entry cannot satisfy the
        // check below.
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << Text(st);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    // With the top bit set, the value is negative when read as a signed 64-bit number.
    const FILETIME negative = FileTime(0x8000000000000000ull);
    SYSTEMTIME st{};
    EXPECT_FALSE(FileTimeToSystemTime(&negative, &st));
    EXPECT_FALSE(SystemTimeToFileTime(nullptr, nullptr));
}

TEST(TimeConversion, FileTimeFollowsTheClock)
{
    platform::ScopedVirtualClock clock(kStart);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    EXPECT_EQ(Value(now), 128580068967890000u);
    Sleep(1);
    GetSystemTimeAsFileTime(&now);
    // One millisecond of sleep adds exactly 10,000 units.
    EXPECT_EQ(Value(now), 128580068967900000u);
}

// Sets TZ for one test and puts back what was there.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        // The old value is copied into a string, since the pointer from getenv may not outlast the
        // setenv that follows.
        if (const char* old = std::getenv("TZ")) m_old = old;
        if (zone) setenv("TZ", zone, 1);
        else unsetenv("TZ");
    }
    ~ScopedTimeZone()
    {
        // A variable that was absent is removed again instead of being left empty. The tzset call
        // then makes the C library take up the restored zone.
        if (m_old) setenv("TZ", m_old->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

TEST(LocalTime, UtcUnlessTzSaysOtherwise)
{
    platform::ScopedVirtualClock clock(kStart);
    struct Case {
        const char* zone;
        const char* expected;
    };
    // POSIX zone strings count offsets westward, so "CET-1" is one hour ahead of UTC and summer
    // time adds another: 12:34 becomes 14:34. "EST5EDT" is five hours behind, four in summer,
    // giving 08:34. Fourteen hours ahead reaches the next day.
    const Case cases[] = {
        {nullptr, "2008-06-15 12:34:56.789 day 0"},
        {"UTC", "2008-06-15 12:34:56.789 day 0"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2008-06-15 14:34:56.789 day 0"},  // summer time
        {"EST5EDT,M3.2.0,M11.1.0", "2008-06-15 08:34:56.789 day 0"},
        {"<+14>-14", "2008-06-16 02:34:56.789 day 1"},
    };
    for (const auto& c : cases) {
        ScopedTimeZone zone(c.zone);
        SYSTEMTIME local{};
        GetLocalTime(&local);
        EXPECT_EQ(Text(local), c.expected) << (c.zone ? c.zone : "(no TZ)");
    }
}

TEST(RealClock, AgreesWithTheSystem)
{
    SYSTEMTIME st{};
    GetSystemTime(&st);
    FILETIME fromSystemTime{}, direct{};
    ASSERT_TRUE(SystemTimeToFileTime(&st, &fromSystemTime));
    // This is read after the system time, which is also cut to whole milliseconds, so it cannot be
    // the smaller of the two unless the system's clock is set back between them.
    GetSystemTimeAsFileTime(&direct);
    EXPECT_GE(Value(direct), Value(fromSystemTime));
    EXPECT_LT(Value(direct) - Value(fromSystemTime), 10ull * 10'000'000);  // the same time, read twice
    EXPECT_GE(st.wYear, 2024);
    const ULONGLONG before = GetTickCount64();
    EXPECT_GE(GetTickCount64(), before);
}

TEST(PauseUnlessAborted, WaitsOnTheThreadsAbortEventAndTheClockOutsideACallItSleeps)
{
    platform::ScopedVirtualClock clock;
    // A manual-reset event, not signalled at first. Once set it stays set, which is why every
    // later pause that heeds it ends after 0 ms.
    HANDLE abort = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    auto pause = [&](DWORD ms) {
        const ULONGLONG start = GetTickCount64();
        const bool whole = platform::PauseUnlessAborted(ms);
        return std::pair(whole, GetTickCount64() - start);
    };
    EXPECT_EQ(pause(500), std::pair(true, ULONGLONG{500}));  // no abort event: a sleep
    {
        const platform::PauseAbortScope scope(abort);
        EXPECT_EQ(pause(500), std::pair(true, ULONGLONG{500}));
        clock.Schedule(200, [&] { SetEvent(abort); });
        EXPECT_EQ(pause(5000), std::pair(false, ULONGLONG{200}));
        EXPECT_EQ(pause(5000), std::pair(false, ULONGLONG{0}));
        {
            // A null event hides the outer one for this scope, so the pause runs its full length
            // although the outer event is already set.
            const platform::PauseAbortScope inner(nullptr);
            EXPECT_EQ(pause(300), std::pair(true, ULONGLONG{300}));
        }
        EXPECT_EQ(pause(5000), std::pair(false, ULONGLONG{0}));  // the outer event again
    }
    EXPECT_EQ(pause(100), std::pair(true, ULONGLONG{100}));
    CloseHandle(abort);
}

}  // namespace
