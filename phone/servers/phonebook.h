// The phonebook server (resource 0x03) in its newer interface: memories of entries, each entry
// a location and a list of field sub-blocks, read by location or in turn, written, deleted,
// counted, described and reserved. The voice-mailbox lines of the older interface (memory 9)
// are its base's (phonebook_old.h). Data offsets (data byte 0 the UTID, 1 the message id),
// values big-endian; a sub-block: 0 type, 1 sub-type, 2-3 its whole length, 4 its index, 5 on
// its content.
//
//   memory status 0x03: 3 memory. Reply 0x04: 3 memory, 11 the number of sub-blocks, from 12
//       the status sub-block 0x10 (4-5 the memory's locations, 6-7 its entries in use).
//   read 0x07: 2 selector (1 by location, 2 the first entry, 4 the entry after the location,
//       coming round to the first after the last), 7 memory, 12-13 location.
//   write 0x0B: 4-19 the location header (4 0x01, 6-7 length 16, 8 the entry's kind, 9 memory,
//       10-11 location (0 or 0xFFFF: the first free one), 19 the number of field sub-blocks),
//       the field sub-blocks from 20. The last may end up to three bytes short of its length
//       (the speed-dial bind does); those bytes are zeros. Reply 0x0C: the location sub-block
//       0x04 (10-11 the location written, 16 the memory).
//   read reply 0x08: 3 1, 4-19 the location header as written, the fields from 20.
//   delete 0x0F: 4-19 the location sub-block 0x04 (10-11 location, 0xFFFF every entry, 16
//       memory). Reply 0x10 with no sub-block.
//   reserve 0x15 / release 0x17: 3 memory, 8-15 the reservation sub-block 0x30 (12-13 the
//       code, 14 the flag): 0x1010 a memory about to get entries, 0x1020 with memory 0xFF the
//       speed dials. Reply 0x16 / 0x18 with that sub-block.
//   field list 0x25: 2 memory. Reply 0x26: 3 the number of sub-blocks: the number types (0x32:
//       4 their count, the codes from 5), one 0x1D per field (4 the field type, 6-7 its
//       longest text, 9 its most occurrences); then two zero bytes.
//
// A refusal is a reply with one error sub-block 0x0F whose byte 4 (data byte 8, 16 in the
// memory status) is the status: 0x31 unknown memory, 0x30 memory empty, 0x33 location empty,
// 0x34 invalid location, 0x2F memory full, 0x3D not supported (a reservation code it does
// not know, the field list of a memory other than the contacts', the status of memory 9),
// 41 a request that breaks its layout; tests force others (0x2E, the security code).
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "phone/servers/phonebook_old.h"

namespace phone {

class Phone;

// One field of an entry: a sub-block as it was written, without its length.
struct PhonebookField {
    BYTE type = 0;
    BYTE subType = 0;  // byte 1: a text item's sub-type, a ring tone's kind
    BYTE index = 0;    // byte 4: the sub-block's index, by which speed dials name a number
    Frame content;     // bytes 5 to the sub-block's end, padding included
    bool operator==(const PhonebookField&) const = default;
};

// A text field: byte 5 the byte length of the text and its 0 character, the UCS-2 text, 0 0,
// zeros to a multiple of four.
PhonebookField TextField(BYTE type, BYTE index, std::u16string_view text, BYTE subType = 0);
// A number field (type 0x0B): byte 5 the number's type, 6-8 zeros, 9 the byte length, the
// digits as UCS-2 with their 0 character, zeros to a multiple of four.
PhonebookField NumberField(BYTE index, BYTE numberType, std::u16string_view digits);
// The text of a field in exactly the layout TextField, or NumberField for 0x0B, makes.
std::optional<std::u16string> TextOfField(const PhonebookField& field);

struct PhonebookEntry {
    static constexpr BYTE kContact = 0xFF;
    static constexpr BYTE kGroup = 0x02;  // push-to-talk groups and speed dials
    BYTE kind = kContact;                 // byte 4 of its location header
    std::vector<PhonebookField> fields;
    bool operator==(const PhonebookEntry&) const = default;
};

struct PhonebookMemory {
    WORD locations = 0;
    std::map<WORD, PhonebookEntry> entries;  // by location, 1 to `locations`
    bool operator==(const PhonebookMemory&) const = default;
};

using PhonebookMemories = std::map<BYTE, PhonebookMemory>;

// The memories of the phone's model, empty: the contacts (5), the SIM's (6), the speed dials
// (0x0E, a location per key 1 to 9), the push-to-talk groups (0x18) and presence (0x1D).
PhonebookMemories ModelMemories();

class PhonebookServer final : public OldPhonebookServer {
public:
    static constexpr BYTE kMemoryStatusRequest = 0x03;
    static constexpr BYTE kMemoryStatusReply = 0x04;
    static constexpr BYTE kDeleteRequest = 0x0F;
    static constexpr BYTE kDeleteReply = 0x10;
    static constexpr BYTE kReserveRequest = 0x15;
    static constexpr BYTE kReserveReply = 0x16;
    static constexpr BYTE kReleaseRequest = 0x17;
    static constexpr BYTE kReleaseReply = 0x18;
    static constexpr BYTE kFieldListRequest = 0x25;
    static constexpr BYTE kFieldListReply = 0x26;

    static constexpr BYTE kContacts = 0x05;
    static constexpr BYTE kSimContacts = 0x06;
    static constexpr BYTE kSpeedDials = 0x0E;
    static constexpr BYTE kPushToTalkGroups = 0x18;
    static constexpr BYTE kPresence = 0x1D;
    static constexpr BYTE kAllMemories = 0xFF;
    static constexpr WORD kAllLocations = 0xFFFF;

    static constexpr WORD kReserveEntries = 0x1010;
    static constexpr WORD kReserveSpeedDials = 0x1020;

    static constexpr BYTE kSecurityCodeMissing = 0x2E;
    static constexpr BYTE kMemoryFull = 0x2F;
    static constexpr BYTE kUnknownMemory = 0x31;
    static constexpr BYTE kNotSupported = 0x3D;

    explicit PhonebookServer(PhonebookMemories memories = ModelMemories()) : m_memories(std::move(memories)) {}

    std::vector<Frame> Handle(const Frame& request) override;

    PhonebookMemories Memories() const;
    void SetMemories(PhonebookMemories memories);
    // The reservations held: memory and code.
    std::set<std::pair<BYTE, WORD>> Reservations() const;

private:
    Frame MemoryStatus(const Frame& request);
    Frame Read(const Frame& request);
    Frame Write(const Frame& request);
    Frame Delete(const Frame& request);
    Frame Reservation(const Frame& request, bool reserve);
    Frame FieldList(const Frame& request);

    mutable std::mutex m_mutex;
    PhonebookMemories m_memories;
    std::set<std::pair<BYTE, WORD>> m_reservations;
};

// The phonebook server of `phone`, added when it has none: the sections of both interfaces
// fill the one server.
PhonebookServer& PhonebookServerOf(Phone& phone);

// The section of the phone profile (rank 59): the memories that differ from the model's.
//
//     <Phonebook>
//       <Memory Id="0x05" Locations="500">
//         <Entry Location="1" Kind="0xFF">               Kind only when not 0xFF
//           <Text Type="0x07" Index="0x01">Anna Berg</Text>      SubType when not 0
//           <Number NumberType="3" Index="0x02">+358401112233</Number>
//           <Field Type="0x1E" Index="0x04" Content="01 00 00"/>   any other, or a text
//         </Entry> ...                                              an element cannot carry
//       </Memory> ...
//     </Phonebook>
struct PhonebookSection final : SectionStateOf<PhonebookSection> {
    static constexpr char kName[] = "Phonebook";
    PhonebookMemories memories = ModelMemories();
    bool operator==(const PhonebookSection&) const = default;
};

}  // namespace phone
