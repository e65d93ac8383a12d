// Object creation: class factories, CoCreateInstance, and the platform's own built-in classes.
#pragma once

#include <functional>

#include "platform/comptr.h"

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(BOOL fLock) = 0;
};
KX_INTERFACE_ID(IClassFactory, "00000001-0000-0000-C000-000000000046");

enum CLSCTX : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
    CLSCTX_ALL = 0x17,
};

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// Initialisation is a no-op here: there are no apartments.
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();

// The entry point of an in-process server module.
using PFN_DllGetClassObject = HRESULT (*)(REFCLSID rclsid, REFIID riid, void** ppv);
using PFN_DllCanUnloadNow = HRESULT (*)();

// Finds the class: the platform's built-in classes first, then the class registration
// "CLSID\{...}\InprocServer32" in the registry, whose module is loaded and asked through
// its DllGetClassObject.
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid, void** ppv);
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);
// Unloads the modules that CoGetClassObject loaded and that answer DllCanUnloadNow with S_OK.
void CoFreeUnusedLibraries();

template <class I>
HRESULT CoCreateInstance(REFCLSID rclsid, I** pp)
{
    return CoCreateInstance(rclsid, nullptr, CLSCTX_INPROC_SERVER, platform::uuid_of<I>(), reinterpret_cast<void**>(pp));
}

namespace platform {
// A class the platform itself provides (the DOM document, ...): creates one object and
// answers riid on it.
using BuiltinCreator = std::function<HRESULT(REFIID riid, void** ppv)>;
void RegisterBuiltinClass(REFCLSID clsid, BuiltinCreator creator);
}  // namespace platform
