/*
 * COM start-up has nothing to do here: initialising succeeds and uninitialising is empty.
 */
#include "platform/com.h"

HRESULT CoInitialize(void*) { return S_OK; }
HRESULT CoInitializeEx(void*, DWORD) { return S_OK; }
void CoUninitialize() {}
