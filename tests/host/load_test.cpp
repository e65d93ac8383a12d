#include <gtest/gtest.h>

#include <string>

#include "support/config_support.h"

namespace {

using hostconfig::TakeErrorDescription;
using hostconfig::TempFolder;

HRESULT Load(const std::string& path, CComPtr<IConfigurationSet>& set) { return host::LoadProductConfiguration(path, &set); }

TEST(ConfigurationLoad, AFileThatIsNotThereFailsWithItsName)
{
    TempFolder folder;
    for (std::string path : {(folder.Path() / "absent.xml").string(), folder.Path().string()}) {
        SCOPED_TRACE(path);
        CComPtr<IConfigurationSet> set;
        EXPECT_EQ(Load(path, set), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
        EXPECT_FALSE(set);
        EXPECT_NE(TakeErrorDescription().find(path), std::string::npos);
    }
}

// A malformed file is refused when it is loaded, with the parser's reason and the line.
TEST(ConfigurationLoad, AMalformedFileFailsAtLoadWithTheLine)
{
    struct Case {
        const char* name;
        std::string xml;
        const char* where;  // the line, or what is wrong when there is none
    } cases[] = {
        {"truncated", "<?xml version='1.0'?>\n<ProductConfiguration>\n<ProductData>\n", "line 4"},
        {"mismatched tags", "<ProductConfiguration>\n<ProductData></DataItems>\n</ProductConfiguration>", "line 2"},
        {"no XML at all", "not a configuration", "line 1"},
        {"empty", "", "empty"},
        {"two roots", "<ProductConfiguration/>\n<ProductConfiguration/>", "line 2"},
        {"a document type", "<!DOCTYPE ProductConfiguration [<!ENTITY e 'x'>]>\n<ProductConfiguration>&e;</ProductConfiguration>",
         "line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        CComPtr<IConfigurationSet> set;
        HRESULT hr = Load(folder.Write("product.xml", c.xml), set);
        EXPECT_TRUE(FAILED(hr));
        EXPECT_EQ(static_cast<DWORD>(hr) & 0xFFFFF000u, 0xC00CE000u) << std::hex << hr;
        EXPECT_FALSE(set);
        std::string description = TakeErrorDescription();
        EXPECT_NE(description.find("is not well-formed XML"), std::string::npos) << description;
        EXPECT_NE(description.find(c.where), std::string::npos) << description;
        EXPECT_NE(description.find("product.xml"), std::string::npos) << description;
    }
}

TEST(ConfigurationLoad, AnotherRootElementIsNoProductConfiguration)
{
    TempFolder folder;
    CComPtr<IConfigurationSet> set;
    EXPECT_EQ(Load(folder.Write("product.xml", "<SettingsData><ProductData/></SettingsData>"), set),
              HRESULT_FROM_WIN32(13));
    EXPECT_FALSE(set);
    EXPECT_NE(TakeErrorDescription().find("\"SettingsData\""), std::string::npos);
    EXPECT_EQ(host::LoadProductConfiguration(folder.Write("good.xml", "<ProductConfiguration/>"), nullptr), E_POINTER);
}

// The file's own encoding is honoured, so texts arrive as they were written.
TEST(ConfigurationLoad, TheFilesEncodingIsHonoured)
{
    TempFolder folder;
    auto set = hostconfig::LoadConfiguration(
        folder, "<?xml version='1.0' encoding='ISO-8859-1'?><ProductConfiguration><Name>caf\xe9</Name></ProductConfiguration>");
    ASSERT_TRUE(set);
    CComBSTR text;
    EXPECT_EQ(hostconfig::ConfigurationOfProduct(set)->GetText(CComBSTR(u"/ProductConfiguration/Name"), &text), S_OK);
    EXPECT_EQ(text.view(), u"caf\u00e9");
}

}  // namespace
