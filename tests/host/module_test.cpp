#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <span>
#include <vector>

#include "platform/atlconnection.h"
#include "platform/handles.h"
#include "platform/module.h"
#include "installed_module.h"

namespace {

using registrytest::InstalledModuleTest;
using registrytest::TakeErrorDescription;
using registrytest::Text;

KX_DEFINE_GUID(CLSID_NotInTheMap, "0E7C4F2A-5B1D-4C83-9A6E-2D8F1B3C5AFF");

// The module's entry points, found in the file that the registration names.
class EntryPointTest : public InstalledModuleTest {
protected:
    void SetUp() override
    {
        module = LoadLibraryA(ModulePath().c_str());
        ASSERT_TRUE(module) << ModulePath();
        getClassObject = reinterpret_cast<PFN_DllGetClassObject>(GetProcAddress(module, "DllGetClassObject"));
        canUnloadNow = reinterpret_cast<PFN_DllCanUnloadNow>(GetProcAddress(module, "DllCanUnloadNow"));
        ASSERT_TRUE(getClassObject && canUnloadNow);
        ASSERT_EQ(canUnloadNow(), S_OK) << "an earlier test left an object of the module alive";
    }
    void TearDown() override
    {
        if (module)
            FreeLibrary(module);
    }

    CComPtr<IClassFactory> Factory(REFCLSID clsid)
    {
        CComPtr<IClassFactory> factory;
        EXPECT_EQ(getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        return factory;
    }

    HMODULE module = nullptr;
    PFN_DllGetClassObject getClassObject = nullptr;
    PFN_DllCanUnloadNow canUnloadNow = nullptr;
};

TEST_F(EntryPointTest, OnlyTheTwoEntryPointsLeaveTheModule)
{
    for (const char* name : {"DllRegisterServer", "DllUnregisterServer", "DllMain", "_Z14ComponentTablev"})
        EXPECT_EQ(GetProcAddress(module, name), nullptr) << name;
}

TEST_F(EntryPointTest, AClassOutsideTheMapIsNotAvailable)
{
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject(CLSID_NotInTheMap, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(none, nullptr);
    CComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(CLSID_NotInTheMap, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
}

TEST_F(EntryPointTest, EachClassObjectIsCreatedOnce)
{
    auto first = Factory(CLSID_T9Dictionary);
    auto second = Factory(CLSID_T9Dictionary);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first.p, second.p);
}

TEST_F(EntryPointTest, TheModuleCanUnloadOnlyWhenNothingHoldsIt)
{
    auto factory = Factory(CLSID_GeneralDataAccess);
    ASSERT_TRUE(factory);
    EXPECT_EQ(canUnloadNow(), S_FALSE);  // the class object is held
    CComPtr<IDataItemComponent> item;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDataItemComponent, reinterpret_cast<void**>(&item)), S_OK);
    factory.Release();
    EXPECT_EQ(canUnloadNow(), S_FALSE);  // a live item
    item.Release();
    EXPECT_EQ(canUnloadNow(), S_OK);

    factory = Factory(CLSID_GeneralDataAccess);
    factory->LockServer(TRUE);
    factory.Release();
    EXPECT_EQ(canUnloadNow(), S_FALSE);  // locked
    Factory(CLSID_GeneralDataAccess)->LockServer(FALSE);
    EXPECT_EQ(canUnloadNow(), S_OK);

    {
        auto list = List();  // the registry's objects hold it too
        EXPECT_EQ(canUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(canUnloadNow(), S_OK);
}

// --- The classes of the object map ---------------------------------------------------

using ModuleClassTest = InstalledModuleTest;

// The class id is what a host creates an item by: two classes of one id would make one of
// them unreachable, whatever the map's size.
TEST_F(ModuleClassTest, TheObjectMapHasTheRegistryClassFirstAndNoTwoClassesShareAnId)
{
    ASSERT_GT(std::size(kModuleClasses), 1u);
    EXPECT_EQ(*kModuleClasses[0].clsid, CLSID_DataItemComponentDll);
    std::set<CLSID> distinct;
    for (const ModuleClass& moduleClass : kModuleClasses)
        EXPECT_TRUE(distinct.insert(*moduleClass.clsid).second) << platform::wide_to_utf8(moduleClass.className);
}

TEST_F(ModuleClassTest, EveryItemClassIsCreatableAsADataItem)
{
    for (const ModuleClass& moduleClass : std::span(kModuleClasses).subspan(1)) {
        SCOPED_TRACE(platform::wide_to_utf8(moduleClass.className));
        CComPtr<IDataItemComponent> item;
        ASSERT_EQ(CoCreateInstance(*moduleClass.clsid, &item), S_OK);
        for (const IID* iid : {&IID_ISupportErrorInfo, &IID_IConnectionPointContainer, &IID_ISetSubsystemAccess}) {
            CComPtr<IUnknown> answered;
            EXPECT_EQ(item->QueryInterface(*iid, reinterpret_cast<void**>(&answered)), S_OK);
        }
        CComPtr<IUnknown> none;
        EXPECT_EQ(item->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
        CComQIPtr<IConnectionPointContainer> container(item);
        CComPtr<IConnectionPoint> progress;
        EXPECT_EQ(container->FindConnectionPoint(DIID_IProductDataHandlerComponentEvents, &progress), S_OK);
        EXPECT_EQ(item->put_Name(CComBSTR(u"Name")), S_OK);
        CComBSTR name;
        EXPECT_EQ(item->get_Name(&name), S_OK);
        EXPECT_EQ(name.view(), u"Name");
    }
}

TEST_F(ModuleClassTest, AnItemWithoutAPhoneFailsAfterTheArgumentChecksAndWritesNothing)
{
    CComPtr<IDataItemComponent> item;
    ASSERT_EQ(CoCreateInstance(CLSID_Phonebook, &item), S_OK);
    CComQIPtr<ISetSubsystemAccess>(item)->SetSubsystemAccess(access->GetUnknown());
    item->put_Name(CComBSTR(u"Contacts"));
    item->put_Version(CComBSTR(u"Rv20_FMAN"));
    CComPtr<IStorage> storage;
    ASSERT_EQ(StgCreateMemoryStorage(&storage), S_OK);
    HANDLE abortEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    const std::size_t handles = platform::test::OpenHandleCount();
    const CComBSTR streamName(u"Contacts");
    for (bool backup : {true, false}) {
        SCOPED_TRACE(backup ? "Backup" : "Restore");
        auto call = [&](IStorage* s, BSTR n) {
            return backup ? item->Backup(s, n, 0, abortEvent) : item->Restore(s, n, 0, abortEvent);
        };
        EXPECT_EQ(call(nullptr, streamName), hr(0x841F0001));
        // Past the checks the item finds no phone's file system: it fails with a text.
        EXPECT_TRUE(FAILED(call(storage, streamName)));
        EXPECT_FALSE(TakeErrorDescription().empty());
        // Nothing is written and the call's duplicate of the abort event is closed.
        CComPtr<IEnumSTATSTG> elements;
        ASSERT_EQ(storage->EnumElements(0, nullptr, 0, &elements), S_OK);
        STATSTG stat{};
        EXPECT_EQ(elements->Next(1, &stat, nullptr), S_FALSE);
        EXPECT_EQ(platform::test::OpenHandleCount(), handles);
    }
    CloseHandle(abortEvent);
}

// --- The dispatch side of the dual interfaces -----------------------------------------

using DispatchTest = InstalledModuleTest;

// Calls `name` on `object` by name, as a late-bound client does.
HRESULT Call(IDispatch* object, const char16_t* name, WORD flags, std::vector<CComVariant> args, VARIANT* result)
{
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    if (HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id); FAILED(hr))
        return hr;
    std::reverse(args.begin(), args.end());
    DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
}

constexpr WORD kGet = DISPATCH_PROPERTYGET | DISPATCH_METHOD;

TEST_F(DispatchTest, TheRegistryListsAndCreatesThroughDispatchAlone)
{
    auto registry = Registry();
    ASSERT_TRUE(registry);
    CComQIPtr<IDispatch> dispatch(registry);
    CComVariant list;
    ASSERT_EQ(Call(dispatch, u"CreateComponentList", DISPATCH_METHOD, {CComVariant(LONG{1})}, &list), S_OK);
    ASSERT_EQ(list.vt, VT_DISPATCH);
    CComVariant count;
    ASSERT_EQ(Call(list.pdispVal, u"Count", kGet, {}, &count), S_OK);
    EXPECT_EQ(count.vt, VT_I4);
    EXPECT_EQ(count.lVal, registrytest::ListedRowCount());
    CComVariant information;
    ASSERT_EQ(Call(list.pdispVal, u"item", kGet, {CComVariant(count.lVal)}, &information), S_OK);  // names ignore case
    ASSERT_EQ(information.vt, VT_DISPATCH);
    CComVariant name, version, item, enumerator;
    EXPECT_EQ(Call(information.pdispVal, u"Name", kGet, {}, &name), S_OK);
    EXPECT_EQ(Call(information.pdispVal, u"Version", kGet, {}, &version), S_OK);
    EXPECT_EQ(Text(name.bstrVal) + " " + Text(version.bstrVal), "BackupServer 1.0");
    ASSERT_EQ(Call(information.pdispVal, u"CreateInstance", DISPATCH_METHOD, {}, &item), S_OK);
    ASSERT_EQ(item.vt, VT_UNKNOWN);
    EXPECT_TRUE(CComQIPtr<IDataItemComponent>(item.punkVal));
    ASSERT_EQ(Call(list.pdispVal, u"_NewEnum", kGet, {}, &enumerator), S_OK);
    ASSERT_EQ(enumerator.vt, VT_UNKNOWN);
    EXPECT_TRUE(CComQIPtr<IEnumVARIANT>(enumerator.punkVal));
}

TEST_F(DispatchTest, TheDispatchIdsAreThoseTheHeaderGives)
{
    CComQIPtr<IDispatch> registry(Registry());
    auto list = List();
    ASSERT_TRUE(registry && list);
    CComPtr<IDataItemComponentInformation> information;
    list->get_Item(1, &information);
    const struct {
        IDispatch* object;
        const char16_t* name;
        DISPID id;
    } members[] = {
        {registry, u"CreateComponentList", 1},
        {list, u"Count", 1},
        {list, u"Item", DISPID_VALUE},
        {list, u"_NewEnum", DISPID_NEWENUM},
        {information, u"Name", 1},
        {information, u"Version", 2},
        {information, u"CreateInstance", 3},
    };
    for (const auto& member : members) {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR names[] = {const_cast<LPOLESTR>(member.name)};
        EXPECT_EQ(member.object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
        EXPECT_EQ(id, member.id) << platform::wide_to_utf8(member.name);
    }
}

}  // namespace
