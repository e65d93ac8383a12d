#include <gtest/gtest.h>

#include "support/radio_items.h"

namespace radio_items {
namespace {

using phone::MonSection;

class AutoSMS : public ItemsTest {
protected:
    AutoSMS() : ItemsTest(phone::MakeBlankProfile()) {}
    CComPtr<IDataItemComponent> Item(const std::string& name = "AutoSMS", const std::string& version = "1.0")
    {
        return CreateItem(CLSID_AutoSMS, name, version);
    }
    bool On() const { return PhoneState().Section<MonSection>().state.autoSmsOn; }
};

std::string Switch(const std::string& word, const std::string& version = "1.0")
{
    return Document("AutoSMS", "<Switch>" + word + "</Switch>", version);
}

TEST_F(AutoSMS, RestoreSwitchesTheAutomaticSmsInAnyLetterCase)
{
    for (const auto& [word, on] : {std::pair{"On", true}, {"off", false}, {"ON", true}, {"Off", false}, {"on", true}}) {
        ASSERT_EQ(RestoreDocument(Item(), Switch(word)), S_OK) << word;
        EXPECT_EQ(On(), on) << word;
    }
    // Another version's element is not this item's own document: the switch stays.
    EXPECT_EQ(RestoreDocument(Item(), Switch("off", "2.0")), hr(0x841F0008));
    EXPECT_TRUE(On());
    EXPECT_TRUE(Traced("CAutoSMS::RestoreDataItem"));
}

// Restore-only: a backup writes nothing, and restoring it fails where its stream is opened.
TEST_F(AutoSMS, BackupWritesNothingAndItsRestoreFailsAtTheMissingStream)
{
    for (const auto& [name, version] : {std::pair{"AutoSMS", "1.0"}, std::pair{"Other", "9"}}) {
        auto storage = MemoryStorage();
        EXPECT_EQ(Backup(Item(name, version), storage), S_OK);
        EXPECT_TRUE(ElementNames(storage).empty());
    }
    EXPECT_TRUE(Traced("CAutoSMS::BackupDataItem"));
    auto storage = MemoryStorage();
    ASSERT_EQ(Backup(Item(), storage), S_OK);
    EXPECT_EQ(Restore(Item(), storage), STG_E_FILENOTFOUND);
    EXPECT_EQ(Sent(), 0u);
}

TEST_F(AutoSMS, ItsErrorsCarryTheirCodesAndInserts)
{
    for (const std::string word : {"1", "true", "", " on"}) {
        EXPECT_EQ(RestoreDocument(Item(), Switch(word)), hr(0x841F0009)) << word;
        EXPECT_EQ(TakeErrorDescription(), "Data item error: Monitor server: an argument or value that cannot be used");
    }
    EXPECT_EQ(Sent(), 0u);
    EXPECT_EQ(RestoreDocument(Item("AutoSMS", "1.1"), Switch("on")), hr(0x841F0005));
    EXPECT_EQ(TakeErrorDescription(), "Data item error: AutoSMS does not serve the data item AutoSMS 1.1");
    EXPECT_EQ(RestoreDocument(Item(), "<x"), hr(0x841F000D));
    EXPECT_EQ(RestoreDocument(Item(), Document("AutoSMS", "")), hr(0x841E8004));
    EXPECT_EQ(Sent(), 0u);

    Server<phone::MonServer>().ForceStatus(phone::MonServer::kAutoSms, 4);
    EXPECT_EQ(RestoreDocument(Item(), Switch("on")), hr(0x841F3C10));
    EXPECT_EQ(TakeErrorDescription().rfind("Data item error: Monitor server answered the automatic SMS switch with a failure status. "
                                           "Request: 00,00,10,38,00,06,00,00,00,2b,00,00 Response: ",
                                           0),
              0u);
    EXPECT_FALSE(On());
}

}  // namespace
}  // namespace radio_items
