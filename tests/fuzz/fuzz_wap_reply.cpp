// Replies to the WAP connection-settings messages from outside: the link hands out the
// input's frames while the engine reads the WAP sets, the SMTP sets with their application
// blocks (as the mapping file beside the program assigns them) and the bookmarks, each request
// taking the next UTID.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/trav_link.h"
#include "wap/vornwapset.h"

namespace {

// The engine on a stream whose object-id filter is off, so that every frame reaches it.
class Engine : public CVornWapset {
public:
    Engine() : CMsgBase(nullptr), CVornWapset(nullptr) {}
    void TakeEveryFrame() { m_pQelCommunication->EnableObjectIdFilter(0); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto link = fuzz::LinkOfFrames({data, size});
    Engine engine;
    if (engine.SetIKvtConnection(link->GetUnknown()) != 0)
        std::abort();  // the program's library is there and takes the link
    engine.TakeEveryFrame();
    engine.SetTimeout(1);
    engine.VornReadSetsFromPhone(0);
    engine.VornReadSetsFromPhone(9);
    engine.VornBookmarkReadFromPhone();
    return 0;
}
