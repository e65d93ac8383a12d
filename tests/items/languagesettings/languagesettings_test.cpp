// The LanguageSettings item: the settings the product configuration lists, read from and
// written to the phone's settings server.
#include <gtest/gtest.h>

#include "support/config_support.h"
#include "phone/servers/garbage.h"
#include "support/item_test.h"

namespace {

using namespace test_support;
using Bytes = std::vector<BYTE>;

std::string Setting(const std::string& name, const std::string& type, const std::string& id, const std::string& data)
{
    return "<Setting><Name>" + name + "</Name><Type>" + type + "</Type><Id>" + id + "</Id><Data>" + data + "</Data></Setting>";
}

const std::string kDemoDocument = Document("LanguageSettings", Setting("PhoneLanguage", "UInt8", "0x40", "0x01,") +
                                                                   Setting("WritingLanguage", "UInt8", "41", "0x02,") +
                                                                   Setting("PredictiveTextLanguages", "Bytes", "0x4A", "0x1f,0x02,0x07,"));

class LanguageSettings : public ItemTest {
protected:
    CComPtr<IDataItemComponent> Item(const std::string& version = "1.0")
    {
        return CreateItem(CLSID_LanguageSettings, "LanguageSettings", version);
    }
    phone::GarbageServer& Server()
    {
        return dynamic_cast<phone::GarbageServer&>(*router->FindServer(phone::GarbageServer::kResource));
    }
    // Items created from now on read the settings `settings` (Setting elements).
    void Configure(const std::string& settings)
    {
        UseConfiguration(hostconfig::LoadConfiguration(
            folder, hostconfig::ConfigurationXml("<LanguageSettings><Configuration>" + settings + "</Configuration></LanguageSettings>")));
    }

    hostconfig::TempFolder folder;
};

TEST_F(LanguageSettings, ABackupRestoredIntoABlankPhoneGivesTheSameDocument)
{
    const std::optional<std::string> stored = BackupDocument(Item());
    ASSERT_EQ(stored, kDemoDocument);
    EXPECT_TRUE(Traced("CLanguageSettings::BackupDataItem"));

    ConnectPhone(phone::MakeBlankProfile());
    EXPECT_EQ(Server().Setting(0x4A), (Bytes{0, 0, 0}));
    ASSERT_EQ(RestoreDocument(Item(), *stored), S_OK) << TakeErrorDescription();
    EXPECT_TRUE(Traced("CLanguageSettings::RestoreDataItem"));
    EXPECT_EQ(BackupDocument(Item()), stored);
    EXPECT_EQ(Server().Setting(0x40), (Bytes{0x01}));
    EXPECT_EQ(Server().Setting(0x41), (Bytes{0x02}));
    EXPECT_EQ(Server().Setting(0x4A), (Bytes{0x1F, 0x02, 0x07}));
}

TEST_F(LanguageSettings, TheIdTextIsReadDigitByDigit)
{
    const std::pair<const char*, BYTE> ids[] = {{"0x1A", 26}, {"1a", 26}, {"1A", 26}, {"1G", 16}, {"0X1A", 26}, {"123", 0x23}};
    for (const auto& [id, setting] : ids) {
        Server().SetSetting(setting, {0xAB});
        Configure(std::string("<Setting name=\"S\" type=\"T\" id=\"") + id + "\"/>");
        EXPECT_EQ(BackupDocument(Item()), Document("LanguageSettings", Setting("S", "T", id, "0xab,"))) << id;
    }
    Configure("");
    EXPECT_EQ(BackupDocument(Item()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SettingsData><LanguageSettings Version=\"1.0\"/></SettingsData>\r\n");
}

TEST_F(LanguageSettings, AValueIsOneByteForEachGroupOfFiveCharacters)
{
    const std::pair<std::string, Bytes> values[] = {
        {"0x1f,0x02,0x07,", {0x1F, 0x02, 0x07}},
        {"0xff,", {0xFF}},
    };
    for (const auto& [data, bytes] : values) {
        ASSERT_EQ(RestoreDocument(Item(), Document("LanguageSettings", Setting("N", "T", "0x4A", data))), S_OK) << data;
        EXPECT_EQ(Server().Setting(0x4A), bytes) << data;
    }
    // A value not of that form is damage: refused, naming the setting, before anything is written.
    for (const std::string data : {"0x1f,0x02,0x07", "0x1f,0xg2,", "0x1f;", "1f,02,"}) {
        EXPECT_EQ(RestoreDocument(Item(), Document("LanguageSettings", Setting("N", "T", "0x4A", data))), hr(0x841F0018)) << data;
        EXPECT_EQ(TakeErrorDescription(),
                  "Data item error: LanguageSettings 1.0: the stored Setting N Data \"" + data + "\" does not fit its field; nothing was restored");
        EXPECT_EQ(Server().Setting(0x4A), (Bytes{0xFF})) << data;
    }
    // The children count by position, the version as a number.
    ASSERT_EQ(RestoreDocument(Item(), Document("LanguageSettings", "<Setting><A>x</A><B>y</B><C>0x41</C><D>0x09,</D></Setting>", "1")), S_OK);
    EXPECT_EQ(Server().Setting(0x41), (Bytes{0x09}));
    // Another version's element, or none of this item's, is not its own document: refused.
    EXPECT_EQ(RestoreDocument(Item(), Document("LanguageSettings", Setting("N", "T", "0x41", "0x07,"), "1.1")), hr(0x841F0008));
    EXPECT_EQ(RestoreDocument(Item(), "<?xml version=\"1.0\"?><SettingsData/>"), hr(0x841F0008));
    EXPECT_EQ(Server().Setting(0x41), (Bytes{0x09}));
}

// A stored Setting that cannot be read refuses the whole document before anything is written.
TEST_F(LanguageSettings, AnUnreadableSettingRefusesTheDocumentBeforeAnyWrite)
{
    const std::string good = Setting("N", "T", "0x40", "0x05,");
    for (const std::string& bad : {Setting("N", "T", "0x41", ""), std::string("<Setting><Name>N</Name><Type>T</Type><Id>0x41</Id></Setting>")}) {
        EXPECT_EQ(RestoreDocument(Item(), Document("LanguageSettings", good + bad)), hr(0x841F3600)) << bad;
        EXPECT_EQ(TakeErrorDescription(),
                  "Data item error: A language setting cannot be read: the phone refused it, or a stored Setting lacks its name, type, id or value");
        EXPECT_EQ(Server().Setting(0x40), (Bytes{0x01}));
    }
    EXPECT_EQ(RestoreDocument(Item(), "not XML"), hr(0x841F000D));
    EXPECT_EQ(Restore(Item(), MemoryStorage()), STG_E_FILENOTFOUND);
}

TEST_F(LanguageSettings, APhoneThatRefusesFailsTheItem)
{
    // A setting the phone does not hold: its read status fails the backup.
    Configure("<Setting name=\"Missing\" type=\"T\" id=\"0xEE\"/>");
    auto storage = MemoryStorage();
    EXPECT_EQ(Backup(Item(), storage), hr(0x841F0007));
    EXPECT_EQ(TakeErrorDescription(),
              "Data item error: The phone service failed: CMsgSett::ReadValue;STATUS=0x1.|VornGeneralUiSettingGetFromPhone;VORN=0x80041009|");
    EXPECT_FALSE(StreamText(storage, "Item"));

    // A write the phone refuses is a failure, not a success.
    Server().ForceStatus(phone::GarbageServer::kSetRequest, 0x05);
    EXPECT_EQ(RestoreDocument(Item(), kDemoDocument), hr(0x841F3601));
    EXPECT_EQ(TakeErrorDescription(), "Data item error: The phone refused the language setting PhoneLanguage (id 0x40) with status 5");

    router->InjectFault(phone::Fault::Silence().ForResource(0x7A));
    Server().ForceStatus(phone::GarbageServer::kSetRequest, std::nullopt);
    EXPECT_EQ(RestoreDocument(Item(), kDemoDocument), hr(0x841F0007));
    const std::string trail = TakeErrorDescription();
    EXPECT_TRUE(trail.ends_with("CMsgSett::WriteValue;TRAV=0x8400940B|VornGeneralUiSettingSetToPhone;VORN=0x80041009|")) << trail;
}

TEST_F(LanguageSettings, OnlyItsPairIsServed)
{
    EXPECT_EQ(Backup(Item("1.1"), MemoryStorage()), hr(0x841F0005));
    EXPECT_EQ(TakeErrorDescription(), "Data item error: CLanguageSettings does not serve the data item LanguageSettings 1.1");
    EXPECT_EQ(RestoreDocument(Item("2.0"), kDemoDocument), hr(0x841F0005));
}

}  // namespace
