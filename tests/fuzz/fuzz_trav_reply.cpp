// Replies to the hand-built message layer from outside: the link hands out the input's
// frames while one object of the older phonebook-server and the permanent-memory messages
// waits for its replies, each request taking the next UTID.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "commlib/test_link.h"
#include "fuzz/frames.h"
#include "fuzz/program_library.h"
#include "platform/clock.h"
#include "trav/msgphonebook.h"
#include "trav/msgpm.h"

namespace {

// Both message classes on one stream, whose object-id filter is off so that every frame
// reaches them.
class Messages : public CMsgPhonebook, public CMsgPM {
public:
    Messages() : CMsgBase(nullptr), CMsgPhonebook(nullptr), CMsgPM(nullptr) {}
    void TakeEveryFrame() { m_pQelCommunication->EnableObjectIdFilter(0); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::UseTheProgramsLibrary();
    static platform::ScopedVirtualClock clock;  // time-outs pass at no cost
    auto link = olktest::TestLink::Create();
    for (auto frame : fuzz::Frames({data, size}))
        link->Deliver(olktest::Bytes(frame.begin(), frame.end()));
    Messages messages;
    if (messages.SetIKvtConnection(link->GetUnknown()) != 0)
        std::abort();  // the program's library is there and takes the link
    messages.TakeEveryFrame();
    messages.SetTimeout(1);

    CVoiceMailboxNumber number;
    DWORD status = 0;
    messages.MsgVoiceMailboxNumberRead(1, 0, 1, &number, &status);
    messages.MsgVoiceMailboxNumberWrite(1, 0, &number, 1, &status);
    BYTE entryStatus = 0;
    messages.MsgPhonebookReadEntry(4, 1, 0, 1, 2, 14, 0, 1, &entryStatus);
    std::vector<BYTE> record(2500);
    BYTE pmStatus = 0;
    messages.RecordRead(0x37, 0, 100, static_cast<DWORD>(record.size()), record.data(), &pmStatus);
    DWORD recordSize = 0;
    messages.RecordSizeQuery(0x37, 0, &recordSize, &pmStatus);
    messages.MsgPmGrpReservationQuery(0x37, &recordSize, &pmStatus);
    return 0;
}
