#include <gtest/gtest.h>

#include "support/item_test.h"
#include "support/scripted_services.h"
#include "support/scripted_storage.h"

namespace {

using namespace test_support;

class FtdMode : public ItemTest {
protected:
    CComPtr<IDataItemComponent> Item(const std::string& row = "FtdMode") { return CreateItem(CLSID_FtdMode, row, "1.0"); }

    // A stream as Backup writes it, holding the mode text `mode` under the row element `row`.
    static CComPtr<IStorage> StoredMode(const std::string& mode, const std::string& row = "FtdMode")
    {
        auto storage = MemoryStorage();
        WriteStream(storage, "Item", Document(row, "<Mode>" + mode + "</Mode>"));
        return storage;
    }

    void ConnectPhoneInMode(std::int32_t mode)
    {
        phone::Profile profile = phone::Profile::Demo();
        profile.ftdMode = mode;
        ConnectPhone(profile);
    }
};

TEST_F(FtdMode, BackupWritesTheModeTextUnderTheServedRow)
{
    const std::pair<std::int32_t, std::string> modes[] = {
        {0, "<Mode>RD</Mode>"},     {1, "<Mode>Infra</Mode>"},     {2, "<Mode>Operator</Mode>"},
        {3, "<Mode>Idle</Mode>"},   {-1, "<Mode>Unknown</Mode>"},  {7, "<Mode/>"},
    };
    for (const auto& [mode, stored] : modes) {
        ConnectPhoneInMode(mode);
        for (const std::string row : {"FtdMode", "FtdModeVerifier"}) {
            auto storage = MemoryStorage();
            ASSERT_EQ(Backup(Item(row), storage), S_OK) << TakeErrorDescription();
            EXPECT_EQ(StreamText(storage, "Item"), Document(row, stored)) << mode;
        }
    }
    EXPECT_TRUE(Traced("CFtdMode::BackupDataItem"));
    EXPECT_TRUE(device.facts->ModeRequests().empty());
}

TEST_F(FtdMode, AGetModeThatSetsNothingIsUnknown)
{
    auto service = ScriptedVersionService::Create();
    UseVersionService(service);
    auto storage = MemoryStorage();
    ASSERT_EQ(Backup(Item(), storage), S_OK);
    EXPECT_EQ(StreamText(storage, "Item"), Document("FtdMode", "<Mode>Unknown</Mode>"));
    EXPECT_EQ(service->calls, (std::vector<std::string>{"GetFtdModeAccess", "GetMode"}));
}

TEST_F(FtdMode, RestoreSetsTheStoredModeAndPreparesTheOperatorModeOnly)
{
    const std::tuple<std::string, std::int32_t, std::vector<std::string>> cases[] = {
        {"Operator", 2, {"Prepare(-1)", "SetMode(2)"}},
        {"operator", 2, {"Prepare(-1)", "SetMode(2)"}},
        {"OPERATOR", 2, {"Prepare(-1)", "SetMode(2)"}},
        {"idle", 3, {"SetMode(3)"}},
        {"Infra", 1, {"SetMode(1)"}},
        {"rD", 0, {"SetMode(0)"}},
    };
    for (const auto& [text, mode, requests] : cases) {
        ConnectPhoneInMode(mode == 3 ? 0 : 3);
        ASSERT_EQ(Restore(Item(), StoredMode(text)), S_OK) << text << ": " << TakeErrorDescription();
        EXPECT_EQ(device.facts->FtdMode(), mode) << text;
        EXPECT_EQ(device.facts->ModeRequests(), requests) << text;
    }
    EXPECT_TRUE(Traced("CFtdMode::RestoreDataItem"));
}

TEST_F(FtdMode, ABackupRestoredIntoAnotherPhoneGivesItTheMode)
{
    ConnectPhoneInMode(phone::ftd::kOperator);
    auto storage = MemoryStorage();
    ASSERT_EQ(Backup(Item(), storage), S_OK);
    ConnectPhoneInMode(phone::ftd::kRd);
    ASSERT_EQ(Restore(Item(), storage), S_OK) << TakeErrorDescription();
    EXPECT_EQ(device.facts->FtdMode(), phone::ftd::kOperator);
}

TEST_F(FtdMode, AStoredTextOfNoModeLeavesThePhoneUntouched)
{
    for (const std::string text : {"Unknown", "", " Idle", "2"}) {
        ConnectPhoneInMode(phone::ftd::kInfra);
        EXPECT_EQ(Restore(Item(), StoredMode(text)), hr(0x840B1606)) << text;
        EXPECT_EQ(TakeErrorDescription(), "Data item error: The stored FTD mode is none of RD, Infra, Operator and Idle");
        EXPECT_EQ(device.facts->FtdMode(), phone::ftd::kInfra);
        EXPECT_TRUE(device.facts->ModeRequests().empty());
    }
}

TEST_F(FtdMode, OnlyTheFtdModeRowRestores)
{
    auto storage = StoredMode("Idle", "FtdModeVerifier");
    EXPECT_EQ(Restore(Item("FtdModeVerifier"), storage), hr(0x841F0005));
    EXPECT_EQ(TakeErrorDescription(), "Data item error: CFtdMode does not serve the data item FtdModeVerifier 1.0");
    EXPECT_EQ(Backup(Item("FtdMode"), MemoryStorage()), S_OK);
    EXPECT_EQ(Backup(Item("FtdModeVerifier "), MemoryStorage()), hr(0x841F0005));
    EXPECT_EQ(Backup(CreateItem(CLSID_FtdMode, "FtdMode", "2.0"), MemoryStorage()), hr(0x841F0005));
}

// Once a catch-all code (0x840E0003); now the document's own error: no such element, or the
// parser's reason.
TEST_F(FtdMode, AStreamWithoutTheModeNodeGivesTheDocumentsOwnError)
{
    const std::pair<std::string, HRESULT> streams[] = {
        {Document("FtdModeVerifier", "<Mode>Idle</Mode>"), hr(0x841E8004)},  // another row element
        {Document("FtdMode", "<Mode>Idle</Mode>", "2.0"), hr(0x841E8004)},     // another version
        {Document("FtdMode", ""), hr(0x841E8004)},                            // no Mode
        {"not XML at all", hr(0x841E8005)},                                   // no document element
        {"", hr(0x841E8005)},
    };
    for (const auto& [stream, code] : streams) {
        auto storage = MemoryStorage();
        WriteStream(storage, "Item", stream);
        EXPECT_EQ(Restore(Item(), storage), code) << stream;
        EXPECT_TRUE(device.facts->ModeRequests().empty());
    }
}

TEST_F(FtdMode, StorageAndHostFailuresPassTheirHresultOn)
{
    auto scripted = ScriptedStorage::Create();
    EXPECT_EQ(Restore(Item(), scripted), STG_E_FILENOTFOUND);  // no such stream
    EXPECT_EQ(scripted->openModes, std::vector<DWORD>{0x10});
    scripted->createResult = STG_E_ACCESSDENIED;
    EXPECT_EQ(Backup(Item(), scripted), STG_E_ACCESSDENIED);
    EXPECT_EQ(scripted->createModes, std::vector<DWORD>{0x1011});

    auto service = ScriptedVersionService::Create();
    UseVersionService(service);
    service->setMode = hr(0x80070057);
    EXPECT_EQ(Restore(Item(), StoredMode("Idle")), hr(0x80070057));
    service->setMode = S_OK;
    service->prepare = E_ACCESSDENIED;
    service->calls.clear();
    EXPECT_EQ(Restore(Item(), StoredMode("Operator")), E_ACCESSDENIED);
    EXPECT_EQ(service->calls, (std::vector<std::string>{"GetFtdModeAccess", "Prepare(-1)"}));  // no SetMode after it
    service->getMode = hr(0x8007001F);
    EXPECT_EQ(Backup(Item(), MemoryStorage()), hr(0x8007001F));
    service->getAccess = E_OUTOFMEMORY;
    EXPECT_EQ(Backup(Item(), MemoryStorage()), E_OUTOFMEMORY);
    service->getAccess = S_OK;
    service->nullObjects = true;
    EXPECT_EQ(Backup(Item(), MemoryStorage()), hr(0x840E0003));
    EXPECT_EQ(Restore(Item(), StoredMode("Idle")), hr(0x840E0003));
}

}  // namespace
