// The backup document: written from the handler's records and read back into records.
#include <gtest/gtest.h>

#include "framework/pdcodec.h"
#include "platform/com.h"
#include "support/settings_support.h"

namespace {

using namespace settings_test;

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// x, z and e are unsigned bytes; y an 8-bit text.
void AddFourRecords(TestHandler& handler)
{
    handler.Add(Record(u"x", SettingUInt8, 1, {7}, {u"A"}));
    handler.Add(Record(u"z", SettingInt8, 1, {0xFF}));
    handler.Add(Record(u"y", SettingStringDynamicZeroTerminated, 4, {'h', 'i', 0}, {u"B", u"A"}, SettingBigEndian, PdAscii));
    handler.Add(Record(u"e", SettingStringFixed, 2, {0, 0}, {u"A"}, SettingBigEndian, PdAscii));
}

// The configuration that describes the four records, for the software version given.
std::string FourSettings(const std::string& softwareVersion = kSoftwareVersion)
{
    SettingXml x{.name = "x"}, z{.name = "z", .type = "Int"};
    SettingXml y{.name = "y", .size = "4", .type = "StringDynamicZeroTerminated", .stringType = "Ascii"};
    SettingXml e{.name = "e", .size = "2", .type = "StringFixed", .stringType = "Ascii"};
    return ItemXml(GroupXml("A", x.Xml() + GroupXml("B", y.Xml()) + e.Xml()) + z.Xml(), softwareVersion);
}

std::string Written(TestHandler& handler)
{
    auto stream = NewStream();
    EXPECT_EQ(handler.WriteDataToXml(stream.p, kItem), S_OK) << TakeErrorDescription();
    return stream->bytes();
}

struct StoredRecord {
    std::u16string name;
    std::vector<std::u16string> groups;
    std::u16string value;
    bool operator==(const StoredRecord&) const = default;
};

void PrintTo(const StoredRecord& record, std::ostream* out)
{
    *out << platform::wide_to_utf8(record.name) << " in [";
    for (const auto& group : record.groups)
        *out << platform::wide_to_utf8(group) << ";";
    *out << "] = '" << platform::wide_to_utf8(record.value) << "'";
}

std::vector<StoredRecord> StoredRecords(const CHandlerBase& handler)
{
    std::vector<StoredRecord> records;
    for (const auto& record : handler.Settings())
        records.push_back({record->GetName(), record->GetGroupNames(), record->GetValueText()});
    return records;
}

// Reads `document` against `configuration` for the usual software version.
HRESULT ReadBack(TestHandler& handler, const Configuration& configuration, const std::string& document,
                 const char16_t* softwareVersion = u"V 06.10")
{
    return handler.ReadDataFromXml(configuration.Product(), NewStream(document).p, CStringW(softwareVersion), kItem);
}

std::string Document(const std::string& itemContent)
{
    return std::string(kDeclaration) + "<SettingsData><TestSettings Version=\"1.0\">" + itemContent +
           "</TestSettings></SettingsData>";
}

std::string StoredSetting(const std::string& name, const std::string& value)
{
    return "<Setting><Name>" + name + "</Name><Value>" + value + "</Value></Setting>";
}

TEST(SettingsDocument, GroupsNestOnceAndEveryElementStandsOnItsLine)
{
    TestHandler handler;
    AddFourRecords(handler);
    EXPECT_EQ(Written(handler), std::string(kDeclaration) +
                                    "<SettingsData>\n"
                                    "  <TestSettings Version=\"1.0\">\n"
                                    "    <Group>\n"
                                    "      <Name>A</Name>\n"
                                    "      <Setting>\n"
                                    "        <Name>x</Name>\n"
                                    "        <Value>7</Value>\n"
                                    "      </Setting>\n"
                                    "      <Group>\n"
                                    "        <Name>B</Name>\n"
                                    "        <Setting>\n"
                                    "          <Name>y</Name>\n"
                                    "          <Value>hi</Value>\n"
                                    "        </Setting>\n"
                                    "      </Group>\n"
                                    "      <Setting>\n"
                                    "        <Name>e</Name>\n"
                                    "        <Value/>\n"
                                    "      </Setting>\n"
                                    "    </Group>\n"
                                    "    <Setting>\n"
                                    "      <Name>z</Name>\n"
                                    "      <Value>-1</Value>\n"
                                    "    </Setting>\n"
                                    "  </TestSettings>\n"
                                    "</SettingsData>\r\n");
}

TEST(SettingsDocument, AnEmptyListGivesTheItemElementAlone)
{
    TestHandler handler;
    EXPECT_EQ(Written(handler), std::string(kDeclaration) +
                                    "<SettingsData>\n"
                                    "  <TestSettings Version=\"1.0\">\n"
                                    "  </TestSettings>\n"
                                    "</SettingsData>\r\n");
}

TEST(SettingsDocument, ADocumentReadsBackAsItsRecordsInDocumentOrder)
{
    TestHandler writer;
    AddFourRecords(writer);
    const std::string document = Written(writer);
    Configuration configuration(FourSettings());
    TestHandler reader;
    ASSERT_EQ(ReadBack(reader, configuration, document), S_OK) << TakeErrorDescription();
    EXPECT_EQ(StoredRecords(reader), (std::vector<StoredRecord>{
                                         {u"x", {u"A"}, u"7"},
                                         {u"y", {u"B", u"A"}, u"hi"},
                                         {u"e", {u"A"}, u""},
                                         {u"z", {}, u"-1"},
                                     }));
    // The records take their descriptions from the configuration.
    EXPECT_EQ(reader.Settings()[1]->GetType(), DWORD{SettingStringDynamicZeroTerminated});
    EXPECT_EQ(reader.Settings()[1]->GetStringType(), DWORD{PdAscii});
}

TEST(SettingsDocument, NamesAndVersionsWithQuotesTravelBothWays)
{
    TestHandler writer;
    writer.Add(Record(u"say \"hi\"", SettingUInt8, 1, {1}, {u"it's \"quoted\""}));
    const std::string document = Written(writer);
    SettingXml setting{.name = "say &quot;hi&quot;"};
    Configuration configuration(ItemXml(GroupXml("it's &quot;quoted&quot;", setting.Xml()), "V \"7\""));
    TestHandler reader;
    ASSERT_EQ(ReadBack(reader, configuration, document, u"V \"7\""), S_OK) << TakeErrorDescription();
    EXPECT_EQ(StoredRecords(reader), (std::vector<StoredRecord>{{u"say \"hi\"", {u"it's \"quoted\""}, u"1"}}));
}

TEST(SettingsDocument, AValueOfBlanksAloneKeepsItsBlanks)
{
    TestHandler writer;
    writer.Add(Record(u"y", SettingStringFixed, 4, {' ', ' ', 0, 0}, {}, SettingBigEndian, PdAscii));
    writer.Add(Record(u"t", SettingStringFixed, 4, {'\r', '\n', '\t', 0}, {}, SettingBigEndian, PdAscii));
    const std::string document = Written(writer);
    SettingXml y{.name = "y", .size = "4", .type = "StringFixed", .stringType = "Ascii"};
    SettingXml t{.name = "t", .size = "4", .type = "StringFixed", .stringType = "Ascii"};
    Configuration configuration(ItemXml(y.Xml() + t.Xml()));
    TestHandler reader;
    ASSERT_EQ(ReadBack(reader, configuration, document), S_OK) << TakeErrorDescription();
    EXPECT_EQ(StoredRecords(reader), (std::vector<StoredRecord>{{u"y", {}, u"  "}, {u"t", {}, u"\r\n\t"}}));
}

TEST(SettingsDocument, ATextXmlCannotHoldFailsTheBackupAndWritesNothing)
{
    const std::vector<unsigned char> unholdable[] = {{'a', 0x01, 0}, {0xD8, 0x00, 0, 0}, {0xFF, 0xFE, 0, 0}};
    const DWORD stringTypes[] = {PdAscii, PdUcs2, PdUcs2};
    for (std::size_t i = 0; i < std::size(unholdable); ++i) {
        TestHandler handler;
        handler.Add(Record(u"t", SettingStringDynamicZeroTerminated, 4, unholdable[i], {}, SettingBigEndian, stringTypes[i]));
        auto stream = NewStream();
        EXPECT_EQ(handler.WriteDataToXml(stream.p, kItem), DocumentError::NotWritten) << i;
        const std::string error = TakeErrorDescription();
        EXPECT_NE(error.find("CHandlerBase::WriteDataToXml: the XML document cannot be written (0x841F183D)"),
                  std::string::npos)
            << error;
        EXPECT_TRUE(stream->bytes().empty());
    }
}

TEST(SettingsDocument, ANumberWithoutBytesFailsTheBackupAndWritesNothing)
{
    TestHandler handler;
    handler.Add(Record(u"n", SettingUInt16, 2, {}));
    auto stream = NewStream();
    EXPECT_EQ(handler.WriteDataToXml(stream.p, kItem), ProductDataError::ReadPastEnd);
    EXPECT_NE(TakeErrorDescription().find("n: read past the end of the data"), std::string::npos);
    EXPECT_TRUE(stream->bytes().empty());
}

TEST(SettingsDocument, AFileOfIdentifierZeroIsAnEmptyValue)
{
    TestHandler handler;
    handler.Add(Record(u"f", SettingFile, 4, {0, 0, 0, 0}));
    EXPECT_NE(Written(handler).find("<Name>f</Name>\n      <Value/>"), std::string::npos);
}

TEST(SettingsDocument, NodePathsCountSiblingsOfTheSameName)
{
    CComPtr<IXMLDOMDocument2> document;
    ASSERT_EQ(platform::CreateDomDocument(IID_IXMLDOMDocument2, reinterpret_cast<void**>(&document)), S_OK);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    const std::string xml = Document(GroupXml("A", "") + StoredSetting("a", "1") + StoredSetting("b", "2") +
                                     GroupXml("B", "") + StoredSetting("c", "3"));
    ASSERT_EQ(document->loadXML(CComBSTR(platform::utf8_to_wide(xml)), &loaded), S_OK);
    CComPtr<IXMLDOMNode> third;
    ASSERT_EQ(document->selectSingleNode(CComBSTR(u"//Setting[Name='c']/Value"), &third), S_OK);
    EXPECT_EQ(CHandlerBase::GetNodePath(third), u"SettingsData[1]/TestSettings[1]/Setting[3]/Value[1]/");
    EXPECT_EQ(CHandlerBase::GetNodePath(nullptr), u"");
}

struct ReadFailure {
    const char* what;
    std::string document;
    HRESULT hr;
    std::string text;
};

TEST(SettingsDocument, StoredSettingsTheConfigurationDoesNotMatchEndTheRead)
{
    const std::string configured =
        "/ProductConfiguration/ProductData/DataItems/TestSettings[@Version=\"1.0\"]/Configuration[SWVersion=\"V 06.10\"]";
    const ReadFailure cases[] = {
        {"an unknown setting", Document(StoredSetting("unknown", "1")), SettingsError::NotExactlyOne,
         "not exactly one setting for " + configured + "/Setting[Name=\"unknown\"]"},
        {"a setting under other groups", Document(GroupXml("B", StoredSetting("x", "1"))), SettingsError::NotExactlyOne,
         "not exactly one setting for " + configured + "/Group[Name=\"B\"]/Setting[Name=\"x\"]"},
        {"a setting without value", Document(GroupXml("A", "<Setting><Name>x</Name></Setting>")),
         SettingsError::NotExactlyOne,
         "not exactly one setting value for SettingsData[1]/TestSettings[1]/Group[1]/Setting[1]//Value"},
        {"a setting of two names", Document(GroupXml("A", "<Setting><Name>x</Name><Name>y</Name><Value>1</Value></Setting>")),
         SettingsError::NotExactlyOne, "not exactly one setting name for"},
        {"a group of two names", Document("<Group><Name>A</Name><Name>C</Name>" + StoredSetting("x", "1") + "</Group>"),
         SettingsError::NotExactlyOne, "not exactly one group name for"},
        {"no well-formed XML", "<SettingsData><TestSettings", SettingsError::DocumentNotLoaded,
         "TestSettings 1.0: CHandlerBase::ReadDataFromXml: the stream holds no well-formed settings document"},
        {"an empty stream", "", SettingsError::DocumentNotLoaded, "no well-formed settings document"},
    };
    Configuration configuration(FourSettings());
    for (const ReadFailure& c : cases) {
        TestHandler reader;
        EXPECT_EQ(ReadBack(reader, configuration, c.document), c.hr) << c.what;
        const std::string error = TakeErrorDescription();
        EXPECT_NE(error.find(c.text), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find("CHandlerBase::ReadDataFromXml"), std::string::npos) << c.what << ": " << error;
    }
}

TEST(SettingsDocument, AnotherSoftwareVersionOrADoubleListingFailsAtTheFirstSetting)
{
    TestHandler writer;
    AddFourRecords(writer);
    const std::string document = Written(writer);

    Configuration otherVersion(FourSettings("V 07.00"));
    TestHandler reader;
    EXPECT_EQ(ReadBack(reader, otherVersion, document), SettingsError::NotExactlyOne);
    EXPECT_NE(TakeErrorDescription().find("[SWVersion=\"V 06.10\"]/Group[Name=\"A\"]/Setting[Name=\"x\"]"),
              std::string::npos);
    EXPECT_TRUE(reader.Settings().empty());

    Configuration twice(ItemXml(GroupXml("A", SettingXml{.name = "x"}.Xml() + SettingXml{.name = "x"}.Xml())));
    EXPECT_EQ(ReadBack(reader, twice, document), SettingsError::NotExactlyOne);
}

TEST(SettingsDocument, OnlyTheItemsOwnNameAndVersionAreRead)
{
    Configuration configuration(FourSettings());
    TestHandler reader;
    const std::string otherVersion = std::string(kDeclaration) + "<SettingsData><TestSettings Version=\"2.0\">" +
                                     StoredSetting("unknown", "1") + "</TestSettings></SettingsData>";
    // Another version's element, or none at all, is not the item's own document: refused.
    EXPECT_EQ(ReadBack(reader, configuration, otherVersion), DocumentError::ItemElementMissing);
    EXPECT_TRUE(reader.Settings().empty());
    EXPECT_EQ(ReadBack(reader, configuration, std::string(kDeclaration) + "<SettingsData/>"), DocumentError::ItemElementMissing);
    EXPECT_EQ(ReadBack(reader, configuration,
                       std::string(kDeclaration) + "<Other><TestSettings Version=\"1.0\">" + StoredSetting("x", "1") +
                           "</TestSettings></Other>"),
              DocumentError::ItemElementMissing);
    EXPECT_TRUE(reader.Settings().empty());
    EXPECT_EQ(reader.ReadDataFromXml(nullptr, NewStream(otherVersion).p, CStringW(u"V 06.10"), kItem),
              SettingsError::NullArgument);
    EXPECT_NE(TakeErrorDescription().find("CHandlerBase::ReadDataFromXml: pIKxConfigurationOfProduct == NULL"),
              std::string::npos);
}

TEST(SettingsDocument, AStoredSettingMissingFromTheConfigurationFailsAsItsDescriptionWould)
{
    // The configuration lists x without its Type: the read fails as the description does.
    Configuration configuration(ItemXml(GroupXml("A", SettingXml{.name = "x", .type = nullptr}.Xml())));
    TestHandler reader;
    EXPECT_EQ(ReadBack(reader, configuration, Document(GroupXml("A", StoredSetting("x", "1")))),
              SettingsError::FieldMissing);
    EXPECT_NE(TakeErrorDescription().find("setting x lacks the field (setting) Type"), std::string::npos);
}

}  // namespace

namespace {

// The stored settings meet their descriptions as the query .../Group[Name=A]/Setting[Name=x]
// would find them: through any of a node's names, only through Group elements, and without
// reading the descriptions that no stored setting names.
TEST(SettingsDocument, StoredSettingsMeetTheirDescriptionsAsTheGroupQueryFindsThem)
{
    const std::string broken = SettingXml{.name = "broken", .type = nullptr}.Xml();
    Configuration configuration(ItemXml(
        broken + "<Group><Name>A</Name><Name>Alias</Name>" + SettingXml{.name = "x"}.Xml() +
        "<Setting><Name>y</Name><Name>second</Name><Size>1</Size><Type>UInt</Type><Endianess>BigEndian</Endianess>"
        "<ISIServer><Name>NVD</Name><ID>2</ID><Offset>0</Offset></ISIServer></Setting>" +
        GroupXml("B", SettingXml{.name = "deep"}.Xml()) + "</Group><Other><Name>O</Name>" +
        SettingXml{.name = "hidden"}.Xml() + "</Other>"));

    TestHandler reader;
    const std::string document = Document(GroupXml("Alias", StoredSetting("x", "1") + StoredSetting("second", "2")) +
                                          GroupXml("A", GroupXml("B", StoredSetting("deep", "3"))));
    ASSERT_EQ(ReadBack(reader, configuration, document), S_OK) << TakeErrorDescription();
    // Each record keeps the names of its description's groups (their first names), the nearest first.
    const std::vector<StoredRecord> expected = {
        {u"x", {u"A"}, u"1"}, {u"y", {u"A"}, u"2"}, {u"deep", {u"B", u"A"}, u"3"}};
    EXPECT_EQ(StoredRecords(reader), expected);

    // A setting below another element than Group is not found by the group query.
    EXPECT_EQ(ReadBack(reader, configuration, Document(GroupXml("O", StoredSetting("hidden", "1")))),
              SettingsError::NotExactlyOne);
    EXPECT_NE(TakeErrorDescription().find("/Group[Name=\"O\"]/Setting[Name=\"hidden\"]"), std::string::npos);
    // A description that a stored setting names is read, with its faults.
    EXPECT_EQ(ReadBack(reader, configuration, Document(StoredSetting("broken", "1"))), SettingsError::FieldMissing);
}

// Many settings in one group keep their order both ways: written into their group once, and
// read back against their descriptions.
TEST(SettingsDocument, ManySettingsOfOneGroupRoundTripInOrder)
{
    constexpr int kCount = 300;
    TestHandler writer;
    std::string configured;
    std::vector<StoredRecord> expected;
    for (int i = 0; i < kCount; ++i) {
        const std::string name = "s" + std::to_string(i);
        const std::u16string wide = platform::utf8_to_wide(name);
        writer.Add(Record(wide.c_str(), SettingUInt8, 1, {static_cast<unsigned char>(i)}, {u"G"}));
        configured += SettingXml{.name = name.c_str()}.Xml();
        expected.push_back({wide, {u"G"}, platform::utf8_to_wide(std::to_string(i % 256))});
    }
    const std::string written = Written(writer);
    EXPECT_EQ(written.find("<Group>"), written.rfind("<Group>"));

    Configuration configuration(ItemXml(GroupXml("G", configured)));
    TestHandler reader;
    ASSERT_EQ(ReadBack(reader, configuration, written), S_OK) << TakeErrorDescription();
    EXPECT_EQ(StoredRecords(reader), expected);
}

}  // namespace
