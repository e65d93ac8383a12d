// Replies to the certificate messages from outside: the link hands out the input's frames
// while one object of the WIM and WTLS messages asks the version and the count, reads and
// stores certificates in both WIM layouts and in WTLS, each request taking the next UTID.
#include <cstddef>
#include <cstdint>

#include "trav_link.h"
#include "platform/clock.h"
#include "trav/msgwim.h"
#include "trav/msgwtls.h"

namespace {

// Both message classes on one stream, each frame reaching them (fuzz::Listening).
class Messages : public CMsgWim, public CMsgWtls {
public:
    Messages() : CMsgBase(nullptr), CMsgWim(nullptr), CMsgWtls(nullptr) {}
    using CMsgWim::MsgReadCertificate;
    using CMsgWim::MsgStoreCertificate;
    using CMsgWtls::MsgReadCertificate;
    using CMsgWtls::MsgStoreCertificate;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static platform::ScopedVirtualClock clock;  // time-outs pass at no cost
    auto link = fuzz::LinkDelivering({data, size});
    fuzz::Listening<Messages> messages(link);

    BYTE version[8] = {};
    messages.MsgGetServerISIVersion(version);
    BYTE status = 0;
    DWORD count = 0;
    messages.MsgGetCountOfCertificates(&status, &count);
    CCertificate2 wim;
    messages.MsgReadCertificate(1, WimForm::First, &wim, &status);
    messages.MsgReadCertificate(1, WimForm::Second, &wim, &status);
    CWimErrorInfo wimInfo;
    wim.field1.resize(std::min<std::size_t>(wim.field1.size(), 20));
    messages.MsgStoreCertificate(wim, WimForm::First, &status, &wimInfo);
    messages.MsgStoreCertificate(wim, WimForm::Second, &status, &wimInfo);
    CCertificate wtls;
    messages.MsgReadCertificate(1, &wtls, &status);
    wtls.valueB = 1;
    messages.MsgStoreCertificate(wtls, &status, nullptr);
    return 0;
}
