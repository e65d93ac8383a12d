// UCS-2 strings (16-bit characters in host order, ended by a 0 character), their big-endian
// byte form on the wire, and the web-escape text ("&#XXXX" for a character outside
// printable ASCII) of the WAP settings. A null pointer makes each helper do nothing or
// answer as stated. Walks keep their position in 16 bits: strings of up to 65535 characters.
#pragma once

#include "platform/types.h"

using WCHAR16 = char16_t;

WORD WideStrLen(const WCHAR16* text);  // 0 for null
void WideStrCopy(WCHAR16* destination, const WCHAR16* source);
// 0 when both have the same characters, 1 when they differ or either is null.
int WideStrCompare(const WCHAR16* a, const WCHAR16* b);
void AsciiToUpper(char* text);
void WideToUpper(WCHAR16* text);
// The characters and the terminator as big-endian byte pairs.
void WideToBigEndian(const WCHAR16* text, BYTE* bytes);
// Copies count + 1 units, exchanging the bytes of each: both ways between host order and
// big-endian.
void SwapWideBytes(const WCHAR16* source, WCHAR16* destination, WORD count);

namespace WebEscape {
constexpr int kDone = 0;
constexpr int kFull = 1;        // the destination is full; it holds no terminator
constexpr int kBadDigit = 2;    // a byte among the four after "&#" is no hexadecimal digit
constexpr int kCutShort = 3;    // "&#" with fewer than four bytes after it
constexpr int kNotPrintable = 4;  // a byte outside 0x20..0x7E
constexpr int kNullArgument = 5;
}  // namespace WebEscape

// `capacity` in characters; a result of capacity - 1 characters still fits with its terminator.
int WebEscapeToUnicode(const char* text, WCHAR16* destination, WORD capacity);
// `capacity` in bytes. Characters above 126 or below 32, and '"', '\', '#', '&', become "&#%04X".
int UnicodeToWebEscape(const WCHAR16* text, char* destination, WORD capacity);
