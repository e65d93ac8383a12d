// The framework's own HRESULTs (facility 0x040E) and the codes every data item shares
// (facility 0x041F). Their texts are in the message tables under messages/.
#pragma once

#include "platform/hresult.h"

namespace FrameworkError {
constexpr HRESULT StdException = hr(0x840E0001);
constexpr HRESULT QelException = hr(0x840E0002);
constexpr HRESULT UnknownException = hr(0x840E0003);
constexpr HRESULT NoSubsystemAccess = hr(0x840E0005);
constexpr HRESULT NoPhoneConnection = hr(0x840E0006);
constexpr HRESULT OutOfRange = hr(0x840E0503);
constexpr HRESULT LogicError = hr(0x840E0504);
}  // namespace FrameworkError

namespace DataItemError {
constexpr HRESULT BadArguments = hr(0x841F0001);
constexpr HRESULT ServerMissing = hr(0x841F0002);
constexpr HRESULT ServerVersionTooLow = hr(0x841F0003);
constexpr HRESULT NameVersionNotServed = hr(0x841F0005);
}  // namespace DataItemError

constexpr bool IsFrameworkCode(HRESULT code) { return (static_cast<DWORD>(code) & 0x1FFF0000u) == 0x040E0000u; }
