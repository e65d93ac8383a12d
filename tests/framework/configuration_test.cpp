// Setting descriptions read from the product configuration.
#include <gtest/gtest.h>

#include "framework/pdcodec.h"
#include "platform/codepage.h"
#include "platform/numbertext.h"
#include "support/settings_support.h"

namespace {

using namespace settings_test;

// Reads the one setting of a configuration into a handler, without the phone.
struct OneSetting {
    explicit OneSetting(const SettingXml& setting, const std::string& around = "%")
    {
        std::string content = around;
        content.replace(content.find('%'), 1, setting.Xml());
        configuration = std::make_unique<Configuration>(ItemXml(content));
        const auto nodes = configuration->SettingNodes();
        EXPECT_EQ(nodes.size(), 1u);
        hr = handler.ReadConfigurationInfoForSingleSetting(nodes.at(0), false, u"stored", kItem);
        error = TakeErrorDescription();
    }
    const CInfoBase& Record() const { return *handler.Settings().at(0); }

    std::unique_ptr<Configuration> configuration;
    TestHandler handler;
    HRESULT hr = E_FAIL;
    std::string error;
};

TEST(SettingDescription, TypeWordsAndSizesGiveTheTypeCodes)
{
    struct Case {
        const char* type;
        const char* size;
        HRESULT hr;
        DWORD code;
    };
    const Case cases[] = {
        {"UInt", "1", S_OK, SettingUInt8},
        {"UInt", "2", S_OK, SettingUInt16},
        {"UInt", "4", S_OK, SettingUInt32},
        {"Int", "1", S_OK, SettingInt8},
        {"Int", "2", S_OK, SettingInt16},
        {"SignedInt", "4", S_OK, SettingInt32},
        {"Double", "8", S_OK, SettingDouble},
        {"StringFixed", "20", S_OK, SettingStringFixed},
        {"StringFixedZeroTerminated", "20", S_OK, SettingStringFixedZeroTerminated},
        {"StringDynamicZeroTerminated", "3", S_OK, SettingStringDynamicZeroTerminated},
        {"File", "4", S_OK, SettingFile},
        {"UInt", "3", SettingsError::SizeNotAllowed, 0},
        {"Int", "8", SettingsError::SizeNotAllowed, 0},
        {"Double", "4", SettingsError::SizeNotAllowed, 0},
        {"Float", "4", SettingsError::UnknownType, 0},
        {"uint", "1", SettingsError::UnknownType, 0},  // the words are case-sensitive
    };
    for (const Case& c : cases) {
        SettingXml setting;
        setting.type = c.type;
        setting.size = c.size;
        setting.stringType = "Ascii";
        OneSetting read(setting);
        EXPECT_EQ(read.hr, c.hr) << c.type << " " << c.size;
        if (c.hr == S_OK) {
            EXPECT_EQ(read.Record().GetType(), c.code) << c.type << " " << c.size;
            EXPECT_EQ(read.Record().GetSize(), std::stoul(c.size));
        } else {
            EXPECT_NE(read.error.find("TestSettings 1.0: CHandlerBase::ReadConfigurationInfoForSingleSetting: setting S "),
                      std::string::npos)
                << read.error;
        }
    }
}

TEST(SettingDescription, IdentifiersAreDecimalOrHexadecimal)
{
    struct Case {
        const char* id;
        HRESULT hr;
        DWORD value;
    };
    const Case cases[] = {
        {"0x1A2b", S_OK, 6699},
        {"26", S_OK, 26},
        {"0x", S_OK, 0},
        {"0XFFFFFFFF", S_OK, 0xFFFFFFFF},
        {"4294967295", S_OK, 0xFFFFFFFF},
        {"1x5", SettingsError::NotANumber, 0},
        {"0XG", SettingsError::NotANumber, 0},
        {"", SettingsError::NotANumber, 0},
        {" 26", SettingsError::NotANumber, 0},
        // Beyond 32 bits a number would wrap onto another setting's identifier.
        {"4294967296", SettingsError::NotANumber, 0},
        {"0x100000000", SettingsError::NotANumber, 0},
    };
    for (const Case& c : cases) {
        SettingXml setting;
        setting.id = c.id;
        setting.server = "Garbage";
        OneSetting read(setting);
        EXPECT_EQ(read.hr, c.hr) << c.id;
        if (c.hr == S_OK) {
            EXPECT_EQ(dynamic_cast<const CGarbageInfo&>(read.Record()).GetId(), c.value) << c.id;
        } else {
            EXPECT_NE(read.error.find("the field (setting) ISIServer/ID of setting S is not a number"), std::string::npos)
                << read.error;
        }
    }
}

TEST(SettingDescription, AMissingFieldIsNamedWithItsLabel)
{
    struct Case {
        const char* SettingXml::*field;
        const char* label;
        const char* type;
    };
    const Case cases[] = {
        {&SettingXml::size, "(setting) Size", "UInt"},
        {&SettingXml::type, "(setting) Type", "UInt"},
        {&SettingXml::endianess, "(setting) Endianess", "UInt"},
        {&SettingXml::stringType, "(setting) StringType", "StringFixed"},
        {&SettingXml::id, "(setting) ISIServer/ID", "UInt"},
        {&SettingXml::server, "(setting) ISIServer/Name", "UInt"},
        {&SettingXml::offset, "(setting) ISIServer/Offset", "UInt"},
    };
    for (const Case& c : cases) {
        SettingXml setting;
        setting.type = c.type;
        setting.stringType = "Ascii";
        setting.*c.field = nullptr;
        OneSetting read(setting);
        EXPECT_EQ(read.hr, SettingsError::FieldMissing) << c.label;
        EXPECT_NE(read.error.find(std::string("setting S lacks the field ") + c.label), std::string::npos) << read.error;
        EXPECT_TRUE(read.handler.Settings().empty());
    }

    SettingXml unnamed;
    unnamed.name = nullptr;
    OneSetting read(unnamed);
    EXPECT_EQ(read.hr, SettingsError::FieldMissing);
    EXPECT_NE(read.error.find("setting unnamed lacks the field (setting) Name"), std::string::npos) << read.error;
}

TEST(SettingDescription, OnlyTextsNeedAStringType)
{
    SettingXml number;  // no StringType
    OneSetting read(number);
    ASSERT_EQ(read.hr, S_OK) << read.error;
    EXPECT_EQ(read.Record().GetStringType(), DWORD{PdUcs2});

    struct Case {
        const char* stringType;
        HRESULT hr;
        DWORD code;
    };
    const Case cases[] = {
        {"Unicode", S_OK, PdUcs2},     {"Ascii", S_OK, PdAscii},   {"UTF-8", S_OK, PdUtf8},
        {"BCD", S_OK, PdBcd},          {"PackedBCD", S_OK, PdBcd}, {"Latin-1", SettingsError::UnknownStringType, 0},
        {"ascii", SettingsError::UnknownStringType, 0},
    };
    for (const Case& c : cases) {
        SettingXml text;
        text.type = "StringDynamicZeroTerminated";
        text.size = "8";
        text.stringType = c.stringType;
        OneSetting read(text);
        EXPECT_EQ(read.hr, c.hr) << c.stringType;
        if (c.hr == S_OK) {
            EXPECT_EQ(read.Record().GetStringType(), c.code) << c.stringType;
        }
    }
}

TEST(SettingDescription, TheByteOrderIsBigOrLittleEndian)
{
    const std::pair<const char*, HRESULT> cases[] = {
        {"BigEndian", S_OK}, {"LittleEndian", S_OK}, {"Intel", SettingsError::UnknownByteOrder}};
    for (const auto& [endianess, hr] : cases) {
        SettingXml setting;
        setting.endianess = endianess;
        OneSetting read(setting);
        ASSERT_EQ(read.hr, hr) << endianess;
        if (hr == S_OK) {
            EXPECT_EQ(read.Record().GetByteOrder(), std::string(endianess) == "BigEndian" ? 0u : 1u);
        } else {
            EXPECT_NE(read.error.find("setting S has an unknown byte order"), std::string::npos) << read.error;
        }
    }
}

TEST(SettingDescription, TheServerNameChoosesTheKindOfRecord)
{
    SettingXml nvd;
    nvd.server = "nvd_server";
    nvd.id = "0x10";
    nvd.offset = "12";
    OneSetting readNvd(nvd);
    ASSERT_EQ(readNvd.hr, S_OK) << readNvd.error;
    const auto* record = dynamic_cast<const CNvdInfo*>(&readNvd.Record());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetId(), 0x10u);
    EXPECT_EQ(record->GetOffset(), 12u);
    EXPECT_EQ(record->GetThirdValue(), 0u);
    EXPECT_EQ(record->GetValueText(), u"stored");

    SettingXml garbage;
    garbage.server = "Garbage";
    garbage.offset = nullptr;  // not needed
    OneSetting readGarbage(garbage);
    ASSERT_EQ(readGarbage.hr, S_OK) << readGarbage.error;
    EXPECT_NE(dynamic_cast<const CGarbageInfo*>(&readGarbage.Record()), nullptr);
}

TEST(SettingDescription, GroupNamesComeTheNearestFirst)
{
    OneSetting read(SettingXml{}, GroupXml("Outer", GroupXml("Inner", "%")));
    ASSERT_EQ(read.hr, S_OK) << read.error;
    EXPECT_EQ(read.Record().GetGroupNames(), (std::vector<std::u16string>{u"Inner", u"Outer"}));

    OneSetting ungrouped(SettingXml{});
    ASSERT_EQ(ungrouped.hr, S_OK);
    EXPECT_TRUE(ungrouped.Record().GetGroupNames().empty());
}

TEST(SettingDescription, NullArgumentsAreRefused)
{
    TestHandler handler;
    EXPECT_EQ(handler.ReadConfigurationInfoForSingleSetting(nullptr, false, u"", kItem), SettingsError::NullArgument);
    EXPECT_NE(TakeErrorDescription().find(
                  "TestSettings 1.0: null argument: CHandlerBase::ReadConfigurationInfoForSingleSetting: pIKxConfiguration == NULL"),
              std::string::npos);
    EXPECT_EQ(handler.ReadDataFromPhone(nullptr, CStringW(u"V"), kItem), SettingsError::NullArgument);
    EXPECT_NE(TakeErrorDescription().find("CHandlerBase::ReadDataFromPhone: pIKxConfigurationOfProduct == NULL"),
              std::string::npos);
}

TEST(SettingDescription, AQueryThatSelectsNoSettingEmptiesTheList)
{
    Configuration configuration(ItemXml(SettingXml{}.Xml()));
    TestHandler handler;
    handler.Add(Record(u"left over", SettingUInt8, 1, {1}));
    EXPECT_EQ(handler.ReadDataFromPhone(configuration.Product(), CStringW(u"V 99.99"), kItem), S_OK);
    EXPECT_TRUE(handler.Settings().empty());
}

TEST(SettingDescription, XPathLiteralsHoldAnyText)
{
    EXPECT_EQ(XPathLiteral(u"plain"), u"\"plain\"");
    EXPECT_EQ(XPathLiteral(u"say \"hi\""), u"'say \"hi\"'");
    EXPECT_EQ(XPathLiteral(u"it's \"x\""), u"concat(\"it's \", '\"', \"x\", '\"', \"\")");
}

}  // namespace

namespace {

// The one parser of "decimal or 0x" texts, as the configuration and the identifiers use it.
TEST(NumberText, DecimalOrHexadecimalWithinTheLimit)
{
    struct Case {
        const char16_t* text;
        ULONGLONG limit;
        platform::NumberTextStatus status;
        ULONGLONG value;
    };
    using enum platform::NumberTextStatus;
    const Case cases[] = {
        {u"0", 0xFFFFFFFF, Ok, 0},
        {u"4294967295", 0xFFFFFFFF, Ok, 0xFFFFFFFF},
        {u"4294967296", 0xFFFFFFFF, TooLarge, 0},
        {u"0xffffFFFF", 0xFFFFFFFF, Ok, 0xFFFFFFFF},
        {u"0X100000000", 0xFFFFFFFF, TooLarge, 0},
        {u"99999999999999999999999", 0xFFFFFFFF, TooLarge, 0},  // no wrap back into range
        {u"99999999999999999999999x", 0xFFFFFFFF, NotANumber, 0},
        {u"255", 255, Ok, 255},
        {u"256", 255, TooLarge, 0},
        {u"", 0xFFFFFFFF, NotANumber, 0},
        {u"0x", 0xFFFFFFFF, NotANumber, 0},
        {u"1f", 0xFFFFFFFF, NotANumber, 0},
        {u" 1", 0xFFFFFFFF, NotANumber, 0},
        {u"-1", 0xFFFFFFFF, NotANumber, 0},
        {u"\uFF11", 0xFFFFFFFF, NotANumber, 0},  // a fullwidth digit is no digit
    };
    for (const Case& c : cases) {
        ULONGLONG value = 0;
        EXPECT_EQ(platform::ParseNumberText(std::u16string_view(c.text), c.limit, value), c.status)
            << platform::wide_to_utf8(c.text);
        if (c.status == Ok) {
            EXPECT_EQ(value, c.value) << platform::wide_to_utf8(c.text);
        }
    }
    ULONGLONG narrow = 0;
    EXPECT_EQ(platform::ParseNumberText(std::string_view("0x2001"), 0xFFFF, narrow), Ok);
    EXPECT_EQ(narrow, 0x2001u);
}

}  // namespace
