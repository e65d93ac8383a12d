// What the fuzz targets of the hand-built message layer share: the communication library of
// the program's folder, and a test link that hands out the input's frames.
#pragma once

#include <cstdint>
#include <span>

#include "commlib/test_link.h"
#include "fuzz/frames.h"
#include "platform/registry.h"
#include "platform/test_support.h"

namespace fuzz {

// A link that hands out the input's frames, with the program's library registered for it.
inline auto LinkDelivering(std::span<const std::uint8_t> input)
{
    static const bool registered = [] {
        platform::test::SetRegistryValue(u"HKEY_LOCAL_MACHINE\\Software\\Velmora\\QEL\\Communication API", u"StreamsDll",
                                         test_support::program_folder_backslashed());
        return true;
    }();
    (void)registered;
    auto link = olktest::TestLink::Create();
    for (auto frame : Frames(input))
        link->Deliver(olktest::Bytes(frame.begin(), frame.end()));
    return link;
}

}  // namespace fuzz
