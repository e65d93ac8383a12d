#include "items/autosms/autosms.h"

#include "comm/stream.h"
#include "framework/exchangereport.h"
#include "document/wholedocument.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "platform/codepage.h"
#include "serverapi/mon.h"

namespace {

using Qel::ServerApi::Mon::CVantorAutosmsCtrlReq;
using Qel::ServerApi::Mon::CVantorAutosmsCtrlResp;

constexpr DWORD kOn = 0;
constexpr DWORD kOff = 1;
// A switch text of neither word: the code the registry's null out-pointer has too.
constexpr HRESULT kSwitchNeitherOnNorOff = DataItemError::NullOutPointer;

// The text lowered through the thread's ANSI code page, as the item compares it.
std::string Lowered(const CStringW& text)
{
    std::string narrow = platform::to_narrow(text.view(), CP_THREAD_ACP);
    for (char& c : narrow)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return narrow;
}

}  // namespace

HRESULT CAutoSMS::BackupDataItem(const CItemIdentity&, IStorage*, const CStringW&, LONG)
{
    CScopeTracer trace("CAutoSMS::BackupDataItem", GetLog());
    return S_OK;
}

HRESULT CAutoSMS::RestoreDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                  const CStringW& streamName, LONG)
{
    CScopeTracer trace("CAutoSMS::RestoreDataItem", GetLog());

    CStoredDocument stored(item, u"CAutoSMS::RestoreDataItem");
    if (HRESULT hr = stored.LoadItemDocument(storage, streamName, GetLog()); FAILED(hr))
        return hr;
    CStringW text;
    if (HRESULT hr = stored.RequireText(GetLog(), CStringW(u"Switch"), text); FAILED(hr))
        return hr;  // nothing is sent

    CVantorAutosmsCtrlReq request;
    CVantorAutosmsCtrlResp reply;
    const std::string word = Lowered(text);
    if (word != "on" && word != "off")
        return ReportExchangeError(*this, kSwitchNeitherOnNorOff, request, reply);
    request.SetField1(word == "on" ? kOn : kOff);
    ThrowIfFailed(GetDefaultStream()->SendAndWait(request, reply));
    if (reply.GetField1() != 0)
        return ReportExchangeError(*this, items::autosms::StatusNotOk, request, reply);
    return S_OK;
}
