// The phone's clock server (resource 0x19): the phone's date and time, and its eight clock
// settings, of which setting 8 is the automatic time update (1 on, 2 confirm, 3 off). Its
// messages are TRAV messages (data byte 0 the UTID, byte 1 the message id); offsets below are
// data offsets, values big-endian. It answers the version query; the date/time item reads the
// display settings (the record of permanent-memory group 55) only from version 16.0 on.
//
//   setting   0x1D: 2 setting, 3 0, 4-5 value, 6-7 0              0x1E: 2 status
//   settings  0x1F: 2 1, 3 0                                      0x20: 2 reason, 3 0,
//             4 sub-block id 5, 5 length field 8, then the eight settings in name order,
//             8 bytes each: 0 name, 1-3 0, 4-5 value, 6-7 0
//   time      0x01: 2 0, 3 sub-block count 1, 4 sub-block id 1, 5 its length 12, 6 1, 7 3,
//             8-9 year, 10 month, 11 day, 12 hour, 13 minute, 14 second, 15 0   0x02: 2 status
//
// Statuses: 0x01 done; 0x02 refused (a setting other than 1 to 8, an automatic update
// other than 1 to 3, a time that is no calendar time, a request that breaks its layout),
// which changes nothing.
#pragma once

#include <array>

#include "phone/servers/state_server.h"

namespace phone {

struct ClockTime {
    WORD year = 2008;
    BYTE month = 1;
    BYTE day = 1;
    BYTE hour = 0;
    BYTE minute = 0;
    BYTE second = 0;
    bool operator==(const ClockTime&) const = default;
};

struct ClockState {
    ClockTime time;                 // as last set
    std::array<WORD, 8> settings{};  // by name 1 to 8
    bool operator==(const ClockState&) const = default;
};

class ClockServer final : public StateServer<ClockState> {
public:
    using StateType = ClockState;
    static constexpr const char* kSectionName = "Clock";
    static constexpr BYTE kResource = 0x19;
    static constexpr BYTE kObjectId = 0x21;
    static constexpr IsiVersion kDefaultVersion{16, 2};

    static constexpr BYTE kTimeRequest = 0x01;
    static constexpr BYTE kTimeReply = 0x02;
    static constexpr BYTE kSettingRequest = 0x1D;
    static constexpr BYTE kSettingReply = 0x1E;
    static constexpr BYTE kSettingsRequest = 0x1F;
    static constexpr BYTE kSettingsReply = 0x20;

    static constexpr BYTE kOk = 0x01;
    static constexpr BYTE kRefused = 0x02;
    static constexpr BYTE kAutomaticUpdate = 8;

    explicit ClockServer(ClockState state = {}, IsiVersion version = kDefaultVersion)
        : StateServer({kResource, version, true, kObjectId}, state)
    {
    }

    std::vector<Frame> Handle(const Frame& request) override;

private:
    Frame SetTime(const Frame& request);
    Frame WriteSetting(const Frame& request);
    Frame ReadSettings(const Frame& request) const;
};

// The server's section of the phone profile; without one, the clock at 2008-01-01 00:00:00
// with every setting 0, at version 16.2.
//
//     <Clock IsiVersion="15.4" Time="2008-05-01 12:30:00" Settings="1 0 1 0 1 0 0 1"/>
using ClockSection = ServerSection<ClockServer>;

}  // namespace phone
