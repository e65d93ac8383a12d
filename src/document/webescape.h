// The web-escape text of the WAP settings and bookmark texts: 8-bit text of printable ASCII
// in which "&#" and four hexadecimal digits stand for one UCS-2 character. UCS-2 strings are
// 16-bit characters in host order, ended by a 0 character; both walks keep their positions
// in 16 bits.
#pragma once

#include "platform/types.h"

namespace WebEscape {
constexpr int kDone = 0;
constexpr int kFull = 1;          // the destination is full; it holds no terminator
constexpr int kBadDigit = 2;      // a byte among the four after "&#" is no hexadecimal digit
constexpr int kCutShort = 3;      // "&#" with fewer than four bytes after it
constexpr int kNotPrintable = 4;  // a byte outside 0x20..0x7E
constexpr int kNullArgument = 5;
}  // namespace WebEscape

// `capacity` in characters; a result of capacity - 1 characters still fits with its terminator.
// An '&' that '#' does not follow stands for itself.
int WebEscapeToUnicode(const char* text, char16_t* destination, WORD capacity);
// `capacity` in bytes. Characters above 126 or below 32, and '"', '\', '#', '&', become "&#%04X".
int UnicodeToWebEscape(const char16_t* text, char* destination, WORD capacity);
