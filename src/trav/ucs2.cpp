#include "trav/ucs2.h"

#include <cctype>
#include <cwctype>
#include <string_view>

#include "base/hextext.h"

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

bool HexGroupsToBigEndian(const char* text, std::size_t maxCharacters, std::vector<BYTE>& bytes)
{
    if (!text)
        return false;
    const std::string_view hex(text);
    if (hex.size() % 4 != 0 || hex.size() / 4 > maxCharacters)
        return false;
    std::vector<BYTE> decoded;
    decoded.reserve(hex.size() / 2);
    for (std::size_t group = 0; group < hex.size(); group += 4) {
        unsigned value = 0;
        for (std::size_t i = group; i < group + 4; ++i) {
            const int digit = hextext::DigitValue(hex[i]);
            if (digit < 0)
                return false;
            value = value << 4 | static_cast<unsigned>(digit);
        }
        decoded.insert(decoded.end(), {static_cast<BYTE>(value >> 8), static_cast<BYTE>(value)});
    }
    bytes = std::move(decoded);
    return true;
}

std::string BigEndianToHexGroups(std::span<const BYTE> bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        for (const BYTE byte : {bytes[i], bytes[i + 1]})
            text.append({kDigits[byte >> 4], kDigits[byte & 0x0F]});
    return text;
}
