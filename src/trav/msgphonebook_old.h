// The older interface of the phonebook server (resource 0x03): the general entry read and
// write, which the SIM speed-dial service fills with its own fields, and the read and write
// of a voice-mailbox number.
//
// Replies: data byte 4 is the id of the first block. 0x0F is the status block, whose byte 8
// is the server's status. 0x01 is the location block: bytes 6-7 its length L counted from
// byte 4, byte 3 + L the number of sub-blocks, the first of them at byte 4 + L. Every
// sub-block starts with its id and carries its whole length in its bytes 2-3.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "trav/msgbase.h"

// One voice-mailbox number as the phone's number sub-block carries it: UCS-2 big-endian
// characters and a 0 character, whose byte length is 8-bit (at most 126 characters).
class CVoiceMailboxNumber {
public:
    static constexpr std::size_t kMaxCharacters = 126;

    CVoiceMailboxNumber() = default;
    virtual ~CVoiceMailboxNumber() = default;

    // Each byte of the text becomes one character. A null or empty text changes nothing;
    // one longer than kMaxCharacters is refused (false) and changes nothing.
    bool SetNumber(const char* text);
    // Groups of four hexadecimal digits, one character each. A null or empty text, one whose
    // length is no multiple of four, one with a group that is no four hexadecimal digits,
    // or one of more than kMaxCharacters groups, is refused (false) and changes nothing.
    bool SetNumberFromHex(const char* text);
    // The number as the phone sent it, terminator included.
    void SetNumberBytes(std::span<const BYTE> bytes);
    // "%04X" per character, then a NUL; the empty text when `size` is below 4 x byte length + 1.
    void GetNumberAsHex(char* out, std::size_t size) const;
    // Appends the characters (none for a byte length below 2).
    void AppendNumberTo(std::u16string& text) const;

    // The number's bytes, terminator included, and the characters before it.
    std::span<const BYTE> NumberBytes() const { return m_number; }
    std::size_t Characters() const { return m_number.size() < 2 ? 0 : m_number.size() / 2 - 1; }

    BYTE m_byFirstAttribute = 1;
    BYTE m_bySecondAttribute = 1;

private:
    std::vector<BYTE> m_number{0, 0};
};

// "<text> (0x<status>)": the text of a status of this server.
std::string PhonebookStatusText(BYTE status);

class CMsgPhonebook : public virtual CMsgBase {
public:
    static constexpr WORD kResource = 0x03;
    static constexpr BYTE kStatusBlock = 0x0F;
    static constexpr BYTE kLocationBlock = 0x01;
    static constexpr BYTE PND_FIELD_LIST_INFO = 0x26;
    static constexpr BYTE PND_PHONE_NUMBER_FIELD = 0x0B;

    explicit CMsgPhonebook(IDLogInterface* log) : CMsgBase(log) {}

    // Entry read (0x07/0x08): the SIM speed-dial service reads the reply's blocks itself. A
    // status block gives 0x80042006 with the status's text.
    LONG MsgPhonebookReadEntry(BYTE b2, BYTE b3, BYTE b4, BYTE b5, BYTE b6, BYTE b7, DWORD value, WORD location,
                               BYTE* status);
    // Entry write (0x0B/0x0C) of a body the caller built.
    LONG MsgPhonebookWriteEntry(BYTE b3, const BYTE* body, WORD length, BYTE* status);
    // The server's status goes to `status` (may be null) and is the caller's to judge.
    LONG MsgVoiceMailboxNumberWrite(WORD location, DWORD value, const CVoiceMailboxNumber* numbers, DWORD count,
                                    DWORD* status);
    LONG MsgVoiceMailboxNumberRead(BYTE b2, DWORD value, WORD location, CVoiceMailboxNumber* number, DWORD* status);

protected:
    void InitTravMsg(BYTE requestId, BYTE responseId);

private:
    // A status block in the reply to an entry read or write is the server's refusal.
    LONG JudgeEntryReply(const char* operation, BYTE* status);
    // The status of the status block that the reply holds first; none when it is cut short.
    std::optional<BYTE> WholeStatusBlock() const;
};
