// Replies to the info server's and the name service's hand-built messages from outside: the
// link hands out the input's frames while one object of both waits for its replies, and the
// phone-information service reads the product profile in both forms.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "document/stream.h"
#include "trav_link.h"
#include "platform/clock.h"
#include "platform/storage.h"
#include "trav/msgphonet.h"
#include "vorn/vorn_productprofile/vornphoneinfo.h"

namespace {

// The messages and the service on one stream, each frame reaching them (fuzz::Listening).
class Messages : public CVornPhoneInfo, public CMsgPhoNet {
public:
    Messages() : CMsgBase(nullptr), CVornPhoneInfo(nullptr), CMsgPhoNet(nullptr) {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static platform::ScopedVirtualClock clock;  // time-outs pass at no cost
    auto link = fuzz::LinkDelivering({data, size});
    fuzz::Listening<Messages> messages(link);

    char text[64];
    WORD length = sizeof text;
    BYTE status = 0;
    messages.MsgInfoVerRead(1, 0xFFFFFFFF, text, &length, &status, 0);
    length = sizeof text;
    messages.MsgInfoProdInfoRead(0x3FF, text, &length, &status);
    length = sizeof text;
    messages.MsgInfoSerNumRead(1, text, &length, &status);
    BYTE a = 0, c = 0, d = 0;
    DWORD b = 0;
    messages.MsgInfoProductSpecificDataRead(&a, &b, &c, &d, &status);
    BYTE version[6] = {};
    messages.MsgGetServerInfo(0x1B, &version[0], &version[1], &version[2], &version[3], &version[4], &version[5], text, sizeof text);
    WORD result = 0;
    messages.MsgQueryName(0x1B, 0xFFFFFFFF, &result);

    // The product profile, in whichever form the replies tell.
    CComPtr<IStorage> storage;
    if (FAILED(StgCreateMemoryStorage(&storage)))
        std::abort();
    CStreamEx stream(false);
    if (FAILED(stream.Create(u"Item", storage)))
        std::abort();
    messages.VornGetProductProfile(&stream, 12000, 0);
    return 0;
}
