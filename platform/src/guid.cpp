/*
 * Writes a GUID in its braced, upper-case registry form.
 */
#include "platform/guid.h"

#include <cstdio>

namespace platform {

std::string to_string(const GUID& g)
{
    // 32 hex digits, four hyphens, two braces and the terminator.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

std::u16string to_u16string(const GUID& g)
{
    std::string narrow = to_string(g);
    // The text is pure ASCII, so widening each character is enough.
    return std::u16string(narrow.begin(), narrow.end());
}

}  // namespace platform
