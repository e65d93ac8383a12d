// A stored settings document is outside input: every cut and many changed bytes of a real one
// are read, matched and encoded as a Restore would, and give a result or a clear error, never
// a crash.
#include <gtest/gtest.h>

#include "framework/pdcodec.h"
#include "settings_support.h"

namespace {

using namespace settings_test;

// One setting of every kind, in groups.
std::string EveryKind()
{
    const SettingXml settings[] = {
        {.name = "u8"},
        {.name = "i16", .size = "2", .type = "Int", .endianess = "LittleEndian"},
        {.name = "u32", .size = "4", .id = "2"},
        {.name = "real", .size = "8", .type = "Double", .id = "3"},
        {.name = "fixed", .size = "8", .type = "StringFixed", .stringType = "Ascii", .id = "4"},
        {.name = "terminated", .size = "8", .type = "StringFixedZeroTerminated", .stringType = "Unicode", .id = "5"},
        {.name = "dynamic", .size = "8", .type = "StringDynamicZeroTerminated", .stringType = "UTF-8", .id = "6"},
        {.name = "digits", .size = "2", .type = "StringFixed", .stringType = "BCD", .id = "7"},
    };
    std::string inner, outer;
    for (std::size_t i = 0; i < std::size(settings); ++i)
        (i % 2 ? inner : outer) += settings[i].Xml();
    return ItemXml(GroupXml("Outer", outer + GroupXml("Inner", inner)));
}

std::string StoredDocument()
{
    TestHandler handler;
    handler.Add(Record(u"u8", SettingUInt8, 1, {7}, {u"Outer"}));
    handler.Add(Record(u"i16", SettingInt16, 2, {0xFE, 0xFF}, {u"Inner", u"Outer"}, SettingLittleEndian));
    handler.Add(Record(u"u32", SettingUInt32, 4, {0, 1, 0, 0}, {u"Outer"}));
    handler.Add(Record(u"real", SettingDouble, 8, {0x3F, 0xF8, 0, 0, 0, 0, 0, 0}, {u"Inner", u"Outer"}));
    handler.Add(Record(u"fixed", SettingStringFixed, 8, {'a', 'b', 0, 0, 0, 0, 0, 0}, {u"Outer"}, 0, PdAscii));
    handler.Add(Record(u"terminated", SettingStringFixedZeroTerminated, 8, {0, 'x', 0, 0, 0, 0, 0, 0}, {u"Inner", u"Outer"}));
    handler.Add(Record(u"dynamic", SettingStringDynamicZeroTerminated, 8, {0xC3, 0xA9, 0}, {u"Outer"}, 0, PdUtf8));
    handler.Add(Record(u"digits", SettingStringFixed, 2, {0x12, 0x34}, {u"Inner", u"Outer"}, 0, PdBcd));
    auto stream = NewStream();
    EXPECT_EQ(handler.WriteDataToXml(stream.p, kItem), S_OK) << TakeErrorDescription();
    return stream->bytes();
}

// Reads the document and encodes its values; the handler has no stream, so a document that
// gets through ends at the first write with E_POINTER.
void Restore(const Configuration& configuration, const std::string& document)
{
    TestHandler handler;
    HRESULT hr = handler.ReadDataFromXml(configuration.Product(), NewStream(document).p, CStringW(u"V 06.10"), kItem);
    if (SUCCEEDED(hr))
        hr = handler.WriteDataToPhone(kItem);
    if (FAILED(hr) && hr != E_POINTER) {
        EXPECT_FALSE(TakeErrorDescription().empty()) << std::hex << hr << "\n" << document;
    }
    TakeErrorDescription();
}

TEST(StoredDocument, TheDocumentWrittenReadsBackWhole)
{
    const Configuration configuration(EveryKind());
    TestHandler handler;
    ASSERT_EQ(handler.ReadDataFromXml(configuration.Product(), NewStream(StoredDocument()).p, CStringW(u"V 06.10"), kItem),
              S_OK)
        << TakeErrorDescription();
    EXPECT_EQ(handler.Settings().size(), 8u);
    EXPECT_EQ(handler.WriteDataToPhone(kItem), E_POINTER);  // every value encoded, none written
}

TEST(StoredDocument, EveryCutIsReadOrRefusedCleanly)
{
    const Configuration configuration(EveryKind());
    const std::string document = StoredDocument();
    for (std::size_t size = 0; size < document.size(); ++size)
        Restore(configuration, document.substr(0, size));
}

TEST(StoredDocument, ChangedBytesAreReadOrRefusedCleanly)
{
    const Configuration configuration(EveryKind());
    const std::string document = StoredDocument();
    const char replacements[] = {'\0', '<', '"', '&', '9', '-', '\xFF'};
    for (std::size_t at = 0; at < document.size(); at += 3) {
        std::string changed = document;
        changed[at] = replacements[at % std::size(replacements)];
        Restore(configuration, changed);
    }
}

}  // namespace
