// The thread's error information as the tests read it.
#pragma once

#include <string>

#include "platform/bstr.h"
#include "platform/codepage.h"
#include "platform/comptr.h"
#include "platform/errorinfo.h"

namespace test_support {

// The description of the thread's error information (UTF-8), taken as a host takes it, which
// clears it; empty when none is set.
inline std::string TakeErrorDescription()
{
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return {};
    CComBSTR description;
    info->GetDescription(&description);
    return platform::wide_to_utf8(description.view());
}

}  // namespace test_support
