// The clock server's messages (resource 0x19): one clock setting written, the clock settings
// read, and the phone's time and date set.
//
//   setting   0x1D: 2 setting, 3 0, 4-5 value, 6-7 0              0x1E: 2 status
//   settings  0x1F: 2 1, 3 0                                      0x20: 2 reason, 4 sub-block
//             id 5, 5 its length field 8, then eight entries of 8 bytes from 6, each with
//             the setting's name (1 to 8) in its byte 0 and its value in bytes 4-5
//   time      0x01: 2-15 0, 1, 1, 12, 1, 3, year (16 bits), month, day, hour, minute,
//             second, 0                                           0x02: 2 status
//
// A status of 0x01, 0x0A or 0x0B is success; a reason of 0x01 as well.
#pragma once

#include <array>

#include "trav/msgbase.h"

// The values of the clock settings 1, 2, 3, 4, 5 and 8, in this order; the last is the
// automatic time update.
using ClockSettingsRecord = std::array<WORD, 6>;

class CMsgTime : public virtual CMsgBase {
public:
    static constexpr WORD kResource = 0x19;

    explicit CMsgTime(IDLogInterface* log) : CMsgBase(log) {}

    // A refusal by the server gives 0x80042006.
    LONG MsgClockSettingReq(BYTE setting, WORD value);
    // Fills the record in its order; at the first entry out of place the slots before it
    // keep their values and the call fails with 0x80042006.
    LONG MsgReadClockSettings(ClockSettingsRecord* record);
    LONG MsgSetTimeAndDate(WORD year, BYTE month, BYTE day, BYTE hour, BYTE minute, BYTE second);

protected:
    // Clears the whole request record first, then writes the message ids.
    void InitTravMsg(BYTE requestId, BYTE responseId);

private:
    // Whether the reply's status byte at data byte 2 says success; refuses with 0x80042006
    // and the piece of `operation` otherwise.
    LONG JudgeStatus(const char* operation, bool append);
};
