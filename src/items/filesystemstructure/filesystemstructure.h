// The FileSystemStructure item: records what the phone's file system looks like. For every
// folder the product configuration names (FileSystemStructureVerifier/Configuration/Item) it
// has the host's phone file-system service list the folder with the Item's options, removes
// the Item's exclusions, and gathers the listings under one root:
//
//     <?xml version="1.0" encoding="UTF-8" standalone="yes"?>
//     <FileSystemStructureVerifier Version="1"><Drive directory="C:\Data\">...</Drive>...</FileSystemStructureVerifier>
//
// Rows "FileSystemStructureVerifier" 1.0 (Version "1") and Rv30 (Version "Rv30"). Restore
// changes nothing.
#pragma once

#include <string>

#include "framework/dataitemclass.h"
#include "framework/productconfiguration.h"
#include "kxapi/moduleclasses.h"
#include "kxapi/phonefilesystem.h"
#include "platform/msxml.h"

class CFileSystemStructure : public CDataItemClass<CFileSystemStructure, &CLSID_FileSystemStructure> {
public:
    static constexpr std::u16string_view kServedClass = u"CFileSystemStructure";
    static constexpr ServedRow<> kServedRows[] = {
        {.name = u"FileSystemStructureVerifier", .version = u"1.0", .tableRow = 59},
        {.name = u"FileSystemStructureVerifier", .version = u"Rv30", .tableRow = 60},
    };
    HRESULT BackupDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                           const CStringW& streamName, LONG flags);
    HRESULT RestoreDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG flags);

    // The listing options of one configured Item.
    struct ListingOptions {
        std::u16string path;
        LONG fileSystemType = PHONE_FILE_SYSTEM_FILE2;
        LONG directoriesFirst = 0xFFFF;
        LONG attributeFilter = -1;
        LONG ascendingOrder = 0xFFFF;
        LONG recursive = 0xFFFF;
        std::u16string sortingOrder;
        std::u16string suppressedFields;
        LONG suppressedAttributes = 1;
    };

private:
    // Reads the options of `node`; a failure is reported and answered.
    HRESULT ReadOptions(IKxConfiguration* node, ListingOptions& options);
    HRESULT GetFileSystemType(IKxConfiguration* node, LONG& type);
    HRESULT GetSortingOrder(IKxConfiguration* node, std::u16string& order);
    // The boolean options: 0 for false, 0xFFFF for true or a key that cannot be read.
    static LONG GetDirectoriesFirst(IKxConfiguration* node);
    static LONG GetAscendingOrder(IKxConfiguration* node);
    static LONG GetRecursive(IKxConfiguration* node);
    // The bits of the true keys; -1 (every attribute) when none is true.
    static LONG GetAttributeFilter(IKxConfiguration* node);
    // -1 for AllItems, else the bits of the true keys; 1 when none is true.
    static LONG GetSuppressAttributes(IKxConfiguration* node);
    // Appends "Size,", "Date," and "CRC," for the fields that are suppressed.
    static HRESULT GetSuppressFields(IKxConfiguration* node, std::u16string& fields);
    // Removes the Item's "Exclude/Path" entries from the listing.
    HRESULT ApplyExclusions(IKxConfiguration* node, const std::u16string& itemPath, IXMLDOMDocument2* listing);
    HRESULT CopyRoot2AnotherXmlDocument(IXMLDOMDocument2* source, IXMLDOMNode* target, const CItemIdentity& item);

    CProductConfigurationAccess m_configuration;
    CItemIdentity m_item;  // of the running backup
};
