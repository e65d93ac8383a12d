// The part the NVD and garbage-settings servers share: settings kept as bytes by number,
// and the statuses tests make them answer with, under one lock.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "phone/server.h"
#include "phone/servers/forced_status.h"

namespace phone {

template <class Number>
class SettingsServer : public Server {
public:
    using Server::Server;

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

protected:
    mutable std::mutex m_mutex;
    std::map<Number, std::vector<BYTE>> m_settings;
    ForcedStatus m_forced;
};

}  // namespace phone
