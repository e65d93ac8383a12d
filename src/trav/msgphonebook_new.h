// The newer interface of the phonebook server (resource 0x03): entries read, written and
// deleted as whole records of sub-blocks, speed dials read from their own memory, the memory
// status and the entry format, reservations around bulk changes, the push-to-talk groups, and
// the phone's phonebook product type (asked of resource 0xD1, answered from 0xD2). The entry
// payloads are built and read by the callers and only passed through here. The older form of
// the same server is CMsgPhonebook (msgphonebook_old.h).
//
// Data offsets (byte 0 the UTID, byte 1 the message id). A sub-block: 0 its type, 1 a
// sub-type, 2-3 its whole length (big-endian), 4 on its content. Entry replies: 3 the number
// of blocks, 4-19 the location header (10-11 the location, 19 the number of field sub-blocks),
// the field sub-blocks from 20. Other replies: 3 the number of sub-blocks, the first at 4 (11
// and 12 in the memory status); a 0x0F sub-block carries the server's status at its byte 4.
//
// Every operation returns 0 or a failure code: 0x8004200A a bad argument, 0x80042006 a reply
// of the wrong kind or one carrying the server's refusal, 0x80042003 a reply cut short or too
// long for the caller's buffer, else the exchange's own status. A failure leaves
// "CMsgPhoneBook::<operation>(<reason>);VORN=..." in the error text (a failed exchange of the
// memory status and the reservations only the message base's text) and its code in the
// holder, and never leaves the caller's status byte at 0 ("done"): it then reads the server's
// status, or 1. Every length and count a reply carries is checked against the bytes
// received, and what is copied to the caller reaches only the bytes that arrived.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "trav/msgbase.h"

// An entry record of the phonebook service; CMsgPhoneBook only holds the lists of them.
struct PhoneBookStruct;

class CMsgPhoneBook : public virtual CMsgBase {
public:
    static constexpr WORD kResource = 0x03;
    static constexpr WORD kProductTypeResource = 0xD1;
    static constexpr WORD kProductTypeReplyResource = 0xD2;

    // Memories the callers name.
    static constexpr BYTE kContactsMemory = 0x05;
    static constexpr BYTE kSimContactsMemory = 0x06;
    static constexpr BYTE kSpeedDialMemory = 0x0E;
    static constexpr BYTE kPushToTalkMemory = 0x18;
    static constexpr BYTE kPresenceMemory = 0x1D;
    static constexpr BYTE kAllMemories = 0xFF;
    static constexpr WORD kAllLocations = 0xFFFF;

    // Operation codes the entry operations insist on.
    static constexpr BYTE kReadOperation = 0x07;
    static constexpr BYTE kWriteOperation = 0x0B;
    static constexpr BYTE kDeleteOperation = 0x0F;

    // Reservation codes: a memory about to get entries, and the speed dials (memory 0xFF).
    static constexpr WORD kReserveEntries = 0x1010;
    static constexpr WORD kReserveSpeedDials = 0x1020;

    // Sub-block types of the messages themselves.
    static constexpr BYTE kLocationHeader = 0x01;
    static constexpr BYTE kLocationBlock = 0x04;
    static constexpr BYTE kErrorStatus = 0x0F;
    static constexpr BYTE kMemoryStatusBlock = 0x10;
    static constexpr BYTE kNotSupportedBlock = 0x11;
    static constexpr BYTE kFieldFormat = 0x1D;
    static constexpr BYTE kReservation = 0x30;
    static constexpr BYTE kNumberTypes = 0x32;

    // Server statuses the callers tell apart.
    static constexpr BYTE kSecurityCodeMissing = 0x2E;
    static constexpr BYTE kMemoryEmpty = 0x30;
    static constexpr BYTE kUnknownMemory = 0x31;
    static constexpr BYTE kLocationEmpty = 0x33;
    static constexpr BYTE kInvalidLocation = 0x34;
    static constexpr BYTE kEntryNotFound = 0x3B;
    static constexpr BYTE kNotSupported = 0x3D;

    // The texts of the push-to-talk group messages carry their byte length in one byte.
    static constexpr std::size_t kMaxGroupTextCharacters = 126;

    explicit CMsgPhoneBook(IDLogInterface* log) : CMsgBase(log) {}

    // Location 0xFFFF deletes every entry of the memory. A refusal leaves the server's status.
    LONG MsgPhoneBookDeleteEntry(BYTE operation, WORD location, BYTE memory, DWORD unused, BYTE* status);
    // Writes `length` entry bytes (location header and field sub-blocks); the reply's first 16
    // data bytes then stand over the start of them.
    LONG MsgPhoneBookWriteEntry(BYTE operation, BYTE* entry, DWORD unused, SHORT length, BYTE* status);
    // The reply's data from its UTID on goes into `buffer` (TRAV_DATA_MAX_LEN bytes hold any),
    // zeros after it. A server status ends the read with 0 and status 1, except the security
    // code's (0x2E), which fails.
    LONG MsgPhoneBookReadEntry(BYTE operation, BYTE header, BYTE memory, std::span<BYTE> buffer, WORD location,
                               DWORD unused, BYTE* status);
    // The entry after `*location` (0: the first); `*location` then holds the entry's.
    LONG MsgPhoneBookReadEntryNext(BYTE operation, BYTE header, BYTE memory, std::span<BYTE> buffer, WORD* location,
                                   DWORD unused, BYTE* status);
    // The speed dial of `key`. Its sub-block may claim more bytes than arrive, as the bind
    // request's does; the reply must reach the number's index (data byte 34).
    LONG MsgPhoneBookReadSpeedDial(BYTE operation, std::span<BYTE> buffer, WORD key, DWORD unused, BYTE* status);
    // The entry a speed dial points to; a server status goes to the buffer's first byte.
    LONG MsgPhoneBookReadSpeedDialSecondMsg(BYTE operation, std::span<BYTE> buffer, BYTE memory, WORD location);
    // The entry format of the contacts: the 0x1D and 0x32 sub-blocks from buffer byte 4.
    LONG MsgPhoneBookGetFieldNumber(std::span<BYTE> buffer);
    // The third line of the product's version text, NUL-terminated.
    LONG MsgPhoneBookGetProductType(std::span<char> text);
    // The count of bytes 4-5 of the memory-status sub-block; 5001 or more is taken in the
    // other byte order. Without that sub-block the count stays as it was.
    LONG MsgPhoneBookMemoryStatus(BYTE memory, WORD* count);
    // The other reading of the last count this form took in the other byte order (the count
    // as the phone sent it); none when the count it took came as it stands.
    std::optional<WORD> OtherCountReading() const { return m_otherCountReading; }
    // The count of bytes 6-7; the server's refusal goes to the status.
    LONG MsgPhoneBookMemoryStatus(BYTE memory, WORD* count, BYTE* status);
    // The status is the server's, from the reply's 0x0F sub-blocks (0 without one).
    LONG MsgPhoneBookMemoryReserve(BYTE memory, WORD code, BYTE flag, BYTE* status);
    LONG MsgPhoneBookMemoryRelease(BYTE memory, WORD code, BYTE flag, BYTE* status);

    // Writes one push-to-talk group at `*location` of memory 0x18. The texts end in a 0
    // character and hold at most kMaxGroupTextCharacters; `further1` and `further2` must be
    // given and are not sent. A group status of 2 or less is sent (byte 5 of sub-block 0x40),
    // a greater one is not, nor is a picture id of 0. Flags other than 0 follow last, in the
    // sub-block 0x41 the read reports them in (bytes 8-11).
    LONG MsgSavepoCDatatoPhone(const char16_t* name, const char16_t* further1, const char16_t* further2,
                               const char16_t* sip, const char16_t* nickname, DWORD flags, DWORD groupStatus,
                               DWORD pictureId, WORD* location, DWORD unused, BYTE* status);
    // Reads the group after `*location` (the first when `first` is 1). What the reply does not
    // carry reads empty: texts "", flags and picture 0, the group status 0xFFFFFFFF (none). A
    // text longer than its buffer fails. Statuses 0x30, 0x33 and 0x34 end the groups with 0.
    LONG MsgReadpoCDatafromPhone(std::span<char16_t> name, void* unused1, void* unused2, std::span<char16_t> sip,
                                 std::span<char16_t> nickname, DWORD* flags, DWORD* groupStatus, DWORD* pictureId,
                                 WORD* location, BYTE first, BYTE* status);

    // "[[<status>]] PhoneBook Server..." into `text` (50 bytes hold every one); 0x80042003 and
    // the empty text when it does not fit.
    static LONG PhoneBookStatusText(BYTE status, std::span<char> text);
    static std::string PhoneBookStatusText(BYTE status);

protected:
    // A list of entry records of one memory, filled and released by the phonebook service.
    struct EntryList {
        LONG lLocationCount = -1;  // its low 16 bits: the memory's number of locations
        PhoneBookStruct* pFirstEntry = nullptr;
    };
    // The contacts use the first list; the second is only released.
    EntryList m_entryLists[2];

    // The header of a request to the phonebook server with `dataLength` data bytes, and of
    // its expected reply; the data area is left as it was from byte 2 on.
    void InitTravMsg(BYTE requestId, BYTE responseId, WORD dataLength);

private:
    // A refusal: the code set, "CMsgPhoneBook::<operation>(<reason>);VORN=..." appended.
    LONG Fail(const char* operation, const char* reason, LONG code);
    // The same with the text of the server status `server` as the reason.
    LONG FailWithServerStatus(const char* operation, BYTE server);
    // The same with the text replacing the trail.
    LONG Refused(const char* operation, const char* reason, LONG code);
    LONG CutShort(const char* operation);
    // Sends the request and waits for its reply, which has the message id expected; a failed
    // exchange appends "(Trav Error)".
    LONG Exchange(const char* operation);
    // An entry read (selector 1 by location, 2 the first, 4 the next; byte 4 is 1 in a group
    // read) and its reply, refused when cut short: a whole entry, the server's refusal (its
    // status in `server`), or neither.
    LONG ExchangeEntryRead(const char* operation, BYTE selector, BYTE header, BYTE memory, WORD location,
                           std::optional<BYTE>& server, BYTE byte4 = 0);
    bool HoldsEntry() const;
    // The reply into `buffer`, and the status (when given) "done".
    LONG TakeEntry(const char* operation, std::span<BYTE> buffer, BYTE* status);
    LONG ExchangeMemoryStatus(BYTE memory);
    LONG ExchangeReservation(const char* operation, BYTE requestId, BYTE memory, WORD code, BYTE flag, BYTE* status);
    LONG ReadGroup(std::span<char16_t> name, std::span<char16_t> sip, std::span<char16_t> nickname, DWORD* flags,
                   DWORD* groupStatus, DWORD* pictureId, WORD* location);

    std::optional<WORD> m_otherCountReading;
};
