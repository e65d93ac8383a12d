// The VORN statuses the settings engine answers with (the VORN layer's own codes).
#pragma once

#include "platform/hresult.h"

namespace WapStatus {
constexpr LONG OutOfMemory = hr(0x80041003);
constexpr LONG NotFound = hr(0x80041004);  // no text form for the set type, or a set not written
constexpr LONG FileError = hr(0x80041008);
}  // namespace WapStatus
