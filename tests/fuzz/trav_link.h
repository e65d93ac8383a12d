// What the fuzz targets of the hand-built message layer share: a link that hands out the
// input's frames in turn, reached through the communication library beside the program, on a
// virtual clock so that time-outs cost nothing.
#pragma once

#include <cstdint>
#include <span>

#include "commlib/test_link.h"
#include "fuzz/frames.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/test_support.h"

namespace fuzz {

inline auto LinkOfFrames(std::span<const std::uint8_t> input)
{
    static const bool library = [] {
        platform::test::SetRegistryValue(u"HKEY_LOCAL_MACHINE\\Software\\Velmora\\QEL\\Communication API", u"StreamsDll",
                                         test_support::program_folder_backslashed());
        return true;
    }();
    (void)library;
    static platform::ScopedVirtualClock clock;
    auto link = olktest::TestLink::Create();
    for (auto frame : Frames(input))
        link->Deliver(olktest::Bytes(frame.begin(), frame.end()));
    return link;
}

}  // namespace fuzz
