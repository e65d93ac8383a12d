// A host's side of the phone in a few lines: a simulated phone, the wire to it, a link
// object, the connection object and the communication service over them, and for a phone
// made from a profile its phone version service; and the phone-profile files.
//
//     host::SimulatedPhone setup = host::ConnectSimulatedPhone({host::LinkKind::Plain});
//     host::HostOptions options;
//     options.communication = setup.service;  // how the host offers the phone
//     options.phoneVersion = setup.versions;
//     options.phoneFileSystem = setup.fileSystem;
//     auto access = host::BuildSubsystemAccess(options);
//     setup.phone->InjectFault(phone::Fault::Silence());
//     setup.connection->RaiseConnectionEvent(DISPID_CONNECTION_INITIALIZED);
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "host/communication_service.h"
#include "host/phone_link.h"
#include "kxapi/phonefilesystem.h"
#include "kxapi/phoneversion.h"
#include "phone/profile.h"

namespace host {

struct SimulatedPhoneOptions {
    LinkKind link = LinkKind::Plain;
    std::string tracePath;  // the frame trace; none when empty
};

struct SimulatedPhone {
    std::shared_ptr<phone::Device> phone;  // inject faults
    std::shared_ptr<PhoneWire> wire;
    CComPtr<IUnknown> link;
    CComPtr<CComObject<PhoneConnection>> connection;  // raise the connection events
    CComPtr<ICommunicationService> service;           // what the subsystem access hands out
    CComPtr<IPhoneVersionService> versions;           // null for a phone without a profile
    CComPtr<IPhoneFileSystemService> fileSystem;      // null for a phone without a profile or files
};

// Connects to `phone`, or to a new phone with the echo server when it is null. Throws
// std::runtime_error when the trace file cannot be created, std::bad_alloc without memory.
SimulatedPhone ConnectSimulatedPhone(const SimulatedPhoneOptions& options = {},
                                     std::shared_ptr<phone::Device> phone = nullptr);
// Connects to the phone that a profile made, with the phone version and file-system services
// over its facts.
SimulatedPhone ConnectSimulatedPhone(const SimulatedPhoneOptions& options, const phone::ProfiledPhone& phone);

// Phone profiles are at most this large.
inline constexpr std::size_t kMaxProfileSize = std::size_t{64} << 20;

// The phone profile in the regular file `path`, read with that bound; false with the reason
// in `error`.
bool LoadProfile(const std::string& path, phone::Profile& profile, std::string& error);
// Writes the profile through a new file beside `path` that then replaces it (host_files.h).
bool SaveProfile(const std::string& path, const phone::Profile& profile, std::string& error);

}  // namespace host
