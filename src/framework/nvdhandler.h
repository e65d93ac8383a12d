// The NVD server's side of the configuration-described settings: the raw bytes of one setting,
// by identifier and offset. Built as a temporary, one per record, on the stream and log client
// of the handler that owns the records; one exchange per operation, at the server's default
// ISI version. Nothing is thrown: failures come back as HRESULTs with their texts.
#pragma once

#include "framework/handlerbase.h"

class CNvdHandler : public CHandlerBase {
public:
    using CHandlerBase::CHandlerBase;

    // Status 0: the data becomes the response's bytes; status 2: the data becomes empty; any
    // other status is 0x841F1846, and the data stays as it was.
    HRESULT ReadData(CNvdInfo& record);
    // More data bytes than the setting's size is 0x841F1844, before anything is sent; a status
    // other than 0 is 0x841F1845.
    HRESULT WriteData(CNvdInfo& record);
};
