#include "vorn/settingsbase.h"

#include "platform/hresult.h"

LONG CVornSettingsBase::ExecuteProductVerification(const char*, const char*, DWORD)
{
    AppendError("ExecuteProductVerification isn't supported");
    return E_NOTIMPL;
}
