// How the WAP connection server names a set's bearers. The set's ACTIVE BEARER holds 1 SMS,
// 2 GSM data, 3 USSD, 4 GPRS, 5 GUTS or 6 TDMA data; a server of version 2 or later numbers
// them 0 to 5, and one of version 1 gives each bearer of the sets 0 to 4 a record number of its
// own for each connection type (the variant, 0 or 1).
#pragma once

#include <optional>

#include "platform/types.h"

constexpr BYTE kNoBearerRecord = 0xFF;

// With r = 2 x set + variant: 1 gives 3r, 2 3r + 1, 3 30 + r, 4 40 + r, 5 3r + 2, 0 3r - 1 (0
// when r is 0); 0xFF for a variant above 1, a set above 4 or a bearer above 5.
BYTE WapBearerRecordNumber(BYTE bearer, BYTE setIndex, BYTE variant);
// The first bearer from 1 to 15 with that record number, or 0xFF.
BYTE WapBearerForRecordNumber(BYTE recordNumber, BYTE setIndex, BYTE variant);

// ACTIVE BEARER and the server's bearer number, both ways; none outside the table.
std::optional<BYTE> ServerBearerNumber(BYTE activeBearer);
std::optional<BYTE> ActiveBearerOfServerNumber(BYTE serverNumber);
