// Requests to the simulated phone from outside: the input's frames go to the demo phone,
// which answers each as it comes.
#include <cstddef>
#include <cstdint>

#include "fuzz/frames.h"
#include "phone/device.h"
#include "phone/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const phone::ProfiledPhone phone = phone::MakePhone(phone::Profile::Demo());
    for (auto frame : fuzz::Frames({data, size})) {
        phone.phone->Accept(frame);
        while (phone.phone->Emit(0)) {
        }
    }
    return 0;
}
