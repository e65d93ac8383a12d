#include <gtest/gtest.h>

#include "support/item_test.h"
#include "support/scripted_storage.h"
#include "support/run_kxtool.h"

namespace {

using namespace test_support;
using phone::InfoState;

InfoState::RatBands Bands(DWORD technologies, DWORD gsm, DWORD wcdma)
{
    InfoState::RatBands bands;
    bands.technologies = technologies;
    bands.bands[0] = gsm;
    bands.bands[1] = wcdma;
    return bands;
}

class VariantCertificate : public ItemTest {
protected:
    CComPtr<IDataItemComponent> Item(const std::string& name = "VariantCertificateVerifier", const std::string& version = "1.0")
    {
        return CreateItem(CLSID_VariantCertificate, name, version);
    }

    void ConnectWithBands(std::vector<InfoState::RatBands> bands)
    {
        ConnectPhoneWithInfo([&](InfoState& info) { info.ratBands = std::move(bands); });
    }

    static std::string Stored(const std::string& inner)
    {
        return inner.empty() ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SettingsData><VariantCertificateVerifier "
                               "Version=\"1.0\"/></SettingsData>\r\n"
                             : Document("VariantCertificateVerifier", inner);
    }
};

TEST_F(VariantCertificate, EachSupportedBandIsAnElementInTheTablesOrder)
{
    const std::pair<std::vector<InfoState::RatBands>, std::string> cases[] = {
        {{Bands(0x3, 0xF, 0x93)},
         "<SupportedBands><Gsm850/><Gsm900/><Gsm1800/><Gsm1900/><WcdmaFddBand1/><WcdmaFddBand2/><WcdmaFddBand5/>"
         "<WcdmaFddBand8/></SupportedBands>"},
        {{Bands(0x0, 0xF, 0x93)}, ""},                               // no technology: no bands
        {{Bands(0x1, 0xF0, 0x0)}, "<SupportedBands/>"},              // GSM bits above 0x8 only
        {{Bands(0x2, 0xF, 0x80000001)}, "<SupportedBands><WcdmaFddBand1/><WcdmaFddBand32/></SupportedBands>"},
        {{Bands(0x1, 0x6, 0xFFFFFFFF)}, "<SupportedBands><Gsm900/><Gsm1800/></SupportedBands>"},
        {{Bands(0x3, 0x0, 0x0)}, ""},
        {{Bands(0x3, 0x1, 0x0), Bands(0x3, 0xF, 0xF)}, "<SupportedBands><Gsm850/></SupportedBands>"},  // the first block only
    };
    for (const auto& [bands, inner] : cases) {
        ConnectWithBands(bands);
        auto storage = MemoryStorage();
        ASSERT_EQ(Backup(Item(), storage), S_OK) << inner << ": " << TakeErrorDescription();
        EXPECT_EQ(StreamText(storage, "Item"), Stored(inner));
    }
    EXPECT_TRUE(Traced("CVariantCertificate::BackupDataItem"));
    EXPECT_TRUE(Traced("CConnectionClientImpl<class CVariantCertificate>::InitDefaultStream"));
}

TEST_F(VariantCertificate, TheBandReadGoesOutAsItsFrame)
{
    ASSERT_EQ(Backup(Item(), MemoryStorage()), S_OK);
    const std::vector<std::string> frames = Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].substr(0, 2), "> ");
    // To the Info server, message 0x2E, a filler of 16 bits.
    const std::string request = frames[0].substr(2);
    EXPECT_EQ(request.substr(0, 11), "00 00 10 1B");
    EXPECT_EQ(request.substr(12, 5), "00 06");
    EXPECT_EQ(request.substr(27), "2E 00 00") << request;
}

TEST_F(VariantCertificate, AFailureStatusOrAnAnswerWithoutBandsIsAnUnreadDocument)
{
    ConnectPhoneWithInfo([](InfoState& info) { info.statuses.ratBands = phone::info_status::kNotSupported; });
    auto storage = MemoryStorage();
    EXPECT_EQ(Backup(Item(), storage), hr(0x841F000F));
    EXPECT_EQ(TakeErrorDescription(), "Data item error: VariantCertificateVerifier 1.0: CVariantCertificate::BackupDataItem: "
                                      "the XML document cannot be read (0x841F3700)");
    EXPECT_TRUE(ElementNames(storage).empty());

    ConnectWithBands({});
    EXPECT_EQ(Backup(Item(), storage), hr(0x841F000F));
    EXPECT_NE(TakeErrorDescription().find("(0x84030001)"), std::string::npos);  // the message API's empty list
    EXPECT_TRUE(ElementNames(storage).empty());

    host::HostOptions options;  // no phone connection
    options.log = log;
    access = host::BuildSubsystemAccess(options);
    EXPECT_EQ(Backup(Item(), storage), hr(0x841F000F));
    EXPECT_NE(TakeErrorDescription().find("(0x80004001)"), std::string::npos);
}

TEST_F(VariantCertificate, ThePairIsCheckedFirstAndStorageFailuresPassOn)
{
    UseVersionService(nullptr);
    EXPECT_EQ(Backup(Item("VariantCertificateVerifier", "1.1"), MemoryStorage()), hr(0x841F0005));
    EXPECT_EQ(TakeErrorDescription(),
              "Data item error: CVariantCertificateVerifier does not serve the data item VariantCertificateVerifier 1.1");
    EXPECT_EQ(Backup(Item("VariantCertificate"), MemoryStorage()), hr(0x841F0005));

    ConnectPhone(phone::Profile::Demo());
    auto scripted = ScriptedStorage::Create();
    scripted->createResult = STG_E_ACCESSDENIED;
    EXPECT_EQ(Backup(Item(), scripted), STG_E_ACCESSDENIED);
    scripted->createResult = S_OK;
    scripted->writeResult = STG_E_MEDIUMFULL;
    EXPECT_EQ(Backup(Item(), scripted), hr(0x841F000C));
    EXPECT_EQ(TakeErrorDescription().rfind("Data item error: VariantCertificateVerifier 1.0: CVariantCertificate::BackupDataItem: "
                                           "the XML document cannot be saved into the stream (0x",
                                           0),
              0u);
    EXPECT_EQ(ElementNames(scripted), std::vector<std::string>{"Item"});
    EXPECT_EQ(scripted->createModes, (std::vector<DWORD>{0x1011, 0x1011}));
}

TEST_F(VariantCertificate, RestoreAcceptsAnythingAndSendsNothing)
{
    UseVersionService(nullptr);  // no phone: anything sent would fail
    auto storage = MemoryStorage();
    EXPECT_EQ(Restore(Item("Other", "0.0"), storage), S_OK);
    EXPECT_TRUE(ElementNames(storage).empty());
    EXPECT_TRUE(Traced("CVariantCertificate::RestoreDataItem"));
}

}  // namespace
