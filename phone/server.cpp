#include "phone/server.h"

#include "phone/isi.h"
#include "phone/phone.h"

namespace phone {

Frame Server::DefaultRefusalReply(const Frame& request, BYTE status)
{
    const BYTE body[] = {status};
    return Reply(request, static_cast<BYTE>(ByteAt(request, offset::kMessageId) + 1), body);
}

std::vector<Frame> EchoServer::Handle(const Frame& request)
{
    // The whole request comes back; the router turns its header into a reply's.
    return {request};
}

std::shared_ptr<Device> MakeEchoPhone()
{
    auto phone = std::make_shared<Phone>();
    phone->AddServer(std::make_unique<EchoServer>());
    return phone;
}

}  // namespace phone
