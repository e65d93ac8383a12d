// The call-test service of the Vask3.5 call server: calls created, answered and released with
// the service's own modes, causes and statuses mapped to the server's bytes, the call
// statuses read, the emergency numbers set and got by index, the server mode changed; and
// four emergency numbers saved to and loaded from an INI file:
//
//     [Emergency]
//     Index1=112         one key per index 1 to 4 whose number the phone gave
#pragma once

#include "trav/msgcalltest.h"

class CVornCallTest35 : public CMsgCallTest35 {
public:
    static constexpr WORD kAllCalls = 0xF0;
    static constexpr WORD kNoStatus = 0x90;
    static constexpr char kSection[] = "Emergency";
    static constexpr char kAbsent[] = "ThisCantBeRealNumber";  // a key holding it counts as absent

    explicit CVornCallTest35(IDLogInterface* log) : CMsgBase(log), CMsgCallTest35(log) {}

    virtual LONG VornCallCreate(WORD mode, const char16_t* number);
    virtual LONG VornCallAnswer();
    virtual LONG VornCallRelease(WORD callId, WORD cause);
    virtual LONG VornCallStatusInfoRead(WORD callId, WORD* statuses, WORD* count);
    virtual LONG VornCallStatusInfoAndModeRead(WORD callId, WORD* callIds, WORD* statuses, WORD* modes, WORD* count);
    virtual LONG VornCallEmergencyNumberSet(const char* number, LONG index);
    // `buffer` receives the number and a terminator (room `maximum` + 1 bytes).
    virtual LONG VornCallEmergencyNumberGet(BYTE* buffer, WORD maximum, WORD* index);
    virtual LONG VornServerModeChange(LONG mode);
    virtual LONG VornCallSaveEmergencyNumbers(const char* iniPath);
    virtual LONG VornCallLoadEmergencyNumbers(const char* iniPath);
    // The second forms wait `timeout` seconds for the server's indication.
    virtual LONG VornCallCreate(WORD timeout, const char16_t* number, DWORD* status);
    virtual LONG VornCallAnswer(WORD timeout, WORD* callId);
    virtual LONG VornCallRelease(WORD timeout);

    BYTE m_byExpectedCallStatus = 0;
    BYTE m_bySecondByte = 1;

private:
    // Runs `step` with the time-out `seconds`, then gives the object's own back.
    template <class Step>
    LONG WithTimeout(WORD seconds, Step step);
    // The result of an emergency-number message as the service reports it.
    LONG JudgeNumberResult(const char* operation, LONG result);
};
