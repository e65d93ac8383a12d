// The statuses that tests make a server answer with, by request message id, in place of
// the server's own. The server guards it with its own lock.
#pragma once

#include <map>
#include <optional>

#include "platform/types.h"

namespace phone {

class ForcedStatus {
public:
    // Replies to `requestId` carry `status` from now on; none: the server's own again.
    void Set(BYTE requestId, std::optional<BYTE> status)
    {
        if (status)
            m_statuses[requestId] = *status;
        else
            m_statuses.erase(requestId);
    }
    std::optional<BYTE> For(BYTE requestId) const
    {
        const auto found = m_statuses.find(requestId);
        if (found == m_statuses.end())
            return std::nullopt;
        return found->second;
    }

private:
    std::map<BYTE, BYTE> m_statuses;
};

}  // namespace phone
