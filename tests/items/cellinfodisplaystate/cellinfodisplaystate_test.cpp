#include <gtest/gtest.h>

#include "support/radio_items.h"

namespace radio_items {
namespace {

using phone::SmsSection;

class CellInfoDisplayState : public ItemsTest {
protected:
    CComPtr<IDataItemComponent> Item(const std::string& version) { return CreateItem(CLSID_CellInfoDisplayState, "CellInfoDisplayState", version); }
    std::optional<BYTE> Mcn() const { return PhoneState().Section<SmsSection>().state.mcnReception; }
    void ConnectWithMcn(std::optional<BYTE> mcn)
    {
        ConnectDemoWith<phone::SmsServer>([&](SmsSection& sms) { sms.state.mcnReception = mcn; });
    }
};

std::string Stored(const std::string& version, const std::string& word)
{
    return version == "1.0" ? Envelope("CellInfoDisplayState", "1.0", word + "\n")
                            : Document("CellInfoDisplayState", "<State>" + word + "</State>", "1.1");
}

TEST_F(CellInfoDisplayState, BackupStoresTheSwitchInTheFormOfEachVersion)
{
    for (const auto& [mcn, word] : {std::pair<BYTE, std::string>{1, "On"}, {0, "Off"}, {2, "Off"}}) {
        ConnectWithMcn(mcn);
        for (const std::string version : {"1.0", "1.1"})
            EXPECT_EQ(BackupDocument(Item(version)), Stored(version, word)) << version << " " << int(mcn);
    }
    EXPECT_TRUE(Traced("CCellInfoDisplayState::BackupDataItem"));
}

TEST_F(CellInfoDisplayState, ARestoreGivesThePhoneTheBackedUpSwitch)
{
    for (const std::string version : {"1.0", "1.1"}) {
        ConnectWithMcn(1);
        const std::optional<std::string> stored = BackupDocument(Item(version));
        ASSERT_TRUE(stored);
        ConnectPhone(phone::MakeBlankProfile());
        ASSERT_EQ(Mcn(), 0);
        ASSERT_EQ(RestoreDocument(Item(version), *stored), S_OK) << TakeErrorDescription();
        EXPECT_EQ(Mcn(), 1) << version;
        EXPECT_EQ(BackupDocument(Item(version)), stored);
    }
    EXPECT_TRUE(Traced("CCellInfoDisplayState::RestoreDataItem"));
}

TEST_F(CellInfoDisplayState, OnlyTheExactWordsOnAndOffAreTaken)
{
    for (const std::string version : {"1.0", "1.1"}) {
        ConnectWithMcn(1);
        ASSERT_EQ(RestoreDocument(Item(version), Stored(version, "Off")), S_OK);
        EXPECT_EQ(Mcn(), 0) << version;
        // Any other word is damage, not "Off": refused with the phone's switch as it was.
        for (const std::string word : {"on", "ON", "", "On "}) {
            ConnectWithMcn(1);
            EXPECT_EQ(RestoreDocument(Item(version), Stored(version, word)), hr(0x841F0018)) << word;
            EXPECT_EQ(TakeErrorDescription(), "Data item error: CellInfoDisplayState " + version + ": the stored State \"" + word +
                                                  "\" does not fit its field; nothing was restored");
            EXPECT_EQ(Mcn(), 1) << version << " '" << word << "'";
        }
    }
    // Version 1.1 takes only its own element: another version's is another document.
    ConnectWithMcn(0);
    EXPECT_EQ(RestoreDocument(Item("1.1"), Document("CellInfoDisplayState", "<State>On</State>", "9.9")), hr(0x841F0008));
    EXPECT_EQ(Mcn(), 0);
}

TEST_F(CellInfoDisplayState, AFailureStatusOrNoCellInfoSettingFailsBeforeAnythingIsStored)
{
    for (const std::string version : {"1.0", "1.1"}) {
        ConnectPhone(phone::Profile::Demo());
        Server<phone::SmsServer>().ForceStatus(phone::SmsServer::kRead, 3);
        auto storage = MemoryStorage();
        EXPECT_EQ(Backup(Item(version), storage), hr(0x841F3301));
        EXPECT_EQ(TakeErrorDescription(), "Data item error: SMS server answered the SMS settings with a failure status. "
                                          "Request: 00,00,10,02,00,06,00,00,00,1a,01,00 "
                                          "Response: 00,10,00,02,00,16,01,69,01,1b,03,03,10,08,01,00,a7,00,00,00,0f,04,01,00,14,04,00,00");
        EXPECT_TRUE(ElementNames(storage).empty());

        ConnectWithMcn(std::nullopt);
        EXPECT_EQ(Backup(Item(version), storage), hr(0x841F3302));
        EXPECT_EQ(TakeErrorDescription(), "Data item error: The phone's SMS settings hold no cell information setting");
        EXPECT_TRUE(ElementNames(storage).empty());

        ConnectPhone(phone::Profile::Demo());
        Server<phone::SmsServer>().ForceStatus(phone::SmsServer::kUpdate, 1);
        EXPECT_EQ(RestoreDocument(Item(version), Stored(version, "Off")), hr(0x841F3301));
        EXPECT_NE(TakeErrorDescription().find("Request: 00,00,10,02,00,0a,00,00,00,18,01,01,0f,04,00,00 "), std::string::npos);
        EXPECT_EQ(Mcn(), 1);
    }
}

TEST_F(CellInfoDisplayState, ItsErrorsCarryTheirCodesAndInserts)
{
    for (const std::string version : {"1.2", "1"}) {
        EXPECT_EQ(Backup(Item(version), MemoryStorage()), hr(0x841F0005));
        EXPECT_EQ(TakeErrorDescription(), "Data item error: CellInfoDisplayState does not serve the data item CellInfoDisplayState " + version);
        EXPECT_EQ(RestoreDocument(Item(version), Stored("1.1", "On")), hr(0x841F0005));
    }
    EXPECT_EQ(Sent(), 0u);

    EXPECT_EQ(Restore(Item("1.0"), MemoryStorage()), hr(0x841F000D));  // no stream
    EXPECT_EQ(Restore(Item("1.1"), StorageWith("no XML")), hr(0x841F000D));
    EXPECT_EQ(TakeErrorDescription().rfind("Data item error: CellInfoDisplayState 1.1: CCellInfoDisplayState::RestoreDataItem: ", 0), 0u);
    // A document without its State gives no word: the phone keeps its switch.
    EXPECT_EQ(Restore(Item("1.1"), StorageWith(Document("CellInfoDisplayState", "", "1.1"))), hr(0x841E8004));
    EXPECT_EQ(Sent(), 0u);
}

}  // namespace
}  // namespace radio_items
