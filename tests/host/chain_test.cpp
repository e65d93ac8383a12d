#include <gtest/gtest.h>

#include "support/config_support.h"
#include "host/subsystem_access.h"
#include "kxapi/phoneversion.h"

namespace {

using hostconfig::ConfigurationXml;
using hostconfig::LoadConfiguration;
using hostconfig::TempFolder;

TEST(ConfigurationChain, IdentifiersAreThoseTheItemsAskFor)
{
    EXPECT_EQ(IID_IConfigurationService, platform::make_guid("C369C21B-0A58-43F4-9E4F-B269F7ACBB24"));
    EXPECT_EQ(IID_IKxConfigurationQuery, platform::make_guid("AF9656E7-A8CE-4DF3-9719-DA0951805A91"));
    EXPECT_EQ(IID_IPhoneVersionService, platform::make_guid("903D478B-71E6-4474-97AF-BBA1B751F0D8"));
    EXPECT_EQ(KX_E_CONFIGURATION_NODE_ABSENT, static_cast<HRESULT>(0x840E0702));
    // The version selectors and FTD modes the items pass.
    EXPECT_EQ(PHONE_VERSION_MCU_SOFTWARE, 0x1);
    EXPECT_EQ(PHONE_VERSION_PPM, 0x100);
    EXPECT_EQ(PHONE_VERSION_ADSP_SOFTWARE, 0x400);
    EXPECT_EQ(PHONE_VERSION_APE_CORE, 0x2);
    EXPECT_EQ(PHONE_VERSION_APE_TEST, 0x8);
    EXPECT_EQ(FTD_MODE_OPERATOR, 2);
}

// The walk every item makes, from the subsystem access down to a query.
TEST(ConfigurationChain, TheProductApiServiceLeadsStepByStepToTheConfiguration)
{
    TempFolder folder;
    auto loaded = LoadConfiguration(
        folder, ConfigurationXml("<BackupServer><Configuration><BackupRestorePath>C:\\Backup\\</BackupRestorePath>"
                                 "</Configuration></BackupServer>"));
    ASSERT_TRUE(loaded);
    auto access = host::BuildSubsystemAccess({.configuration = loaded});

    CComPtr<IUnknown> productApi;
    ASSERT_EQ(access->GetSubsystem(&IID_IProductApiService, &productApi), S_OK);
    CComPtr<IConfigurationService> service;
    ASSERT_EQ(productApi->QueryInterface(platform::make_guid("C369C21B-0A58-43F4-9E4F-B269F7ACBB24"),
                                         reinterpret_cast<void**>(&service)),
              S_OK);
    // One object: the configuration service is the product-API service.
    CComPtr<IUnknown> identity;
    ASSERT_EQ(service.QueryInterface(&identity), S_OK);
    EXPECT_EQ(identity.p, productApi.p);
    CComPtr<IProductApiService> back;
    EXPECT_EQ(service.QueryInterface(&back), S_OK);

    CComPtr<IConfigurationSet> set;
    ASSERT_EQ(service->GetConfigurationSet(&set), S_OK);
    CComPtr<IProductConfiguration> product;
    ASSERT_EQ(set->GetProductConfiguration(&product), S_OK);
    CComPtr<ISubConfiguration> sub;
    ASSERT_EQ(product->GetSubConfiguration(&sub), S_OK);
    CComPtr<IConfigurationDetail> detail;
    ASSERT_EQ(sub->GetDetail(&detail), S_OK);
    CComBSTR source;
    ASSERT_EQ(detail->GetSource(&source), S_OK);
    EXPECT_EQ(std::filesystem::path(platform::wide_to_utf8(source.view())), folder.Path() / "product.xml");
    CComPtr<IKxConfigurationQuery> query;
    EXPECT_EQ(sub->QueryInterface(platform::make_guid("AF9656E7-A8CE-4DF3-9719-DA0951805A91"), reinterpret_cast<void**>(&query)),
              S_OK);
    CComPtr<IKxConfigurationOfProduct> configuration;
    ASSERT_EQ(product->GetConfigurationOfProduct(&configuration), S_OK);
    CComBSTR text;
    ASSERT_EQ(configuration->GetText(CComBSTR(u"/ProductConfiguration/ProductData/DataItems/BackupServer/Configuration/"
                                              u"BackupRestorePath"),
                                     &text),
              S_OK);
    EXPECT_EQ(text.view(), u"C:\\Backup\\");

    // Items fetch the product configuration anew for every backup, releasing the earlier one;
    // what they hold keeps answering after the chain above it is gone.
    product.Release();
    sub.Release();
    set.Release();
    service.Release();
    productApi.Release();
    access.Release();
    loaded.Release();
    CComPtr<IKxConfigurationNodeList> nodes;
    ASSERT_EQ(configuration->SelectNodes(CComBSTR(u"//BackupRestorePath"), &nodes), S_OK);
    LONG count = 0;
    EXPECT_EQ(nodes->GetCount(&count), S_OK);
    EXPECT_EQ(count, 1);
}

TEST(ConfigurationChain, AHostWithoutConfigurationOffersTheServiceButNoSet)
{
    auto access = host::BuildSubsystemAccess();
    CComPtr<IUnknown> productApi;
    ASSERT_EQ(access->GetSubsystem(&IID_IProductApiService, &productApi), S_OK);
    CComQIPtr<IConfigurationService> service(productApi);
    ASSERT_TRUE(service);
    CComPtr<IConfigurationSet> set;
    EXPECT_EQ(service->GetConfigurationSet(&set), E_NOTIMPL);
    EXPECT_FALSE(set);
    EXPECT_EQ(service->GetConfigurationSet(nullptr), E_POINTER);
}

// The configuration of the product is the document node: it answers as a node too, while a
// selected node is only a node.
TEST(ConfigurationChain, TheProductConfigurationIsTheDocumentNode)
{
    TempFolder folder;
    auto set = LoadConfiguration(folder, ConfigurationXml("<A><Configuration><Key>1</Key></Configuration></A>"));
    auto configuration = hostconfig::ConfigurationOfProduct(set);
    CComQIPtr<IKxConfiguration> asNode(configuration);
    ASSERT_TRUE(asNode);
    CComBSTR text;
    EXPECT_EQ(asNode->GetText(CComBSTR(u"ProductConfiguration/ProductData/DataItems/A/Configuration/Key"), &text), S_OK);
    EXPECT_EQ(text.view(), u"1");

    CComPtr<IKxConfiguration> node;
    ASSERT_EQ(configuration->SelectSingleNode(CComBSTR(u"//Configuration"), &node), S_OK);
    CComQIPtr<IKxConfigurationOfProduct> notProduct(node);
    EXPECT_FALSE(notProduct);
}

TEST(ConfigurationChain, TheDemoConfigurationLiesBesideTheProgramAndLoads)
{
    CComPtr<IConfigurationSet> set;
    std::string path = host::DemoProductConfigurationPath();
    EXPECT_EQ(std::filesystem::path(path).filename(), host::kDemoProductConfigurationFile);
    ASSERT_EQ(host::LoadProductConfiguration(path, &set), S_OK) << hostconfig::TakeErrorDescription();
    auto configuration = hostconfig::ConfigurationOfProduct(set);
    CComPtr<IKxConfiguration> dataItems;
    EXPECT_EQ(configuration->SelectSingleNode(CComBSTR(u"/ProductConfiguration/ProductData/DataItems"), &dataItems), S_OK);
    // The example item stands in a comment only.
    CComPtr<IKxConfigurationItemList> files;
    ASSERT_EQ(hostconfig::ConfigurationQuery(set)->GetItems(CComBSTR(u"ExampleItem"), &files), S_OK);
    LONG count = -1;
    files->GetCount(&count);
    EXPECT_EQ(count, 0);
}

}  // namespace
