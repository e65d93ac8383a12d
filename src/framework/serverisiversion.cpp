#include "framework/serverisiversion.h"

#include "base/exceptions.h"
#include "comm/messages.h"

namespace {

using namespace Qel::Communication;

constexpr BYTE kCommonMessage = 0xF0;
constexpr BYTE kVersionRequest = 0x12;
constexpr BYTE kVersionResponse = 0x13;
constexpr DWORD kSubMessageId = 10;
constexpr DWORD kMajor = 11;
constexpr DWORD kMinor = 12;
constexpr DWORD kResponseSize = 16;

}  // namespace

Qel::ServerApi::CIsiVersion AskServerIsiVersion(CStream& stream, IDLogInterface* log, BYTE resource)
{
    CIsiMessage request(log);
    ThrowIfFailed(request.SetHeaderByte(PhoNet::Resource, resource));
    const BYTE body[] = {kCommonMessage, kVersionRequest, 0x00};
    ThrowIfFailed(request.SetBytes(PhoNet::MessageId, body, sizeof body));
    CIsiMessage response(log);
    ThrowIfFailed(stream.SendAndWait(request, response));
    ThrowUnhandledIfFalse(response.GetSize() >= kResponseSize, E_FAIL);
    ThrowUnhandledIfFalse(response.GetByte(PhoNet::MessageId) == kCommonMessage, E_FAIL);
    ThrowUnhandledIfFalse(response.GetByte(kSubMessageId) == kVersionResponse, E_FAIL);
    return {response.GetByte(kMajor), response.GetByte(kMinor)};
}
