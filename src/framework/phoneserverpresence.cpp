#include "framework/phoneserverpresence.h"

#include "base/exceptions.h"
#include "comm/messages.h"

namespace {

constexpr BYTE kNameQuery = 0x01;
constexpr DWORD kWholeName = 0xFFFFFFFF;
constexpr std::size_t kShortestReply = 16;

// The big-endian value at `at`; bytes past the reply read as 0.
DWORD ValueAt(const Qel::Communication::MessageBytes& reply, std::size_t at, std::size_t bytes)
{
    DWORD value = 0;
    for (std::size_t i = at; i < at + bytes; ++i)
        value = value << 8 | (i < reply.size() ? reply[i] : 0u);
    return value;
}

}  // namespace

HRESULT AskNameService(IUnknown* connection, Qel::Communication::CStream* stream, DWORD name, bool& present,
                       IDLogInterface* log)
{
    present = false;
    if (!connection || !stream)
        return E_POINTER;
    Qel::Communication::CIsiMessage request(log);
    ThrowIfFailed(request.SetHeaderByte(Qel::Communication::PhoNet::Resource, kNameServiceResource));
    const BYTE query[] = {kNameQuery,         0x00, 0x00, BYTE(name >> 24), BYTE(name >> 16), BYTE(name >> 8), BYTE(name),
                          BYTE(kWholeName >> 24), BYTE(kWholeName >> 16), BYTE(kWholeName >> 8), BYTE(kWholeName)};
    ThrowIfFailed(request.SetBytes(Qel::Communication::PhoNet::MessageId, query, sizeof query));
    Qel::Communication::CIsiMessage response(log);
    ThrowIfFailed(stream->SendAndWait(request, response));
    const Qel::Communication::MessageBytes reply = *response.GetData();
    if (reply.size() < kShortestReply)
        return E_FAIL;
    present = ValueAt(reply, 10, 2) == 1 && ValueAt(reply, 12, 2) == 1 && ValueAt(reply, 16, 4) == name;
    return S_OK;
}
