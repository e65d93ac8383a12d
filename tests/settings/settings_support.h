// What the settings tests share: product configurations written from a few lines, a handler whose
// records a test can set, documents in memory, and the thread's error text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/handlerbase.h"
#include "hostconfig/config_support.h"
#include "support/error_info.h"
#include "xml/memory_stream.h"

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

}  // namespace settings_test
