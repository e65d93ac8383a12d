// The leading integer of a stored text, as the C library's wide conversion reads it (wcstol
// with a 32-bit long): blanks skipped, an optional sign, the digits up to the first other
// character; 0 without a digit; a value beyond 32 bits held at the nearest bound.
#pragma once

#include <string_view>

#include "platform/types.h"

LONG LeadingInteger(std::u16string_view text);
