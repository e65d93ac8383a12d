#include "items/rv10settings/rv10settings.h"

#include <algorithm>
#include <functional>
#include <numeric>

#include "comm/stream.h"
#include "framework/exchangereport.h"
#include "document/wholedocument.h"

namespace {

using namespace Qel::ServerApi::Settings;
namespace codes = items::rv10settings;

constexpr LONG kLogProgress = 4;
constexpr DWORD kLastFragment = 3;
constexpr DWORD kMoreFragments = 2;
constexpr BYTE kStatusOk = 1;
constexpr BYTE kStatusAccepted = 6;
constexpr unsigned kMaxFailedWaits = 6;
// A get whose replies do not end by then is refused: the phone would otherwise keep the
// backup waiting without end.
constexpr unsigned kMaxGetReplies = 4096;


unsigned Align4(unsigned size) { return (size + 3) & ~3u; }

std::vector<WORD> PathOf(const CSmallData_002_000& block)
{
    std::vector<WORD> path;
    for (DWORD i = 0; i < block.GetIdCount(); ++i)
        path.push_back(static_cast<WORD>(block.GetId(i)));
    return path;
}

std::vector<WORD> PathOf(const CLargeData_002_000& block)
{
    std::vector<WORD> path;
    for (DWORD i = 0; i < block.GetField5Count(); ++i)
        path.push_back(static_cast<WORD>(block.GetField5(i)));
    return path;
}

// A whole value put together from its fragments, in order: each fragment must continue the
// value at its offset under the same id path, or the value is dropped.
class CSmallData_002_000Ex {
public:
    void StartFrom(const CLargeData_002_000& block)
    {
        m_block = CSmallData_002_000();
        m_block.SetValueType(block.GetValueType());
        for (DWORD i = 0; i < block.GetField5Count(); ++i)
            m_block.AddId(block.GetField5(i));
    }
    void AppendValues(const CLargeData_002_000& block)
    {
        for (DWORD i = 0; i < block.GetField6Count(); ++i)
            m_block.AddValue(block.GetField6(i));
    }
    DWORD Size() const { return m_block.GetValueCount(); }
    const CSmallData_002_000& Block() const { return m_block; }

private:
    CSmallData_002_000 m_block;
};

void Reassemble(CGetRespEx& collected, IDLogInterface* log)
{
    std::map<std::vector<WORD>, CSmallData_002_000Ex> pending;
    for (const CLargeData_002_000& fragment : collected.large) {
        const std::vector<WORD> path = PathOf(fragment);
        auto value = pending.find(path);
        if (fragment.GetField3() == 0) {
            value = pending.insert_or_assign(path, CSmallData_002_000Ex()).first;
            value->second.StartFrom(fragment);
        } else if (value == pending.end() || value->second.Size() != fragment.GetField3()) {
            log->Write(kLogLevelDump, CLogRecord("WARNING: a fragment out of its place is dropped with its value"));
            if (value != pending.end())
                pending.erase(value);
            continue;
        }
        value->second.AppendValues(fragment);
        if (fragment.GetField4() == kLastFragment) {
            collected.small.push_back(value->second.Block());
            pending.erase(value);
        }
    }
}

}  // namespace

void CGetRespEx::Append(const CGetResp& other)
{
    for (DWORD i = 0; i < other.GetLargeData_002_000Count(); ++i)
        large.push_back(other.GetLargeData_002_000(i));
    for (DWORD i = 0; i < other.GetSmallData_002_000Count(); ++i)
        small.push_back(other.GetSmallData_002_000(i));
    field1 = other.GetField1();
}

bool CGetRespEx::operator()(std::size_t i, std::size_t j) const
{
    const std::vector<WORD> a = PathOf(small[i]);
    const std::vector<WORD> b = PathOf(small[j]);
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

CRv10Settings::CRv10Settings()
    : m_types{{0x00, "No value"}, {0x10, "Integer16"}, {0x11, "Integer32"},
              {0x20, "Unicode"},  {0x21, "ASCII"},     {0x22, "Binary"}}
{
}

unsigned CRv10Settings::GetBlockSize(const CSmallData& block)
{
    return Align4(block.GetIdCount() * 2) + Align4(block.GetValueCount()) + 8;
}

std::string CRv10Settings::FormatSettingId(const CSmallData& setting)
{
    std::string text;
    for (const WORD id : PathOf(setting))
        text += "." + std::to_string(id);
    return text;
}

bool CRv10Settings::CollectSettings(const CItemIdentity& item, CGetRespEx& collected)
{
    CGetReq request;
    CSmallData all;
    all.SetValueType(0);
    all.AddId(0);
    request.AddSmallData_002_000(all);
    Qel::Communication::CStream* stream = GetDefaultStream();
    CGetResp first;
    ThrowIfFailed(stream->SendAndWait(request, first));
    collected.Append(first);

    unsigned failedWaits = 0;
    unsigned replies = 1;
    while (collected.field1 == 0) {
        if (IsAborted())
            return false;
        if (replies == kMaxGetReplies)
            ThrowIfFailed(ReportItemError(*this, codes::TooManyReplies, kMaxGetReplies));
        CGetResp next;
        if (stream->Wait(next) >= 0) {
            collected.Append(next);
            ++replies;
        } else if (++failedWaits == kMaxFailedWaits) {
            ThrowIfFailed(ReportItemError(*this, DataItemError::BadArguments, item.name, item.version,
                                          "Error when waiting for the last backup response"));
        }
    }
    return true;
}

HRESULT CRv10Settings::BackupDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                      const CStringW& streamName, LONG)
{
    CScopeTracer trace("CRv10Settings::BackupDataItem", GetLog());

    CGetRespEx collected;
    if (!CollectSettings(item, collected))  // aborted between replies: nothing is written
        return S_FALSE;

    // The description is read before the stream is made, so that a damaged MIB file leaves
    // no stream behind. Without a MIB file every record says it has no description.
    FillMIBNodes();
    CFeature feature(GetSubsystemAccess(), item.name, item.version);
    feature.SetStorage(storage);
    CStreamEx stream;
    ThrowIfFailed(feature.CreateStream(streamName, &stream));
    WriteHeader(stream);

    Reassemble(collected, GetLog());
    std::vector<std::size_t> order(collected.small.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), std::cref(collected));
    for (const std::size_t i : order)
        WriteSetting(stream, collected.small[i]);

    ThrowIfFailed(stream.Close() ? S_OK : STG_E_WRITEFAULT);
    feature.ReleaseStorage();
    return S_OK;
}

HRESULT CRv10Settings::RestoreDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                       const CStringW& streamName, LONG)
{
    CScopeTracer trace("CRv10Settings::RestoreDataItem", GetLog());

    CFeature feature(GetSubsystemAccess(), item.name, item.version);
    feature.SetStorage(storage);
    CStreamEx stream;
    ThrowIfFailed(feature.OpenStream(streamName, &stream));
    GetLog()->Write(kLogProgress, CLogRecord(platform::to_narrow(streamName.view()) + "stream opened."));

    // The whole text is read and checked before the phone is sent anything, so that a damaged
    // text leaves the phone as it was.
    std::vector<CSmallData> records;
    unsigned line = 0;
    for (;;) {
        CSmallData record;
        bool found = false;
        ThrowIfFailed(ReadSetting(stream, record, found, line));
        if (!found)
            break;
        records.push_back(std::move(record));
    }

    Qel::Communication::CStream* phone = GetDefaultStream();
    CPayloadSizeReq sizeRequest;
    CPayloadSizeResp sizeResponse;
    if (HRESULT hr = phone->SendAndWait(sizeRequest, sizeResponse); FAILED(hr)) {
        GetLog()->Write(kLogLevelError, CLogRecord("Error: Unable to get Payload Size from phone |Error:").AppendLong(hr));
        ThrowIfFailed(hr);
    }
    const WORD payload = static_cast<WORD>(sizeResponse.GetPayloadSize() & ~3u);
    GetLog()->Write(kLogProgress, CLogRecord("Payload size = " + std::to_string(payload)));

    // A value that must travel in fragments needs room for at least one value byte beside its
    // ids and the fragment's header; without it the fragments could never carry the value.
    for (const CSmallData& record : records) {
        if (GetBlockSize(record) > payload && payload <= Align4(record.GetIdCount() * 2) + 12)
            ThrowIfFailed(ReportItemError(*this, codes::NoFragmentRoom, FormatSettingId(record), record.GetIdCount(),
                                          static_cast<DWORD>(payload)));
    }

    CSetReqEx request;
    unsigned used = 0;
    for (const CSmallData& record : records) {
        const unsigned size = GetBlockSize(record);
        used += size;
        if (used <= payload) {
            request.request.AddSmallData_002_000(record);
            continue;
        }
        if (request.request.GetSmallData_002_000Count() > 0)
            SendSetRequest(request, phone);
        if (size <= payload) {
            used = size;
            request.request.AddSmallData_002_000(record);
        } else {
            SendFragments(record, payload, request, phone);
            used = 0;
        }
    }
    request.request.SetField1(1);
    SendSetRequest(request, phone);
    return S_OK;
}

void CRv10Settings::SendFragments(const CSmallData& record, WORD payload, CSetReqEx& request,
                                  Qel::Communication::CStream* stream)
{
    const DWORD room = payload - Align4(record.GetIdCount() * 2) - 12;  // checked above to be positive
    const DWORD size = record.GetValueCount();
    for (DWORD offset = 0; offset < size;) {
        CLargeData_002_000 fragment;
        for (DWORD i = 0; i < record.GetIdCount(); ++i)
            fragment.AddField5(record.GetId(i));
        fragment.SetValueType(record.GetValueType());
        fragment.SetField3(offset);
        const DWORD end = std::min(size, offset + room);
        fragment.SetField4(end == size ? kLastFragment : kMoreFragments);
        for (; offset < end; ++offset)
            fragment.AddField6(record.GetValue(offset));
        request.request.AddLargeData_002_000(fragment);
        SendSetRequest(request, stream);
    }
}

void CRv10Settings::SendSetRequest(CSetReqEx& request, Qel::Communication::CStream* stream)
{
    CSetResp response;
    if (HRESULT hr = stream->SendAndWait(request.request, response); FAILED(hr)) {
        GetLog()->Write(kLogLevelError, CLogRecord("Error occur when sending SETTINGS_SET_REQ |CHrException thrown"));
        ThrowIfFailed(hr);
    }
    for (DWORD i = 0; i < response.GetSmallData_002_000Count(); ++i) {
        const CSmallData& block = response.GetSmallData_002_000(i);
        const DWORD status = block.GetField1();
        if (status == kStatusOk)
            continue;
        const CExchangeTexts texts = DescribeExchange(request.request, response);
        const std::string path = FormatSettingId(block);
        GetLog()->Write(kLogLevelError, CLogRecord(texts.server + " returned status '" + std::to_string(status) +
                                                   "' for setting " + path));
        if (status != kStatusAccepted)
            ThrowIfFailed(ReportItemError(*this, codes::SettingRefused, status, path, texts.server, texts.request,
                                          texts.response));
    }
    request.Reset();
}
