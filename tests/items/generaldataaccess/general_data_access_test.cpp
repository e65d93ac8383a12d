// The general data-access item end to end: the module as installed, the host with the demo
// product configuration, and simulated phones holding the demo's NVD and garbage settings.
#include <gtest/gtest.h>

#include <map>

#include "support/settings_support.h"
#include "platform/com.h"

namespace {

using namespace settings_test;

// One stored or configured setting: its groups from the outermost, joined by "/", its name and,
// for a stored one, its value.
struct Entry {
    std::string groups;
    std::string name;
    std::string value;
    bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& entry, std::ostream* out) { *out << entry.groups << "/" << entry.name << " = '" << entry.value << "'"; }

CComPtr<IXMLDOMDocument2> Parsed(const std::string& xml)
{
    CComPtr<IXMLDOMDocument2> document;
    EXPECT_EQ(platform::CreateDomDocument(IID_IXMLDOMDocument2, reinterpret_cast<void**>(&document)), S_OK);
    document->put_preserveWhiteSpace(VARIANT_TRUE);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    EXPECT_EQ(document->loadXML(CComBSTR(platform::utf8_to_wide(xml)), &loaded), S_OK);
    EXPECT_EQ(loaded, VARIANT_TRUE) << xml;
    return document;
}

std::string TextAt(IXMLDOMNode* node, const char16_t* path)
{
    CComPtr<IXMLDOMNode> found;
    if (node->selectSingleNode(CComBSTR(path), &found) != S_OK || !found)
        return "<none>";
    CComBSTR text;
    found->get_text(&text);
    return platform::wide_to_utf8(text.view());
}

// Every Setting below the nodes that `xpath` selects, in document order.
std::vector<Entry> Entries(IXMLDOMDocument2* document, const std::u16string& xpath, bool withValues)
{
    CComPtr<IXMLDOMNodeList> settings;
    EXPECT_EQ(document->selectNodes(CComBSTR(xpath + u"//Setting"), &settings), S_OK);
    std::vector<Entry> entries;
    LONG count = 0;
    settings->get_length(&count);
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IXMLDOMNode> setting;
        settings->get_item(i, &setting);
        Entry entry{"", TextAt(setting, u"Name"), withValues ? TextAt(setting, u"Value") : ""};
        CComPtr<IXMLDOMNode> parent;
        setting->get_parentNode(&parent);
        while (parent) {
            CComBSTR name;
            parent->get_nodeName(&name);
            if (name.view() != u"Group")
                break;
            entry.groups = TextAt(parent, u"Name") + (entry.groups.empty() ? "" : "/" + entry.groups);
            CComPtr<IXMLDOMNode> up;
            parent->get_parentNode(&up);
            parent = up;
        }
        entries.push_back(entry);
    }
    return entries;
}

std::vector<Entry> Stored(const std::string& document, const CItemIdentity& row)
{
    return Entries(Parsed(document), u"/SettingsData/" + row.name.str() + u"[@Version='" + row.version.str() + u"']", true);
}

std::vector<Entry> Configured(const CItemIdentity& row, const char16_t* softwareVersion = u"V 21.0.045")
{
    std::ifstream file(host::DemoProductConfigurationPath());
    std::stringstream text;
    text << file.rdbuf();
    std::vector<Entry> entries =
        Entries(Parsed(text.str()),
                u"/ProductConfiguration/ProductData/DataItems/" + row.name.str() + u"[@Version='" + row.version.str() +
                    u"']/Configuration[SWVersion='" + softwareVersion + u"']",
                false);
    return entries;
}

std::vector<Entry> WithoutValues(std::vector<Entry> entries)
{
    for (Entry& entry : entries)
        entry.value.clear();
    return entries;
}

class GeneralDataAccess : public SettingsItemTest {};

TEST_F(GeneralDataAccess, ABackupOfPushToTalkSettingsIsItsNestedDocument)
{
    Connect(PhoneWith(phone::DemoSettings()));
    auto storage = MemoryStorage();
    const CItemIdentity row = TwentyRows().front();
    ASSERT_EQ(Backup(row, storage), S_OK) << TakeErrorDescription();
    EXPECT_EQ(StreamBytes(storage, row.name),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
              "<SettingsData>\n"
              "  <PushToTalkSettings Version=\"1.0\">\n"
              "    <Group>\n"
              "      <Name>Connection</Name>\n"
              "      <Setting>\n"
              "        <Name>ServerAddress</Name>\n"
              "        <Value>ptt.example.net</Value>\n"
              "      </Setting>\n"
              "      <Setting>\n"
              "        <Name>Port</Name>\n"
              "        <Value>5060</Value>\n"
              "      </Setting>\n"
              "      <Group>\n"
              "        <Name>Timers</Name>\n"
              "        <Setting>\n"
              "          <Name>KeepAliveSeconds</Name>\n"
              "          <Value>300</Value>\n"
              "        </Setting>\n"
              "        <Setting>\n"
              "          <Name>ReconnectDelay</Name>\n"
              "          <Value>15</Value>\n"
              "        </Setting>\n"
              "      </Group>\n"
              "    </Group>\n"
              "    <Group>\n"
              "      <Name>Alerts</Name>\n"
              "      <Setting>\n"
              "        <Name>AlertTone</Name>\n"
              "        <Value>C:\\Data\\Sounds\\Alerts\\ptt_alert.aac</Value>\n"
              "      </Setting>\n"
              "      <Setting>\n"
              "        <Name>AlertVolume</Name>\n"
              "        <Value>-3</Value>\n"
              "      </Setting>\n"
              "    </Group>\n"
              "    <Setting>\n"
              "      <Name>Enabled</Name>\n"
              "      <Value>1</Value>\n"
              "    </Setting>\n"
              "  </PushToTalkSettings>\n"
              "</SettingsData>\r\n");
}

TEST_F(GeneralDataAccess, EachGroupsBackupHoldsItsConfiguredSettingsInTheirGroups)
{
    Connect(PhoneWith(phone::DemoSettings()));
    auto storage = MemoryStorage();
    std::map<std::string, std::string> values;  // by "item/groups/name"
    for (const CItemIdentity& row : TwentyRows()) {
        SCOPED_TRACE(platform::wide_to_utf8(row.name.view()));
        ASSERT_EQ(Backup(row, storage), S_OK) << TakeErrorDescription();
        const std::vector<Entry> stored = Stored(StreamBytes(storage, row.name), row);
        const std::vector<Entry> configured = Configured(row);
        EXPECT_FALSE(configured.empty());
        EXPECT_EQ(WithoutValues(stored), configured);
        for (const Entry& entry : stored)
            values[platform::wide_to_utf8(row.name.view()) + "/" + entry.groups + "/" + entry.name] = entry.value;
    }
    // Values of every kind, as the document shows them.
    const std::pair<const char*, const char*> expected[] = {
        {"StaticMenuSettings/Shortcuts/LeftKey", "Messages"},           // UCS-2, big-endian
        {"StaticMenuSettings/Shortcuts/RightKey", "Contacts"},          // UCS-2, little-endian
        {"GPRSModemSettings/AccessPoint/Name", "internet.example"},     // 8-bit, with terminator
        {"BrowserPreferences/Display/Colours/LinkColour", "255"},
        {"BrowserPreferences//HomePage", "http://portal.example/caf\xC3\xA9"},  // UTF-8
        {"CameraSettings/Image/ExposureBias", "-0.7"},
        {"CameraSettings/Video/MaxLengthSeconds", "600"},
        {"CameraSettings/Video/SaveFolder", ""},                        // file identifier 0
        {"ShutdownSettingsHidden/Watchdog/TimeoutSeconds", "-1"},
        {"ScreenSaver/Appearance/Picture", "\\Data\\Images\\stars.jpg"},  // an FMAN identifier
        {"BluetoothSettings//DeviceName", "KX Phone \xC3\x98lst"},
        {"BluetoothSettings/Pairing/PinCode", "12345678"},              // BCD, big-endian
        {"SpreloAppearanceSettings/Fonts/Colours/Title/Background", "2109504"},
        {"OperatorLogo/Logo/Network", "24491F"},                        // BCD, little-endian
        {"CallSettings/Forwarding/VoiceMailNumber", "0401234567"},
        {"CallSettingsHidden//MicGainDb", "-6"},
        {"ContactsSettings/View/Separator", ", "},
        {"CalculatorSettings//LastResult", "3.141592653589793"},
        {"CalculatorSettings/Currency/Rate", "1.0837"},
        {"CalculatorSettings/Currency/Name", "\xE2\x82\xAC"},
        {"MiniDisplaySettings/Clock/Backlight/TimeoutMs", "15000"},
        {"DateTimeUiSettings//TimeSeparator", ":"},
        {"DateTimeUiSettings/Alarm/Label", "Wake up"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(values[key], value) << key;
}

TEST_F(GeneralDataAccess, ARestoreIntoAPhoneOfOtherSettingsMakesThemTheBackedUpOnes)
{
    const phone::StoredSettings demo = phone::DemoSettings();
    Connect(PhoneWith(demo));
    auto storage = MemoryStorage();
    for (const CItemIdentity& row : TwentyRows())
        ASSERT_EQ(Backup(row, storage), S_OK) << platform::wide_to_utf8(row.name.view()) << ": " << TakeErrorDescription();

    Connect(PhoneWith(Differing(demo)));
    ASSERT_NE(phone::ReadSettings(*router, demo), demo);
    for (const CItemIdentity& row : TwentyRows())
        ASSERT_EQ(Restore(row, storage), S_OK) << platform::wide_to_utf8(row.name.view()) << ": " << TakeErrorDescription();
    const phone::StoredSettings restored = phone::ReadSettings(*router, demo);
    for (const auto& [number, bytes] : demo.nvd)
        EXPECT_EQ(restored.nvd.at(number), bytes) << "NVD " << number;
    for (const auto& [number, bytes] : demo.garbage)
        EXPECT_EQ(restored.garbage.at(number), bytes) << "garbage " << int{number};
}

}  // namespace
