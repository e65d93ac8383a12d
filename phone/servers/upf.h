// The user-profile server (resource 0x39): the phone's profiles ("modes"), each with its
// settings by type (an extra byte and the value bytes), and the active mode.
//
//   settings read   0x01: 10 a field, 11 count, blocks 01 04 profile type
//                   0x02: filler, count, blocks 02 len type status profile extra filler
//                         count values, zero padding to 4
//   settings write  0x03: 10 a field, 11 count, blocks 03 len type profile extra filler
//                         filler count values, padding
//                   0x04: filler, count, blocks 04 08 type profile status filler filler filler
//   mode read       0x05: two fillers        0x06: status, mode, three zero fields, filler
//   mode change     0x07: 10 mode, three fields, two fillers     0x08: status, filler
//
// Statuses: 1 ok, 2 a mode the phone has not, 4 a setting the mode does not hold; a block
// whose length is not what its count needs, or that runs past the frame, ends the request
// with 6 (invalid data) for it and no more blocks are taken. A value the read reply cannot
// carry (more than 248 bytes) is never stored. A status forced for a request id replaces
// every status of its reply, and the request changes nothing.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "phone/profile.h"
#include "phone/server.h"
#include "phone/servers/forced_status.h"

namespace phone {

struct UpfSetting {
    BYTE extra = 0;
    std::vector<BYTE> value;
    bool operator==(const UpfSetting&) const = default;
};
// A mode's settings by type.
using UpfMode = std::map<BYTE, UpfSetting>;
struct UpfState {
    BYTE active = 1;
    std::map<BYTE, UpfMode> modes;  // by mode number
    bool operator==(const UpfState&) const = default;
};

class UpfServer final : public Server {
public:
    static constexpr BYTE kResource = 0x39;
    static constexpr BYTE kObjectId = 0x2C;
    static constexpr IsiVersion kDefaultVersion{20, 2};

    static constexpr BYTE kSettingsRead = 0x01;
    static constexpr BYTE kSettingsWrite = 0x03;
    static constexpr BYTE kActiveModeRead = 0x05;
    static constexpr BYTE kActiveModeChange = 0x07;

    static constexpr BYTE kOk = 1;
    static constexpr BYTE kInvalidMode = 2;
    static constexpr BYTE kNotPresent = 4;
    static constexpr BYTE kInvalidData = 6;
    static constexpr std::size_t kMaxValue = 248;  // what an 8-bit block length leaves

    explicit UpfServer(UpfState state = {}, IsiVersion version = kDefaultVersion);

    UpfState State() const;
    void ForceStatus(BYTE requestId, std::optional<BYTE> status);

    std::vector<Frame> Handle(const Frame& request) override;

private:
    Frame Read(const Frame& request, std::optional<BYTE> forced) const;
    Frame Write(const Frame& request, std::optional<BYTE> forced);
    Frame ChangeMode(const Frame& request, std::optional<BYTE> forced);

    mutable std::mutex m_mutex;
    UpfState m_state;
    ForcedStatus m_forced;
};

// The server's section of the phone profile.
//
//     <Upf IsiVersion="20.2" Active="1">
//       <Mode Number="1"><Setting Type="0x03" Extra="0">10000101 00000001</Setting> ...</Mode>
//     </Upf>
struct UpfSection final : SectionStateOf<UpfSection> {
    static constexpr char kName[] = "Upf";
    UpfState state;
    IsiVersion version = UpfServer::kDefaultVersion;
    bool operator==(const UpfSection&) const = default;
};

}  // namespace phone
