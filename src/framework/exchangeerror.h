// The report of a phone exchange that answered what an item cannot go on with: the item's
// code with its own inserts first, then the phone server's name and the request and the
// response as hex texts; thrown so that the Backup or Restore ends with the code.
#pragma once

#include "base/errortext.h"
#include "base/exceptions.h"
#include "base/log.h"
#include "comm/messages.h"

template <class... Leading>
[[noreturn]] void ThrowExchangeError(HRESULT code, Qel::Communication::CMessageInterface& request,
                                     Qel::Communication::CMessageInterface& response, const Leading&... leading)
{
    const auto requestBytes = *request.GetData();
    const auto responseBytes = *response.GetData();
    ReportDataItemsError(code, leading..., GetServerNameFromMessage(requestBytes), MessageToHexString(requestBytes),
                         MessageToHexString(responseBytes));
    throw Qel::CHrException(SourcePosition(), code);
}
