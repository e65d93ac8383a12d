/*
 * Converts bearer numbers by arithmetic for version 1 records and by a small table for later
 * servers; each reverse lookup searches its forward mapping, so a change there serves both
 * directions.
 */
#include "wap/bearers.h"

#include <iterator>

namespace {

// ACTIVE BEARER by server number.
constexpr BYTE kActiveBearers[] = {1, 2, 3, 4, 6, 5};

}  // namespace

BYTE WapBearerRecordNumber(BYTE bearer, BYTE setIndex, BYTE variant)
{
    if (variant > 1 || setIndex > 4 || bearer > 5)
        return kNoBearerRecord;
    // r runs from 0 to 9, so bearers 1, 2 and 5 fill 0 to 29 between them, 3 fills 30 to 39 and 4
    // fills 40 to 49. Set 2 with variant 1 has r = 5 and gives 15, 16, 17, 35 and 45.
    const int r = 2 * setIndex + variant;
    switch (bearer) {
    case 0: return static_cast<BYTE>(r == 0 ? 0 : 3 * r - 1);
    case 1: return static_cast<BYTE>(3 * r);
    case 2: return static_cast<BYTE>(3 * r + 1);
    case 3: return static_cast<BYTE>(30 + r);
    case 4: return static_cast<BYTE>(40 + r);
    default: return static_cast<BYTE>(3 * r + 2);
    }
}

BYTE WapBearerForRecordNumber(BYTE recordNumber, BYTE setIndex, BYTE variant)
{
    for (BYTE bearer = 1; bearer <= 15; ++bearer)
        if (WapBearerRecordNumber(bearer, setIndex, variant) == recordNumber)
            return bearer;
    return kNoBearerRecord;
}

std::optional<BYTE> ServerBearerNumber(BYTE activeBearer)
{
    for (BYTE number = 0; number < std::size(kActiveBearers); ++number)
        if (kActiveBearers[number] == activeBearer)
            return number;
    return std::nullopt;
}

std::optional<BYTE> ActiveBearerOfServerNumber(BYTE serverNumber)
{
    if (serverNumber >= std::size(kActiveBearers))
        return std::nullopt;
    return kActiveBearers[serverNumber];
}
