// The communication library as its user sees it: loaded by file name, its functions bound
// by name, freed at the end.
#pragma once

#include <span>

#include "kxapi/olk.h"
#include "platform/module.h"

namespace olktest {

class OlkApi {
public:
    // "ostrel_link.dll" or "ostrel_core.dll" from the program's folder, or a full path.
    explicit OlkApi(const char16_t* file) : m_module(LoadLibraryW(file))
    {
        if (!m_module)
            return;
#define KX_BIND(name) name = reinterpret_cast<name##_t>(GetProcAddress(m_module, #name))
        KX_BIND(OLKRegister);
        KX_BIND(OLKUnregister);
        KX_BIND(OLKSend);
        KX_BIND(OLKCancelSend);
        KX_BIND(OLKReceive);
        KX_BIND(OLKClearBuffer);
        KX_BIND(OLKCancelReceive);
        KX_BIND(OLKDefineFilter);
        KX_BIND(OLKEnableUserFilter);
        KX_BIND(OLKClearFilter);
        KX_BIND(OLKSubscribeEvents);
        KX_BIND(OLKUnSubscribeEvents);
        KX_BIND(OLKSetOnSentCallBack);
        KX_BIND(OLKReleaseCallBack);
        KX_BIND(OLKGetObjectID);
        KX_BIND(OLKEnableObjectIDFilter);
        KX_BIND(OLKReleaseObjectID);
        KX_BIND(OLKGetUTID);
        KX_BIND(OLKSetOnReceivedCallBack);
        KX_BIND(OLKGetRxMessageCount);
        KX_BIND(OLKEnableTimeStamp);
        KX_BIND(OLKSetReservationKey);
#undef KX_BIND
    }
    ~OlkApi()
    {
        if (m_module)
            FreeLibrary(m_module);
    }
    OlkApi(const OlkApi&) = delete;
    OlkApi& operator=(const OlkApi&) = delete;

    HMODULE Module() const { return m_module; }

    // The calls as the module makes them.
    LONG Register(IUnknown* object, DWORD* handle) const { return OLKRegister(object, handle, u"test", 9); }
    LONG Send(DWORD handle, std::span<const BYTE> frame, DWORD* sent = nullptr) const
    {
        DWORD value = 0;
        return OLKSend(handle, frame.data(), static_cast<DWORD>(frame.size()), 3, 1, 5000, 0, 0, 0, sent ? sent : &value);
    }
    LONG Receive(DWORD handle, BYTE* buffer, DWORD size, DWORD* received, DWORD timeoutMs, DWORD* value1 = nullptr,
                 DWORD* value2 = nullptr) const
    {
        DWORD ignored1 = 0, ignored2 = 0;
        return OLKReceive(handle, &buffer, &size, received, value1 ? value1 : &ignored1, value2 ? value2 : &ignored2,
                          timeoutMs, 0, 0, 0);
    }
    BYTE ObjectId(DWORD handle) const
    {
        BYTE id = 0;
        OLKGetObjectID(handle, &id);
        return id;
    }

    OLKRegister_t OLKRegister = nullptr;
    OLKUnregister_t OLKUnregister = nullptr;
    OLKSend_t OLKSend = nullptr;
    OLKCancelSend_t OLKCancelSend = nullptr;
    OLKReceive_t OLKReceive = nullptr;
    OLKClearBuffer_t OLKClearBuffer = nullptr;
    OLKCancelReceive_t OLKCancelReceive = nullptr;
    OLKDefineFilter_t OLKDefineFilter = nullptr;
    OLKEnableUserFilter_t OLKEnableUserFilter = nullptr;
    OLKClearFilter_t OLKClearFilter = nullptr;
    OLKSubscribeEvents_t OLKSubscribeEvents = nullptr;
    OLKUnSubscribeEvents_t OLKUnSubscribeEvents = nullptr;
    OLKSetOnSentCallBack_t OLKSetOnSentCallBack = nullptr;
    OLKReleaseCallBack_t OLKReleaseCallBack = nullptr;
    OLKGetObjectID_t OLKGetObjectID = nullptr;
    OLKEnableObjectIDFilter_t OLKEnableObjectIDFilter = nullptr;
    OLKReleaseObjectID_t OLKReleaseObjectID = nullptr;
    OLKGetUTID_t OLKGetUTID = nullptr;
    OLKSetOnReceivedCallBack_t OLKSetOnReceivedCallBack = nullptr;
    OLKGetRxMessageCount_t OLKGetRxMessageCount = nullptr;
    OLKEnableTimeStamp_t OLKEnableTimeStamp = nullptr;
    OLKSetReservationKey_t OLKSetReservationKey = nullptr;

private:
    HMODULE m_module;
};

}  // namespace olktest
