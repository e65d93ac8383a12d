// One Backup or Restore of the FileBackup item: the state of that call (its row, the host's
// storage, the document, the configured items, the progress), made when the call starts and
// gone when it ends, so that the item holds only what outlives a call (CFileBackup::Kept).
#pragma once

#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/itemprogress.h"
#include "document/xmlhelper.h"
#include "items/filebackup/filebackup.h"
#include "items/filebackup/filebackup_text.h"
#include "platform/msxml.h"

namespace items::filebackup {

struct ConfiguredItem {
    std::string itemName;  // in the ANSI code page
    bool subdirs = false;
    bool emptySubdirs = false;
    bool hidden = false;
    bool system = false;
};

class Call {
public:
    Call(CFileBackup& item, CFileBackup::Kept& kept, const CFileBackup::Row& row, const CItemIdentity& identity,
         IStorage* storage);
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    HRESULT Backup(const CStringW& streamName);
    HRESULT Restore(const CStringW& streamName);

private:
    // Shared by backup and restore.
    template <class... Inserts>
    HRESULT Report(HRESULT code, const Inserts&... inserts)
    {
        return ReportItemError(m_item, code, inserts...);
    }
    IDLogInterface* Log() { return m_item.GetLog(); }
    bool Aborted() { return !CanContinue(m_item); }
    // Sets the progress and reports it, cut to a whole number.
    void ReportProgress(float value);
    // A fiftieth of the way that is left.
    void AdvanceProgress();
    void GetConfiguration();
    // The configured Item nodes of this row; none without a product configuration or a list.
    CComPtr<IKxConfigurationNodeList> SelectConfiguredItems();
    HRESULT ReadConfiguredItems();
    // Adds the item's flag bits to *mask: 0x0001 Subdirs, 0x0002 EmptySubdirs, 0x0004 Hidden,
    // 0x0008 System.
    HRESULT GetItemAttributeMask(const ConfiguredItem& item, WORD* mask);
    HRESULT GetFileSystem();
    HRESULT GetVersionInfo(std::string& text);
    HRESULT GetDriveInfo();
    HRESULT CompareChecksum(WORD checksum, const std::u16string& path, bool& match);
    // Room for `size` bytes of one file, kept from file to file: a file's bytes are copied
    // into it, never zeroed first. What it held before is gone.
    std::span<BYTE> Room(std::size_t size);

    // Backup.
    HRESULT CreateDocument();
    HRESULT BackupConfiguredItems();
    HRESULT BackupConfiguredItem(const ConfiguredItem& item);
    HRESULT BackupFolder(const std::u16string& folder, const std::u16string& namePattern,
                         const std::u16string& extensionPattern, WORD mask);
    HRESULT BackupFile(IPhoneFileEntry* entry, const std::u16string& folder, const std::u16string& path);
    // The file's data and its bytes, in Room; a failure is reported.
    HRESULT ReadFileBytes(const std::u16string& path, CComPtr<IPhoneFileData>& data, std::span<const BYTE>& bytes);
    // The file's next sub-stream with `bytes`, and their checksum, which the phone's must equal.
    HRESULT WriteSubStream(const std::u16string& path, std::span<const BYTE> bytes, WORD& checksum);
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
    HRESULT LoadDocument(const CStringW& streamName);
    HRESULT RestoreDriveNodes(bool write);
    HRESULT WriteNodeListToPhone(IXMLDOMNodeList* nodes, bool write);
    HRESULT WriteNodeDataToPhone(IXMLDOMNode* node, bool write);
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
    // The bytes of the sub-stream `reference`, in Room; a failure is reported.
    HRESULT ReadSubStream(const std::u16string& reference, const std::u16string& path, std::span<const BYTE>& bytes);

    CFileBackup& m_item;
    CFileBackup::Kept& m_kept;
    const CItemIdentity m_identity;
    const std::string m_rowName;  // narrow
    const LONG m_fileSystemType;
    const CComPtr<IStorage> m_storage;
    CItemProgress m_progressTexts;  // the row's name and version number
    float m_progress = 0;
    std::vector<ConfiguredItem> m_items;
    CComPtr<IPhoneFileSystem> m_fileSystem;
    CXmlHelper m_xml;
    CComPtr<IXMLDOMElement> m_root;
    // The backup document's elements by node path and "Name" ("c/dir|c:\data"): only the
    // backup makes them, so this finds what the selection by that path and "Name" would.
    std::unordered_map<std::u16string, CComPtr<IXMLDOMNode>> m_elements;
    Confinement m_confinement;  // the configured folders, lower-cased
    bool m_checkBytes = false;  // the check reads every sub-stream too (restore)
    std::unique_ptr<BYTE[]> m_room;
    std::size_t m_roomSize = 0;
};

}  // namespace items::filebackup
