#include "host/simulated_phone.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "host/host_files.h"
#include "host/phone_filesystem_service.h"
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
    setup.fileSystem = PhoneFileSystemService::Create(phone.facts);
    if (!setup.versions || (phone.facts->Files() && !setup.fileSystem))
        throw std::bad_alloc();
    return setup;
}

bool LoadProfile(const std::string& path, phone::Profile& profile, std::string& error)
{
    std::string text;
    if (!ReadRegularFile(path, kMaxProfileSize, text, error))
        return false;
    if (text.empty()) {
        error = "not a phone profile: " + path + ": the file is empty";
        return false;
    }
    if (!phone::ParseProfile(text, profile, error)) {
        error = "not a phone profile: " + path + ": " + error;
        return false;
    }
    return true;
}

bool SaveProfile(const std::string& path, const phone::Profile& profile, std::string& error)
{
    std::string text;
    if (!phone::FormatProfile(profile, text, error)) {
        error = "cannot write " + path + ": " + error;
        return false;
    }
    return ReplaceFile(path, text, error);
}

}  // namespace host
