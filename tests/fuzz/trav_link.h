// What the fuzz targets of the hand-built message layer share: the communication library of
// the program's folder, and a test link that hands out the input's frames.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>

#include "support/test_link.h"
#include "frames.h"
#include "platform/registry.h"
#include "support/test_support.h"
#include "trav/msgbase.h"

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

// Message objects on the link's stream, with its object-id filter off so that every frame
// reaches them, and a time-out of one second. `Messages` derives from the message base.
template <class Messages>
class Listening : public Messages {
public:
    template <class Link>
    explicit Listening(Link& link) : CMsgBase(nullptr)
    {
        if (this->SetIKvtConnection(link->GetUnknown()) != 0)
            std::abort();  // the program's library is there and takes the link
        this->m_pQelCommunication->EnableObjectIdFilter(0);
        this->SetTimeout(1);
    }
};

}  // namespace fuzz
