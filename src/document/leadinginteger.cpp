/*
 * Parses in one pass: blanks, one sign, then digits gathered in a 64-bit value that is capped as
 * it grows.
 */
#include "document/leadinginteger.h"

#include <cwctype>
#include <limits>

LONG LeadingInteger(std::u16string_view text)
{
    // 2147483648, one above the largest LONG, so that a minus sign can still reach -2147483648.
    constexpr long long kAbove = static_cast<long long>(std::numeric_limits<LONG>::max()) + 1;
    std::size_t at = 0;
    while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
        negative = text[at++] == u'-';
    long long value = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at)
        value = std::min(value * 10 + (text[at] - u'0'), kAbove);
    if (negative)
        return static_cast<LONG>(-value);  // -2^31 at most
    return static_cast<LONG>(std::min(value, kAbove - 1));
}
