// The calling interface of the communication library ("ostrel_link.dll" and
// "ostrel_core.dll"), which the module loads at run time and binds by name. Every function
// returns a status: not negative on success, a code 0x840094xx on failure (0x8400940B when
// a receive times out). Handles are the library's; objects registered must offer IPhoneLink.
#pragma once

#include "platform/unknown.h"

extern "C" {
using OLKRegister_t = LONG (*)(IUnknown* object, DWORD* handle, const char16_t* name, DWORD options);
using OLKUnregister_t = LONG (*)(DWORD handle);
using OLKSend_t = LONG (*)(DWORD handle, const BYTE* data, DWORD size, DWORD type, DWORD mode, DWORD timeoutMs, DWORD reserved1,
                           DWORD reserved2, DWORD reserved3, DWORD* sendValue);
using OLKCancelSend_t = LONG (*)(DWORD handle);
using OLKReceive_t = LONG (*)(DWORD handle, BYTE** buffer, DWORD* bufferSize, DWORD* received, DWORD* value1, DWORD* value2,
                              DWORD timeoutMs, DWORD reserved1, DWORD reserved2, DWORD reserved3);
using OLKClearBuffer_t = LONG (*)(DWORD handle);
using OLKCancelReceive_t = LONG (*)(DWORD handle);
using OLKDefineFilter_t = LONG (*)(DWORD handle, const BYTE* filter, DWORD size);
using OLKEnableUserFilter_t = LONG (*)(DWORD handle, BYTE enable);
using OLKClearFilter_t = LONG (*)(DWORD handle);
using OLKSubscribeEvents_t = LONG (*)(DWORD handle, DWORD events);
using OLKUnSubscribeEvents_t = LONG (*)(DWORD handle, DWORD events);
using OLKCallback_t = void (*)(DWORD handle, void* context);
using OLKSetOnSentCallBack_t = LONG (*)(DWORD handle, OLKCallback_t callback, void* context);
using OLKReleaseCallBack_t = LONG (*)(DWORD handle);
using OLKGetObjectID_t = LONG (*)(DWORD handle, BYTE* objectId);
using OLKEnableObjectIDFilter_t = LONG (*)(DWORD handle, BYTE enable);
using OLKReleaseObjectID_t = LONG (*)(DWORD handle);
using OLKGetUTID_t = LONG (*)(BYTE* transactionId);
using OLKSetOnReceivedCallBack_t = LONG (*)(DWORD handle, OLKCallback_t callback, void* context);
using OLKGetRxMessageCount_t = LONG (*)(DWORD handle, DWORD* count);
using OLKEnableTimeStamp_t = LONG (*)(DWORD handle, BYTE enable);
using OLKSetReservationKey_t = LONG (*)(DWORD handle, DWORD key);
}

// The library's status codes.
namespace olk {
constexpr LONG kOk = 0;
constexpr LONG kKeyWordMissing = static_cast<LONG>(0x84009403);
constexpr LONG kDriverInitFailed = static_cast<LONG>(0x84009404);
constexpr LONG kNotSupported = static_cast<LONG>(0x84009406);
constexpr LONG kConnectionNotOpen = static_cast<LONG>(0x84009409);
constexpr LONG kTimeout = static_cast<LONG>(0x8400940B);
constexpr LONG kInvalidMessageType = static_cast<LONG>(0x8400940C);
constexpr LONG kNoAdviceConnection = static_cast<LONG>(0x84009410);
constexpr LONG kAdviceLimit = static_cast<LONG>(0x84009411);
constexpr LONG kConnectionAlreadyOpen = static_cast<LONG>(0x84009414);
constexpr LONG kSendFailed = static_cast<LONG>(0x84009427);
constexpr LONG kReceiveFailed = static_cast<LONG>(0x84009428);
}  // namespace olk
