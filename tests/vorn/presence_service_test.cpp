// The presence service: its entry bytes, the INI form and the settings-file form, and its
// phone steps against the demo phone's phonebook and settings servers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "document/inistream.h"
#include "kxapi/link.h"
#include "phone/servers/phonebook.h"
#include "support/test_support.h"
#include "support/item_test.h"
#include "trav/travrecord.h"
#include "trav/travstatus.h"
#include "vorn/vorn_mypresence/vornmypresence.h"

namespace {

using test_support::MemoryStorage;

std::string Hex(const std::vector<BYTE>& bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const BYTE b : bytes) {
        if (!text.empty())
            text += ' ';
        text += kDigits[b >> 4];
        text += kDigits[b & 0xF];
    }
    return text;
}

// A read reply's data as the phonebook messages copy it: UTID, 08, 00, 01, then the entry.
std::vector<BYTE> ReadData(std::vector<BYTE> entry)
{
    entry.insert(entry.begin(), {0x00, 0x08, 0x00, 0x01});
    entry.resize(TRAV_DATA_MAX_LEN, 0);
    return entry;
}

const MyPresenceList kDemoRecords = {{1, 2, 1, 0, u"Hi"}, {3, 1, 2, 7, u"In a meeting"}};

TEST(PresenceEntry, ARecordIsTheLocationHeaderAndOnePresenceSubBlock)
{
    // Two characters: 18 + 4 raised to 24; three: 18 + 6 = 24; the entry 40 bytes either way.
    EXPECT_EQ(Hex(CVornMyPresence::ConvertStructToMsg({1, 2, 1, 0, u"Hi"})),
              "01 00 00 10 FF 1D FF FF 00 00 00 00 00 00 00 01 3A 00 00 18 80 01 02 06 00 00 00 01 00 00 00 00 00 48 00 69 00 00 00 00");
    EXPECT_EQ(Hex(CVornMyPresence::ConvertStructToMsg({0xFF, 0, -1, 0x01020304, u"abc"})),
              "01 00 00 10 FF 1D FF FF 00 00 00 00 00 00 00 01 3A 00 00 18 80 FF 00 08 FF FF FF FF 01 02 03 04 00 61 00 62 00 63 00 00");
    EXPECT_EQ(CVornMyPresence::ConvertStructToMsg({0, 0, 0, 0, u""}).size(), 16u + 20u);
}

// The phone holds 126 characters, the most the entry's length byte counts; a longer stored
// message is cut to that, never to fewer.
TEST(PresenceEntry, TheLongestMessageIsKeptWholeAndALongerOneCut)
{
    const std::u16string longest(126, u'x');
    const std::vector<BYTE> entry = CVornMyPresence::ConvertStructToMsg({0, 0, 0, 0, longest + u"yyyy"});
    EXPECT_EQ(entry.size(), 16u + 272u);
    EXPECT_EQ(entry[23], 254);
    CVornMyPresence service(nullptr);
    MyPresenceStruct read;
    ASSERT_EQ(service.ExtractMsgToStruct(ReadData(entry), read), 0) << service.GetErrorText();
    EXPECT_EQ(read.StatusMessage, longest);
}

TEST(PresenceEntry, AReadEntryGivesItsRecordAndABadOneIsRefused)
{
    CVornMyPresence service(nullptr);
    MyPresenceStruct record;
    ASSERT_EQ(service.ExtractMsgToStruct(ReadData(CVornMyPresence::ConvertStructToMsg({3, 1, 2, 7, u"In a meeting"})), record), 0);
    EXPECT_EQ(record, (MyPresenceStruct{3, 1, 2, 7, u"In a meeting"}));

    std::vector<BYTE> entry = CVornMyPresence::ConvertStructToMsg({1, 2, 1, 0, u"Hi"});
    const std::pair<const char*, std::function<void(std::vector<BYTE>&)>> faults[] = {
        {"another sub-block", [](std::vector<BYTE>& e) { e[16] = 0x07; }},
        {"a message beyond its sub-block", [](std::vector<BYTE>& e) { e[23] = 20; }},
    };
    for (const auto& [what, fault] : faults) {
        std::vector<BYTE> bad = entry;
        fault(bad);
        EXPECT_EQ(service.ExtractMsgToStruct(ReadData(bad), record), VornStatus::NotFound) << what;
        EXPECT_STREQ(service.GetErrorText(), "CVornMyPresence::ExtractMsgToStruct;VORN=80041004|") << what;
        service.Clear();
    }
    // An odd byte count takes the whole characters.
    entry[23] = 5;
    ASSERT_EQ(service.ExtractMsgToStruct(ReadData(entry), record), 0);
    EXPECT_EQ(record.StatusMessage, u"Hi");
}

// The INI form in a stream of a memory storage.
class PresenceText : public ::testing::Test {
protected:
    // The payload the records make.
    std::string Saved(const MyPresenceList& records)
    {
        {
            CINIStream stream;
            stream.SetNameAndVersion(CStringW(u"MyPresence"), CStringW(u"1.0"));
            EXPECT_EQ(stream.Create(CStringW(u"Item"), storage), S_OK);
            EXPECT_EQ(service.VornMyPresenceSaveToFile(records, &stream), 0);
        }
        return Payload();
    }
    // The records of a payload.
    LONG Loaded(const std::string& payload, MyPresenceList& records)
    {
        test_support::WriteStream(storage, "Item",
                                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SettingsData><MyPresence Version=\"1.0\"><![CDATA[" +
                                      payload + "]]></MyPresence></SettingsData>");
        CINIStream stream;
        stream.SetNameAndVersion(CStringW(u"MyPresence"), CStringW(u"1.0"));
        EXPECT_EQ(stream.Open(CStringW(u"Item"), storage), S_OK);
        return service.VornMyPresenceLoadFromFile(&stream, records);
    }
    std::string Payload()
    {
        const std::string text = test_support::StreamText(storage, "Item").value_or("");
        const std::size_t start = text.find("<![CDATA[");
        const std::size_t end = text.find("]]>");
        return start == std::string::npos || end == std::string::npos ? text : text.substr(start + 9, end - start - 9);
    }

    CComPtr<IStorage> storage = MemoryStorage();
    CVornMyPresence service{nullptr};
};

TEST_F(PresenceText, TheIniSectionHoldsTheCountAndFiveKeysARecord)
{
    EXPECT_EQ(Saved(kDemoRecords), "[MyPresence]\nPresenceCount = 2\nPresenceStatus_0 = 1\nPublishingLevel_0 = 2\nInstance_0 = 1\n"
                                   "Category_0 = 0\nStatusMessage_0 = 00480069\nPresenceStatus_1 = 3\nPublishingLevel_1 = 1\n"
                                   "Instance_1 = 2\nCategory_1 = 7\nStatusMessage_1 = 0049006E002000610020006D0065006500740069006E0067\n");
    EXPECT_EQ(Saved({}), "[MyPresence]\nPresenceCount = 0\n");
    EXPECT_EQ(Saved({{0, 0, -5, 0, u""}}), "[MyPresence]\nPresenceCount = 1\nPresenceStatus_0 = 0\nPublishingLevel_0 = 0\n"
                                           "Instance_0 = -5\nCategory_0 = 0\nStatusMessage_0\n");
    MyPresenceList records;
    ASSERT_EQ(Loaded(Saved(kDemoRecords), records), 0) << service.GetErrorText();
    EXPECT_EQ(records, kDemoRecords);
}

TEST_F(PresenceText, TheIniReaderTakesWhatTheFormAllowsAndRefusesWhatItCannotRead)
{
    MyPresenceList records;
    // A missing value of a record reads as 0.
    ASSERT_EQ(Loaded("[MyPresence]\nPresenceCount = 1\nPresenceStatus_0 = 255\nStatusMessage_0 = 0048\n", records), 0);
    EXPECT_EQ(records, (MyPresenceList{{255, 0, 0, 0, u"H"}}));
    ASSERT_EQ(Loaded("[MyPresence]\nPresenceCount = 0\n", records), 0);
    EXPECT_TRUE(records.empty());

    const std::pair<const char*, std::string> unreadable[] = {
        {"no count", "[MyPresence]\nPresenceStatus_0 = 1\n"},
        {"a count that is no number", "[MyPresence]\nPresenceCount = two\n"},
        {"a negative count", "[MyPresence]\nPresenceCount = -1\n"},
        {"more records counted than held", "[MyPresence]\nPresenceCount = 2\nPresenceStatus_0 = 1\n"},
        {"a value that is no number", "[MyPresence]\nPresenceCount = 1\nPresenceStatus_0 = 1\nInstance_0 = 1x\n"},
        {"a message that is no hex text", "[MyPresence]\nPresenceCount = 1\nPresenceStatus_0 = 1\nStatusMessage_0 = 00G8\n"},
        // Once read as a status of 2 and a message "H": a damaged value is no value.
        {"a status above 255", "[MyPresence]\nPresenceCount = 1\nPresenceStatus_0 = 258\n"},
        {"digits left over", "[MyPresence]\nPresenceCount = 1\nPresenceStatus_0 = 1\nStatusMessage_0 = 0048006\n"},
        {"another section", "[Presence]\nPresenceCount = 0\n"},
    };
    for (const auto& [what, payload] : unreadable) {
        EXPECT_EQ(Loaded(payload, records), VornStatus::NotFound) << what;
        EXPECT_EQ(std::string(service.GetErrorText()).rfind("CVornMyPresence::VornMyPresenceLoadFromFile - ", 0), 0u) << what;
    }
    EXPECT_EQ(service.VornMyPresenceLoadFromFile(static_cast<CINIStream*>(nullptr), records), E_POINTER);
}

// The settings-file form in a folder of the test's own.
class PresenceFile : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return (folder.path() / name).string(); }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void Write(const std::string& name, const std::string& text) const { std::ofstream(Path(name), std::ios::binary) << text; }
    LONG Load(const std::string& text, MyPresenceList& records)
    {
        Write("in.txt", text);
        return service.VornMyPresenceLoadFromFile(Path("in.txt").c_str(), records);
    }

    test_support::TempFolder folder;
    CVornMyPresence service{nullptr};
};

constexpr char kDemoFile[] =
    "[MY PRESENCE #7527091D-4927-11D5-AD57-00508BCD726B]\nPresenceCount = 2\nPresenceStatus = 1\nPublishingLevel = 2\n"
    "Instance = 1\nCategory = 0\nStatusMessage = 00480069\nPresenceStatus = 3\nPublishingLevel = 1\nInstance = 2\nCategory = 7\n"
    "StatusMessage = 0049006e002000610020006d0065006500740069006e0067\n";

TEST_F(PresenceFile, TheSettingsFileHoldsTheLabelTheCountAndTheRecordLines)
{
    ASSERT_EQ(service.VornMyPresenceSaveToFile(kDemoRecords, Path("out.txt").c_str(), 1), 0);
    EXPECT_EQ(Read("out.txt"), kDemoFile);
    ASSERT_EQ(service.VornMyPresenceSaveToFile({}, Path("out.txt").c_str(), 0), 0);  // appended
    EXPECT_EQ(Read("out.txt"), std::string(kDemoFile) + "[MY PRESENCE #7527091D-4927-11D5-AD57-00508BCD726B]\nPresenceCount = 0\n");
    MyPresenceList records;
    ASSERT_EQ(Load(kDemoFile, records), 0) << service.GetErrorText();
    EXPECT_EQ(records, kDemoRecords);
    EXPECT_EQ(service.VornMyPresenceSaveToFile(kDemoRecords, "", 1), E_POINTER);
    EXPECT_EQ(service.VornMyPresenceSaveToFile(kDemoRecords, Path("no/such/folder.txt").c_str(), 1), E_INVALIDARG);
}

TEST_F(PresenceFile, TheReaderTakesKeyWordsInAnyCaseAndRefusesStrayLines)
{
    const std::string label = "[MY PRESENCE #7527091D-4927-11D5-AD57-00508BCD726B]\n";
    MyPresenceList records;
    ASSERT_EQ(Load("PresenceCount = 9\n" + label + "Category = 1\r\npresencecount = 1\n  presencestatus = 3\nSTATUSMESSAGE = 0041\n", records), 0)
        << service.GetErrorText();
    EXPECT_EQ(records, (MyPresenceList{{3, 0, 0, 0, u"A"}}));
    // Digits left over, or a status above 255, are no message and no status.
    EXPECT_EQ(Load(label + "PresenceCount = 1\nPresenceStatus = 3\nStatusMessage = 0041004\n", records), VornStatus::NotFound);
    EXPECT_EQ(Load(label + "PresenceCount = 1\nPresenceStatus = 259\nStatusMessage = 0041\n", records), VornStatus::NotFound);
    // A last line without its line end is passed over; with one it is a line too many.
    ASSERT_EQ(Load(label + "PresenceCount = 0\nextra", records), 0);
    EXPECT_EQ(Load(label + "PresenceCount = 0\nextra\n", records), VornStatus::NotFound);
    // A file that ends before its count holds nothing.
    ASSERT_EQ(Load(label, records), 0);
    EXPECT_TRUE(records.empty());

    const std::pair<const char*, std::string> refused[] = {
        {"a blank line before the label", "\n" + label + "PresenceCount = 0\n"},
        {"an unknown line", label + "Colour = 1\nPresenceCount = 0\n"},
        {"fewer records than counted", label + "PresenceCount = 2\nStatusMessage = 0041\n"},
        {"a second count", label + "PresenceCount = 1\nPresenceCount = 1\nStatusMessage = 0041\n"},
        {"a value that is no number", label + "PresenceCount = 1\nInstance = x\nStatusMessage = 0041\n"},
    };
    for (const auto& [what, text] : refused) {
        EXPECT_EQ(Load(text, records), VornStatus::NotFound) << what;
        EXPECT_TRUE(records.empty()) << what;
    }
    EXPECT_EQ(service.VornMyPresenceLoadFromFile(Path("missing.txt").c_str(), records), E_INVALIDARG);
    EXPECT_EQ(service.VornMyPresenceLoadFromFile("", records), E_INVALIDARG);
}

// The service over the demo phone's phonebook and settings servers.
class PresenceService : public test_support::ItemTest {
protected:
    PresenceService() { Connect(); }
    void Connect()
    {
        CComPtr<IKvtConnection> kvt;
        ASSERT_EQ(simulated.link->QueryInterface(IID_IKvtConnection, reinterpret_cast<void**>(&kvt)), S_OK);
        ASSERT_EQ(service.SetIKvtConnection(kvt), 0);
    }
    phone::PhonebookMemory Presence() const { return PhoneState().Section<phone::PhonebookSection>().memories.at(0x1D); }
    phone::PhonebookServer& Phonebook() { return phone::PhonebookServerOf(*router); }

    test_support::TempFolder folder;
    CVornMyPresence service{nullptr};
};

TEST_F(PresenceService, TheSettingsFileOperationsMoveTheRecordsBothWays)
{
    const std::string file = (folder.path() / "presence.txt").string();
    EXPECT_EQ(service.ExecutePhoneToFile(file.c_str(), 36001), VornStatus::NotSupported);
    ASSERT_EQ(service.ExecutePhoneToFile(file.c_str(), CVornMyPresence::kSettingsKind), 0) << service.GetErrorText();
    std::ifstream in(file);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), kDemoFile);
    const phone::PhonebookMemory demo = Presence();

    ConnectPhone(phone::MakeBlankProfile());
    Connect();
    EXPECT_EQ(service.ExecuteFileToPhone(file.c_str(), 1), VornStatus::NotSupported);
    ASSERT_EQ(service.ExecuteFileToPhone(file.c_str(), CVornMyPresence::kSettingsKind), 0) << service.GetErrorText();
    EXPECT_EQ(Presence(), demo);
}

TEST_F(PresenceService, TheProductVerificationWritesTheRecordsOnlyWhenItsFileAsks)
{
    const std::string settings = (folder.path() / "pvf.txt").string();
    const std::string output = (folder.path() / "out.txt").string();
    std::ofstream(settings) << "[OTHER #11111111-2222-3333-4444-555555555555]\n";
    std::ofstream(output) << "kept\n";
    EXPECT_EQ(service.ExecuteProductVerification(settings.c_str(), output.c_str()), 0);
    const auto read = [&] {
        std::ifstream in(output);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(read(), "kept\n");
    std::ofstream(settings, std::ios::app) << "[MY PRESENCE #7527091D-4927-11D5-AD57-00508BCD726B]\n";
    ASSERT_EQ(service.ExecuteProductVerification(settings.c_str(), output.c_str()), 0) << service.GetErrorText();
    EXPECT_EQ(read(), std::string("kept\n") + kDemoFile);

    EXPECT_EQ(service.ExecuteProductVerification(nullptr, output.c_str()), E_POINTER);
    EXPECT_EQ(service.ExecuteProductVerification("", output.c_str()), E_INVALIDARG);
    EXPECT_EQ(service.ExecuteProductVerification(settings.c_str(), output.c_str(), 0), E_NOTIMPL);
    bool raised = false;
    try {
        service.ExecuteProductVerification((folder.path() / "missing.txt").string().c_str(), output.c_str());
    } catch (CVornMyPresence::EnumProductVericationErrorCodes code) {
        raised = code == CVornMyPresence::CannotOpenSettingsFile;
    }
    EXPECT_TRUE(raised);
}

// An unreadable text is refused before memory 29 is emptied.
TEST_F(PresenceService, ARestoreChecksTheWholeTextBeforeItEmptiesTheMemory)
{
    const phone::PhonebookMemory demo = Presence();
    const std::string file = (folder.path() / "bad.txt").string();
    std::ofstream(file) << "[MY PRESENCE #7527091D-4927-11D5-AD57-00508BCD726B]\nPresenceCount = 2\nStatusMessage = 0041\n";
    EXPECT_EQ(service.ExecuteFileToPhone(file.c_str(), CVornMyPresence::kSettingsKind), VornStatus::NotFound);
    EXPECT_EQ(Presence(), demo);
    EXPECT_EQ(service.VornMyPresenceRestoreFromXml(nullptr), E_POINTER);
}

TEST_F(PresenceService, ThePhoneStepsFailWithTheirCodesAndTexts)
{
    BYTE state = 0;
    EXPECT_EQ(service.VornMyPresenceStateQuery(1, nullptr), E_INVALIDARG);
    ASSERT_EQ(service.VornMyPresenceStateQuery(1, &state), 0) << service.GetErrorText();
    WORD count = 0;
    ASSERT_EQ(service.VornMyPresenceReadPresenceCount(&count), 0);
    EXPECT_EQ(count, 2);

    // The memory's status refused.
    Phonebook().ForceStatus(phone::PhonebookServer::kMemoryStatusRequest, 0x31);
    const std::string file = (folder.path() / "out.txt").string();
    EXPECT_EQ(service.VornMyPresenceFromPhoneToFile(file.c_str(), 1), TravStatus::NoMessage);
    EXPECT_NE(std::string(service.GetErrorText()).find("VornMyPresenceReadPresenceCount fails"), std::string::npos) << service.GetErrorText();
    Phonebook().ForceStatus(phone::PhonebookServer::kMemoryStatusRequest, std::nullopt);

    // An empty memory answers the delete with status 0x30, which is no failure.
    ASSERT_EQ(service.VornClearMyPresenceDataFromPb(), 0) << service.GetErrorText();
    EXPECT_TRUE(Presence().entries.empty());
    ASSERT_EQ(service.VornClearMyPresenceDataFromPb(), 0) << service.GetErrorText();
    Phonebook().ForceStatus(phone::PhonebookServer::kDeleteRequest, 0x21);
    EXPECT_EQ(service.VornClearMyPresenceDataFromPb(), VornStatus::TravFailed);
    EXPECT_NE(std::string(service.GetErrorText()).find("CVornMyPresence::VornClearMyPresenceDataFromPb;VORN=80041009|"), std::string::npos);
}

}  // namespace
