#include <gtest/gtest.h>

#include "support/test_item.h"
#include "platform/atlmodule.h"

KX_DEFINE_GUID(CLSID_NotInMap, "0E7C4F2A-5B1D-4C83-9A6E-2D8F1B3C5AFF");

// The object map of this test program, as the module declares its own.
const platform::atl::ObjectMap objectMap = {
    OBJECT_ENTRY(CLSID_TestItem, CTestItem),
};

namespace {

// The module's entry points as the kit gives them.
HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    return platform::atl::ThisModule().GetClassObject(rclsid, riid, ppv);
}
HRESULT DllCanUnloadNow() { return platform::atl::ThisModule().DllCanUnloadNow(); }

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(DllCanUnloadNow(), S_OK) << "an earlier test left an object alive"; }
};

TEST_F(ModuleTest, CreatesTheItemsOfItsObjectMap)
{
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(DllGetClassObject(CLSID_TestItem, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    CComPtr<IDataItemComponent> item;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDataItemComponent, reinterpret_cast<void**>(&item)), S_OK);
    EXPECT_EQ(item->put_Name(CComBSTR(u"T9Dictionary")), S_OK);
    CComBSTR name;
    EXPECT_EQ(item->get_Name(&name), S_OK);
    EXPECT_EQ(name.view(), u"T9Dictionary");

    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(DllGetClassObject(CLSID_NotInMap, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(none, nullptr);
}

TEST_F(ModuleTest, CanUnloadOnlyWithoutLiveObjects)
{
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(DllGetClassObject(CLSID_TestItem, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);  // the host holds the class object
    CComPtr<IDataItemComponent> item;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDataItemComponent, reinterpret_cast<void**>(&item)), S_OK);
    factory.Release();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);  // a live item
    item.Release();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    auto direct = CTestItem::Create();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    direct.Release();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

}  // namespace
