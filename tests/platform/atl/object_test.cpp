/*
 * Exercises COM objects built on CComObjectRootEx: counting, interface maps, creation, final
 * release and the module lock an object holds, and at the end the critical-section guard. The test
 * classes report to global counters, since an object that has deleted itself can no longer be
 * asked. SetUp clears g_life and notes the module's lock count, so a test measures its own change;
 * g_construction must be set by a test before it creates a CFragile. Creating through CComObject
 * gives a raw pointer with no reference, while CDerived::CreateInstance gives an interface pointer
 * that already holds one.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/atlcom.h"
#include "platform/atldispatch.h"

struct IAlpha : IUnknown {
    virtual HRESULT Alpha() = 0;
};
KX_INTERFACE_ID(IAlpha, "0D1C2B3A-0001-4000-8000-00000000A001");
struct IBeta : IUnknown {
    virtual HRESULT Beta() = 0;
};
KX_INTERFACE_ID(IBeta, "0D1C2B3A-0001-4000-8000-00000000A002");
struct IGamma : IUnknown {
    virtual HRESULT Gamma() = 0;
};
KX_INTERFACE_ID(IGamma, "0D1C2B3A-0001-4000-8000-00000000A003");
// A second IID without a C++ type of its own; the COM map of CDerived ties it to IGamma.
KX_DEFINE_GUID(IID_IGammaAlias, "0D1C2B3A-0001-4000-8000-00000000A004");
struct IDualOne : IDispatch {};
KX_INTERFACE_ID(IDualOne, "0D1C2B3A-0001-4000-8000-00000000A005");
struct IDualTwo : IDispatch {};
KX_INTERFACE_ID(IDualTwo, "0D1C2B3A-0001-4000-8000-00000000A006");
KX_DISPATCH_MAP(IDualOne);
KX_DISPATCH_MAP(IDualTwo);
KX_DEFINE_GUID(CLSID_Derived, "0D1C2B3A-0001-4000-8000-00000000C001");

namespace {

// FinalRelease and the destructor are counted apart, because a single last Release must run each
// of them exactly once.
struct Lifetime {
    int constructed = 0;
    int finalReleases = 0;
    int destroyed = 0;
};
Lifetime g_life;

// Used in two ways: as the base whose map CDerived chains to, and on its own in the test without
// module locks.
class CBase : public CComObjectRootEx<CComMultiThreadModel>, public IAlpha {
public:
    BEGIN_COM_MAP(CBase)
        COM_INTERFACE_ENTRY(IAlpha)
    END_COM_MAP()
    HRESULT Alpha() override { return S_OK; }
};

// Its own interfaces, two duals (IDispatch by the first), an alias IID and its base's map.
class CDerived : public CBase,
                 public CComCoClass<CDerived, &CLSID_Derived>,
                 public IBeta,
                 public IGamma,
                 public IDispatchImpl<IDualOne>,
                 public IDispatchImpl<IDualTwo>,
                 public ISupportErrorInfoImpl<&IID_IBeta, &IID_IGamma> {
public:
    CDerived() { ++g_life.constructed; }
    ~CDerived() { ++g_life.destroyed; }

    // IDispatch is reached by way of IDualOne because the class has two IDispatch bases and a
    // plain cast would be ambiguous. IAlpha has no entry here and is found through the chain to
    // CBase.
    BEGIN_COM_MAP(CDerived)
        COM_INTERFACE_ENTRY(IBeta)
        COM_INTERFACE_ENTRY(IGamma)
        COM_INTERFACE_ENTRY_IID(IID_IGammaAlias, IGamma)
        COM_INTERFACE_ENTRY(IDualOne)
        COM_INTERFACE_ENTRY(IDualTwo)
        COM_INTERFACE_ENTRY2(IDispatch, IDualOne)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
        COM_INTERFACE_ENTRY_CHAIN(CBase)
    END_COM_MAP()

    void FinalRelease() { ++g_life.finalReleases; }
    HRESULT Beta() override { return S_OK; }
    HRESULT Gamma() override { return S_OK; }
};

class AtlObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_life = {};
        locksBefore = platform::atl::ThisModule().GetLockCount();
    }
    // Locks held since SetUp. Comparing the difference keeps the tests independent of whatever
    // else already locks the module.
    LONG LocksHeld() const { return platform::atl::ThisModule().GetLockCount() - locksBefore; }

    LONG locksBefore = 0;
};

TEST_F(AtlObject, CountsReferencesAndReleasesOnceAtZero)
{
    CComObject<CDerived>* object = nullptr;
    ASSERT_EQ(CComObject<CDerived>::CreateInstance(&object), S_OK);
    EXPECT_EQ(object->m_dwRef, 0);  // a new object has no reference yet
    EXPECT_EQ(LocksHeld(), 1);      // but holds its module
    EXPECT_EQ(object->AddRef(), 1u);
    IBeta* beta = nullptr;
    ASSERT_EQ(object->QueryInterface(&beta), S_OK);
    // QueryInterface raised the count to 2, and beta shares it with the object, so this Release
    // answers 1.
    EXPECT_EQ(beta->Release(), 1u);
    EXPECT_EQ(g_life.finalReleases, 0);
    // The object deletes itself here. After this line both raw pointers dangle, and only the
    // global counters may be read.
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(g_life.finalReleases, 1);
    EXPECT_EQ(g_life.destroyed, 1);
    EXPECT_EQ(LocksHeld(), 0);
}

TEST_F(AtlObject, IdentityIsTheSameFromEveryInterface)
{
    CComPtr<IBeta> beta;
    ASSERT_EQ(CDerived::CreateInstance(&beta), S_OK);
    EXPECT_EQ(CDerived::GetObjectCLSID(), CLSID_Derived);

    CComPtr<IUnknown> identity;
    ASSERT_EQ(beta.QueryInterface(&identity), S_OK);
    // Returns the pointer after its own reference is dropped. It serves for comparison only, and
    // beta keeps the object alive meanwhile.
    auto identityFrom = [&](auto* p) {
        CComPtr<IUnknown> unknown;
        EXPECT_EQ(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
        return unknown.p;
    };
    CComQIPtr<IAlpha> alpha(beta);  // through the base's chained map
    CComQIPtr<IGamma> gamma(beta);
    CComQIPtr<IDualTwo> dualTwo(beta);
    CComQIPtr<ISupportErrorInfo> errorInfo(beta);
    ASSERT_TRUE(alpha && gamma && dualTwo && errorInfo);
    for (IUnknown* other : {identityFrom(alpha.p), identityFrom(gamma.p), identityFrom(dualTwo.p), identityFrom(errorInfo.p)})
        EXPECT_EQ(other, identity.p);

    // The alias IID answers the same interface; IDispatch is the first dual's.
    void* alias = nullptr;
    ASSERT_EQ(beta->QueryInterface(IID_IGammaAlias, &alias), S_OK);
    EXPECT_EQ(alias, static_cast<void*>(gamma.p));
    // alias is a raw pointer, so the reference from QueryInterface has to be released by hand.
    static_cast<IGamma*>(alias)->Release();
    CComQIPtr<IDispatch> dispatch(beta);
    CComQIPtr<IDualOne> dualOne(beta);
    // The raw addresses tell the two duals apart: the IDispatch inside IDualTwo lies elsewhere in
    // the object.
    EXPECT_EQ(static_cast<void*>(dispatch.p), static_cast<void*>(dualOne.p));
}

TEST_F(AtlObject, QueryInterfaceRefusesUnknownInterfacesAndNullOut)
{
    CComPtr<IBeta> beta;
    ASSERT_EQ(CDerived::CreateInstance(&beta), S_OK);
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(beta->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(beta->QueryInterface(IID_IAlpha, nullptr), E_POINTER);
    // IUnknown has no entry of its own in the map, so the null check is tried for it as well.
    EXPECT_EQ(beta->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(AtlObject, SupportErrorInfoAnswersForTheListedInterfaces)
{
    CComPtr<ISupportErrorInfo> info;
    ASSERT_EQ(CDerived::CreateInstance(&info), S_OK);
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(IID_IBeta), S_OK);
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(IID_IGamma), S_OK);
    // CDerived does implement IAlpha, but the answer comes from the template's list and not from
    // the COM map.
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(IID_IAlpha), S_FALSE);
}

// FinalConstruct may fail, or hand the object out before creation ends.
struct Construction {
    HRESULT result = S_OK;
    bool handOut = false;
    int finalReleases = 0;
    int destroyed = 0;
};
// Tells CFragile how to behave and records what became of it. It is global because CreateInstance
// takes no arguments for the object.
Construction g_construction;

class CFragile : public CComObjectRootEx<CComSingleThreadModel>, public IAlpha {
public:
    ~CFragile() { ++g_construction.destroyed; }
    BEGIN_COM_MAP(CFragile)
        COM_INTERFACE_ENTRY(IAlpha)
    END_COM_MAP()
    HRESULT FinalConstruct()
    {
        // The object has no reference from its creator yet. Taking and dropping self would move a
        // bare count from 0 to 1 and back to 0, which would delete the object inside its own
        // FinalConstruct, so creation must guard the count.
        if (g_construction.handOut) {
            CComPtr<IAlpha> self;
            // taken and dropped: must not delete the object
            GetUnknown()->QueryInterface(IID_IAlpha, reinterpret_cast<void**>(&self));
        }
        return g_construction.result;
    }
    void FinalRelease() { ++g_construction.finalReleases; }
    HRESULT Alpha() override { return S_OK; }
};

TEST_F(AtlObject, FailedFinalConstructLeavesNothingBehind)
{
    // Assigning a whole Construction also zeroes its counters, which SetUp does not do.
    g_construction = {.result = E_ACCESSDENIED};
    // Starts non-null to show that a failed creation writes null.
    CComObject<CFragile>* object = reinterpret_cast<CComObject<CFragile>*>(1);
    EXPECT_EQ(CComObject<CFragile>::CreateInstance(&object), E_ACCESSDENIED);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(g_construction.destroyed, 1);
    EXPECT_EQ(g_construction.finalReleases, 1);  // as for every object that goes
    EXPECT_EQ(LocksHeld(), 0);
    EXPECT_EQ(CComObject<CFragile>::CreateInstance(nullptr), E_POINTER);
}

TEST_F(AtlObject, FinalConstructMayHandTheObjectOut)
{
    g_construction = {.handOut = true};
    CComObject<CFragile>* object = nullptr;
    ASSERT_EQ(CComObject<CFragile>::CreateInstance(&object), S_OK);
    EXPECT_EQ(g_construction.destroyed, 0);
    // Whatever guarded the count during creation is gone again, so the caller finds 0, as with any
    // new object.
    EXPECT_EQ(object->m_dwRef, 0);
    object->AddRef();
    // Now the count falls to zero after creation has ended, and this time the object must go.
    object->Release();
    EXPECT_EQ(g_construction.destroyed, 1);
}

// FinalRelease that takes and drops a reference to its object must not delete it again.
class CReentrant : public CComObjectRootEx<CComMultiThreadModel>, public IAlpha {
public:
    ~CReentrant() { ++g_life.destroyed; }
    BEGIN_COM_MAP(CReentrant)
        COM_INTERFACE_ENTRY(IAlpha)
    END_COM_MAP()
    void FinalRelease()
    {
        // The count has already reached zero when this runs. Going from 0 to 1 and back would look
        // like another last release, so the count must be kept from reaching zero here.
        GetUnknown()->AddRef();
        GetUnknown()->Release();
    }
    HRESULT Alpha() override { return S_OK; }
};

TEST_F(AtlObject, ReferencesTakenInFinalReleaseDoNotDeleteTwice)
{
    CComObject<CReentrant>* object = nullptr;
    ASSERT_EQ(CComObject<CReentrant>::CreateInstance(&object), S_OK);
    object->AddRef();
    object->Release();
    EXPECT_EQ(g_life.destroyed, 1);
}

TEST_F(AtlObject, NoLockObjectsLeaveTheModuleAlone)
{
    CComObjectNoLock<CBase>* object = nullptr;
    ASSERT_EQ(CComObjectNoLock<CBase>::CreateInstance(&object), S_OK);
    object->AddRef();
    // A CComObject in the same state would hold one lock.
    EXPECT_EQ(LocksHeld(), 0);
    object->Release();
}

TEST_F(AtlObject, MultiThreadedCountSurvivesConcurrentAddRefAndRelease)
{
    CComPtr<IBeta> beta;
    ASSERT_EQ(CDerived::CreateInstance(&beta), S_OK);
    std::vector<std::thread> threads;
    // Every thread pairs its calls, so 4 times 20000 rounds must end at the one reference of beta.
    // A lost update would leave another count or destroy the object early. The lambda copies the
    // raw pointer without a reference, and beta keeps the object alive until the joins.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([p = beta.p] {
            for (int i = 0; i < 20000; ++i) {
                p->AddRef();
                p->Release();
            }
        });
    for (auto& thread : threads)
        thread.join();
    // Beta's reference and this one make 2.
    EXPECT_EQ(beta->AddRef(), 2u);
    EXPECT_EQ(beta->Release(), 1u);
    EXPECT_EQ(g_life.destroyed, 0);
}

TEST(AtlLock, CritSecLockHoldsForItsScopeAndUnlocksOnce)
{
    CComAutoCriticalSection cs;
    // A critical section lets its owner enter again, so a try from this thread would succeed even
    // while it is held. The probe therefore runs on another thread, which leaves the section
    // itself if it got in, because only the owner may leave.
    auto heldElsewhere = [&] {
        bool held = false;
        std::thread([&] {
            held = !TryEnterCriticalSection(&cs.m_sec);
            if (!held)
                LeaveCriticalSection(&cs.m_sec);
        }).join();
        return held;
    };
    {
        CComCritSecLock<CComCriticalSection> lock(cs);
        EXPECT_TRUE(heldElsewhere());
        lock.Unlock();
        EXPECT_FALSE(heldElsewhere());
        // The guard owns the section again after this, so its destructor has to release it at the
        // end of the scope.
        lock.Lock();
        EXPECT_TRUE(heldElsewhere());
    }
    EXPECT_FALSE(heldElsewhere());
    {
        // With false the guard starts without the section, and its destructor must not leave what
        // it never entered.
        CComCritSecLock<CComCriticalSection> lock(cs, false);
        EXPECT_FALSE(heldElsewhere());
    }
}

}  // namespace
