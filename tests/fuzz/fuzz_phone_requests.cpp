// Requests to the simulated phone from outside: the input's frames go to the demo phone,
// which answers each as it comes. The demo profile is made once, with its files listed, and
// each input gets a phone made from it (making the demo's 3 MB of files by their rule was most
// of each input's cost).
#include <cstddef>
#include <cstdint>

#include "demo_phone.h"
#include "frames.h"
#include "phone/device.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const phone::Profile demo = fuzz::DemoWithItsFilesListed();
    const phone::ProfiledPhone phone = phone::MakePhone(demo);
    for (auto frame : fuzz::Frames({data, size})) {
        phone.phone->Accept(frame);
        while (phone.phone->Emit(0)) {
        }
    }
    return 0;
}
