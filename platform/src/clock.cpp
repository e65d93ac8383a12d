/*
 * Routes the time functions through one replaceable clock. Clock::current picks the installed
 * clock or, without one, the real clock, which reads the system and blocks threads. VirtualClock
 * holds its own elapsed milliseconds and moves only when somebody sleeps, waits or advances it,
 * running scheduled actions on that caller's thread as their times come up. The functions at the
 * end convert the clock's time to SYSTEMTIME and FILETIME.
 */
#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <thread>

#include "platform/handles.h"
#include "platform/hresult.h"
#include "platform/lasterror.h"

namespace platform {
namespace {

using namespace std::chrono;

// Null means the real clock. The pointer is not owned, so an installed clock must live until
// another replaces it.
std::atomic<Clock*> g_installed{nullptr};

// The event that cuts pauses short on this thread; null when they run their full time.
thread_local HANDLE t_pauseAbort = nullptr;

// The limit of an endless wait. Virtual time is never set to it.
constexpr ULONGLONG kNever = std::numeric_limits<ULONGLONG>::max();

// FILETIME's unit and its epoch.
using FileTicks = duration<std::int64_t, std::ratio<1, 10'000'000>>;
constexpr sys_days kFileTimeEpoch = sys_days{year{1601} / January / 1};
constexpr std::int64_t kFileTicksPerMs = 10'000;

SYSTEMTIME ToSystemTime(sys_time<milliseconds> t)
{
    // floor, not truncation, keeps the time of day positive before 1970: -1 ms falls on 1969-12-31
    // at 23:59:59.999.
    const sys_days day = floor<days>(t);
    const year_month_day date{day};
    const hh_mm_ss time{t - day};
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(static_cast<int>(date.year()));
    st.wMonth = static_cast<WORD>(static_cast<unsigned>(date.month()));
    st.wDay = static_cast<WORD>(static_cast<unsigned>(date.day()));
    st.wDayOfWeek = static_cast<WORD>(weekday{day}.c_encoding());
    st.wHour = static_cast<WORD>(time.hours().count());
    st.wMinute = static_cast<WORD>(time.minutes().count());
    st.wSecond = static_cast<WORD>(time.seconds().count());
    st.wMilliseconds = static_cast<WORD>(time.subseconds().count());
    return st;
}

sys_time<milliseconds> NowInMilliseconds() { return floor<milliseconds>(Clock::current().Now()); }

// Holds the caller's lock released while the clock moves, and takes it again however that ends.
class Unlocked {
public:
    explicit Unlocked(std::unique_lock<std::mutex>& lock) : m_lock(lock) { m_lock.unlock(); }
    ~Unlocked() { m_lock.lock(); }
    // A copy would unlock and lock the same mutex a second time.
    Unlocked(const Unlocked&) = delete;
    Unlocked& operator=(const Unlocked&) = delete;

private:
    std::unique_lock<std::mutex>& m_lock;
};

}  // namespace

Clock& Clock::current()
{
    static auto* real = new RealClock;  // never destroyed: time may be read while statics go away
    Clock* installed = g_installed.load();
    return installed ? *installed : *real;
}

// Returns the clock it replaces, so the caller can put it back later; null brings back the real
// one.
Clock* Clock::Install(Clock* clock) { return g_installed.exchange(clock); }

// ---- RealClock

SystemTimePoint RealClock::Now() { return system_clock::now(); }

ULONGLONG RealClock::TickCount()
{
    // The steady clock doesn't jump when the system's date is changed, so differences between
    // ticks stay meaningful.
    return static_cast<ULONGLONG>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void RealClock::Sleep(DWORD milliseconds)
{
    if (milliseconds == INFINITE) {
        for (;;) std::this_thread::sleep_for(hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The caller holds lock on entry and again on return. ready is tested under it after each wakeup,
// so a spurious one doesn't end the wait, and after a timeout its last answer is the result.
bool RealClock::WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& signal, DWORD timeoutMs,
                        const std::function<bool()>& ready)
{
    if (timeoutMs == 0) return ready();
    if (timeoutMs == INFINITE) {
        signal.wait(lock, [&] { return ready(); });
        return true;
    }
    return signal.wait_for(lock, milliseconds(timeoutMs), [&] { return ready(); });
}

// ---- VirtualClock

SystemTimePoint VirtualClock::DefaultStart() { return sys_days{year{2008} / January / 1}; }

// Wall time and ticks both derive from m_elapsed: with a start count of 1000 and 250 ms elapsed,
// TickCount gives 1250 and Now gives start plus 250 ms.
VirtualClock::VirtualClock(SystemTimePoint start, ULONGLONG startTickCount) : m_start(start), m_startTicks(startTickCount) {}

SystemTimePoint VirtualClock::Now()
{
    std::lock_guard guard(m_mutex);
    return m_start + milliseconds(m_elapsed);
}

ULONGLONG VirtualClock::TickCount()
{
    std::lock_guard guard(m_mutex);
    return m_startTicks + m_elapsed;
}

void VirtualClock::Sleep(DWORD milliseconds) { Advance(milliseconds); }

// The condition variable is not used: time passes by running scheduled actions until one makes
// ready true. With INFINITE the wait returns false once no action is left and ready is still
// false.
bool VirtualClock::WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable&, DWORD timeoutMs,
                           const std::function<bool()>& ready)
{
    if (ready()) return true;
    if (timeoutMs == 0) return false;
    ULONGLONG deadline = kNever;
    if (timeoutMs != INFINITE) {
        std::lock_guard guard(m_mutex);
        // With 100 ms elapsed and a timeout of 50 the deadline is 150. An action due at 120 runs;
        // one due at 200 does not, and time stops at 150.
        deadline = m_elapsed + timeoutMs;
    }
    for (;;) {
        bool ran;
        {
            // The action may need the caller's mutex. The inner block ends before ready is called,
            // so the lock is held again by then.
            Unlocked unlocked(lock);
            ran = RunNextActionUntil(deadline);
        }
        // Tested before ran, since another thread may have changed the state while the lock was
        // free.
        if (ready()) return true;
        if (!ran) return false;
    }
}

void VirtualClock::Advance(ULONGLONG milliseconds)
{
    ULONGLONG target;
    {
        std::lock_guard guard(m_mutex);
        // The target is fixed before any action runs, so actions that are scheduled on the way and
        // fall due by then run too.
        target = m_elapsed + milliseconds;
    }
    while (RunNextActionUntil(target)) {
    }
}

void VirtualClock::Schedule(ULONGLONG delayMs, std::function<void()> action)
{
    std::lock_guard guard(m_mutex);
    // Stored under its absolute due time. Even with a delay of 0 the action waits for the next
    // call that moves the clock.
    m_actions.emplace(m_elapsed + delayMs, std::move(action));
}

std::size_t VirtualClock::PendingActions() const
{
    std::lock_guard guard(m_mutex);
    return m_actions.size();
}

// Runs at most one action and returns true, or returns false with time moved up to limit.
bool VirtualClock::RunNextActionUntil(ULONGLONG limit)
{
    std::function<void()> action;
    {
        std::lock_guard guard(m_mutex);
        auto next = m_actions.begin();
        if (next == m_actions.end() || next->first > limit) {
            if (limit != kNever) m_elapsed = std::max(m_elapsed, limit);
            return false;
        }
        // An action may itself sleep, or another thread may advance the clock, so time can already
        // be past this point. std::max keeps it from going back.
        m_elapsed = std::max(m_elapsed, next->first);
        action = std::move(next->second);
        // Erased before it runs, so a nested Sleep inside the action can't start it again.
        m_actions.erase(next);
    }
    // Outside the lock: the action may read the clock, schedule more, or signal a waiter.
    action();
    return true;
}

// ---- Pauses that an abort ends

bool PauseUnlessAborted(DWORD milliseconds)
{
    if (!t_pauseAbort) {
        Clock::current().Sleep(milliseconds);
        return true;
    }
    // True means the whole pause passed. Any other result of the wait, such as the event being
    // signalled, gives false.
    return WaitForSingleObject(t_pauseAbort, milliseconds) == WAIT_TIMEOUT;
}

// Scopes nest: each puts back the event of the one around it, so they must end in reverse order
// and on the thread that opened them. The handle is borrowed and never closed here.
PauseAbortScope::PauseAbortScope(HANDLE abortEvent) noexcept : m_outer(t_pauseAbort) { t_pauseAbort = abortEvent; }

PauseAbortScope::~PauseAbortScope() { t_pauseAbort = m_outer; }

// The base class is built before Install publishes this object. Nested clocks must be destroyed in
// reverse order, or m_previous may name one that is gone.
ScopedVirtualClock::ScopedVirtualClock(SystemTimePoint start, ULONGLONG startTickCount)
    : VirtualClock(start, startTickCount), m_previous(Clock::Install(this))
{
}

ScopedVirtualClock::~ScopedVirtualClock() { Clock::Install(m_previous); }

}  // namespace platform

using platform::Clock;
using namespace std::chrono;

void Sleep(DWORD milliseconds) { Clock::current().Sleep(milliseconds); }

// Keeps the low 32 bits, which wrap after about 49.7 days. Unsigned subtraction still works across
// the wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
DWORD GetTickCount() { return static_cast<DWORD>(Clock::current().TickCount()); }

ULONGLONG GetTickCount64() { return Clock::current().TickCount(); }

void GetSystemTime(SYSTEMTIME* systemTime)
{
    if (systemTime) *systemTime = platform::ToSystemTime(platform::NowInMilliseconds());
}

void GetLocalTime(SYSTEMTIME* localTime)
{
    if (!localTime) return;
    const sys_time<milliseconds> now = platform::NowInMilliseconds();
    // Seconds and milliseconds come from the same reading, so they can't disagree at the turn of a
    // second.
    const sys_seconds seconds = floor<std::chrono::seconds>(now);
    const std::time_t t = system_clock::to_time_t(seconds);
    std::tm parts{};
    if (std::getenv("TZ")) {
        tzset();  // localtime_r need not notice a changed TZ by itself
        localtime_r(&t, &parts);
    } else {
        // Without TZ, local time is UTC.
        gmtime_r(&t, &parts);
    }
    localTime->wYear = static_cast<WORD>(parts.tm_year + 1900);
    localTime->wMonth = static_cast<WORD>(parts.tm_mon + 1);
    localTime->wDay = static_cast<WORD>(parts.tm_mday);
    localTime->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    localTime->wHour = static_cast<WORD>(parts.tm_hour);
    localTime->wMinute = static_cast<WORD>(parts.tm_min);
    localTime->wSecond = static_cast<WORD>(parts.tm_sec);
    localTime->wMilliseconds = static_cast<WORD>((now - seconds).count());
}

void GetSystemTimeAsFileTime(FILETIME* fileTime)
{
    if (!fileTime) return;
    // Counts units of 100 ns since 1601: the start of 1970 gives 116444736000000000.
    const auto ticks = floor<platform::FileTicks>(Clock::current().Now()) - platform::kFileTimeEpoch;
    const auto value = static_cast<ULONGLONG>(ticks.count());
    fileTime->dwLowDateTime = static_cast<DWORD>(value);
    fileTime->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime)
{
    if (!fileTime || !systemTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The high half is widened first, since shifting a 32-bit value by 32 is undefined.
    const ULONGLONG value = ULONGLONG{fileTime->dwHighDateTime} << 32 | fileTime->dwLowDateTime;
    // The division below is signed, so larger values can't be represented.
    if (value > static_cast<ULONGLONG>(std::numeric_limits<std::int64_t>::max())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Drops what is finer than a millisecond: 19,999 units become 1 ms.
    const milliseconds sinceEpoch(static_cast<std::int64_t>(value) / platform::kFileTicksPerMs);
    *systemTime = platform::ToSystemTime(platform::kFileTimeEpoch + sinceEpoch);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime)
{
    if (!systemTime || !fileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const SYSTEMTIME& st = *systemTime;
    const year_month_day date{year{st.wYear}, month{st.wMonth}, day{st.wDay}};
    // date.ok() rejects days such as February 30. wDayOfWeek is ignored. The year limits keep the
    // result from going negative or past a signed 64-bit count.
    if (st.wYear < 1601 || st.wYear > 30827 || !date.ok() || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 ||
        st.wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::int64_t dayNumber = (sys_days{date} - platform::kFileTimeEpoch).count();
    // 1601-01-02 01:00:00.500 has dayNumber 1, which gives 25 hours, 90,000,500 ms and then
    // 900,005,000,000 units. The 64-bit dayNumber makes the whole product 64-bit.
    const std::int64_t ms = ((dayNumber * 24 + st.wHour) * 60 + st.wMinute) * 60'000 + st.wSecond * 1000 + st.wMilliseconds;
    const auto value = static_cast<ULONGLONG>(ms * platform::kFileTicksPerMs);
    fileTime->dwLowDateTime = static_cast<DWORD>(value);
    fileTime->dwHighDateTime = static_cast<DWORD>(value >> 32);
    return TRUE;
}
