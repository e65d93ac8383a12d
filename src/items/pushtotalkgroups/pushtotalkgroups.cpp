#include "items/pushtotalkgroups/pushtotalkgroups.h"

#include <string>

#include "document/wholedocument.h"
#include "kxapi/link.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "vorn/vorn_phonebook/vornphonebook.h"

namespace {

namespace codes = items::pushtotalkgroups;

constexpr char16_t kBackupMethod[] = u"CPushToTalkGroups::BackupDataItem";
constexpr char16_t kRestoreMethod[] = u"CPushToTalkGroups::RestoreDataItem";

}  // namespace

HRESULT CPushToTalkGroups::ConnectService(CVornPhoneBook& service)
{
    CComPtr<IKvtConnection> kvt;
    if (HRESULT hr = MessageLink(kvt); FAILED(hr))
        return hr;
    if (HRESULT hr = AttachLink(service, kvt); FAILED(hr))
        return hr;
    const LONG attached = service.SetConnection(kvt);
    return LinkRefused(attached) ? RefusedLink(attached) : S_OK;
}

HRESULT CPushToTalkGroups::BackupDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                          const CStringW& streamName, LONG)
{
    CScopeTracer trace("CPushToTalkGroups::BackupDataItem", GetLog());
    CVornPhoneBook service(GetLog());
    if (HRESULT hr = ConnectService(service); FAILED(hr))
        return hr;
    LONG status = 0;
    {
        const CComPtr<IStream> stream = CreateDocumentStream(storage, streamName);
        status = service.VornSaveAllpoCDatafromPhone(stream, item.name.GetString(), item.version.GetString());
    }
    if (status == 0)
        return S_OK;
    // A failed backup leaves no stream that would look like a phone without groups.
    storage->DestroyElement(streamName.GetString());
    return ReportStatus(item, kBackupMethod, status, service);
}

HRESULT CPushToTalkGroups::RestoreDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                           const CStringW& streamName, LONG)
{
    CScopeTracer trace("CPushToTalkGroups::RestoreDataItem", GetLog());
    CVornPhoneBook service(GetLog());
    if (HRESULT hr = ConnectService(service); FAILED(hr))
        return hr;
    const CComPtr<IStream> stream = OpenDocumentStream(storage, streamName);
    const LONG status = service.VornSaveAllpoCDatatoPhone(stream, item.name.GetString(), item.version.GetString());
    return status == 0 ? S_OK : ReportStatus(item, kRestoreMethod, status, service);
}

HRESULT CPushToTalkGroups::ReportStatus(const CItemIdentity& item, const char16_t* method, LONG status,
                                        CVornPhoneBook& service)
{
    const CDocumentSteps steps(item, method);
    const std::string text = service.GetErrorText();
    switch (status) {
    case VornStatus::TravFailed:
    case TravStatus::NoMessage:
        return ReportItemError(*this, codes::ExchangeFailed, text);
    case VornStatus::XmlDocumentNotCreated:
        return steps.Report(DocumentError::NotCreated, status);
    case VornStatus::LabelNotFound:  // the document cannot be saved into the stream
        return steps.Report(DocumentError::NotSaved, status);
    case VornStatus::XmlWriteException:
        return steps.Report(DocumentError::NotWritten, status);
    case E_FAIL:  // the stream holds no XML document
        return steps.Report(DocumentError::NotLoaded, status);
    case VornStatus::XmlNotLoaded:
        return steps.Report(DocumentError::NotRead, status);
    case VornStatus::XmlNotRead:
        return ReportItemError(*this, codes::DocumentRefused, text);
    default:
        return ReportItemError(*this, codes::ServiceFailed, text);
    }
}
