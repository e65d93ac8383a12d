// The BackupServer item: the phone's own backup server makes or restores a backup of chosen
// content types, and the item carries the backup file the phone writes between the phone's
// file system and the host's storage. The row "BackupServer" 1.0.
//
// Backup asks the server for its registered types, keeps those the product configuration
// names (BackupServer/Configuration/Types/Type), has the server write a backup file into the
// configured folder (BackupRestorePath) and copies the file into a stream of the storage
// named like the file, beside the document:
//
//     <?xml version="1.0" encoding="UTF-8"?>
//     <SettingsData><BackupServer Version="1.0"><FileName>Backup000.vbf</FileName></BackupServer></SettingsData>
//
// Restore writes the stored file back into the configured folder (deleting a file of that
// name first unless OverwriteExisting is false) and has the server restore every type from
// it; DeleteAfterRestore deletes the file afterwards. The stored name must be a plain file
// name: it is joined to the configured folder only. BackupRestoreTimeOut is how long the
// server may take for either.
#pragma once

#include <optional>
#include <vector>

#include "framework/dataitemclass.h"
#include "framework/itemprogress.h"
#include "framework/productconfiguration.h"
#include "kxapi/moduleclasses.h"
#include "kxapi/phonefilesystem.h"

class CBackupServer : public CDataItemClass<CBackupServer, &CLSID_BackupServer> {
public:
    static constexpr std::u16string_view kServedClass = u"CBackupServer";
    static constexpr ServedRow<> kServedRows[] = {{.name = u"BackupServer", .version = u"1.0", .tableRow = 70}};
    HRESULT BackupDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                           const CStringW& streamName, LONG flags);
    HRESULT RestoreDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                            const CStringW& streamName, LONG flags);

private:
    enum class Exchange { Backup, Restore };

    // What Backup and Restore begin with: the served pair, the progress text and number, the
    // host's configuration and file system, progress 1; the configured folder and time-out.
    HRESULT BeginCall(const CItemIdentity& item, CStringW& folder, LONG& timeout);
    void Progress(LONG value);

    HRESULT PrepareConfiguration();
    HRESULT PrepareFileSystem();
    // The configured value of `key`, or `otherwise` when it is not configured as one; a
    // failing configuration is raised.
    CStringW GetConfigText(const char16_t* key, const CStringW& otherwise);
    LONG GetConfigNumber(const char16_t* key, LONG otherwise);
    bool GetConfigBool(const char16_t* key, bool otherwise);

    HRESULT GetRegisteredTypes(DWORD& mask);
    // The configured types within `registered`; `registered` itself without a product
    // configuration. A failing configuration is raised.
    DWORD GetConfiguredTypeMask(DWORD registered);
    // The folder joined with the first free "Backup%03d.vbf", or the UTC date-time name when
    // all are taken or the folder is not there to list. A failing listing is raised.
    void MakeBackupFileName(CStringW& fullPath, const CStringW& folder);
    // The backup or restore request of `mask` for the file at `fullPath`, answered within
    // `timeout` milliseconds; the stream's own receive time-out holds again afterwards.
    HRESULT Request(Exchange exchange, DWORD mask, const CStringW& fullPath, LONG timeout);
    HRESULT RequestBackup(DWORD mask, const CStringW& fullPath, LONG timeout) { return Request(Exchange::Backup, mask, fullPath, timeout); }
    HRESULT RequestRestore(DWORD mask, const CStringW& fullPath, LONG timeout) { return Request(Exchange::Restore, mask, fullPath, timeout); }

    HRESULT SaveAllToXML(const CStringW& fullPath, const CItemIdentity& item, IStorage* storage, const CStringW& streamName);
    // Writes the stored file to the phone; `replaced` receives the bytes of the phone's file of
    // that name that it replaced, if there was one.
    HRESULT LoadAllFromXML(const CStringW& folder, CStringW& fullPath, const CItemIdentity& item, IStorage* storage,
                           const CStringW& streamName, std::optional<std::vector<BYTE>>& replaced);
    // Removes the file a restore wrote and puts back the one it replaced; the thread's error
    // information is kept.
    void UndoPhoneFile(const CStringW& fullPath, const std::optional<std::vector<BYTE>>& replaced);
    HRESULT ReadPhoneFile(const CStringW& fullPath, std::vector<BYTE>& bytes);
    HRESULT CopyPhoneFileToStorage(const CStringW& fullPath, IStorage* storage);
    // Writes the storage's stream of the path's file name to the phone at `fullPath`, replacing
    // the phone's file when the configuration allows it (its bytes go to `replaced`). The stream
    // is read whole before the phone's file is deleted; a refused write puts that file back.
    HRESULT CopyStorageFileToPhone(const CStringW& fullPath, IStorage* storage, std::optional<std::vector<BYTE>>& replaced);
    // The bytes of the storage's stream `name`, whole.
    HRESULT ReadStoredFile(const CStringW& name, IStorage* storage, std::vector<BYTE>& bytes);
    HRESULT WritePhoneFile(const CStringW& fullPath, const std::vector<BYTE>& bytes);
    bool PhoneFileExists(const CStringW& fullPath);
    HRESULT DeletePhoneFile(const CStringW& fullPath);

    CItemProgress m_progress;
    CProductConfigurationAccess m_configuration;
    CComPtr<IPhoneFileSystem> m_fileSystem;
};
