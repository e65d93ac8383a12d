// Replies to the WAP connection-settings messages from outside: the link hands out the
// input's frames while the engine reads the WAP sets, the SMTP sets with their application
// blocks (as the mapping file beside the program assigns them) and the bookmarks, each request
// taking the next UTID.
#include <cstddef>
#include <cstdint>

#include "trav_link.h"
#include "platform/clock.h"
#include "wap/vornwapset.h"

namespace {

class Engine : public CVornWapset {
public:
    Engine() : CMsgBase(nullptr), CVornWapset(nullptr) {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static platform::ScopedVirtualClock clock;  // time-outs pass at no cost
    auto link = fuzz::LinkDelivering({data, size});
    fuzz::Listening<Engine> engine(link);
    engine.VornReadSetsFromPhone(0);
    engine.VornReadSetsFromPhone(9);
    engine.VornBookmarkReadFromPhone();
    return 0;
}
