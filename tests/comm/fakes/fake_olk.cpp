// A fake communication library: every function records its call; registrations hold their
// object; frames sent go to the test's script, which may deliver replies; OLKReceive waits
// for a frame on the platform clock. The build leaves out functions to make the variants
// that the binding must refuse.
#include <algorithm>
#include <type_traits>

#include "support/fake_olk.h"
#include "kxapi/olk.h"
#include "platform/clock.h"

#ifndef FAKE_OLK_RX
#define FAKE_OLK_RX 1
#endif
#ifndef FAKE_OLK_RESERVATION
#define FAKE_OLK_RESERVATION 1
#endif
#ifndef FAKE_OLK_SENT_CALLBACK
#define FAKE_OLK_SENT_CALLBACK 1
#endif

#define FAKE_OLK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

fake_olk::State g_state;
DWORD g_nextHandle = 1;

// Records the call; the status the test asked this function to fail with, else 0.
LONG Record(const char* function, std::vector<DWORD> args = {})
{
    g_state.calls.push_back({function, std::move(args)});
    const auto failure = g_state.failures.find(function);
    return failure == g_state.failures.end() ? olk::kOk : failure->second;
}

bool IsOpen(DWORD handle)
{
    return std::any_of(g_state.registrations.begin(), g_state.registrations.end(),
                       [&](const fake_olk::Registration& r) { return r.handle == handle; });
}

LONG Simple(const char* function, DWORD handle)
{
    if (LONG status = Record(function, {handle}))
        return status;
    return IsOpen(handle) ? olk::kOk : olk::kConnectionNotOpen;
}

}  // namespace

FAKE_OLK_EXPORT fake_olk::State* FakeOlkGetState() { return &g_state; }

FAKE_OLK_EXPORT LONG OLKRegister(IUnknown* object, DWORD* handle, const char16_t* name, DWORD options)
{
    if (LONG status = Record("OLKRegister", {options}))
        return status;
    if (!object || !handle || !name)
        return olk::kKeyWordMissing;
    object->AddRef();
    *handle = g_nextHandle++;
    g_state.registrations.push_back({*handle, object, name, options});
    return olk::kOk;
}

FAKE_OLK_EXPORT LONG OLKUnregister(DWORD handle)
{
    if (LONG status = Record("OLKUnregister", {handle}))
        return status;
    auto& registrations = g_state.registrations;
    const auto it = std::find_if(registrations.begin(), registrations.end(), [&](const auto& r) { return r.handle == handle; });
    if (it == registrations.end())
        return olk::kConnectionNotOpen;
    it->object->Release();
    registrations.erase(it);
    return olk::kOk;
}

FAKE_OLK_EXPORT LONG OLKSend(DWORD handle, const BYTE* data, DWORD size, DWORD type, DWORD mode, DWORD timeoutMs, DWORD reserved1,
                             DWORD reserved2, DWORD reserved3, DWORD* sendValue)
{
    if (LONG status = Record("OLKSend", {handle, size, type, mode, timeoutMs, reserved1, reserved2, reserved3}))
        return status;
    if (!IsOpen(handle))
        return olk::kConnectionNotOpen;
    std::vector<BYTE> frame(data, data + size);
    g_state.sent.push_back(frame);
    g_state.sendValues.push_back(sendValue);
    if (g_state.onSend)
        g_state.onSend(g_state, frame);
    return olk::kOk;
}

FAKE_OLK_EXPORT LONG OLKReceive(DWORD handle, BYTE** buffer, DWORD* bufferSize, DWORD* received, DWORD* value1, DWORD* value2,
                                DWORD timeoutMs, DWORD reserved1, DWORD reserved2, DWORD reserved3)
{
    if (LONG status = Record("OLKReceive", {handle, bufferSize ? *bufferSize : 0, timeoutMs, reserved1, reserved2, reserved3}))
        return status;
    if (!IsOpen(handle))
        return olk::kConnectionNotOpen;
    if (!buffer || !*buffer || !bufferSize || !received || !value1 || !value2)
        return olk::kKeyWordMissing;
    *received = 0;
    std::unique_lock lock(g_state.mutex);
    if (!platform::Clock::current().WaitFor(lock, g_state.signal, timeoutMs, [] { return !g_state.queue.empty(); }))
        return olk::kTimeout;
    const std::vector<BYTE> frame = std::move(g_state.queue.front());
    g_state.queue.pop_front();
    const auto copied = std::min<std::size_t>(frame.size(), *bufferSize);
    std::copy_n(frame.begin(), copied, *buffer);
    *received = g_state.reportedLength.value_or(static_cast<DWORD>(copied));
    *value1 = 0;
    *value2 = 0;
    return olk::kOk;
}

FAKE_OLK_EXPORT LONG OLKClearBuffer(DWORD handle)
{
    if (LONG status = Simple("OLKClearBuffer", handle))
        return status;
    std::lock_guard lock(g_state.mutex);
    g_state.queue.clear();
    return olk::kOk;
}

FAKE_OLK_EXPORT LONG OLKGetObjectID(DWORD handle, BYTE* objectId)
{
    if (LONG status = Simple("OLKGetObjectID", handle))
        return status;
    if (!objectId)
        return olk::kKeyWordMissing;
    *objectId = g_state.objectId;
    return olk::kOk;
}

FAKE_OLK_EXPORT LONG OLKEnableObjectIDFilter(DWORD handle, BYTE enable)
{
    if (LONG status = Record("OLKEnableObjectIDFilter", {handle, enable}))
        return status;
    return IsOpen(handle) ? olk::kOk : olk::kConnectionNotOpen;
}

FAKE_OLK_EXPORT LONG OLKReleaseObjectID(DWORD handle) { return Simple("OLKReleaseObjectID", handle); }

FAKE_OLK_EXPORT LONG OLKGetUTID(BYTE* transactionId)
{
    if (LONG status = Record("OLKGetUTID"))
        return status;
    if (!transactionId)
        return olk::kKeyWordMissing;
    *transactionId = g_state.nextTransactionId++;
    return olk::kOk;
}

// Bound but never called by the stream.
FAKE_OLK_EXPORT LONG OLKCancelSend(DWORD handle) { return Simple("OLKCancelSend", handle); }
FAKE_OLK_EXPORT LONG OLKCancelReceive(DWORD handle) { return Simple("OLKCancelReceive", handle); }
FAKE_OLK_EXPORT LONG OLKDefineFilter(DWORD handle, const BYTE*, DWORD) { return Simple("OLKDefineFilter", handle); }
FAKE_OLK_EXPORT LONG OLKEnableUserFilter(DWORD handle, BYTE) { return Simple("OLKEnableUserFilter", handle); }
FAKE_OLK_EXPORT LONG OLKClearFilter(DWORD handle) { return Simple("OLKClearFilter", handle); }
FAKE_OLK_EXPORT LONG OLKSubscribeEvents(DWORD handle, DWORD) { return Simple("OLKSubscribeEvents", handle); }
FAKE_OLK_EXPORT LONG OLKUnSubscribeEvents(DWORD handle, DWORD) { return Simple("OLKUnSubscribeEvents", handle); }
#if FAKE_OLK_SENT_CALLBACK
FAKE_OLK_EXPORT LONG OLKSetOnSentCallBack(DWORD handle, OLKCallback_t, void*) { return Simple("OLKSetOnSentCallBack", handle); }
#endif
FAKE_OLK_EXPORT LONG OLKReleaseCallBack(DWORD handle) { return Simple("OLKReleaseCallBack", handle); }
FAKE_OLK_EXPORT LONG OLKSetOnReceivedCallBack(DWORD handle, OLKCallback_t, void*) { return Simple("OLKSetOnReceivedCallBack", handle); }
#if FAKE_OLK_RX
FAKE_OLK_EXPORT LONG OLKGetRxMessageCount(DWORD handle, DWORD*) { return Simple("OLKGetRxMessageCount", handle); }
FAKE_OLK_EXPORT LONG OLKEnableTimeStamp(DWORD handle, BYTE) { return Simple("OLKEnableTimeStamp", handle); }
#endif
#if FAKE_OLK_RESERVATION
FAKE_OLK_EXPORT LONG OLKSetReservationKey(DWORD handle, DWORD) { return Simple("OLKSetReservationKey", handle); }
#endif

// The fake keeps to the library's calling interface.
static_assert(std::is_same_v<decltype(&OLKRegister), OLKRegister_t>);
static_assert(std::is_same_v<decltype(&OLKUnregister), OLKUnregister_t>);
static_assert(std::is_same_v<decltype(&OLKSend), OLKSend_t>);
static_assert(std::is_same_v<decltype(&OLKReceive), OLKReceive_t>);
static_assert(std::is_same_v<decltype(&OLKClearBuffer), OLKClearBuffer_t>);
static_assert(std::is_same_v<decltype(&OLKGetObjectID), OLKGetObjectID_t>);
static_assert(std::is_same_v<decltype(&OLKEnableObjectIDFilter), OLKEnableObjectIDFilter_t>);
static_assert(std::is_same_v<decltype(&OLKReleaseObjectID), OLKReleaseObjectID_t>);
static_assert(std::is_same_v<decltype(&OLKGetUTID), OLKGetUTID_t>);
static_assert(std::is_same_v<decltype(&OLKDefineFilter), OLKDefineFilter_t>);
static_assert(std::is_same_v<decltype(&OLKSetOnReceivedCallBack), OLKSetOnReceivedCallBack_t>);
