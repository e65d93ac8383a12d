// The Phonebook item: the phone's contacts (phonebook memory 5 with their speed dials) under
// "Contacts" and "Phonebook", and the speed-dial keys of the speed-dial memory under
// "SimSpeedDials" 1.0, each through a phonebook service object on message streams of its own
// (the item's default stream is never opened).
//
// The rows, by name and version compared exactly:
//   "Contacts" / "Phonebook"  "Rv20_FMAN"   contacts, file-system type 2
//   "Contacts" / "Phonebook"  "Rv20_FILE2"  contacts, file-system type 1
//   "SimSpeedDials"           "1.0"         the SIM speed dials (vorn_phonebook/vornsimspeeddials.h)
// Any other pair is refused with 0x841F0005 before the phone is asked.
//
// Contacts: the stream holds the service's whole contacts document, written at the level of
// what the phone keeps (ContactsLevelFor), so that every field it holds is backed up; the
// contacts' photographs, videos and ring tones travel inside it. A restore first reads and
// converts the whole stored document (and writes the contacts' files); only then does it empty
// memory 5 and write the entries and their speed dials, so that a document that cannot be
// taken leaves the phone's contacts as they were. It fires the progress events 2, 5, 55 and
// 95 ("Phonebook", 1). Before anything changes a restore refuses a document without its own
// SettingsData/Contacts element (0x841F1611), one whose contacts do not fit memory 5's
// locations (0x841F1612), and one whose contact files lie outside the folders the product
// configuration names (DataItems/<name>/Configuration/ContactFileFolders/Folder, the demo's
// C:\Contacts when it names none), over a file the phone protects, or damaged (0x841F1609).
// Texts cut to the phone's limits are logged and counted.
//
// A failure of a service is answered with the item's code of the step (0x841F16xx) and the
// service's status and error text as inserts; a communication or transport code (0x8400xxxx)
// of a restore step, and a failure of the SIM service, are answered as they are, the item's
// description naming them (0x841F1610).
#pragma once

#include <memory>

#include "framework/dataitemclass.h"
#include "items/phonebook/phonebookcapabilities.h"
#include "kxapi/moduleclasses.h"
#include "kxapi/phonefilesystem.h"
#include "vorn/vorn_phonebook/vornphonebook.h"
#include "vorn/vorn_phonebook/vornsimspeeddials.h"

class CPhonebook : public CDataItemClass<CPhonebook, &CLSID_Phonebook> {
public:
    // What a row of the item moves: the contacts (with their files) or the SIM's speed dials.
    enum class Kind { Contacts, SimSpeedDials };
    struct Served {
        Kind kind;
        LONG fileSystemType;  // 1 FILE2, 2 FMAN
    };
    using Row = ServedRow<Served>;
    static constexpr std::u16string_view kServedClass = u"CPhonebook";
    static constexpr Row kServedRows[] = {
        {.name = u"Contacts", .version = u"Rv20_FMAN", .data = {Kind::Contacts, 2}, .tableRow = 51},
        {.name = u"Contacts", .version = u"Rv20_FILE2", .data = {Kind::Contacts, 1}, .tableRow = 52},
        {u"Phonebook", u"Rv20_FMAN", {Kind::Contacts, 2}},
        {u"Phonebook", u"Rv20_FILE2", {Kind::Contacts, 1}},
        {.name = u"SimSpeedDials", .version = u"1.0", .data = {Kind::SimSpeedDials, 0}, .tableRow = 68},
    };

    HRESULT BackupDataItem(const Row& row, const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                           LONG flags);
    HRESULT RestoreDataItem(const Row& row, const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                            LONG flags);

    // The phone's product type through the phonebook service (its failure unchanged).
    HRESULT GetProductType(std::string& text);
    // The capability step before every contacts transfer.
    HRESULT LoadCapabilities();

    // The services go while the item's log still lives.
    void FinalRelease();

private:
    // The link handed to the SIM speed-dial service; a refusal is the service's failure.
    HRESULT AttachSimSpeedDials(const CItemIdentity& item, CVornSimSpeedDials& service);
    // Describes a failure of `service` with its trail; answers the service's status.
    HRESULT ServiceFailed(const CItemIdentity& item, LONG status, CErrBase& service);
    // Reports `code` for a failure `status` of the phonebook service; answers `code`.
    HRESULT ContactsFailed(const CItemIdentity& item, HRESULT code, LONG status);
    // A failure of a restore step: a communication or transport code as it is, any other as
    // `code`.
    HRESULT RestoreStepFailed(const CItemIdentity& item, HRESULT code, LONG status);

    // The host's file-system object, fetched once (a failure translated).
    HRESULT InitFileSystemService();
    HRESULT SetFileSystemType(LONG type);
    // The file system of the row, then the connection handed to the phonebook service (a
    // failure answered with its status; in a restore, as 0x841F1606).
    HRESULT PrepareContacts(const CItemIdentity& item, const Row& row, bool restore);
    void FireProgress(LONG value);

    HRESULT BackupContacts(const CItemIdentity& item, const Row& row, IStorage* storage, const CStringW& streamName);
    HRESULT RestoreContacts(const CItemIdentity& item, const Row& row, IStorage* storage, const CStringW& streamName);
    // The entries of memory 5 with their speed keys into the service's list.
    HRESULT ReadContacts(const CItemIdentity& item);
    // The stored document into the service's list, converted whole (the contacts' files
    // written), before memory 5 is emptied and the list written.
    HRESULT WriteContacts(const CItemIdentity& item, const Row& row, IXMLDOMDocument2* document);
    // The folders of the contacts' files the product configuration names for the row's item
    // (DataItems/<name>/Configuration/ContactFileFolders/Folder); none when it names none.
    std::vector<std::u16string> ConfiguredContactFileFolders(const CItemIdentity& item);
    // Refuses (0x841F1612) a read list of more contacts than memory 5 has locations, asked of
    // the phone; a phone that does not answer a count is not refused here.
    HRESULT CheckCapacity(const CItemIdentity& item);

    HRESULT BackupSimSpeedDials(const CItemIdentity& item, IStorage* storage, const CStringW& streamName);
    HRESULT RestoreSimSpeedDials(const CItemIdentity& item, IStorage* storage, const CStringW& streamName);

    CVornPhoneBook& Phonebook();
    CVornSimSpeedDials& SimSpeedDials();

    CComPtr<IPhoneFileSystem> m_fileSystem;
    std::unique_ptr<CVornPhoneBook> m_phonebook;
    std::unique_ptr<CVornSimSpeedDials> m_simSpeedDials;
    PhonebookCapabilities m_capabilities = DefaultPhonebookCapabilities();
};
