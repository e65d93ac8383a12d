// The T9 dictionary item against the simulated permanent-memory server: the chunked read and
// its progress, the stored INI text, the restore's checks before any write, and a backup of
// the demo phone restored into phones whose record is empty or differs.
#include <gtest/gtest.h>

#include "phone/servers/perm.h"
#include "platform/handles.h"
#include "support/item_test.h"
#include "support/item_support.h"

namespace {

using namespace test_support;
using phone::PermSection;
using phone::PermServer;

constexpr WORD kGroup = PermSection::kT9Group;

// The document of an INI payload, as the item stream writes it.
std::string Stored(const std::string& ini)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<SettingsData><T9Dictionary Version=\"1.0\"><![CDATA[" +
           ini + "]]></T9Dictionary></SettingsData>\r\n";
}

class T9Dictionary : public ItemTest {
protected:
    CComPtr<IDataItemComponent> Item(const std::string& name = "T9Dictionary", const std::string& version = "1.0")
    {
        return CreateItem(CLSID_T9Dictionary, name, version);
    }

    // A demo phone whose T9 record holds `record` in room for `reserved` bytes.
    void ConnectPhoneWithRecord(std::vector<BYTE> record, DWORD reserved = 8192)
    {
        phone::Profile profile = phone::Profile::Demo();
        profile.Section<PermSection>().groups[kGroup] = {reserved, {{0, std::move(record)}}};
        ConnectPhone(profile);
    }

    std::vector<BYTE> PhoneRecord() const { return PhoneState().Section<PermSection>().groups.at(kGroup).records.at(0); }

    PermServer& Perm() { return dynamic_cast<PermServer&>(*router->FindServer(PermServer::kResource)); }
};

std::vector<BYTE> Counting(std::size_t size)
{
    std::vector<BYTE> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<BYTE>(i * 7 + 1);
    return bytes;
}

TEST_F(T9Dictionary, BackupReadsInChunksOf700WithProgressCappedAt100)
{
    struct Case {
        std::size_t size;
        std::vector<DWORD> offsets;
        std::vector<LONG> progress;
    };
    const Case cases[] = {
        {0, {}, {}},
        {100, {0}, {20, 80, 100}},  // the arithmetic's 140 is capped
        {700, {0}, {20, 50, 80}},
        {1500, {0, 700, 1400}, {20, 40, 60, 80, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::vector<BYTE> record = Counting(c.size);
        ConnectPhoneWithRecord(record);
        auto item = Item();
        ProgressRecorder progress(item);
        const std::optional<std::string> stored = BackupDocument(item);
        ASSERT_TRUE(stored);

        std::vector<DWORD> offsets;
        DWORD total = 0;
        for (const auto& read : RequestsOf(Frames(), PermServer::kRecordRead)) {
            offsets.push_back(Big(read, 16, 4));
            total += Big(read, 20, 4);
            EXPECT_LE(Big(read, 20, 4), 700u);
        }
        EXPECT_EQ(offsets, c.offsets);
        EXPECT_EQ(total, c.size);
        EXPECT_EQ(progress.Values(), c.progress);
        for (const Progress& event : progress.events)
            EXPECT_EQ(event, (Progress{"T9Dictionary", 1, event.value}));

        std::string data;
        for (std::size_t i = 0; i < record.size(); ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%x", record[i]);
            data += (i ? "," : "") + std::string(hex);
        }
        const std::string ini = c.size ? "[Perm_Block]\nData = " + data + "\nData_Length = " + std::to_string(c.size) + "\n"
                                        : "[Perm_Block]\nData_Length = 0\n";
        EXPECT_EQ(*stored, Stored(ini));
    }
}

TEST_F(T9Dictionary, BytesAreWrittenInLowerCaseHexWithoutLeadingZeros)
{
    ConnectPhoneWithRecord({0x0A, 0x00, 0xFF, 0x10});
    EXPECT_EQ(BackupDocument(Item()), Stored("[Perm_Block]\nData = a,0,ff,10\nData_Length = 4\n"));
}

TEST_F(T9Dictionary, TheDemoRecordComesBackIntoABlankPhoneAndIntoOneThatDiffers)
{
    const std::optional<std::string> stored = BackupDocument(Item());
    ASSERT_TRUE(stored);
    const std::vector<BYTE> demo = PhoneRecord();
    ASSERT_GT(demo.size(), 2100u);  // several chunks each way

    for (const phone::Profile& target : {phone::MakeBlankProfile(), [] {
             phone::Profile other = phone::Profile::Demo();
             other.Section<PermSection>().groups[kGroup].records[0] = Counting(5000);
             return other;
         }()}) {
        ConnectPhone(target);
        auto item = Item();
        ProgressRecorder progress(item);
        ASSERT_EQ(RestoreDocument(item, *stored), S_OK) << TakeErrorDescription();
        EXPECT_EQ(PhoneState().Section<PermSection>().groups.at(kGroup), phone::Profile::Demo().Section<PermSection>().groups.at(kGroup));
        EXPECT_EQ(RequestsOf(Frames(), PermServer::kPreallocatedAppend).size(), (demo.size() + 699) / 700);
        EXPECT_EQ(progress.Values().back(), 20 + 60 / static_cast<LONG>(demo.size() / 700 + 1) * static_cast<LONG>(demo.size() / 700 + 2));
        EXPECT_EQ(BackupDocument(Item()), stored);
    }
}

TEST_F(T9Dictionary, RestoreFillsUpToDataLengthWithZeros)
{
    ConnectPhone(phone::MakeBlankProfile());
    ASSERT_EQ(RestoreDocument(Item(), Stored("[Perm_Block]\nData = 1,2\nData_Length = 5\n")), S_OK) << TakeErrorDescription();
    EXPECT_EQ(PhoneRecord(), (std::vector<BYTE>{0x01, 0x02, 0x00, 0x00, 0x00}));

    ASSERT_EQ(RestoreDocument(Item(), Stored("[Perm_Block]\nData = 0xA,FF,0x0b\nData_Length = 3\n")), S_OK);
    EXPECT_EQ(PhoneRecord(), (std::vector<BYTE>{0x0A, 0xFF, 0x0B}));
}

TEST_F(T9Dictionary, AnEmptyGroupIsStoredAndRestoredAsLengthZero)
{
    ConnectPhoneWithRecord({0x33});
    ASSERT_EQ(RestoreDocument(Item(), Stored("[Perm_Block]\nData_Length = 0\n")), S_OK);
    EXPECT_TRUE(RequestsOf(Frames(), PermServer::kRecordReallocate).empty());
    EXPECT_EQ(PhoneRecord(), std::vector<BYTE>{0x33});
}

TEST_F(T9Dictionary, StoredValuesBeyondDataLengthNeitherOverflowNorGrowTheRecord)
{
    // Earlier backups stored the record block's padding: up to three values more.
    ConnectPhone(phone::MakeBlankProfile());
    ASSERT_EQ(RestoreDocument(Item(), Stored("[Perm_Block]\nData = 1,2,3,0,0,0\nData_Length = 3\n")), S_OK);
    EXPECT_EQ(PhoneRecord(), (std::vector<BYTE>{1, 2, 3}));
}

TEST_F(T9Dictionary, BadStoredFormsAreRefusedBeforeTheRecordIsTouched)
{
    const std::vector<BYTE> record{0x44, 0x55};
    ConnectPhoneWithRecord(record, 100);
    const std::pair<std::string, HRESULT> cases[] = {
        {"[Perm_Block]\nData = 1,2\n", hr(0x841F0801)},
        {"[Perm_Block]\nData_Length = 2\n", hr(0x841F0801)},
        {"[Perm_Block]\nData =\nData_Length = 2\n", hr(0x841F0801)},
        {"[Perm_Block]\nData = 1,2\nData_Length = -3\n", hr(0x841F0801)},
        {"[Perm_Block]\nData = 1,2\nData_Length = 101\n", hr(0x841F0802)},
        {"[Perm_Block]\nData = 1,100\nData_Length = 2\n", hr(0x841F0805)},
        {"[Perm_Block]\nData = 1,,2\nData_Length = 2\n", hr(0x841F0805)},
        {"[Perm_Block]\nData = 1,zz\nData_Length = 2\n", hr(0x841F0805)},
    };
    for (const auto& [ini, code] : cases) {
        SCOPED_TRACE(ini);
        EXPECT_EQ(RestoreDocument(Item(), Stored(ini)), code);
        EXPECT_FALSE(TakeErrorDescription().empty());
        EXPECT_TRUE(RequestsOf(Frames(), PermServer::kRecordReallocate).empty());
        EXPECT_EQ(PhoneRecord(), record);
    }
}

TEST_F(T9Dictionary, AnotherPairIsRefusedBeforeAnyRequest)
{
    for (const auto& [name, version] : {std::pair{"T9Dictionary", "1.1"}, std::pair{"Other", "1.0"}, std::pair{"t9dictionary", "1.0"}}) {
        auto storage = MemoryStorage();
        EXPECT_EQ(Backup(Item(name, version), storage), hr(0x841F0005));
        EXPECT_NE(TakeErrorDescription().find("CT9Dictionary"), std::string::npos);
        EXPECT_EQ(Restore(Item(name, version), storage), hr(0x841F0005));
    }
    EXPECT_TRUE(Frames().empty());
}

TEST_F(T9Dictionary, AStatusOtherThanZeroIsReportedWithTheExchange)
{
    for (const BYTE request : {PermServer::kUsageQuery, PermServer::kRecordSizeQuery, PermServer::kRecordRead}) {
        ConnectPhone(phone::Profile::Demo());
        Perm().ForceStatus(request, 0x07);
        auto storage = MemoryStorage();
        EXPECT_EQ(Backup(Item(), storage), hr(0x841F0803));
        const std::string text = TakeErrorDescription();
        EXPECT_NE(text.find(",07,"), std::string::npos) << text;  // the response's bytes
    }
    for (const BYTE request : {PermServer::kReservationQuery, PermServer::kRecordReallocate, PermServer::kPreallocatedCommit}) {
        ConnectPhone(phone::MakeBlankProfile());
        Perm().ForceStatus(request, 0x07);
        EXPECT_EQ(RestoreDocument(Item(), Stored("[Perm_Block]\nData = 1,2\nData_Length = 2\n")), hr(0x841F0803));
    }
}

TEST_F(T9Dictionary, AFailedAppendIsCommittedAndLeavesWhatWasWritten)
{
    const std::optional<std::string> stored = BackupDocument(Item());
    ConnectPhone(phone::MakeBlankProfile());
    Perm().ForceStatus(PermServer::kPreallocatedAppend, 0x02);
    EXPECT_EQ(RestoreDocument(Item(), *stored), hr(0x841F0803));
    EXPECT_EQ(RequestsOf(Frames(), PermServer::kPreallocatedAppend).size(), 1u);
    EXPECT_EQ(RequestsOf(Frames(), PermServer::kPreallocatedCommit).size(), 1u);
    EXPECT_EQ(PhoneRecord(), std::vector<BYTE>(phone::Profile::Demo().Section<PermSection>().groups.at(kGroup).records.at(0).size()));
}

TEST_F(T9Dictionary, AnUnknownGroupIsAServerError)
{
    phone::Profile profile = phone::Profile::Demo();
    profile.Section<PermSection>().groups.clear();  // the group unknown: status and no block
    ConnectPhone(profile);
    auto storage = MemoryStorage();
    EXPECT_EQ(Backup(Item(), storage), hr(0x841F0803));
}

TEST_F(T9Dictionary, AnAbortedBackupReturnsSFalseAndStoresNothing)
{
    SetEvent(abortEvent);
    auto item = Item();
    ProgressRecorder progress(item);
    auto storage = MemoryStorage();
    EXPECT_EQ(Backup(item, storage), S_FALSE);
    EXPECT_TRUE(RequestsOf(Frames(), PermServer::kRecordRead).empty());
    EXPECT_EQ(progress.Values(), std::vector<LONG>{20});
    EXPECT_TRUE(ElementNames(storage).empty());
}

}  // namespace
