// Replies to the WAP connection-settings messages from outside: the link hands out the
// input's frames while the engine reads the WAP sets, the SMTP sets with their application
// blocks (as the mapping file beside the program assigns them) and the bookmarks, each request
// taking the next UTID.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "commlib/test_link.h"
#include "fuzz/frames.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/test_support.h"
#include "wap/vornwapset.h"

namespace {

constexpr char16_t kLinkKey[] = u"HKEY_LOCAL_MACHINE\\Software\\Velmora\\QEL\\Communication API";

void UseTheProgramsLibrary()
{
    static const bool done = [] {
        platform::test::SetRegistryValue(kLinkKey, u"StreamsDll", test_support::program_folder_backslashed());
        return true;
    }();
    (void)done;
}

// The engine on a stream whose object-id filter is off, so that every frame reaches it.
class Engine : public CVornWapset {
public:
    Engine() : CMsgBase(nullptr), CVornWapset(nullptr) {}
    void TakeEveryFrame() { m_pQelCommunication->EnableObjectIdFilter(0); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    UseTheProgramsLibrary();
    static platform::ScopedVirtualClock clock;  // time-outs pass at no cost
    auto link = olktest::TestLink::Create();
    for (auto frame : fuzz::Frames({data, size}))
        link->Deliver(olktest::Bytes(frame.begin(), frame.end()));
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
