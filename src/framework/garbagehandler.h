// The garbage-settings server's side of the configuration-described settings: the byte values
// of one setting, by identifier. Built as a temporary, one per record, on the stream and log
// client of the handler that owns the records; one exchange per operation, at the server's
// default ISI version. Nothing is thrown: failures come back as HRESULTs with their texts.
#pragma once

#include "framework/handlerbase.h"

class CGarbageHandler : public CHandlerBase {
public:
    using CHandlerBase::CHandlerBase;

    // Status 0: the data becomes the server's value, whole, whatever the configured size; any
    // other status is 0x841F1846, and the data stays as it was.
    HRESULT ReadData(CGarbageInfo& record);
    // More data bytes than the setting's size is 0x841F1844, before anything is sent; a status
    // other than 0 is 0x841F1845.
    HRESULT WriteData(CGarbageInfo& record);
};
