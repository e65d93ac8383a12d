// The ISI version of one phone server, asked with the common version request: 0xF0 with
// sub-id 0x12, answered by 0xF0/0x13 with the major (byte 11) and minor (byte 12) version.
// The item base offers it on the item's default stream (CDataItemBase::GetServerIsiVersion).
#pragma once

#include "comm/stream.h"
#include "serverapi/version.h"

// Raises what fails: the exchange's HRESULT, or E_FAIL for a reply that is no version reply
// of at least 16 bytes.
Qel::ServerApi::CIsiVersion AskServerIsiVersion(Qel::Communication::CStream& stream, IDLogInterface* log, BYTE resource);
