#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/config_support.h"

namespace {

using hostconfig::TakeErrorDescription;
using hostconfig::TempFolder;

// The configuration files of one item, in list order.
std::vector<CComPtr<IKxConfigurationItem>> FilesOf(IConfigurationSet* set, const char16_t* name)
{
    CComPtr<IKxConfigurationItemList> list;
    EXPECT_EQ(hostconfig::ConfigurationQuery(set)->GetItems(CComBSTR(name), &list), S_OK) << TakeErrorDescription();
    std::vector<CComPtr<IKxConfigurationItem>> files;
    LONG count = 0;
    if (!list || FAILED(list->GetCount(&count)))
        return files;
    for (LONG i = 1; i <= count; ++i) {
        CComPtr<IKxConfigurationItem> file;
        EXPECT_EQ(list->GetItem(i, &file), S_OK);
        files.push_back(file);
    }
    return files;
}

std::u16string NameOf(IKxConfigurationItem* file)
{
    CComPtr<IKxConfiguration> node;
    EXPECT_EQ(file->GetConfiguration(&node), S_OK);
    CComBSTR name;
    EXPECT_EQ(node->GetText(CComBSTR(u"Name"), &name), S_OK);
    return std::u16string(name.view());
}

// The bytes of the one stream of the file's storage, read as an item reads them.
std::string StreamOf(IKxConfigurationItem* file, const std::u16string& name)
{
    CComPtr<IStorage> storage;
    EXPECT_EQ(file->GetStorage(&storage), S_OK) << TakeErrorDescription();
    if (!storage)
        return {};
    CComPtr<IEnumSTATSTG> elements;
    EXPECT_EQ(storage->EnumElements(0, nullptr, 0, &elements), S_OK);
    STATSTG stat{};
    ULONG fetched = 0;
    int count = 0;
    while (elements->Next(1, &stat, &fetched) == S_OK && fetched == 1) {
        EXPECT_EQ(std::u16string_view(stat.pwcsName), name);
        CoTaskMemFree(stat.pwcsName);
        ++count;
    }
    EXPECT_EQ(count, 1);

    CComPtr<IStream> stream;
    EXPECT_EQ(storage->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream), S_OK);
    if (!stream)
        return {};
    ULARGE_INTEGER size{};
    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_END, &size);
    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    ULONG read = 0;
    EXPECT_EQ(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read), S_OK);
    EXPECT_EQ(read, bytes.size());
    return bytes;
}

TEST(ConfigurationFiles, FilesComeEmbeddedOrFromBesideTheConfiguration)
{
    TempFolder folder;
    const std::string mib("-- MIB\r\nid ::= 1\0\xff", 17);
    folder.Write("mib/rv10.mib", mib);
    folder.Write("numbers.txt", "112\n911\n");
    folder.Write("windows/style.txt", "backslashes");
    auto set = hostconfig::LoadConfiguration(folder, hostconfig::ConfigurationXml(
        "<Rv10Settings><Configuration><Files>"
        "<File><Name>inline.txt</Name><Content><![CDATA[first line\n caf\xc3\xa9\n]]></Content></File>"
        "<File><Name>rv10.mib</Name><Path>mib/rv10.mib</Path></File>"
        "<File><Name>numbers.txt</Name></File>"
        "<File><Name>style.txt</Name><Path>windows\\style.txt</Path></File>"
        "</Files></Configuration></Rv10Settings>"
        "<Other><Configuration><Files><File><Name>other.txt</Name><Content>x</Content></File></Files></Configuration></Other>"));

    auto files = FilesOf(set, u"Rv10Settings");
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(NameOf(files[0]), u"inline.txt");
    // Embedded text is stored in the ANSI code page, as the item reads its files.
    EXPECT_EQ(StreamOf(files[0], u"inline.txt"), "first line\n caf\xe9\n");
    EXPECT_EQ(NameOf(files[1]), u"rv10.mib");
    EXPECT_EQ(StreamOf(files[1], u"rv10.mib"), mib);
    EXPECT_EQ(StreamOf(files[2], u"numbers.txt"), "112\n911\n");
    EXPECT_EQ(StreamOf(files[3], u"style.txt"), "backslashes");

    // A file is read when its storage is asked for; each storage is a fresh one.
    folder.Write("numbers.txt", "999\n");
    EXPECT_EQ(StreamOf(files[2], u"numbers.txt"), "999\n");
}

TEST(ConfigurationFiles, TheListCountsFromOneAndMayBeEmpty)
{
    TempFolder folder;
    auto set = hostconfig::LoadConfiguration(folder, hostconfig::ConfigurationXml(
        "<Rv10Settings><Configuration><Files><File><Name>a.txt</Name><Content>a</Content></File>"
        "</Files></Configuration></Rv10Settings><Bare><Configuration/></Bare>"));
    CComPtr<IKxConfigurationItemList> list;
    ASSERT_EQ(hostconfig::ConfigurationQuery(set)->GetItems(CComBSTR(u"Rv10Settings"), &list), S_OK);
    CComPtr<IKxConfigurationItem> file;
    EXPECT_EQ(list->GetItem(0, &file), DISP_E_BADINDEX);
    EXPECT_EQ(list->GetItem(2, &file), DISP_E_BADINDEX);
    EXPECT_FALSE(file);
    EXPECT_EQ(list->GetItem(1, &file), S_OK);
    EXPECT_EQ(list->GetItem(1, nullptr), E_POINTER);

    EXPECT_TRUE(FilesOf(set, u"Bare").empty());
    EXPECT_TRUE(FilesOf(set, u"NotConfigured").empty());
}

TEST(ConfigurationFiles, AFileThatCannotBeServedFailsWhenItsStorageIsAskedFor)
{
    TempFolder folder;
    auto set = hostconfig::LoadConfiguration(folder, hostconfig::ConfigurationXml(
        "<Item><Configuration><Files>"
        "<File><Name>missing.txt</Name></File>"
        "<File><Content>nameless</Content></File>"
        "<File><Name>a name far longer than a stream name.txt</Name><Content>x</Content></File>"
        "<File><Name>a/b</Name><Content>x</Content></File>"
        "<File><Name>folder</Name><Path>.</Path></File>"
        "</Files></Configuration></Item>"));
    auto files = FilesOf(set, u"Item");
    ASSERT_EQ(files.size(), 5u);
    struct Case {
        HRESULT result;
        const char* described;
    } cases[] = {
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "missing.txt"},
        {KX_E_CONFIGURATION_NODE_ABSENT, "Name"},
        {STG_E_INVALIDNAME, "cannot name a stream"},
        {STG_E_INVALIDNAME, "cannot name a stream"},
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "is not a file"},
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        CComPtr<IStorage> storage;
        EXPECT_EQ(files[i]->GetStorage(&storage), cases[i].result);
        EXPECT_FALSE(storage);
        EXPECT_NE(TakeErrorDescription().find(cases[i].described), std::string::npos);
    }
    EXPECT_EQ(files[0]->GetStorage(nullptr), E_POINTER);
    EXPECT_EQ(files[0]->GetConfiguration(nullptr), E_POINTER);
}

TEST(ConfigurationFiles, ANameThatIsNoElementNameIsRefused)
{
    TempFolder folder;
    auto set = hostconfig::LoadConfiguration(folder, hostconfig::ConfigurationXml("<Item/>"));
    auto query = hostconfig::ConfigurationQuery(set);
    for (const char16_t* name : {u"", u"a/b", u"x']|//*|y['", u"1abc", u"-x", u"a b", u"caf\u00e9"}) {
        SCOPED_TRACE(platform::wide_to_utf8(name));
        CComPtr<IKxConfigurationItemList> list;
        EXPECT_EQ(query->GetItems(CComBSTR(name), &list), E_INVALIDARG);
        EXPECT_FALSE(list);
    }
    CComPtr<IKxConfigurationItemList> list;
    EXPECT_EQ(query->GetItems(nullptr, &list), E_INVALIDARG);
    EXPECT_EQ(query->GetItems(CComBSTR(u"Item"), nullptr), E_POINTER);
    EXPECT_EQ(query->GetItems(CComBSTR(u"Rv10_Settings.v-2"), &list), S_OK);
}

}  // namespace
