// An in-process server with one class, as the platform's CoCreateInstance finds it.
#include <atomic>

#include "platform/com.h"
#include "support/test_server.h"

namespace {

std::atomic<long> g_objects{0};  // live objects and server locks: the module may unload at 0

// Counts its own references from 0 and deletes itself in the Release that brings them back to 0.
// The private destructor keeps others from deleting it or putting it on the stack.
class Greeter final : public ITestGreeter {
public:
    Greeter() { ++g_objects; }
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ITestGreeter) {
            *ppv = static_cast<ITestGreeter*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // Kept in a local variable, because refs_ must not be read once the object is deleted.
        ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT Greet(BSTR* greeting) override
    {
        if (!greeting)
            return E_POINTER;
        *greeting = SysAllocString(u"Hello from the test server");
        return S_OK;
    }

private:
    ~Greeter() { --g_objects; }
    std::atomic<ULONG> refs_{0};
};

class Factory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is never deleted, so fixed results do and no count is kept.
    ULONG AddRef() override { return 2; }  // a static object
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // The smart pointer raises the count from 0 to 1 and a successful QueryInterface to 2;
        // leaving the scope drops it to 1, which the caller owns. When the interface is refused,
        // the same release brings it to 0 and deletes the object.
        CComPtr<ITestGreeter> greeter(new Greeter);
        return greeter->QueryInterface(riid, ppv);
    }
    HRESULT LockServer(BOOL lock) override
    {
        // The factory itself does not count in g_objects, so a client that holds nothing else
        // keeps the module loaded through this lock.
        g_objects += lock ? 1 : -1;
        return S_OK;
    }
};

Factory g_factory;

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (rclsid != CLSID_TestGreeter)
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return g_objects == 0 ? S_OK : S_FALSE; }
