#include "phone/server.h"

namespace phone {

std::vector<Frame> EchoServer::Handle(const Frame& request)
{
    // The whole request comes back; the router turns its header into a reply's.
    return {request};
}

}  // namespace phone
