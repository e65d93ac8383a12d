#include "items/filebackup/filebackup.h"

#include <cstdio>
#include <memory>
#include <span>

#include "document/hostservice.h"
#include "document/leadinginteger.h"
#include "framework/pdcodec.h"
#include "document/settingsdocument.h"
#include "document/wholedocument.h"
#include "items/filebackup/filebackup_call.h"
#include "items/filebackup/filebackup_text.h"
#include "items/objectentry.h"
#include "messages/items/filebackup.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "platform/bstr.h"
#include "platform/codepage.h"

KX_DEFINE_ITEM_CLASS(FileBackup)

using items::filebackup::Call;

namespace {

constexpr HRESULT kListingRetry = hr(0x8400A00C);  // the stream's filter refused a reply: ask once more

std::u16string Number(long long value) { return platform::utf8_to_wide(std::to_string(value)); }

std::string Narrow(std::u16string_view text) { return platform::to_narrow(text); }

std::u16string Text(const CComBSTR& text) { return std::u16string(text.view()); }

}  // namespace

HRESULT CFileBackup::BackupDataItem(const Row& row, const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                                    LONG)
{
    CScopeTracer trace("CFileBackup::BackupDataItem", GetLog());
    return Call(*this, m_kept, row, item, storage).Backup(streamName);
}

HRESULT CFileBackup::RestoreDataItem(const Row& row, const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                                     LONG)
{
    CScopeTracer trace("CFileBackup::RestoreDataItem", GetLog());
    return Call(*this, m_kept, row, item, storage).Restore(streamName);
}

namespace items::filebackup {

// --- shared by backup and restore ---

Call::Call(CFileBackup& item, CFileBackup::Kept& kept, const CFileBackup::Row& row, const CItemIdentity& identity,
           IStorage* storage)
    : m_item(item), m_kept(kept), m_identity(identity), m_rowName(Narrow(identity.name.view())), m_fileSystemType(row.data),
      m_storage(storage), m_progressTexts{CStringA(identity.name), LeadingInteger(identity.version.view())}, m_xml(item.GetLog())
{
}

void Call::ReportProgress(float value)
{
    m_progress = value;
    m_progressTexts.Report(m_item, static_cast<LONG>(m_progress));
}

void Call::AdvanceProgress() { ReportProgress(static_cast<float>(m_progress + (100.0 - m_progress) / 50.0)); }

void Call::GetConfiguration() { m_kept.configuration.Refresh(m_item.GetSubsystemAccess()); }

CComPtr<IKxConfigurationNodeList> Call::SelectConfiguredItems()
{
    IKxConfigurationOfProduct* product = m_kept.configuration.Product();
    CComPtr<IKxConfigurationNodeList> nodes;
    if (!product)
        return nullptr;
    std::u16string row;
    for (char16_t unit : m_identity.name.view())
        if (unit != u' ')
            row.push_back(unit);
    if (FAILED(GuardedCall(Log(), [&] {
            ThrowIfFailed(product->SelectNodes(CComBSTR(ItemConfigurationPath(row, u"Items/Item")), &nodes));
            return S_OK;
        })))
        return nullptr;
    return nodes;
}

HRESULT Call::GetItemAttributeMask(const ConfiguredItem& item, WORD* mask)
{
    if (!mask)
        return Report(NoPlaceForResult);
    *mask |= static_cast<WORD>((item.subdirs ? 0x0001 : 0) | (item.emptySubdirs ? 0x0002 : 0) | (item.hidden ? 0x0004 : 0) |
                               (item.system ? 0x0008 : 0));
    return S_OK;
}

HRESULT Call::ReadConfiguredItems()
{
    m_items.clear();
    const CComPtr<IKxConfigurationNodeList> nodes = SelectConfiguredItems();
    if (!nodes)
        return Report(E_FAIL);
    LONG count = 0;
    if (FAILED(nodes->GetCount(&count)))
        return Report(ConfiguredItemUnreadable);
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IKxConfiguration> node;
        CComBSTR name;
        if (FAILED(nodes->GetItem(i, &node)) || !node || FAILED(node->GetText(CComBSTR(u"ItemName"), &name)))
            return Report(ConfiguredItemUnreadable);
        ConfiguredItem item;
        item.itemName = Narrow(name.view());
        for (auto [key, flag] : {std::pair{u"ItemAttributes/Hidden", &ConfiguredItem::hidden}, {u"ItemAttributes/System", &ConfiguredItem::system},
                                 {u"ItemAttributes/Subdirs", &ConfiguredItem::subdirs},
                                 {u"ItemAttributes/EmptySubdirs", &ConfiguredItem::emptySubdirs}}) {
            VARIANT_BOOL value = 0;
            const HRESULT read = node->GetBoolean(CComBSTR(key), &value);
            if (FAILED(read) && read != KX_E_CONFIGURATION_NODE_ABSENT)
                return Report(ConfiguredItemUnreadable);
            item.*flag = SUCCEEDED(read) && value != 0;
        }
        m_items.push_back(std::move(item));
    }
    return S_OK;
}

HRESULT Call::GetFileSystem()
{
    return GuardedCall(Log(), [&] {
        if (!m_kept.fileSystem)
            m_kept.fileSystem = GetPhoneFileSystem(m_item.GetSubsystemAccess());
        m_fileSystem = m_kept.fileSystem;
        return S_OK;
    });
}

HRESULT Call::GetVersionInfo(std::string& text)
{
    CScopeTracer trace("CFileBackup::GetVersionInfo", Log());
    return GuardedCall(Log(), [&] {
        const CComPtr<IPhoneVersionService> service = GetPhoneVersionService(m_item.GetSubsystemAccess());
        CComPtr<IPhoneVersionReader> reader;
        ThrowIfFailed(NotNull(service.p)->GetVersionReader(&reader));
        CComBSTR version;
        ThrowIfFailed(NotNull(reader.p)->ReadVersion(PHONE_VERSION_MCU_SOFTWARE, &version));
        text = Narrow(version.view());
        return S_OK;
    });
}

HRESULT Call::GetDriveInfo()
{
    return GuardedCall(Log(), [&] {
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

HRESULT Call::CompareChecksum(WORD checksum, const std::u16string& path, bool& match)
{
    LONG phone = 0;
    if (FAILED(m_fileSystem->GetChecksum(CComBSTR(path), &phone)))
        return Report(ChecksumUnreadable, Narrow(path));
    match = static_cast<DWORD>(phone) == checksum || phone == 0xFFFF;
    return S_OK;
}

std::span<BYTE> Call::Room(std::size_t size)
{
    if (size > m_roomSize) {
        m_room = std::make_unique_for_overwrite<BYTE[]>(size);
        m_roomSize = size;
    }
    return {m_room.get(), size};
}

// --- backup ---

HRESULT Call::Backup(const CStringW& streamName)
{
    GetConfiguration();
    ReportProgress(1);
    if (FAILED(GetFileSystem()))
        return Report(NoFileSystem);
    std::string version;
    if (HRESULT hr = GetVersionInfo(version); FAILED(hr))
        return hr;
    if (FAILED(m_fileSystem->SetFileSystemType(m_fileSystemType)))
        return Report(FileSystemTypeRefused);
    if (HRESULT hr = GetDriveInfo(); FAILED(hr))
        return hr;
    if (HRESULT hr = CreateDocument(); FAILED(hr))
        return hr;
    ReportProgress(2);

    if (HRESULT hr = BackupConfiguredItems(); FAILED(hr))
        return hr;
    // A document that its own restore would refuse is no backup.
    if (HRESULT hr = RestoreDriveNodes(false); FAILED(hr))
        return hr;

    const CComPtr<IStream> stream = CreateDocumentStream(m_storage, streamName);
    if (HRESULT hr = m_xml.SaveToStream(stream); FAILED(hr))
        return CDocumentSteps(m_identity, u"CFileBackup::BackupDataItem").Report(DocumentError::NotSaved, hr);
    ReportProgress(100);
    return S_OK;
}

HRESULT Call::CreateDocument()
{
    const CDocumentSteps steps(m_identity, u"CFileBackup::BackupDataItem");
    CComPtr<IXMLDOMDocument2> document;
    if (HRESULT hr = m_xml.EmptyDocument(&document); FAILED(hr))
        return steps.Report(DocumentError::NotCreated, hr);
    SettingsFrame frame;
    if (HRESULT hr = AddSettingsFrame(document, platform::to_wide(kWholeDocumentDeclaration), m_identity, frame); FAILED(hr)) {
        // Without its declaration or root there is no document; the row's element is written into one.
        const bool created = frame.failed == SettingsFrameStep::CreateItem || frame.failed == SettingsFrameStep::AppendItem ||
                             frame.failed == SettingsFrameStep::SetVersion;
        return steps.Report(created ? DocumentError::NotWritten : DocumentError::NotCreated, hr);
    }
    m_xml.SetRoot(frame.root);
    m_root = frame.root;
    return S_OK;
}

HRESULT Call::BackupConfiguredItems()
{
    if (HRESULT hr = ReadConfiguredItems(); FAILED(hr))
        return hr;
    for (const ConfiguredItem& item : m_items) {
        const HRESULT hr = BackupConfiguredItem(item);
        if (Aborted())
            return S_FALSE;
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT Call::BackupConfiguredItem(const ConfiguredItem& item)
{
    return GuardedCall(Log(), [&]() -> HRESULT {
        const std::u16string path = DecodeCharacterReferences(platform::to_wide(item.itemName));
        WORD mask = 0;
        if (HRESULT hr = GetItemAttributeMask(item, &mask); FAILED(hr))
            return hr;
        const HRESULT hr = IsFolderPath(item.itemName) ? BackupFolder(path, u"*", u"*", mask)
                                                       : BackupFolder(GetPathFolder(path) + u"\\", GetPathTitle(path), GetPathExtension(path), mask);
        return FAILED(hr) ? hr : S_OK;
    });
}

HRESULT Call::ListEntries(const std::u16string& path, HRESULT nothing, CComPtr<IPhoneFileEntryCollection>& entries, LONG& count)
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
        return Report(ListingFailed, Narrow(path));
    if (FAILED(entries->GetCount(&count)))
        return Report(EntryUnreadable);
    return S_OK;
}

HRESULT Call::BackupFolder(const std::u16string& folder, const std::u16string& namePattern,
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
            return Report(EntryUnreadable);
        if ((system == PHONE_FLAG_TRUE && !(mask & 0x0008)) || (hidden == PHONE_FLAG_TRUE && !(mask & 0x0004)))
            continue;
        const std::u16string entryPath = Text(path);
        if (directory == PHONE_FLAG_TRUE) {
            if (!(mask & 0x0003))
                continue;
            if (namePattern == u"*" && extensionPattern == u"*" && (mask & 0x0002)) {
                CComPtr<IXMLDOMNode> node;
                if (HRESULT hr = FindOrCreateNode(Lower(BuildNodePath(entryPath, true)), entryPath, &node, entry); FAILED(hr))
                    return Report(hr);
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

HRESULT Call::BackupFile(IPhoneFileEntry* entry, const std::u16string& folder, const std::u16string& path)
{
    const std::u16string folderPath = folder.substr(0, folder.size() - 1);
    const std::u16string folderNode = Lower(BuildNodePath(folderPath, true));
    CComPtr<IXMLDOMNode> folderElement;
    if (!folderNode.empty())
        if (HRESULT hr = FindOrCreateNode(folderNode, folderPath, &folderElement); FAILED(hr))
            return Report(hr);
    const std::u16string fileNode = Lower(BuildNodePath(path, false));
    CComPtr<IXMLDOMNode> existing;
    if (SUCCEEDED(FindNode(fileNode, path, &existing)) && existing)
        return S_OK;  // an earlier configured item backed it up

    ++m_kept.fileCounter;
    CComPtr<IXMLDOMNode> node;
    if (FAILED(FindOrCreateNode(fileNode, path, &node, entry)))
        return Report(DocumentNode);
    const CComQIPtr<IXMLDOMElement> element(node);
    if (HRESULT hr = ReadItemAttributesFromProduct(entry, element, path); FAILED(hr))
        return hr;

    CComPtr<IPhoneFileData> data;
    std::span<const BYTE> bytes;
    if (HRESULT hr = ReadFileBytes(path, data, bytes); FAILED(hr))
        return hr;
    if (m_fileSystemType == PHONE_FILE_SYSTEM_FMAN) {
        if (HRESULT hr = ReadFileTimeFromFileData(data, element); FAILED(hr))
            return hr;
        if (HRESULT hr = ReadFileHeaderFromFileData(data, element); FAILED(hr))
            return hr;
    }
    WORD checksum = 0;
    if (HRESULT hr = WriteSubStream(path, bytes, checksum); FAILED(hr))
        return hr;
    if (FAILED(SetAttribute(element, u"Checksum", Number(checksum))))
        return Report(DocumentNode);
    if (folderElement && FAILED(m_xml.AppendChild(folderElement, element)))
        return Report(DocumentNode);
    AdvanceProgress();
    return Aborted() ? S_FALSE : S_OK;
}

HRESULT Call::ReadFileBytes(const std::u16string& path, CComPtr<IPhoneFileData>& data, std::span<const BYTE>& bytes)
{
    LONG size = 0;
    if (FAILED(m_fileSystem->ReadFile(CComBSTR(path), &data)) || !data || FAILED(data->GetSize(&size)) || size < 0)
        return Report(FileNotRead, Narrow(path));
    const std::span<BYTE> room = Room(static_cast<std::size_t>(size));
    LONG count = size;
    if (FAILED(data->GetContents(room.data(), &count)) || count < 0 || count > size)
        return Report(FileNotRead, Narrow(path));
    bytes = room.first(static_cast<std::size_t>(count));
    return S_OK;
}

HRESULT Call::WriteSubStream(const std::u16string& path, std::span<const BYTE> bytes, WORD& checksum)
{
    char streamName[64 + 16];
    std::snprintf(streamName, sizeof streamName, "%.64sFile%ld", m_rowName.c_str(), static_cast<long>(m_kept.fileCounter));
    CComPtr<IStream> stream;
    ThrowIfFailed(m_storage->CreateStream(CComBSTR(platform::to_wide(streamName)), kWholeDocumentWriteMode, 0, 0, &stream));
    checksum = 0;
    if (bytes.empty())
        return S_OK;
    ULONG written = 0;
    if (FAILED(NotNull(stream.p)->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)) || written != bytes.size())
        return Report(FileNotRead, Narrow(path));
    if (Crc16(bytes.data(), static_cast<LONG>(bytes.size()), &checksum) != 0)
        return Report(ChecksumRefused, Narrow(path));
    bool match = false;
    ThrowIfFailed(CompareChecksum(checksum, path, match));
    return match ? S_OK : Report(ChecksumMismatch, Narrow(path));
}

HRESULT Call::AddFlagAttribute(const char16_t* name, LONG flag, IXMLDOMElement* element)
{
    return SetAttribute(element, name, flag == PHONE_FLAG_TRUE ? u"True" : flag == PHONE_FLAG_FALSE ? u"False" : u"Not supported");
}

HRESULT Call::SetAttribute(IXMLDOMElement* element, const char16_t* name, const std::u16string& value)
{
    return element ? m_xml.SetAttribute(name, value.c_str(), element) : NoPlaceForResult;
}

HRESULT Call::FindNode(const std::u16string& nodePath, const std::u16string& path, IXMLDOMNode** node)
{
    if (!node)
        return Report(NoPlaceForResult);
    *node = nullptr;
    if (path.find(u'"') != path.npos)
        return E_INVALIDARG;  // no phone name holds one
    const auto found = m_elements.find(nodePath + u"|" + Lower(path));
    if (found == m_elements.end())
        return E_INVALIDARG;  // as a selection that matches nothing
    return found->second.CopyTo(node);
}

HRESULT Call::FindOrCreateNode(const std::u16string& nodePath, const std::u16string& path, IXMLDOMNode** node,
                              IPhoneFileEntry* known)
{
    if (HRESULT hr = FindNode(nodePath, path, node); SUCCEEDED(hr) || !node || path.find(u'"') != path.npos)
        return hr;
    if (HRESULT hr = CreateNodePath(nodePath, Lower(path), known); FAILED(hr))
        return hr;
    return FindNode(nodePath, path, node);
}

HRESULT Call::CreateNodePath(const std::u16string& nodePath, const std::u16string& path, IPhoneFileEntry* known)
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
            return DocumentNode;
        if (FAILED(SetAttribute(element, u"Name", levelPath)))
            return DocumentNode;
        if (!(last && known))  // the walk writes the attributes of the entry it holds itself
            if (HRESULT hr = ReadPathAttributesFromProduct(levelPath, element); FAILED(hr))
                return hr;
        if (FAILED(m_xml.AppendChild(parent, element)))
            return DocumentNode;
        m_elements.emplace(levelNode + u"|" + levelPath, CComPtr<IXMLDOMNode>(element));
        parent = element;
    }
    return S_OK;
}

HRESULT Call::ReadPathAttributesFromProduct(const std::u16string& path, IXMLDOMElement* element)
{
    if (!element)
        return Report(NoPlaceForResult);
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
            return Report(EntryUnreadable);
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

HRESULT Call::ReadItemAttributesFromProduct(IPhoneFileEntry* entry, IXMLDOMElement* element, const std::u16string& path)
{
    if (!entry || !element)
        return Report(NoPlaceForResult);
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
        check(SetAttribute(element, u"Reference", platform::to_wide(m_rowName) + u"File" + Number(m_kept.fileCounter)));
    if (FAILED(first))
        return CDocumentSteps(m_identity, u"CFileBackup::ReadItemAttributesFromProduct").Report(DocumentError::NotWritten, first);
    return S_OK;
}

HRESULT Call::ReadFileTimeFromFileData(IPhoneFileData* data, IXMLDOMElement* element)
{
    CComPtr<IPhoneFileTime> time;
    if (FAILED(data->GetFileTime(&time)) || !time)
        return Report(FileTimeUnreadable);
    LONG v[6] = {};
    for (HRESULT hr : {time->GetYear(&v[0]), time->GetMonth(&v[1]), time->GetDay(&v[2]), time->GetHour(&v[3]),
                       time->GetMinute(&v[4]), time->GetSecond(&v[5])})
        if (FAILED(hr))
            return Report(FileTimeUnreadable);
    const char16_t* names[] = {u"Year", u"Month", u"Day", u"Hour", u"Minute", u"Second"};
    for (int i = 0; i < 6; ++i)
        if (FAILED(SetAttribute(element, names[i], Number(v[i]))))
            return Report(AttributesRefused);
    return S_OK;
}

HRESULT Call::ReadFileHeaderFromFileData(IPhoneFileData* data, IXMLDOMElement* element)
{
    CComPtr<IPhoneFileHeader> header;
    LONG type = 0, valid = 0;
    if (FAILED(data->GetFileHeader(&header)) || !header || FAILED(header->GetFiletype(&type)))
        return Report(FileHeaderUnreadable);
    if (FAILED(header->GetHeaderValid(&valid)))
        return Report(FileHeaderUnreadable);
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
                return Report(hr);
    if (FAILED(SetAttribute(element, u"Filetype", Number(type))))
        return Report(AttributesRefused);
    next = bytes;
    for (const auto& field : fields)
        if (HRESULT hr = SetAttribute(element, field.first, Number(*next++)); FAILED(hr))
            return Report(hr);
    return S_OK;
}

}  // namespace items::filebackup
