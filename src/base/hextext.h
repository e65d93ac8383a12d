// Hexadecimal digits of bytes, appended straight to a text: long records (a dictionary, a
// settings dump) are written a byte at a time, and the printf-style formatter costs many
// times the digits themselves.
#pragma once

#include <string>

namespace hextext {

inline constexpr char kUpperDigits[] = "0123456789ABCDEF";
inline constexpr char kLowerDigits[] = "0123456789abcdef";

// Two upper-case digits, as "%02X" writes them.
inline void AppendUpper(std::string& text, unsigned char value)
{
    text += kUpperDigits[value >> 4];
    text += kUpperDigits[value & 0x0F];
}

// The value of a hexadecimal digit of either case; -1 for any other character.
inline int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Lower-case digits without a leading zero, as "%x" writes them.
inline void AppendLower(std::string& text, unsigned char value)
{
    if (value >> 4)
        text += kLowerDigits[value >> 4];
    text += kLowerDigits[value & 0x0F];
}

}  // namespace hextext
