#include "trav/ucs2.h"

#include <cctype>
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
