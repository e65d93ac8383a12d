// The whole-document helper on its own, over the platform's DOM and storages.
#include <gtest/gtest.h>

#include "support/item_test.h"
#include "support/scripted_storage.h"
#include "base/exceptions.h"
#include "document/wholedocument.h"

namespace {

using namespace test_support;

const CItemIdentity kItem{CStringW(u"ExampleItem"), CStringW(u"1.0")};

class WholeDocument : public ::testing::Test {
protected:
    WholeDocument() { logWrapper.Attach(log, "class CExample", 1); }

    CComPtr<CComObject<host::RecordingLog>> log = host::RecordingLog::Create();
    CDiagnosticLogWrapper logWrapper;
};

TEST_F(WholeDocument, TheFrameHoldsTheItemElementWithItsVersion)
{
    CWholeDocument document(&logWrapper, kItem, u"CExample::BackupDataItem");
    ASSERT_EQ(document.Create(), S_OK);
    CComPtr<IXMLDOMElement> group;
    ASSERT_EQ(document.AppendElement(CStringW(u"Group"), nullptr, &group), S_OK);
    ASSERT_EQ(document.SetAttribute(group, CStringW(u"Id"), CStringW(u"a\"b")), S_OK);
    ASSERT_EQ(document.AppendTextElement(CStringW(u"Wide"), CStringW(u"\u03A9"), group), S_OK);
    ASSERT_EQ(document.AppendTextElement(CStringW(u"Narrow"), CStringA(CStringW(u"\u03A9 \u00E9"))), S_OK);
    auto storage = ScriptedStorage::Create();
    ASSERT_EQ(document.Save(storage, CStringW(u"Stream")), S_OK);
    EXPECT_EQ(storage->createModes, std::vector<DWORD>{STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_WRITE});
    EXPECT_EQ(StreamText(storage, "Stream"),
              Document("ExampleItem", "<Group Id=\"a&quot;b\"><Wide>\u03A9</Wide></Group><Narrow>? \u00E9</Narrow>"));
    EXPECT_TRUE(log->Records().empty());
}

TEST_F(WholeDocument, EachFailedStepIsReportedWithItsInserts)
{
    // An item name that is no XML name: the item element cannot be made.
    CWholeDocument badName(&logWrapper, {CStringW(u"Bad Name"), CStringW(u"2.0")}, u"CExample::BackupDataItem");
    const HRESULT refused = badName.Create();
    EXPECT_EQ(refused, hr(0x841F000E));
    const std::string text = TakeErrorDescription();
    EXPECT_EQ(text.rfind("Data item error: Bad Name 2.0: CExample::BackupDataItem: the XML document cannot be written (0x", 0), 0u)
        << text;

    CWholeDocument unframed(&logWrapper, kItem, u"CExample::Write");
    EXPECT_EQ(unframed.AppendElement(CStringW(u"A")), hr(0x841F000E));  // no frame made yet

    CWholeDocument document(&logWrapper, kItem, u"CExample::BackupDataItem");
    ASSERT_EQ(document.Create(), S_OK);
    EXPECT_EQ(document.AppendTextElement(CStringW(u"<"), CStringW(u"x")), hr(0x841F000E));
    auto storage = ScriptedStorage::Create();
    storage->writeResult = STG_E_MEDIUMFULL;
    EXPECT_EQ(document.Save(storage, CStringW(u"Stream")), hr(0x841F000C));
    EXPECT_EQ(TakeErrorDescription(),
              "Data item error: ExampleItem 1.0: CExample::BackupDataItem: the XML document cannot be saved into the stream "
              "(0x80004005)");
    EXPECT_EQ(ElementNames(storage), std::vector<std::string>{"Stream"});
}

TEST_F(WholeDocument, TheStepCodesCarryNameVersionMethodAndHresult)
{
    const std::pair<HRESULT, std::string> codes[] = {
        {DocumentError::NotCreated, "the XML document cannot be created"},
        {DocumentError::NotSaved, "the XML document cannot be saved into the stream"},
        {DocumentError::NotLoaded, "the XML document cannot be loaded from the stream"},
        {DocumentError::NotWritten, "the XML document cannot be written"},
        {DocumentError::NotRead, "the XML document cannot be read"},
    };
    const CDocumentSteps steps(kItem, u"CExample::RestoreDataItem");
    for (const auto& [code, what] : codes) {
        EXPECT_EQ(steps.Report(code, hr(0x80070057)), code);
        EXPECT_EQ(TakeErrorDescription(), "Data item error: ExampleItem 1.0: CExample::RestoreDataItem: " + what + " (0x80070057)");
    }
    EXPECT_EQ(steps.Check(DocumentError::NotRead, S_FALSE), S_OK);  // success, however it is spelt
}

TEST_F(WholeDocument, ThePairCheckComparesBothPartsExactly)
{
    const auto check = [&](const char16_t* name, const char16_t* version) {
        return CheckServedPair(&logWrapper, u"CExample", {CStringW(name), CStringW(version)},
                               {{CStringW(u"Example"), CStringW(u"1.0")}, {CStringW(u"ExampleVerifier"), CStringW(u"1.0")}});
    };
    EXPECT_EQ(check(u"Example", u"1.0"), S_OK);
    EXPECT_EQ(check(u"ExampleVerifier", u"1.0"), S_OK);
    EXPECT_EQ(TakeErrorDescription(), "");
    EXPECT_TRUE(log->Records().empty());

    EXPECT_EQ(check(u"example", u"1.0"), hr(0x841F0005));
    EXPECT_EQ(TakeErrorDescription(), "Data item error: CExample does not serve the data item example 1.0");
    EXPECT_EQ(check(u"Example", u"1.0.0"), hr(0x841F0005));
    EXPECT_EQ(check(u"", u""), hr(0x841F0005));
    EXPECT_EQ(TakeErrorDescription(), "Data item error: CExample does not serve the data item  ");
    ASSERT_EQ(log->Records().size(), 3u);  // each refusal logged as an error
    EXPECT_EQ(log->Records()[0].level, 1);
}

TEST_F(WholeDocument, StreamsAreMadeAndOpenedWithTheirModesAndFailuresRaised)
{
    const auto raised = [](const auto& call) -> HRESULT {
        try {
            call();
        } catch (const Qel::CHrException& e) {
            return e.GetHResult();
        }
        return S_OK;
    };
    auto storage = ScriptedStorage::Create();
    EXPECT_TRUE(CreateDocumentStream(storage, CStringW(u"S")));
    EXPECT_TRUE(OpenDocumentStream(storage, CStringW(u"S")));
    EXPECT_EQ(storage->createModes, std::vector<DWORD>{0x1011});
    EXPECT_EQ(storage->openModes, std::vector<DWORD>{0x10});
    EXPECT_EQ(raised([&] { OpenDocumentStream(storage, CStringW(u"Missing")); }), STG_E_FILENOTFOUND);
    storage->createResult = STG_E_ACCESSDENIED;
    EXPECT_EQ(raised([&] { CreateDocumentStream(storage, CStringW(u"T")); }), STG_E_ACCESSDENIED);
}

TEST_F(WholeDocument, OnlyTheItemsOwnElementIsAccepted)
{
    struct Case {
        const char* document;
        bool accepted;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\"?><SettingsData><ExampleItem Version=\"1.0\"/></SettingsData>", true},  // a blank phone's list
        {"<SettingsData><Other Version=\"1.0\"/><ExampleItem Version=\"1.0\"><A/></ExampleItem></SettingsData>", true},
        {"<?xml version=\"1.0\"?><SettingsData/>", false},
        {"<SettingsData><ExampleItem Version=\"2.0\"/></SettingsData>", false},
        {"<SettingsData><ExampleItem/></SettingsData>", false},
        {"<SettingsData><Other Version=\"1.0\"><ExampleItem Version=\"1.0\"/></Other></SettingsData>", false},  // not a child
        {"<Other><ExampleItem Version=\"1.0\"/></Other>", false},
        {"<SettingsData><exampleitem Version=\"1.0\"/></SettingsData>", false},
        {"<SettingsData><Certificates Version=\"1.0\"><Certificate/></Certificates></SettingsData>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        auto storage = MemoryStorage();
        WriteStream(storage, "Stream", c.document);
        CStoredDocument stored(kItem, u"CExample::RestoreDataItem");
        ASSERT_EQ(stored.Load(storage, CStringW(u"Stream")), S_OK);
        if (c.accepted) {
            EXPECT_EQ(stored.RequireItemElement(&logWrapper), S_OK);
            ASSERT_TRUE(stored.ItemElement());
            CComBSTR name;
            stored.ItemElement()->get_nodeName(&name);
            EXPECT_EQ(name.view(), std::u16string_view(u"ExampleItem"));
            EXPECT_EQ(TakeErrorDescription(), "");
        } else {
            EXPECT_EQ(stored.RequireItemElement(&logWrapper), hr(0x841F0008));
            EXPECT_FALSE(stored.ItemElement());
            EXPECT_EQ(TakeErrorDescription(),
                      "Data item error: ExampleItem 1.0: the document holds no ExampleItem element of version 1.0");
        }
    }
    // A document whose own version differs from the row's; selections are made in the own element.
    auto storage = MemoryStorage();
    WriteStream(storage, "Stream",
                "<SettingsData><ExampleItem Version=\"1.0\"><A>old</A></ExampleItem>"
                "<ExampleItem Version=\"2.0\"><A>own</A></ExampleItem></SettingsData>");
    CStoredDocument stored(kItem, u"CExample::RestoreDataItem");
    ASSERT_EQ(stored.LoadItemDocument(storage, CStringW(u"Stream"), &logWrapper, CStringW(u"2.0")), S_OK);
    CStringW text;
    EXPECT_EQ(stored.RequireText(&logWrapper, CStringW(u"A"), text), S_OK);
    EXPECT_EQ(text, CStringW(u"own"));
    CComPtr<IXMLDOMElement> element;
    EXPECT_EQ(RequireItemElement(nullptr, kItem.name, kItem.version, &logWrapper, element), hr(0x841F0008));
    EXPECT_EQ(log->Records().back().level, 1);  // each refusal logged as an error
}

}  // namespace
