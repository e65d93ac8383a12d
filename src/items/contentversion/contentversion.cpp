#include "items/contentversion/contentversion.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "comm/stream.h"
#include "framework/exchangereport.h"
#include "document/wholedocument.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "serverapi/info.h"

namespace items::contentversion {

namespace {

using Qel::ServerApi::Info::CVersionReadReq_004_003;
using Qel::ServerApi::Info::CVersionReadResp;

constexpr char16_t kMultipleContents[] = u"MultipleContents";

// Offsets of the codes from the row's error block.
constexpr HRESULT kStatus2 = 0;
constexpr HRESULT kStatus3 = 1;
constexpr HRESULT kStatus1 = 2;
constexpr HRESULT kOtherStatus = 3;
constexpr HRESULT kRestore = 4;
constexpr HRESULT kUnknownCode = 5;

constexpr ContentSlot kLocations[] = {{1, u"UDA_APE"}, {2, u"HDD_APE"}, {4, u"MC_APE"}};
constexpr ContentSlot kVariantImages[] = {
    {1, u"INFO_APE_ROFS_VARIANT1"}, {2, u"INFO_APE_ROFS_VARIANT2"}, {3, u"INFO_APE_ROFS_VARIANT3"},
    {4, u"INFO_APE_ROFS_VARIANT4"}, {5, u"INFO_APE_ROFS_VARIANT5"}, {6, u"INFO_APE_ROFS_VARIANT6"},
};

// The item's own error report: with error information, logged through the item's log.
struct ItemLog {
    IDLogInterface* log;
    IDLogInterface* GetLog() const { return log; }
};

std::u16string Method(const ContentVersionRow& row, const char16_t* operation)
{
    return std::u16string(row.className) + u"::" + operation;
}

// One version read of `mask`; a status other than 0 is reported and answered.
HRESULT ReadVersions(const ContentVersionRow& row, const ContentVersionContext& context, DWORD mask,
                     CVersionReadReq_004_003& request, CVersionReadResp& response)
{
    request.SetField1(0);
    request.SetField2(mask);
    ThrowIfFailed(context.stream().SendAndWait(request, response));
    const DWORD status = response.GetField1();
    if (status == 0)
        return S_OK;
    const CExchangeTexts texts = DescribeExchange(request, response);
    ItemLog item{context.log};
    switch (status) {
    case 2: return ReportItemError(item, row.errorBase + kStatus2, texts.server, texts.request, texts.response);
    case 3: return ReportItemError(item, row.errorBase + kStatus3, texts.server, texts.request, texts.response);
    case 1: return ReportItemError(item, row.errorBase + kStatus1, texts.server, texts.request, texts.response);
    default: return ReportItemError(item, row.errorBase + kOtherStatus, status, texts.server, texts.request, texts.response);
    }
}

HRESULT ReadSingleContent(const ContentVersionRow& row, const ContentVersionContext& context, const CItemIdentity& item,
                          IStorage* storage, const CStringW& streamName)
{
    CVersionReadReq_004_003 request;
    CVersionReadResp response;
    if (HRESULT hr = ReadVersions(row, context, row.singleMask, request, response); FAILED(hr))
        return hr;
    const std::u16string text = row.singleText(response);

    CWholeDocument document(context.log, item, Method(row, u"ReadSingleContent"));
    if (HRESULT hr = document.Create(); FAILED(hr))
        return hr;
    if (HRESULT hr = document.AppendTextElement(CStringW(u"VersionString"), CStringW(text)); FAILED(hr))
        return hr;
    return document.Save(storage, streamName);
}

HRESULT ReadMultipleContents(const ContentVersionRow& row, const ContentVersionContext& context, const CItemIdentity& item,
                             IStorage* storage, const CStringW& streamName)
{
    CVersionReadReq_004_003 request;
    CVersionReadResp response;
    if (HRESULT hr = ReadVersions(row, context, row.multipleMask, request, response); FAILED(hr))
        return hr;
    CWholeDocument document(context.log, item, Method(row, u"ReadMultipleContents"));
    if (HRESULT hr = document.Create(); FAILED(hr))
        return hr;

    // A later sub-block of a code takes its slot over; a code outside the slots ends the read.
    std::vector<std::optional<std::u16string>> slots(row.slots.size());
    const DWORD count = row.multipleCount(response);
    for (DWORD i = 0; i < count; ++i) {
        CodedVersionText entry = row.multipleEntry(response, i);
        const auto slot = std::ranges::find(row.slots, entry.code, &ContentSlot::code);
        if (slot == row.slots.end()) {
            const CExchangeTexts texts = DescribeExchange(request, response);
            ItemLog log{context.log};
            return ReportItemError(log, row.errorBase + kUnknownCode, texts.server, texts.request, texts.response);
        }
        slots[static_cast<std::size_t>(slot - row.slots.begin())] = std::move(entry.text);
    }

    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (!slots[i])
            continue;
        CComPtr<IXMLDOMElement> element;
        if (HRESULT hr = document.AppendTextElement(CStringW(u"VersionString"), CStringW(*slots[i]), nullptr, &element); FAILED(hr))
            return hr;
        if (HRESULT hr = document.SetAttribute(element, CStringW(row.labelAttribute), CStringW(row.slots[i].label)); FAILED(hr))
            return hr;
    }
    return document.Save(storage, streamName);
}

}  // namespace

const ContentVersionRow kContentPackageVersionRow{
    u"ContentPackageVersionVerifier",
    u"CContentPackageVersion",
    0x400,
    0x40000,
    [](const CVersionReadResp& response) { return response.GetSbContentPackVer_004_003(0).GetPackageVer(); },
    [](const CVersionReadResp& response) { return response.GetSbContentVersions_005_010Count(); },
    [](const CVersionReadResp& response, DWORD index) {
        const auto& block = response.GetSbContentVersions_005_010(index);
        return CodedVersionText{block.GetField1(), block.GetContVer()};
    },
    kLocations,
    u"Location",
    PackageReadRefused,
    true,
};

const ContentVersionRow kVariantVersionRow{
    u"VariantVersionVerifier",
    u"CVariantVersion",
    0x4,
    0x80000,
    [](const CVersionReadResp& response) { return response.GetSbVariantVer_004_003(0).GetImageVer(); },
    [](const CVersionReadResp& response) { return response.GetSbRofsVersion_006_001Count(); },
    [](const CVersionReadResp& response, DWORD index) {
        const auto& block = response.GetSbRofsVersion_006_001(index);
        return CodedVersionText{block.GetField1(), block.GetRofsVer()};
    },
    kVariantImages,
    u"Id",
    VariantReadRefused,
    false,
};

HRESULT BackupContentVersion(const ContentVersionRow& row, const ContentVersionContext& context, const CItemIdentity& item,
                             IStorage* storage, const CStringW& streamName)
{
    CScopeTracer trace(platform::to_narrow(Method(row, u"BackupDataItem")), context.log);
    context.configuration.Refresh(context.access);
    CComBSTR method;
    const HRESULT found = context.configuration.GetText(ItemConfigurationPath(row.componentName, u"Method"), method);
    if (found == E_OUTOFMEMORY) {  // no answer about the configuration
        ItemLog log{context.log};
        return ReportItemError(log, found);
    }
    // Only the query's plain success counts: a missing key (0x840E0702), S_FALSE or another
    // text select the single form.
    if (found == S_OK && method.view() == kMultipleContents)
        return ReadMultipleContents(row, context, item, storage, streamName);
    return ReadSingleContent(row, context, item, storage, streamName);
}

HRESULT RestoreContentVersion(const ContentVersionRow& row, IDLogInterface* log)
{
    CScopeTracer trace(platform::to_narrow(Method(row, u"RestoreDataItem")), log);
    const HRESULT refused = row.errorBase + kRestore;
    if (!row.reportsRestore)
        return refused;
    ItemLog item{log};
    return ReportItemError(item, refused);
}

}  // namespace items::contentversion
