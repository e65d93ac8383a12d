#include "items/datetime/datetime.h"

#include "document/hostservice.h"
#include "document/settingsdocument.h"
#include "document/wholedocument.h"
#include "items/objectentry.h"
#include "kxapi/link.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/com.h"
#include "vorn/vorn_time/vorntime.h"

KX_DEFINE_ITEM_CLASS(DataItemDateTime)

namespace {

// Six lines, single-byte characters, no line feed after the last.
const std::string& DateTimeDocument()
{
    static const std::string text = platform::wide_to_utf8(
        SettingsFrameText(u"version=\"1.0\" standalone=\"yes\"", {CStringW(u"DateTime"), CStringW(u"1.0")},
                          u"Date and time are get from PC and updated to phone, no actual data is saved"));
    return text;
}

constexpr DWORD kDocumentStreamMode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

CComPtr<IStream> CreateItemStream(IStorage* storage, const CStringW& name)
{
    CComPtr<IStream> stream;
    ThrowIfFailed(storage->CreateStream(name, kDocumentStreamMode, 0, 0, &stream));
    NotNull(stream.p);
    return stream;
}

}  // namespace

HRESULT CDataItemDateTime::BackupDataItem(const Row& row, const CItemIdentity& item, IStorage* storage,
                                          const CStringW& streamName, LONG)
{
    CScopeTracer trace("CDataItemDateTime::BackupDataItem", GetLog());
    return Guarded([&]() -> HRESULT {
        if (row.data == Part::Clock) {
            const CComPtr<IStream> stream = CreateItemStream(storage, streamName);
            // A document written in part is no backup.
            const std::string& document = DateTimeDocument();
            const ULONG length = static_cast<ULONG>(document.size());
            ULONG written = 0;
            HRESULT hr = stream->Write(document.data(), length, &written);
            if (SUCCEEDED(hr) && written != length)
                hr = STG_E_MEDIUMFULL;
            if (FAILED(hr))
                return CDocumentSteps(item, u"CDataItemDateTime::BackupDataItem").Report(DocumentError::NotSaved, hr);
            return S_OK;
        }
        return BackupSettings(item, storage, streamName, row.data == Part::UiSettings);
    });
}

HRESULT CDataItemDateTime::RestoreDataItem(const Row& row, const CItemIdentity& item, IStorage* storage,
                                           const CStringW& streamName, LONG)
{
    CScopeTracer trace("CDataItemDateTime::RestoreDataItem", GetLog());
    return Guarded([&]() -> HRESULT {
        if (row.data == Part::Clock)
            return SetPhoneClock();
        return RestoreSettings(item, storage, streamName, row.data == Part::UiSettings);
    });
}

HRESULT CDataItemDateTime::ConnectService(CVornTime& service)
{
    return AttachMessageLink(service, [&](LONG) {
        return ReportItemError(*this, DataItemError::PhoneServiceFailed, service.GetErrorText());
    });
}

// The PC's local wall-clock time, as the platform clock gives it, in its calendar parts.
HRESULT CDataItemDateTime::SetPhoneClock()
{
    CVornTime service(GetLog());
    if (HRESULT hr = ConnectService(service); FAILED(hr))
        return hr;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    if (service.VornSetTimeAndDate(now.wYear, static_cast<BYTE>(now.wMonth), static_cast<BYTE>(now.wDay),
                                   static_cast<BYTE>(now.wHour), static_cast<BYTE>(now.wMinute),
                                   static_cast<BYTE>(now.wSecond)) != 0)
        return ReportItemError(*this, DataItemError::PhoneServiceFailed, service.GetErrorText());
    return S_OK;
}

HRESULT CDataItemDateTime::BackupSettings(const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                                          bool display)
{
    const CDocumentSteps steps(item, u"CDataItemDateTime::BackupDataItem");
    CComPtr<IXMLDOMDocument2> document;
    if (HRESULT hr = CreateDomDocument(document); FAILED(hr) || !document)
        return steps.Report(DocumentError::NotCreated, FAILED(hr) ? hr : E_POINTER);
    CComBSTR text;
    if (HRESULT hr = display ? DateTimeUiSettingsToString(text, item) : DateTimeSettingsToString(text, item); FAILED(hr))
        return hr;
    const CComPtr<IStream> stream = CreateItemStream(storage, streamName);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (HRESULT hr = document->loadXML(text, &loaded); FAILED(hr))
        return steps.Report(DocumentError::NotLoaded, hr);
    if (HRESULT hr = document->save(CComVariant(static_cast<IUnknown*>(stream))); FAILED(hr))
        return steps.Report(DocumentError::NotSaved, hr);
    return S_OK;
}

HRESULT CDataItemDateTime::RestoreSettings(const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                                           bool display)
{
    const CDocumentSteps steps(item, u"CDataItemDateTime::RestoreDataItem");
    CComPtr<IXMLDOMDocument2> document;
    if (HRESULT hr = CreateDomDocument(document); FAILED(hr) || !document)
        return steps.Report(DocumentError::NotCreated, FAILED(hr) ? hr : E_POINTER);
    const CComPtr<IStream> stream = OpenDocumentStream(storage, streamName);
    // A stream that does not parse leaves the document empty; the converter refuses its text.
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (HRESULT hr = document->load(CComVariant(static_cast<IUnknown*>(stream)), &loaded); FAILED(hr))
        return steps.Report(DocumentError::NotLoaded, hr);
    CComBSTR text;
    if (HRESULT hr = document->get_xml(&text); FAILED(hr))
        return steps.Report(DocumentError::NotRead, hr);
    return display ? DateTimeUiSettingsFromString(text, item) : DateTimeSettingsFromString(text, item);
}
