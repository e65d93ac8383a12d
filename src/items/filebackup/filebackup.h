// The FileBackup item: backs up the phone folders and files that the product configuration
// names (<row>/Configuration/Items/Item: an ItemName with the flags Subdirs, EmptySubdirs,
// Hidden, System) through the host's phone file-system service, and writes them back. One
// class serves the rows "VyrFiles" (file-system type 4), "File2Files" (1) and "FMANFiles" (2),
// version "1.0".
//
// The stored form: a whole document in the stream named by Backup, and one sub-stream per
// file, "<row>File<n>", with the file's bytes. The document is the settings frame
// (framework/settingsdocument.h) whose root holds the row's element, empty, and after it one
// element per drive:
//
//     <File2Files Version="1.0"/>
//     <c Name="c:"><dir Name="c:\data" Hidden="False" ... RealName="C:\Data">
//       <file Name="c:\data\a.jpg" ... RealName="C:\Data\a.jpg" Reference="File2FilesFile1" Checksum="42549"/>
//     </dir></c>
//
// A restore first checks the whole document against the storage and its configuration: every
// "RealName" must be a phone path on or below a configured folder (a "dir" may also be a
// folder on the way to one), every "Reference" a sub-stream of this row that is there, whose
// size and checksum equal what the element records. Only then is anything written.
//
// Each Backup and Restore runs as one call object (filebackup_call.h); the item keeps only
// what outlives a call.
#pragma once

#include "framework/dataitemclass.h"
#include "framework/productconfiguration.h"
#include "kxapi/moduleclasses.h"
#include "kxapi/phonefilesystem.h"
#include "platform/msxml.h"

class CFileBackup : public CDataItemClass<CFileBackup, &CLSID_FileBackup> {
public:
    // Each row's data: the phone file system its files are on.
    using Row = ServedRow<LONG>;
    static constexpr std::u16string_view kServedClass = u"CFileBackup";
    static constexpr Row kServedRows[] = {
        {.name = u"VyrFiles", .version = u"1.0", .data = PHONE_FILE_SYSTEM_VYR, .tableRow = 43},
        {.name = u"File2Files", .version = u"1.0", .data = PHONE_FILE_SYSTEM_FILE2, .tableRow = 44},
        {.name = u"FMANFiles", .version = u"1.0", .data = PHONE_FILE_SYSTEM_FMAN, .tableRow = 45},
    };

    HRESULT BackupDataItem(const Row& row, const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                           LONG flags);
    HRESULT RestoreDataItem(const Row& row, const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                            LONG flags);

    // What outlives a call.
    struct Kept {
        // The running number of the file sub-streams: a later backup on the object goes on
        // from it, as the stored form keeps them.
        LONG fileCounter = 0;
        // The phone's file system, fetched on first use.
        CComPtr<IPhoneFileSystem> fileSystem;
        // The way to the product configuration, refreshed by every call.
        CProductConfigurationAccess configuration;
    };

private:
    Kept m_kept;
};
