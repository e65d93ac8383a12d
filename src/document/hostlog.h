// The host's log object, reached through the subsystem access, and the attachment of a log
// client to it: what every class that takes the host's access does first.
#pragma once

#include "base/log.h"
#include "kxapi/subsystem.h"

// The host's log object, reached through the product-API service; null when the host has none.
CComPtr<IKxDiagnosticLogWrite> GetHostLogObject(ISubsystemAccess* access) noexcept;

// Attaches a log client to the host's log object behind `access`; nothing happens without one.
template <class Client>
void AttachLogThroughAccess(Client& client, ISubsystemAccess* access) noexcept
{
    if (auto log = GetHostLogObject(access))
        client.AttachLog(log);
}
