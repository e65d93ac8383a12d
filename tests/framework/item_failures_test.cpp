// The general data-access item when something is wrong: the pair, the host's services, the
// phone's answers, the stored document.
#include <gtest/gtest.h>

#include "framework/pdcodec.h"
#include "support/settings_support.h"
#include "phone_versions.h"

namespace {

using namespace settings_test;

const CItemIdentity kPushToTalk{CStringW(u"PushToTalkSettings"), CStringW(u"1.0")};
const CItemIdentity kGprs{CStringW(u"GPRSModemSettings"), CStringW(u"1.0")};

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ItemFailures : public SettingsItemTest {
protected:
    // A backup of the demo phone's `row`, and a phone of other settings connected for its restore.
    std::string BackedUpThenConnectedToAnother(const CItemIdentity& row)
    {
        Connect(PhoneWith(demo));
        auto storage = MemoryStorage();
        EXPECT_EQ(Backup(row, storage), S_OK) << TakeErrorDescription();
        Connect(PhoneWith(Differing(demo)));
        return StreamBytes(storage, row.name);
    }
    HRESULT RestoreDocument(const CItemIdentity& row, const std::string& document)
    {
        auto storage = MemoryStorage();
        StoreStream(storage, row.name, document);
        return Restore(row, storage);
    }
    bool PhoneUntouched() { return phone::ReadSettings(*router, demo) == Differing(demo); }

    const phone::StoredSettings demo = phone::DemoSettings();
};

TEST_F(ItemFailures, OnlyTheTwentyPairsAreServed)
{
    Connect(PhoneWith(demo));
    const std::pair<CItemIdentity, const char*> refused[] = {
        {{CStringW(u"DateTimeUiSettings"), CStringW(u"1.0")}, "CGeneralDataAccess does not serve the data item DateTimeUiSettings 1.0"},
        {{CStringW(u"ScreenSaver"), CStringW(u"2.0")}, "CGeneralDataAccess does not serve the data item ScreenSaver 2.0"},
        {{CStringW(u"screensaver"), CStringW(u"1.0")}, "CGeneralDataAccess does not serve the data item screensaver 1.0"},
    };
    for (const auto& [row, text] : refused) {
        auto storage = MemoryStorage();
        EXPECT_EQ(Backup(row, storage), DataItemError::NameVersionNotServed);
        EXPECT_TRUE(Contains(TakeErrorDescription(), text)) << text;
        StoreStream(storage, row.name, "<SettingsData/>");
        EXPECT_EQ(Restore(row, storage), DataItemError::NameVersionNotServed);
        EXPECT_TRUE(Contains(TakeErrorDescription(), text)) << text;
    }
    EXPECT_TRUE(Frames().empty());
}

TEST_F(ItemFailures, AVersionTextWithoutALineFeedStopsBeforeThePhoneAndTheStorage)
{
    Connect(PhoneWith(demo), kDemoSoftwareVersion);
    auto storage = MemoryStorage();
    EXPECT_EQ(Backup(kPushToTalk, storage), SettingsError::NoVersionLine);
    EXPECT_TRUE(Contains(TakeErrorDescription(), "PushToTalkSettings 1.0: CGeneralDataAccess::GetVersionInfo: the phone's "
                                                 "software version text has no line break"));
    EXPECT_EQ(StreamBytes(storage, kPushToTalk.name), "");
    EXPECT_EQ(Restore(kPushToTalk, storage), SettingsError::NoVersionLine);
    EXPECT_TRUE(Frames().empty());
}

TEST_F(ItemFailures, AVersionTextThatBeginsWithALineFeedIsTheEmptyVersion)
{
    Connect(PhoneWith(demo), std::string("\n") + kDemoSoftwareVersion);
    auto storage = MemoryStorage();
    ASSERT_EQ(Backup(kPushToTalk, storage), S_OK) << TakeErrorDescription();
    EXPECT_TRUE(Contains(StreamBytes(storage, kPushToTalk.name), "<PushToTalkSettings Version=\"1.0\">\n  </PushToTalkSettings>"));
    EXPECT_TRUE(Frames().empty());
}

TEST_F(ItemFailures, TheConfigurationOfTheSoftwareVersionChoosesTheSettings)
{
    Connect(PhoneWith(demo), "V 22.0.010\nlater");
    auto storage = MemoryStorage();
    ASSERT_EQ(Backup(kPushToTalk, storage), S_OK) << TakeErrorDescription();
    const std::string document = StreamBytes(storage, kPushToTalk.name);
    EXPECT_TRUE(Contains(document, "<Name>Connection</Name>"));
    EXPECT_FALSE(Contains(document, "<Name>Alerts</Name>"));
    EXPECT_FALSE(Contains(document, "<Name>Enabled</Name>"));

    // A backup of version 01.00 does not match a phone of version 09.99.
    Connect(PhoneWith(demo));
    ASSERT_EQ(Backup(kPushToTalk, storage), S_OK) << TakeErrorDescription();
    Connect(PhoneWith(Differing(demo)), "V 09.99\n");
    EXPECT_EQ(Restore(kPushToTalk, storage), SettingsError::NotExactlyOne);
    EXPECT_TRUE(Contains(TakeErrorDescription(), "[SWVersion=\"V 09.99\"]/Group[Name=\"Connection\"]/Setting[Name=\"ServerAddress\"]"));
    EXPECT_TRUE(PhoneUntouched());
}

TEST_F(ItemFailures, TheVersionServicesFailuresComeBackAsTheirCodes)
{
    Connect(PhoneWith(demo));
    auto storage = MemoryStorage();
    facts->SetVersions({});  // a phone without MCU software version
    EXPECT_EQ(Backup(kPushToTalk, storage), host::KX_E_PHONE_PART_ABSENT);
    access->Offer(SID_PhoneVersionService, ReaderlessVersions::Create());
    EXPECT_EQ(Backup(kPushToTalk, storage), FrameworkError::UnknownException);
    access->Offer(SID_PhoneVersionService, nullptr);
    EXPECT_EQ(Backup(kPushToTalk, storage), E_NOTIMPL);
    EXPECT_EQ(StreamBytes(storage, kPushToTalk.name), "");
    EXPECT_TRUE(Frames().empty());
}

TEST_F(ItemFailures, TheProductConfigurationIsObtainedAgainForEveryCall)
{
    Connect(PhoneWith(demo));
    auto storage = MemoryStorage();
    ASSERT_EQ(Backup(kPushToTalk, storage), S_OK);
    EXPECT_TRUE(Contains(StreamBytes(storage, kPushToTalk.name), "<Name>Port</Name>"));

    // The host now has another configuration: the next backup follows it.
    const Configuration other(ItemXml(SettingXml{.name = "Enabled", .id = "0x2001", .offset = "9"}.Xml(), kDemoSoftwareVersion,
                                      "PushToTalkSettings"));
    host::HostOptions options;
    options.communication = simulated.service.p;
    options.configuration = other.Set();
    options.phoneVersion = host::PhoneVersionService::Create(facts);
    auto otherAccess = host::BuildSubsystemAccess(options);
    ASSERT_EQ(CComQIPtr<ISetSubsystemAccess>(item)->SetSubsystemAccess(otherAccess->GetUnknown()), S_OK);
    ASSERT_EQ(Backup(kPushToTalk, storage), S_OK) << TakeErrorDescription();
    const std::string document = StreamBytes(storage, kPushToTalk.name);
    EXPECT_FALSE(Contains(document, "<Name>Port</Name>"));
    EXPECT_TRUE(Contains(document, "<Name>Enabled</Name>"));
}

TEST_F(ItemFailures, AReadTheServerRefusesFailsTheBackupBeforeTheStorage)
{
    Connect(PhoneWith(demo));
    Nvd().ForceStatus(phone::NvdServer::kGetRequest, 5);
    auto storage = MemoryStorage();
    EXPECT_EQ(Backup(kPushToTalk, storage), SettingsError::ReadRefused);
    const std::string error = TakeErrorDescription();
    EXPECT_TRUE(Contains(error, "NVD server refused to read the setting 0x00002001 with status 0x05. Request: 00,00,10,43,00,10,"))
        << error;
    EXPECT_TRUE(Contains(error, ",05,00,00,00,00,20,01,00,00,00,02,00,00 Response: 00,10,00,43,")) << error;
    EXPECT_EQ(StreamBytes(storage, kPushToTalk.name), "");

    // A garbage setting the phone does not hold: the server's failure status.
    Nvd().ForceStatus(phone::NvdServer::kGetRequest, std::nullopt);
    phone::StoredSettings withoutAddress = demo;
    withoutAddress.garbage.erase(10);
    Connect(PhoneWith(withoutAddress));
    EXPECT_EQ(Backup(kPushToTalk, storage), SettingsError::ReadRefused);
    EXPECT_TRUE(Contains(TakeErrorDescription(), "Garbage settings server refused to read the setting 0x0000000A with status 0x01"));
}

TEST_F(ItemFailures, APhoneWithoutTheServerAnswersServiceNotIdentified)
{
    // The first setting is on the garbage-settings server, the second on the NVD server.
    auto withoutNvd = std::make_shared<phone::Phone>();
    auto garbage = std::make_unique<phone::GarbageServer>();
    garbage->SetSetting(10, {'a', 0});
    withoutNvd->AddServer(std::move(garbage));
    Connect(withoutNvd);
    auto storage = MemoryStorage();
    EXPECT_EQ(Backup(kPushToTalk, storage), hr(0x8403002C)) << TakeErrorDescription();
    EXPECT_EQ(StreamBytes(storage, kPushToTalk.name), "");
}

TEST_F(ItemFailures, AWriteTheServerRefusesFailsTheRestore)
{
    const std::string document = BackedUpThenConnectedToAnother(kPushToTalk);
    Nvd().ForceStatus(phone::NvdServer::kSetRequest, 3);
    EXPECT_EQ(RestoreDocument(kPushToTalk, document), SettingsError::WriteRefused);
    EXPECT_TRUE(Contains(TakeErrorDescription(), "NVD server refused to write the setting 0x00002001 with status 0x03. Request: "));
}

TEST_F(ItemFailures, ANumberTextThatIsNotOneOfItsRangeWritesNothing)
{
    const std::string document = BackedUpThenConnectedToAnother(kPushToTalk);
    // Port is the second setting: the first, ServerAddress, is not written either.
    const std::pair<const char*, HRESULT> values[] = {
        {"abc", SettingsError::NotANumber},
        {"-1", SettingsError::NotANumber},
        {"5060 ", SettingsError::NotANumber},
        {"4294967296", SettingsError::NotANumber},
        {"65536", ProductDataError::UnsignedOutOfRange},
    };
    for (const auto& [value, code] : values) {
        EXPECT_EQ(RestoreDocument(kPushToTalk, Replaced(document, "<Value>5060</Value>", std::string("<Value>") + value + "</Value>")),
                  code)
            << value;
        const std::string error = TakeErrorDescription();
        if (code == SettingsError::NotANumber) {
            EXPECT_TRUE(Contains(error, "PushToTalkSettings 1.0: CHandlerBase::WriteDataToPhone: the field (setting) Value of "
                                        "setting Port is not a number"))
                << error;
        }
        EXPECT_TRUE(PhoneUntouched()) << value;
    }
}

TEST_F(ItemFailures, ATextTooLongForItsFieldWritesNothing)
{
    const std::string document = BackedUpThenConnectedToAnother(kGprs);
    EXPECT_EQ(RestoreDocument(kGprs, Replaced(document, "internet.example", std::string(33, 'x'))),
              ProductDataError::TextAndTerminatorTooLong);
    EXPECT_TRUE(PhoneUntouched());
    // A text that fills the field of 32 bytes goes without its terminator.
    EXPECT_EQ(RestoreDocument(kGprs, Replaced(document, "internet.example", std::string(32, 'x'))), S_OK)
        << TakeErrorDescription();
    EXPECT_EQ(Nvd().Setting(0x2003)->size(), 33u);
}

TEST_F(ItemFailures, AGarbageValueLongerThanItsSizeIsBackedUpWholeAndNotWrittenBack)
{
    phone::StoredSettings longName = demo;
    longName.garbage[12] = std::vector<BYTE>(39, 'n');
    longName.garbage[12].push_back(0);
    Connect(PhoneWith(longName));
    auto storage = MemoryStorage();
    ASSERT_EQ(Backup(kGprs, storage), S_OK) << TakeErrorDescription();
    EXPECT_TRUE(Contains(StreamBytes(storage, kGprs.name), "<Value>" + std::string(39, 'n') + "</Value>"));
    Connect(PhoneWith(Differing(demo)));
    EXPECT_EQ(Restore(kGprs, storage), SettingsError::MoreBytesThanSize);
    EXPECT_TRUE(Contains(TakeErrorDescription(), "CGarbageHandler::WriteData: 40 bytes are more than the setting 0x0000000C holds"));
    EXPECT_TRUE(PhoneUntouched());
}

TEST_F(ItemFailures, AFilePathTheTargetPhoneLacksWritesNothing)
{
    const std::string document = BackedUpThenConnectedToAnother(kPushToTalk);
    EXPECT_EQ(RestoreDocument(kPushToTalk, Replaced(document, "ptt_alert.aac", "missing.aac")), DataItemError::BadArguments);
    const std::string error = TakeErrorDescription();
    // The text names the file it could not find, and the setting.
    EXPECT_TRUE(Contains(error, "CHandlerBase::WriteDataToPhone: unable to translate file path and name to file id: ")) << error;
    EXPECT_TRUE(Contains(error, "\\missing.aac (setting ")) << error;
    EXPECT_TRUE(PhoneUntouched());

    // The screen saver's picture likewise.
    const CItemIdentity screenSaver{CStringW(u"ScreenSaver"), CStringW(u"1.0")};
    const std::string pictures = BackedUpThenConnectedToAnother(screenSaver);
    ASSERT_TRUE(Contains(pictures, "stars.jpg")) << pictures;
    EXPECT_EQ(RestoreDocument(screenSaver, Replaced(pictures, "stars.jpg", "missing.jpg")), DataItemError::BadArguments);
    const std::string named = TakeErrorDescription();
    EXPECT_TRUE(Contains(named, "file id: \\Data\\Images\\missing.jpg (setting ")) << named;
    EXPECT_TRUE(PhoneUntouched());

    // An empty path is the identifier 0.
    BackedUpThenConnectedToAnother(kPushToTalk);
    ASSERT_EQ(RestoreDocument(kPushToTalk, Replaced(document, "C:\\Data\\Sounds\\Alerts\\ptt_alert.aac", "")), S_OK)
        << TakeErrorDescription();
    EXPECT_EQ(Garbage().Setting(11), (std::vector<BYTE>{0, 0, 0, 0}));
}

TEST_F(ItemFailures, AFileIdentifierThePhoneLacksFailsTheBackup)
{
    phone::StoredSettings unknownFile = demo;
    unknownFile.garbage[11] = {0x10, 0x00, 0x0F, 0xFF};
    Connect(PhoneWith(unknownFile));
    auto storage = MemoryStorage();
    EXPECT_EQ(Backup(kPushToTalk, storage), DataItemError::BadArguments);
    EXPECT_TRUE(Contains(TakeErrorDescription(), "CHandlerBase::WriteDataToXml: unable to translate file id to file path and name"));
    // Nothing was saved into the stream.
    EXPECT_EQ(StreamBytes(storage, kPushToTalk.name), "");
}

TEST_F(ItemFailures, AnEmptyNvdReadIsAnEmptyTextAndNoNumber)
{
    SettingXml text{.name = "Text", .size = "8", .type = "StringFixed", .stringType = "Ascii", .id = "0x3001"};
    SettingXml number{.name = "Number", .size = "2", .id = "0x3002"};
    const Configuration texts(ItemXml(text.Xml(), kDemoSoftwareVersion, "PushToTalkSettings"));
    const Configuration numbers(ItemXml(text.Xml() + number.Xml(), kDemoSoftwareVersion, "PushToTalkSettings"));
    auto storage = MemoryStorage();

    productConfiguration = texts.Set();
    Connect(PhoneWith(demo));  // it holds no NVD setting 0x3001
    ASSERT_EQ(Backup(kPushToTalk, storage), S_OK) << TakeErrorDescription();
    EXPECT_TRUE(Contains(StreamBytes(storage, kPushToTalk.name), "<Name>Text</Name>\n      <Value/>"));

    productConfiguration = numbers.Set();
    Connect(PhoneWith(demo));
    EXPECT_EQ(Backup(kPushToTalk, storage), ProductDataError::ReadPastEnd);
    EXPECT_TRUE(Contains(TakeErrorDescription(), "Number: read past the end of the data"));
}

TEST_F(ItemFailures, TheRequestsAreTheServersLayouts)
{
    Connect(PhoneWith(demo));
    auto storage = MemoryStorage();
    ASSERT_EQ(Backup(kGprs, storage), S_OK) << TakeErrorDescription();
    // Without the object ids (bytes 6 and 7) and the transaction id (byte 8).
    std::vector<std::string> requests;
    for (const std::string& line : Frames())
        if (line.rfind("> ", 0) == 0)
            requests.push_back(line.substr(2, 17) + " .. .. .." + line.substr(2 + 26));
    EXPECT_EQ(requests, (std::vector<std::string>{
                            "00 00 10 43 00 10 .. .. .. 05 00 00 00 00 20 03 00 00 00 20 00 00",  // Name
                            "00 00 10 7A 00 06 .. .. .. 02 0C 00",                                 // UserName
                            "00 00 10 7A 00 06 .. .. .. 02 0D 00",                                 // Method
                            "00 00 10 43 00 10 .. .. .. 05 00 00 00 00 20 03 00 00 00 01 00 20",  // Secure
                            "00 00 10 7A 00 06 .. .. .. 02 0E 00",                                 // DataCompression
                        }));

    Connect(PhoneWith(Differing(demo)));
    ASSERT_EQ(Restore(kGprs, storage), S_OK) << TakeErrorDescription();
    requests.clear();
    for (const std::string& line : Frames())
        if (line.rfind("> ", 0) == 0)
            requests.push_back(line.substr(2, 17) + " .. .. .." + line.substr(2 + 26, 21));
    EXPECT_EQ(requests, (std::vector<std::string>{
                            "00 00 10 43 00 32 .. .. .. 07 00 00 00 00 20 03",  // Name: 32 bytes at offset 0
                            "00 00 10 7A 00 0B .. .. .. 04 0C 67 75 65 73 74",  // UserName "guest" and its terminator
                            "00 00 10 7A 00 06 .. .. .. 04 0D 01",              // Method
                            "00 00 10 43 00 13 .. .. .. 07 00 00 00 00 20 03",  // Secure
                            "00 00 10 7A 00 06 .. .. .. 04 0E 01",              // DataCompression
                        }));
}

TEST_F(ItemFailures, IdentifiersOffsetsAndSizesBeyondTheirFieldsReachNoOtherSetting)
{
    const std::pair<SettingXml, const char*> cases[] = {
        {{.name = "WideGarbage", .server = "Garbage", .id = "0x10C"},  // 12 in its low byte
         "Qel::ServerApi::Srvgarbage::CSettValueGetReq::GetData() Field: Field1: the value 268 does not fit 8 bits"},
        {{.name = "WideOffset", .id = "0x2003", .offset = "0x10000"},
         "Qel::ServerApi::Nvd::CGetReq::GetData() Field: Field4: the value 65536 does not fit 16 bits"},
        {{.name = "WideSize", .size = "0x10001", .type = "StringFixed", .stringType = "Ascii", .id = "0x2003"},
         "Qel::ServerApi::Nvd::CGetReq::GetData() Field: Field3: the value 65537 does not fit 16 bits"},
    };
    for (const auto& [setting, text] : cases) {
        const Configuration wide(ItemXml(setting.Xml(), kDemoSoftwareVersion, "PushToTalkSettings"));
        productConfiguration = wide.Set();
        Connect(PhoneWith(demo));
        auto storage = MemoryStorage();
        EXPECT_EQ(Backup(kPushToTalk, storage), hr(0x84030024)) << setting.name;
        EXPECT_TRUE(Contains(TakeErrorDescription(), text)) << setting.name;
        EXPECT_TRUE(Frames().empty()) << setting.name;
    }
}

}  // namespace
