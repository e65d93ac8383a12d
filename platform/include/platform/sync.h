// Critical sections (recursive, as the platform's are) and interlocked counters.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/types.h"

// Lock calls go straight to the recursive mutex inside the section; counter calls work on the
// caller's plain LONG through a temporary atomic_ref, sequentially consistent.
struct CRITICAL_SECTION {
    std::recursive_mutex mutex;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

// The mutex is ready once the struct is constructed, so raw memory passed here stays unusable.
inline void InitializeCriticalSection(CRITICAL_SECTION*) {}
inline BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION*, DWORD) { return TRUE; }
inline void DeleteCriticalSection(CRITICAL_SECTION*) {}
inline void EnterCriticalSection(CRITICAL_SECTION* cs) { cs->mutex.lock(); }
inline BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) { return cs->mutex.try_lock() ? TRUE : FALSE; }
// Must run on the owning thread, once per successful enter.
inline void LeaveCriticalSection(CRITICAL_SECTION* cs) { cs->mutex.unlock(); }

// The interlocked functions return the new value, as the platform's do.
inline LONG InterlockedIncrement(volatile LONG* p) { return std::atomic_ref<LONG>(const_cast<LONG&>(*p)).fetch_add(1) + 1; }
inline LONG InterlockedDecrement(volatile LONG* p) { return std::atomic_ref<LONG>(const_cast<LONG&>(*p)).fetch_sub(1) - 1; }
// Returns the value held before the store, not v.
inline LONG InterlockedExchange(volatile LONG* p, LONG v) { return std::atomic_ref<LONG>(const_cast<LONG&>(*p)).exchange(v); }
inline LONG InterlockedCompareExchange(volatile LONG* p, LONG exchange, LONG comparand)
{
    // A mismatch loads the current value into comparand; a match leaves it equal to the old one.
    // With *p 5 and comparand 3, *p stays 5 and 5 is returned.
    std::atomic_ref<LONG>(const_cast<LONG&>(*p)).compare_exchange_strong(comparand, exchange);
    return comparand;
}
