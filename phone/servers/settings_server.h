// The part the NVD and garbage-settings servers share: settings kept as bytes by number, the
// statuses tests make them answer with, under one lock, and the answer to a request: its read
// or its write, anything else not identified.
#pragma once

#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "phone/isi.h"
#include "phone/server.h"
#include "phone/servers/forced_status.h"

namespace phone {

template <class Number>
class SettingsServer : public Server {
public:
    // The message ids of the read and the write request.
    struct Requests {
        BYTE get = 0;
        BYTE set = 0;
    };

    SettingsServer(const Identity& identity, Requests requests) : Server(identity), m_requests(requests) {}

    void SetSetting(Number number, std::vector<BYTE> bytes)
    {
        std::lock_guard lock(m_mutex);
        m_settings[number] = std::move(bytes);
    }
    // The stored bytes; none when the setting was never written.
    std::optional<std::vector<BYTE>> Setting(Number number) const
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_settings.find(number);
        if (found == m_settings.end())
            return std::nullopt;
        return found->second;
    }
    // Every later reply to requests of `requestId` carries this status and changes nothing;
    // none: the server's own status again.
    void ForceStatus(BYTE requestId, std::optional<BYTE> status)
    {
        std::lock_guard lock(m_mutex);
        m_forced.Set(requestId, status);
    }

    std::vector<Frame> Handle(const Frame& request) final
    {
        const BYTE messageId = ByteAt(request, offset::kMessageId);
        if (messageId != m_requests.get && messageId != m_requests.set)
            return {ServiceNotIdentified(request)};
        std::lock_guard lock(m_mutex);
        const std::optional<BYTE> forced = m_forced.For(messageId);
        return {messageId == m_requests.get ? Get(request, forced) : Set(request, forced)};
    }

protected:
    // The reply to a read or a write, under the lock. A request too short for its layout is
    // refused; otherwise a forced status is answered in place of the server's own, and the
    // request then changes nothing.
    virtual Frame Get(const Frame& request, std::optional<BYTE> forced) = 0;
    virtual Frame Set(const Frame& request, std::optional<BYTE> forced) = 0;

    // Found in constant time: a restore writes every setting of a phone that holds them all.
    std::unordered_map<Number, std::vector<BYTE>> m_settings;

private:
    mutable std::mutex m_mutex;
    const Requests m_requests;
    ForcedStatus m_forced;
};

}  // namespace phone
