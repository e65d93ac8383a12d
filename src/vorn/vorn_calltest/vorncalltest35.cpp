#include "vorn/vorn_calltest/vorncalltest35.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "kxapi/olk.h"
#include "platform/hresult.h"
#include "platform/lasterror.h"
#include "platform/profile.h"

namespace {

struct ByteMap {
    WORD from;
    WORD to;
};

// The service's call modes and the server's mode bytes.
constexpr ByteMap kModes[] = {{0x00, 0x0B}, {0x01, 0x05}, {0x02, 0x01}, {0x03, 0x08}, {0x80, 0x0E},
                              {0x81, 0x0F}, {0xA9, 0x07}, {0xAB, 0x0C}, {0xAC, 0x0D}};
// The service's release causes and the server's cause bytes.
constexpr ByteMap kCauses[] = {{4, 0x85}, {5, 0xAC}, {6, 0xAB}};
// The server's call statuses and the service's.
constexpr ByteMap kStatuses[] = {{0, 0x00}, {2, 0x11}, {4, 0x02}, {5, 0x08}};

template <std::size_t N>
std::optional<WORD> Forward(const ByteMap (&map)[N], WORD value)
{
    for (const ByteMap& pair : map)
        if (pair.from == value)
            return pair.to;
    return std::nullopt;
}

template <std::size_t N>
WORD Backward(const ByteMap (&map)[N], WORD value)
{
    for (const ByteMap& pair : map)
        if (pair.to == value)
            return pair.from;
    return CVornCallTest35::kNoStatus;
}

WORD MapStatus(WORD status) { return Forward(kStatuses, status).value_or(CVornCallTest35::kNoStatus); }

constexpr LONG kInvalid = E_INVALIDARG;
constexpr int kIndexes = 4;

}  // namespace

template <class Step>
LONG CVornCallTest35::WithTimeout(WORD seconds, Step step)
{
    WORD own = 0;
    GetTimeout(&own);
    SetTimeout(seconds);
    const LONG result = step();
    SetTimeout(own);
    return result;
}

LONG CVornCallTest35::VornCallCreate(WORD mode, const char16_t* number)
{
    if (!number)
        return Refuse(kInvalid, "VornCallCreate 'NULL parameter';VORN=0x%x", kInvalid);
    const std::optional<WORD> serverMode = Forward(kModes, mode);
    if (!serverMode)
        return Refuse(kInvalid, "VornCallCreate 'unknown call mode';VORN=0x%x", kInvalid);
    if (MsgCallCreate(static_cast<BYTE>(*serverMode), number) != 0) {
        AppendError("VornCallCreate 'TRAV error';VORN=0x%x", VornStatus::TravFailed);
        return VornStatus::TravFailed;
    }
    return 0;
}

LONG CVornCallTest35::VornCallCreate(WORD timeout, const char16_t* number, DWORD* status)
{
    if (!number || !status)
        return Refuse(kInvalid, "VornCallCreate 'NULL parameter';VORN=0x%x", kInvalid);
    WORD callId = 0;
    WORD word = 0;
    if (WithTimeout(timeout, [&] { return MsgCallCreate(&callId, &word); }) != 0) {
        AppendError("VornCallCreate 'TRAV error';VORN=0x%x", VornStatus::TravFailed);
        return VornStatus::TravFailed;
    }
    if (word >> 8 == m_byExpectedCallStatus) {
        *status = 0;
        return 0;
    }
    *status = word & 0xFF;
    return Refuse(VornStatus::General, "VornCallCreate 'call status not OK';VORN=0x%x", VornStatus::General);
}

LONG CVornCallTest35::VornCallAnswer()
{
    if (MsgCallAnswer() != 0) {
        AppendError("VornCallAnswer 'TRAV error';VORN=0x%x", VornStatus::TravFailed);
        return VornStatus::TravFailed;
    }
    return 0;
}

LONG CVornCallTest35::VornCallAnswer(WORD timeout, WORD* callId)
{
    if (!callId) {
        SetError("VornCallAnswer 'null pointer';VORN=0x%x", kInvalid);
        SetErrorCode(kInvalid);
        return kInvalid;
    }
    WORD status = 0;
    if (WithTimeout(timeout, [&] { return MsgCallAnswer(callId, &status); }) != 0) {
        AppendError("VornCallAnswer 'TRAV error';VORN=0x%x", VornStatus::TravFailed);
        return VornStatus::TravFailed;
    }
    if (status != 0x08)
        return Refuse(VornStatus::General, "VornCallAnswer;server couldn't answer;SRV=0x%x", status);
    return 0;
}

LONG CVornCallTest35::VornCallRelease(WORD callId, WORD cause)
{
    if (callId != 1 && callId != 0xFF)
        return Refuse(kInvalid, "VornCallRelease 'Invalid call ID';VORN=0x%x", kInvalid);
    const std::optional<WORD> serverCause = Forward(kCauses, cause);
    if (!serverCause)
        return Refuse(kInvalid, "VornCallRelease 'unknown cause';VORN=0x%x", kInvalid);
    if (MsgCallRelease(callId, static_cast<BYTE>(*serverCause)) != 0) {
        AppendError("VornCallRelease;VORN=0x%x", VornStatus::TravFailed);
        return VornStatus::TravFailed;
    }
    return 0;
}

LONG CVornCallTest35::VornCallRelease(WORD timeout)
{
    WORD status = 0;
    if (WithTimeout(timeout, [&] { return MsgCallRelease(&status); }) != 0) {
        AppendError("VornCallRelease;VORN=0x%x", VornStatus::TravFailed);
        return VornStatus::TravFailed;
    }
    return 0;
}

LONG CVornCallTest35::VornCallStatusInfoRead(WORD callId, WORD* statuses, WORD* count)
{
    if (!statuses || !count)
        return Refuse(kInvalid, "VornCallStatusInfoRead 'NULL pointer';VORN=0x%x", kInvalid);
    if (callId != kAllCalls)
        return Refuse(kInvalid, "VornCallStatusInfoRead - wCallID should be callIdAll for Vask3.5 server;VORN=0x%x", kInvalid);
    std::fill(statuses, statuses + *count, kNoStatus);
    if (MsgCallStatusGet(statuses, count) != 0) {
        AppendError("VornCallStatusInfoRead;VORN=0x%x", VornStatus::TravFailed);
        return VornStatus::TravFailed;
    }
    for (WORD i = 0; i < *count; ++i)
        statuses[i] = MapStatus(statuses[i]);
    return 0;
}

LONG CVornCallTest35::VornCallStatusInfoAndModeRead(WORD callId, WORD* callIds, WORD* statuses, WORD* modes, WORD* count)
{
    if (!callIds || !statuses || !modes || !count)
        return Refuse(kInvalid, "VornCallStatusInfoAndModeRead 'NULL pointer';VORN=0x%x", kInvalid);
    if (callId != kAllCalls)
        return Refuse(kInvalid, "VornCallStatusInfoAndModeRead - wCallID should be callIdAll for Vask3.5 server;VORN=0x%x",
                      kInvalid);
    std::fill(callIds, callIds + *count, WORD{0});
    std::fill(statuses, statuses + *count, kNoStatus);
    std::fill(modes, modes + *count, kNoStatus);
    if (MsgCallStatusAndModeGet(callIds, statuses, modes, count) != 0) {
        AppendError("VornCallStatusInfoAndModeRead;VORN=0x%x", VornStatus::TravFailed);
        return VornStatus::TravFailed;
    }
    for (WORD i = 0; i < *count; ++i) {
        statuses[i] = MapStatus(statuses[i]);
        modes[i] = Backward(kModes, modes[i]);
    }
    return 0;
}

LONG CVornCallTest35::JudgeNumberResult(const char* operation, LONG result)
{
    if (result >= 0)
        return 0;
    if (result == TravStatus::NoMessage)
        return Refuse(VornStatus::General, "%s;server fail;SRV=0x%x", operation, 0);
    if (result == olk::kInvalidMessageType)
        return Refuse(VornStatus::NoValidAnswer, "%s;Wrong response from Server;SRV=0x%x", operation, 0);
    AppendError("%s 'TRAV error';VORN=0x%x", operation, VornStatus::TravFailed);
    return VornStatus::TravFailed;
}

LONG CVornCallTest35::VornCallEmergencyNumberSet(const char* number, LONG index)
{
    if (!number) {
        SetError("VornCallEmergencyNumberSet 'null pointer';VORN=0x%x", kInvalid);
        SetErrorCode(kInvalid);
        return kInvalid;
    }
    const std::size_t length = std::strlen(number);
    const WORD characters = length > 0xFFFF ? WORD{0xFFFF} : static_cast<WORD>(length);
    return JudgeNumberResult("VornCallEmergencyNumberSet",
                             MsgCallEmergencyNumberSet(number, characters, static_cast<BYTE>(index)));
}

LONG CVornCallTest35::VornCallEmergencyNumberGet(BYTE* buffer, WORD maximum, WORD* index)
{
    if (!buffer || !index) {
        SetError("VornCallEmergencyNumberGet 'null pointer';VORN=0x%x", kInvalid);
        SetErrorCode(kInvalid);
        return kInvalid;
    }
    WORD length = 0;
    const LONG result = JudgeNumberResult("VornCallEmergencyNumberGet", MsgCallEmergencyNumberGet(buffer, maximum, &length, index));
    if (result == 0)
        buffer[length] = 0;  // the message leaves the number unterminated; length is below maximum
    return result;
}

LONG CVornCallTest35::VornServerModeChange(LONG mode)
{
    if (mode != 1) {
        SetError("VornServerModeChange - wrong mode;VORN=0x%x", kInvalid);
        SetErrorCode(kInvalid);
        return kInvalid;
    }
    BYTE accepted = 0;
    if (MsgServerModeChange(0, &accepted) != 0) {
        AppendError("VornServerModeChange - TRAV error;VORN=0x%x", VornStatus::TravFailed);
        return VornStatus::TravFailed;
    }
    if (accepted != 1) {
        AppendError("VornServerModeChange - change failed (status=0x%x);VORN=0x%x", accepted, VornStatus::General);
        return VornStatus::General;
    }
    return 0;
}

LONG CVornCallTest35::VornCallSaveEmergencyNumbers(const char* iniPath)
{
    if (!iniPath) {
        SetError("VornCallSaveEmergencyNumbers 'null pointer';VORN=0x%x", kInvalid);
        SetErrorCode(kInvalid);
        return kInvalid;
    }
    LONG lastRead = 0;
    bool anyRead = false;
    for (int i = 1; i <= kIndexes; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "Index%i", i);
        BYTE number[256] = {};
        WORD index = static_cast<WORD>(i);
        lastRead = VornCallEmergencyNumberGet(number, 255, &index);
        anyRead |= lastRead == 0;
        // A number the phone did not give removes its key.
        const char* value = lastRead == 0 ? reinterpret_cast<const char*>(number) : nullptr;
        if (!WritePrivateProfileStringA(kSection, key, value, iniPath)) {
            AppendError("VornCallSaveEmergencyNumbers, the INI file cannot be written (error %u);VORN=0x%x",
                        GetLastError(), VornStatus::FileError);
            return VornStatus::FileError;
        }
    }
    return anyRead ? 0 : lastRead;
}

LONG CVornCallTest35::VornCallLoadEmergencyNumbers(const char* iniPath)
{
    if (!iniPath) {
        SetError("VornCallLoadEmergencyNumbers 'null pointer';VORN=0x%x", kInvalid);
        SetErrorCode(kInvalid);
        return kInvalid;
    }
    bool anySet = false;
    LONG lastFailure = 0;
    for (int i = 1; i <= kIndexes; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "Index%i", i);
        char number[255] = {};
        GetPrivateProfileStringA(kSection, key, kAbsent, number, sizeof number, iniPath);
        if (std::strcmp(number, kAbsent) == 0)
            continue;
        if (const LONG result = VornCallEmergencyNumberSet(number, i); result == 0)
            anySet = true;
        else
            lastFailure = result;
    }
    return anySet ? 0 : lastFailure;
}
