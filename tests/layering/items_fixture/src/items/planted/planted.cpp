#include "items/planted/planted.h"

HRESULT CPlanted::Connect(CVornExample& service)
{
    CComPtr<IKvtConnection> kvt;
    GetConnection()->QueryInterface(IID_IKvtConnection, reinterpret_cast<void**>(&kvt));
    return service.SetIKvtConnection(kvt);
}

HRESULT CPlanted::BackupDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG)
{
    if (HRESULT hr = CheckServedPair(GetLog(), u"CPlanted", item, {{u"Planted", u"1.0"}}); FAILED(hr))
        return hr;
    if (item.version != CStringW(u"1.0"))
        return ReportItemError(*this, DataItemError::NameVersionNotServed, u"CPlanted", item.name, item.version);
    return S_OK;
}
