// A stored settings document is outside input: every cut and many changed bytes of a real one
// are read, matched and encoded as a Restore would. Damage is refused with a clear error; what
// gets through restores every setting at the size the whole document gives it, never a crash.
#include <gtest/gtest.h>

#include "framework/pdcodec.h"
#include "support/settings_support.h"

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

// What a restore made of a document: refused (with its description), or read, with the sizes
// of the values it encoded. The handler has no stream, so a document that gets through ends at
// the first write with E_POINTER, every value encoded.
struct Restored {
    bool refused = false;
    std::vector<std::size_t> sizes;  // of each setting's encoded value, in the document's order
};

Restored Restore(const Configuration& configuration, const std::string& document)
{
    TestHandler handler;
    HRESULT hr = handler.ReadDataFromXml(configuration.Product(), NewStream(document).p, CStringW(u"V 06.10"), kItem);
    if (SUCCEEDED(hr))
        hr = handler.WriteDataToPhone(kItem);
    const std::string description = TakeErrorDescription();
    Restored restored;
    if (hr != E_POINTER) {
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr << " without a phone to write to\n" << document;
        EXPECT_FALSE(description.empty()) << std::hex << hr << "\n" << document;
        restored.refused = true;
        return restored;
    }
    for (const auto& setting : handler.Settings())
        restored.sizes.push_back(setting->Data().size());
    return restored;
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

// A cut that ends inside the document element is refused; one that only drops the line end
// after it still reads every setting.
TEST(StoredDocument, EveryCutIsRefusedUnlessItKeepsTheWholeDocumentElement)
{
    const Configuration configuration(EveryKind());
    const std::string document = StoredDocument();
    const std::size_t elementEnd = document.rfind("</SettingsData>") + std::string("</SettingsData>").size();
    ASSERT_LT(elementEnd, document.size());
    const std::vector<std::size_t> whole = Restore(configuration, document).sizes;
    ASSERT_EQ(whole.size(), 8u);
    std::size_t refused = 0;
    for (std::size_t size = 0; size < document.size(); ++size) {
        const Restored cut = Restore(configuration, document.substr(0, size));
        if (size < elementEnd) {
            EXPECT_TRUE(cut.refused) << "a cut to " << size << " bytes was read";
        } else {
            EXPECT_EQ(cut.sizes, whole) << "a cut to " << size << " bytes";
        }
        refused += cut.refused;
    }
    EXPECT_EQ(refused, elementEnd);
}

// A changed byte is refused, or the document still reads as many settings of the same sizes:
// a damaged document never restores a value of another size, nor some of its settings only.
TEST(StoredDocument, ChangedBytesAreRefusedOrReadAtTheSameSizes)
{
    const Configuration configuration(EveryKind());
    const std::string document = StoredDocument();
    const std::vector<std::size_t> whole = Restore(configuration, document).sizes;
    ASSERT_EQ(whole.size(), 8u);
    const char replacements[] = {'\0', '<', '"', '&', '9', '-', '\xFF'};
    std::size_t mutants = 0, refused = 0;
    for (std::size_t at = 0; at < document.size(); at += 3) {
        std::string changed = document;
        changed[at] = replacements[at % std::size(replacements)];
        if (changed == document)
            continue;
        ++mutants;
        const Restored restored = Restore(configuration, changed);
        if (restored.refused)
            ++refused;
        else
            EXPECT_EQ(restored.sizes, whole) << "byte " << at << " changed to " << int(changed[at]) << "\n" << changed;
    }
    // Most changes break the markup or a value; the rest change a text within its size.
    EXPECT_GT(refused, mutants / 2) << refused << " of " << mutants << " changed documents refused";
}

}  // namespace
