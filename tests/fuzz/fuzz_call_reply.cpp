// Replies to the call servers' messages from outside: the link hands out the input's frames
// while one object of the Vask3.5, modem and Quiro call-server messages waits for them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "trav_link.h"
#include "platform/clock.h"
#include "trav/msgcalltest.h"

namespace {

// The three message classes on one stream, each frame reaching them (fuzz::Listening).
class Messages : public CMsgCallTest35, public CMsgCallTest, public CMsgQuiroCallServer {
public:
    Messages() : CMsgBase(nullptr), CMsgCallTest35(nullptr), CMsgCallTest(nullptr), CMsgQuiroCallServer(nullptr) {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static platform::ScopedVirtualClock clock;  // time-outs pass at no cost
    auto link = fuzz::LinkDelivering({data, size});
    fuzz::Listening<Messages> messages(link);

    // The second forms first: the frames already there are the indications they wait for.
    WORD callId = 0, status = 0, count = 2, statuses[2] = {}, modes[2] = {}, ids[2] = {};
    messages.CMsgCallTest35::MsgCallCreate(&callId, &status);
    messages.CMsgCallTest35::MsgCallAnswer(&callId, &status);
    messages.CMsgCallTest35::MsgCallRelease(&status);
    messages.MsgCallStatusAndModeGet(ids, statuses, modes, &count);
    BYTE number[256] = {};
    WORD length = 0, index = 1;
    messages.MsgCallEmergencyNumberGet(number, sizeof number, &length, &index);
    std::vector<CEmergencyNumberEntry> entries(255);
    LONG read = 0;
    messages.CMsgCallTest::MsgEmergencyCallNumberRead(entries.data(), static_cast<LONG>(entries.size()), &read);
    DWORD cause = 0;
    messages.MsgEmergencyCallNumberWrite_ModemISA(entries.data(), 2, &cause);
    messages.CMsgQuiroCallServer::MsgEmergencyCallNumberRead(entries.data(), static_cast<LONG>(entries.size()), &read);
    return 0;
}
