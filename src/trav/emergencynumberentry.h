// One emergency number as the call servers carry it: the number as UCS-2 characters, its
// network code (MCC and MNC as BCD digit values), the emergency category and the two bytes
// of the modem call server's number sub-block.
//
// BCD digit values: digit i of the text sits in byte i / 2 (byte 0 the least significant),
// in the low nibble for even i and the high nibble for odd i; every nibble without a digit
// is 0xF. MCC 244 is 0xFFFFF442, MNC 05 is 0xFFFFFF50, and 0xFFFFFFFF means unset.
//
// The number's byte length counts a 2-byte terminator when the number was set from text or
// from hexadecimal text, not when it was set from the bytes a phone sent. A number holds at
// most kMaxCharacters characters, its terminator included: a longer one is refused.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

// The BCD digit value of a text of at most three characters, each taken as one hexadecimal
// digit (a character that is no hexadecimal digit counts as 0); an empty text is unset. A
// longer text leaves `value` unchanged.
void BcdDigitsFromText(const char* text, DWORD& value);
// Whether the text is a form BcdDigitsFromText takes as stored: at most three characters,
// each a hexadecimal digit (an empty text is unset).
bool IsBcdDigitsText(std::string_view text);
// An emergency category as stored: decimal digits of 0 to 255; none for anything else.
std::optional<BYTE> CategoryFromText(std::string_view text);
// The digit text of a BCD digit value into `buffer` (at least 4 bytes; nothing for a null
// buffer or a smaller one): "FFF" for unset, else the digits up to the first filler nibble,
// at most three.
void BcdDigitsToText(char* buffer, DWORD value, std::size_t length);

class CEmergencyNumberEntry {
public:
    static constexpr std::size_t kMaxCharacters = 255;
    static constexpr BYTE kRemovable = 0x08;  // the flag of a number the user may replace
    static constexpr DWORD kUnset = 0xFFFFFFFF;

    // Groups of four hexadecimal digits, one character each, and the terminator. False,
    // changing nothing, for a null text, a length that is no multiple of four, a group that is
    // no four hexadecimal digits, or a number too long.
    bool SetNumberFromText(const char* text);
    bool SetNumberFromHex(const char* text);
    // The bytes as they stand (UCS-2 big-endian); nothing for null or none, false for too many.
    bool SetNumberBytes(const BYTE* bytes, std::size_t length);

    void SetFlags(BYTE flags) { m_byFlags = flags; }
    void SetLinkKey(BYTE key) { m_byLinkKey = key; }
    void SetCategory(BYTE category) { m_byCategory = category; }
    BYTE GetFlags() const { return m_byFlags; }
    BYTE GetLinkKey() const { return m_byLinkKey; }
    BYTE GetCategory() const { return m_byCategory; }

    std::size_t GetByteLength() const { return m_numberBytes.size(); }
    // In characters; a terminator counts.
    std::size_t GetNumberLength() const { return m_numberBytes.size() / 2; }
    std::span<const BYTE> NumberBytes() const { return m_numberBytes; }
    // The characters before the first zero character (the terminator).
    std::u16string Characters() const;

    void SetMccFromText(const char* text) { BcdDigitsFromText(text, m_dwMcc); }
    void SetMncFromText(const char* text) { BcdDigitsFromText(text, m_dwMnc); }
    void GetMccText(char* buffer, std::size_t length) const { BcdDigitsToText(buffer, m_dwMcc, length); }
    void GetMncText(char* buffer, std::size_t length) const { BcdDigitsToText(buffer, m_dwMnc, length); }
    DWORD GetMcc() const { return m_dwMcc; }
    DWORD GetMnc() const { return m_dwMnc; }

    // The network code of the Quiro call server: its three low bytes, low byte first, are
    // the network code in the layout of the GSM location areas (3GPP TS 24.008): MCC digits 2
    // and 1, then MNC digit 3 and MCC digit 3, then MNC digits 2 and 1 (high nibble first),
    // with 0xF for a missing digit. The fourth byte is 0xFF.
    DWORD GetPackedMccMnc() const;
    void SetPackedMccMnc(DWORD packed);

    // "%04X" per character (terminator included), then a zero; nothing when `length` is
    // below 4 x characters + 1.
    void GetNumberAsHex(char* buffer, std::size_t length) const;
    // The characters before the terminator as narrow text in the ANSI code page.
    std::string GetNumberAsText() const;

private:
    std::vector<BYTE> m_numberBytes;
    DWORD m_dwMcc = kUnset;
    DWORD m_dwMnc = kUnset;
    BYTE m_byFlags = 0;
    BYTE m_byLinkKey = 0;
    BYTE m_byCategory = 0;
};
