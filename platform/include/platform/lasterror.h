// The calling thread's last Win32 error.
#pragma once

#include "platform/types.h"

DWORD GetLastError();
void SetLastError(DWORD error);
