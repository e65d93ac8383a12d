// The Phonebook item: the phone's contacts (phonebook memory 5 with their speed dials) under
// "Contacts" and "Phonebook", and the speed-dial keys of the speed-dial memory under
// "SimSpeedDials" 1.0, each through a phonebook service object on message streams of its own
// (the item's default stream is never opened).
//
// The rows, by name and version compared exactly:
//   "Contacts" / "Phonebook"  "Rv20_FMAN"   contacts, file-system type 2   not in this build
//   "Contacts" / "Phonebook"  "Rv20_FILE2"  contacts, file-system type 1   not in this build
//   "SimSpeedDials"           "1.0"         the SIM speed dials (vorn_phonebook/vornsimspeeddials.h)
// Any other pair is refused with 0x841F0005 before the phone is asked. The contacts rows answer
// E_NOTIMPL, "CPhonebook contacts: not available in this build", until their road is built; the
// capability step they run first (phonebookcapabilities.h) is here already.
//
// The SIM road stores the service's document as it stands. A failure of the service is
// answered with its own status, the item's description naming it (0x841F1610).
#pragma once

#include <memory>

#include "framework/dataitemclass.h"
#include "items/phonebook/phonebookcapabilities.h"
#include "kxapi/registry.h"
#include "vorn/vorn_phonebook/vornphonebook.h"
#include "vorn/vorn_phonebook/vornsimspeeddials.h"

class CPhonebook : public CDataItemClass<CPhonebook, &CLSID_Phonebook> {
public:
    HRESULT BackupDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG flags);
    HRESULT RestoreDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG flags);

    // The phone's product type through the phonebook service (its failure unchanged).
    HRESULT GetProductType(std::string& text);
    // The capability step before every contacts transfer.
    HRESULT LoadCapabilities();

    // The services go while the item's log still lives.
    void FinalRelease();

    enum class Road { Contacts, SimSpeedDials };
    struct Row {
        const char16_t* name;
        const char16_t* version;
        Road road;
        LONG fileSystemType;  // 1 FILE2, 2 FMAN
    };

private:
    // The row of `item`; none (0x841F0005 reported) for a pair this class does not serve.
    const Row* ServedRow(const CItemIdentity& item);
    HRESULT ContactsNotBuilt();
    // The link's IKvtConnection (0x841F0006 reported when it offers none).
    HRESULT KvtConnection(CComPtr<IUnknown>& kvt);
    // Describes a failure of the SIM service with its trail; answers the service's status.
    HRESULT ServiceFailed(const CItemIdentity& item, LONG status);

    HRESULT BackupSimSpeedDials(const CItemIdentity& item, IStorage* storage, const CStringW& streamName);
    HRESULT RestoreSimSpeedDials(const CItemIdentity& item, IStorage* storage, const CStringW& streamName);

    CVornPhoneBook& Phonebook();
    CVornSimSpeedDials& SimSpeedDials();

    std::unique_ptr<CVornPhoneBook> m_phonebook;
    std::unique_ptr<CVornSimSpeedDials> m_simSpeedDials;
    PhonebookCapabilities m_capabilities = DefaultPhonebookCapabilities();
};
