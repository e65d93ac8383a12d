// The codes of the communication stream, its library bindings and its messages (texts in
// "qelcommunicationstreamapi_msg.dll"), and the report that sets their texts.
#pragma once

#include "base/errortext.h"
#include "messages/qelcommunicationstreamapi_msg.h"

struct IDLogInterface;

namespace Qel::Communication {

inline constexpr char kStreamMessageDll[] = "qelcommunicationstreamapi_msg.dll";

namespace StreamError {
// Success of every stream operation: callers test "not negative", never S_OK.
constexpr HRESULT Success = hr(0x04000000);
// The error codes are generated from messages/qelcommunicationstreamapi_msg.txt.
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
