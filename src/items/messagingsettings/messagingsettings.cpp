#include "items/messagingsettings/messagingsettings.h"

#include "document/wholedocument.h"
#include "kxapi/link.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "vorn/vorn_messagingsettings/vornmessaging.h"

namespace {

namespace codes = items::messagingsettings;

}  // namespace

HRESULT CMessagingSettings::BackupDataItem(const Row& row, const CItemIdentity&, IStorage* storage,
                                           const CStringW& streamName, LONG)
{
    CScopeTracer trace("CMessagingSettings::BackupDataItem", GetLog());
    return Run(Direction::Backup, row, storage, streamName);
}

HRESULT CMessagingSettings::RestoreDataItem(const Row& row, const CItemIdentity&, IStorage* storage,
                                            const CStringW& streamName, LONG)
{
    CScopeTracer trace("CMessagingSettings::RestoreDataItem", GetLog());
    return Run(Direction::Restore, row, storage, streamName);
}

HRESULT CMessagingSettings::Run(Direction direction, const Row& row, IStorage* storage, const CStringW& streamName)
{
    CVornMessaging service(GetLog());
    // The service speaks on the default stream; its message base takes the link all the same.
    if (HRESULT hr = AttachMessageLink(service); FAILED(hr))
        return hr;

    const bool shortcuts = row.data;
    Qel::Communication::CStream* phone = GetDefaultStream();
    LONG status = 0;
    if (direction == Direction::Backup) {
        const CComPtr<IStream> stream = CreateDocumentStream(storage, streamName);
        status = shortcuts ? service.SavePreprogrammedDestinationAddresses(stream, phone)
                           : service.SavePreprogrammedDestinationAddressesForMMSPostcards(stream, phone);
    } else {
        const CComPtr<IStream> stream = OpenDocumentStream(storage, streamName);
        status = shortcuts ? service.RestorePreprogrammedDestinationAddresses(stream, phone)
                           : service.RestorePreprogrammedDestinationAddressesForMMSPostcards(stream, phone);
    }
    return status >= 0 ? S_OK : ReportStatus(direction, status, service);
}

HRESULT CMessagingSettings::ReportStatus(Direction direction, LONG status, CVornMessaging& service)
{
    HRESULT code = status;
    switch (status) {
    case E_POINTER: code = codes::NoStream; break;
    case VornStatus::TravFailed: code = codes::ExchangeFailed; break;
    case VornStatus::General: code = codes::PhoneFailed; break;
    case VornStatus::FileError: code = codes::DocumentUnreadable; break;
    case VornStatus::NotFound:
        if (direction == Direction::Restore)
            code = codes::DocumentRefused;
        break;
    default: break;
    }
    return ReportItemError(*this, code, service.GetErrorText());
}
