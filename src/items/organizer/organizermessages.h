// The organizer's exchanges with the phone's calendar server (resource 0x13), and the
// conversions between the server's entry sub-blocks and an entry's texts:
//
//   date-time  "%04d%02d%02dT%02d%02d%02d"      time zone  "+05:30" (sign, hours, minutes)
//   rule       frequency letter Y M W D, the interval's digits, then " " and the end date-time
//
// The entry read and write go in the server's own version: the date-times in the old
// layout below 4.0, with their time zone from 4.0 on. Every refusal of the server is
// reported with its status text, the server's name and both messages in hex.
#pragma once

#include <optional>
#include <string>

#include "comm/stream.h"
#include "items/organizer/organizerentry.h"
#include "serverapi/cldr.h"

// The most entries the organizer takes from one phone for a kind; a server that lists or
// answers more never ends its list.
inline constexpr DWORD kMaxOrganizerEntries = 0xFFFF;

class COrganizerMessages {
public:
    explicit COrganizerMessages(IDLogInterface* log) : m_log(log) {}
    virtual ~COrganizerMessages() = default;

    // S_OK, or 0x841F2106 for the version 0.0.
    HRESULT CommIsiVersionGet(Qel::Communication::CStream& stream, DWORD& major, DWORD& minor);
    // Deletes every entry of the kind: S_OK, or 0x841F2105.
    HRESULT DeleteAllNotes(Qel::Communication::CStream& stream, LONG kind);
    // The number of entries of the note type (1 to-do entries, 0 the others), page by page;
    // a refusal (0x841F2101) or a list without end (0x841F2109) is thrown.
    DWORD GetUsedNoteIds(Qel::Communication::CStream& stream, BYTE noteType);
    // The entry at the 0-based position of the kind into `entry`: S_OK, S_FALSE past the
    // last one (status 7), or 0x841F2101 with the entry untouched.
    HRESULT EntryRead(Qel::Communication::CStream& stream, LONG kind, DWORD index, COrganizerEntry& entry);

    // The validating pass's check of the `number`-th entry of a document (from 1) for an item
    // of `kind`: S_OK, or the reported 0x841F210C for an entry of another type, 0x841F210B
    // for a value that does not have its field's form or range.
    HRESULT CheckEntry(LONG kind, const COrganizerEntry& entry, DWORD number) const;
    // The same check of the document's time zone: S_OK, or the reported 0x841F210D.
    HRESULT CheckTimeZone(const std::u16string& timeZone) const;

    // The write request of `entry`, converted and encoded in the server's version; none for
    // an entry without texts. A text that cannot be sent (0x841F210A) or encoded (0x8403....)
    // is thrown, before anything is sent.
    std::optional<Qel::ServerApi::Cldr::CEntryWriteReq> MakeEntryWrite(LONG kind, const std::u16string& timeZone,
                                                                     const COrganizerEntry& entry) const;
    // Sends a request made by MakeEntryWrite: S_OK, or 0x841F2102.
    HRESULT SendEntryWrite(Qel::Communication::CStream& stream, Qel::ServerApi::Cldr::CEntryWriteReq& request);
    HRESULT EntryWrite(Qel::Communication::CStream& stream, LONG kind, const std::u16string& timeZone,
                       const COrganizerEntry& entry);

    static std::string GetStatusText(DWORD status);
    static std::u16string FormatDateTime(DWORD year, DWORD month, DWORD day, DWORD hour, DWORD minute, DWORD second);

    struct DateTime {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    };
    // The fields the text supplies, in order; the others keep their values.
    static void ParseDateTime(const std::u16string& text, DateTime& dateTime);
    // "+05:30": sign 0, 22 quarter hours; false when not even the sign is there.
    static bool ParseTimeZone(const std::u16string& text, DWORD& negative, DWORD& quarterHours);
    // Stores the zone's text under "time_zone" when `present`; answers `present`.
    static bool SetTimeZone(COrganizerEntry& entry, DWORD present, DWORD negative, DWORD quarterHours);

    bool UsesZonedDateTimes() const;

private:
    Qel::ServerApi::CIsiVersion ServerVersion() const;

    DWORD m_major = 0;
    DWORD m_minor = 0;
    IDLogInterface* m_log;
};
