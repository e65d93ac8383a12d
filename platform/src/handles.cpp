/*
 * Implements Win32 handles and events over a table from handle values to shared kernel objects. A
 * call looks its handle up, which gives it a reference of its own, and then works on the object
 * without holding the table's lock. Closing a handle only removes the table's reference, so an
 * object lives until its last handle is closed and the last call using it has returned. Failures
 * set the last error and return the failure value of the call.
 */
#include "platform/handles.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/hresult.h"
#include "platform/lasterror.h"

namespace platform {
namespace {

// Handle values are never reused, so a stale handle fails instead of reaching a newer object.
class HandleTable {
public:
    HANDLE Open(std::shared_ptr<KernelObject> object)
    {
        std::lock_guard guard(m_mutex);
        // Stepped before use, so the first handle is 4 and a null handle finds nothing.
        m_next += 4;
        m_objects.emplace(m_next, std::move(object));
        return reinterpret_cast<HANDLE>(m_next);
    }

    std::shared_ptr<KernelObject> Find(HANDLE handle)
    {
        std::lock_guard guard(m_mutex);
        auto it = m_objects.find(reinterpret_cast<std::uintptr_t>(handle));
        // The copy of the pointer is made under the lock, so the object stays alive even if
        // another thread closes the handle right after.
        return it == m_objects.end() ? nullptr : it->second;
    }

    // The object leaves the table under the lock and is released outside it.
    std::shared_ptr<KernelObject> Remove(HANDLE handle)
    {
        std::lock_guard guard(m_mutex);
        auto it = m_objects.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == m_objects.end()) return nullptr;
        auto object = std::move(it->second);
        m_objects.erase(it);
        return object;
    }

    std::size_t Count()
    {
        std::lock_guard guard(m_mutex);
        return m_objects.size();
    }

private:
    std::mutex m_mutex;
    std::uintptr_t m_next = 0;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> m_objects;
};

// Never destroyed: handles may still be closed while the process's statics go away.
HandleTable& Table()
{
    // Built at the first use; the language makes that safe between threads.
    static auto* table = new HandleTable;
    return *table;
}

class Event final : public KernelObject {
public:
    Event(bool manualReset, bool signalled) : m_manualReset(manualReset), m_signalled(signalled) {}

    void Set()
    {
        {
            // Set under the mutex so that a waiter cannot miss it between testing the flag and
            // going to sleep. The wake-up comes after the unlock, so that woken threads do not run
            // straight into a held lock.
            std::lock_guard guard(m_mutex);
            m_signalled = true;
        }
        m_signal.notify_all();
    }

    void Reset()
    {
        std::lock_guard guard(m_mutex);
        m_signalled = false;
    }

    bool Wait(DWORD timeoutMs) override
    {
        std::unique_lock lock(m_mutex);
        if (!Clock::current().WaitFor(lock, m_signal, timeoutMs, [this] { return m_signalled; })) return false;
        // An auto-reset event is used up by the wait that succeeds; a manual-reset event stays
        // signalled until Reset. The signal is a flag, not a count, so two calls of Set before a
        // wait let one waiter through an auto-reset event.
        if (!m_manualReset) m_signalled = false;
        return true;
    }

private:
    const bool m_manualReset;
    bool m_signalled;
    std::mutex m_mutex;
    std::condition_variable m_signal;
};

// Null both for an unknown handle and for an object of another kind, so the event calls need only
// one test.
std::shared_ptr<Event> EventOf(HANDLE handle) { return std::dynamic_pointer_cast<Event>(ObjectOf(handle)); }

BOOL InvalidHandle()
{
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

HANDLE NewEvent(BOOL manualReset, BOOL initialState)
{
    HANDLE handle = OpenHandle(std::make_shared<Event>(manualReset != FALSE, initialState != FALSE));
    // Names are ignored, so an event is always a new one; clearing the last error keeps an old
    // ERROR_ALREADY_EXISTS from suggesting otherwise.
    SetLastError(ERROR_SUCCESS);
    return handle;
}

}  // namespace

HANDLE OpenHandle(std::shared_ptr<KernelObject> object) { return Table().Open(std::move(object)); }

std::shared_ptr<KernelObject> ObjectOf(HANDLE handle) { return Table().Find(handle); }

std::size_t test::OpenHandleCount() { return Table().Count(); }

}  // namespace platform

// As on the original platform, the pseudo handle is the all-ones value.
HANDLE GetCurrentProcess() { return INVALID_HANDLE_VALUE; }

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR)
{
    return platform::NewEvent(manualReset, initialState);
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR)
{
    return platform::NewEvent(manualReset, initialState);
}

BOOL SetEvent(HANDLE event)
{
    auto object = platform::EventOf(event);
    if (!object) return platform::InvalidHandle();
    object->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    auto object = platform::EventOf(event);
    if (!object) return platform::InvalidHandle();
    object->Reset();
    return TRUE;
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD, BOOL,
                     DWORD options)
{
    // Cleared first, so the caller does not keep an old value when the call fails.
    if (target) *target = nullptr;
    if (sourceProcess != GetCurrentProcess() || targetProcess != GetCurrentProcess()) return platform::InvalidHandle();
    if (!target) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Both handles lead to the same object: setting an event through one is seen through the
    // other. With DUPLICATE_CLOSE_SOURCE the source leaves the table, which is why the other
    // arguments are checked before; a call that fails on them leaves the source open.
    auto object = (options & DUPLICATE_CLOSE_SOURCE) ? platform::Table().Remove(source) : platform::ObjectOf(source);
    if (!object) return platform::InvalidHandle();
    *target = platform::OpenHandle(std::move(object));
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    auto object = platform::ObjectOf(handle);  // held for the wait, even if the handle is closed meanwhile
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return object->Wait(milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE handle)
{
    // The pseudo handle is not in the table, so closing it has to succeed here, as a call without
    // effect.
    if (handle == GetCurrentProcess()) return TRUE;
    // The removed reference is dropped at the end of this condition, when the table is unlocked
    // again. A thread waiting on the object still holds its own.
    if (!platform::Table().Remove(handle)) return platform::InvalidHandle();
    return TRUE;
}
