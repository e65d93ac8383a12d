#include "platform/faults.h"

#include <mutex>
#include <thread>

namespace platform::faults {

namespace detail {
std::atomic<bool> g_armed{false};
}  // namespace detail

namespace {

// Written by Arm and Disarm, read by the armed thread's calls: the lock only guards against a
// call of another thread reading a half-made state.
struct State {
    std::mutex mutex;
    std::thread::id thread;
    unsigned long failAt = 0;
    unsigned long calls = 0;
    const char* fired = nullptr;
};

State& state()
{
    static State s;
    return s;
}

}  // namespace

bool detail::fail_now(const char* call) noexcept
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (std::this_thread::get_id() != s.thread) return false;
    if (++s.calls != s.failAt) return false;
    s.fired = call;
    return true;
}

void Arm(unsigned long n) noexcept
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.thread = std::this_thread::get_id();
    s.failAt = n;
    s.calls = 0;
    s.fired = nullptr;
    detail::g_armed.store(true, std::memory_order_relaxed);
}

void Disarm() noexcept
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    detail::g_armed.store(false, std::memory_order_relaxed);
    s.thread = std::thread::id();
}

unsigned long Calls() noexcept
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.calls;
}

const char* FiredCall() noexcept
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.fired;
}

}  // namespace platform::faults
