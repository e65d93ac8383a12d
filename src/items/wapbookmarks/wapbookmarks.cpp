#include "items/wapbookmarks/wapbookmarks.h"

#include "document/stream.h"
#include "document/wholedocument.h"
#include "kxapi/link.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "platform/errorinfo.h"
#include "trav/travstatus.h"
#include "wap/vornwapset.h"

namespace {

// The name of the WAP connection server in the phone's name service: its resource.
constexpr DWORD kWapConnectionServer = 0x3F;

}  // namespace

HRESULT CWapBookmarks::Prepare(const CItemIdentity& item, CVornWapset& engine)
{
    bool present = false;
    if (FAILED(IsPhoneServerPresent(kWapConnectionServer, present)) || !present)
        return ReportItemError(*this, DataItemError::ServerMissing, CStringW(engine.GetErrorText()).view(),
                               item.version.view(), item.name.view());
    return AttachMessageLink(engine);
}

HRESULT CWapBookmarks::BackupDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                      const CStringW& streamName, LONG)
{
    CScopeTracer trace("CWapBookmarks::BackupDataItem", GetLog());
    CStreamEx stream;
    CVornWapset engine(GetLog());
    if (HRESULT hr = Prepare(item, engine); FAILED(hr))
        return hr;
    stream.SetNameAndVersion(item.name, item.version);
    stream.Create(streamName, storage);
    const LONG result = engine.VornSaveToStream(&stream, CVornWapset::kBookmarksKindCode);
    if (result != 0)
        return ReportItemError(*this, result == VornStatus::General ? items::wapbookmarks::PhoneReadFailed
                                                                    : DataItemError::PhoneServiceFailed,
                               CStringW(engine.GetErrorText()).view());
    // A text that could not be stored is no backup.
    if (!stream.Close())
        return ReportItemError(*this, items::wapbookmarks::TextNotStored);
    return S_OK;
}

HRESULT CWapBookmarks::RestoreDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                       const CStringW& streamName, LONG)
{
    CScopeTracer trace("CWapBookmarks::RestoreDataItem", GetLog());
    CStreamEx stream;
    CVornWapset engine(GetLog());
    if (HRESULT hr = Prepare(item, engine); FAILED(hr))
        return hr;
    stream.SetNameAndVersion(item.name, item.version);
    // A missing stream, or one without this item's element of its version (another item's),
    // has no text: refused with the stream's reason before the phone is asked anything.
    SetErrorInfo(0, nullptr);  // the reason read below is the opening's own
    if (const HRESULT opened = stream.Open(streamName, storage); FAILED(opened))
        return ReportItemError(*this, items::wapbookmarks::TextNotRead, DescriptionOf(opened));
    if (engine.VornBookmarkLoadFromFile(&stream) != 0)
        return ReportItemError(*this, items::wapbookmarks::TextNotRead, CStringW(engine.GetErrorText()).view());
    if (engine.VornBookmarkWriteToPhone() != 0)
        return ReportItemError(*this, DataItemError::PhoneServiceFailed, CStringW(engine.GetErrorText()).view());
    return S_OK;
}
