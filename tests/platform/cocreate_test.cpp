/*
 * Creates COM objects through CoCreateInstance and CoGetClassObject, finding the class either in
 * registry entries written by the test or among the built-in classes. A typical test stores a
 * module path under the key from server_key, creates an object, and compares its greeting or the
 * returned error code. GetModuleHandleW shows whether a server module is loaded at a given moment.
 * The fixture clears the registry around each test and lets unused modules go afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/com.h"
#include "support/test_server.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "support/test_support.h"

namespace {

using test_support::ScopedEnv;

std::u16string server_key(REFCLSID clsid) { return u"HKEY_CLASSES_ROOT\\CLSID\\" + platform::to_u16string(clsid) + u"\\InprocServer32"; }

std::u16string in_program_folder(std::u16string_view module) { return test_support::program_folder_backslashed() + u"\\" + std::u16string(module); }

// The text is copied into the result before the CComBSTR frees the string it received from Greet.
std::u16string greet(ITestGreeter* greeter)
{
    CComBSTR text;
    EXPECT_EQ(greeter->Greet(&text), S_OK);
    return std::u16string(text.view());
}

class Creation : public ::testing::Test {
protected:
    void SetUp() override { platform::test::ResetRegistry(); }
    // The smart pointers local to a test body are already destroyed here, so their objects no
    // longer hold a server module in memory.
    void TearDown() override
    {
        platform::test::ResetRegistry();
        CoFreeUnusedLibraries();
    }
    // As a member this is built before SetUp and destroyed after TearDown, so both registry resets
    // run while it is in force.
    ScopedEnv noFile_{"KX_REGISTRY", std::nullopt};
};

TEST_F(Creation, ThroughTheClassRegistration)
{
    platform::test::SetRegistryValue(server_key(CLSID_TestGreeter), u"", in_program_folder(u"kx_test_server.dll"));
    CComPtr<ITestGreeter> greeter;
    ASSERT_EQ(CoCreateInstance(CLSID_TestGreeter, &greeter), S_OK);
    EXPECT_EQ(greet(greeter), u"Hello from the test server");

    CComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_TestGreeter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    CComPtr<IUnknown> second;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&second)), S_OK);
    // A non-null marker that is never dereferenced. It proves that the failing call itself writes
    // null to the output.
    IUnknown* aggregated = reinterpret_cast<IUnknown*>(1);
    // Passing an outer object asks for aggregation, which the factory refuses.
    EXPECT_EQ(factory->CreateInstance(greeter, IID_IUnknown, reinterpret_cast<void**>(&aggregated)), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(aggregated, nullptr);
}

TEST_F(Creation, KeepsTheServerUntilItMayUnload)
{
    platform::test::SetRegistryValue(server_key(CLSID_TestGreeter), u"", in_program_folder(u"kx_test_server.dll"), REG_EXPAND_SZ);
    CComPtr<ITestGreeter> greeter;
    ASSERT_EQ(CoCreateInstance(CLSID_TestGreeter, &greeter), S_OK);
    CoFreeUnusedLibraries();  // an object is alive
    EXPECT_NE(GetModuleHandleW(u"kx_test_server.dll"), nullptr);
    EXPECT_EQ(greet(greeter), u"Hello from the test server");
    // The object's code lives in the module, so its last reference has to go before the module may
    // be unloaded.
    greeter.Release();
    CoFreeUnusedLibraries();
    EXPECT_EQ(GetModuleHandleW(u"kx_test_server.dll"), nullptr);
}

TEST_F(Creation, FailuresOfFindingTheClass)
{
    platform::test::SetRegistryValue(server_key(CLSID_TestMissing), u"", in_program_folder(u"kx_test_server.dll"));
    const GUID noEntry = platform::make_guid("{6F2D8E14-5A3B-4C7D-8E9F-0A1B2C3D4E61}");
    platform::test::SetRegistryValue(server_key(noEntry), u"", in_program_folder(u"kx_test_client.dll"));
    const GUID noFile = platform::make_guid("{6F2D8E14-5A3B-4C7D-8E9F-0A1B2C3D4E62}");
    platform::test::SetRegistryValue(server_key(noFile), u"", u"/nowhere/kx_test_server.dll");
    const GUID emptyPath = platform::make_guid("{6F2D8E14-5A3B-4C7D-8E9F-0A1B2C3D4E63}");
    platform::test::SetRegistryValue(server_key(emptyPath), u"", u"");
    const GUID notRegistered = platform::make_guid("{6F2D8E14-5A3B-4C7D-8E9F-0A1B2C3D4E64}");

    // The cases fail at successive stages: no entry or an empty path, a file that cannot be found,
    // a module without the entry point, and a server that loads but does not offer the class. Each
    // stage has its own code, except that an empty path counts as not registered.
    const std::pair<const GUID*, HRESULT> cases[] = {
        {&notRegistered, REGDB_E_CLASSNOTREG},
        {&emptyPath, REGDB_E_CLASSNOTREG},
        {&noFile, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
        {&noEntry, CO_E_ERRORINDLL},
        {&CLSID_TestMissing, CLASS_E_CLASSNOTAVAILABLE},
    };
    for (const auto& [clsid, expected] : cases) {
        IUnknown* object = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)), expected)
            << platform::to_string(*clsid);
        EXPECT_EQ(object, nullptr);
    }
    EXPECT_EQ(GetModuleHandleW(u"kx_test_client.dll"), nullptr);  // a module without entry point is not kept
    // The class is not registered in this test either, so E_POINTER shows that the missing output
    // pointer is reported ahead of that.
    EXPECT_EQ(CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, nullptr), E_POINTER);
    IUnknown* object = nullptr;
    // This class does have an in-process entry, but a request for a local server alone does not
    // make use of it.
    EXPECT_EQ(CoCreateInstance(CLSID_TestMissing, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
}

// A built-in class of the platform, standing in for the DOM document and its kin.
class BuiltinGreeter final : public ITestGreeter {
public:
    // A successful query adds a reference that the caller must release; a refused one sets the
    // output to null and leaves the count alone.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid != IID_IUnknown && riid != IID_ITestGreeter) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<ITestGreeter*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // The new count is kept in a local because the member may not be read after the object
        // deletes itself. As the count is atomic, just one releasing thread sees zero.
        ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT Greet(BSTR* greeting) override
    {
        *greeting = SysAllocString(u"Hello from the platform");
        return S_OK;
    }

private:
    // Being private, it keeps outside code from deleting the object directly or placing it on the
    // stack; Release is the way to end it.
    ~BuiltinGreeter() = default;
    // Starts at zero: the first smart pointer that takes the new object brings the count to one.
    std::atomic<ULONG> refs_{0};
};

TEST_F(Creation, BuiltinClassesComeFirst)
{
    const GUID clsid = platform::make_guid("{6F2D8E14-5A3B-4C7D-8E9F-0A1B2C3D4E70}");
    // The same class is also registered to the loadable server, so the greeting tells which of the
    // two was chosen.
    platform::test::SetRegistryValue(server_key(clsid), u"", in_program_folder(u"kx_test_server.dll"));
    platform::RegisterBuiltinClass(clsid, [](REFIID riid, void** ppv) {
        // This pointer holds one reference during the query. On success the count goes to two and
        // falls back to one for the caller; on failure it falls to zero and the object is deleted.
        CComPtr<ITestGreeter> object(new BuiltinGreeter);
        return object->QueryInterface(riid, ppv);
    });
    CComPtr<ITestGreeter> greeter;
    ASSERT_EQ(CoCreateInstance(clsid, &greeter), S_OK);
    EXPECT_EQ(greet(greeter), u"Hello from the platform");
    EXPECT_EQ(GetModuleHandleW(u"kx_test_server.dll"), nullptr);  // the registration was not needed

    CComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(clsid, CLSCTX_ALL, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    CComPtr<ITestGreeter> made;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_ITestGreeter, reinterpret_cast<void**>(&made)), S_OK);
    EXPECT_EQ(greet(made), u"Hello from the platform");
    IUnknown* aggregated = nullptr;
    EXPECT_EQ(factory->CreateInstance(greeter, IID_IUnknown, reinterpret_cast<void**>(&aggregated)), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(CoCreateInstance(clsid, greeter, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&aggregated)), CLASS_E_NOAGGREGATION);
    IUnknown* none = nullptr;
    // The interface is asked of the object and not of its factory, so BuiltinGreeter's own query
    // refuses it.
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IClassFactory, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
}

}  // namespace
