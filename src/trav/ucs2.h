// UCS-2 strings (16-bit characters in host order, ended by a 0 character) and their
// big-endian byte form on the wire. A null pointer makes each helper do nothing or answer as
// stated. Walks keep their position in 16 bits: strings of up to 65535 characters. The
// web-escape text of the WAP settings is document/webescape.h.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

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

// Groups of four hexadecimal digits (either case), one big-endian character each, into
// `bytes`. False, leaving `bytes` as it was, for a null text, a length that is no multiple of
// four, a group that is no four hexadecimal digits, or more than `maxCharacters` groups.
bool HexGroupsToBigEndian(const char* text, std::size_t maxCharacters, std::vector<BYTE>& bytes);
// "%04X" per big-endian character (a last odd byte is not one).
std::string BigEndianToHexGroups(std::span<const BYTE> bytes);
