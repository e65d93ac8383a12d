#include "items/emergencynumbers/emergencynumbers.h"

#include <optional>
#include <string>
#include <vector>

#include "document/settingsdocument.h"
#include "document/stream.h"
#include "document/wholedocument.h"
#include "items/objectentry.h"
#include "kxapi/link.h"
#include "messages/items/emergencynumbers.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "vorn/vorn_calltest/vornemergencynumbers.h"

KX_DEFINE_ITEM_CLASS(EmergencyNumbers)

namespace {

namespace error = items::emergencynumbers;


// The communication stream's own codes keep their identity through the item.
constexpr bool IsStreamCode(LONG status) { return (static_cast<DWORD>(status) & 0x87FF0000) == 0x84000000; }

// Whether the document holds the item's own element, SettingsData/<name>[@Version]: a
// document of another item, or an empty SettingsData, is no list of this one's numbers. (The
// modem form reads its numbers whatever the version says, so the value is not compared.)
HRESULT HasItemElement(const CStoredDocument& document, const CItemIdentity& item, bool& found)
{
    const CStringW xpath(ItemElementPath(item.name.view()) + u"[@Version]");
    CComPtr<IXMLDOMNodeList> nodes;
    if (HRESULT hr = document.SelectNodes(xpath, nodes); FAILED(hr))
        return hr;
    LONG count = 0;
    if (HRESULT hr = nodes->get_length(&count); FAILED(hr))
        return document.Steps().Report(DocumentError::NotRead, hr);
    found = count > 0;
    return S_OK;
}

}  // namespace

HRESULT CEmergencyNumbers::Connect(CComPtr<IUnknown>& kvt)
{
    CComPtr<IKvtConnection> connection;
    if (HRESULT hr = MessageLink(connection); FAILED(hr))
        return hr;
    kvt = connection.p;
    return S_OK;
}

HRESULT CEmergencyNumbers::Attach(CMsgBase& service, IUnknown* kvt)
{
    return AttachLink(service, kvt, [this](LONG) { return ReportItemError(*this, error::ConnectionRefused); });
}

HRESULT CEmergencyNumbers::MapStatus(LONG status, const char* serviceText)
{
    if (status >= 0)
        return S_OK;
    if (IsStreamCode(status))
        return ReportItemError(*this, status, serviceText);
    switch (status) {
    case E_POINTER:
        return ReportItemError(*this, error::NullPointer, serviceText);
    case E_INVALIDARG:
        return ReportItemError(*this, error::InvalidArgument, serviceText);
    case VornStatus::OutOfMemory:
        return ReportItemError(*this, error::OutOfMemory, serviceText);
    case TravStatus::NotAuthenticated:
        return ReportItemError(*this, error::NotAuthenticated, serviceText);
    default:
        return ReportItemError(*this, error::ServiceFailed, serviceText);
    }
}

template <class Exchange>
HRESULT CEmergencyNumbers::WithIniStream(const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                                         bool create, Exchange exchange)
{
    // The stream is gone before anything is reported: its last close reports nothing over it.
    std::optional<LONG> status;
    std::string serviceText;
    bool opened = false;
    bool closed = false;
    {
        CFeature feature(GetSubsystemAccess(), item.name, item.version);
        feature.SetStorage(storage);
        CINIStream stream;
        try {
            opened = SUCCEEDED(create ? feature.CreateStream(streamName, &stream) : feature.OpenStream(streamName, &stream));
        } catch (const Qel::CHrException&) {
        }
        if (opened)
            status = exchange(stream, serviceText);
        feature.ReleaseStorage();
        closed = opened && stream.Close();  // what a failed backup read is stored too
    }
    if (!opened)
        return ReportItemError(*this, error::NoItemStream);
    if (!status)
        return ReportItemError(*this, error::ConnectionRefused);
    if (*status < 0)
        return MapStatus(*status, serviceText.c_str());
    if (create && !closed)
        return ReportItemError(*this, error::NotStored);
    return S_OK;
}

namespace {

// The INI exchange of `Service`: the link handed over (none when it is refused), then
// `operation` on the stream; the service's text goes to `text`.
template <class Service>
auto IniExchange(IDLogInterface* log, IUnknown* kvt, LONG (Service::*operation)(CINIStream*))
{
    return [log, kvt, operation](CINIStream& stream, std::string& text) -> std::optional<LONG> {
        Service service(log);
        if (CEmergencyNumbers::LinkRefused(service.SetIKvtConnection(kvt)))
            return std::nullopt;
        const LONG status = (service.*operation)(&stream);
        text = service.GetErrorText();
        return status;
    };
}

}  // namespace

HRESULT CEmergencyNumbers::BackupDataItem(const Row& row, const CItemIdentity& item, IStorage* storage,
                                          const CStringW& streamName, LONG)
{
    CScopeTracer trace("CEmergencyNumbers::BackupDataItem", GetLog());
    CComPtr<IUnknown> kvt;
    if (HRESULT hr = Connect(kvt); FAILED(hr))
        return hr;
    if (row.data == Form::Modem)
        return Backup20(item, storage, streamName, kvt);
    if (row.data == Form::QuiroIni)
        return WithIniStream(item, storage, streamName, true,
                             IniExchange(GetLog(), kvt, &CVornQuiroCallTest::EmergencyCallNumberRead));
    return WithIniStream(item, storage, streamName, true,
                         IniExchange(GetLog(), kvt, &CVornEmergencynumbers::EmergencyCallNumberRead));
}

HRESULT CEmergencyNumbers::RestoreDataItem(const Row& row, const CItemIdentity& item, IStorage* storage,
                                           const CStringW& streamName, LONG)
{
    CScopeTracer trace("CEmergencyNumbers::RestoreDataItem", GetLog());
    CComPtr<IUnknown> kvt;
    if (HRESULT hr = Connect(kvt); FAILED(hr))
        return hr;
    if (row.data == Form::Modem)
        return Restore20(item, storage, streamName, kvt);
    if (row.data == Form::QuiroIni)
        return WithIniStream(item, storage, streamName, false,
                             IniExchange(GetLog(), kvt, &CVornQuiroCallTest::EmergencyCallNumberWrite));
    return WithIniStream(item, storage, streamName, false,
                         IniExchange(GetLog(), kvt, &CVornEmergencynumbers::EmergencyCallNumberWrite));
}

HRESULT CEmergencyNumbers::Backup20(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, IUnknown* kvt)
{
    CVornEmergencynumbers service(GetLog());
    if (HRESULT hr = Attach(service, kvt); FAILED(hr))
        return hr;
    CWholeDocument document(GetLog(), item, u"CEmergencyNumbers::BackupDataItem");
    if (HRESULT hr = document.Create(); FAILED(hr))
        return hr;
    std::vector<CEmergencyNumberEntry> list;
    const LONG status = service.EmergencyCallNumberRead_ModemISA(list);
    for (const CEmergencyNumberEntry& entry : list) {
        CComPtr<IXMLDOMElement> element;
        if (HRESULT hr = document.AppendElement(u"EmergencyNumber", nullptr, &element); FAILED(hr))
            return hr;
        if (HRESULT hr = document.AppendTextElement(u"Number", CStringA(entry.GetNumberAsText()), element); FAILED(hr))
            return hr;
        if (HRESULT hr = document.AppendTextElement(u"Category", CStringA(std::to_string(entry.GetCategory())), element);
            FAILED(hr))
            return hr;
    }
    if (HRESULT hr = document.Save(storage, streamName); FAILED(hr))
        return hr;
    return MapStatus(status, service.GetErrorText());
}

HRESULT CEmergencyNumbers::Restore20(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, IUnknown* kvt)
{
    CVornEmergencynumbers service(GetLog());
    if (HRESULT hr = Attach(service, kvt); FAILED(hr))
        return hr;
    CStoredDocument document(item, u"CEmergencyNumbers::RestoreDataItem");
    if (HRESULT hr = document.Load(storage, streamName); FAILED(hr))
        return hr;
    bool own = false;
    if (HRESULT hr = HasItemElement(document, item, own); FAILED(hr))
        return hr;
    if (!own)
        return ReportItemError(*this, error::NotItsDocument, item.name, item.version);
    // The text is taken after the write: taken before it, it is the text the write replaces.
    const LONG status = service.EmergencyCallNumberWrite_ModemISA(document.Document());
    return MapStatus(status, service.GetErrorText());
}
