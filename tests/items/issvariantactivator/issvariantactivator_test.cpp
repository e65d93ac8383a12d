// The ISSVariantActivator item: its fixed backup, and the import of the variant settings by
// the phone's ISA-settings server with the phone's import log copied into the diagnostic log.
#include <gtest/gtest.h>

#include <algorithm>

#include "kxapi/moduleclasses.h"
#include "messages/items/issvariantactivator.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "phone/servers/file.h"
#include "phone/servers/iss.h"
#include "support/error_info.h"
#include "support/item_test.h"
#include "support/item_support.h"

namespace {

using namespace test_support;
using namespace items::issvariantactivator;
using V = std::vector<std::string>;

constexpr BYTE kImportRequest = 0x04;
constexpr char kLogPath[] = "C:\\predefhiddenfolder\\predefisasettings\\ISM_error.log";
const std::string kStart = std::string("Content of ") + kLogPath + " START !";
const std::string kEnd = std::string("Content of ") + kLogPath + " END !";
const std::string kNotFound = std::string("File ") + kLogPath + " not found !";

class IssVariantActivator : public ItemTest {
protected:
    CComPtr<IDataItemComponent> Item(const std::string& version = "1.0")
    {
        return CreateItem(CLSID_ISSVariantActivator, "ISSVariantActivator", version);
    }
    phone::FileStore& Files() { return *device.facts->Files(); }
    phone::IssServer& Server() { return dynamic_cast<phone::IssServer&>(*router->FindServer(phone::IssServer::kResource)); }
    void AddSettingsFile(const std::string& name, std::vector<BYTE> bytes)
    {
        Files().AddFile(Wide("C:\\predefhiddenfolder\\predefisasettings\\" + name), std::move(bytes));
    }

    // The texts of the level-1 records from the first that mentions the import log on.
    V LogLines() const
    {
        V lines;
        for (const host::LoggedRecord& record : log->Records())
            if (record.level == 1 && (!lines.empty() || record.text.find("ISM_error.log") != std::string::npos))
                lines.push_back(record.text);
        return lines;
    }
};

TEST_F(IssVariantActivator, TheBackupIsTheFixedDocumentOf280Bytes)
{
    const std::string expected =
        "<?xml version=\"1.0\" standalone=\"yes\"?>\n"
        "<SettingsData>\n"
        "  <ISSVariantActivator Version=\"1.0\">\n"
        "    <!-- Variant settings data is just activated from WBXML file(s) already transferred to phone through file transfer; "
        "no actual data is saved -->\n"
        "  </ISSVariantActivator>\n"
        "</SettingsData>";
    auto storage = MemoryStorage();
    ASSERT_EQ(Backup(Item(), storage, "Variant"), S_OK) << TakeErrorDescription();
    const std::string stored = StreamText(storage, "Variant").value_or("");
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(stored.size(), 280u);
    EXPECT_TRUE(stored.ends_with("</SettingsData>"));
    EXPECT_TRUE(Frames().empty());

    auto other = MemoryStorage();
    EXPECT_EQ(Backup(Item("2.0"), other), DataItemError::NameVersionNotServed);
    EXPECT_NE(TakeErrorDescription().find("CISSVariantActivator does not serve the data item ISSVariantActivator 2.0"),
              std::string::npos);
    EXPECT_TRUE(ElementNames(other).empty());
    EXPECT_EQ(Restore(Item("2.0"), other), DataItemError::NameVersionNotServed);
    EXPECT_TRUE(Frames().empty());
}

TEST_F(IssVariantActivator, AnImportThatSucceedsReadsNoLogWhateverTheStorageHolds)
{
    AddSettingsFile("operator.wbxml", {0x03, 0x01, 0x6A, 0x00});
    AddSettingsFile("readme.txt", {'x'});
    const auto before = phone::StoredEntries(Files());
    ASSERT_EQ(Restore(Item(), MemoryStorage()), S_OK) << TakeErrorDescription();  // no stream at all
    EXPECT_EQ(Server().Current().imported, std::vector<std::u16string>{u"operator.wbxml"});
    const auto requests = RequestsOf(Frames(), kImportRequest);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].size(), 10u);  // the message id is the whole request
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(phone::StoredEntries(Files()), before);
    EXPECT_TRUE(Traced("CISSVariantActivator::RestoreDataItem"));
}

TEST_F(IssVariantActivator, AFailedImportCopiesThePhonesImportLogIntoTheDiagnosticLog)
{
    AddSettingsFile("operator.wbxml", {0x03, 0x01});
    AddSettingsFile("Broken.WBXML", {'<', 'x'});
    const HRESULT hr = Restore(Item(), MemoryStorage());
    const std::string error = TakeErrorDescription();
    EXPECT_EQ(hr, ImportFailed) << error;
    EXPECT_NE(error.find("Variant import server could not import the variant settings (status 1)"), std::string::npos) << error;
    EXPECT_TRUE(Server().Current().imported.empty());  // the phone took none

    const phone::FileStore::Entry* phoneLog = Files().Find(Wide(kLogPath));
    ASSERT_NE(phoneLog, nullptr);
    const std::string text(phoneLog->content.begin(), phoneLog->content.end());
    EXPECT_EQ(text, "ISM: C:\\predefhiddenfolder\\predefisasettings\\Broken.WBXML: no WBXML document (first byte 0x3C)\r\n");
    const V lines = LogLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(V(lines.begin(), lines.begin() + 3), (V{kStart, text, kEnd}));
    EXPECT_NE(lines[3].find("could not import the variant settings"), std::string::npos) << lines[3];
}

TEST_F(IssVariantActivator, TheLogTextEndsAtItsFirstZeroOrWithTheFile)
{
    struct Case {
        const char* what;
        std::optional<std::vector<BYTE>> file;
        V lines;
    };
    const Case cases[] = {
        {"no log on the phone", std::nullopt, {kNotFound}},
        {"a log without a zero byte", std::vector<BYTE>{'c', 'a', 'f', 0xE9, '\r', '\n', 'x'}, {kStart, "caf\xE9\r\nx", kEnd}},
        {"a log with a zero byte", std::vector<BYTE>{'a', 'b', 0, 'c'}, {kStart, "ab", kEnd}},
        {"an empty log", std::vector<BYTE>{}, {kStart, "", kEnd}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConnectPhone(phone::Profile::Demo());
        log->Clear();
        if (c.file)
            Files().AddFile(Wide(kLogPath), *c.file);
        Server().ForceStatus(kImportRequest, 1);  // the phone writes no log of its own
        EXPECT_EQ(Restore(Item(), MemoryStorage()), ImportFailed);
        V lines = LogLines();
        ASSERT_EQ(lines.size(), c.lines.size() + 1);
        lines.pop_back();  // the report
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(IssVariantActivator, OtherStatusesFailWithoutTouchingThePhonesFiles)
{
    const std::pair<BYTE, HRESULT> cases[] = {{2, ImportRefused}, {5, OtherStatus}, {255, OtherStatus}};
    for (const auto& [status, code] : cases) {
        SCOPED_TRACE(int{status});
        ConnectPhone(phone::Profile::Demo());
        log->Clear();
        AddSettingsFile("Broken.wbxml", {'<'});
        const auto before = phone::StoredEntries(Files());
        Server().ForceStatus(kImportRequest, status);
        const HRESULT hr = Restore(Item(), MemoryStorage());
        const std::string error = TakeErrorDescription();
        EXPECT_EQ(hr, code) << error;
        EXPECT_NE(error.find("Request: 00,00,10,a7,00,04,00,00,00,04 Response: "), std::string::npos) << error;
        EXPECT_TRUE(LogLines().empty());
        EXPECT_EQ(phone::StoredEntries(Files()), before);
    }
}

TEST_F(IssVariantActivator, APhoneWithoutTheServerAnswersThatItDoesNotServeIt)
{
    ConnectPhone(std::make_shared<phone::Phone>(), versions);
    const HRESULT result = Restore(Item(), MemoryStorage());
    const std::string error = TakeErrorDescription();
    EXPECT_EQ(result, hr(0x8403002C)) << error;
    EXPECT_NE(error.find("0xA7"), std::string::npos) << error;
}

}  // namespace
