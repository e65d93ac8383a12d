// The time service: the clock settings and the phone's time and date on the clock server, and
// the date/time user-interface record in the phone's permanent memory (group 55, record 0),
// read whole and written back one byte at a time:
//
//   byte 0 time format, 1 date format, 2 date separator, 3 clock type, 4 clock visible,
//   5 date visible; the bytes after them are kept as read.
//
// Every operation returns the message layer's status unchanged (0 success), with the texts
// the messages leave in the error holder.
#pragma once

#include <vector>

#include "trav/msgpm.h"
#include "trav/msgtime.h"

class CVornTime : public CMsgTime, public CMsgPM {
public:
    static constexpr WORD kUiRecordGroup = 55;
    static constexpr WORD kUiRecord = 0;
    // The automatic time update: clock setting 8, 1 on, 2 confirm, 3 off.
    static constexpr BYTE kAutomaticUpdateSetting = 8;

    explicit CVornTime(IDLogInterface* log) : CMsgBase(log), CMsgTime(log), CMsgPM(log) {}

    LONG VornReadClockSettings(ClockSettingsRecord* record);
    LONG VornSetTimeAndDate(WORD year, BYTE month, BYTE day, BYTE hour, BYTE minute, BYTE second);
    LONG VornAutomaticUpdateWrite(WORD value);

    // The record's bytes, widened; a null pointer gives 0x8004200A before any message.
    LONG VornTimeFormatAndClockTypeRead(WORD* timeFormat, WORD* clockType);
    LONG VornDateFormatAndSeparatorRead(WORD* dateFormat, WORD* separator);
    LONG VornClockVisibleRead(WORD* visible);
    LONG VornDateVisibleRead(WORD* visible);

    // Read-modify-write of one byte of the record; a failed read writes nothing.
    LONG VornTimeFormatWrite(BYTE value);
    LONG VornDateFormatWrite(BYTE value);
    LONG VornDateSeparatorWrite(BYTE value);
    LONG VornClockTypeWrite(BYTE value);
    LONG VornClockVisibleWrite(BYTE value);
    LONG VornDateVisibleWrite(BYTE value);

private:
    enum UiByte : std::size_t { TimeFormat, DateFormat, DateSeparator, ClockType, ClockVisible, DateVisible, UiBytes };
    struct Wanted {
        UiByte at;
        WORD* out;
    };

    // The whole record. Refused: a record too large for one write, one the server refuses
    // to give (a nonzero status), and one shorter than the six bytes of the service.
    LONG ReadUiRecord(std::vector<BYTE>& record);
    LONG ReadUiBytes(std::initializer_list<Wanted> wanted);
    LONG WriteUiByte(UiByte at, BYTE value);
};
