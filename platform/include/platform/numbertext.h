// Numbers written as text the way configurations and profiles write them: decimal, or
// hexadecimal after "0x" or "0X", without sign or blanks. The one parser of that form, so that
// every reader accepts and refuses the same texts.
#pragma once

#include <string_view>

#include "platform/types.h"

namespace platform {

enum class NumberTextStatus {
    Ok,
    NotANumber,  // empty, "0x" alone, or a character that is no digit of the base
    TooLarge,    // above the limit (a text that is also no number is NotANumber)
};

// The value of `text`, at most `limit`; `value` is set only with Ok.
template <class Char>
NumberTextStatus ParseNumberText(std::basic_string_view<Char> text, ULONGLONG limit, ULONGLONG& value)
{
    const bool hex = text.size() >= 2 && text[0] == Char('0') && (text[1] == Char('x') || text[1] == Char('X'));
    if (hex)
        text.remove_prefix(2);
    if (text.empty())
        return NumberTextStatus::NotANumber;
    const ULONGLONG base = hex ? 16 : 10;
    ULONGLONG magnitude = 0;
    bool tooLarge = false;
    for (const Char c : text) {
        ULONGLONG digit = base;
        if (c >= Char('0') && c <= Char('9'))
            digit = static_cast<ULONGLONG>(c - Char('0'));
        else if (hex && c >= Char('a') && c <= Char('f'))
            digit = static_cast<ULONGLONG>(c - Char('a') + 10);
        else if (hex && c >= Char('A') && c <= Char('F'))
            digit = static_cast<ULONGLONG>(c - Char('A') + 10);
        if (digit >= base)
            return NumberTextStatus::NotANumber;
        // Once beyond the limit the magnitude stays put, so that it cannot wrap back below.
        tooLarge = tooLarge || magnitude > (limit - digit) / base;
        if (!tooLarge)
            magnitude = magnitude * base + digit;
    }
    if (tooLarge)
        return NumberTextStatus::TooLarge;
    value = magnitude;
    return NumberTextStatus::Ok;
}

inline NumberTextStatus ParseNumberText(std::u16string_view text, ULONGLONG limit, ULONGLONG& value)
{
    return ParseNumberText<char16_t>(text, limit, value);
}
inline NumberTextStatus ParseNumberText(std::string_view text, ULONGLONG limit, ULONGLONG& value)
{
    return ParseNumberText<char>(text, limit, value);
}

}  // namespace platform
