// What the targets of replies to the hand-built message layer share: the test link of the
// program's own communication library, holding the input's frames for the messages to take.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>

#include "commlib/test_link.h"
#include "fuzz/frames.h"
#include "platform/registry.h"
#include "platform/test_support.h"

namespace fuzz {

// A link that hands out the frames of `input`, through the library beside the program.
inline auto LinkWithFrames(std::span<const std::uint8_t> input)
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

// Opens `messages` on `link` with every frame reaching them and a time-out of one second;
// Messages::TakeEveryFrame turns its stream's object-id filter off.
template <class Messages, class Link>
void OpenOn(Messages& messages, Link& link)
{
    if (messages.SetIKvtConnection(link->GetUnknown()) != 0)
        std::abort();  // the program's library is there and takes the link
    messages.TakeEveryFrame();
    messages.SetTimeout(1);
}

}  // namespace fuzz
