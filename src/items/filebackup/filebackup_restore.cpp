// The restore, and the check of a whole document that comes before any phone path is
// written (and that a backup passes before it counts).
#include <algorithm>

#include "framework/hostservice.h"
#include "framework/leadinginteger.h"
#include "framework/pdcodec.h"
#include "framework/wholedocument.h"
#include "items/filebackup/filebackup.h"
#include "items/filebackup/filebackup_text.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "platform/bstr.h"
#include "platform/codepage.h"

using namespace filebackup;

namespace {

// Restore results that count as success.
constexpr HRESULT kDirectoryThere[] = {PHONE_FS_E_EXISTS, PHONE_FS_E_CREATED_ON_THE_WAY};
constexpr HRESULT kFileWritten[] = {PHONE_FS_E_EXISTS, PHONE_FS_E_READ_ONLY, PHONE_FS_E_REPLACED};

template <std::size_t N>
bool CountsAsSuccess(HRESULT hr, const HRESULT (&also)[N])
{
    return SUCCEEDED(hr) || std::ranges::find(also, hr) != std::end(also);
}

std::string Narrow(std::u16string_view text) { return platform::to_narrow(text); }

// A sub-stream of the row: "<row>File<decimal number>".
bool IsOwnReference(std::u16string_view reference, std::u16string_view row)
{
    const std::u16string prefix = std::u16string(row) + u"File";
    if (!reference.starts_with(prefix) || reference.size() == prefix.size() || reference.size() > prefix.size() + 10)
        return false;
    return std::ranges::all_of(reference.substr(prefix.size()), [](char16_t unit) { return unit >= u'0' && unit <= u'9'; });
}

constexpr const char16_t* kFlagAttributes[] = {u"Readonly", u"Hidden", u"System", u"Archive", u"Copyright", u"Dir"};
constexpr LONG kFlagBits[] = {PHONE_ATTRIBUTE_READONLY, PHONE_ATTRIBUTE_HIDDEN, PHONE_ATTRIBUTE_SYSTEM,
                              PHONE_ATTRIBUTE_ARCHIVE, PHONE_ATTRIBUTE_COPYRIGHT, PHONE_ATTRIBUTE_DIRECTORY};

}  // namespace

HRESULT CFileBackup::RestoreDataItem(const Row& served, const CItemIdentity& item, IStorage* storage,
                                     const CStringW& streamName, LONG)
{
    CScopeTracer trace("CFileBackup::RestoreDataItem", GetLog());
    const StorageHeld held{m_storage};
    m_progress = 0;
    BeginCall(served, item, storage);
    m_progress = 1;
    FireProgress();

    const CComPtr<IStream> stream = OpenDocumentStream(storage, streamName);
    const CDocumentSteps steps(item, u"CFileBackup::RestoreDataItem");
    CXmlHelper scratch(GetLog());
    if (HRESULT hr = scratch.Load(stream); FAILED(hr))
        return steps.Report(DocumentError::NotLoaded, hr);
    m_xml = CXmlHelper(GetLog());
    m_root.Release();
    if (FAILED(m_xml.Load(stream)))
        return ReportItemError(*this, FileBackupError::DocumentNotLoaded);
    if (HRESULT hr = m_xml.GetDocumentElement(&m_root); FAILED(hr) || !m_root)
        return steps.Report(DocumentError::NotRead, FAILED(hr) ? hr : E_POINTER);
    // The row's own element stands before its drives: another row's document (or another
    // item's) is refused before anything is written.
    CComPtr<IXMLDOMElement> own;
    if (HRESULT hr = RequireItemElement(m_root, item.name, item.version, GetLog(), own); FAILED(hr))
        return hr;
    if (FAILED(GetFileSystem()))
        return ReportItemError(*this, FileBackupError::NoFileSystem);
    if (FAILED(m_fileSystem->SetFileSystemType(m_fileSystemType)))
        return ReportItemError(*this, FileBackupError::FileSystemTypeRefused);
    std::string version;
    if (HRESULT hr = GetVersionInfo(version); FAILED(hr))
        return hr;

    // The folders the restore may write below are the configured ones.
    GetConfiguration();
    if (HRESULT hr = ReadConfiguredItems(); FAILED(hr))
        return hr;
    // Everything is checked before the first phone path is written.
    m_checkBytes = true;
    if (HRESULT hr = RestoreDriveNodes(false); FAILED(hr))
        return hr;
    if (HRESULT hr = RestoreDriveNodes(true); FAILED(hr))
        return hr;
    m_progress = 100;
    FireProgress();
    return S_OK;  // also after an abort, which ended the walk
}

HRESULT CFileBackup::RestoreDriveNodes(bool write)
{
    m_confinement.clear();
    for (const ConfiguredItem& item : m_items) {
        const std::u16string path = DecodeCharacterReferences(platform::to_wide(item.itemName));
        std::u16string folder = Lower(IsFolderPath(item.itemName) ? path : GetPathFolder(path));
        while (folder.ends_with(u'\\'))
            folder.pop_back();
        if (IsPhonePath(folder + u"\\x"))
            m_confinement.push_back(folder);
    }
    for (char16_t letter = u'a'; letter <= u'z'; ++letter) {
        for (char16_t name : {letter, static_cast<char16_t>(letter - u'a' + u'A')}) {
            CComPtr<IXMLDOMNodeList> nodes;
            if (HRESULT hr = m_xml.SelectNodes(CStringW(std::u16string(1, name).c_str()), &nodes); FAILED(hr) || !nodes)
                return CDocumentSteps(m_item, u"CFileBackup::RestoreDriveNodes").Report(DocumentError::NotRead, FAILED(hr) ? hr : E_POINTER);
            const HRESULT hr = GuardedCall(GetLog(), [&] { return WriteNodeListToPhone(nodes, write); });
            if (FAILED(hr) || hr == S_FALSE)
                return hr;
        }
    }
    return S_OK;
}

HRESULT CFileBackup::WriteNodeListToPhone(IXMLDOMNodeList* nodes, bool write)
{
    LONG length = 0;
    if (FAILED(nodes->get_length(&length)))
        return ReportItemError(*this, FileBackupError::DocumentNode);
    for (LONG i = 0; i < length; ++i) {
        CComPtr<IXMLDOMNode> node;
        ThrowIfFailed(nodes->get_item(i, &node));
        CComBSTR name;
        if (!node || FAILED(node->get_nodeName(&name)))
            return ReportItemError(*this, FileBackupError::DocumentNode);
        const std::u16string nodeName(name.view());
        if (nodeName == u"dir" || nodeName == u"file") {
            const HRESULT hr = WriteNodeDataToPhone(node, nodeName, write);
            if (FAILED(hr) || hr == S_FALSE)
                return hr;
        }
        if (nodeName == u"Name")
            continue;
        VARIANT_BOOL children = VARIANT_FALSE;
        if (FAILED(node->hasChildNodes(&children)))
            return ReportItemError(*this, FileBackupError::DocumentNode);
        if (children == VARIANT_TRUE) {
            CComPtr<IXMLDOMNodeList> list;
            if (FAILED(node->get_childNodes(&list)) || !list)
                return ReportItemError(*this, FileBackupError::DocumentNode);
            const HRESULT hr = WriteNodeListToPhone(list, write);
            if (FAILED(hr) || hr == S_FALSE)
                return hr;
        }
    }
    return S_OK;
}

HRESULT CFileBackup::WriteNodeDataToPhone(IXMLDOMNode* node, const std::u16string&, bool write)
{
    CStringW realName;
    if (HRESULT hr = m_xml.GetAttributeValue(node, CStringW(u"RealName"), realName); FAILED(hr))
        return CDocumentSteps(m_item, u"CFileBackup::WriteNodeDataToPhone").Report(DocumentError::NotRead, hr);
    bool folder = false;
    ThrowIfFailed(IsDirNode(node, folder));
    const std::u16string path(realName.view());
    if (!write)
        return CheckNode(node, folder, path);
    if (folder) {
        if (HRESULT hr = CreateDirectoryOnPhone(path); FAILED(hr))
            return hr;
        // A folder keeps the flags it was backed up with (a hidden folder stays hidden).
        for (const char16_t* flag : kFlagAttributes) {
            CStringW value;
            if (HRESULT read = m_xml.GetAttributeValue(node, CStringW(flag), value); read == E_INVALIDARG)
                return S_OK;  // a folder recorded without its flags
            else if (FAILED(read))
                return CDocumentSteps(m_item, u"CFileBackup::WriteNodeDataToPhone").Report(DocumentError::NotRead, read);
        }
        return WriteItemAttributesToProduct(node, path);
    }
    return WriteFileToPhone(node, path);
}

HRESULT CFileBackup::IsDirNode(IXMLDOMNode* node, bool& dir)
{
    CStringW value;
    if (FAILED(m_xml.GetAttributeValue(node, CStringW(u"Dir"), value)))
        return ReportItemError(*this, FileBackupError::DocumentNode);
    dir = value.view() == u"True";
    return S_OK;
}

HRESULT CFileBackup::CreateDirectoryOnPhone(const std::u16string& path)
{
    const HRESULT hr = m_fileSystem->CreateDirectory(CComBSTR(path));
    return CountsAsSuccess(hr, kDirectoryThere) ? S_OK : ReportItemError(*this, FileBackupError::DirectoryRefused, Narrow(path));
}

HRESULT CFileBackup::CheckNode(IXMLDOMNode* node, bool folder, const std::u16string& path)
{
    if (!IsConfined(m_confinement, path, folder))
        return ReportItemError(*this, FileBackupError::PathOutsideConfiguration, Narrow(path));
    if (folder)
        return S_OK;
    CStringW reference, value, checksum, size;
    if (FAILED(m_xml.GetAttributeValue(node, CStringW(u"Reference"), reference)))
        return ReportItemError(*this, FileBackupError::DocumentNode);
    if (!IsOwnReference(reference.view(), m_item.name.view()))
        return ReportItemError(*this, FileBackupError::BadReference, Narrow(reference.view()), Narrow(path));
    for (const char16_t* flag : kFlagAttributes)
        if (HRESULT hr = m_xml.GetAttributeValue(node, CStringW(flag), value); FAILED(hr))
            return CDocumentSteps(m_item, u"CFileBackup::WriteItemAttributesToProduct").Report(DocumentError::NotRead, hr);
    if (HRESULT hr = m_xml.GetAttributeValue(node, CStringW(u"Checksum"), checksum); FAILED(hr))
        return CDocumentSteps(m_item, u"CFileBackup::WriteNodeDataToPhone").Report(DocumentError::NotRead, hr);
    if (!m_checkBytes)
        return S_OK;

    FileBytes bytes;
    if (HRESULT hr = ReadSubStream(std::u16string(reference.view()), path, bytes); FAILED(hr))
        return hr;
    if (SUCCEEDED(m_xml.GetAttributeValue(node, CStringW(u"Size"), size)) && LeadingInteger(size.view()) != static_cast<long long>(bytes.size()))
        return ReportItemError(*this, FileBackupError::SizeMismatch, Narrow(path), static_cast<DWORD>(LeadingInteger(size.view())),
                               static_cast<DWORD>(bytes.size()));
    WORD computed = 0;
    if (!bytes.empty())
        Crc16(bytes.data(), static_cast<LONG>(bytes.size()), &computed);
    if (LeadingInteger(checksum.view()) != computed)
        return ReportItemError(*this, FileBackupError::ChecksumMismatch, Narrow(path));
    return S_OK;
}

HRESULT CFileBackup::ReadSubStream(const std::u16string& reference, const std::u16string& path, FileBytes& bytes)
{
    CComPtr<IStream> stream;
    if (FAILED(m_storage->OpenStream(CComBSTR(reference), nullptr, kWholeDocumentReadMode, 0, &stream)) || !stream)
        return ReportItemError(*this, FileBackupError::SubStreamMissing, Narrow(reference), Narrow(path));
    STATSTG stat{};
    ThrowIfFailed(stream->Stat(&stat, STATFLAG_NONAME));
    if (stat.cbSize.QuadPart > 0x7FFFFFFF)
        return ReportItemError(*this, FileBackupError::SizeMismatch, Narrow(path), DWORD{0}, static_cast<DWORD>(stat.cbSize.QuadPart));
    LARGE_INTEGER start{};
    ThrowIfFailed(stream->Seek(start, STREAM_SEEK_SET, nullptr));
    bytes.resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
    ULONG read = 0;
    if (!bytes.empty())
        ThrowIfFailed(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read));
    if (read != bytes.size())
        return ReportItemError(*this, FileBackupError::SizeMismatch, Narrow(path), static_cast<DWORD>(bytes.size()), static_cast<DWORD>(read));
    return S_OK;
}

HRESULT CFileBackup::WriteFileToPhone(IXMLDOMNode* node, const std::u16string& path)
{
    CComPtr<IPhoneFileData> data;
    ThrowIfFailed(m_fileSystem->CreateFileData(&data));
    NotNull(data.p);
    CStringW reference, checksum;
    if (FAILED(m_xml.GetAttributeValue(node, CStringW(u"Reference"), reference)))
        return ReportItemError(*this, FileBackupError::DocumentNode);
    FileBytes bytes;
    if (HRESULT hr = ReadSubStream(std::u16string(reference.view()), path, bytes); FAILED(hr))
        return hr;
    if (FAILED(data->SetContents(bytes.data(), static_cast<LONG>(bytes.size()))))
        return ReportItemError(*this, FileBackupError::FileNotWritten, Narrow(path));
    // A time or header attribute that is missing is reported and the file written without it;
    // any other failure ends the restore.
    if (HRESULT hr = AddFileTimeToFileData(node, data); FAILED(hr))
        return hr;
    if (HRESULT hr = AddFileHeaderToFileData(node, data); FAILED(hr))
        return hr;
    if (!CountsAsSuccess(m_fileSystem->WriteFile(CComBSTR(path), data), kFileWritten))
        return ReportItemError(*this, FileBackupError::FileNotWritten, Narrow(path));
    if (HRESULT hr = m_xml.GetAttributeValue(node, CStringW(u"Checksum"), checksum); FAILED(hr))
        return CDocumentSteps(m_item, u"CFileBackup::WriteNodeDataToPhone").Report(DocumentError::NotRead, hr);
    if (const LONG recorded = LeadingInteger(checksum.view()); recorded > 0) {
        bool match = false;
        ThrowIfFailed(CompareChecksum(static_cast<WORD>(recorded), path, match));
        if (!match || recorded > 0xFFFF)
            return ReportItemError(*this, FileBackupError::ChecksumMismatch, Narrow(path));
    }
    if (HRESULT hr = WriteItemAttributesToProduct(node, path); FAILED(hr))
        return hr;
    AdvanceProgress();
    return IsAborted() ? S_FALSE : S_OK;
}

HRESULT CFileBackup::Missing(const char16_t* method, HRESULT read)
{
    const HRESULT reported = CDocumentSteps(m_item, method).Report(DocumentError::NotRead, read);
    return read == E_INVALIDARG ? S_FALSE : reported;  // a missing attribute: reported, and the file goes on
}

HRESULT CFileBackup::AddFileTimeToFileData(IXMLDOMNode* node, IPhoneFileData* data)
{
    CComPtr<IPhoneFileTime> time;
    ThrowIfFailed(data->CreateFileTime(&time));
    NotNull(time.p);
    using Setter = HRESULT (STDMETHODCALLTYPE IPhoneFileTime::*)(LONG);
    const std::pair<const char16_t*, Setter> fields[] = {{u"Year", &IPhoneFileTime::SetYear},     {u"Month", &IPhoneFileTime::SetMonth},
                                                         {u"Day", &IPhoneFileTime::SetDay},       {u"Hour", &IPhoneFileTime::SetHour},
                                                         {u"Minute", &IPhoneFileTime::SetMinute}, {u"Second", &IPhoneFileTime::SetSecond}};
    for (const auto& [name, set] : fields) {
        CStringW value;
        if (HRESULT hr = m_xml.GetAttributeValue(node, CStringW(name), value); FAILED(hr))
            return Missing(u"CFileBackup::AddFileTimeToFileData", hr);
        if (HRESULT hr = (time->*set)(LeadingInteger(value.view())); FAILED(hr))
            return hr;
    }
    return data->SetFileTime(time);
}

HRESULT CFileBackup::AddFileHeaderToFileData(IXMLDOMNode* node, IPhoneFileData* data)
{
    CComPtr<IPhoneFileHeader> header;
    ThrowIfFailed(data->CreateFileHeader(&header));
    NotNull(header.p);
    CStringW value;
    if (HRESULT hr = m_xml.GetAttributeValue(node, CStringW(u"Filetype"), value); FAILED(hr))
        return Missing(u"CFileBackup::AddFileHeaderToFileData", hr);
    if (HRESULT hr = header->SetFiletype(LeadingInteger(value.view())); FAILED(hr))
        return hr;
    using Setter = HRESULT (STDMETHODCALLTYPE IPhoneFileHeader::*)(BYTE);
    const std::pair<const char16_t*, Setter> fields[] = {
        {u"ValidationStatus", &IPhoneFileHeader::SetValidationStatus}, {u"IconStatus", &IPhoneFileHeader::SetIconStatus},
        {u"NetworkAccess", &IPhoneFileHeader::SetNetworkAccess},       {u"UsegameSettings", &IPhoneFileHeader::SetUsegameSettings},
        {u"NetwSvcSettingId", &IPhoneFileHeader::SetNetwSvcSettingId}, {u"Future1", &IPhoneFileHeader::SetFuture1},
        {u"Future2", &IPhoneFileHeader::SetFuture2},                   {u"Future3", &IPhoneFileHeader::SetFuture3}};
    for (const auto& [name, set] : fields) {
        if (HRESULT hr = m_xml.GetAttributeValue(node, CStringW(name), value); FAILED(hr))
            return Missing(u"CFileBackup::AddFileHeaderToFileData", hr);
        if (HRESULT hr = (header->*set)(static_cast<BYTE>(LeadingInteger(value.view()))); FAILED(hr))
            return hr;
    }
    if (HRESULT hr = header->SetHeaderValid(1); FAILED(hr))
        return hr;
    return data->SetFileHeader(header);
}

HRESULT CFileBackup::WriteItemAttributesToProduct(IXMLDOMNode* node, const std::u16string& path)
{
    LONG mask = 0;
    for (std::size_t i = 0; i < std::size(kFlagAttributes); ++i) {
        CStringW value;
        if (HRESULT hr = m_xml.GetAttributeValue(node, CStringW(kFlagAttributes[i]), value); FAILED(hr))
            return CDocumentSteps(m_item, u"CFileBackup::WriteItemAttributesToProduct").Report(DocumentError::NotRead, hr);
        if (value.view() == u"True")
            mask |= kFlagBits[i];
    }
    return FAILED(m_fileSystem->SetAttributes(CComBSTR(path), mask)) ? FileBackupError::AttributesRefused : S_OK;
}
