#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/atlenum.h"
#include "installed_module.h"

namespace {

using registrytest::InstalledModuleTest;
using registrytest::ListedRowCount;
using registrytest::NameOf;
using registrytest::TakeErrorDescription;

using ComponentListTest = InstalledModuleTest;

TEST_F(ComponentListTest, MaskOneListsEveryRowInTableOrder)
{
    auto list = List(1);
    ASSERT_TRUE(list);
    LONG count = 0;
    ASSERT_EQ(list->get_Count(&count), S_OK);
    ASSERT_EQ(count, ListedRowCount());
    const std::pair<LONG, const char*> rows[] = {
        {1, "AutoSMS 1.0"},
        {6, "EmergencyNumbers 0.0"},
        {9, "EmergencyNumbers Rv10"},
        {41, "DateTimeUiSettings 2.0"},
        {51, "Contacts Rv20_FMAN"},
        {60, "FileSystemStructureVerifier Rv30"},
        {65, "CalendarItems Rv20_SRV_VER_3_6_OR_LATER"},
        {count, "BackupServer 1.0"},
    };
    for (const auto& [index, expected] : rows) {
        CComPtr<IDataItemComponentInformation> information;
        ASSERT_EQ(list->get_Item(index, &information), S_OK) << index;
        EXPECT_EQ(NameOf(information), expected) << "row " << index;
    }
}

TEST_F(ComponentListTest, AMaskWithoutBitZeroListsNothing)
{
    for (LONG mask : {0, 2, 0x7FFFFFFE, static_cast<LONG>(0x80000000)}) {
        auto list = List(mask);
        ASSERT_TRUE(list);
        LONG count = -1;
        EXPECT_EQ(list->get_Count(&count), S_OK);
        EXPECT_EQ(count, 0) << "mask " << mask;
    }
    LONG count = 0;
    List(-1)->get_Count(&count);
    EXPECT_EQ(count, ListedRowCount());
}

TEST_F(ComponentListTest, ItemIsCountedFromOneAndRefusesIndexesOutsideTheList)
{
    auto list = List();
    ASSERT_TRUE(list);
    const std::pair<LONG, HRESULT> cases[] = {
        {0, E_INVALIDARG}, {-1, E_INVALIDARG}, {ListedRowCount() + 1, E_FAIL}, {0x7FFFFFFF, E_FAIL}};
    for (const auto& [index, expected] : cases) {
        CComPtr<IDataItemComponentInformation> information;
        EXPECT_EQ(list->get_Item(index, &information), expected) << index;
        EXPECT_FALSE(information);
    }
    EXPECT_EQ(list->get_Item(1, nullptr), E_POINTER);
    EXPECT_EQ(list->get_Count(nullptr), E_POINTER);
    EXPECT_EQ(list->get__NewEnum(nullptr), E_POINTER);
}

TEST_F(ComponentListTest, TheEnumeratorWalksCopiesOfAllEntries)
{
    auto list = List();
    ASSERT_TRUE(list);
    CComPtr<IUnknown> unknown;
    ASSERT_EQ(list->get__NewEnum(&unknown), S_OK);
    CComQIPtr<IEnumVARIANT> enumerator(unknown);
    ASSERT_TRUE(enumerator);
    LONG index = 0;
    VARIANT entry;
    VariantInit(&entry);
    while (enumerator->Next(1, &entry, nullptr) == S_OK) {
        ++index;
        ASSERT_EQ(entry.vt, VT_DISPATCH);
        CComQIPtr<IDataItemComponentInformation> information(entry.pdispVal);
        CComPtr<IDataItemComponentInformation> byIndex;
        list->get_Item(index, &byIndex);
        ASSERT_TRUE(information);
        EXPECT_TRUE(byIndex.IsEqualObject(information)) << index;
        VariantClear(&entry);
    }
    const LONG rows = ListedRowCount();
    EXPECT_EQ(index, rows);

    // The whole list in one call after a reset, and a clone that starts where its original stands.
    ASSERT_EQ(enumerator->Reset(), S_OK);
    std::vector<VARIANT> all(static_cast<std::size_t>(rows) + 1);
    ULONG fetched = 0;
    EXPECT_EQ(enumerator->Next(static_cast<ULONG>(all.size()), all.data(), &fetched), S_FALSE);
    EXPECT_EQ(fetched, static_cast<ULONG>(rows));
    for (ULONG i = 0; i < fetched; ++i)
        VariantClear(&all[i]);
    ASSERT_EQ(enumerator->Reset(), S_OK);
    ASSERT_EQ(enumerator->Skip(static_cast<ULONG>(rows) - 1), S_OK);
    CComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(enumerator->Clone(&clone), S_OK);
    ASSERT_EQ(clone->Next(1, &entry, nullptr), S_OK);
    CComQIPtr<IDataItemComponentInformation> last(entry.pdispVal);
    EXPECT_EQ(NameOf(last), "BackupServer 1.0");
    VariantClear(&entry);
}

TEST_F(ComponentListTest, ANullOutPointerIsReportedWithItsName)
{
    auto registry = Registry();
    ASSERT_TRUE(registry);
    log->Clear();
    EXPECT_EQ(registry->CreateComponentList(1, nullptr), hr(0x841F0009));
    EXPECT_EQ(TakeErrorDescription(), "Data item error: ppIDataItemComponentInformations: an argument or value that cannot be used");
    const auto records = log->Records();
    EXPECT_TRUE(std::ranges::any_of(records, [](const host::LoggedRecord& r) {
        return r.level == 1 && r.text.find("ppIDataItemComponentInformations") != std::string::npos;
    }));
}

TEST_F(ComponentListTest, TheRegistryNeedsTheHostsSubsystemAccess)
{
    CComPtr<IDataItemComponentDll> registry;
    ASSERT_EQ(CoCreateInstance(CLSID_DataItemComponentDll, &registry), S_OK);
    CComPtr<IDataItemComponentInformations> list;
    EXPECT_EQ(registry->CreateComponentList(1, &list), hr(0x840E0005));
    EXPECT_FALSE(list);
    EXPECT_EQ(TakeErrorDescription(), "Framework error: The object has no subsystem access");
}

TEST_F(ComponentListTest, TheRegistryAnswersItsDualInterfaceAndNoOther)
{
    auto registry = Registry();
    ASSERT_TRUE(registry);
    for (const IID* iid : {&IID_IDataItemComponentDll, &IID_IDispatch, &IID_ISupportErrorInfo, &IID_ISetSubsystemAccess}) {
        CComPtr<IUnknown> answered;
        EXPECT_EQ(registry->QueryInterface(*iid, reinterpret_cast<void**>(&answered)), S_OK) << platform::to_string(*iid);
    }
    CComPtr<IUnknown> none;
    EXPECT_EQ(registry->QueryInterface(IID_IDataItemComponent, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
    CComQIPtr<ISupportErrorInfo> errors(registry);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IDataItemComponentDll), S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
}

// --- CreateInstance ------------------------------------------------------------------

using CreateInstanceTest = InstalledModuleTest;

TEST_F(CreateInstanceTest, EveryRowCreatesAnItemWithTheRowsNameAndVersion)
{
    auto list = List();
    ASSERT_TRUE(list);
    for (LONG index = 1, rows = ListedRowCount(); index <= rows; ++index) {
        CComPtr<IDataItemComponentInformation> information;
        ASSERT_EQ(list->get_Item(index, &information), S_OK);
        CComPtr<IDataItemComponent> item;
        ASSERT_EQ(information->CreateInstance(&item), S_OK) << NameOf(information);
        EXPECT_EQ(NameOf(item), NameOf(information));
    }
    CComPtr<IDataItemComponentInformation> first;
    list->get_Item(1, &first);
    EXPECT_EQ(first->CreateInstance(nullptr), E_POINTER);
    EXPECT_EQ(first->get_Name(nullptr), E_POINTER);
    EXPECT_EQ(first->get_Version(nullptr), E_POINTER);
}

TEST_F(CreateInstanceTest, TheDateTimeUiSettingsTwoRowCreatesTheGeneralDataAccessItem)
{
    auto list = List();
    ASSERT_TRUE(list);
    CComPtr<IDataItemComponentInformation> information;
    ASSERT_EQ(list->get_Item(41, &information), S_OK);
    log->Clear();
    CComPtr<IDataItemComponent> item;
    ASSERT_EQ(information->CreateInstance(&item), S_OK);
    EXPECT_EQ(NameOf(item), "DateTimeUiSettings 2.0");
    // The item took the information object's access: its log client reached the host's log.
    const auto records = log->Records();
    EXPECT_TRUE(std::ranges::any_of(records, [](const host::LoggedRecord& r) {
        return r.text == "Constructing object class CGeneralDataAccess";
    }));
    CComPtr<IStorage> storage;
    ASSERT_EQ(StgCreateMemoryStorage(&storage), S_OK);
    HANDLE abortEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // The item passes on the host's answer: this host has no product configuration.
    EXPECT_EQ(item->Backup(storage, CComBSTR(u"DateTimeUiSettings"), 0, abortEvent), E_NOTIMPL);
    CloseHandle(abortEvent);
}

TEST_F(CreateInstanceTest, AnInformationObjectWithoutAccessCreatesNothing)
{
    auto list = List();
    ASSERT_TRUE(list);
    CComPtr<IDataItemComponentInformation> information;
    ASSERT_EQ(list->get_Item(2, &information), S_OK);
    CComQIPtr<ISetSubsystemAccess> taker(information);
    ASSERT_TRUE(taker);
    ASSERT_EQ(taker->SetSubsystemAccess(nullptr), S_OK);
    CComPtr<IDataItemComponent> item;
    EXPECT_EQ(information->CreateInstance(&item), hr(0x840E0005));
    EXPECT_FALSE(item);
    EXPECT_EQ(TakeErrorDescription(), "Framework error: The object has no subsystem access");
}

TEST_F(CreateInstanceTest, TheCollectionAndTheInformationAnswerTheirInterfaces)
{
    auto list = List();
    ASSERT_TRUE(list);
    for (const IID* iid : {&IID_IDataItemComponentInformations, &IID_IDispatch, &IID_ISupportErrorInfo,
                           &IID_ISetSubsystemAccess}) {
        CComPtr<IUnknown> answered;
        EXPECT_EQ(list->QueryInterface(*iid, reinterpret_cast<void**>(&answered)), S_OK) << platform::to_string(*iid);
    }
    CComPtr<IDataItemComponentInformation> information;
    ASSERT_EQ(list->get_Item(1, &information), S_OK);
    for (const IID* iid : {&IID_IDataItemComponentInformation, &IID_ISupportErrorInfo, &IID_ISetSubsystemAccess}) {
        CComPtr<IUnknown> answered;
        EXPECT_EQ(information->QueryInterface(*iid, reinterpret_cast<void**>(&answered)), S_OK)
            << platform::to_string(*iid);
    }
}

}  // namespace
