// The phone's SMS server (resource 0x02), as far as its GSM settings go: general settings,
// the MCN (cell information) reception setting and the resend setting, each a sub-block.
//
//   read   0x1A: 10-11 two fields              0x1B: 10 status, 11 block count, the blocks
//   update 0x18: 10 a field, 11 block count,   0x19: 10 the request's field, 11 status
//                the blocks, in any order
//
// Blocks: byte 0 the id, byte 1 the block's length; 0x10 general (8 bytes: 2-6 five fields),
// 0x0F MCN (4 bytes: 2 reception on 1, off 0), 0x14 resend (4 bytes: 2 its field). A read
// answers the blocks the phone has in that order. An update stores every block it carries;
// one of another kind or length, or a count the frame does not hold, is answered with
// status 1 and changes nothing.
#pragma once

#include <array>
#include <optional>

#include "phone/servers/state_server.h"

namespace phone {

struct SmsState {
    std::array<BYTE, 5> general{};
    std::optional<BYTE> mcnReception = 0;  // none: the phone has no MCN setting
    BYTE resend = 0;
    bool operator==(const SmsState&) const = default;
};

class SmsServer final : public StateServer<SmsState> {
public:
    using StateType = SmsState;
    static constexpr const char* kSectionName = "Sms";
    static constexpr BYTE kResource = 0x02;
    static constexpr BYTE kObjectId = 0x69;
    static constexpr IsiVersion kDefaultVersion{4, 1};

    static constexpr BYTE kUpdate = 0x18;
    static constexpr BYTE kUpdateResp = 0x19;
    static constexpr BYTE kRead = 0x1A;
    static constexpr BYTE kReadResp = 0x1B;

    static constexpr BYTE kGeneralBlock = 0x10;
    static constexpr BYTE kMcnBlock = 0x0F;
    static constexpr BYTE kResendBlock = 0x14;
    static constexpr BYTE kRefused = 1;

    explicit SmsServer(SmsState state = {}, IsiVersion version = kDefaultVersion)
        : StateServer({kResource, version, false, kObjectId}, state)
    {
    }

    std::vector<Frame> Handle(const Frame& request) override;

private:
    Frame Read(const Frame& request) const;
    Frame Update(const Frame& request);
};

// The server's section of the phone profile; without one, every setting 0.
//
//     <Sms General="1 0 167 0 0" Mcn="1" Resend="0"/>     Mcn="none": no MCN setting
using SmsSection = ServerSection<SmsServer>;

}  // namespace phone
