#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/product_configuration.h"
#include "support/test_support.h"
#include "support/radio_items.h"

namespace radio_items {
namespace {

using phone::PanelSection;

class ColorSchemes : public ItemsTest {
protected:
    CComPtr<IDataItemComponent> Item(const std::string& name = "ColorSchemes", const std::string& version = "1.0")
    {
        return CreateItem(CLSID_ColorSchemes, name, version);
    }
    BYTE Current() const { return PhoneState().Section<PanelSection>().state.current; }
    void ConnectWithCurrent(BYTE current)
    {
        ConnectDemoWith<phone::PanelServer>([&](PanelSection& panel) { panel.state.current = current; });
    }
    // A product configuration of these schemes (index, colour) instead of the demo's.
    void UseSchemes(const std::vector<std::pair<std::string, std::string>>& schemes)
    {
        std::string text = "<ProductConfiguration><ProductData><DataItems><ColorSchemes><Configuration>";
        for (const auto& [index, rgb] : schemes)
            text += "<Scheme><Index>" + index + "</Index><RGB>" + rgb + "</RGB></Scheme>";
        text += "</Configuration></ColorSchemes></DataItems></ProductData></ProductConfiguration>";
        const std::filesystem::path path = m_folder.path() / "configuration.xml";
        std::ofstream(path) << text;
        CComPtr<IConfigurationSet> configuration;
        ASSERT_EQ(host::LoadProductConfiguration(path.string(), &configuration), S_OK);
        UseConfiguration(configuration);
    }

private:
    test_support::TempFolder m_folder;
};

std::string Stored(const std::string& colour) { return Envelope("ColorSchemes", "1.0", colour + "\n"); }

TEST_F(ColorSchemes, BackupStoresTheColourOfTheCurrentScheme)
{
    EXPECT_EQ(BackupDocument(Item()), Stored("0,140,190"));  // the demo's scheme 3
    ConnectWithCurrent(5);
    EXPECT_EQ(BackupDocument(Item()), Stored("225,120,170"));
    // Another row is served too, under its own name and version.
    EXPECT_EQ(BackupDocument(Item("Colours", "2.0")), Envelope("Colours", "2.0", "225,120,170\n"));
    EXPECT_TRUE(Traced("CColorSchemes::BackupDataItem"));
}

TEST_F(ColorSchemes, ARestoreSelectsTheSchemeOfTheStoredColour)
{
    const std::optional<std::string> stored = BackupDocument(Item());
    ASSERT_TRUE(stored);
    ConnectPhone(phone::MakeBlankProfile());
    ASSERT_EQ(Current(), 0);
    ASSERT_EQ(RestoreDocument(Item(), *stored), S_OK) << TakeErrorDescription();
    EXPECT_EQ(Current(), 3);
    EXPECT_EQ(BackupDocument(Item()), stored);
    EXPECT_TRUE(Traced("CColorSchemes::RestoreDataItem"));
}

TEST_F(ColorSchemes, ARestoreSelectsTheConfiguredSchemeNearestToTheStoredColour)
{
    const std::pair<std::string, BYTE> cases[] = {
        {"10, 130, 200", 3},   // blanks after the commas read the same
        {"250,100,50", 1},
        {"240,130,160", 5},
        {"", 4},               // an empty line of an old backup: the nearest to black
        {"junk", 4},
        {"60,60,60,9", 4},
    };
    for (const auto& [colour, index] : cases) {
        ConnectPhone(phone::MakeBlankProfile());
        ASSERT_EQ(RestoreDocument(Item(), Stored(colour)), S_OK) << colour << ": " << TakeErrorDescription();
        EXPECT_EQ(Current(), index) << colour;
    }
}

// Of equal distances the last scheme in configuration order wins, with the index of the first
// scheme of that colour; the lowest 8 bits of the index are sent.
TEST_F(ColorSchemes, TiesGoToTheLastAndTheIndexToItsFirstScheme)
{
    UseSchemes({{"1", "10,0,0"}, {"2", "0,10,0"}, {"300", "0,0,10"}, {"4", "0,10,0"}});
    for (const auto& [colour, index] : {std::pair<std::string, BYTE>{"0,0,0", 2}, {"0,10,0", 2}, {"10,0,0", 1}}) {
        ConnectPhone(phone::MakeBlankProfile());
        ASSERT_EQ(RestoreDocument(Item(), Stored(colour)), S_OK) << colour << ": " << TakeErrorDescription();
        EXPECT_EQ(Current(), index) << colour;
    }
    // Index 300 is sent as 44, which this phone has no scheme of: it answers a failure status.
    ConnectPhone(phone::MakeBlankProfile());
    EXPECT_EQ(RestoreDocument(Item(), Stored("0,0,9")), hr(0x841F3401));
    EXPECT_NE(TakeErrorDescription().find("00,9b,00,2c Response"), std::string::npos);
    EXPECT_EQ(Current(), 0);
}

// Only the colour travels: a product that numbers its schemes differently gets its own index.
TEST_F(ColorSchemes, AnotherProductGetsItsOwnIndexOfTheColour)
{
    const std::optional<std::string> stored = BackupDocument(Item());  // 0,140,190
    UseSchemes({{"0", "0,0,0"}, {"1", "255,255,255"}, {"2", "0,139,191"}});
    ConnectPhone(phone::MakeBlankProfile());
    ASSERT_EQ(RestoreDocument(Item(), *stored), S_OK) << TakeErrorDescription();
    EXPECT_EQ(Current(), 2);
}

// An empty line would restore as black, a colour the phone never had: such a backup fails.
TEST_F(ColorSchemes, ABackupWithoutTheCurrentColourFailsInsteadOfStoringAnEmptyLine)
{
    UseSchemes({{"0", "1,2,3"}});
    auto storage = MemoryStorage();
    EXPECT_EQ(Backup(Item(), storage), hr(0x840E0702));  // no colour of scheme 3
    EXPECT_TRUE(ElementNames(storage).empty());

    UseSchemes({});
    ConnectPhone(phone::MakeBlankProfile());
    EXPECT_EQ(RestoreDocument(Item(), Stored("1,2,3")), hr(0x841F3403));
    EXPECT_EQ(TakeErrorDescription(), "Data item error: The product configuration lists no colour schemes to choose from");
    EXPECT_EQ(Current(), 0);
}

TEST_F(ColorSchemes, AFailureStatusIsReportedWithTheExchange)
{
    Server<phone::PanelServer>().ForceStatus(phone::PanelServer::kCurrent, 2);
    EXPECT_EQ(Backup(Item(), MemoryStorage()), hr(0x841F3401));
    const std::string text = TakeErrorDescription();
    EXPECT_EQ(text.rfind("Data item error: Panel server answered with a failure status. Request: 00,00,10,0e,00,06,00,00,00,95,00,00 "
                         "Response: ",
                         0),
              0u)
        << text;

    ConnectPhoneWithInfo([](phone::InfoState& info) { info.statuses.productInfo = phone::info_status::kFail; });
    EXPECT_EQ(Backup(Item(), MemoryStorage()), hr(0x841F3401));
    EXPECT_NE(TakeErrorDescription().find("Product information server answered with a failure status."), std::string::npos);
    EXPECT_EQ(RestoreDocument(Item(), Stored("0,140,190")), hr(0x841F3401));
    EXPECT_EQ(Current(), 3);

    ConnectPhone(phone::Profile::Demo());
    EXPECT_EQ(Restore(Item(), MemoryStorage()), STG_E_FILENOTFOUND);
    EXPECT_EQ(RestoreDocument(Item(), Envelope("Colours", "1.0", "1,2,3\n")), hr(0x841E8004));  // no element of the row
}

}  // namespace
}  // namespace radio_items
