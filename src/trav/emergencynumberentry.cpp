#include "trav/emergencynumberentry.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string_view>

#include "platform/codepage.h"
#include "trav/ucs2.h"

namespace {

constexpr std::size_t kMaxDigits = 3;

DWORD HexValueOrZero(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<DWORD>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<DWORD>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<DWORD>(c - 'a' + 10);
    return 0;
}

DWORD Nibble(DWORD value, unsigned index) { return value >> (4 * index) & 0xF; }

}  // namespace

bool IsBcdDigitsText(std::string_view text)
{
    return text.size() <= kMaxDigits && std::ranges::all_of(text, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::optional<BYTE> CategoryFromText(std::string_view text)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 0xFF)
        return std::nullopt;
    return static_cast<BYTE>(value);
}

void BcdDigitsFromText(const char* text, DWORD& value)
{
    if (!text)
        return;
    const std::string_view digits(text);
    if (digits.size() > kMaxDigits)
        return;
    DWORD result = CEmergencyNumberEntry::kUnset;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Digit i: byte i / 2, the low nibble for even i: nibble i of the value.
        const unsigned shift = static_cast<unsigned>(4 * i);
        result = (result & ~(DWORD{0xF} << shift)) | HexValueOrZero(digits[i]) << shift;
    }
    value = result;
}

void BcdDigitsToText(char* buffer, DWORD value, std::size_t length)
{
    if (!buffer || length < kMaxDigits + 1)
        return;
    if (value == CEmergencyNumberEntry::kUnset) {
        std::memcpy(buffer, "FFF", 4);
        return;
    }
    // The printed value's digits from its lowest nibble on, up to a filler, never its
    // highest printed digit, at most three.
    unsigned printed = 8;
    while (printed > 1 && Nibble(value, printed - 1) == 0)
        --printed;
    std::size_t written = 0;
    for (unsigned i = 0; i + 1 < printed && written < kMaxDigits && Nibble(value, i) != 0xF; ++i)
        buffer[written++] = "0123456789ABCDEF"[Nibble(value, i)];
    buffer[written] = 0;
}

bool CEmergencyNumberEntry::SetNumberFromHex(const char* text)
{
    std::vector<BYTE> bytes;
    if (!HexGroupsToBigEndian(text, kMaxCharacters - 1, bytes))
        return false;
    bytes.insert(bytes.end(), {0, 0});
    m_numberBytes = std::move(bytes);
    return true;
}

bool CEmergencyNumberEntry::SetNumberFromText(const char* text)
{
    if (!text)
        return false;
    const std::u16string characters = platform::to_wide(text);
    if (characters.size() + 1 > kMaxCharacters)
        return false;
    std::vector<BYTE> bytes;
    bytes.reserve(2 * characters.size() + 2);
    for (const char16_t c : characters)
        bytes.insert(bytes.end(), {static_cast<BYTE>(c >> 8), static_cast<BYTE>(c)});
    bytes.insert(bytes.end(), {0, 0});
    m_numberBytes = std::move(bytes);
    return true;
}

bool CEmergencyNumberEntry::SetNumberBytes(const BYTE* bytes, std::size_t length)
{
    if (!bytes || length == 0)
        return true;
    if (length > 2 * kMaxCharacters)
        return false;
    m_numberBytes.assign(bytes, bytes + length);
    return true;
}

std::u16string CEmergencyNumberEntry::Characters() const
{
    std::u16string characters;
    for (std::size_t i = 0; i + 1 < m_numberBytes.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(m_numberBytes[i] << 8 | m_numberBytes[i + 1]);
        if (c == 0)
            break;
        characters += c;
    }
    return characters;
}

DWORD CEmergencyNumberEntry::GetPackedMccMnc() const
{
    const DWORD first = m_dwMcc & 0xFF;
    const DWORD second = Nibble(m_dwMnc, 2) << 4 | Nibble(m_dwMcc, 2);
    const DWORD third = m_dwMnc & 0xFF;
    return 0xFF000000 | third << 16 | second << 8 | first;
}

void CEmergencyNumberEntry::SetPackedMccMnc(DWORD packed)
{
    const DWORD first = packed & 0xFF;
    const DWORD second = packed >> 8 & 0xFF;
    const DWORD third = packed >> 16 & 0xFF;
    m_dwMcc = 0xFFFFF000 | (second & 0xF) << 8 | first;
    m_dwMnc = 0xFFFFF000 | (second >> 4) << 8 | third;
}

void CEmergencyNumberEntry::GetNumberAsHex(char* buffer, std::size_t length) const
{
    if (!buffer || length < 4 * GetNumberLength() + 1)
        return;
    const std::string hex = BigEndianToHexGroups(m_numberBytes);
    std::memcpy(buffer, hex.c_str(), hex.size() + 1);
}

std::string CEmergencyNumberEntry::GetNumberAsText() const { return platform::to_narrow(Characters()); }
