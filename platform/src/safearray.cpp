#include "platform/variant.h"

// Safe arrays arrive with the runtime's next step; until then nothing can create one.
SAFEARRAY* SafeArrayCreate(VARTYPE, UINT, const SAFEARRAYBOUND*) { return nullptr; }
SAFEARRAY* SafeArrayCreateVector(VARTYPE, LONG, ULONG) { return nullptr; }
HRESULT SafeArrayDestroy(SAFEARRAY*) { return E_NOTIMPL; }
HRESULT SafeArrayCopy(SAFEARRAY*, SAFEARRAY**) { return E_NOTIMPL; }
