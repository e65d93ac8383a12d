#include <gtest/gtest.h>

#include "contacts_support.h"

namespace {

using contacts_test::Bytes;
using contacts_test::FakeFileSystem;

constexpr LONG kFileNotRead = hr(0x8004102B);
constexpr LONG kFileNotStored = hr(0x8004102C);
const std::string kPiece = "CVornPhoneBook::LoadPhotographDataToTerminal, Photograph loading FAILED ";

class ContactFiles : public ::testing::Test {
protected:
    ContactFiles()
    {
        fs->files[u"C:\\Images\\face.gif"] = Bytes(151, 0xFF);
        fs->files[u"C:\\Images\\empty.gif"] = {};
        book.SetFileSystem(fs);
        parent = document->createElement(CComBSTR(u"photograph"), &element) == S_OK ? element : nullptr;
    }

    std::string Error() { return book.GetErrorText(); }

    CComPtr<CComObject<FakeFileSystem>> fs = FakeFileSystem::Create();
    CVornPhoneBook book{nullptr};
    CComPtr<IXMLDOMDocument2> document = contacts_test::NewDocument();
    CComPtr<IXMLDOMElement> element;
    IXMLDOMElement* parent;
};

TEST_F(ContactFiles, APhoneFileGoesIntoTheDocumentAsLinesOf200Characters)
{
    EXPECT_EQ(book.SaveFileDataToXML(u"photograph_value", u"C:\\Images\\face.gif", parent), 0);
    EXPECT_EQ(book.SaveFileDataToXML(u"photograph_value", u"C:\\Images\\empty.gif", parent), 0);
    EXPECT_EQ(contacts_test::Xml(parent), "<photograph><photograph_value>" + std::string(200, '/') +
                                              "\n/w==</photograph_value><photograph_value/></photograph>");
}

TEST_F(ContactFiles, AFileThatCannotBeReadLeavesTheParentAsItWas)
{
    EXPECT_EQ(book.SaveFileDataToXML(u"photograph_value", u"C:\\Images\\none.gif", parent), kFileNotRead);
    book.SetFileSystem(nullptr);
    EXPECT_EQ(book.SaveFileDataToXML(u"photograph_value", u"C:\\Images\\face.gif", parent), kFileNotRead);
    EXPECT_EQ(contacts_test::Xml(parent), "<photograph/>");
    EXPECT_EQ(Error(), "");
}

TEST_F(ContactFiles, TheTextGoesBackAsThePhoneFileAndItsChecksumComesOut)
{
    const auto stored = contacts_test::Parse("<photograph><photograph_value>AAEC\r\n Aw==</photograph_value></photograph>");
    CComPtr<IXMLDOMElement> file;
    ASSERT_EQ(stored->get_documentElement(&file), S_OK);
    // Beside success, the host's answers of a replaced, present or read-only file leave the
    // file stored; any other failure is the fourth piece.
    const struct {
        HRESULT store;
        LONG result;
    } cases[] = {{S_OK, 0},
                 {S_FALSE, 0},
                 {hr(0x84132003), 0},
                 {hr(0x84132004), 0},
                 {hr(0x8413200A), 0},
                 {PHONE_FS_E_NO_DRIVE, kFileNotStored},
                 {E_FAIL, kFileNotStored}};
    for (const auto& c : cases) {
        fs->writeFile = c.store;
        fs->calls.clear();
        book.Clear();
        DWORD checksum = 0;
        EXPECT_EQ(book.LoadFileElementDataToTerminal(u"photograph_value", u"C:\\Images\\new.gif", file, &checksum),
                  c.result)
            << std::hex << c.store;
        EXPECT_EQ(fs->files[u"C:\\Images\\new.gif"], (Bytes{0, 1, 2, 3}));
        if (c.result == 0) {
            EXPECT_EQ(checksum, 1006u);
            EXPECT_EQ(fs->calls, (std::vector<std::string>{"CreateFileData", "WriteFile C:\\Images\\new.gif",
                                                           "GetChecksum C:\\Images\\new.gif"}));
        } else {
            EXPECT_EQ(checksum, 0u);
            EXPECT_EQ(Error(), kPiece + "4|");
        }
    }
}

TEST_F(ContactFiles, EachFailingStepOfTheStoreHasItsPiece)
{
    const auto stored = contacts_test::Parse("<sound><sound_value>AAEC</sound_value></sound>");
    CComPtr<IXMLDOMElement> file;
    ASSERT_EQ(stored->get_documentElement(&file), S_OK);
    const struct {
        const char16_t* valueName;
        HRESULT FakeFileSystem::*step;
        const char* piece;
    } cases[] = {
        {u"sound_value", &FakeFileSystem::createFileData, "1"},
        {u"photograph_value", nullptr, "2"},  // no such child
        {u"sound_value", &FakeFileSystem::setContents, "3"},
        {u"sound_value", &FakeFileSystem::getChecksum, "5"},
    };
    for (const auto& c : cases) {
        const auto failing = FakeFileSystem::Create();
        if (c.step)
            (*failing).*c.step = E_FAIL;
        book.SetFileSystem(failing);
        book.Clear();
        DWORD checksum = 7;
        EXPECT_EQ(book.LoadFileElementDataToTerminal(c.valueName, u"C:\\Sounds\\a.mid", file, &checksum), kFileNotStored);
        EXPECT_EQ(Error(), kPiece + c.piece + "|");
        EXPECT_EQ(checksum, 7u);
    }
    book.SetFileSystem(nullptr);
    book.Clear();
    EXPECT_EQ(book.LoadFileElementDataToTerminal(u"sound_value", u"C:\\Sounds\\a.mid", file, nullptr), kFileNotStored);
    EXPECT_EQ(Error(), kPiece + "1|");
}

}  // namespace
