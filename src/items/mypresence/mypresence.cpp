#include "items/mypresence/mypresence.h"

#include "document/inistream.h"
#include "document/wholedocument.h"
#include "kxapi/link.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "vorn/vorn_mypresence/vornmypresence.h"

namespace {

namespace codes = items::mypresence;


}  // namespace

HRESULT CMyPresence::BackupDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                    const CStringW& streamName, LONG)
{
    CScopeTracer trace("CMyPresence::BackupDataItem", GetLog());
    CVornMyPresence service(GetLog());
    if (HRESULT hr = AttachMessageLink(service); FAILED(hr))
        return hr;
    HRESULT result = S_OK;
    {
        CFeature feature(GetSubsystemAccess(), item.name, item.version);
        feature.SetStorage(storage);
        CINIStream stream;
        if (FAILED(feature.CreateStream(streamName, &stream)))
            return ReportItemError(*this, codes::NotCreated);
        if (const LONG status = service.VornMyPresenceBackupToXml(&stream); status < 0)
            result = ReportStatus(status, service);
        else if (!stream.Close())
            result = ReportItemError(*this, codes::NotStored);
        feature.ReleaseStorage();
    }
    // A failed backup leaves no stream behind: one without its records would restore as a
    // phone without presence.
    if (FAILED(result))
        storage->DestroyElement(streamName.GetString());
    return result;
}

HRESULT CMyPresence::RestoreDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                     const CStringW& streamName, LONG)
{
    CScopeTracer trace("CMyPresence::RestoreDataItem", GetLog());
    CVornMyPresence service(GetLog());
    if (HRESULT hr = AttachMessageLink(service); FAILED(hr))
        return hr;
    LONG status = 0;
    {
        CFeature feature(GetSubsystemAccess(), item.name, item.version);
        feature.SetStorage(storage);
        CINIStream stream;
        if (FAILED(feature.OpenStream(streamName, &stream)))
            return ReportItemError(*this, codes::NotOpened);
        status = service.VornMyPresenceRestoreFromXml(&stream);
        stream.Close();
        feature.ReleaseStorage();
    }
    // Reported once the stream and the storage are let go, so that no cleanup of theirs
    // writes its error over the service's.
    return status < 0 ? ReportStatus(status, service) : S_OK;
}

HRESULT CMyPresence::ReportStatus(LONG status, CVornMyPresence& service)
{
    const HRESULT code = status == E_POINTER                 ? codes::NullPointer
                         : status == VornStatus::OutOfMemory ? codes::OutOfMemory
                         : status == E_INVALIDARG            ? codes::InvalidArgument
                                                             : codes::ServiceFailed;
    return ReportItemError(*this, code, service.GetErrorText());
}
