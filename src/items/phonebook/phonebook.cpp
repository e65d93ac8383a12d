#include "items/phonebook/phonebook.h"

#include <algorithm>

#include "document/hostservice.h"
#include "framework/itemprogress.h"
#include "framework/productconfiguration.h"
#include "document/wholedocument.h"
#include "items/objectentry.h"
#include "kxapi/link.h"
#include "messages/items/phonebook.h"
#include "messages/kx_productdata_dataitems_lib.h"

KX_DEFINE_ITEM_CLASS(Phonebook)

namespace {


constexpr char16_t kBackupMethod[] = u"CPhonebook::BackupDataItem";
constexpr char16_t kRestoreMethod[] = u"CPhonebook::RestoreDataItem";

// The progress events of a contacts restore: ("Phonebook", 1, value).
constexpr char kProgressText[] = "Phonebook";
constexpr LONG kProgressNumber = 1;
constexpr LONG kProgressConnected = 2;
constexpr LONG kProgressCapabilities = 5;
constexpr LONG kProgressDocumentRead = 55;
constexpr LONG kProgressWritten = 95;

// The folders of the contacts' files in the product configuration, one "Folder" each.
constexpr char16_t kContactFileFoldersKey[] = u"ContactFileFolders/Folder";

// The communication-stream and transport families, which a restore step reports unchanged.
bool IsCommunicationCode(LONG status) { return (static_cast<DWORD>(status) & 0x87FF0000u) == 0x84000000u; }

}  // namespace

void CPhonebook::FinalRelease()
{
    m_simSpeedDials.reset();
    m_phonebook.reset();
    m_fileSystem.Release();
    CDataItemClass::FinalRelease();
}

CVornPhoneBook& CPhonebook::Phonebook()
{
    if (!m_phonebook)
        m_phonebook = std::make_unique<CVornPhoneBook>(GetLog());
    return *m_phonebook;
}

CVornSimSpeedDials& CPhonebook::SimSpeedDials()
{
    if (!m_simSpeedDials)
        m_simSpeedDials = std::make_unique<CVornSimSpeedDials>(GetLog());
    return *m_simSpeedDials;
}

HRESULT CPhonebook::ServiceFailed(const CItemIdentity& item, LONG status, CErrBase& service)
{
    ReportItemError(*this, items::phonebook::ServiceFailed, item.name.view(), item.version.view(),
                    static_cast<DWORD>(status), std::string(service.GetErrorText()));
    return status;
}

HRESULT CPhonebook::ContactsFailed(const CItemIdentity& item, HRESULT code, LONG status)
{
    return ReportItemError(*this, code, item.name.view(), item.version.view(), static_cast<DWORD>(status),
                           std::string(Phonebook().GetErrorText()));
}

HRESULT CPhonebook::RestoreStepFailed(const CItemIdentity& item, HRESULT code, LONG status)
{
    if (IsCommunicationCode(status))
        return ServiceFailed(item, status, Phonebook());
    return ContactsFailed(item, code, status);
}

HRESULT CPhonebook::GetProductType(std::string& text) { return GetPhonebookProductType(Phonebook(), text); }

HRESULT CPhonebook::LoadCapabilities()
{
    return LoadPhonebookCapabilities(Phonebook(), m_capabilities, CapabilityFilePath());
}

HRESULT CPhonebook::BackupDataItem(const Row& row, const CItemIdentity& item, IStorage* storage,
                                   const CStringW& streamName, LONG)
{
    CScopeTracer trace("CPhonebook::BackupDataItem", GetLog());
    if (row.data.kind == Kind::Contacts)
        return BackupContacts(item, row, storage, streamName);
    return BackupSimSpeedDials(item, storage, streamName);
}

HRESULT CPhonebook::RestoreDataItem(const Row& row, const CItemIdentity& item, IStorage* storage,
                                    const CStringW& streamName, LONG)
{
    CScopeTracer trace("CPhonebook::RestoreDataItem", GetLog());
    if (row.data.kind == Kind::Contacts)
        return RestoreContacts(item, row, storage, streamName);
    return RestoreSimSpeedDials(item, storage, streamName);
}

HRESULT CPhonebook::AttachSimSpeedDials(const CItemIdentity& item, CVornSimSpeedDials& service)
{
    return AttachMessageLink(service, [&](LONG attached) { return ServiceFailed(item, attached, service); });
}

HRESULT CPhonebook::BackupSimSpeedDials(const CItemIdentity& item, IStorage* storage, const CStringW& streamName)
{
    CVornSimSpeedDials& service = SimSpeedDials();
    if (HRESULT hr = AttachSimSpeedDials(item, service); FAILED(hr))
        return hr;

    const CDocumentSteps steps(item, kBackupMethod);
    CComPtr<IXMLDOMDocument2> document;
    if (HRESULT hr = CreateDomDocument(document); FAILED(hr) || !document)
        return steps.Report(DocumentError::NotCreated, FAILED(hr) ? hr : E_POINTER);
    const CComPtr<IStream> stream = CreateDocumentStream(storage, streamName);
    if (const LONG result = service.VornSimSpeedDialsBackupToXml(document); result == VornStatus::XmlWriteException)
        return steps.Report(DocumentError::NotWritten, result);
    else if (result < 0)
        return ServiceFailed(item, result, service);
    return steps.Check(DocumentError::NotSaved, document->save(CComVariant(static_cast<IUnknown*>(stream))));
}

HRESULT CPhonebook::RestoreSimSpeedDials(const CItemIdentity& item, IStorage* storage, const CStringW& streamName)
{
    CVornSimSpeedDials& service = SimSpeedDials();
    if (HRESULT hr = AttachSimSpeedDials(item, service); FAILED(hr))
        return hr;

    CStoredDocument document(item, kRestoreMethod);
    if (HRESULT hr = document.Load(storage, streamName); FAILED(hr))
        return hr;
    if (const LONG result = service.VornSimSpeedDialsRestoreFromXml(document.Document()); result < 0)
        return ServiceFailed(item, result, service);
    return S_OK;
}

HRESULT CPhonebook::InitFileSystemService()
{
    return GuardedCall(GetLog(), [&] {
        if (!m_fileSystem)
            m_fileSystem = GetPhoneFileSystem(GetSubsystemAccess());
        return S_OK;
    });
}

HRESULT CPhonebook::SetFileSystemType(LONG type) { return m_fileSystem->SetFileSystemType(type); }

void CPhonebook::FireProgress(LONG value) { CItemProgress{kProgressText, kProgressNumber}.Report(*this, value); }

HRESULT CPhonebook::PrepareContacts(const CItemIdentity& item, const Row& row, bool restore)
{
    if (HRESULT hr = InitFileSystemService(); FAILED(hr))
        return hr;
    if (HRESULT hr = SetFileSystemType(row.data.fileSystemType); FAILED(hr))
        return hr;
    CComPtr<IKvtConnection> kvt;
    if (HRESULT hr = MessageLink(kvt); FAILED(hr))
        return hr;
    CVornPhoneBook& service = Phonebook();
    const auto refused = [&](LONG attached) {
        return restore ? ContactsFailed(item, items::phonebook::ConnectionFailed, attached)
                       : ServiceFailed(item, attached, service);
    };
    if (HRESULT hr = AttachLink(service, kvt, refused); FAILED(hr))
        return hr;
    const LONG attached = service.SetConnection(kvt);
    return LinkRefused(attached) ? refused(attached) : S_OK;
}

HRESULT CPhonebook::ReadContacts(const CItemIdentity& item)
{
    CVornPhoneBook& service = Phonebook();
    LONG result = service.VornReadPhone(m_fileSystem);
    if (result == 0)
        result = service.VornReadAllSpeedNumberFromPhone();
    if (result >= 0)
        return S_OK;
    switch (result) {
    case VornStatus::SecurityCodeAsked:
        return ContactsFailed(item, items::phonebook::SecurityCodeAsked, result);
    case VornStatus::TravFailed:
        return ContactsFailed(item, items::phonebook::ExchangeFailed, result);
    case E_INVALIDARG:
        return ContactsFailed(item, items::phonebook::InvalidArgument, result);
    default:
        return ContactsFailed(item, items::phonebook::ContactsNotRead, result);
    }
}

HRESULT CPhonebook::BackupContacts(const CItemIdentity& item, const Row& row, IStorage* storage,
                                   const CStringW& streamName)
{
    if (HRESULT hr = PrepareContacts(item, row, false); FAILED(hr))
        return hr;
    // Made before the phone is asked: a failure below leaves it empty.
    const CComPtr<IStream> stream = CreateDocumentStream(storage, streamName);
    std::string productType;
    if (HRESULT hr = GetProductType(productType); FAILED(hr))
        return ContactsFailed(item, items::phonebook::ProductTypeFailed, hr);
    if (HRESULT hr = LoadCapabilities(); FAILED(hr))
        return ContactsFailed(item, items::phonebook::ContactsNotRead, hr);
    // The read takes the e-mail kinds of a phone whose document is written above level 2.
    CVornPhoneBook& service = Phonebook();
    const LONG level = ContactsLevelFor(service.Capabilities());
    service.SetContactsLevel(level);
    if (HRESULT hr = ReadContacts(item); FAILED(hr))
        return hr;

    const CDocumentSteps steps(item, kBackupMethod);
    CComPtr<IXMLDOMDocument2> document;
    if (HRESULT hr = CreateDomDocument(document); FAILED(hr) || !document)
        return steps.Report(DocumentError::NotCreated, FAILED(hr) ? hr : E_POINTER);
    const LONG written = service.VornSaveItemsToStream(document, level);
    if (written == VornStatus::XmlWriteException)
        return steps.Report(DocumentError::NotWritten, written);
    // What the writer made is kept, also when a part of it failed.
    if (HRESULT hr = steps.Check(DocumentError::NotSaved, document->save(CComVariant(static_cast<IUnknown*>(stream))));
        FAILED(hr))
        return hr;
    if (written < 0)
        return ContactsFailed(item, items::phonebook::DocumentIncomplete, written);
    return S_OK;
}

HRESULT CPhonebook::RestoreContacts(const CItemIdentity& item, const Row& row, IStorage* storage,
                                    const CStringW& streamName)
{
    if (HRESULT hr = PrepareContacts(item, row, true); FAILED(hr))
        return hr;
    FireProgress(kProgressConnected);
    std::string productType;
    if (HRESULT hr = GetProductType(productType); FAILED(hr))
        return RestoreStepFailed(item, items::phonebook::ProductTypeFailed, hr);
    if (HRESULT hr = LoadCapabilities(); FAILED(hr))
        return RestoreStepFailed(item, items::phonebook::ContactsNotRead, hr);
    // The limits decide what of each contact is written: without them nothing is deleted.
    if (Phonebook().FieldListUnanswered()) {
        Phonebook().AppendError("CPhonebook::RestoreDataItem; the phone's field list could not be read;VORN=%0x",
                                VornStatus::TravFailed);
        return ContactsFailed(item, items::phonebook::ContactsNotRead, VornStatus::TravFailed);
    }
    FireProgress(kProgressCapabilities);

    CStoredDocument document(item, kRestoreMethod);
    if (HRESULT hr = document.Load(storage, streamName); FAILED(hr))
        return hr;
    return WriteContacts(item, row, document.Document());
}

std::vector<std::u16string> CPhonebook::ConfiguredContactFileFolders(const CItemIdentity& item)
{
    std::vector<std::u16string> folders;
    try {
        CProductConfigurationAccess configuration;
        configuration.Refresh(GetSubsystemAccess());
        CComPtr<IKxConfigurationNodeList> nodes;
        LONG count = 0;
        if (!configuration.Product() ||
            FAILED(configuration.Product()->SelectNodes(
                CComBSTR(ItemConfigurationPath(item.name.view(), kContactFileFoldersKey)), &nodes)) ||
            !nodes || FAILED(nodes->GetCount(&count)))
            return folders;
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IKxConfiguration> node;
            CComBSTR text;
            if (SUCCEEDED(nodes->GetItem(i, &node)) && node && SUCCEEDED(node->GetText(nullptr, &text)))
                folders.emplace_back(text.view());
        }
    } catch (...) {
        folders.clear();  // a configuration that cannot be read names none: the phone's own folder serves
    }
    return folders;
}

HRESULT CPhonebook::CheckCapacity(const CItemIdentity& item)
{
    CVornPhoneBook& service = Phonebook();
    LONG entries = 0;
    for (const PhoneBookStruct* record = service.FirstEntry(); record; record = record->next.get())
        if (!IsEntryEmpty(*record))
            ++entries;
    WORD locations = 0;
    if (service.MsgPhoneBookMemoryStatus(CMsgPhoneBook::kContactsMemory, &locations) != 0 || locations == 0) {
        service.Clear();
        return S_OK;  // a phone that does not count its locations stops the write where it is full
    }
    // A count that came in the other byte order may be either reading: the larger decides, so
    // that no document a phone may hold is refused.
    const LONG room = std::max<LONG>(locations, service.OtherCountReading().value_or(0));
    if (entries <= room)
        return S_OK;
    service.SetError("CPhonebook::RestoreDataItem; the document holds %ld contacts and the phone's contacts memory %ld "
                     "locations",
                     static_cast<long>(entries), static_cast<long>(room));
    return ContactsFailed(item, items::phonebook::ContactsDoNotFit, VornStatus::ListFull);
}

HRESULT CPhonebook::WriteContacts(const CItemIdentity& item, const Row& row, IXMLDOMDocument2* document)
{
    CVornPhoneBook& service = Phonebook();
    // The reader takes the parts of the document that the writer adds for such a phone.
    service.SetContactsLevel(ContactsLevelFor(service.Capabilities()));
    if (std::vector<std::u16string> folders = ConfiguredContactFileFolders(item); !folders.empty())
        service.SetContactFileFolders(folders);
    const LONG read = service.VornLoadItemsFromStream(document, m_fileSystem, row.data.fileSystemType);
    if (read == VornStatus::XmlNotLoaded)
        return CDocumentSteps(item, kRestoreMethod).Report(DocumentError::NotRead, read);
    FireProgress(kProgressDocumentRead);
    if (read == CVornPhoneBook::kNotContactsDocument)
        return ContactsFailed(item, items::phonebook::NotContactsDocument, read);
    if (read < 0)
        return RestoreStepFailed(item, items::phonebook::StoredContactsUnusable, read);
    if (HRESULT hr = CheckCapacity(item); FAILED(hr))
        return hr;
    if (const LONG emptied = service.VornDeleteAllFromPhone(CMsgPhoneBook::kContactsMemory); emptied < 0)
        return RestoreStepFailed(item, items::phonebook::StoredContactsUnusable, emptied);

    LONG written = service.VornWritePhone();
    if (written == 0)
        written = service.VornWriteAllSpeedNumbersToPhone();
    FireProgress(kProgressWritten);
    if (service.CutTexts() > 0 && GetLog())
        GetLog()->Write(kLogLevelError, CLogRecord(FormatPiece("CPhonebook::RestoreDataItem; %d stored texts were cut "
                                                               "to the phone's limits",
                                                               service.CutTexts())));
    if (written == VornStatus::SecurityCodeAsked)
        return ContactsFailed(item, items::phonebook::SecurityCodeAsked, written);
    if (written < 0)
        return RestoreStepFailed(item, items::phonebook::ContactsNotWritten, written);
    return S_OK;
}
