// The phone's PhoNet name service (resource 0xDB): which servers are registered, asked by a
// 32-bit name under a mask. A server's name is its resource (0x0000001B the Info server).
//
//   query 0x01: 10-11 0, 12-15 the name, 16-19 the mask (frame offsets, big-endian)
//   reply 0x02: 10-11 the number of matches, 12-13 the number of entries in the reply, 14-15
//               0, then per entry 8 bytes: the name (32 bits), its device, its object, 0, 0
//
// An entry matches when its name and the name asked are equal under the mask. A query cut
// before its mask matches nothing. The hand-built TRAV query reads the number of matches;
// the raw ISI query of the items also the first entry's name.
#pragma once

#include <optional>
#include <vector>

#include "phone/profile.h"
#include "phone/server.h"

namespace phone {

struct NameEntry {
    DWORD name = 0;
    BYTE device = 0;
    BYTE object = 0;
    bool operator==(const NameEntry&) const = default;
};

class NameServer final : public Server {
public:
    static constexpr BYTE kResource = 0xDB;
    static constexpr BYTE kObjectId = 0x00;
    static constexpr BYTE kQuery = 0x01;
    static constexpr BYTE kQueryReply = 0x02;
    // The most entries one reply lists.
    static constexpr std::size_t kMaxEntries = 255;

    explicit NameServer(std::vector<NameEntry> names) : Server({kResource, {1, 0}, false, kObjectId}), m_names(std::move(names)) {}

    const std::vector<NameEntry>& Names() const { return m_names; }
    std::vector<Frame> Handle(const Frame& request) override;

private:
    std::vector<NameEntry> m_names;
};

// The section of the phone profile, ranked last (99) so that every other section's servers
// are built before it. Without one (the demo and the blank phone) the service lists the
// phone's servers and itself; with one, the names it lists:
//
//     <NameService>
//       <Name Device="0x0" Object="0x0">0x1B</Name>
//     </NameService>
struct NameServiceSection final : SectionStateOf<NameServiceSection> {
    static constexpr char kName[] = "NameService";
    std::optional<std::vector<NameEntry>> names;
    bool operator==(const NameServiceSection&) const = default;
};

}  // namespace phone
