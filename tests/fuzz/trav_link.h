// What the fuzz targets of the hand-built message layer share: the communication library
// beside the program (the registry names its folder), and a link that hands out the input's
// frames to message objects that wait for their replies.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>

#include "commlib/test_link.h"
#include "fuzz/frames.h"
#include "platform/registry.h"
#include "platform/test_support.h"

namespace fuzz {

inline void UseTheProgramsLibrary()
{
    static const bool done = [] {
        platform::test::SetRegistryValue(u"HKEY_LOCAL_MACHINE\\Software\\Velmora\\QEL\\Communication API", u"StreamsDll",
                                         test_support::program_folder_backslashed());
        return true;
    }();
    (void)done;
}

// A link holding the frames of `input`, on which `messages` opens its stream with the
// object-id filter off (its TakeEveryFrame), so that every frame reaches it, and a time-out
// of one second. Keep the link while the messages run.
template <class Messages>
CComPtr<CComObject<olktest::TestLink>> OpenOnFrames(Messages& messages, std::span<const std::uint8_t> input)
{
    UseTheProgramsLibrary();
    auto link = olktest::TestLink::Create();
    for (auto frame : Frames(input))
        link->Deliver(olktest::Bytes(frame.begin(), frame.end()));
    if (messages.SetIKvtConnection(link->GetUnknown()) != 0)
        std::abort();  // the program's library is there and takes the link
    messages.TakeEveryFrame();
    messages.SetTimeout(1);
    return link;
}

}  // namespace fuzz
