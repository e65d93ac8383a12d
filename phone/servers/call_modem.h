// The modem's call server (resource 0xC9), as far as its emergency-number list goes: the
// phone's own numbers, which stay, and those the user may replace (removable), each with an
// emergency category (0: none). TRAV messages: data byte 0 the UTID, byte 1 the message id.
//
//   read    0x26                         -> 0x27: 2 0, 3 sub-blocks, from 4: a list-info
//                                           sub-block 0x08 (length 4), then per number its
//                                           0x14 and, with a category, its 0x1B
//   modify  0x24: 2 operation, 3 sub-blocks, from 4 the sub-blocks
//                                        -> 0x25: 2 0, 3 0, or 3 1 and a cause sub-block
//   operation 0 removes the removable numbers; operation 1 adds the numbers of its 0x14
//   sub-blocks as removable, each with the category of the 0x4C sub-block of its link key.
//   A number the list holds already (the same number and category) is not added twice.
//
// Sub-blocks (byte 1 the length, head included):
//   0x14 a number: 2 flags (0x08 removable), 3-4 0, 5 link key (0: no category), 6 0, 7 n,
//        8- n UCS-2 characters, zeros to a multiple of 4
//   0x1B (read) and 0x4C (add) a category: 2 link key, 3 category, 4-7 0
//   0x0C the cause: 2 kind (high nibble: 0 the server's, 1 the list's), 3 the cause; a
//        request that breaks the layout gets kind 0 cause 1 and changes nothing, an add
//        beyond the list's room kind 1 cause 2
#pragma once

#include <string>
#include <vector>

#include "phone/servers/state_server.h"

namespace phone {

struct ModemCallState {
    struct Number {
        std::u16string number;
        BYTE category = 0;
        bool removable = false;
        bool operator==(const Number&) const = default;
    };
    std::vector<Number> numbers;
    bool operator==(const ModemCallState&) const = default;
};

class ModemCallServer final : public StateServer<ModemCallState> {
public:
    using StateType = ModemCallState;
    static constexpr const char* kSectionName = "ModemCall";
    static constexpr BYTE kResource = 0xC9;
    static constexpr BYTE kObjectId = 0x3B;
    static constexpr IsiVersion kDefaultVersion{0, 0};

    static constexpr BYTE kRead = 0x26;
    static constexpr BYTE kReadResp = 0x27;
    static constexpr BYTE kModify = 0x24;
    static constexpr BYTE kModifyResp = 0x25;
    static constexpr std::size_t kRoom = 32;  // numbers the list holds

    explicit ModemCallServer(ModemCallState state = {}, IsiVersion version = kDefaultVersion)
        : StateServer({kResource, version, false, kObjectId}, std::move(state))
    {
    }

    std::vector<Frame> Handle(const Frame& request) override;

private:
    Frame Read(const Frame& request) const;
    Frame Modify(const Frame& request);
};

// The section of the phone profile:
//
//     <ModemCall>
//       <EmergencyNumber Category="1">112</EmergencyNumber>              the phone's own
//       <EmergencyNumber Category="16" Removable="1">118</EmergencyNumber>
//     </ModemCall>
using ModemCallSection = ServerSection<ModemCallServer>;

}  // namespace phone
