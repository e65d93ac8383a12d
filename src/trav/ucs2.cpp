#include "trav/ucs2.h"

#include <cctype>
#include <cstdio>
#include <cwctype>

WORD WideStrLen(const WCHAR16* text)
{
    WORD length = 0;
    if (text)
        while (text[length] != 0 && length < 0xFFFF)
            ++length;
    return length;
}

void WideStrCopy(WCHAR16* destination, const WCHAR16* source)
{
    if (!destination || !source)
        return;
    const WORD length = WideStrLen(source);
    for (WORD i = 0; i < length; ++i)
        destination[i] = source[i];
    destination[length] = 0;
}

int WideStrCompare(const WCHAR16* a, const WCHAR16* b)
{
    if (!a || !b)
        return 1;
    const WORD length = WideStrLen(a);
    if (length != WideStrLen(b))
        return 1;
    for (WORD i = 0; i < length; ++i)
        if (a[i] != b[i])
            return 1;
    return 0;
}

void AsciiToUpper(char* text)
{
    if (text)
        for (; *text; ++text)
            *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

void WideToUpper(WCHAR16* text)
{
    if (text)
        for (; *text; ++text)
            *text = static_cast<WCHAR16>(std::towupper(*text));
}

void WideToBigEndian(const WCHAR16* text, BYTE* bytes)
{
    if (!text || !bytes)
        return;
    const WORD length = WideStrLen(text);
    for (WORD i = 0; i <= length; ++i) {
        *bytes++ = static_cast<BYTE>(text[i] >> 8);
        *bytes++ = static_cast<BYTE>(text[i]);
    }
}

void SwapWideBytes(const WCHAR16* source, WCHAR16* destination, WORD count)
{
    if (!source || !destination)
        return;
    for (DWORD i = 0; i <= count; ++i)
        destination[i] = static_cast<WCHAR16>(source[i] << 8 | source[i] >> 8);
}

namespace {

int HexDigit(char c)
{
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper >= '0' && upper <= '9')
        return upper - '0';
    if (upper >= 'A' && upper <= 'F')
        return upper - 'A' + 10;
    return -1;
}

bool IsPrintable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

}  // namespace

int WebEscapeToUnicode(const char* text, WCHAR16* destination, WORD capacity)
{
    if (!text || !destination)
        return WebEscape::kNullArgument;
    WORD count = 0;
    const auto store = [&](WCHAR16 c) {
        destination[count++] = c;
        return count >= capacity;
    };
    WORD length = 0;
    while (text[length] != 0 && length < 0xFFFF)
        ++length;
    for (WORD at = 0; at < length;) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (!IsPrintable(c))
            return WebEscape::kNotPrintable;
        if (c == '&' && at + 1 < length && text[at + 1] == '#') {
            if (length - at < 6)
                return WebEscape::kCutShort;
            WCHAR16 value = 0;
            for (int i = 2; i < 6; ++i) {
                const int digit = HexDigit(text[at + i]);
                if (digit < 0)
                    return WebEscape::kBadDigit;
                value = static_cast<WCHAR16>(value << 4 | digit);
            }
            at = static_cast<WORD>(at + 6);
            if (store(value))
                return WebEscape::kFull;
            continue;
        }
        ++at;
        if (store(c))
            return WebEscape::kFull;
    }
    destination[count] = 0;
    return WebEscape::kDone;
}

int UnicodeToWebEscape(const WCHAR16* text, char* destination, WORD capacity)
{
    if (!text || !destination)
        return WebEscape::kNullArgument;
    WORD count = 0;
    const WORD length = WideStrLen(text);
    for (WORD i = 0; i < length; ++i) {
        const WCHAR16 u = text[i];
        if (u > 126 || u < 32 || u == '"' || u == '\\' || u == '#' || u == '&') {
            if (count + 6 >= capacity)
                return WebEscape::kFull;
            std::snprintf(destination + count, 7, "&#%04X", static_cast<unsigned>(u));
            count = static_cast<WORD>(count + 6);
        } else {
            destination[count++] = static_cast<char>(u);
            if (count >= capacity)
                return WebEscape::kFull;
        }
    }
    destination[count] = 0;
    return WebEscape::kDone;
}
