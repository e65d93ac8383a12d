// The simulated phone's core: takes whole PhoNet frames from the host, routes each by its
// resource to a server, and queues the replies for the host, which takes them with a
// time-out on the platform clock (so tests wait on a virtual clock at no real cost).
//
// Every reply leaves with the request's devices swapped, the request's sender object as
// its receiver object, the server's object as sender, the request's transaction id, and
// its length written. A request to a resource without a server gets the common reply
// 0xF0/0x01; a server that answers the version query gets 0xF0/0x13 with its version.
//
// The servers and their state are given in code, or made from a phone profile (profile.h).
// The host sees it as a Device only.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "phone/device.h"
#include "phone/fault.h"
#include "phone/frame.h"
#include "phone/server.h"

namespace phone {

class Phone final : public Device {
public:
    Phone() = default;
    Phone(const Phone&) = delete;
    Phone& operator=(const Phone&) = delete;

    // Adds a server, replacing the one of the same resource, and answers it.
    Server& AddServer(std::unique_ptr<Server> server);
    Server* FindServer(BYTE resource);
    // Sets the ISI version of the server of `resource`; false when there is none.
    bool SetIsiVersion(BYTE resource, IsiVersion version);

    void InjectFault(const Fault& fault) override;
    void ClearFaults() override;

    void Accept(std::span<const BYTE> frame) override;
    std::optional<Frame> Emit(DWORD timeoutMs) override;
    void Push(Frame frame) override;

    std::size_t PendingFrames() const override;
    std::size_t RefusedFrames() const override;

    // The whole requests taken so far (the exchanges a fault's After counts).
    std::size_t Requests() const;
    // Called after each whole request is handled, before its replies leave, without the phone's
    // lock, so that a test may read the phone's state there (CurrentProfile) while the host
    // waits for the reply; empty: none.
    void OnRequest(std::function<void()> handled);

private:
    struct Outgoing {
        ULONGLONG due;  // tick count of the platform clock
        Frame frame;
    };

    // The server's replies to `request` (the router's, without a server), addressed.
    std::vector<Frame> Answer(const Frame& request, Server* server);
    std::optional<Fault> TakeFault(BYTE resource);
    // Commits the fault on the replies; answers by how much to delay them.
    static DWORD Commit(const Fault& fault, const Frame& request, const Server* server, std::vector<Frame>& replies);
    void Enqueue(Frame frame, ULONGLONG due);

    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::map<BYTE, std::unique_ptr<Server>> m_servers;
    std::deque<Fault> m_faults;
    std::deque<Outgoing> m_outbox;  // in order of due time
    std::size_t m_refused = 0;
    std::size_t m_requests = 0;
    std::function<void()> m_handled;
};

}  // namespace phone
