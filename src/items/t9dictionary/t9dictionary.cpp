#include "items/t9dictionary/t9dictionary.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "base/hextext.h"
#include "framework/exchangeerror.h"
#include "document/wholedocument.h"
#include "platform/format.h"
#include "serverapi/perm.h"

namespace Perm = Qel::ServerApi::Perm;

namespace {

constexpr char16_t kName[] = u"T9Dictionary";
constexpr char kSection[] = "Perm_Block";
constexpr char kDataKey[] = "Data";
constexpr char kLengthKey[] = "Data_Length";

constexpr WORD kGroup = 0x5B;
constexpr WORD kIndex = 0;
constexpr DWORD kChunk = 700;
constexpr BYTE kStatusOk = 0;

// The progress: 20 before the first chunk, then one step per chunk, and one more at the end.
constexpr LONG kProgressStart = 20;
constexpr LONG kProgressSpan = 60;
LONG ProgressStep(DWORD size) { return kProgressSpan / static_cast<LONG>(size / kChunk + 1); }

// "68,69,0,ff": lower-case hex without leading zeros, no comma after the last byte.
CStringA DataText(const std::vector<BYTE>& bytes)
{
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            text += ',';
        hextext::AppendLower(text, bytes[i]);
    }
    return CStringA(text);
}

// One stored value: hex digits with an optional 0x prefix, in either case, at most ff.
std::optional<BYTE> ParseByte(std::string_view item)
{
    if (item.size() > 2 && item[0] == '0' && (item[1] == 'x' || item[1] == 'X'))
        item.remove_prefix(2);
    if (item.empty() || item.size() > 2 || !std::all_of(item.begin(), item.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    unsigned value = 0;
    for (const char c : item)
        value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    return static_cast<BYTE>(value);
}

}  // namespace

template <class Request, class Response>
void CT9Dictionary::Exchange(Request& request, Response& response)
{
    ThrowIfFailed(GetDefaultStream()->SendAndWait(request, response));
    if (response.GetField1() != kStatusOk)
        ThrowExchangeError(items::t9dictionary::ServerStatus, request, response);
}

template <class Request, class Response>
DWORD CT9Dictionary::QuerySize(Request& request)
{
    Response response;
    Exchange(request, response);
    if (response.GetSbPmSizeCount() == 0)
        ThrowExchangeError(items::t9dictionary::NoSizeBlock, request, response);
    return response.GetSbPmSize(0).GetSize();
}

std::vector<BYTE> CT9Dictionary::ReadChunk(DWORD offset, DWORD length)
{
    Perm::CPmRecordReadReq request(kGroup, kIndex, offset, length);
    Perm::CPmRecordReadResp response;
    Exchange(request, response);
    // The record block pads its bytes to a multiple of 4; only the bytes asked for are the
    // record's, so a reply must carry exactly those.
    if (response.GetSbPmDataCount() == 0 || response.GetSbPmData(0).GetDataCount() != length)
        ThrowExchangeError(items::t9dictionary::NoSizeBlock, request, response);
    const Perm::CSbPmData& data = response.GetSbPmData(0);
    std::vector<BYTE> bytes(length);
    for (DWORD i = 0; i < length; ++i)
        bytes[i] = static_cast<BYTE>(data.GetData(i));
    return bytes;
}

HRESULT CT9Dictionary::BackupDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                      const CStringW& streamName, LONG)
{
    CScopeTracer trace("CT9Dictionary::BackupDataItem", GetLog());
    m_progress = {CStringA(kName), 1};

    HRESULT result = S_OK;
    {
        CFeature feature(GetSubsystemAccess(), item.name, item.version);
        feature.SetStorage(storage);
        CINIStream stream;
        if (HRESULT hr = feature.CreateStream(streamName, &stream); FAILED(hr))
            return hr;
        result = BackupRecord(stream);
        if (result == S_OK && !stream.Close())
            result = ReportItemError(*this, items::t9dictionary::NotStored);
        feature.ReleaseStorage();
    }
    // An aborted backup leaves no stream behind that could pass for a whole one.
    if (result == S_FALSE)
        storage->DestroyElement(streamName.GetString());
    return result;
}

HRESULT CT9Dictionary::BackupRecord(CINIStream& stream)
{
    Perm::CPmUsageQueryReq usageRequest(kGroup);
    if (QuerySize<Perm::CPmUsageQueryReq, Perm::CPmUsageQueryResp>(usageRequest) == 0)
        return stream.SetIntValue(kSection, kLengthKey, 0);

    Perm::CPmRecordSizeQueryReq sizeRequest(kGroup, kIndex);
    const DWORD size = QuerySize<Perm::CPmRecordSizeQueryReq, Perm::CPmRecordSizeQueryResp>(sizeRequest);
    m_progress.Report(*this, kProgressStart);
    const LONG step = ProgressStep(size);
    LONG progress = kProgressStart + step;
    std::vector<BYTE> record;
    record.reserve(size);
    while (record.size() < size) {
        if (!CanContinue(*this))
            return S_FALSE;
        const DWORD offset = static_cast<DWORD>(record.size());
        const std::vector<BYTE> chunk = ReadChunk(offset, std::min(size - offset, kChunk));
        record.insert(record.end(), chunk.begin(), chunk.end());
        m_progress.Report(*this, progress);
        progress += step;
    }
    if (FAILED(stream.SetValue(kSection, kDataKey, DataText(record))) ||
        FAILED(stream.SetIntValue(kSection, kLengthKey, static_cast<int>(size))))
        return ReportItemError(*this, items::t9dictionary::NotStored);
    m_progress.Report(*this, progress);
    return S_OK;
}

HRESULT CT9Dictionary::RestoreDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage,
                                       const CStringW& streamName, LONG)
{
    CScopeTracer trace("CT9Dictionary::RestoreDataItem", GetLog());
    m_progress = {CStringA(kName), 1};

    CFeature feature(GetSubsystemAccess(), item.name, item.version);
    feature.SetStorage(storage);
    CINIStream stream;
    if (HRESULT hr = feature.OpenStream(streamName, &stream); FAILED(hr))
        return hr;
    const HRESULT result = RestoreRecord(stream);
    if (SUCCEEDED(result))
        stream.Close();
    feature.ReleaseStorage();
    return result;
}

HRESULT CT9Dictionary::RestoreRecord(CINIStream& stream)
{
    Perm::CPmReservationQueryReq reservationRequest(kGroup);
    const DWORD reserved = QuerySize<Perm::CPmReservationQueryReq, Perm::CPmReservationQueryResp>(reservationRequest);

    const int length = stream.GetIntValue(kSection, kLengthKey, -1);
    if (length < 0)
        return ReportItemError(*this, items::t9dictionary::NoData);
    if (length == 0)
        return S_OK;
    if (static_cast<DWORD>(length) > reserved)
        return ReportItemError(*this, items::t9dictionary::AboveReservation);
    CStringA text;
    if (stream.GetValue(kSection, kDataKey, &text) == 0)
        return ReportItemError(*this, items::t9dictionary::NoData);

    // Every value is checked before the phone is touched. Values beyond "Data_Length" (the
    // block padding that earlier backups stored) are not written, and the record keeps its size.
    std::vector<BYTE> record(static_cast<std::size_t>(length), 0);
    std::size_t values = 0;
    std::string_view rest = text.view();
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view value = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const std::optional<BYTE> byte = ParseByte(value);
        if (!byte)
            return ReportItemError(*this, items::t9dictionary::BadValue, CStringA(std::string(value)));
        if (values < record.size())
            record[values] = *byte;
        ++values;
    }
    // The positions the text does not reach stay 0, as the stored form says; the log tells.
    if (values < record.size())
        WriteText(GetLog(), kLogLevelWarning,
                  platform::format("CT9Dictionary: %zu stored values, fewer than Data_Length %d: the rest are written as 0", values,
                                   length)
                      .c_str());
    if (values > record.size())
        WriteText(GetLog(), kLogLevelWarning,
                  platform::format("CT9Dictionary: %zu stored values beyond Data_Length %d are not written", values - record.size(), length).c_str());

    Perm::CPmRecordReallocateReq reallocate(kGroup, kIndex, static_cast<DWORD>(length));
    Perm::CPmRecordReallocateResp reallocated;
    Exchange(reallocate, reallocated);

    m_progress.Report(*this, kProgressStart);
    const LONG step = ProgressStep(static_cast<DWORD>(length));
    LONG progress = kProgressStart + step;
    for (std::size_t sent = 0; sent < record.size();) {
        const std::size_t count = std::min<std::size_t>(record.size() - sent, kChunk);
        Perm::CPmPreallocatedAppendReq append(kGroup, kIndex);
        for (std::size_t i = sent; i < sent + count; ++i)
            append.AddData(record[i]);
        Perm::CPmPreallocatedAppendResp appended;
        ThrowIfFailed(GetDefaultStream()->SendAndWait(append, appended));
        if (appended.GetField1() != kStatusOk) {
            // The write is closed before the failure is told; the inserts are the commit's.
            Perm::CPmPreallocatedCommitReq commit(kGroup, kIndex);
            Perm::CPmPreallocatedCommitResp committed;
            ThrowIfFailed(GetDefaultStream()->SendAndWait(commit, committed));
            ThrowExchangeError(items::t9dictionary::ServerStatus, commit, committed);
        }
        sent += count;
        m_progress.Report(*this, progress);
        progress += step;
    }
    Perm::CPmPreallocatedCommitReq commit(kGroup, kIndex);
    Perm::CPmPreallocatedCommitResp committed;
    Exchange(commit, committed);
    m_progress.Report(*this, progress);
    return S_OK;
}
