#include "items/phonebook/phonebook.h"

#include <algorithm>

#include "framework/wholedocument.h"
#include "items/not_built.h"
#include "kxapi/link.h"
#include "messages/kx_productdata_dataitems_lib.h"

namespace {

constexpr CPhonebook::Row kRows[] = {
    {u"Contacts", u"Rv20_FMAN", CPhonebook::Road::Contacts, 2},
    {u"Contacts", u"Rv20_FILE2", CPhonebook::Road::Contacts, 1},
    {u"Phonebook", u"Rv20_FMAN", CPhonebook::Road::Contacts, 2},
    {u"Phonebook", u"Rv20_FILE2", CPhonebook::Road::Contacts, 1},
    {u"SimSpeedDials", u"1.0", CPhonebook::Road::SimSpeedDials, 0},
};

constexpr char16_t kClassInsert[] = u"CPhonebook";
constexpr char16_t kBackupMethod[] = u"CPhonebook::BackupDataItem";
constexpr char16_t kRestoreMethod[] = u"CPhonebook::RestoreDataItem";

}  // namespace

void CPhonebook::FinalRelease()
{
    m_simSpeedDials.reset();
    m_phonebook.reset();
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

const CPhonebook::Row* CPhonebook::ServedRow(const CItemIdentity& item)
{
    const auto row = std::ranges::find_if(kRows, [&](const Row& r) {
        return item.name.view() == r.name && item.version.view() == r.version;
    });
    if (row != std::end(kRows))
        return row;
    ReportItemError(*this, DataItemError::NameVersionNotServed, std::u16string_view(kClassInsert), item.name.view(),
                    item.version.view());
    return nullptr;
}

HRESULT CPhonebook::ContactsNotBuilt()
{
    return items::notbuilt::ReportNotBuilt("CPhonebook contacts", GetLog());
}

HRESULT CPhonebook::KvtConnection(CComPtr<IUnknown>& kvt)
{
    const CComPtr<IUnknown> link = GetConnection();
    CComPtr<IKvtConnection> connection;
    if (!link || FAILED(link->QueryInterface(IID_IKvtConnection, reinterpret_cast<void**>(&connection))) || !connection)
        return ReportItemError(*this, DataItemError::NoMessageLink);
    kvt = connection.p;
    return S_OK;
}

HRESULT CPhonebook::ServiceFailed(const CItemIdentity& item, LONG status)
{
    ReportItemError(*this, items::phonebook::ServiceFailed, item.name.view(), item.version.view(),
                    static_cast<DWORD>(status), std::string(SimSpeedDials().GetErrorText()));
    return status;
}

HRESULT CPhonebook::GetProductType(std::string& text) { return GetPhonebookProductType(Phonebook(), text); }

HRESULT CPhonebook::LoadCapabilities()
{
    return LoadPhonebookCapabilities(Phonebook(), m_capabilities, CapabilityFilePath());
}

HRESULT CPhonebook::BackupDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG)
{
    CScopeTracer trace("CPhonebook::BackupDataItem", GetLog());
    const Row* row = ServedRow(item);
    if (!row)
        return DataItemError::NameVersionNotServed;
    if (row->road == Road::Contacts)
        return ContactsNotBuilt();
    return BackupSimSpeedDials(item, storage, streamName);
}

HRESULT CPhonebook::RestoreDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG)
{
    CScopeTracer trace("CPhonebook::RestoreDataItem", GetLog());
    const Row* row = ServedRow(item);
    if (!row)
        return DataItemError::NameVersionNotServed;
    if (row->road == Road::Contacts)
        return ContactsNotBuilt();
    return RestoreSimSpeedDials(item, storage, streamName);
}

HRESULT CPhonebook::BackupSimSpeedDials(const CItemIdentity& item, IStorage* storage, const CStringW& streamName)
{
    CComPtr<IUnknown> kvt;
    if (HRESULT hr = KvtConnection(kvt); FAILED(hr))
        return hr;
    CVornSimSpeedDials& service = SimSpeedDials();
    if (const LONG attached = service.SetIKvtConnection(kvt); attached < 0)
        return ServiceFailed(item, attached);

    const CDocumentSteps steps(item, kBackupMethod);
    CComPtr<IXMLDOMDocument2> document;
    if (HRESULT hr = CreateDomDocument(document); FAILED(hr) || !document)
        return steps.Report(DocumentError::NotCreated, FAILED(hr) ? hr : E_POINTER);
    const CComPtr<IStream> stream = CreateDocumentStream(storage, streamName);
    if (const LONG result = service.VornSimSpeedDialsBackupToXml(document); result == VornStatus::XmlWriteException)
        return steps.Report(DocumentError::NotWritten, result);
    else if (result < 0)
        return ServiceFailed(item, result);
    return steps.Check(DocumentError::NotSaved, document->save(CComVariant(static_cast<IUnknown*>(stream))));
}

HRESULT CPhonebook::RestoreSimSpeedDials(const CItemIdentity& item, IStorage* storage, const CStringW& streamName)
{
    CComPtr<IUnknown> kvt;
    if (HRESULT hr = KvtConnection(kvt); FAILED(hr))
        return hr;
    CVornSimSpeedDials& service = SimSpeedDials();
    service.SetIKvtConnection(kvt);  // a link that cannot be attached fails the first exchange

    CStoredDocument document(item, kRestoreMethod);
    if (HRESULT hr = document.Load(storage, streamName); FAILED(hr))
        return hr;
    if (const LONG result = service.VornSimSpeedDialsRestoreFromXml(document.Document()); result < 0)
        return ServiceFailed(item, result);
    return S_OK;
}
