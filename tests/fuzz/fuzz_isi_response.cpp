// ISI frames from the phone, decoded as generated responses of every server: by each class
// the frame is addressed to (its resource and message id), or by every class when it is
// addressed to none, which all refuse it. Each decodes at the version it is made with and
// at the version the frame's last two bytes name (major, minor), which selects the class's
// other sub-block and member variants.
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "base/serverapi_exception.h"
#include "serverapi/every_response.h"

namespace {

using Qel::ServerApi::CIsiVersion;
using Qel::ServerApi::MessageBytes;

// The message module, held loaded for the whole run: each refused frame's text is formatted
// from it, and without a hold every refusal would load and unload it again.
[[maybe_unused]] const HMODULE g_messageModule = Qel::ServerApi::LoadMessageDll();

constexpr std::size_t kResource = 3;
constexpr std::size_t kMessageId = 9;

template <class Response>
bool AddressedTo(const MessageBytes& frame)
{
    return frame.size() > kMessageId && frame[kResource] == Response::kInfo.resource &&
           frame[kMessageId] == Response::kInfo.id;
}

template <class Response>
void DecodeAs(const MessageBytes& frame)
{
    Response response;
    if (Qel::ServerApi::Decodes(response, frame))
        response.GetData();
    if (frame.size() < 2)
        return;
    try {
        response.SetIsiVersion(CIsiVersion(frame[frame.size() - 2], frame[frame.size() - 1]));
    } catch (const Qel::ServerApi::CException&) {
        return;  // a version the class does not take
    }
    Qel::ServerApi::Decodes(response, frame);
}

template <class... Responses>
void DecodeAsEach(const MessageBytes& frame, std::tuple<Responses...>*)
{
    const bool addressed = (AddressedTo<Responses>(frame) || ...);
    ((addressed && !AddressedTo<Responses>(frame) ? void() : DecodeAs<Responses>(frame)), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const MessageBytes frame(data, data + size);
    DecodeAsEach(frame, static_cast<Qel::ServerApi::EveryResponse*>(nullptr));
    return 0;
}
