#include "host/simulated_phone.h"

#include <new>
#include <stdexcept>

#include "host/phone_version_service.h"

namespace host {

SimulatedPhone ConnectSimulatedPhone(const SimulatedPhoneOptions& options, std::shared_ptr<phone::Phone> phone)
{
    SimulatedPhone setup;
    setup.phone = std::move(phone);
    if (!setup.phone) {
        setup.phone = std::make_shared<phone::Phone>();
        setup.phone->AddServer(std::make_unique<phone::EchoServer>());
    }

    std::shared_ptr<FrameTrace> trace;
    if (!options.tracePath.empty() && !(trace = FrameTrace::Create(options.tracePath)))
        throw std::runtime_error("cannot create the frame trace " + options.tracePath);
    setup.wire = std::make_shared<PhoneWire>(setup.phone, std::move(trace));
    setup.link = CreatePhoneLink(options.link, setup.wire);
    if (setup.link)
        setup.connection = PhoneConnection::Create(setup.link);
    if (setup.connection)
        setup.service = CommunicationService::Create(setup.connection->GetUnknown());
    if (!setup.service)
        throw std::bad_alloc();
    return setup;
}

SimulatedPhone ConnectSimulatedPhone(const SimulatedPhoneOptions& options, const phone::ProfiledPhone& phone)
{
    SimulatedPhone setup = ConnectSimulatedPhone(options, phone.phone);
    setup.versions = PhoneVersionService::Create(phone.facts);
    if (!setup.versions)
        throw std::bad_alloc();
    return setup;
}

}  // namespace host
