// The codes of the communication stream, its library bindings and its messages (texts in
// "qelcommunicationstreamapi_msg.dll"), and the report that sets their texts.
#pragma once

#include "base/errortext.h"

struct IDLogInterface;

namespace Qel::Communication {

inline constexpr char kStreamMessageDll[] = "qelcommunicationstreamapi_msg.dll";

namespace StreamError {
// Success of every stream operation: callers test "not negative", never S_OK.
constexpr HRESULT Success = hr(0x04000000);
constexpr HRESULT BadTimeoutSelector = hr(0x8400A001);
constexpr HRESULT NullPointer = hr(0x8400A002);
constexpr HRESULT HeaderIndex = hr(0x8400A003);
constexpr HRESULT MessageTooShort = hr(0x8400A004);  // size, header size
constexpr HRESULT LibraryNotLoaded = hr(0x8400A005);
constexpr HRESULT FunctionMissing = hr(0x8400A006);  // function name
constexpr HRESULT LinkKeyMissing = hr(0x8400A007);   // key path
constexpr HRESULT LinkValueMissing = hr(0x8400A008); // value name
constexpr HRESULT NoVersionResource = hr(0x8400A009);
constexpr HRESULT LibraryTooOld = hr(0x8400A00A);
constexpr HRESULT ReplyMismatch = hr(0x8400A00C);
constexpr HRESULT NoReceiveBuffer = hr(0x8400A00D);  // last error text, its number
constexpr HRESULT CoreNotLocated = hr(0x8400A00E);   // registry error code, key path
}  // namespace StreamError

HRESULT FormatStreamErrorInfo(IDLogInterface* log, HRESULT hr, MessageInserts inserts) noexcept;

// Sets the code's text from the stream's message module as the thread's error information,
// logs it through `log` (may be null) and returns hr.
template <class... Inserts>
HRESULT ReportStreamError(IDLogInterface* log, HRESULT hr, const Inserts&... inserts) noexcept
{
    const platform::MessageInsert list[] = {platform::MessageInsert(inserts)..., platform::MessageInsert(0)};
    return FormatStreamErrorInfo(log, hr, MessageInserts(list, sizeof...(Inserts)));
}

}  // namespace Qel::Communication
