/*
 * Four methods that do not call one another: they pass on the connection, check the served item,
 * fetch phone services and query the settings document. Their only common ground is the class's
 * own members and accessors.
 */
#include "items/planted/planted.h"

HRESULT CPlanted::Connect(CVornExample& service)
{
    CComPtr<IKvtConnection> kvt;
    GetConnection()->QueryInterface(IID_IKvtConnection, reinterpret_cast<void**>(&kvt));
    return service.SetIKvtConnection(kvt);
}

HRESULT CPlanted::BackupDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG)
{
    // A failed check returns its own code unchanged, so the version comparison below runs only for
    // an item the check let through.
    if (HRESULT hr = CheckServedPair(GetLog(), u"CPlanted", item, {{u"Planted", u"1.0"}}); FAILED(hr))
        return hr;
    if (item.version != CStringW(u"1.0"))
        return ReportItemError(*this, DataItemError::NameVersionNotServed, u"CPlanted", item.name, item.version);
    return S_OK;
}

HRESULT CPlanted::ReadPhone()
{
    const auto service = GetHostService<IPhoneFileSystemService>(GetSubsystemAccess(), m_id);
    const GUID& fileSystem = SID_PhoneFileSystemService;
    const GUID& product = IID_IProductApiService;
    CComPtr<IUnknown> unknown;
    GetSubsystemAccess()->GetSubsystem(&m_id, &unknown);
    m_access.GetSubsystem(&m_id, &unknown);
    return S_OK;
}

HRESULT CPlanted::ReadDocument(CXmlHelper& xml, const CItemIdentity& item)
{
    CComPtr<IXMLDOMNode> node;
    xml.CreateDocument(kSettingsDataRoot, kWholeDocumentDeclaration);
    m_url = u"http://example.com/"; m_root = u"SettingsData";
    // An item named Sound gives the query /SettingsData/Sound.
    return xml.SelectSingleNode(CStringW(u"/SettingsData/" + std::u16string(item.name.view())), &node);
}
