// The codes of the server message API, Qel::ServerApi::Error (generated with their texts from
// messages/kx_server_msg.txt, "kx_server_msg.dll"), and the one way the runtime raises them.
#pragma once

#include "base/serverapi_exception.h"
#include "messages/kx_server_msg.h"
#include "platform/hresult.h"

namespace Qel::ServerApi {

// The full name of an operation, "Qel::ServerApi::Nvd::CSetReq" and "GetData()", kept as
// two static texts and joined only when an error needs it.
struct OperationName {
    const char* owner = "";
    const char* operation = "";
    std::string Text() const { return std::string(owner) + "::" + operation; }
};

// Raises `code` at the runtime's own source position.
template <class... Inserts>
[[noreturn]] void Raise(HRESULT code, const Inserts&... inserts)
{
    ThrowError(ErrorLocation(), code, inserts...);
}

}  // namespace Qel::ServerApi
