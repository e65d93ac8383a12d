// The user profiles item against the simulated user-profile and file servers: what the demo
// phone's profiles store (file references as paths), a restore into a phone whose files have
// other ids, the selection by the product configuration and its errors, the refused
// software versions, and the stored forms that are refused before anything is written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/product_configuration.h"
#include "phone/demo_settings.h"
#include "phone/servers/file.h"
#include "phone/servers/upf.h"
#include "platform/format.h"
#include "platform/handles.h"
#include "support/item_test.h"
#include "support/item_support.h"

namespace {

using namespace test_support;
using phone::UpfSection;
using phone::UpfServer;
using phone::UpfState;

constexpr BYTE kFileTypes[] = {0x03, 0x05, 0x0D, 0x12, 0x13, 0x16, 0x18};
bool IsFileType(BYTE type) { return std::find(std::begin(kFileTypes), std::end(kFileTypes), type) != std::end(kFileTypes); }

// The hex lines of a stored document's payload.
std::vector<std::string> PayloadLines(const std::string& document)
{
    const std::size_t start = document.find("<![CDATA[") + 9;
    const std::string payload = document.substr(start, document.find("]]>") - start);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < payload.size();) {
        const std::size_t end = payload.find('\n', at);
        lines.push_back(payload.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::string Stored(const std::string& payload)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<SettingsData><UserProfiles Version=\"1.0\"><![CDATA[" +
           payload + "]]></UserProfiles></SettingsData>\r\n";
}

std::string Hex(std::u16string_view path)
{
    std::string text;
    char byte[4];
    for (const char16_t unit : path) {
        std::snprintf(byte, sizeof byte, "%02X,", unit >> 8);
        text += byte;
        std::snprintf(byte, sizeof byte, "%02X,", unit & 0xFF);
        text += byte;
    }
    return text + "00,00,";
}

class UserProfiles : public ItemTest {
protected:
    ~UserProfiles() override
    {
        std::error_code ignored;
        std::filesystem::remove(m_configuration, ignored);
    }

    CComPtr<IDataItemComponent> Item() { return CreateItem(CLSID_UserProfiles, "UserProfiles", "1.0"); }

    // Items created from now on read `body` as their Configuration element's content (none:
    // a configuration without the item's node).
    void Configure(const std::optional<std::string>& body)
    {
        m_configuration = std::filesystem::temp_directory_path() / ("kx_upf_" + std::to_string(::getpid()) + ".xml");
        std::ofstream(m_configuration) << "<ProductConfiguration><ProductData><DataItems>"
                                       << (body ? "<UserProfiles><Configuration>" + *body + "</Configuration></UserProfiles>" : "")
                                       << "</DataItems></ProductData></ProductConfiguration>";
        CComPtr<IConfigurationSet> set;
        ASSERT_EQ(host::LoadProductConfiguration(m_configuration.string(), &set), S_OK);
        UseConfiguration(set);
    }

    void ConnectPhoneWithVersion(const std::string& version)
    {
        phone::Profile profile = phone::Profile::Demo();
        profile.versions.mcuSoftware = version;
        ConnectPhone(profile);
    }

    UpfServer& Upf() { return dynamic_cast<UpfServer&>(*router->FindServer(UpfServer::kResource)); }
    phone::FileStore& Files() { return dynamic_cast<phone::FileServer&>(*router->FindServer(phone::FileServer::kResource)).Store(); }
    UpfState PhoneUpf() const { return PhoneState().Section<UpfSection>().state; }

private:
    std::filesystem::path m_configuration;
};

TEST_F(UserProfiles, TheDemoProfilesAreStoredWithEveryTypeAndFilesAsPaths)
{
    auto item = Item();
    ProgressRecorder progress(item);
    const std::optional<std::string> stored = BackupDocument(item);
    ASSERT_TRUE(stored) << TakeErrorDescription();
    const std::vector<std::string> lines = PayloadLines(*stored);
    ASSERT_EQ(lines.size(), 2u + 124u);  // five modes of 25 types, the last without type 20
    EXPECT_EQ(lines[0], "03,00,00,00,");
    EXPECT_EQ(lines[1], "7C,");
    EXPECT_EQ(lines[2], "00,01,00,00,10,");  // type 0 of profile 1, raw: 0 and its one byte
    const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("03,01,00,01,00,00,00,01," + Hex(phone::kAlertTonePath)));  // by its File2 id
    EXPECT_TRUE(has("03,02,00,01,00,00,00,01," + Hex(u"Data\\Images\\stars.jpg")));  // by its FMAN id: no root
    EXPECT_TRUE(has("18,05,00,00,00,02,02,02,00,00,00,02,"));                      // kind 2 is no file: raw
    EXPECT_TRUE(has("0A,01,01,00,"));                                              // an empty value
    EXPECT_EQ(progress.Values(), (std::vector<LONG>{20, 40, 60, 80, 100}));
    for (const Progress& event : progress.events)
        EXPECT_EQ(event, (Progress{"", 0, event.value}));
    EXPECT_TRUE(Traced("CUserProfiles::BackupDataItem"));
    EXPECT_TRUE(Traced("CUserProfiles::GetVersionInfo"));
}

TEST_F(UserProfiles, ARestoreIntoAPhoneWhoseFilesHaveOtherIdsPointsAtTheSamePaths)
{
    const std::optional<std::string> stored = BackupDocument(Item());
    ASSERT_TRUE(stored);
    ConnectPhone(phone::MakeBlankProfile());
    Files().AddFile(u"C:\\Other\\stars.jpg", {1}, {.fman = 0x00040404});  // the same name elsewhere, found first
    Files().AddFile(phone::kAlertTonePath, {2}, {.file2 = 0x20000777});
    Files().AddFile(phone::kScreenSaverPath, {3}, {.fman = 0x00050505});
    auto item = Item();
    ProgressRecorder progress(item);
    ASSERT_EQ(RestoreDocument(item, *stored), S_OK) << TakeErrorDescription();
    EXPECT_EQ(progress.Values(), (std::vector<LONG>{0}));  // one request of 124 settings

    const UpfState demo = phone::Profile::Demo().Section<UpfSection>().state;
    const UpfState restored = PhoneUpf();
    EXPECT_EQ(restored.active, demo.active);
    ASSERT_EQ(restored.modes.size(), demo.modes.size());
    phone::FileStore demoFiles;
    phone::AddDemoSettingFiles(demoFiles);
    const auto pathOf = [](const phone::FileStore& store, const std::vector<BYTE>& value) {
        const DWORD id = Big(value, 0, 4);
        const phone::FileStore::Entry* entry = (id & 0xF0000000) ? store.FindFile2(id) : store.FindFman(id);
        return entry ? phone::FileStore::PathOf(*entry) : std::u16string();
    };
    for (const auto& [number, mode] : demo.modes) {
        for (const auto& [type, setting] : mode) {
            SCOPED_TRACE(std::to_string(number) + "/" + std::to_string(type));
            const phone::UpfSetting& now = restored.modes.at(number).at(type);
            EXPECT_EQ(now.extra, setting.extra);
            if (IsFileType(type) && Big(setting.value, 4, 4) == 1) {
                EXPECT_NE(now.value, setting.value);
                EXPECT_EQ(Big(now.value, 4, 4), 1u);
                EXPECT_EQ(pathOf(Files(), now.value), pathOf(demoFiles, setting.value));
            } else {
                EXPECT_EQ(now.value, setting.value);
            }
        }
    }
    EXPECT_EQ(BackupDocument(Item()), stored);
}

TEST_F(UserProfiles, ARestoreIntoTheDemoPhoneGivesTheSameBackup)
{
    const std::optional<std::string> stored = BackupDocument(Item());
    ConnectPhone(phone::Profile::Demo());
    ASSERT_EQ(RestoreDocument(Item(), *stored), S_OK) << TakeErrorDescription();
    EXPECT_EQ(PhoneState().Section<UpfSection>(), phone::Profile::Demo().Section<UpfSection>());
}

TEST_F(UserProfiles, WithoutItsConfigurationEveryProfileIsAskedForUntilAnInvalidMode)
{
    const std::optional<std::string> configured = BackupDocument(Item());
    Configure(std::nullopt);
    auto item = Item();
    ProgressRecorder progress(item);
    EXPECT_EQ(BackupDocument(item), configured);
    EXPECT_EQ(progress.Values().size(), 7u);  // profiles 1 to 6 and the 7th's before the reply
}

TEST_F(UserProfiles, TheConfigurationSelectsProfilesAndSettingTypes)
{
    Configure("<Profiles><Profile><Name>A</Name><Index>1</Index></Profile><Profile><Name>B</Name><Index>5</Index></Profile>"
              "<Profile><Name>never</Name><Index>0</Index></Profile><Profile><Index>255</Index><Name>x</Name></Profile></Profiles>"
              "<Settings><Setting><Name>a</Name><Index>1A</Index></Setting><Setting><Name>b</Name><Index>0x03</Index></Setting>"
              "<Setting><Name>c</Name><Index> 7</Index></Setting></Settings>");
    auto item = Item();
    ProgressRecorder progress(item);
    const std::optional<std::string> stored = BackupDocument(item);
    ASSERT_TRUE(stored) << TakeErrorDescription();
    EXPECT_EQ(progress.Values(), (std::vector<LONG>{50, 100}));  // 100 x 5 / 2 is capped
    const std::vector<std::string> lines = PayloadLines(*stored);
    ASSERT_EQ(lines.size(), 2u + 4u);  // types 3 and 7 of both profiles; neither holds type 1A
    EXPECT_EQ(lines[1], "04,");
    for (std::size_t i = 2; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].rfind("03,01", 0) == 0 || lines[i].rfind("07,01", 0) == 0 || lines[i].rfind("03,05", 0) == 0 ||
                    lines[i].rfind("07,05", 0) == 0)
            << lines[i];
}

TEST_F(UserProfiles, ConfigurationErrorsHaveTheirCodes)
{
    const std::pair<std::string, HRESULT> cases[] = {
        {"<Settings><Setting><Name>s</Name><Index>1G</Index></Setting></Settings>", hr(0x841F1012)},
        {"<Settings><Setting><Name>s</Name><Index></Index></Setting></Settings>", hr(0x841F1012)},
        {"<Settings><Setting><Name>s</Name><Index>100</Index></Setting></Settings>", hr(0x841F1011)},
        {"<Settings><Setting><Name>s</Name><Index>-1</Index></Setting></Settings>", hr(0x841F1011)},
        {"<Settings><Setting><Name></Name><Index>FFFFFFFFF</Index></Setting></Settings>", hr(0x841F1011)},
        {"<Profiles><Profile><Name>p</Name><Index>256</Index></Profile></Profiles>", hr(0x841F1013)},
        {"<Profiles><Profile><Name>p</Name><Index>-1</Index></Profile></Profiles>", hr(0x841F1013)},
        {"<Profiles><Profile><Name>p</Name><Index>one</Index></Profile></Profiles>", DISP_E_TYPEMISMATCH},
    };
    for (const auto& [body, code] : cases) {
        SCOPED_TRACE(body);
        Configure(body);
        auto storage = MemoryStorage();
        EXPECT_EQ(Backup(Item(), storage), code);
        const std::string text = TakeErrorDescription();
        if (body.find("<Name></Name>") != std::string::npos) {
            EXPECT_NE(text.find("unnamed"), std::string::npos) << text;
        }
    }
    EXPECT_TRUE(RequestsOf(Frames(), UpfServer::kSettingsRead).empty());
}

TEST_F(UserProfiles, PhonesOfTheUnsupportedVersionsAreRefusedBeforeAnyExchange)
{
    const std::pair<std::string, HRESULT> cases[] = {
        {"V 1.02\n01-01-01\nNHM-5", hr(0x841F100A)},
        {"V 01.40\nNHM-6", hr(0x841F100A)},
        {"V 03.06\nRM-11", hr(0x841F100A)},
        {"V 03.08\nRM-11", S_OK},
        {"V 500.00\nRM-37", hr(0x841F100A)},
        {"V 500.00\nNHM-6", S_OK},  // its group alone decides
        {"V 1.00\nRM-424", S_OK},   // a type on no list
        {"", hr(0x841F1009)},
    };
    for (const auto& [version, code] : cases) {
        SCOPED_TRACE(version);
        ConnectPhoneWithVersion(version);
        auto storage = MemoryStorage();
        EXPECT_EQ(Backup(Item(), storage), code) << TakeErrorDescription();
        if (code != S_OK) {
            EXPECT_TRUE(Frames().empty());
        }
    }
}

TEST_F(UserProfiles, FileReferencesWithoutAPathFailTheBackup)
{
    const std::pair<DWORD, HRESULT> cases[] = {
        {0x10000999, hr(0x841F100F)},  // no such File2 file
        {0x00000999, hr(0x841F100F)},  // no such FMAN file
        {phone::FileStore::kFmanRootId, hr(0x841F1007)},  // a root: its path is empty
    };
    for (const auto& [id, code] : cases) {
        phone::Profile profile = phone::Profile::Demo();
        std::vector<BYTE>& value = profile.Section<UpfSection>().state.modes[1][0x03].value;
        value = {static_cast<BYTE>(id >> 24), static_cast<BYTE>(id >> 16), static_cast<BYTE>(id >> 8), static_cast<BYTE>(id), 0, 0, 0, 1};
        ConnectPhone(profile);
        auto storage = MemoryStorage();
        EXPECT_EQ(Backup(Item(), storage), code);
        EXPECT_FALSE(TakeErrorDescription().empty());
    }
}

TEST_F(UserProfiles, StoredFormsWithoutWhatARecordNeedsAreRefusedBeforeAnyWrite)
{
    const std::string cases[] = {
        "",                           // no active profile
        "01,00,00,00,\n00,\n",        // no records
        "01,00,00,00,\n02,\n03,01,00,00,05,\n",  // fewer lines than counted
        "01,00,00,00,\n01,\n03,01,\n",           // a record without its extra byte
        "00,01,00,00,\n01,\n03,01,00,00,05,\n",  // an active profile of more than 8 bits
    };
    for (const std::string& payload : cases) {
        SCOPED_TRACE(payload);
        EXPECT_EQ(RestoreDocument(Item(), Stored(payload)), hr(0x841F1005));
    }
    EXPECT_TRUE(Frames().empty());
    EXPECT_EQ(PhoneUpf(), phone::Profile::Demo().Section<UpfSection>().state);
}

TEST_F(UserProfiles, RestoreWritesRawValuesAndTakesStoredPathsForFileTypesOnly)
{
    // Type 3 holds a stored path in raw form (byte 0 is not looked at); type 4 holds the same
    // bytes and goes to the phone as they stand.
    const std::string path = "00,00,00,00,01," + Hex(phone::kAlertTonePath);
    ASSERT_EQ(RestoreDocument(Item(), Stored("02,00,00,00,\n02,\n03,01,07," + path + "\n04,01,00," + path + "\n")), S_OK)
        << TakeErrorDescription();
    const UpfState state = PhoneUpf();
    EXPECT_EQ(state.active, 2);
    EXPECT_EQ(state.modes.at(1).at(3).value, (std::vector<BYTE>{0x10, 0x00, 0x01, 0x01, 0, 0, 0, 1}));
    EXPECT_EQ(state.modes.at(1).at(3).extra, 7);
    EXPECT_EQ(state.modes.at(1).at(4).value.size(), 4u + 2 * std::u16string_view(phone::kAlertTonePath).size() + 2);
}

TEST_F(UserProfiles, RestoreFailures)
{
    const std::string document = Stored("02,00,00,00,\n01,\n01,01,00,00,42,\n");
    Upf().ForceStatus(UpfServer::kSettingsWrite, 3);  // not allowed: accepted
    EXPECT_EQ(RestoreDocument(Item(), document), S_OK);
    EXPECT_EQ(PhoneUpf().active, 2);
    ConnectPhone(phone::Profile::Demo());
    Upf().ForceStatus(UpfServer::kSettingsWrite, 6);
    EXPECT_EQ(RestoreDocument(Item(), document), hr(0x841F1004));
    EXPECT_NE(TakeErrorDescription().find("UPF_INVALID_DATA"), std::string::npos);
    EXPECT_EQ(PhoneUpf().active, 3);  // the change comes after all settings
    Upf().ForceStatus(UpfServer::kSettingsWrite, std::nullopt);
    Upf().ForceStatus(UpfServer::kActiveModeChange, 2);
    EXPECT_EQ(RestoreDocument(Item(), document), hr(0x841F100B));
    EXPECT_NE(TakeErrorDescription().find("UPF_INVALID_MODE"), std::string::npos);
    Upf().ForceStatus(UpfServer::kActiveModeRead, 8);
    auto storage = MemoryStorage();
    EXPECT_EQ(Backup(Item(), storage), hr(0x841F100C));

    ConnectPhone(phone::MakeBlankProfile());
    Files().AddFile(u"C:\\other.jpg");  // the only file
    EXPECT_EQ(RestoreDocument(Item(), Stored("01,00,00,00,\n01,\n03,01,00,01,00,00,00,01," + Hex(u"Images\\none.jpg") + "\n")),
              hr(0x841F1008));
    EXPECT_EQ(RestoreDocument(Item(), Stored("01,00,00,00,\n01,\n03,01,00,01,00,00,00,01," + Hex(u"C:\\none.jpg") + "\n")),
              hr(0x841F100E));
}

// A referenced file the phone lacks fails all the settings, found before the first is
// written: the settings stored before it do not overwrite the phone's own. A hex piece that is
// no number is damage, refused before any exchange.
TEST_F(UserProfiles, AMissingFileOrADamagedLineLeavesThePhonesSettingsAsTheyWere)
{
    std::string records;
    for (int type = 1; type <= 40; ++type)
        records += platform::format("%02X,01,00,00,%02X,\n", type == 3 ? 4 : type, type);
    records += "03,01,00,01,00,00,00,01," + Hex(u"C:\\none.jpg") + "\n";
    const std::string stored = Stored(platform::format("01,00,00,00,\n%02X,\n", 41) + records);
    const UpfState before = PhoneUpf();
    EXPECT_EQ(RestoreDocument(Item(), stored), hr(0x841F100E));
    EXPECT_NE(TakeErrorDescription().find("C:\\none.jpg"), std::string::npos);
    EXPECT_EQ(PhoneUpf(), before);

    const std::size_t frames = Frames().size();
    for (const std::string payload : {"01,00,00,0G,\n01,\n01,01,00,00,42,\n", "01,00,00,00,\n01,\n01,01,00,00,4 2,\n",
                                      "01,00,00,00,\nxx,\n01,01,00,00,42,\n"}) {
        EXPECT_EQ(RestoreDocument(Item(), Stored(payload)), hr(0x841E8006)) << payload;
        EXPECT_NE(TakeErrorDescription().find("is no hexadecimal number"), std::string::npos) << payload;
    }
    EXPECT_EQ(Frames().size(), frames);
    EXPECT_EQ(PhoneUpf(), before);
}

TEST_F(UserProfiles, AnAbortStopsBothDirections)
{
    const std::optional<std::string> stored = BackupDocument(Item());
    SetEvent(abortEvent);
    auto storage = MemoryStorage();
    EXPECT_EQ(Backup(Item(), storage), hr(0x841F1000));
    EXPECT_EQ(RestoreDocument(Item(), *stored), hr(0x841F1000));
    EXPECT_TRUE(RequestsOf(Frames(), UpfServer::kSettingsWrite).empty());
}

}  // namespace
