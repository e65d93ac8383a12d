// What the contacts document tests share: an in-memory phone file system whose answers a
// test scripts, documents as text, and a record with every field.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kxapi/phonefilesystem.h"
#include "platform/atlcom.h"
#include "platform/bstr.h"
#include "platform/codepage.h"
#include "platform/msxml.h"
#include "vorn/vorn_phonebook/vornphonebook.h"

namespace contacts_test {

using Bytes = std::vector<BYTE>;

class FakeFileData : public CComObjectRootEx<CComMultiThreadModel>, public IPhoneFileData {
public:
    BEGIN_COM_MAP(FakeFileData)
        COM_INTERFACE_ENTRY(IPhoneFileData)
    END_COM_MAP()

    HRESULT GetSize(LONG* size) override
    {
        *size = static_cast<LONG>(bytes.size());
        return S_OK;
    }
    HRESULT GetContents(BYTE* buffer, LONG* count) override
    {
        *count = std::min(*count, static_cast<LONG>(bytes.size()));
        std::copy_n(bytes.begin(), *count, buffer);
        return S_OK;
    }
    HRESULT SetContents(const BYTE* data, LONG count) override
    {
        if (FAILED(setContents))
            return setContents;
        bytes.assign(data, data + count);
        return S_OK;
    }
    HRESULT GetFileTime(IPhoneFileTime** time) override { return *time = nullptr, S_FALSE; }
    HRESULT CreateFileTime(IPhoneFileTime**) override { return E_NOTIMPL; }
    HRESULT SetFileTime(IPhoneFileTime*) override { return E_NOTIMPL; }
    HRESULT GetFileHeader(IPhoneFileHeader** header) override { return *header = nullptr, S_FALSE; }
    HRESULT CreateFileHeader(IPhoneFileHeader**) override { return E_NOTIMPL; }
    HRESULT SetFileHeader(IPhoneFileHeader*) override { return E_NOTIMPL; }

    Bytes bytes;
    HRESULT setContents = S_OK;
};

// Files by path; each operation answers its scripted result when that is not S_OK (a
// store's failure is answered after the file was kept, as a host that stores and then
// reports may do). The checksum is the byte sum plus 1000, so a test sees which file it is.
class FakeFileSystem : public CComObjectRootEx<CComMultiThreadModel>, public IPhoneFileSystem {
public:
    BEGIN_COM_MAP(FakeFileSystem)
        COM_INTERFACE_ENTRY(IPhoneFileSystem)
    END_COM_MAP()

    static CComPtr<CComObject<FakeFileSystem>> Create()
    {
        CComObject<FakeFileSystem>* fs = nullptr;
        CComObject<FakeFileSystem>::CreateInstance(&fs);
        return fs;
    }

    HRESULT SetFileSystemType(LONG) override { return S_OK; }
    HRESULT GetFileSystemType(LONG* type) override { return *type = PHONE_FILE_SYSTEM_FILE2, S_OK; }
    HRESULT GetDrives(IPhoneDriveCollection**) override { return E_NOTIMPL; }
    // It describes no entry: every contact file is a new one to it.
    HRESULT ListEntries(BSTR, IPhoneFileEntryCollection**) override { return PHONE_FS_E_NOT_FOUND; }
    HRESULT ReadFile(BSTR path, IPhoneFileData** data) override
    {
        calls.push_back("ReadFile " + Utf8(path));
        *data = nullptr;
        const auto file = files.find(platform::view(path));
        if (file == files.end())
            return PHONE_FS_E_NOT_FOUND;
        CComPtr<IPhoneFileData> made = Made();
        static_cast<FakeFileData*>(made.p)->bytes = file->second;
        *data = made.Detach();
        return S_OK;
    }
    HRESULT CreateFileData(IPhoneFileData** data) override
    {
        calls.push_back("CreateFileData");
        *data = nullptr;
        if (FAILED(createFileData))
            return createFileData;
        *data = Made().Detach();
        return S_OK;
    }
    HRESULT WriteFile(BSTR path, IPhoneFileData* data) override
    {
        calls.push_back("WriteFile " + Utf8(path));
        files[std::u16string(platform::view(path))] = static_cast<FakeFileData*>(data)->bytes;
        return writeFile;
    }
    HRESULT CreateDirectory(BSTR) override { return E_NOTIMPL; }
    HRESULT SetAttributes(BSTR, LONG) override { return E_NOTIMPL; }
    HRESULT GetChecksum(BSTR path, LONG* checksum) override
    {
        calls.push_back("GetChecksum " + Utf8(path));
        if (FAILED(getChecksum))
            return getChecksum;
        LONG sum = 1000;
        for (BYTE b : files[std::u16string(platform::view(path))])
            sum += b;
        *checksum = sum;
        return S_OK;
    }
    HRESULT DeleteFile(BSTR) override { return E_NOTIMPL; }

    std::map<std::u16string, Bytes, std::less<>> files;
    std::vector<std::string> calls;
    HRESULT createFileData = S_OK;
    HRESULT writeFile = S_OK;
    HRESULT getChecksum = S_OK;
    HRESULT setContents = S_OK;

private:
    static std::string Utf8(BSTR text) { return platform::wide_to_utf8(platform::view(text)); }
    CComPtr<IPhoneFileData> Made()
    {
        CComObject<FakeFileData>* data = nullptr;
        CComObject<FakeFileData>::CreateInstance(&data);
        data->setContents = setContents;
        return CComPtr<IPhoneFileData>(data);
    }
};

inline CComPtr<IXMLDOMDocument2> NewDocument()
{
    CComPtr<IXMLDOMDocument2> document;
    EXPECT_EQ(platform::CreateDomDocument(IID_IXMLDOMDocument2, reinterpret_cast<void**>(&document)), S_OK);
    return document;
}

inline CComPtr<IXMLDOMDocument2> Parse(std::string_view xml)
{
    CComPtr<IXMLDOMDocument2> document = NewDocument();
    VARIANT_BOOL loaded = VARIANT_FALSE;
    EXPECT_EQ(document->loadXML(CComBSTR(platform::utf8_to_wide(xml)), &loaded), S_OK);
    EXPECT_EQ(loaded, VARIANT_TRUE) << xml;
    return document;
}

// The markup of a node (a whole document: its top-level nodes, each ending in CR LF).
inline std::string Xml(IXMLDOMNode* node)
{
    CComBSTR xml;
    EXPECT_EQ(node->get_xml(&xml), S_OK);
    return platform::wide_to_utf8(xml.view());
}

inline std::string RootXml(IXMLDOMDocument2* document)
{
    CComPtr<IXMLDOMElement> root;
    EXPECT_EQ(document->get_documentElement(&root), S_OK);
    return root ? Xml(root) : std::string();
}

}  // namespace contacts_test

namespace contacts_test {

// A contact with every field the document carries, its text items in the order the reader
// gives them back (e-mails, notes, postal addresses, URLs).
inline void FillEveryField(CVornPhoneBook& book, PhoneBookStruct& r)
{
    r.lastName = u"Virtanen";
    r.firstName = u"Aino";
    r.nickname = u"Ainoska";
    r.formattedName = u"Dr. Aino Virtanen";
    r.callerGroup = 3;
    r.lastNamePronunciation = u"VIR-ta-nen";
    r.firstNamePronunciation = u"AI-no";
    r.title = u"Engineer";
    r.company = u"Velmora & Co";
    r.sipAddress = u"sip:aino@example.com";
    r.birthdayYear = 1984;
    r.birthdayMonth = 7;
    r.birthdayDay = 9;
    r.numbers[0] = "+358401234567";
    r.numberTypes[0] = 3;  // CELL
    r.speedKeys[0] = 2;
    r.numbers[1] = "0912345";
    r.numberTypes[1] = 5;  // CAR
    r.numbers[3] = "p*12#w";
    r.numberTypes[3] = 4;  // FAX
    r.speedKeys[3] = 9;
    r.preferredNumber = 2;
    book.AllocateTextItems(&r);
    r.textItems = {{u"aino@example.com", PhoneBookTextType::Email, 1},
                   {u"work@example.com", PhoneBookTextType::Email, 2},
                   {u"Call <after> 5", PhoneBookTextType::Note, 0},
                   {u"Main Street 1, Espoo", PhoneBookTextType::PostalAddress, 0},
                   {u"http://example.com/aino", PhoneBookTextType::Url, 0}};
    r.textItemCapacity = 8;
    ExtendedAddressStruct* home = book.AppendExtendedAddress(&r, 6, 0);
    home->fields = {u"Flat 3", u"Side Street 2", u"Espoo", u"Uusimaa", u"02100", u"Finland"};
    r.photograph = {u"C:\\Images\\aino.gif", 0, 4, 0};
    r.video = {u"C:\\Videos\\aino.3gp", 0, 5, 0};
    r.ringTone.path = u"C:\\Sounds\\aino.mid";
    r.ringTone.category = 6;
    r.ringTone.kind = 2;
    r.favourites[2] = 1;  // CELL
    r.favourites[4] = 1;  // CAR
    r.distributionList = {7, Bytes{1, 2, 0x0A, 0x0F}};
}

// The contact files of FillEveryField on a file system.
inline void AddEveryFile(std::map<std::u16string, Bytes, std::less<>>& files)
{
    files[u"C:\\Images\\aino.gif"] = {'G', 'I', 'F'};
    files[u"C:\\Videos\\aino.3gp"] = {1, 2};
    files[u"C:\\Sounds\\aino.mid"] = {'M'};
}

}  // namespace contacts_test
