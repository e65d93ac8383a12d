// What the radio, contact-service, panel, monitor and SMS servers share: a server whose
// state is a plain struct that a phone profile fills (change it only between exchanges, as
// Handle runs under the phone's lock), with the statuses tests force per request; and the
// section of the phone profile that holds such a state and the server's ISI version.
//
// A server T names its state (`T::StateType`), its section (`T::kSectionName`), its default
// version and is made from (state, version). The section's code is in server_section.h.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "phone/profile.h"
#include "phone/server.h"
#include "phone/servers/forced_status.h"

namespace phone {

template <class State>
class StateServer : public Server {
public:
    StateServer(const Identity& identity, State state) : Server(identity), m_state(std::move(state)) {}

    State& Current() { return m_state; }
    const State& Current() const { return m_state; }

    // Every later reply to requests of `requestId` carries this status and changes nothing;
    // none: the server's own status again.
    void ForceStatus(BYTE requestId, std::optional<BYTE> status) { m_forced.Set(requestId, status); }

protected:
    std::optional<BYTE> Forced(BYTE requestId) const { return m_forced.For(requestId); }

    State m_state;

private:
    ForcedStatus m_forced;
};

// The profile section of server T: its state, and its ISI version when it is not T's own.
template <class T>
struct ServerSection final : SectionStateOf<ServerSection<T>> {
    static constexpr const char* kName = T::kSectionName;
    typename T::StateType state;
    IsiVersion version = T::kDefaultVersion;
    bool operator==(const ServerSection&) const = default;
};

}  // namespace phone
