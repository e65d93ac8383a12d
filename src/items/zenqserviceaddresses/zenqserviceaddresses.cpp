#include "items/zenqserviceaddresses/zenqserviceaddresses.h"

#include "comm/stream.h"
#include "framework/exchangereport.h"
#include "document/wholedocument.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "serverapi/zenqsrv.h"

namespace {

using namespace Qel::ServerApi::ZenqSrv;
namespace codes = items::zenqserviceaddresses;

constexpr char16_t kRankedVersion[] = u"1.1";
constexpr DWORD kRankedServerMajor = 3;  // the server's entry has a rank and a contact id from 3.0 on
constexpr std::size_t kMaxAddress = 21;

bool IsRanked(const CItemIdentity& item) { return item.version == CStringW(kRankedVersion); }

}  // namespace

DWORD CZenqServiceAddresses::ServerMajor()
{
    CCommIsiVersionGetReq request;
    CCommIsiVersionGetResp reply;
    ThrowIfFailed(GetDefaultStream()->SendAndWait(request, reply));
    return reply.GetIsiVersionZzz();
}

HRESULT CZenqServiceAddresses::CheckServerStatus(DWORD status, Qel::Communication::CMessageInterface& request,
                                                 Qel::Communication::CMessageInterface& response)
{
    if (status == 0)
        return S_OK;
    const HRESULT code = status == 1 ? codes::Status1 : status == 2 ? codes::Status2 : codes::OtherStatus;
    return ReportExchangeError(*this, code, request, response);
}

HRESULT CZenqServiceAddresses::BackupDataItem(const Row& row, const CItemIdentity& item, IStorage* storage,
                                              const CStringW& streamName, LONG)
{
    CScopeTracer trace("CZenqServiceAddresses::BackupDataItem", GetLog());
    const DWORD major = ServerMajor();
    const bool ranked = row.data;
    if (ranked != (major >= kRankedServerMajor))
        return ReportItemError(*this, codes::VersionMismatch);

    ServiceRecord record;
    CReadServiceInfoReq request;
    if (ranked) {
        CReadServiceInfoResp_003_000 reply;
        ThrowIfFailed(GetDefaultStream()->SendAndWait(request, reply));
        if (HRESULT hr = CheckServerStatus(reply.GetField3(), request, reply); FAILED(hr))
            return hr;
        record = {reply.GetName(), reply.GetNumber(), reply.GetRank(), reply.GetCcid()};
    } else {
        CReadServiceInfoResp_000_000 reply;
        ThrowIfFailed(GetDefaultStream()->SendAndWait(request, reply));
        if (HRESULT hr = CheckServerStatus(reply.GetField1(), request, reply); FAILED(hr))
            return hr;
        record = {reply.GetName(), reply.GetNumber()};
    }
    return WriteXmlFile(item, storage, streamName, record);
}

HRESULT CZenqServiceAddresses::RestoreDataItem(const Row& row, const CItemIdentity& item, IStorage* storage,
                                               const CStringW& streamName, LONG)
{
    CScopeTracer trace("CZenqServiceAddresses::RestoreDataItem", GetLog());
    const DWORD major = ServerMajor();
    // The whole entry is read before anything is sent.
    ServiceRecord record;
    if (HRESULT hr = ReadXmlFile(item, storage, streamName, record); FAILED(hr))
        return hr;
    const bool ranked = row.data;
    if (ranked != (major >= kRankedServerMajor))
        return ReportItemError(*this, codes::VersionMismatch);

    const auto length = static_cast<DWORD>(record.address.size());
    CWriteServiceInfoResp reply;
    if (ranked) {
        CWriteServiceInfoReq_003_000 request(record.ccId, record.rank, length, record.address, record.title);
        ThrowIfFailed(GetDefaultStream()->SendAndWait(request, reply));
        return CheckServerStatus(reply.GetField1(), request, reply);
    }
    CWriteServiceInfoReq_000_000 request(length, record.address, record.title);
    ThrowIfFailed(GetDefaultStream()->SendAndWait(request, reply));
    return CheckServerStatus(reply.GetField1(), request, reply);
}

HRESULT CZenqServiceAddresses::WriteXmlFile(const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                                            const ServiceRecord& record)
{
    CWholeDocument document(GetLog(), item, u"CZenqServiceAddresses::WriteXmlFile");
    if (HRESULT hr = document.Create(); FAILED(hr))
        return hr;
    CComPtr<IXMLDOMElement> entry;
    HRESULT hr = document.AppendElement(CStringW(u"Entry"), nullptr, &entry);
    if (SUCCEEDED(hr))
        hr = document.AppendTextElement(CStringW(u"Title"), CStringW(record.title), entry);
    if (SUCCEEDED(hr))
        hr = document.AppendTextElement(CStringW(u"Address"), CStringW(record.address), entry);
    if (SUCCEEDED(hr) && IsRanked(item))
        hr = document.AppendTextElement(CStringW(u"Rank"), CStringA(std::to_string(record.rank).c_str()), entry);
    if (SUCCEEDED(hr) && IsRanked(item))
        hr = document.AppendTextElement(CStringW(u"CcId"), CStringA(std::to_string(record.ccId).c_str()), entry);
    if (FAILED(hr))
        return hr;
    return document.Save(storage, streamName);
}

HRESULT CZenqServiceAddresses::ReadXmlFile(const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                                           ServiceRecord& record)
{
    CStoredDocument stored(item, u"CZenqServiceAddresses::ReadXmlFile");
    // The version is compared as a number; another item's document is refused.
    if (HRESULT hr = stored.LoadItemDocument(storage, streamName, GetLog(), {}, true); FAILED(hr))
        return hr;
    const std::u16string base = u"Entry/";
    const auto text = [&](const char16_t* name, std::u16string& value) {
        CStringW found;
        bool present = false;
        if (HRESULT hr = stored.SelectText(CStringW(base + name), found, present); FAILED(hr))
            return hr;
        if (!present)
            return stored.Steps().Report(DocumentError::NotRead, E_FAIL);
        value = found.view();
        return S_OK;
    };
    if (HRESULT hr = text(u"Title", record.title); FAILED(hr))
        return hr;
    if (HRESULT hr = text(u"Address", record.address); FAILED(hr))
        return hr;
    if (record.address.size() > kMaxAddress)
        return ReportItemError(*this, codes::AddressTooLong);
    if (IsRanked(item)) {
        std::u16string ccId, rank;
        if (HRESULT hr = text(u"CcId", ccId); FAILED(hr))
            return hr;
        if (HRESULT hr = text(u"Rank", rank); FAILED(hr))
            return hr;
        // Each an 8-bit field of the phone's entry: anything else is damage, not a cut value.
        LONGLONG ccIdValue = 0, rankValue = 0;
        if (!ParseStoredInteger(ccId, 0, 0xFF, ccIdValue))
            return ReportBadValue(GetLog(), item, u"Entry CcId", ccId);
        if (!ParseStoredInteger(rank, 0, 0xFF, rankValue))
            return ReportBadValue(GetLog(), item, u"Entry Rank", rank);
        record.ccId = static_cast<DWORD>(ccIdValue);
        record.rank = static_cast<DWORD>(rankValue);
    }
    return S_OK;
}
