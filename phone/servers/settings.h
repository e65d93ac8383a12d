// The settings server (resource 0x05): the phone's settings tree, each setting addressed by a
// path of 16-bit ids and holding a value type and its value bytes.
//
//   payload size 0x01: filler 16           0x02: the payload size (16 bits)
//   get          0x03: filler, count, the blocks asked for; a path [0] asks for all
//                0x04: Field1 (0 while replies follow, 1 in the last), count, the blocks
//   set          0x05: Field1 (1 in the last request), count, small and large blocks
//                0x06: Field1, count, one small block per block set: status, path, no value
//
// Blocks (big-endian): id (1 small, 2 large), Field1, length 16 (the whole block), id count 8,
// value type 8, value count 16; a large block then Field3 (the fragment's offset in the
// value) 16, Field4 (2 more follow, 3 last) 8, filler; the ids, the values, padding to 4.
//
// A get answers in replies of at most `replyRoom` block bytes; a value too large for one
// reply goes as large fragments, each in a reply of its own. The answer comes in the phone's
// own order (the last path first), not sorted. A set stores the values (a fragment only
// when it continues the value at its offset; a value whose last fragment came), with status
// 1 per block, or the status tests force, changing nothing then.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "phone/phone.h"
#include "phone/profile.h"
#include "phone/server.h"
#include "phone/servers/forced_status.h"

namespace phone {

using SettingPath = std::vector<WORD>;

struct TreeSetting {
    BYTE type = 0;
    std::vector<BYTE> value;
    bool operator==(const TreeSetting&) const = default;
};

using SettingsTree = std::map<SettingPath, TreeSetting>;

// Appends one block (`kind` 1 small, 2 large with `offset` and `fragment` 2 or 3) to a body.
void AppendSettingsBlock(Frame& body, BYTE kind, BYTE field1, const SettingPath& path, BYTE type,
                         std::span<const BYTE> value, WORD offset = 0, BYTE fragment = 0);

// A set request as the server saw it: its Field1 and its number of blocks.
struct SettingsSetSeen {
    BYTE field1 = 0;
    BYTE blocks = 0;
    bool operator==(const SettingsSetSeen&) const = default;
};

struct SettingsLimits {
    WORD payloadSize = 256;  // what the payload-size reply announces
    WORD replyRoom = 240;    // block bytes in one get reply
    bool operator==(const SettingsLimits&) const = default;
};

class SettingsTreeServer final : public Server {
public:
    static constexpr BYTE kResource = 0x05;
    static constexpr BYTE kObjectId = 0x01;
    static constexpr BYTE kPayloadSizeRequest = 0x01;
    static constexpr BYTE kGetRequest = 0x03;
    static constexpr BYTE kSetRequest = 0x05;
    static constexpr BYTE kOk = 1;
    static constexpr BYTE kRefused = 0;
    static constexpr IsiVersion kDefaultVersion{2, 1};

    using Limits = SettingsLimits;

    explicit SettingsTreeServer(IsiVersion version = kDefaultVersion, Limits limits = {})
        : Server({kResource, version, true, kObjectId}), m_limits(limits)
    {
    }

    void Load(const SettingsTree& tree);
    SettingsTree Tree() const;
    Limits GetLimits() const;
    // Every later set reply carries `status` for each block and changes nothing; none: the
    // server's own again.
    void ForceSetStatus(std::optional<BYTE> status);
    // The set requests received, in order.
    using SetSeen = SettingsSetSeen;
    std::vector<SetSeen> SetRequests() const;

    std::vector<Frame> Handle(const Frame& request) override;

private:
    std::vector<Frame> Get(const Frame& request) const;
    Frame Set(const Frame& request);

    mutable std::mutex m_mutex;
    SettingsTree m_tree;
    std::map<SettingPath, TreeSetting> m_fragments;  // values whose last fragment has not come
    Limits m_limits;
    ForcedStatus m_forced;
    std::vector<SetSeen> m_setRequests;
};

// The profile section:
//
//     <SettingsServer PayloadSize="256" ReplyRoom="240" IsiVersion="2.1">
//       <Setting Id="1.2" Type="0x10">0101</Setting> ...   the value in hex
//     </SettingsServer>
//
// Without the section the phone has the server with an empty tree.
struct SettingsTreeSection final : SectionStateOf<SettingsTreeSection> {
    static constexpr char kName[] = "SettingsServer";
    SettingsTree tree;
    SettingsTreeServer::Limits limits;
    IsiVersion version = SettingsTreeServer::kDefaultVersion;
    bool operator==(const SettingsTreeSection&) const = default;
};

// The demo phone's settings: a value of every type, table rows, and values long enough to
// travel in fragments.
SettingsTree DemoSettingsTree();

}  // namespace phone
