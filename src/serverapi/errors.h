// The codes of the server message API (texts in "kx_server_msg.dll"), and the one way the
// runtime raises them.
#pragma once

#include "base/serverapi_exception.h"
#include "platform/hresult.h"

namespace Qel::ServerApi {

namespace Error {
constexpr HRESULT ListEmpty = hr(0x84030001);
constexpr HRESULT IndexPastEnd = hr(0x84030002);
constexpr HRESULT FieldNotSet = hr(0x84030003);
constexpr HRESULT NotSupported = hr(0x84030005);
constexpr HRESULT CountTooLarge = hr(0x84030008);
constexpr HRESULT BcdDigitTooLarge = hr(0x84030009);
constexpr HRESULT CodeTooLarge = hr(0x8403000A);
constexpr HRESULT MessageTooShort = hr(0x8403000B);
constexpr HRESULT WrongResource = hr(0x8403000C);
constexpr HRESULT WrongLength = hr(0x8403000D);
constexpr HRESULT DecodeUnsupported = hr(0x8403000E);
constexpr HRESULT UnexpectedSubBlock = hr(0x8403000F);
constexpr HRESULT NoSubBlockId = hr(0x84030010);
constexpr HRESULT SubBlockEnd = hr(0x84030012);
constexpr HRESULT WrongMessageId = hr(0x84030013);
constexpr HRESULT WrongSubMessageId = hr(0x84030014);
constexpr HRESULT SubBlockTooLong = hr(0x84030015);
constexpr HRESULT ReadPastEnd = hr(0x84030016);
constexpr HRESULT BadBcdCharacter = hr(0x8403001A);
constexpr HRESULT CharacterTooLarge = hr(0x8403001B);
constexpr HRESULT EncodeUnsupported = hr(0x8403001C);
constexpr HRESULT DeferredOutside = hr(0x8403001D);
constexpr HRESULT DeferredTooLarge = hr(0x8403001E);
constexpr HRESULT MessageTooLong = hr(0x8403001F);
constexpr HRESULT SubBlockNotAligned = hr(0x84030020);
constexpr HRESULT SubBlockTooLarge = hr(0x84030021);
constexpr HRESULT NoMemory = hr(0x84030022);
constexpr HRESULT ValueTooLarge = hr(0x84030024);
constexpr HRESULT BcdTextTooLong = hr(0x84030025);
constexpr HRESULT TextTooLong = hr(0x84030026);
constexpr HRESULT TerminatedTextTooLong = hr(0x84030027);
constexpr HRESULT CountMismatch = hr(0x84030028);
constexpr HRESULT VersionOutOfRange = hr(0x8403002A);
constexpr HRESULT ServiceNotIdentified = hr(0x8403002C);
constexpr HRESULT EntityNotReachable = hr(0x8403002D);
constexpr HRESULT ServiceNotAuthenticated = hr(0x8403002E);
}  // namespace Error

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
