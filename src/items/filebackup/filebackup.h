// The FileBackup item: backs up the phone folders and files that the product configuration
// names (<row>/Configuration/Items/Item: an ItemName with the flags Subdirs, EmptySubdirs,
// Hidden, System) through the host's phone file-system service, and writes them back. One
// class serves the rows "VyrFiles" (file-system type 4), "File2Files" (1) and "FMANFiles" (2),
// version "1.0".
//
// The stored form: a whole document in the stream named by Backup, and one sub-stream per
// file, "<row>File<n>", with the file's bytes:
//
//     <?xml version="1.0" encoding="UTF-8"?>
//     <SettingsData><File2Files Version="1.0"/>
//       <c Name="c:"><dir Name="c:\data" Hidden="False" ... RealName="C:\Data">
//         <file Name="c:\data\a.jpg" ... RealName="C:\Data\a.jpg" Reference="File2FilesFile1" Checksum="42549"/>
//       </dir></c>
//     </SettingsData>
//
// A restore first checks the whole document against the storage and its configuration: every
// "RealName" must be a phone path on or below a configured folder (a "dir" may also be a
// folder on the way to one), every "Reference" a sub-stream of this row that is there, whose
// size and checksum equal what the element records. Only then is anything written.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/dataitemclass.h"
#include "framework/productconfiguration.h"
#include "framework/xmlhelper.h"
#include "kxapi/phonefilesystem.h"
#include "kxapi/registry.h"
#include "platform/msxml.h"

namespace filebackup {
// The allocator of file contents: a resize leaves the new bytes for the read that fills
// them, so that a file's bytes are not zeroed before they are read in.
template <class T>
struct ForOverwrite : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = ForOverwrite<U>;
    };
    template <class U>
    void construct(U* at) noexcept
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};
using FileBytes = std::vector<BYTE, ForOverwrite<BYTE>>;
}  // namespace filebackup

class CFileBackup : public CDataItemClass<CFileBackup, &CLSID_FileBackup> {
public:
    // Each row's data: the phone file system its files are on.
    using Row = ServedRow<LONG>;
    static constexpr std::u16string_view kServedClass = u"CFileBackup";
    static constexpr Row kServedRows[] = {
        {u"VyrFiles", u"1.0", PHONE_FILE_SYSTEM_VYR},
        {u"File2Files", u"1.0", PHONE_FILE_SYSTEM_FILE2},
        {u"FMANFiles", u"1.0", PHONE_FILE_SYSTEM_FMAN},
    };

    HRESULT BackupDataItem(const Row& row, const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                           LONG flags);
    HRESULT RestoreDataItem(const Row& row, const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                            LONG flags);

    struct ConfiguredItem {
        std::string itemName;  // in the ANSI code page
        bool subdirs = false;
        bool emptySubdirs = false;
        bool hidden = false;
        bool system = false;
    };

private:
    // Drops the host's storage when a call ends: the item holds it for the call only.
    struct StorageHeld {
        CComPtr<IStorage>& storage;
        ~StorageHeld() { storage.Release(); }
    };

    // Shared by backup and restore.
    void BeginCall(const Row& row, const CItemIdentity& item, IStorage* storage);
    HRESULT GetConfiguration();
    // The configured Item nodes of this row; none without a product configuration or a list.
    CComPtr<IKxConfigurationNodeList> SelectConfiguredItems();
    HRESULT ReadConfiguredItems();
    // Adds the item's flag bits to *mask: 0x0001 Subdirs, 0x0002 EmptySubdirs, 0x0004 Hidden,
    // 0x0008 System.
    HRESULT GetItemAttributeMask(const ConfiguredItem& item, WORD* mask);
    // A configured name ending in a backslash names a folder.
    static bool IsFolderPath(const std::string& itemName);
    HRESULT GetFileSystem();
    HRESULT GetVersionInfo(std::string& text);
    HRESULT GetDriveInfo();
    HRESULT CompareChecksum(WORD checksum, const std::u16string& path, bool& match);
    void FireProgress();
    void AdvanceProgress();

    // Backup.
    HRESULT BackupConfiguredItems();
    HRESULT BackupConfiguredItem(const ConfiguredItem& item);
    HRESULT BackupFolder(const std::u16string& folder, const std::u16string& namePattern,
                         const std::u16string& extensionPattern, WORD mask);
    HRESULT BackupFile(IPhoneFileEntry* entry, const std::u16string& folder, const std::u16string& path);
    HRESULT FindNode(const std::u16string& nodePath, const std::u16string& path, IXMLDOMNode** node);
    HRESULT FindOrCreateNode(const std::u16string& nodePath, const std::u16string& path, IXMLDOMNode** node,
                             IPhoneFileEntry* known = nullptr);
    HRESULT CreateNodePath(const std::u16string& nodePath, const std::u16string& path, IPhoneFileEntry* known);
    HRESULT ReadPathAttributesFromProduct(const std::u16string& path, IXMLDOMElement* element);
    HRESULT ReadItemAttributesFromProduct(IPhoneFileEntry* entry, IXMLDOMElement* element, const std::u16string& path);
    HRESULT ReadFileTimeFromFileData(IPhoneFileData* data, IXMLDOMElement* element);
    HRESULT ReadFileHeaderFromFileData(IPhoneFileData* data, IXMLDOMElement* element);
    HRESULT SetAttribute(IXMLDOMElement* element, const char16_t* name, const std::u16string& value);
    // "True", "False" or "Not supported" for a phone flag.
    HRESULT AddFlagAttribute(const char16_t* name, LONG flag, IXMLDOMElement* element);
    // The listing of `path` with its count; S_FALSE without one when the phone answers `nothing`
    // (asked once more after a refused reply); a failure is reported.
    HRESULT ListEntries(const std::u16string& path, HRESULT nothing, CComPtr<IPhoneFileEntryCollection>& entries, LONG& count);

    // Restore.
    HRESULT RestoreDriveNodes(bool write);
    HRESULT WriteNodeListToPhone(IXMLDOMNodeList* nodes, bool write);
    HRESULT WriteNodeDataToPhone(IXMLDOMNode* node, const std::u16string& name, bool write);
    // Whether the element's "Dir" is "True"; a missing "Dir" is reported.
    HRESULT IsDirNode(IXMLDOMNode* node, bool& dir);
    // A folder the phone has already counts as made.
    HRESULT CreateDirectoryOnPhone(const std::u16string& path);
    HRESULT CheckNode(IXMLDOMNode* node, bool folder, const std::u16string& path);
    HRESULT WriteFileToPhone(IXMLDOMNode* node, const std::u16string& path);
    // S_FALSE, reported, when an attribute is missing: the file is written without that part.
    HRESULT AddFileTimeToFileData(IXMLDOMNode* node, IPhoneFileData* data);
    HRESULT AddFileHeaderToFileData(IXMLDOMNode* node, IPhoneFileData* data);
    HRESULT WriteItemAttributesToProduct(IXMLDOMNode* node, const std::u16string& path);
    // The report of an attribute that a part of the file data could not read.
    HRESULT Missing(const char16_t* method, HRESULT read);
    // The bytes of the sub-stream `reference`; a failure is reported.
    HRESULT ReadSubStream(const std::u16string& reference, const std::u16string& path, filebackup::FileBytes& bytes);

    CItemIdentity m_item;
    std::string m_itemName;  // the row, narrow
    LONG m_fileSystemType = 0;
    LONG m_versionNumber = 0;
    float m_progress = 0;
    LONG m_fileCounter = 0;
    std::vector<ConfiguredItem> m_items;
    CComPtr<IStorage> m_storage;
    CXmlHelper m_xml{nullptr};
    CComPtr<IXMLDOMElement> m_root;
    // The backup document's elements by node path and "Name" ("c/dir|c:\data"): only the
    // backup makes them, so this finds what the selection by that path and "Name" would.
    std::unordered_map<std::u16string, CComPtr<IXMLDOMNode>> m_elements;
    CComPtr<IPhoneFileSystemService> m_service;
    CComPtr<IPhoneFileSystem> m_fileSystem;
    CProductConfigurationAccess m_configuration;
    std::vector<std::u16string> m_confinement;  // the configured folders, lower-cased
    bool m_checkBytes = false;                  // the check reads every sub-stream too (restore)
};
