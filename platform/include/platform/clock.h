// The platform clock: wall time, the millisecond tick count, sleeping and timed waits, all
// through one replaceable clock, so that tests run the system's pauses and time-outs on a
// virtual clock at no cost in real time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "platform/types.h"

constexpr DWORD INFINITE = 0xFFFFFFFF;

void Sleep(DWORD milliseconds);
DWORD GetTickCount();  // wraps after 49.7 days, as the platform's does
ULONGLONG GetTickCount64();
void GetSystemTime(SYSTEMTIME* systemTime);  // UTC
// Local time: UTC unless the TZ environment variable names a zone.
void GetLocalTime(SYSTEMTIME* localTime);
void GetSystemTimeAsFileTime(FILETIME* fileTime);
// A FILETIME counts 100 ns intervals since 1601-01-01 UTC. Both answer FALSE with
// ERROR_INVALID_PARAMETER for a time outside the range or a field out of bounds.
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);

namespace platform {

// A pause of a Backup or Restore that the host's abort ends early: the item framework makes
// the call's abort event the thread's for the length of the call, and the pause waits on
// it as well as on the clock. Outside such a call it is a Sleep. True when the whole pause
// passed; false when the abort ended it (or the event cannot be waited on).
bool PauseUnlessAborted(DWORD milliseconds);

// Makes `abortEvent` the event that ends this thread's pauses (null: none) while it lives,
// then gives back the enclosing one.
class PauseAbortScope {
public:
    explicit PauseAbortScope(HANDLE abortEvent) noexcept;
    ~PauseAbortScope();
    PauseAbortScope(const PauseAbortScope&) = delete;
    PauseAbortScope& operator=(const PauseAbortScope&) = delete;

private:
    HANDLE m_outer;
};

using SystemTimePoint = std::chrono::system_clock::time_point;

// The source of time for the whole process. Every wait with a time-out goes through
// WaitFor, the one primitive that lets a virtual clock stand in for real waiting.
class Clock {
public:
    virtual ~Clock() = default;

    // The clock in use: the real one unless a test has installed another.
    static Clock& current();
    // Makes `clock` current (null: the real clock again) and answers the one it replaces.
    static Clock* Install(Clock* clock);

    virtual SystemTimePoint Now() = 0;        // wall time, UTC
    virtual ULONGLONG TickCount() = 0;         // milliseconds from an arbitrary start; never goes back
    virtual void Sleep(DWORD milliseconds) = 0;

    // Blocks the caller, who holds `lock`, until `ready()` answers true or `timeoutMs` have
    // passed (INFINITE: no limit). Whoever makes the condition true does so under the same
    // mutex and notifies `signal`. `ready` is only ever called with the lock held; the lock
    // is held again on return. A zero time-out only tests the condition. Answers ready().
    virtual bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& signal, DWORD timeoutMs,
                         const std::function<bool()>& ready) = 0;
};

// The operating system's clocks, with real sleeping and waiting.
class RealClock final : public Clock {
public:
    SystemTimePoint Now() override;
    ULONGLONG TickCount() override;
    void Sleep(DWORD milliseconds) override;
    bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& signal, DWORD timeoutMs,
                 const std::function<bool()>& ready) override;
};

// A clock that moves only when told to, or when someone sleeps or waits on it: Sleep(ms)
// moves it by ms at once, and a waiter whose condition is not met moves it to the waiter's
// deadline. Actions scheduled at a virtual time (a phone's late reply) run, in time order,
// on the thread that moves the clock past that time, each with the clock standing at its
// time; a waiter whose condition one of them fulfils returns at that time.
//
// The system runs on one thread, so nothing but a scheduled action can fulfil a waiter's
// condition while it waits. An infinite wait that no scheduled action fulfils therefore
// ends, unfulfilled, when the actions run out, so that a faulty test fails instead of
// hanging.
class VirtualClock : public Clock {
public:
    static SystemTimePoint DefaultStart();  // 2008-01-01 00:00:00 UTC

    explicit VirtualClock(SystemTimePoint start = DefaultStart(), ULONGLONG startTickCount = 0);
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    SystemTimePoint Now() override;
    ULONGLONG TickCount() override;
    void Sleep(DWORD milliseconds) override;
    bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& signal, DWORD timeoutMs,
                 const std::function<bool()>& ready) override;

    // Moves the clock on by `milliseconds`, running the actions that fall due on the way.
    void Advance(ULONGLONG milliseconds);
    // Runs `action` once the clock has moved `delayMs` on from now.
    void Schedule(ULONGLONG delayMs, std::function<void()> action);
    std::size_t PendingActions() const;

private:
    // Runs the earliest action due at or before `limit`, with the clock moved to its time;
    // with none, moves the clock to `limit` and answers false.
    bool RunNextActionUntil(ULONGLONG limit);

    mutable std::mutex m_mutex;
    const SystemTimePoint m_start;
    const ULONGLONG m_startTicks;
    ULONGLONG m_elapsed = 0;  // milliseconds since the start
    // Due time (elapsed milliseconds) to action; equal times keep the order of scheduling.
    std::multimap<ULONGLONG, std::function<void()>> m_actions;
};

// A virtual clock that is current for its own lifetime: tests declare one and then
// sleep, wait and advance on it.
class ScopedVirtualClock : public VirtualClock {
public:
    explicit ScopedVirtualClock(SystemTimePoint start = DefaultStart(), ULONGLONG startTickCount = 0);
    ~ScopedVirtualClock() override;

private:
    Clock* m_previous;
};

}  // namespace platform
