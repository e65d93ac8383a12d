// ISI frames from the phone: every generated response class of every server decodes the
// bytes, at the version it is made with and at the version the frame's last two bytes
// name (major, minor), which selects the class's other sub-block and member variants.
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "base/serverapi_exception.h"
#include "serverapi/every_response.h"

namespace {

using Qel::ServerApi::CIsiVersion;
using Qel::ServerApi::MessageBytes;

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
    (DecodeAs<Responses>(frame), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const MessageBytes frame(data, data + size);
    DecodeAsEach(frame, static_cast<Qel::ServerApi::EveryResponse*>(nullptr));
    return 0;
}
