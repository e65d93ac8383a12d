#include "items/filebackup/filebackup.h"

#include <cstdio>

#include "framework/hostservice.h"
#include "framework/leadinginteger.h"
#include "framework/pdcodec.h"
#include "framework/wholedocument.h"
#include "items/filebackup/filebackup_text.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "platform/bstr.h"
#include "platform/codepage.h"

using namespace filebackup;

namespace {

constexpr HRESULT kListingRetry = hr(0x8400A00C);  // the stream's filter refused a reply: ask once more

std::u16string Number(long long value) { return platform::utf8_to_wide(std::to_string(value)); }

std::string Narrow(std::u16string_view text) { return platform::to_narrow(text); }

std::u16string Text(const CComBSTR& text) { return std::u16string(text.view()); }

}  // namespace

// --- shared by backup and restore ---

void CFileBackup::BeginCall(const Row& row, const CItemIdentity& item, IStorage* storage)
{
    m_item = item;
    m_storage = storage;
    m_itemName = Narrow(item.name.view());
    m_versionNumber = LeadingInteger(item.version.view());
    m_fileSystemType = row.data;
}

void CFileBackup::FireProgress()
{
    Fire_Progress(CComBSTR(m_item.name.view()), m_versionNumber, static_cast<LONG>(m_progress));
}

void CFileBackup::AdvanceProgress()
{
    m_progress = static_cast<float>(m_progress + (100.0 - m_progress) / 50.0);
    FireProgress();
}

HRESULT CFileBackup::GetConfiguration()
{
    m_configuration.Refresh(GetSubsystemAccess());
    return S_OK;
}

CComPtr<IKxConfigurationNodeList> CFileBackup::SelectConfiguredItems()
{
    IKxConfigurationOfProduct* product = m_configuration.Product();
    CComPtr<IKxConfigurationNodeList> nodes;
    if (!product)
        return nullptr;
    std::u16string row;
    for (char16_t unit : m_item.name.view())
        if (unit != u' ')
            row.push_back(unit);
    if (FAILED(GuardedCall(GetLog(), [&] {
            ThrowIfFailed(product->SelectNodes(CComBSTR(ItemConfigurationPath(row, u"Items/Item")), &nodes));
            return S_OK;
        })))
        return nullptr;
    return nodes;
}

HRESULT CFileBackup::GetItemAttributeMask(const ConfiguredItem& item, WORD* mask)
{
    if (!mask)
        return ReportItemError(*this, FileBackupError::NoPlaceForResult);
    *mask |= static_cast<WORD>((item.subdirs ? 0x0001 : 0) | (item.emptySubdirs ? 0x0002 : 0) | (item.hidden ? 0x0004 : 0) |
                               (item.system ? 0x0008 : 0));
    return S_OK;
}

bool CFileBackup::IsFolderPath(const std::string& itemName) { return !itemName.empty() && itemName.back() == '\\'; }

HRESULT CFileBackup::ReadConfiguredItems()
{
    m_items.clear();
    const CComPtr<IKxConfigurationNodeList> nodes = SelectConfiguredItems();
    if (!nodes)
        return ReportItemError(*this, E_FAIL);
    LONG count = 0;
    if (FAILED(nodes->GetCount(&count)))
        return ReportItemError(*this, FileBackupError::ConfiguredItemUnreadable);
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IKxConfiguration> node;
        CComBSTR name;
        if (FAILED(nodes->GetItem(i, &node)) || !node || FAILED(node->GetText(CComBSTR(u"ItemName"), &name)))
            return ReportItemError(*this, FileBackupError::ConfiguredItemUnreadable);
        ConfiguredItem item;
        item.itemName = Narrow(name.view());
        for (auto [key, flag] : {std::pair{u"ItemAttributes/Hidden", &ConfiguredItem::hidden}, {u"ItemAttributes/System", &ConfiguredItem::system},
                                 {u"ItemAttributes/Subdirs", &ConfiguredItem::subdirs},
                                 {u"ItemAttributes/EmptySubdirs", &ConfiguredItem::emptySubdirs}}) {
            VARIANT_BOOL value = 0;
            const HRESULT read = node->GetBoolean(CComBSTR(key), &value);
            if (FAILED(read) && read != KX_E_CONFIGURATION_NODE_ABSENT)
                return ReportItemError(*this, FileBackupError::ConfiguredItemUnreadable);
            item.*flag = SUCCEEDED(read) && value != 0;
        }
        m_items.push_back(std::move(item));
    }
    return S_OK;
}

HRESULT CFileBackup::GetFileSystem()
{
    return GuardedCall(GetLog(), [&] {
        if (!m_service)
            m_service = GetHostService<IPhoneFileSystemService>(GetSubsystemAccess(), SID_PhoneFileSystemService);
        if (!m_fileSystem) {
            ThrowIfFailed(m_service->GetFileSystem(&m_fileSystem));
            NotNull(m_fileSystem.p);
        }
        return S_OK;
    });
}

HRESULT CFileBackup::GetVersionInfo(std::string& text)
{
    CScopeTracer trace("CFileBackup::GetVersionInfo", GetLog());
    return GuardedCall(GetLog(), [&] {
        const CComPtr<IPhoneVersionService> service = GetPhoneVersionService(GetSubsystemAccess());
        CComPtr<IPhoneVersionReader> reader;
        ThrowIfFailed(NotNull(service.p)->GetVersionReader(&reader));
        CComBSTR version;
        ThrowIfFailed(NotNull(reader.p)->ReadVersion(PHONE_VERSION_MCU_SOFTWARE, &version));
        text = Narrow(version.view());
        return S_OK;
    });
}

HRESULT CFileBackup::GetDriveInfo()
{
    return GuardedCall(GetLog(), [&] {
        CComPtr<IPhoneDriveCollection> drives;
        ThrowIfFailed(m_fileSystem->GetDrives(&drives));
        LONG count = 0;
        ThrowIfFailed(NotNull(drives.p)->GetCount(&count));
        for (LONG i = 1; i <= count; ++i) {
            CComPtr<IPhoneDrive> drive;
            ThrowIfFailed(drives->GetItem(i, &drive));
            CComBSTR name;
            LONG info = 0;
            ThrowIfFailed(NotNull(drive.p)->GetName(&name));
            ThrowIfFailed(drive->GetInfo(&info));
        }
        return S_OK;
    });
}

HRESULT CFileBackup::CompareChecksum(WORD checksum, const std::u16string& path, bool& match)
{
    LONG phone = 0;
    if (FAILED(m_fileSystem->GetChecksum(CComBSTR(path), &phone)))
        return ReportItemError(*this, FileBackupError::ChecksumUnreadable, Narrow(path));
    match = static_cast<DWORD>(phone) == checksum || phone == 0xFFFF;
    return S_OK;
}

// --- backup ---

HRESULT CFileBackup::BackupDataItem(const Row& served, const CItemIdentity& item, IStorage* storage,
                                    const CStringW& streamName, LONG)
{
    CScopeTracer trace("CFileBackup::BackupDataItem", GetLog());
    const StorageHeld held{m_storage};
    m_storage = storage;
    m_progress = 0;
    GetConfiguration();
    BeginCall(served, item, storage);
    m_progress = 1;
    FireProgress();
    if (FAILED(GetFileSystem()))
        return ReportItemError(*this, FileBackupError::NoFileSystem);
    std::string version;
    if (HRESULT hr = GetVersionInfo(version); FAILED(hr))
        return hr;
    if (FAILED(m_fileSystem->SetFileSystemType(m_fileSystemType)))
        return ReportItemError(*this, FileBackupError::FileSystemTypeRefused);
    if (HRESULT hr = GetDriveInfo(); FAILED(hr))
        return hr;

    // A new document for every backup, whatever an earlier call left in the helper.
    const CDocumentSteps steps(item, u"CFileBackup::BackupDataItem");
    m_xml = CXmlHelper(GetLog());
    m_root.Release();
    m_elements.clear();
    if (HRESULT hr = m_xml.CreateDocument(kSettingsDataRoot, kWholeDocumentDeclaration); FAILED(hr))
        return steps.Report(DocumentError::NotCreated, hr);
    if (HRESULT hr = m_xml.GetDocumentElement(&m_root); FAILED(hr) || !m_root)
        return steps.Report(DocumentError::NotRead, FAILED(hr) ? hr : E_POINTER);
    CComPtr<IXMLDOMElement> row;
    if (HRESULT hr = m_xml.CreateElement(item.name, &row); FAILED(hr))
        return steps.Report(DocumentError::NotWritten, hr);
    if (HRESULT hr = m_xml.AppendChild(m_root, row); FAILED(hr))
        return steps.Report(DocumentError::NotWritten, hr);
    if (HRESULT hr = m_xml.SetAttribute(u"Version", item.version.GetString(), row); FAILED(hr))
        return steps.Report(DocumentError::NotWritten, hr);
    m_progress = 2;
    FireProgress();

    if (HRESULT hr = BackupConfiguredItems(); FAILED(hr))
        return hr;
    // A document that its own restore would refuse is no backup.
    m_checkBytes = false;
    if (HRESULT hr = RestoreDriveNodes(false); FAILED(hr))
        return hr;

    const CComPtr<IStream> stream = CreateDocumentStream(storage, streamName);
    if (HRESULT hr = m_xml.SaveToStream(stream); FAILED(hr))
        return steps.Report(DocumentError::NotSaved, hr);
    m_progress = 100;
    FireProgress();
    return S_OK;
}

HRESULT CFileBackup::BackupConfiguredItems()
{
    if (HRESULT hr = ReadConfiguredItems(); FAILED(hr))
        return hr;
    for (const ConfiguredItem& item : m_items) {
        const HRESULT hr = BackupConfiguredItem(item);
        if (IsAborted())
            return S_FALSE;
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CFileBackup::BackupConfiguredItem(const ConfiguredItem& item)
{
    return GuardedCall(GetLog(), [&]() -> HRESULT {
        const std::u16string path = DecodeCharacterReferences(platform::to_wide(item.itemName));
        WORD mask = 0;
        if (HRESULT hr = GetItemAttributeMask(item, &mask); FAILED(hr))
            return hr;
        const HRESULT hr = IsFolderPath(item.itemName) ? BackupFolder(path, u"*", u"*", mask)
                                      : BackupFolder(GetPathFolder(path) + u"\\", GetPathTitle(path), GetPathExtension(path), mask);
        return FAILED(hr) ? hr : S_OK;
    });
}

HRESULT CFileBackup::ListEntries(const std::u16string& path, HRESULT nothing, CComPtr<IPhoneFileEntryCollection>& entries, LONG& count)
{
    entries.Release();
    count = 0;
    HRESULT hr = m_fileSystem->ListEntries(CComBSTR(path), &entries);
    if (hr == kListingRetry) {
        entries.Release();
        hr = m_fileSystem->ListEntries(CComBSTR(path), &entries);
    }
    if (hr == nothing)
        return S_FALSE;
    if (FAILED(hr) || !entries)
        return ReportItemError(*this, FileBackupError::ListingFailed, Narrow(path));
    if (FAILED(entries->GetCount(&count)))
        return ReportItemError(*this, FileBackupError::EntryUnreadable);
    return S_OK;
}

HRESULT CFileBackup::BackupFolder(const std::u16string& folder, const std::u16string& namePattern,
                                  const std::u16string& extensionPattern, WORD mask)
{
    CComPtr<IPhoneFileEntryCollection> entries;
    LONG count = 0;
    if (HRESULT hr = ListEntries(folder + u"*", PHONE_FS_E_NO_FOLDER, entries, count); hr != S_OK)
        return SUCCEEDED(hr) ? S_OK : hr;  // the folder has nothing to back up, or the listing failed
    for (LONG i = 1; i <= count; ++i) {
        CComPtr<IPhoneFileEntry> entry;
        CComBSTR name, path, extra;
        LONG directory = 0, hidden = 0, system = 0;
        if (FAILED(entries->GetItem(i, &entry)) || !entry || FAILED(entry->GetName(&name)) || FAILED(entry->GetPath(&path)) ||
            FAILED(entry->GetExtraText(&extra)) || FAILED(entry->GetDirectory(&directory)) || FAILED(entry->GetHidden(&hidden)) ||
            FAILED(entry->GetSystem(&system)))
            return ReportItemError(*this, FileBackupError::EntryUnreadable);
        if ((system == PHONE_FLAG_TRUE && !(mask & 0x0008)) || (hidden == PHONE_FLAG_TRUE && !(mask & 0x0004)))
            continue;
        const std::u16string entryPath = Text(path);
        if (directory == PHONE_FLAG_TRUE) {
            if (!(mask & 0x0003))
                continue;
            if (namePattern == u"*" && extensionPattern == u"*" && (mask & 0x0002)) {
                CComPtr<IXMLDOMNode> node;
                if (HRESULT hr = FindOrCreateNode(Lower(BuildNodePath(entryPath, true)), entryPath, &node, entry); FAILED(hr))
                    return ReportItemError(*this, hr);
                if (HRESULT hr = ReadItemAttributesFromProduct(entry, CComQIPtr<IXMLDOMElement>(node), entryPath); FAILED(hr))
                    return hr;
            }
            if (HRESULT hr = BackupFolder(entryPath + u"\\", namePattern, extensionPattern, mask); FAILED(hr))
                return hr;
            continue;
        }
        if (!MatchPattern(namePattern, GetPathTitle(name.view())) || !MatchPattern(extensionPattern, GetPathExtension(name.view())))
            continue;
        const HRESULT hr = BackupFile(entry, folder, entryPath);
        if (hr != S_OK)
            return hr;  // a failure, or S_FALSE for an abort
    }
    return S_OK;
}

HRESULT CFileBackup::BackupFile(IPhoneFileEntry* entry, const std::u16string& folder, const std::u16string& path)
{
    const std::u16string folderPath = folder.substr(0, folder.size() - 1);
    const std::u16string folderNode = Lower(BuildNodePath(folderPath, true));
    CComPtr<IXMLDOMNode> folderElement;
    if (!folderNode.empty())
        if (HRESULT hr = FindOrCreateNode(folderNode, folderPath, &folderElement); FAILED(hr))
            return ReportItemError(*this, hr);
    const std::u16string fileNode = Lower(BuildNodePath(path, false));
    CComPtr<IXMLDOMNode> existing;
    if (SUCCEEDED(FindNode(fileNode, path, &existing)) && existing)
        return S_OK;  // an earlier configured item backed it up

    ++m_fileCounter;
    CComPtr<IXMLDOMNode> node;
    if (FAILED(FindOrCreateNode(fileNode, path, &node, entry)))
        return ReportItemError(*this, FileBackupError::DocumentNode);
    const CComQIPtr<IXMLDOMElement> element(node);
    if (HRESULT hr = ReadItemAttributesFromProduct(entry, element, path); FAILED(hr))
        return hr;

    CComPtr<IPhoneFileData> data;
    LONG size = 0;
    FileBytes bytes;
    if (FAILED(m_fileSystem->ReadFile(CComBSTR(path), &data)) || !data || FAILED(data->GetSize(&size)) || size < 0)
        return ReportItemError(*this, FileBackupError::FileNotRead, Narrow(path));
    bytes.resize(static_cast<std::size_t>(size));
    LONG count = size;
    if (FAILED(data->GetContents(bytes.data(), &count)) || count < 0 || count > size)
        return ReportItemError(*this, FileBackupError::FileNotRead, Narrow(path));
    bytes.resize(static_cast<std::size_t>(count));
    if (m_fileSystemType == PHONE_FILE_SYSTEM_FMAN) {
        if (HRESULT hr = ReadFileTimeFromFileData(data, element); FAILED(hr))
            return hr;
        if (HRESULT hr = ReadFileHeaderFromFileData(data, element); FAILED(hr))
            return hr;
    }

    char streamName[64 + 16];
    std::snprintf(streamName, sizeof streamName, "%.64sFile%ld", m_itemName.c_str(), static_cast<long>(m_fileCounter));
    CComPtr<IStream> stream;
    ThrowIfFailed(m_storage->CreateStream(CComBSTR(platform::to_wide(streamName)), kWholeDocumentWriteMode, 0, 0, &stream));
    WORD checksum = 0;
    if (!bytes.empty()) {
        ULONG written = 0;
        if (FAILED(NotNull(stream.p)->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)) || written != bytes.size())
            return ReportItemError(*this, FileBackupError::FileNotRead, Narrow(path));
        if (Crc16(bytes.data(), static_cast<LONG>(bytes.size()), &checksum) != 0)
            return ReportItemError(*this, FileBackupError::ChecksumRefused, Narrow(path));
        bool match = false;
        ThrowIfFailed(CompareChecksum(checksum, path, match));
        if (!match)
            return ReportItemError(*this, FileBackupError::ChecksumMismatch, Narrow(path));
    }
    if (FAILED(SetAttribute(element, u"Checksum", Number(checksum))))
        return ReportItemError(*this, FileBackupError::DocumentNode);
    if (folderElement && FAILED(m_xml.AppendChild(folderElement, element)))
        return ReportItemError(*this, FileBackupError::DocumentNode);
    AdvanceProgress();
    return IsAborted() ? S_FALSE : S_OK;
}

HRESULT CFileBackup::AddFlagAttribute(const char16_t* name, LONG flag, IXMLDOMElement* element)
{
    return SetAttribute(element, name, flag == PHONE_FLAG_TRUE ? u"True" : flag == PHONE_FLAG_FALSE ? u"False" : u"Not supported");
}

HRESULT CFileBackup::SetAttribute(IXMLDOMElement* element, const char16_t* name, const std::u16string& value)
{
    return element ? m_xml.SetAttribute(name, value.c_str(), element) : FileBackupError::NoPlaceForResult;
}

HRESULT CFileBackup::FindNode(const std::u16string& nodePath, const std::u16string& path, IXMLDOMNode** node)
{
    if (!node)
        return ReportItemError(*this, FileBackupError::NoPlaceForResult);
    *node = nullptr;
    if (path.find(u'"') != path.npos)
        return E_INVALIDARG;  // no phone name holds one
    const auto found = m_elements.find(nodePath + u"|" + Lower(path));
    if (found == m_elements.end())
        return E_INVALIDARG;  // as a selection that matches nothing
    return found->second.CopyTo(node);
}

HRESULT CFileBackup::FindOrCreateNode(const std::u16string& nodePath, const std::u16string& path, IXMLDOMNode** node,
                                      IPhoneFileEntry* known)
{
    if (HRESULT hr = FindNode(nodePath, path, node); SUCCEEDED(hr) || !node || path.find(u'"') != path.npos)
        return hr;
    if (HRESULT hr = CreateNodePath(nodePath, Lower(path), known); FAILED(hr))
        return hr;
    return FindNode(nodePath, path, node);
}

HRESULT CFileBackup::CreateNodePath(const std::u16string& nodePath, const std::u16string& path, IPhoneFileEntry* known)
{
    std::vector<std::u16string> levels;
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(nodePath.find(u'/', start), nodePath.size());
        levels.push_back(nodePath.substr(start, end - start));
        if (end == nodePath.size())
            break;
        start = end + 1;
    }
    std::u16string levelNode;
    std::size_t levelEnd = 0;
    CComPtr<IXMLDOMNode> parent(m_root);
    for (std::size_t k = 0; k < levels.size(); ++k) {
        levelNode += (k ? u"/" : u"") + levels[k];
        const bool last = k + 1 == levels.size();
        levelEnd = last ? path.size() : std::min(path.find(u'\\', levelEnd + (k ? 1 : 0)), path.size());
        const std::u16string levelPath = path.substr(0, levelEnd);
        CComPtr<IXMLDOMNode> found;
        if (SUCCEEDED(FindNode(levelNode, levelPath, &found)) && found) {
            parent = found;
            continue;
        }
        CComPtr<IXMLDOMElement> element;
        if (FAILED(m_xml.CreateElement(levels[k].c_str(), &element)) || !element)
            return FileBackupError::DocumentNode;
        if (FAILED(SetAttribute(element, u"Name", levelPath)))
            return FileBackupError::DocumentNode;
        if (!(last && known))  // the walk writes the attributes of the entry it holds itself
            if (HRESULT hr = ReadPathAttributesFromProduct(levelPath, element); FAILED(hr))
                return hr;
        if (FAILED(m_xml.AppendChild(parent, element)))
            return FileBackupError::DocumentNode;
        m_elements.emplace(levelNode + u"|" + levelPath, CComPtr<IXMLDOMNode>(element));
        parent = element;
    }
    return S_OK;
}

HRESULT CFileBackup::ReadPathAttributesFromProduct(const std::u16string& path, IXMLDOMElement* element)
{
    if (!element)
        return ReportItemError(*this, FileBackupError::NoPlaceForResult);
    if (path.size() < 3)
        return S_OK;
    const bool file2 = m_fileSystemType == PHONE_FILE_SYSTEM_FILE2;
    const std::u16string listed = file2 ? (path.ends_with(u'\\') ? path.substr(0, path.size() - 1) : path) : GetParentPath(path) + u"\\";
    if (listed.size() < 3)
        return S_OK;
    CComPtr<IPhoneFileEntryCollection> entries;
    LONG count = 0;
    if (HRESULT hr = ListEntries(listed, PHONE_FS_E_NOT_FOUND, entries, count); hr != S_OK)
        return SUCCEEDED(hr) ? S_OK : hr;  // nothing there to take attributes from, or the listing failed
    for (LONG i = 1; i <= count; ++i) {
        CComPtr<IPhoneFileEntry> entry;
        CComBSTR name, entryPath;
        if (FAILED(entries->GetItem(i, &entry)) || !entry || FAILED(entry->GetName(&name)) || FAILED(entry->GetPath(&entryPath)))
            return ReportItemError(*this, FileBackupError::EntryUnreadable);
        if (file2) {
            if (HRESULT hr = ReadItemAttributesFromProduct(entry, element, Text(entryPath)); FAILED(hr))
                return hr;
            continue;
        }
        if (Lower(entryPath.view()) == Lower(path))
            return ReadItemAttributesFromProduct(entry, element, Lower(path));
    }
    return S_OK;
}

HRESULT CFileBackup::ReadItemAttributesFromProduct(IPhoneFileEntry* entry, IXMLDOMElement* element, const std::u16string& path)
{
    if (!entry || !element)
        return ReportItemError(*this, FileBackupError::NoPlaceForResult);
    // Every read and write is looked at: an attribute left out would restore as another file.
    HRESULT first = S_OK;
    const auto check = [&](HRESULT hr) {
        if (FAILED(hr) && SUCCEEDED(first))
            first = hr;
    };
    LONG directory = 0;
    const std::pair<const char16_t*, HRESULT (STDMETHODCALLTYPE IPhoneFileEntry::*)(LONG*)> flags[] = {
        {u"Hidden", &IPhoneFileEntry::GetHidden}, {u"Readonly", &IPhoneFileEntry::GetReadonly},
        {u"Dir", &IPhoneFileEntry::GetDirectory}, {u"Archive", &IPhoneFileEntry::GetArchive},
        {u"System", &IPhoneFileEntry::GetSystem}, {u"Copyright", &IPhoneFileEntry::GetCopyright}};
    for (const auto& [name, get] : flags) {
        LONG flag = 0;
        check((entry->*get)(&flag));
        if (get == &IPhoneFileEntry::GetDirectory)
            directory = flag;
        check(AddFlagAttribute(name, flag, element));
    }
    LONG size = 0;
    check(entry->GetSize(&size));
    check(SetAttribute(element, u"Size", Number(size)));
    if (m_fileSystemType != PHONE_FILE_SYSTEM_FMAN) {
        CComPtr<IPhoneFileTime> time;
        check(entry->GetTime(&time));
        LONG v[6] = {};
        if (time)
            for (HRESULT hr : {time->GetYear(&v[0]), time->GetMonth(&v[1]), time->GetDay(&v[2]), time->GetHour(&v[3]),
                               time->GetMinute(&v[4]), time->GetSecond(&v[5])})
                check(hr);
        const char16_t* names[] = {u"Year", u"Month", u"Day", u"Hour", u"Minute", u"Second"};
        for (int i = 0; i < 6; ++i)
            check(SetAttribute(element, names[i], Number(v[i])));
    }
    check(SetAttribute(element, u"RealName", path));
    check(SetAttribute(element, u"Name", Lower(path)));
    // A file element always names its sub-stream, also for an entry whose folder flag the
    // phone does not report: its restore needs it.
    CComBSTR elementName;
    check(element->get_nodeName(&elementName));
    if (directory == PHONE_FLAG_FALSE || elementName.view() == u"file")
        check(SetAttribute(element, u"Reference", platform::to_wide(m_itemName) + u"File" + Number(m_fileCounter)));
    if (FAILED(first))
        return CDocumentSteps(m_item, u"CFileBackup::ReadItemAttributesFromProduct").Report(DocumentError::NotWritten, first);
    return S_OK;
}

HRESULT CFileBackup::ReadFileTimeFromFileData(IPhoneFileData* data, IXMLDOMElement* element)
{
    CComPtr<IPhoneFileTime> time;
    if (FAILED(data->GetFileTime(&time)) || !time)
        return ReportItemError(*this, FileBackupError::FileTimeUnreadable);
    LONG v[6] = {};
    for (HRESULT hr : {time->GetYear(&v[0]), time->GetMonth(&v[1]), time->GetDay(&v[2]), time->GetHour(&v[3]),
                       time->GetMinute(&v[4]), time->GetSecond(&v[5])})
        if (FAILED(hr))
            return ReportItemError(*this, FileBackupError::FileTimeUnreadable);
    const char16_t* names[] = {u"Year", u"Month", u"Day", u"Hour", u"Minute", u"Second"};
    for (int i = 0; i < 6; ++i)
        if (FAILED(SetAttribute(element, names[i], Number(v[i]))))
            return ReportItemError(*this, FileBackupError::AttributesRefused);
    return S_OK;
}

HRESULT CFileBackup::ReadFileHeaderFromFileData(IPhoneFileData* data, IXMLDOMElement* element)
{
    CComPtr<IPhoneFileHeader> header;
    LONG type = 0, valid = 0;
    if (FAILED(data->GetFileHeader(&header)) || !header || FAILED(header->GetFiletype(&type)))
        return ReportItemError(*this, FileBackupError::FileHeaderUnreadable);
    if (FAILED(header->GetHeaderValid(&valid)))
        return ReportItemError(*this, FileBackupError::FileHeaderUnreadable);
    BYTE bytes[8] = {};
    using Getter = HRESULT (STDMETHODCALLTYPE IPhoneFileHeader::*)(BYTE*);
    const std::pair<const char16_t*, Getter> fields[] = {
        {u"ValidationStatus", &IPhoneFileHeader::GetValidationStatus}, {u"IconStatus", &IPhoneFileHeader::GetIconStatus},
        {u"NetworkAccess", &IPhoneFileHeader::GetNetworkAccess},       {u"UsegameSettings", &IPhoneFileHeader::GetUsegameSettings},
        {u"NetwSvcSettingId", &IPhoneFileHeader::GetNetwSvcSettingId}, {u"Future1", &IPhoneFileHeader::GetFuture1},
        {u"Future2", &IPhoneFileHeader::GetFuture2},                   {u"Future3", &IPhoneFileHeader::GetFuture3}};
    BYTE* next = bytes;
    if (valid == 1)
        for (const auto& [name, get] : fields)
            if (HRESULT hr = (header->*get)(next++); FAILED(hr))
                return ReportItemError(*this, hr);
    if (FAILED(SetAttribute(element, u"Filetype", Number(type))))
        return ReportItemError(*this, FileBackupError::AttributesRefused);
    next = bytes;
    for (const auto& field : fields)
        if (HRESULT hr = SetAttribute(element, field.first, Number(*next++)); FAILED(hr))
            return ReportItemError(*this, hr);
    return S_OK;
}
