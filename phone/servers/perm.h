// The permanent-memory server (resource 0x23): groups of records, each group with the room
// reserved for it, each record its bytes by index. A record is read from an offset, and
// rewritten in preallocated steps: reallocate (the record becomes that many zero bytes),
// append the bytes in order, commit.
//
//   usage        0x10: 10-11 group                       0x11: status, count, size block
//   size         0x0C: 10-11 group, 12-13 index          0x0D: status, count, size block
//   reservation  0x26: 10-11 group                       0x27: status, count, size block
//   read         0x04: group, index, 14-15 filler, 16-19 offset, 20-23 length
//                0x05: status, count, record block: 12 id 0, 13-15 filler, 16-19 the
//                      block's length, 20-23 the byte count, 24- the bytes, zero padding
//   reallocate   0x2A: group, index, filler, 16-19 the new size     0x2B: status, count 0
//   append       0x2E: group, index, filler, 16-19 count, 20- bytes 0x2F: status, count 0
//   commit       0x30: group, index, filler                         0x31: status, count 0
//   write        0x02: group, index, filler, 16-19 count, 20- bytes 0x03: status, count 0
//                (the TRAV message layer's form: the record becomes the bytes at once)
//
// A size block is 06 08, two fillers and the 32-bit size. Replies that fail carry no block.
// A request too short for its layout, or whose count claims more bytes than it holds, is
// refused with kBadRequest and changes nothing; so does any request whose status a test forces.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "phone/profile.h"
#include "phone/server.h"
#include "phone/servers/forced_status.h"

namespace phone {

struct PermGroup {
    DWORD reserved = 0;                          // the room a reallocation may take, in bytes
    std::map<WORD, std::vector<BYTE>> records;   // by index
    bool operator==(const PermGroup&) const = default;
};
using PermGroups = std::map<WORD, PermGroup>;

class PermServer final : public Server {
public:
    static constexpr BYTE kResource = 0x23;
    static constexpr BYTE kObjectId = 0x1D;
    static constexpr IsiVersion kDefaultVersion{5, 1};

    static constexpr BYTE kRecordRead = 0x04;
    static constexpr BYTE kRecordSizeQuery = 0x0C;
    static constexpr BYTE kUsageQuery = 0x10;
    static constexpr BYTE kReservationQuery = 0x26;
    static constexpr BYTE kRecordReallocate = 0x2A;
    static constexpr BYTE kPreallocatedAppend = 0x2E;
    static constexpr BYTE kPreallocatedCommit = 0x30;
    static constexpr BYTE kRecordWrite = 0x02;

    static constexpr BYTE kOk = 0x00;
    static constexpr BYTE kNotFound = 0x01;     // no such group or record
    static constexpr BYTE kNoRoom = 0x02;       // above the reservation, or past the record's end
    static constexpr BYTE kNotAllocated = 0x03; // an append or commit without a reallocation
    static constexpr BYTE kBadRequest = 0x04;

    explicit PermServer(PermGroups groups = {}, IsiVersion version = kDefaultVersion);

    PermGroups Groups() const;
    // Every later reply to requests of `requestId` carries this status and changes nothing;
    // none: the server's own status again.
    void ForceStatus(BYTE requestId, std::optional<BYTE> status);

    std::vector<Frame> Handle(const Frame& request) override;

private:
    struct Write {
        std::size_t position = 0;  // of the next append
    };
    using Key = std::pair<WORD, WORD>;  // group, index

    Frame SizeReply(const Frame& request, BYTE status, std::optional<DWORD> size) const;
    Frame Answer(const Frame& request);
    Frame Read(const Frame& request) const;
    Frame Reallocate(const Frame& request);
    Frame Append(const Frame& request);
    Frame Commit(const Frame& request);
    Frame WriteRecord(const Frame& request);
    const std::vector<BYTE>* FindRecord(WORD group, WORD index) const;

    mutable std::mutex m_mutex;
    PermGroups m_groups;
    std::map<Key, Write> m_writes;  // the preallocated writes begun and not committed
    ForcedStatus m_forced;
};

// The server's section of the phone profile: its groups with their reservation and records.
//
//     <Perm IsiVersion="5.1">
//       <Group Number="0x5B" Reserved="8192"><Record Index="0">6869 ...</Record></Group>
//     </Perm>
struct PermSection final : SectionStateOf<PermSection> {
    static constexpr char kName[] = "Perm";
    static constexpr WORD kT9Group = 0x5B;  // the predictive-text words the user added
    static constexpr WORD kDateTimeGroup = 55;  // record 0: the date/time display settings
    PermGroups groups;
    IsiVersion version = PermServer::kDefaultVersion;
    bool operator==(const PermSection&) const = default;
};

}  // namespace phone
