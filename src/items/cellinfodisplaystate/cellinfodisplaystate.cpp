#include "items/cellinfodisplaystate/cellinfodisplaystate.h"

#include "comm/stream.h"
#include "framework/exchangereport.h"
#include "framework/linepayload.h"
#include "document/wholedocument.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "serverapi/sms.h"

namespace {

using namespace Qel::ServerApi::Sms;

constexpr char16_t kEnvelopeVersion[] = u"1.0";
constexpr char16_t kBackupMethod[] = u"CCellInfoDisplayState::BackupDataItem";
constexpr char16_t kRestoreMethod[] = u"CCellInfoDisplayState::RestoreDataItem";
constexpr char kOn[] = "On";
constexpr char kOff[] = "Off";
// What the stream of a stored element that cannot be opened fails with, passed on as it is.
constexpr HRESULT kElementNotOpened = static_cast<HRESULT>(0x840E0906);

bool IsEnvelope(const CItemIdentity& item) { return item.version == CStringW(kEnvelopeVersion); }

}  // namespace

HRESULT CCellInfoDisplayState::ReadSwitch(CStringA& word)
{
    CGsmSettingsReadReq request;
    request.SetField1(1);
    request.SetField2(0);
    CGsmSettingsReadResp reply;
    ThrowIfFailed(GetDefaultStream()->SendAndWait(request, reply));
    if (reply.GetField1() != 0)
        return ReportExchangeError(*this, items::cellinfodisplaystate::StatusNotOk, request, reply);
    if (reply.GetGsmMcnSettingCount() == 0)
        return ReportItemError(*this, items::cellinfodisplaystate::NoMcnSetting);
    word = reply.GetGsmMcnSetting(0).GetMcnReceptionOn() == 1 ? kOn : kOff;
    return S_OK;
}

HRESULT CCellInfoDisplayState::WriteSwitch(const CStringA& word)
{
    CGsmMcnSetting mcn;
    mcn.SetMcnReceptionOn(word == CStringA(kOn) ? 1 : 0);
    CGsmSettingsUpdateReq request;
    request.SetField1(1);
    request.AddGsmMcnSetting(mcn);
    CGsmSettingsUpdateResp reply;
    ThrowIfFailed(GetDefaultStream()->SendAndWait(request, reply));
    if (reply.GetField2() != 0)
        return ReportExchangeError(*this, items::cellinfodisplaystate::StatusNotOk, request, reply);
    return S_OK;
}

HRESULT CCellInfoDisplayState::BackupDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                              const CStringW& streamName, LONG)
{
    CScopeTracer trace("CCellInfoDisplayState::BackupDataItem", GetLog());
    // The phone is read first, so that a failing read leaves no stream behind.
    CStringA word;
    if (HRESULT hr = ReadSwitch(word); FAILED(hr))
        return hr;
    if (IsEnvelope(item))
        return WriteLinePayload(GetSubsystemAccess(), item, storage, streamName, kBackupMethod, word);

    CWholeDocument document(GetLog(), item, kBackupMethod);
    if (HRESULT hr = document.Create(); FAILED(hr))
        return hr;
    if (HRESULT hr = document.AppendTextElement(CStringW(u"State"), word); FAILED(hr))
        return hr;
    return document.Save(storage, streamName);
}

HRESULT CCellInfoDisplayState::RestoreDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                               const CStringW& streamName, LONG)
{
    CScopeTracer trace("CCellInfoDisplayState::RestoreDataItem", GetLog());

    CStringA word;
    if (IsEnvelope(item)) {
        if (HRESULT hr = ReadLinePayload(GetSubsystemAccess(), item, storage, streamName, word); FAILED(hr))
            return hr == kElementNotOpened ? hr : CDocumentSteps(item, kRestoreMethod).Report(DocumentError::NotLoaded, hr);
    } else {
        // Only the item's own element of its version is read: another item's document is
        // refused before the phone is written.
        CStoredDocument stored(item, kRestoreMethod);
        if (HRESULT hr = stored.LoadItemDocument(storage, streamName, GetLog()); FAILED(hr))
            return hr;
        // A document without its State gives no word: the phone keeps its switch.
        CStringW text;
        if (HRESULT hr = stored.RequireText(GetLog(), CStringW(u"State"), text); FAILED(hr))
            return hr;
        word = CStringA(text);
    }
    // A word that is neither is damage, not "Off".
    if (word != CStringA(kOn) && word != CStringA(kOff))
        return ReportDataItemsError(DocumentError::BadValue, item.name, item.version, u"State", CStringW(word).view());
    return WriteSwitch(word);
}
