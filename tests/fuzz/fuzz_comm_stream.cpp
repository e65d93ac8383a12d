// Frames from the phone's side of the link, through the communication library as the build
// makes it and the stream the items receive with. The first byte chooses the object-id
// filter, the receive buffer's size and the request's resource; the link hands out the
// frames of the rest in order while the request waits for its reply and then while the
// stream waits for more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/exceptions.h"
#include "comm/messages.h"
#include "comm/stream.h"
#include "support/test_link.h"
#include "frames.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "support/test_support.h"

namespace {

using namespace Qel::Communication;

constexpr char16_t kLinkKey[] = u"HKEY_LOCAL_MACHINE\\Software\\Velmora\\QEL\\Communication API";
constexpr int kMostWaits = 64;

void UseTheProgramsLibrary()
{
    static const bool done = [] {
        platform::test::SetRegistryValue(kLinkKey, u"StreamsDll", test_support::program_folder_backslashed());
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    UseTheProgramsLibrary();
    if (size == 0)
        return 0;
    static platform::ScopedVirtualClock clock;  // time-outs pass at no cost
    const BYTE choice = data[0];
    auto link = olktest::TestLink::Create();
    for (auto frame : fuzz::Frames({data + 1, size - 1}))
        link->Deliver(olktest::Bytes(frame.begin(), frame.end()));
    try {
        CStream stream(link->GetUnknown(), u"fuzz", (choice & 1) ? 16 : 0x10000, nullptr, 1);
        stream.EnableObjectIdFilter(choice & 2 ? 1 : 0);
        stream.SetTimeout(CStream::kReceiveTimeout, 10);
        CIsiMessage request(nullptr);
        request.SetHeaderByte(3, choice >> 2);
        request.SetHeaderByte(9, 0x01);
        CIsiMessage reply(nullptr);
        stream.SendAndWait(request, reply);
        for (int i = 0; i < kMostWaits && link->Waiting() > 0; ++i) {
            CPhoNetMessage message(nullptr);
            stream.Wait(message);
        }
    } catch (const Qel::CException&) {
        std::abort();  // the program's library is there and takes the link
    }
    return 0;
}
