// The phone's panel server (resource 0x0E), as far as colour schemes go: the current scheme
// by its index, read and selected. Both replies have one 78-byte layout.
//
//   current 0x95: 10 a field, 11 filler        0x96: 10 status, 11 a field, 12 the index,
//   select  0x9B: 10 a field, 11 the index     0x9C: 13 a field, 14-77 the scheme's name,
//                                                    32 UCS-2 units, zero-filled
//
// Selecting an index the phone has no scheme of is answered with status 1 and changes
// nothing; so is a request too short for its fields.
#pragma once

#include <string>
#include <vector>

#include "phone/servers/state_server.h"

namespace phone {

struct PanelState {
    std::vector<std::u16string> schemes;  // the phone's colour schemes by index: their names
    BYTE current = 0;
    bool operator==(const PanelState&) const = default;
};

// The model's six schemes; the demo has the fourth (index 3) selected, a blank phone the first.
PanelState ModelPanelState();

class PanelServer final : public StateServer<PanelState> {
public:
    using StateType = PanelState;
    static constexpr const char* kSectionName = "Panel";
    static constexpr BYTE kResource = 0x0E;
    static constexpr BYTE kObjectId = 0x4B;
    static constexpr IsiVersion kDefaultVersion{9, 109};

    static constexpr BYTE kCurrent = 0x95;
    static constexpr BYTE kCurrentResp = 0x96;
    static constexpr BYTE kSave = 0x9B;
    static constexpr BYTE kSaveResp = 0x9C;

    static constexpr BYTE kRefused = 1;
    static constexpr std::size_t kNameUnits = 32;

    explicit PanelServer(PanelState state = {}, IsiVersion version = kDefaultVersion)
        : StateServer({kResource, version, false, kObjectId}, std::move(state))
    {
    }

    std::vector<Frame> Handle(const Frame& request) override;

private:
    Frame SchemeReply(const Frame& request, BYTE messageId, BYTE status) const;
};

// The server's section of the phone profile; without one, a panel without schemes.
//
//     <Panel Current="3">
//       <Scheme>Nordic</Scheme> ...     one per index, from 0
//     </Panel>
using PanelSection = ServerSection<PanelServer>;

}  // namespace phone
