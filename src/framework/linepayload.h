// What the items share that keep one line of text as the payload of their stream, inside the
// SettingsData envelope (CStreamEx through CFeature): the line written with its line feed, and
// read back without it (a carriage return before the line feed dropped).
#pragma once

#include "framework/dataitembase.h"
#include "document/stream.h"

// Writes `line` as the payload of the item's stream `streamName`, commits and releases the
// storage. A stream that cannot be made is raised with the storage's HRESULT; a payload that
// cannot be saved gives 0x841F000C with the inserts name, version, `method` and E_FAIL.
HRESULT WriteLinePayload(ISubsystemAccess* access, const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                         const std::u16string& method, const CStringA& line);

// The first line of the payload of the item's element in the stream. The open's own failure
// comes back unreported, for the item to report as it must.
HRESULT ReadLinePayload(ISubsystemAccess* access, const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                        CStringA& line);
