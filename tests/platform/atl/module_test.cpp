/*
 * Tests the object map, class objects, lock count and termination list of CAtlModule. The map ties
 * three CLSIDs to classes that can be created, that fail in FinalConstruct or that throw in the
 * constructor, and the tests reach them through GetClassObject and the class factory, as a client
 * would. The fixture's tests share the module of the test program, so each must leave its lock
 * count at zero for the next. The AtlModuleTerm tests build modules of their own, so that Term
 * does not touch the shared one.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/atlcom.h"
#include "platform/atlmodule.h"

struct IGadget : IUnknown {
    virtual HRESULT Ping() = 0;
};
KX_INTERFACE_ID(IGadget, "5A1E0C44-0002-4000-8000-00000000A001");
KX_DEFINE_GUID(CLSID_Gadget, "5A1E0C44-0002-4000-8000-00000000C001");
KX_DEFINE_GUID(CLSID_Broken, "5A1E0C44-0002-4000-8000-00000000C002");
KX_DEFINE_GUID(CLSID_Throwing, "5A1E0C44-0002-4000-8000-00000000C003");
// Left out of the object map on purpose, for the lookup that must fail.
KX_DEFINE_GUID(CLSID_NotInMap, "5A1E0C44-0002-4000-8000-00000000C0FF");

namespace {

class CGadget : public CComObjectRootEx<CComMultiThreadModel>, public CComCoClass<CGadget, &CLSID_Gadget>, public IGadget {
public:
    BEGIN_COM_MAP(CGadget)
        COM_INTERFACE_ENTRY(IGadget)
    END_COM_MAP()
    HRESULT Ping() override { return S_OK; }
};

// Its constructor succeeds and FinalConstruct then fails, so creation has a finished C++ object to
// destroy, and must pass on the HRESULT.
class CBroken : public CComObjectRootEx<CComMultiThreadModel>, public CComCoClass<CBroken, &CLSID_Broken>, public IGadget {
public:
    BEGIN_COM_MAP(CBroken)
        COM_INTERFACE_ENTRY(IGadget)
    END_COM_MAP()
    HRESULT FinalConstruct() { return E_ACCESSDENIED; }
    HRESULT Ping() override { return S_OK; }
};

class CThrowing : public CComObjectRootEx<CComMultiThreadModel>, public CComCoClass<CThrowing, &CLSID_Throwing>, public IGadget {
public:
    // Throws before there is an object. The exception may not cross the COM call, so the factory
    // has to turn it into an HRESULT.
    CThrowing() { throw std::runtime_error("no"); }
    BEGIN_COM_MAP(CThrowing)
        COM_INTERFACE_ENTRY(IGadget)
    END_COM_MAP()
    HRESULT Ping() override { return S_OK; }
};

}  // namespace

// The object map of this test program, as a module declares its own.
const platform::atl::ObjectMap objectMap = {
    OBJECT_ENTRY(CLSID_Gadget, CGadget),
    OBJECT_ENTRY(CLSID_Broken, CBroken),
    OBJECT_ENTRY(CLSID_Throwing, CThrowing),
};

namespace {

CAtlModule& Module() { return platform::atl::ThisModule(); }

// The returned reference locks the module for as long as it is held. Used as a temporary, it is
// dropped at the end of the full expression.
CComPtr<IClassFactory> ClassObject(REFCLSID clsid)
{
    CComPtr<IClassFactory> factory;
    EXPECT_EQ(Module().GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    return factory;
}

class AtlModule : public ::testing::Test {
protected:
    // The lock count outlives a test, so a leftover lock would upset the counts of the next one;
    // checking it here shows where the trouble came from.
    void SetUp() override { ASSERT_EQ(Module().DllCanUnloadNow(), S_OK) << "an earlier test left the module locked"; }
};

TEST_F(AtlModule, HandsOutOneClassObjectPerClassOfTheMap)
{
    CComPtr<IClassFactory> first = ClassObject(CLSID_Gadget);
    CComPtr<IClassFactory> second = ClassObject(CLSID_Gadget);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.p, second.p);
    EXPECT_NE(ClassObject(CLSID_Broken).p, first.p);

    CComPtr<IUnknown> asUnknown;
    EXPECT_EQ(Module().GetClassObject(CLSID_Gadget, IID_IUnknown, reinterpret_cast<void**>(&asUnknown)), S_OK);
    // Compares COM identity, because pointers to different interfaces of one object need not be
    // equal.
    EXPECT_TRUE(first.IsEqualObject(asUnknown));

    CComPtr<IGadget> gadget;
    ASSERT_EQ(first->CreateInstance(nullptr, IID_IGadget, reinterpret_cast<void**>(&gadget)), S_OK);
    EXPECT_EQ(gadget->Ping(), S_OK);
}

TEST_F(AtlModule, RefusesClassesOutsideTheMapAndBadArguments)
{
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(Module().GetClassObject(CLSID_NotInMap, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(Module().GetClassObject(CLSID_Gadget, IID_IClassFactory, nullptr), E_POINTER);
    // This asks the class object itself, which is a factory and no gadget; IGadget is to be had
    // from CreateInstance.
    EXPECT_EQ(Module().GetClassObject(CLSID_Gadget, IID_IGadget, &p), E_NOINTERFACE);

    CComPtr<IClassFactory> factory = ClassObject(CLSID_Gadget);
    CComPtr<IUnknown> outer;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&outer)), S_OK);
    // An ordinary gadget serves as the outer object, and its presence alone must be refused.
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &p), E_NOINTERFACE);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IGadget, nullptr), E_POINTER);
}

TEST_F(AtlModule, CreationFailuresReachTheCaller)
{
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(ClassObject(CLSID_Broken)->CreateInstance(nullptr, IID_IGadget, &p), E_ACCESSDENIED);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(ClassObject(CLSID_Throwing)->CreateInstance(nullptr, IID_IGadget, &p), E_UNEXPECTED);
    EXPECT_EQ(p, nullptr);
    // Neither the failed objects nor the temporary class objects may leave a lock behind.
    EXPECT_EQ(Module().GetLockCount(), 0);
}

TEST_F(AtlModule, CannotUnloadWhileObjectsClassObjectsOrServerLocksLive)
{
    CComPtr<IClassFactory> factory = ClassObject(CLSID_Gadget);
    EXPECT_EQ(Module().DllCanUnloadNow(), S_FALSE);  // a held class object

    CComPtr<IGadget> gadget;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IGadget, reinterpret_cast<void**>(&gadget)), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory.Release();
    EXPECT_EQ(Module().DllCanUnloadNow(), S_FALSE);  // the object and the server lock
    gadget.Release();
    EXPECT_EQ(Module().DllCanUnloadNow(), S_FALSE);  // the server lock
    // The class object's lock went with factory and the gadget's with its last reference, which
    // leaves the one from LockServer.
    EXPECT_EQ(Module().GetLockCount(), 1);
    // Server locks belong to the module, not to a factory pointer, so a freshly fetched class
    // object can undo the lock taken through the released one.
    ClassObject(CLSID_Gadget)->LockServer(FALSE);
    EXPECT_EQ(Module().DllCanUnloadNow(), S_OK);

    ASSERT_EQ(CGadget::CreateInstance(&gadget), S_OK);  // created from code, not through the map
    EXPECT_EQ(Module().DllCanUnloadNow(), S_FALSE);
}

TEST(AtlModuleTerm, RunsTheTerminationListLastFirstAndOnce)
{
    // Lives outside the inner scope because the module's destructor still appends to it.
    std::string order;
    {
        CAtlModule module;
        EXPECT_EQ(module.AddTermFunc([&] { order += "a"; }), S_OK);
        EXPECT_EQ(module.AddTermFunc([&] { order += "b"; }), S_OK);
        EXPECT_EQ(module.AddTermFunc(nullptr), E_INVALIDARG);
        module.Term();
        EXPECT_EQ(order, "ba");
        // The first Term used up the list, so this one has nothing to run.
        module.Term();
        EXPECT_EQ(order, "ba");
        // Functions may still be added after Term; this one waits for the destructor.
        EXPECT_EQ(module.AddTermFunc([&] { order += "c"; }), S_OK);
    }
    EXPECT_EQ(order, "bac");  // the destructor terminates too
}

TEST(AtlModuleTerm, ClassObjectsAreDroppedAtTermAndLockTheirOwnModule)
{
    CAtlModule module;
    const platform::atl::ObjectEntry entries[] = {OBJECT_ENTRY(CLSID_Gadget, CGadget)};
    module.SetObjectMap(entries);
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(module.GetClassObject(CLSID_Gadget, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    // The held class object locks the module it came from, and the shared module stays at 0.
    EXPECT_EQ(module.GetLockCount(), 1);
    EXPECT_EQ(Module().GetLockCount(), 0);
    factory->LockServer(TRUE);
    // One lock for the held class object and one from LockServer.
    EXPECT_EQ(module.GetLockCount(), 2);
    factory->LockServer(FALSE);
    factory.Release();
    // The module still caches its class object here. That reference must not count as a lock, or a
    // module could not unload once a class object had been asked for.
    EXPECT_EQ(module.DllCanUnloadNow(), S_OK);

    module.Term();  // the cached class object goes; a later request makes a new one
    ASSERT_EQ(module.GetClassObject(CLSID_Gadget, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_TRUE(factory);
}

}  // namespace
