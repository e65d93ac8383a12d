// The handler's checks that come before any phone exchange or any document.
#include <gtest/gtest.h>

#include "framework/pdcodec.h"
#include "support/settings_support.h"

namespace {

using namespace settings_test;

std::unique_ptr<CInfoBase> Stored(std::unique_ptr<CInfoBase> record, const char16_t* text)
{
    record->SetValueText(text);
    return record;
}

TEST(SettingsHandler, AnUnknownTypeCodeIsRefusedBothWays)
{
    TestHandler handler;
    handler.Add(Stored(Record(u"odd", kLastSettingType + 1, 4, {1, 2, 3, 4}), u"1"));
    auto stream = NewStream();
    EXPECT_EQ(handler.WriteDataToXml(stream.p, kItem), SettingsError::UnknownTypeCode);
    EXPECT_NE(TakeErrorDescription().find("TestSettings 1.0: CHandlerBase::WriteDataToXml: a setting has an unknown type code"),
              std::string::npos);
    EXPECT_TRUE(stream->bytes().empty());
    EXPECT_EQ(handler.WriteDataToPhone(kItem), SettingsError::UnknownTypeCode);
    EXPECT_NE(TakeErrorDescription().find("CHandlerBase::WriteDataToPhone: a setting has an unknown type code"), std::string::npos);
}

TEST(SettingsHandler, EveryValueIsEncodedAndMeasuredBeforeAnythingIsWritten)
{
    // The handler has no stream: reaching the phone would fail with E_POINTER.
    struct Case {
        const char* what;
        std::unique_ptr<CInfoBase> last;
        HRESULT hr;
        std::string text;
    };
    Case cases[] = {
        {"a value longer than its setting",
         Stored(Record<CNvdInfo>(u"long", SettingStringDynamicZeroTerminated, 2, {}, {}, 0, PdAscii), u"abc"),
         SettingsError::MoreBytesThanSize, "CNvdHandler::WriteData: 4 bytes are more than the setting 0x00000000 holds"},
        {"a number text that is none", Stored(Record(u"n", SettingUInt16, 2, {}), u"abc"), SettingsError::NotANumber,
         "the field (setting) Value of setting n is not a number"},
        {"a number out of its field", Stored(Record(u"n", SettingInt8, 1, {}), u"128"), ProductDataError::SignedOutOfRange,
         "the value 128 does not fit a signed 8-bit field"},
    };
    for (Case& c : cases) {
        TestHandler handler;
        handler.Add(Stored(Record(u"first", SettingUInt8, 1, {}), u"1"));
        handler.Add(std::move(c.last));
        EXPECT_EQ(handler.WriteDataToPhone(kItem), c.hr) << c.what;
        const std::string error = TakeErrorDescription();
        EXPECT_NE(error.find(c.text), std::string::npos) << c.what << ": " << error;
    }
    TestHandler valid;
    valid.Add(Stored(Record(u"first", SettingUInt8, 1, {}), u"1"));
    EXPECT_EQ(valid.WriteDataToPhone(kItem), E_POINTER);
    EXPECT_EQ(valid.Settings()[0]->Data(), (std::vector<unsigned char>{1}));
}

TEST(SettingsHandler, ElementsNeedADocumentAndAParent)
{
    TestHandler handler;
    CComPtr<IXMLDOMElement> element;
    EXPECT_EQ(handler.CreateAndAddElementToXml(CComBSTR(u"Name"), nullptr, nullptr, nullptr, element, kItem),
              SettingsError::NullArgument);
    EXPECT_NE(TakeErrorDescription().find("CHandlerBase::CreateAndAddElementToXml: pIDoc/parentElement == NULL"),
              std::string::npos);
    EXPECT_FALSE(element);
}

}  // namespace
