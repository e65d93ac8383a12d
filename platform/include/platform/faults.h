// Faults on demand: the n-th counted platform call fails as it would when its resource runs out.
//
// Counted calls: the methods of the platform's storages and streams (memory storages, compound
// files, memory streams) and the functions that make them; the DOM document's creation, load,
// loadXML, save, create... and select... calls; and the allocations SysAllocString (and its
// ...Len, ...ByteLen and ReAlloc forms), CoTaskMemAlloc / CoTaskMemRealloc and SafeArrayCreate.
// A failing call answers its natural failure: STG_E_READFAULT, STG_E_WRITEFAULT or
// STG_E_INSUFFICIENTMEMORY from storages and streams, E_OUTOFMEMORY from the DOM, null from an
// allocation.
//
// Tests arm the hook with Arm(n) (or a FaultScope) and run a whole operation for n = 1, 2, ...
// until it runs without the fault firing: that proves every failure point on the way is handled.
// Only the calls of the thread that armed the hook are counted, so the count does not depend on
// what other threads (the phone link's) do at the time. A fault fires once; later calls succeed.
// Disarmed, which is the default, a counted call costs one relaxed atomic load.
#pragma once

#include <atomic>

namespace platform::faults {

namespace detail {
extern std::atomic<bool> g_armed;
bool fail_now(const char* call) noexcept;
}  // namespace detail

// Whether this counted call (named for the report, "IStream::Write") is the one to fail.
inline bool Fail(const char* call) noexcept
{
    return detail::g_armed.load(std::memory_order_relaxed) && detail::fail_now(call);
}

// Counts the calls of this thread from now on; the n-th fails (n = 0: none fails, only counts).
void Arm(unsigned long n) noexcept;
void Disarm() noexcept;
// The calls counted since Arm, the failed one included.
unsigned long Calls() noexcept;
// The call that failed since Arm, or null when none has.
const char* FiredCall() noexcept;

// Arms the hook for its lifetime.
class FaultScope {
public:
    explicit FaultScope(unsigned long n) noexcept { Arm(n); }
    ~FaultScope() { Disarm(); }
    FaultScope(const FaultScope&) = delete;
    FaultScope& operator=(const FaultScope&) = delete;
};

}  // namespace platform::faults
