// Requests to the simulated phone from outside: the input is cut into frames by their
// PhoNet length fields, and the demo phone answers each as it comes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "phone/frame.h"
#include "phone/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const phone::ProfiledPhone phone = phone::MakePhone(phone::Profile::Demo());
    std::span<const BYTE> rest(data, size);
    while (!rest.empty()) {
        // A frame is its 6 header bytes and what its length field counts; a lying length
        // takes the rest.
        const std::size_t length = std::min(rest.size(), 6 + phone::LengthField(rest));
        phone.phone->Accept(rest.first(length));
        while (phone.phone->Emit(0)) {
        }
        rest = rest.subspan(length);
    }
    return 0;
}
