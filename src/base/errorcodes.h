// The framework's own HRESULTs (facility 0x040E, FrameworkError) and the codes every data item
// shares (facility 0x041F, DataItemError). The constants are generated from the message
// catalogs under messages/, where their texts are.
#pragma once

#include "messages/kx_framework_libps.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "platform/hresult.h"

constexpr bool IsFrameworkCode(HRESULT code) { return (static_cast<DWORD>(code) & 0x1FFF0000u) == 0x040E0000u; }
