// The exported functions of the communication library, with the signatures the module
// binds by name (kxapi/olk.h). Arguments the module passes as constants are accepted and
// not acted on: the registration's name and options, the send mode and time-out (a send is
// over when the link has taken the frame), and the reserved words.
#include <type_traits>

#include "commlib/library.h"

using commlib::Library;

extern "C" {

LONG OLKRegister(IUnknown* object, DWORD* handle, const char16_t*, DWORD)
{
    return Library::Instance().Register(object, handle);
}

LONG OLKUnregister(DWORD handle) { return Library::Instance().Unregister(handle); }

// The number of bytes sent goes to sendValue.
LONG OLKSend(DWORD handle, const BYTE* data, DWORD size, DWORD type, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD* sendValue)
{
    return Library::Instance().Send(handle, data, size, type, sendValue);
}

LONG OLKCancelSend(DWORD handle) { return Library::Instance().CancelSend(handle); }

// Copies the next frame into *buffer, at most *bufferSize bytes, and its length into
// *received. value1 gets the frame's full length, value2 the tick count of its arrival when
// time stamps are on (else 0). A frame longer than the buffer arrives cut, with
// 0x84009428; it is not kept.
LONG OLKReceive(DWORD handle, BYTE** buffer, DWORD* bufferSize, DWORD* received, DWORD* value1, DWORD* value2,
                DWORD timeoutMs, DWORD, DWORD, DWORD)
{
    if (!buffer || !*buffer || !bufferSize || !received)
        return olk::kKeyWordMissing;
    return Library::Instance().Receive(handle, *buffer, *bufferSize, received, value1, value2, timeoutMs);
}

LONG OLKClearBuffer(DWORD handle) { return Library::Instance().ClearBuffer(handle); }

LONG OLKCancelReceive(DWORD handle) { return Library::Instance().CancelReceive(handle); }

// The user filter: the resources (byte 3) whose frames the registration takes.
LONG OLKDefineFilter(DWORD handle, const BYTE* filter, DWORD size)
{
    return Library::Instance().DefineFilter(handle, filter, size);
}

LONG OLKEnableUserFilter(DWORD handle, BYTE enable) { return Library::Instance().EnableUserFilter(handle, enable != 0); }

LONG OLKClearFilter(DWORD handle) { return Library::Instance().ClearFilter(handle); }

// The library raises no events; a subscription is kept and answered.
LONG OLKSubscribeEvents(DWORD handle, DWORD events) { return Library::Instance().SubscribeEvents(handle, events, true); }

LONG OLKUnSubscribeEvents(DWORD handle, DWORD events)
{
    return Library::Instance().SubscribeEvents(handle, events, false);
}

// Called after each frame sent, on the sender's thread.
LONG OLKSetOnSentCallBack(DWORD handle, OLKCallback_t callback, void* context)
{
    return Library::Instance().SetOnSentCallback(handle, callback, context);
}

LONG OLKReleaseCallBack(DWORD handle) { return Library::Instance().ReleaseCallbacks(handle); }

LONG OLKGetObjectID(DWORD handle, BYTE* objectId) { return Library::Instance().GetObjectId(handle, objectId); }

LONG OLKEnableObjectIDFilter(DWORD handle, BYTE enable)
{
    return Library::Instance().EnableObjectIdFilter(handle, enable != 0);
}

LONG OLKReleaseObjectID(DWORD handle) { return Library::Instance().ReleaseObjectId(handle); }

LONG OLKGetUTID(BYTE* transactionId) { return Library::Instance().NextTransactionId(transactionId); }

// Called for each frame queued for the registration, on the thread that read it.
LONG OLKSetOnReceivedCallBack(DWORD handle, OLKCallback_t callback, void* context)
{
    return Library::Instance().SetOnReceivedCallback(handle, callback, context);
}

LONG OLKGetRxMessageCount(DWORD handle, DWORD* count) { return Library::Instance().ReceivedCount(handle, count); }

LONG OLKEnableTimeStamp(DWORD handle, BYTE enable) { return Library::Instance().EnableTimeStamps(handle, enable != 0); }

LONG OLKSetReservationKey(DWORD handle, DWORD key) { return Library::Instance().SetReservationKey(handle, key); }

}  // extern "C"

static_assert(std::is_same_v<decltype(&OLKRegister), OLKRegister_t>);
static_assert(std::is_same_v<decltype(&OLKUnregister), OLKUnregister_t>);
static_assert(std::is_same_v<decltype(&OLKSend), OLKSend_t>);
static_assert(std::is_same_v<decltype(&OLKCancelSend), OLKCancelSend_t>);
static_assert(std::is_same_v<decltype(&OLKReceive), OLKReceive_t>);
static_assert(std::is_same_v<decltype(&OLKClearBuffer), OLKClearBuffer_t>);
static_assert(std::is_same_v<decltype(&OLKCancelReceive), OLKCancelReceive_t>);
static_assert(std::is_same_v<decltype(&OLKDefineFilter), OLKDefineFilter_t>);
static_assert(std::is_same_v<decltype(&OLKEnableUserFilter), OLKEnableUserFilter_t>);
static_assert(std::is_same_v<decltype(&OLKClearFilter), OLKClearFilter_t>);
static_assert(std::is_same_v<decltype(&OLKSubscribeEvents), OLKSubscribeEvents_t>);
static_assert(std::is_same_v<decltype(&OLKUnSubscribeEvents), OLKUnSubscribeEvents_t>);
static_assert(std::is_same_v<decltype(&OLKSetOnSentCallBack), OLKSetOnSentCallBack_t>);
static_assert(std::is_same_v<decltype(&OLKReleaseCallBack), OLKReleaseCallBack_t>);
static_assert(std::is_same_v<decltype(&OLKGetObjectID), OLKGetObjectID_t>);
static_assert(std::is_same_v<decltype(&OLKEnableObjectIDFilter), OLKEnableObjectIDFilter_t>);
static_assert(std::is_same_v<decltype(&OLKReleaseObjectID), OLKReleaseObjectID_t>);
static_assert(std::is_same_v<decltype(&OLKGetUTID), OLKGetUTID_t>);
static_assert(std::is_same_v<decltype(&OLKSetOnReceivedCallBack), OLKSetOnReceivedCallBack_t>);
static_assert(std::is_same_v<decltype(&OLKGetRxMessageCount), OLKGetRxMessageCount_t>);
static_assert(std::is_same_v<decltype(&OLKEnableTimeStamp), OLKEnableTimeStamp_t>);
static_assert(std::is_same_v<decltype(&OLKSetReservationKey), OLKSetReservationKey_t>);
