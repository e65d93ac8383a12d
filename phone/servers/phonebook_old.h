// The older interface of the phonebook server (resource 0x03), as far as the voice-mailbox
// numbers go: memory 9, one number for each line 1 to 5, read with 0x07 and written with
// 0x0B. The phone's phonebook server (PhonebookServer, phonebook.h) answers these requests
// here and every other itself. The messages are TRAV messages: data byte 0 (frame byte 8) the
// UTID, byte 1 the message id; offsets below are data offsets, values big-endian.
//
//   read  0x07: 2 selector, 3-7 1 1 1 2 9, 8-11 value, 12-13 location, 14-15 0
//   write 0x0B: 2 0, 3 1, 4-19 the location block (4 0x01, 5 0, 6-7 length 16, 8 2, 9 9,
//               10-11 location, 12-15 value, 16-18 0, 19 the number of sub-blocks), then one
//               number sub-block: 0 0x0B, 1 0, 2-3 length, 4-5 attributes, 6-8 0, 9 the
//               number's byte length n, 10- the number (UCS-2 big-endian with its 0
//               character), zeros up to the length
//   replies 0x08 and 0x0C: 2 0, 3 1, then at 4 either the status block (4 0x0F, 5 0, 6-7
//               length 8, 8 the status, 9-11 0) or, for a read of a line with a number, the
//               location block and the number sub-block as above.
//
// Statuses: 0 done; 48 memory empty (no line has a number); 51 location empty; 52 invalid
// location (not 1 to 5); 41 invalid parameter (a request that breaks the layout, which
// changes nothing). A write of the empty number (n = 2) empties the line.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "phone/profile.h"
#include "phone/server.h"
#include "phone/servers/forced_status.h"

namespace phone {

class OldPhonebookServer : public Server {
public:
    static constexpr BYTE kResource = 0x03;
    static constexpr BYTE kObjectId = 0x01;
    static constexpr BYTE kReadRequest = 0x07;
    static constexpr BYTE kReadReply = 0x08;
    static constexpr BYTE kWriteRequest = 0x0B;
    static constexpr BYTE kWriteReply = 0x0C;

    static constexpr BYTE kOk = 0;
    static constexpr BYTE kInvalidParameter = 41;
    static constexpr BYTE kMemoryEmpty = 48;
    static constexpr BYTE kLocationEmpty = 51;
    static constexpr BYTE kInvalidLocation = 52;

    static constexpr int kLines = 5;
    static constexpr BYTE kVoiceMailboxMemory = 9;

    // The requests to the voice-mailbox lines.
    std::vector<Frame> Handle(const Frame& request) override;

    // The numbers by line; an empty line has none.
    std::map<int, std::u16string> Numbers() const;
    void SetNumbers(std::map<int, std::u16string> numbers);
    // Replies to `requestId` carry `status` (none: the server's own again).
    void ForceStatus(BYTE requestId, std::optional<BYTE> status);

protected:
    OldPhonebookServer() : Server({kResource, {0, 0}, false, kObjectId}) {}
    std::optional<BYTE> Forced(BYTE requestId) const;

private:
    Frame Read(const Frame& request);
    Frame Write(const Frame& request);

    mutable std::mutex m_mutex;
    std::map<int, std::u16string> m_numbers;
    ForcedStatus m_forced;
};

// The section of the phone profile:
//
//     <OldPhonebook>
//       <VoiceMailbox Line="1">+358401234567</VoiceMailbox> ...   one per line with a number
//     </OldPhonebook>
struct OldPhonebookSection final : SectionStateOf<OldPhonebookSection> {
    static constexpr char kName[] = "OldPhonebook";
    std::map<int, std::u16string> voiceMailbox;
    bool operator==(const OldPhonebookSection&) const = default;
};

}  // namespace phone
