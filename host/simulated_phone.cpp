#include "host/simulated_phone.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "host/phone_version_service.h"

namespace host {

SimulatedPhone ConnectSimulatedPhone(const SimulatedPhoneOptions& options, std::shared_ptr<phone::Device> phone)
{
    SimulatedPhone setup;
    setup.phone = phone ? std::move(phone) : phone::MakeEchoPhone();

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

bool LoadProfile(const std::string& path, phone::Profile& profile, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    if (!file || !(text << file.rdbuf())) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!phone::ParseProfile(text.str(), profile, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool SaveProfile(const std::string& path, const phone::Profile& profile, std::string& error)
{
    std::string xml;
    if (!phone::FormatProfile(profile, xml, error))
        return false;
    namespace fs = std::filesystem;
    const fs::path target(path);
    fs::path temporary = target;
    temporary += ".new";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!(file << xml) || !file.flush()) {
            error = "cannot write " + temporary.string() + ": " + std::strerror(errno);
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code failure;
    fs::rename(temporary, target, failure);
    if (failure) {
        error = "cannot replace " + path + ": " + failure.message();
        fs::remove(temporary, failure);
        return false;
    }
    return true;
}

}  // namespace host
