// Kernel objects and their handles: a process-wide table of reference-counted objects, and
// the events the system waits on. Waits with a time-out go through the platform clock.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/clock.h"
#include "platform/types.h"

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
using LPHANDLE = HANDLE*;

constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_ABANDONED = 0x00000080;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x1;
constexpr DWORD DUPLICATE_SAME_ACCESS = 0x2;

// The pseudo handle of the calling process; it needs no closing.
HANDLE GetCurrentProcess();

// An event: manual-reset events stay signalled until reset; auto-reset events let one
// successful wait through and reset. The name is ignored: every call makes a new event.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
inline HANDLE CreateEvent(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    return CreateEventW(attributes, manualReset, initialState, name);
}
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Both processes must be GetCurrentProcess(). The duplicate refers to the same object and
// stays valid when the source is closed; access is always the same, inheritance is ignored.
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD desiredAccess,
                     BOOL inheritHandle, DWORD options);
// WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED with ERROR_INVALID_HANDLE for a handle that is
// not open. A zero time-out answers at once.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// FALSE with ERROR_INVALID_HANDLE for a handle that is not open.
BOOL CloseHandle(HANDLE handle);

namespace platform {

// An object that handles refer to. It lives while a handle (or a wait) holds it.
class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Waits until the object is signalled, taking the signal where the object's kind
    // consumes it; false on time-out.
    virtual bool Wait(DWORD timeoutMs) = 0;
};

// Opens a new handle to `object` (the table's way in for every kind of kernel object).
HANDLE OpenHandle(std::shared_ptr<KernelObject> object);
// The object of an open handle, or null.
std::shared_ptr<KernelObject> ObjectOf(HANDLE handle);

namespace test {
// The number of handles open in the process, so that tests can prove that none leaks.
std::size_t OpenHandleCount();
}  // namespace test

}  // namespace platform
