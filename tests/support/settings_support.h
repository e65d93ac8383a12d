// What the settings tests share: product configurations written from a few lines, a handler whose
// records a test can set, documents in memory, the thread's error text, and the general
// data-access item on the shared item fixture with phones that hold the demo's settings.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/handlerbase.h"
#include "host/phone_version_service.h"
#include "config_support.h"
#include "phone/demo_settings.h"
#include "phone/servers/file.h"
#include "error_info.h"
#include "item_test.h"
#include "memory_stream.h"

namespace settings_test {

using test_support::TakeErrorDescription;

inline const CItemIdentity kItem{CStringW(u"TestSettings"), CStringW(u"1.0")};
inline constexpr char kSoftwareVersion[] = "V 06.10";

// One Setting element of a configuration; a field set to nullptr is left out.
struct SettingXml {
    const char* name = "S";
    const char* size = "1";
    const char* type = "UInt";
    const char* endianess = "BigEndian";
    const char* stringType = nullptr;
    const char* server = "NVD";
    const char* id = "1";
    const char* offset = "0";

    std::string Xml() const
    {
        std::string xml = "<Setting>";
        const auto field = [&xml](const char* tag, const char* text) {
            if (text)
                xml += std::string("<") + tag + ">" + text + "</" + tag + ">";
        };
        field("Name", name);
        field("Size", size);
        field("Type", type);
        field("Endianess", endianess);
        field("StringType", stringType);
        if (server || id || offset) {
            xml += "<ISIServer>";
            field("Name", server);
            field("ID", id);
            field("Offset", offset);
            xml += "</ISIServer>";
        }
        return xml + "</Setting>";
    }
};

inline std::string GroupXml(const std::string& name, const std::string& content)
{
    return "<Group><Name>" + name + "</Name>" + content + "</Group>";
}

// The item element of the test item with one Configuration of `content` per software version.
inline std::string ItemXml(const std::string& content, const std::string& softwareVersion = kSoftwareVersion,
                           const std::string& itemName = "TestSettings", const std::string& version = "1.0")
{
    return "<" + itemName + " Version=\"" + version + "\"><Configuration><SWVersion>" + softwareVersion + "</SWVersion>" +
           content + "</Configuration></" + itemName + ">";
}

// A product configuration loaded from a file of its own.
class Configuration {
public:
    explicit Configuration(const std::string& dataItems)
        : m_set(hostconfig::LoadConfiguration(m_folder, hostconfig::ConfigurationXml(dataItems)))
    {
    }

    CComPtr<IKxConfigurationOfProduct> Product() const { return hostconfig::ConfigurationOfProduct(m_set); }
    const CComPtr<IConfigurationSet>& Set() const { return m_set; }

    // Every Setting node of the configuration, in document order.
    std::vector<CComPtr<IKxConfiguration>> SettingNodes() const
    {
        CComPtr<IKxConfigurationNodeList> list;
        EXPECT_EQ(Product()->SelectNodes(CComBSTR(u"//Setting"), &list), S_OK);
        LONG count = 0;
        list->GetCount(&count);
        std::vector<CComPtr<IKxConfiguration>> nodes(static_cast<std::size_t>(count));
        for (LONG i = 0; i < count; ++i)
            list->GetItem(i, &nodes[static_cast<std::size_t>(i)]);
        return nodes;
    }

private:
    hostconfig::TempFolder m_folder;
    CComPtr<IConfigurationSet> m_set;
};

// A handler without a phone, whose records the test may add.
class TestHandler : public CHandlerBase {
public:
    TestHandler() : CHandlerBase(nullptr, nullptr) {}

    CInfoBase& Add(std::unique_ptr<CInfoBase> record)
    {
        m_settings.push_back(std::move(record));
        return *m_settings.back();
    }
};

// A record with its description and data.
template <class Info = CGarbageInfo>
std::unique_ptr<CInfoBase> Record(const char16_t* name, DWORD type, DWORD size, std::vector<unsigned char> data,
                                  std::vector<std::u16string> groups = {}, DWORD order = SettingBigEndian,
                                  DWORD stringType = 2)
{
    auto record = std::make_unique<Info>(name, type);
    record->SetSize(size);
    record->SetData(std::move(data));
    record->SetGroupNames(std::move(groups));
    record->SetByteOrder(order);
    record->SetStringType(stringType);
    return record;
}

inline CComPtr<MemoryStream> NewStream(std::string bytes = {})
{
    return CComPtr<MemoryStream>(new MemoryStream(std::move(bytes)));
}

// The demo phone's MCU software version text, and its first line: the software version that
// the demo configuration describes.
inline const std::string kDemoVersionText = *phone::Profile::Demo().versions.mcuSoftware;
inline constexpr char kDemoSoftwareVersion[] = "V 21.0.045";

// The twenty rows of the item, in the component table's order.
inline const std::vector<CItemIdentity>& TwentyRows()
{
    static const std::vector<CItemIdentity> rows = [] {
        std::vector<CItemIdentity> list;
        for (const char16_t* name :
             {u"PushToTalkSettings", u"StaticMenuSettings", u"GPRSModemSettings", u"BrowserPreferences",
              u"BrowserPreferencesHidden", u"CameraSettings", u"StartupSettings", u"StartupSettingsHidden",
              u"ShutdownSettings", u"ShutdownSettingsHidden", u"ScreenSaver", u"BluetoothSettings",
              u"SpreloAppearanceSettings", u"OperatorLogo", u"CallSettings", u"CallSettingsHidden", u"ContactsSettings",
              u"CalculatorSettings", u"MiniDisplaySettings"})
            list.push_back({CStringW(name), CStringW(u"1.0")});
        list.push_back({CStringW(u"DateTimeUiSettings"), CStringW(u"2.0")});
        return list;
    }();
    return rows;
}

// A phone with the file server (holding the files the settings name) and the settings.
inline std::shared_ptr<phone::Phone> PhoneWith(const phone::StoredSettings& settings)
{
    auto simulated = std::make_shared<phone::Phone>();
    auto files = std::make_unique<phone::FileServer>();
    phone::AddDemoSettingFiles(files->Store());
    simulated->AddServer(std::move(files));
    phone::LoadSettings(*simulated, settings);
    return simulated;
}

// The demo's settings with every byte changed and every length kept.
inline phone::StoredSettings Differing(phone::StoredSettings settings)
{
    for (auto& entry : settings.nvd)
        for (BYTE& byte : entry.second)
            byte ^= 0xA5;
    for (auto& entry : settings.garbage)
        for (BYTE& byte : entry.second)
            byte ^= 0xA5;
    return settings;
}

using test_support::MemoryStorage;

// The bytes of a stream of the storage; empty when there is none.
inline std::string StreamBytes(IStorage* storage, const CStringW& name)
{
    return test_support::StreamText(storage, platform::wide_to_utf8(name.view())).value_or(std::string());
}

inline void StoreStream(IStorage* storage, const CStringW& name, const std::string& bytes)
{
    test_support::WriteStream(storage, platform::wide_to_utf8(name.view()), bytes);
}

// The general data-access item on the shared fixture: each Connect makes a new item over a
// phone whose MCU software version text the test chooses.
class SettingsItemTest : public test_support::ItemTest {
protected:
    ~SettingsItemTest() override { item.Release(); }

    void Connect(std::shared_ptr<phone::Phone> simulated, const std::string& versionText = kDemoVersionText)
    {
        item.Release();
        facts = std::make_shared<phone::ProductFacts>(phone::VersionTexts{.mcuSoftware = versionText});
        ConnectPhone(std::move(simulated), host::PhoneVersionService::Create(facts));
        item = CreateItem(CLSID_GeneralDataAccess, "", "");
        ASSERT_TRUE(item);
    }

    HRESULT Backup(const CItemIdentity& row, IStorage* storage)
    {
        Name(row);
        return item->Backup(storage, CComBSTR(row.name.view()), 0, abortEvent);
    }
    HRESULT Restore(const CItemIdentity& row, IStorage* storage)
    {
        Name(row);
        return item->Restore(storage, CComBSTR(row.name.view()), 0, abortEvent);
    }

    phone::NvdServer& Nvd() { return ServerOf<phone::NvdServer>(); }
    phone::GarbageServer& Garbage() { return ServerOf<phone::GarbageServer>(); }

    std::shared_ptr<phone::ProductFacts> facts;  // the phone's version texts
    CComPtr<IDataItemComponent> item;

private:
    template <class Server>
    Server& ServerOf()
    {
        return dynamic_cast<Server&>(*router->FindServer(Server::kResource));
    }

    void Name(const CItemIdentity& row)
    {
        item->put_Name(CComBSTR(row.name.view()));
        item->put_Version(CComBSTR(row.version.view()));
    }
};

}  // namespace settings_test
