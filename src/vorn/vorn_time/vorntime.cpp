#include "vorn/vorn_time/vorntime.h"

LONG CVornTime::VornReadClockSettings(ClockSettingsRecord* record)
{
    if (!record)
        return Refuse(TravStatus::InvalidKeyValue, "%s,NULL passed;VORN=0x%lx", "VornReadClockSettings",
                      TravStatus::InvalidKeyValue);
    return MsgReadClockSettings(record);
}

LONG CVornTime::VornSetTimeAndDate(WORD year, BYTE month, BYTE day, BYTE hour, BYTE minute, BYTE second)
{
    return MsgSetTimeAndDate(year, month, day, hour, minute, second);
}

LONG CVornTime::VornAutomaticUpdateWrite(WORD value) { return MsgClockSettingReq(kAutomaticUpdateSetting, value); }

LONG CVornTime::ReadUiRecord(std::vector<BYTE>& record)
{
    DWORD size = 0;
    BYTE status = 0;
    // The size query's status is the read's to judge: a record the server does not know
    // leaves the size 0, which the read refuses.
    if (const LONG result = RecordSizeQuery(kUiRecordGroup, kUiRecord, &size, &status); result != 0)
        return result;
    // Read whole and written back whole: a record one write cannot carry is never read.
    if (size > kMaxWriteLength)
        return Refuse(TravStatus::InvalidKeyValue, "CVornTime::ReadUiRecord,record of %lu bytes above the %lu one write holds;VORN=0x%lx",
                      size, kMaxWriteLength, TravStatus::InvalidKeyValue);
    record.assign(size, 0);
    if (const LONG result = RecordRead(kUiRecordGroup, kUiRecord, 0, size, record.data(), &status); result != 0)
        return result;
    // Cleared bytes are no record: written back they would store zeros.
    if (status != 0)
        return Refuse(VornStatus::General, "CVornTime::ReadUiRecord,server refused the read;PMM=0x%X|VORN=0x%lx", status,
                      VornStatus::General);
    if (record.size() < UiBytes)
        return Refuse(TravStatus::TooShortBuffer, "CVornTime::ReadUiRecord,record of %lu bytes, below the %lu of the settings;VORN=0x%lx",
                      static_cast<DWORD>(record.size()), static_cast<DWORD>(UiBytes), TravStatus::TooShortBuffer);
    return TRAV_OK;
}

LONG CVornTime::ReadUiBytes(std::initializer_list<Wanted> wanted)
{
    for (const Wanted& one : wanted)
        if (!one.out)
            return Refuse(TravStatus::InvalidKeyValue, "CVornTime,NULL passed;VORN=0x%lx", TravStatus::InvalidKeyValue);
    std::vector<BYTE> record;
    if (const LONG result = ReadUiRecord(record); result != 0)
        return result;
    for (const Wanted& one : wanted)
        *one.out = record[one.at];
    return TRAV_OK;
}

LONG CVornTime::WriteUiByte(UiByte at, BYTE value)
{
    std::vector<BYTE> record;
    if (const LONG result = ReadUiRecord(record); result != 0)
        return result;
    record[at] = value;
    BYTE status = 0;
    if (const LONG result = RecordWrite(kUiRecordGroup, kUiRecord, static_cast<DWORD>(record.size()), record.data(), &status);
        result != 0)
        return result;
    // A write the server refused is no success.
    if (status != 0) {
        SetErrorCode(VornStatus::General);
        AppendError("CVornTime::WriteUiByte,server refused the write;VORN=0x%lx", VornStatus::General);
        return VornStatus::General;
    }
    return TRAV_OK;
}

LONG CVornTime::VornTimeFormatAndClockTypeRead(WORD* timeFormat, WORD* clockType)
{
    return ReadUiBytes({{TimeFormat, timeFormat}, {ClockType, clockType}});
}

LONG CVornTime::VornDateFormatAndSeparatorRead(WORD* dateFormat, WORD* separator)
{
    return ReadUiBytes({{DateFormat, dateFormat}, {DateSeparator, separator}});
}

LONG CVornTime::VornClockVisibleRead(WORD* visible) { return ReadUiBytes({{ClockVisible, visible}}); }
LONG CVornTime::VornDateVisibleRead(WORD* visible) { return ReadUiBytes({{DateVisible, visible}}); }

LONG CVornTime::VornTimeFormatWrite(BYTE value) { return WriteUiByte(TimeFormat, value); }
LONG CVornTime::VornDateFormatWrite(BYTE value) { return WriteUiByte(DateFormat, value); }
LONG CVornTime::VornDateSeparatorWrite(BYTE value) { return WriteUiByte(DateSeparator, value); }
LONG CVornTime::VornClockTypeWrite(BYTE value) { return WriteUiByte(ClockType, value); }
LONG CVornTime::VornClockVisibleWrite(BYTE value) { return WriteUiByte(ClockVisible, value); }
LONG CVornTime::VornDateVisibleWrite(BYTE value) { return WriteUiByte(DateVisible, value); }
