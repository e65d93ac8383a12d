// The phone's monitor server (resource 0x38), as far as the automatic SMS goes: its switch.
//
//   0x2B: 10 the switch (0 on, 1 off), 11 filler      0x2C: 10 status, 11 filler
//
// Any other switch value, or a request too short to hold one, is answered with status 1 and
// changes nothing.
#pragma once

#include "phone/servers/state_server.h"

namespace phone {

struct MonState {
    bool autoSmsOn = false;
    bool operator==(const MonState&) const = default;
};

class MonServer final : public StateServer<MonState> {
public:
    using StateType = MonState;
    static constexpr const char* kSectionName = "Monitor";
    static constexpr BYTE kResource = 0x38;
    static constexpr BYTE kObjectId = 0x5A;
    static constexpr IsiVersion kDefaultVersion{25, 16};

    static constexpr BYTE kAutoSms = 0x2B;
    static constexpr BYTE kAutoSmsResp = 0x2C;
    static constexpr BYTE kOn = 0;
    static constexpr BYTE kOff = 1;
    static constexpr BYTE kRefused = 1;

    explicit MonServer(MonState state = {}, IsiVersion version = kDefaultVersion)
        : StateServer({kResource, version, false, kObjectId}, state)
    {
    }

    std::vector<Frame> Handle(const Frame& request) override;
};

// The server's section of the phone profile; without one, the automatic SMS off.
//
//     <Monitor AutoSms="on"/>
using MonSection = ServerSection<MonServer>;

}  // namespace phone
