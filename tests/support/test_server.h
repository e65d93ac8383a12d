// The class of the test server module, as its clients see it.
#pragma once

#include "platform/bstr.h"
#include "platform/unknown.h"

struct ITestGreeter : IUnknown {
    virtual HRESULT Greet(BSTR* greeting) = 0;
};
KX_INTERFACE_ID(ITestGreeter, "3C1E5B2A-8D44-4F0B-9E61-2A7B9C0D1E23");

KX_DEFINE_GUID(CLSID_TestGreeter, "{6F2D8E14-5A3B-4C7D-8E9F-0A1B2C3D4E5F}");
// A class the server does not have.
KX_DEFINE_GUID(CLSID_TestMissing, "{6F2D8E14-5A3B-4C7D-8E9F-0A1B2C3D4E60}");
