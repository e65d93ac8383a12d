#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "support/config_support.h"

namespace {

using hostconfig::TakeErrorDescription;

constexpr char16_t kBackupServer[] = u"/ProductConfiguration/ProductData/DataItems/BackupServer/Configuration/";

class ConfigurationQueries : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto set = hostconfig::LoadConfiguration(folder, hostconfig::ConfigurationXml(R"(
            <BackupServer>
              <Configuration>
                <BackupRestorePath>C:\predefjava\Backup Files\</BackupRestorePath>
                <BackupRestoreTimeOut>60000</BackupRestoreTimeOut>
                <DeleteAfterRestore>true</DeleteAfterRestore>
                <Types><Type>Contacts</Type><Type>Calendar</Type></Types>
                <Empty/>
              </Configuration>
            </BackupServer>
            <FileSystemStructureVerifier>
              <Configuration>
                <Item><Path>C:\Data</Path><Exclude><Path>C:\Data\Temp</Path><Path>C:\Data\Cache</Path></Exclude></Item>
                <Item><Path>E:\</Path><Recursive>1</Recursive></Item>
              </Configuration>
            </FileSystemStructureVerifier>
            <LanguageSettings>
              <Configuration><Setting name="Language" type="UInt" id="0x1F"/></Configuration>
            </LanguageSettings>
            <GeneralItem Version="1.0">
              <Configuration>
                <SWVersion>V 01.00</SWVersion>
                <Group><Name>Outer</Name><Group><Name>Inner</Name>
                  <Setting><Name>Brightness</Name><Size>1</Size></Setting>
                </Group></Group>
              </Configuration>
              <Configuration><SWVersion>V 02.00</SWVersion><Setting><Name>Other</Name></Setting></Configuration>
            </GeneralItem>
            <Values>
              <N>60000</N><N> 42 </N><N>-5</N><N>+7</N><N>0x1A2b</N><N>0XFF</N><N>0xFFFFFFFF</N>
              <N>4294967295</N><N>-2147483648</N><N>2147483647</N><N>-0x10</N>
              <N>0x</N><N></N><N>12abc</N><N>1.5</N><N>- 1</N><N>0x1G</N>
              <N>4294967296</N><N>-2147483649</N><N>0x100000000</N><N>99999999999999999999999</N>
              <B>true</B><B>TRUE</B><B> False </B><B>1</B><B>0</B>
              <B>yes</B><B>2</B><B></B><B>truth</B>
            </Values>)"));
        ASSERT_TRUE(set);
        product = hostconfig::ConfigurationOfProduct(set);
        ASSERT_TRUE(product);
    }

    std::u16string Text(IKxConfiguration* at, std::u16string_view xpath)
    {
        CComBSTR text;
        EXPECT_EQ(at->GetText(CComBSTR(xpath), &text), S_OK) << TakeErrorDescription();
        return std::u16string(text.view());
    }

    // Every node of the selection, as configuration nodes.
    std::vector<CComPtr<IKxConfiguration>> Select(IKxConfiguration* at, std::u16string_view xpath)
    {
        CComPtr<IKxConfigurationNodeList> list;
        EXPECT_EQ(at->SelectNodes(CComBSTR(xpath), &list), S_OK) << TakeErrorDescription();
        std::vector<CComPtr<IKxConfiguration>> nodes;
        LONG count = 0;
        if (!list || FAILED(list->GetCount(&count)))
            return nodes;
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IKxConfiguration> node;
            EXPECT_EQ(list->GetItem(i, &node), S_OK);
            nodes.push_back(node);
        }
        return nodes;
    }

    hostconfig::TempFolder folder;
    CComPtr<IKxConfigurationOfProduct> product;
};

TEST_F(ConfigurationQueries, AbsolutePathsAnswerEveryKindOfQuery)
{
    std::u16string base(kBackupServer);
    EXPECT_EQ(Text(product, base + u"BackupRestorePath"), u"C:\\predefjava\\Backup Files\\");

    LONG number = 0;
    EXPECT_EQ(product->GetNumber(CComBSTR(base + u"BackupRestoreTimeOut"), &number), S_OK);
    EXPECT_EQ(number, 60000);

    VARIANT_BOOL flag = VARIANT_FALSE;
    EXPECT_EQ(product->GetBoolean(CComBSTR(base + u"DeleteAfterRestore"), &flag), S_OK);
    EXPECT_EQ(static_cast<WORD>(flag), 0xFFFF);

    auto types = Select(product, base + u"Types/Type");
    ASSERT_EQ(types.size(), 2u);
    // A node's own text: the empty path, ".", and "self::node()" all name the node itself.
    EXPECT_EQ(Text(types[0], u""), u"Contacts");
    EXPECT_EQ(Text(types[1], u"."), u"Calendar");
    EXPECT_EQ(Text(types[1], u"self::node()"), u"Calendar");
    CComBSTR own;
    EXPECT_EQ(types[0]->GetText(nullptr, &own), S_OK);
    EXPECT_EQ(own.view(), u"Contacts");

    CComPtr<IKxConfiguration> single;
    ASSERT_EQ(product->SelectSingleNode(CComBSTR(base + u"Types"), &single), S_OK);
    EXPECT_EQ(Text(single, u"Type[2]"), u"Calendar");
    // An element without text answers the empty text, not an absent node.
    EXPECT_EQ(Text(product, base + u"Empty"), u"");
}

TEST_F(ConfigurationQueries, AnAbsentNodeAnswers0x840E0702ForEveryQuery)
{
    const std::u16string absent = std::u16string(kBackupServer) + u"NoSuchKey";
    for (std::u16string xpath : {absent, std::u16string(u"/Elsewhere"), std::u16string(u"@missing")}) {
        SCOPED_TRACE(platform::wide_to_utf8(xpath));
        CComBSTR query(xpath);
        CComBSTR text(u"stale");
        text.Empty();
        EXPECT_EQ(product->GetText(query, &text), KX_E_CONFIGURATION_NODE_ABSENT);
        EXPECT_FALSE(text);
        EXPECT_NE(TakeErrorDescription().find(platform::wide_to_utf8(xpath)), std::string::npos);
        // The caller's default stays where the answer leaves it.
        LONG number = 17;
        EXPECT_EQ(product->GetNumber(query, &number), KX_E_CONFIGURATION_NODE_ABSENT);
        EXPECT_EQ(number, 17);
        VARIANT_BOOL flag = VARIANT_TRUE;
        EXPECT_EQ(product->GetBoolean(query, &flag), KX_E_CONFIGURATION_NODE_ABSENT);
        EXPECT_EQ(flag, VARIANT_TRUE);
        CComPtr<IKxConfiguration> node;
        EXPECT_EQ(product->SelectSingleNode(query, &node), KX_E_CONFIGURATION_NODE_ABSENT);
        EXPECT_FALSE(node);
        // A selection of nothing is an empty list, not a failure.
        EXPECT_TRUE(Select(product, xpath).empty());
    }
}

TEST_F(ConfigurationQueries, NodesFromSelectNodesAnswerRelativePaths)
{
    auto items = Select(product, u"/ProductConfiguration/ProductData/DataItems/FileSystemStructureVerifier/Configuration/Item");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(Text(items[0], u"Path"), u"C:\\Data");
    auto excluded = Select(items[0], u"Exclude/Path");
    ASSERT_EQ(excluded.size(), 2u);
    EXPECT_EQ(Text(excluded[1], u"self::node()"), u"C:\\Data\\Cache");
    EXPECT_TRUE(Select(items[1], u"Exclude/Path").empty());

    VARIANT_BOOL recursive = VARIANT_FALSE;
    EXPECT_EQ(items[0]->GetBoolean(CComBSTR(u"Recursive"), &recursive), KX_E_CONFIGURATION_NODE_ABSENT);
    EXPECT_EQ(items[1]->GetBoolean(CComBSTR(u"Recursive"), &recursive), S_OK);
    EXPECT_EQ(recursive, VARIANT_TRUE);

    // Attributes, as the language settings read them.
    auto settings = Select(product, u"/ProductConfiguration/ProductData/DataItems/LanguageSettings/Configuration/Setting");
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(Text(settings[0], u"@name"), u"Language");
    EXPECT_EQ(Text(settings[0], u"@id"), u"0x1F");
    LONG id = 0;
    EXPECT_EQ(settings[0]->GetNumber(CComBSTR(u"@id"), &id), S_OK);
    EXPECT_EQ(id, 0x1F);

    // An absolute path from a node still starts at the document.
    EXPECT_EQ(Text(excluded[0], std::u16string(kBackupServer) + u"Types/Type"), u"Contacts");
}

// The settings handlers select by version predicates and walk up to the enclosing groups.
TEST_F(ConfigurationQueries, SettingsAreFoundByVersionAndKnowTheirGroups)
{
    auto settings = Select(product, u"/ProductConfiguration/ProductData/DataItems/GeneralItem[@Version=\"1.0\"]"
                                    u"/Configuration[SWVersion=\"V 01.00\"]//Setting");
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(Text(settings[0], u"Name"), u"Brightness");
    LONG size = 0;
    EXPECT_EQ(settings[0]->GetNumber(CComBSTR(u"Size"), &size), S_OK);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(Text(settings[0], u"../Name"), u"Inner");
    EXPECT_EQ(Text(settings[0], u"../../Name"), u"Outer");
    CComBSTR none;
    EXPECT_EQ(settings[0]->GetText(CComBSTR(u"../../../Name"), &none), KX_E_CONFIGURATION_NODE_ABSENT);
}

TEST_F(ConfigurationQueries, AMalformedXPathIsRefusedClearly)
{
    for (const char16_t* xpath : {u"/ProductConfiguration/[", u"//Setting[", u"a b", u"count(//Setting)", u"'text'",
                                  u"/ProductConfiguration/ProductData/DataItems/x']|//*|y['"}) {
        SCOPED_TRACE(platform::wide_to_utf8(xpath));
        CComBSTR query(xpath);
        CComBSTR text;
        EXPECT_EQ(product->GetText(query, &text), E_INVALIDARG);
        EXPECT_NE(TakeErrorDescription().find("is not an XPath selection of nodes"), std::string::npos);
        LONG number = 0;
        EXPECT_EQ(product->GetNumber(query, &number), E_INVALIDARG);
        VARIANT_BOOL flag = 0;
        EXPECT_EQ(product->GetBoolean(query, &flag), E_INVALIDARG);
        CComPtr<IKxConfigurationNodeList> list;
        EXPECT_EQ(product->SelectNodes(query, &list), E_INVALIDARG);
        EXPECT_FALSE(list);
        CComPtr<IKxConfiguration> node;
        EXPECT_EQ(product->SelectSingleNode(query, &node), E_INVALIDARG);
    }
}

TEST_F(ConfigurationQueries, NumbersAreDecimalOrHexadecimalWithin32Bits)
{
    struct Case {
        int index;  // of the N element
        HRESULT result;
        LONG value;
    } cases[] = {
        {1, S_OK, 60000},
        {2, S_OK, 42},
        {3, S_OK, -5},
        {4, S_OK, 7},
        {5, S_OK, 6699},
        {6, S_OK, 255},
        {7, S_OK, -1},
        {8, S_OK, -1},
        {9, S_OK, INT_MIN},
        {10, S_OK, INT_MAX},
        {11, S_OK, -16},
        {12, DISP_E_TYPEMISMATCH, 0},
        {13, DISP_E_TYPEMISMATCH, 0},
        {14, DISP_E_TYPEMISMATCH, 0},
        {15, DISP_E_TYPEMISMATCH, 0},
        {16, DISP_E_TYPEMISMATCH, 0},
        {17, DISP_E_TYPEMISMATCH, 0},
        {18, DISP_E_OVERFLOW, 0},
        {19, DISP_E_OVERFLOW, 0},
        {20, DISP_E_OVERFLOW, 0},
        {21, DISP_E_OVERFLOW, 0},
    };
    for (const Case& c : cases) {
        std::u16string xpath = u"//Values/N[" + platform::utf8_to_wide(std::to_string(c.index)) + u"]";
        SCOPED_TRACE(platform::wide_to_utf8(Text(product, xpath)));
        LONG number = 12345;
        EXPECT_EQ(product->GetNumber(CComBSTR(xpath), &number), c.result);
        EXPECT_EQ(number, SUCCEEDED(c.result) ? c.value : 12345);
        if (FAILED(c.result)) {
            EXPECT_NE(TakeErrorDescription().find("is not a"), std::string::npos);
        }
    }
}

TEST_F(ConfigurationQueries, BooleansAreTrueFalseOneOrZero)
{
    struct Case {
        int index;  // of the B element
        HRESULT result;
        VARIANT_BOOL value;
    } cases[] = {
        {1, S_OK, VARIANT_TRUE},  {2, S_OK, VARIANT_TRUE},  {3, S_OK, VARIANT_FALSE},
        {4, S_OK, VARIANT_TRUE},  {5, S_OK, VARIANT_FALSE}, {6, DISP_E_TYPEMISMATCH, 7},
        {7, DISP_E_TYPEMISMATCH, 7}, {8, DISP_E_TYPEMISMATCH, 7}, {9, DISP_E_TYPEMISMATCH, 7},
    };
    for (const Case& c : cases) {
        std::u16string xpath = u"//Values/B[" + platform::utf8_to_wide(std::to_string(c.index)) + u"]";
        SCOPED_TRACE(platform::wide_to_utf8(Text(product, xpath)));
        VARIANT_BOOL value = 7;
        EXPECT_EQ(product->GetBoolean(CComBSTR(xpath), &value), c.result);
        EXPECT_EQ(value, c.value);
    }
    EXPECT_NE(TakeErrorDescription().find("is not a boolean"), std::string::npos);
}

TEST_F(ConfigurationQueries, ListsAndQueriesRefuseBadArguments)
{
    CComPtr<IKxConfigurationNodeList> list;
    ASSERT_EQ(product->SelectNodes(CComBSTR(u"//Types/Type"), &list), S_OK);
    CComPtr<IKxConfiguration> node;
    EXPECT_EQ(list->GetItem(-1, &node), DISP_E_BADINDEX);
    EXPECT_EQ(list->GetItem(2, &node), DISP_E_BADINDEX);
    EXPECT_FALSE(node);
    EXPECT_EQ(list->GetItem(0, nullptr), E_POINTER);
    EXPECT_EQ(list->GetCount(nullptr), E_POINTER);

    CComBSTR query(u"//Types");
    EXPECT_EQ(product->GetText(query, nullptr), E_POINTER);
    EXPECT_EQ(product->GetNumber(query, nullptr), E_POINTER);
    EXPECT_EQ(product->GetBoolean(query, nullptr), E_POINTER);
    EXPECT_EQ(product->SelectNodes(query, nullptr), E_POINTER);
    EXPECT_EQ(product->SelectSingleNode(query, nullptr), E_POINTER);
}

// Items may query one configuration from several threads; the document serves them in turn.
TEST_F(ConfigurationQueries, QueriesFromSeveralThreadsDoNotDisturbEachOther)
{
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                CComPtr<IKxConfigurationNodeList> list;
                LONG count = 0;
                CComPtr<IKxConfiguration> node;
                CComBSTR text;
                if (product->SelectNodes(CComBSTR(u"//Exclude/Path"), &list) != S_OK || list->GetCount(&count) != S_OK ||
                    count != 2 || list->GetItem(i % 2, &node) != S_OK || node->GetText(nullptr, &text) != S_OK ||
                    text.Length() == 0)
                    ++failures[static_cast<std::size_t>(t)];
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
