#include "phone/server.h"

#include "phone/phone.h"

namespace phone {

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
