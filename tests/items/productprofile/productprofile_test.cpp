// The ProductProfile item over the host, the module and the simulated phone: both rows of
// the demo phone byte for byte, their restores into a blank phone, and the refusals, which
// leave the phone's profile as it was.
#include <gtest/gtest.h>

#include "support/info_requests.h"
#include "messages/items/productprofile.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "phone/isi.h"
#include "phone/servers/info.h"
#include "support/item_test.h"

namespace {

using test_support::Document;
using test_support::ItemTest;
using test_support::TakeErrorDescription;
namespace Errors = items::productprofile;
using Pairs = std::map<BYTE, std::vector<DWORD>>;

const std::string kDemoText = "[Product Profile #A1D7BCB0-A2C9-11d5-AE38-00B0D06A3E29]\nSETS 1\nELEMENTS 5\n\nSET 1\n1 1\n2 1\n5 3\n16 1\n32 7\n";
const std::string kDemoEnvelope = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<SettingsData><ProductProfile "
                                  "Version=\"1.0\"><![CDATA[" + kDemoText + "]]></ProductProfile></SettingsData>\r\n";

std::string Feature(DWORD index, DWORD value)
{
    return "<Feature><Index>" + std::to_string(index) + "</Index><Value>" + std::to_string(value) + "</Value></Feature>";
}
const std::string kDemoFeatures = Document(
    "ProductProfile", Feature(1, 1) + Feature(2, 1) + Feature(5, 3) + Feature(16, 1) + Feature(32, 7), "1.1");

class ProductProfile : public ItemTest {
protected:
    CComPtr<IDataItemComponent> Item(const std::string& version) { return CreateItem(CLSID_ProductProfile, "ProductProfile", version); }
    phone::InfoState& Info() { return dynamic_cast<phone::InfoServer&>(*router->FindServer(phone::InfoServer::kResource)).State(); }
    // The message ids of the requests to the Info server since the phone was connected.
    std::vector<std::string> InfoRequests() const { return productprofile_test::InfoRequests(Frames(), false); }
    bool Logged(const std::string& text) const
    {
        for (const host::LoggedRecord& record : log->Records())
            if (record.text.find(text) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(ProductProfile, TheTextRowOfTheDemoPhoneAndItsRestoreIntoABlankPhone)
{
    const Pairs demo = Info().profile;
    const std::optional<std::string> stored = BackupDocument(Item("1.0"));
    ASSERT_EQ(stored, kDemoEnvelope);
    EXPECT_TRUE(Traced("CProductProfile::BackupDataItem"));
    EXPECT_EQ(Info().profile, demo);  // a backup writes nothing to the phone
    EXPECT_EQ(InfoRequests(), (std::vector<std::string>{"F0", "F0", "29"}));

    ConnectPhone(phone::MakeBlankProfile());
    ASSERT_EQ(RestoreDocument(Item("1.0"), *stored), S_OK) << TakeErrorDescription();
    EXPECT_TRUE(Traced("CProductProfile::RestoreDataItem"));
    EXPECT_EQ(Info().profile, demo);
    EXPECT_EQ(BackupDocument(Item("1.0")), stored);
}

TEST_F(ProductProfile, TheFeatureRowOfTheDemoPhoneAndItsRestoreIntoABlankPhone)
{
    const Pairs demo = Info().profile;
    const std::optional<std::string> stored = BackupDocument(Item("1.1"));
    ASSERT_EQ(stored, kDemoFeatures);
    EXPECT_EQ(Info().profile, demo);
    EXPECT_EQ(InfoRequests(), (std::vector<std::string>{"29"}));  // no version query first

    ConnectPhone(phone::MakeBlankProfile());
    ASSERT_EQ(RestoreDocument(Item("1.1"), *stored), S_OK) << TakeErrorDescription();
    EXPECT_EQ(InfoRequests(), (std::vector<std::string>{"0F", "2B"}));  // the customer defaults, then the features
    EXPECT_EQ(Info().profile, demo);
    EXPECT_EQ(BackupDocument(Item("1.1")), stored);
}

TEST_F(ProductProfile, AnyOtherPairIsNotServed)
{
    for (const char* version : {"1.2", "1", "", "1.0 "}) {
        const CComPtr<IDataItemComponent> item = Item(version);
        const CComPtr<IStorage> storage = test_support::MemoryStorage();
        EXPECT_EQ(Backup(item, storage), DataItemError::NameVersionNotServed) << version;
        EXPECT_EQ(Restore(item, storage), DataItemError::NameVersionNotServed) << version;
    }
    EXPECT_NE(TakeErrorDescription().find("CProductProfile does not serve the data item ProductProfile 1.0 "), std::string::npos);
    EXPECT_TRUE(InfoRequests().empty());
}

TEST_F(ProductProfile, ATextBackupThatCannotReadTheProfileStoresNothingAndFails)
{
    // An Info server that tells no ISI version: the form of its profile is not known.
    phone::Profile older = phone::Profile::Demo();
    older.Section<phone::InfoSection>().version = {0, 9};
    ConnectPhone(older);
    const Pairs before = Info().profile;
    const CComPtr<IStorage> storage = test_support::MemoryStorage();
    EXPECT_EQ(Backup(Item("1.0"), storage), Errors::PhoneRefused);
    EXPECT_TRUE(Logged("the Info server tells no ISI version"));
    // The item stream is closed with what was written: no profile.
    EXPECT_EQ(test_support::StreamText(storage, "Item").value_or("").find("SETS"), std::string::npos);
    EXPECT_EQ(Info().profile, before);
    for (const std::string& id : InfoRequests())
        EXPECT_TRUE(id == "F0") << id;

    // A phone that refuses the read.
    ConnectPhoneWithInfo([](phone::InfoState& info) { info.statuses.profileRead = 5; });
    EXPECT_EQ(Backup(Item("1.0"), test_support::MemoryStorage()), Errors::PhoneRefused);
    EXPECT_EQ(Backup(Item("1.1"), test_support::MemoryStorage()), Errors::PhoneRefused);
    // A link that is gone: the communication layer's code.
    router->InjectFault(phone::Fault::Silence());
    EXPECT_EQ(Backup(Item("1.0"), test_support::MemoryStorage()), static_cast<HRESULT>(0x80041009));
}

TEST_F(ProductProfile, ATextRestoreOfABrokenTextChangesNothing)
{
    const Pairs before = Info().profile;
    EXPECT_EQ(Restore(Item("1.0"), test_support::MemoryStorage()), Errors::NoStream);
    const std::string broken = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<SettingsData><ProductProfile "
                               "Version=\"1.0\"><![CDATA[SETS 1\nELEMENTS 2\nSET 1\n1 9\n]]></ProductProfile></SettingsData>\r\n";
    EXPECT_EQ(RestoreDocument(Item("1.0"), broken), Errors::TextOrStream);
    EXPECT_TRUE(Logged("element(s) missing in SET 1 only 1 element(s) defiend (2 expected)"));
    EXPECT_EQ(Info().profile, before);
    // A text whose customer has no defaults: the phone's status.
    const std::string customer = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<SettingsData><ProductProfile "
                                 "Version=\"1.0\"><![CDATA[LOAD_CUSTOMER_ID 9\nSETS 1\nELEMENTS 1\nSET 1\n1 9\n]]></ProductProfile></SettingsData>\r\n";
    EXPECT_EQ(RestoreDocument(Item("1.0"), customer), Errors::PhoneRefused);
    EXPECT_EQ(Info().profile, before);
}

TEST_F(ProductProfile, TheFeatureDocumentsEdges)
{
    // No data block: an empty item element.
    ConnectPhoneWithInfo([](phone::InfoState& info) { info.profile.clear(); });
    EXPECT_EQ(BackupDocument(Item("1.1")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SettingsData><ProductProfile Version=\"1.1\"/></SettingsData>\r\n");

    // The element 0x0001FFFF, both halves unsigned, and back.
    ConnectPhoneWithInfo([](phone::InfoState& info) { info.profile = {{1, {0x0001FFFF, 0xFFFF0000}}}; });
    const std::optional<std::string> edge = BackupDocument(Item("1.1"));
    ASSERT_EQ(edge, Document("ProductProfile", Feature(1, 65535) + Feature(65535, 0), "1.1"));
    ConnectPhone(phone::MakeBlankProfile());
    ASSERT_EQ(RestoreDocument(Item("1.1"), *edge), S_OK) << TakeErrorDescription();
    const std::vector<DWORD> restored = Info().profile.at(1);
    EXPECT_NE(std::ranges::find(restored, 0x0001FFFFu), restored.end());
    EXPECT_NE(std::ranges::find(restored, 0xFFFF0000u), restored.end());

    // No Feature: the customer defaults only. An empty Feature is skipped.
    for (const std::string& inner : {std::string(), std::string("<Feature/>"), std::string("<Feature></Feature>")}) {
        ConnectPhone(phone::MakeBlankProfile());
        ASSERT_EQ(RestoreDocument(Item("1.1"), Document("ProductProfile", inner, "1.1")), S_OK) << inner;
        EXPECT_EQ(InfoRequests(), (std::vector<std::string>{"0F"})) << inner;
        EXPECT_EQ(Info().profile.at(1), Info().customerDefaults.at(1));
    }
    // The version is compared as a number.
    ConnectPhone(phone::MakeBlankProfile());
    ASSERT_EQ(RestoreDocument(Item("1.1"), Document("ProductProfile", Feature(2, 9), "1.10")), S_OK);
    EXPECT_EQ(InfoRequests(), (std::vector<std::string>{"0F", "2B"}));
}

TEST_F(ProductProfile, AFeatureThatIsNoPairOfNumbersIsRefusedBeforeThePhoneIsAsked)
{
    const std::string features[] = {
        Feature(70000, 1), Feature(1, 65536), Feature(1, 0) + "<Feature><Index>x</Index><Value>1</Value></Feature>",
        "<Feature><Index>1</Index></Feature>", "<Feature><Value>1</Value></Feature>", "<Feature><Index>-1</Index><Value>1</Value></Feature>",
    };
    for (const std::string& inner : features) {
        ConnectPhone(phone::Profile::Demo());
        EXPECT_EQ(RestoreDocument(Item("1.1"), Document("ProductProfile", inner, "1.1")), Errors::BadData) << inner;
        EXPECT_TRUE(InfoRequests().empty()) << inner;
    }
    EXPECT_EQ(RestoreDocument(Item("1.1"), "<SettingsData><ProductProfile"), Errors::NoStream);
    EXPECT_EQ(Restore(Item("1.1"), test_support::MemoryStorage()), STG_E_FILENOTFOUND);
}

TEST_F(ProductProfile, OneBlockHoldsAtMost16314Features)
{
    std::string inner;
    for (DWORD i = 0; i < 16314; ++i)
        inner += Feature(i, i % 7);
    ConnectPhone(phone::MakeBlankProfile());
    ASSERT_EQ(RestoreDocument(Item("1.1"), Document("ProductProfile", inner, "1.1")), S_OK) << TakeErrorDescription();
    EXPECT_EQ(Info().profile.at(1).size(), 16314u);  // the defaults' features among them
    EXPECT_EQ(RestoreDocument(Item("1.1"), Document("ProductProfile", inner + Feature(1, 1), "1.1")), Errors::TooManyFeatures);
}

// Answers the data read with the blocks of two customers.
class CTwoCustomersServer final : public phone::Server {
public:
    CTwoCustomersServer() : Server({phone::InfoServer::kResource, {8, 23}, false, 0x00}) {}
    std::vector<phone::Frame> Handle(const phone::Frame& request) override
    {
        const BYTE body[] = {0x00, 0x02, 0x74, 0x00, 0x00, 0x0C, 0x01, 0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x04,
                             0x74, 0x00, 0x00, 0x0C, 0x02, 0x00, 0x00, 0x01, 0x00, 0x05, 0x00, 0x06};
        return {phone::Reply(request, 0x2A, body)};
    }
};

TEST_F(ProductProfile, OnlyTheFirstCustomersBlockIsBackedUp)
{
    auto phone = std::make_shared<phone::Phone>();
    phone->AddServer(std::make_unique<CTwoCustomersServer>());
    ConnectPhone(phone, nullptr);
    EXPECT_EQ(BackupDocument(Item("1.1")), Document("ProductProfile", Feature(3, 4), "1.1"));
    EXPECT_TRUE(Logged("Some customer IDs ignored!"));
}

}  // namespace
