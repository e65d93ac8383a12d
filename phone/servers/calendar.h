// The calendar server (resource 0x13): calendar events, to-do entries and journal entries,
// each a kind and a list of fields: 32-bit values (ids 257 to 511), UCS-2 texts (513 to
// 767) and date-times (769 on), kept in the order of their ids.
//
//   used ids    0x9E: 10-11 a 16-bit field, 12-15 the id to list after, 16 the note type
//                     (1 to-do entries, 0 the others)
//               0x9F: 10 count, 11 status (0 more pages follow, 7 the last page, 6 no
//                     entry of the type), 12-15 the last id listed, 16- the ids, 32 bits each
//   delete all  0xA6: 10-11, 12-15 fields, 16 the kind less one
//               0xA7: 10 status (0 deleted, 6 none of the kind, 9 the calendar is empty),
//                     11 filler, 12-15 how many were deleted
//   read        0xB5: 10 filler, 11 count, the selectors: kind (258) and 0-based position
//                     among the kind's entries (262), each id 16, length 16, value 32
//               0xB6: 10 status (0, 7 past the last entry), 11 count, the entry
//   write       0xB7: 10 filler, 11 count, the entries
//               0xB8: 10 status, 11 count, one id block (257) per entry written
//
// An entry travels as the sub-block 1: id 16, length 16, filler 24, count 8, then its
// fields, each id 16 and length 16 first: a value's 32 bits; a text's count of units 16,
// the units, zeros to a multiple of 4; a date-time's year 16, month, day, hour, minute,
// second 8 each and a last byte that from 4.0 on is the time zone (bit 7 the sign, bit 6
// a zone present, bits 5-0 quarter hours) and a filler below. A request that does not parse
// is answered with status 4 and changes nothing.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "phone/profile.h"
#include "phone/server.h"
#include "phone/servers/forced_status.h"

namespace phone {

namespace calendar {
// Sub-block ids.
constexpr WORD kEntryBlock = 1;
constexpr WORD kEntryId = 257;
constexpr WORD kEntryType = 258;
constexpr WORD kEntryIndex = 262;
constexpr WORD kFirstText = 513;
constexpr WORD kFirstDateTime = 769;

// Statuses.
constexpr BYTE kOk = 0;
constexpr BYTE kInvalidParameter = 4;
constexpr BYTE kNoNote = 6;
constexpr BYTE kNoMoreNotes = 7;
constexpr BYTE kEmpty = 9;

// Entry kinds.
constexpr BYTE kEvent = 1;
constexpr BYTE kTodo = 2;
constexpr BYTE kJournal = 3;
}  // namespace calendar

struct CalendarDateTime {
    WORD year = 0;
    BYTE month = 0, day = 0, hour = 0, minute = 0, second = 0;
    BYTE zone = 0;  // the last byte as the server keeps it (0 below 4.0)
    bool operator==(const CalendarDateTime&) const = default;
};

// One field; its id tells which of value, text and date-time it holds.
struct CalendarField {
    WORD id = 0;
    DWORD value = 0;
    std::u16string text;
    CalendarDateTime dateTime;
    bool operator==(const CalendarField&) const = default;

    bool IsText() const { return id >= calendar::kFirstText && id < calendar::kFirstDateTime; }
    bool IsDateTime() const { return id >= calendar::kFirstDateTime; }
};

struct CalendarEntry {
    DWORD id = 0;    // given by the server
    BYTE kind = 0;   // 1 event, 2 to-do, 3 journal
    std::vector<CalendarField> fields;  // in the order of their ids
    bool operator==(const CalendarEntry&) const = default;
};

class CalendarServer final : public Server {
public:
    static constexpr BYTE kResource = 0x13;
    static constexpr BYTE kObjectId = 0x2B;
    static constexpr IsiVersion kDefaultVersion{5, 7};
    // From this version on a date-time's last byte is its time zone.
    static constexpr IsiVersion kZoneVersion{4, 0};
    static constexpr std::size_t kDefaultPageSize = 4;
    static constexpr std::size_t kKinds = calendar::kJournal;  // 1 to 3

    static constexpr BYTE kUsedIds = 0x9E;
    static constexpr BYTE kDeleteAll = 0xA6;
    static constexpr BYTE kEntryRead = 0xB5;
    static constexpr BYTE kEntryWrite = 0xB7;

    explicit CalendarServer(std::vector<CalendarEntry> entries = {}, IsiVersion version = kDefaultVersion);

    std::vector<CalendarEntry> Entries() const;
    // Ids listed per answer to the used-id request (1 to 255).
    void SetPageSize(std::size_t ids);
    // Replies to `requestId` carry `status` and change nothing; none: the server's own.
    void ForceStatus(BYTE requestId, std::optional<BYTE> status);

    std::vector<Frame> Handle(const Frame& request) override;

private:
    Frame UsedIds(const Frame& request);
    Frame DeleteAll(const Frame& request);
    Frame EntryRead(const Frame& request);
    Frame EntryWrite(const Frame& request);
    bool HasZones() const;
    // Makes the indexes below anew from the entries.
    void Reindex();
    void Index(std::size_t position);

    mutable std::mutex m_mutex;
    std::vector<CalendarEntry> m_entries;  // in the order they were written
    // So that a page of used ids and a read by position cost what they give, not the whole
    // calendar: the ids of each note type in rising order (0 the others, 1 to-do entries), and
    // the positions in m_entries of each kind's entries, in order.
    std::vector<DWORD> m_listedIds[2];
    std::vector<std::size_t> m_byKind[kKinds];
    DWORD m_nextId = 1;
    std::size_t m_pageSize = kDefaultPageSize;
    ForcedStatus m_forced;
};

// The entries in the order they were written: by kind, the 0-based positions that a read
// selects.
//
//     <Calendar IsiVersion="5.7">
//       <Entry Kind="1" Id="3">
//         <Value Id="259">1</Value>
//         <Text Id="513">Team meeting</Text>
//         <DateTime Id="769" Zone="0x56">20091231T235958</DateTime>
//       </Entry>
//     </Calendar>
struct CalendarSection final : SectionStateOf<CalendarSection> {
    static constexpr char kName[] = "Calendar";
    std::vector<CalendarEntry> entries;
    IsiVersion version = CalendarServer::kDefaultVersion;
    bool operator==(const CalendarSection&) const = default;
};

// The demo phone's entries: events, to-do entries and journal entries with every value,
// text and date-time field, time zones of both signs and recurrence rules.
std::vector<CalendarEntry> DemoCalendarEntries();

}  // namespace phone
