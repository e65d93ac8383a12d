// TEMPORARY: ISupportErrorInfo alone, until platform/errorinfo.h (with IErrorInfo,
// ICreateErrorInfo and ISupportErrorInfo) lands; then this header goes and its includes
// name errorinfo.h instead.
#pragma once

#include "platform/unknown.h"

struct ISupportErrorInfo : IUnknown {
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};
KX_INTERFACE_ID(ISupportErrorInfo, "DF0B3D60-548F-101B-8E65-08002B2BD119");
