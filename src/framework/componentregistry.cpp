#include "framework/componentregistry.h"

#include <new>

#include "base/errorcodes.h"
#include "base/errortext.h"
#include "base/exceptions.h"
#include "base/log.h"
#include "platform/atlenum.h"
#include "platform/atlmodule.h"

namespace {

// A new object of class T, held; a failure is thrown.
template <class T>
CComPtr<CComObject<T>> NewObject()
{
    CComObject<T>* object = nullptr;
    ThrowIfFailed(CComObject<T>::CreateInstance(&object));
    return CComPtr<CComObject<T>>(object);
}

// Hands `access` on to an object of the registry, which must take it.
void GiveSubsystemAccess(IUnknown* object, ISubsystemAccess* access)
{
    CComQIPtr<ISetSubsystemAccess> taker(object);
    ThrowUnhandledIfFalse(taker != nullptr, FrameworkError::NoSetSubsystemAccess);
    ThrowIfFailed(taker->SetSubsystemAccess(access));
}

CComBSTR CopyText(std::u16string_view text)
{
    CComBSTR copy(text);
    if (!copy)
        throw std::bad_alloc();
    return copy;
}

}  // namespace

// --- CDataItemComponentInformation ----------------------------------------------------

void CDataItemComponentInformation::SetRow(const ComponentRow& row)
{
    m_bstrName = CopyText(row.name);
    m_bstrVersion = CopyText(row.version);
    m_pClsid = row.clsid;
}

HRESULT CDataItemComponentInformation::InterfaceSupportsErrorInfo(REFIID riid)
{
    return riid == IID_IDataItemComponentInformation ? S_OK : S_FALSE;
}

HRESULT CDataItemComponentInformation::get_Name(BSTR* name)
{
    if (!name)
        return E_POINTER;
    return m_bstrName.CopyTo(name);
}

HRESULT CDataItemComponentInformation::get_Version(BSTR* version)
{
    if (!version)
        return E_POINTER;
    return m_bstrVersion.CopyTo(version);
}

HRESULT CDataItemComponentInformation::CreateInstance(IDataItemComponent** item)
{
    CScopeTracer tracer("CDataItemComponentInformation::CreateInstance", GetLog());
    if (!item)
        return E_POINTER;
    *item = nullptr;
    return Guarded([&] {
        // This module's own class object, not whatever the registry names for the class.
        CComPtr<IClassFactory> factory;
        ThrowIfFailed(platform::atl::ThisModule().GetClassObject(*m_pClsid, IID_IClassFactory,
                                                                 reinterpret_cast<void**>(&factory)));
        CComPtr<IDataItemComponent> created;
        ThrowIfFailed(factory->CreateInstance(nullptr, IID_IDataItemComponent, reinterpret_cast<void**>(&created)));
        if (CComQIPtr<ISetSubsystemAccess> taker(created); taker)
            ThrowIfFailed(taker->SetSubsystemAccess(GetSubsystemAccess()));
        // Named before it is handed out, so that a failure leaves the caller nothing half made.
        ThrowIfFailed(created->put_Name(m_bstrName));
        ThrowIfFailed(created->put_Version(m_bstrVersion));
        *item = created.Detach();
        return S_OK;
    });
}

// --- CDataItemComponentInformations ---------------------------------------------------

void CDataItemComponentInformations::Append(IDataItemComponentInformation* information)
{
    m_coll.emplace_back(information);
}

HRESULT CDataItemComponentInformations::InterfaceSupportsErrorInfo(REFIID riid)
{
    return riid == IID_IDataItemComponentInformations ? S_OK : S_FALSE;
}

HRESULT CDataItemComponentInformations::get_Count(LONG* count)
{
    if (!count)
        return E_POINTER;
    *count = static_cast<LONG>(m_coll.size());
    return S_OK;
}

HRESULT CDataItemComponentInformations::get_Item(LONG index, IDataItemComponentInformation** information)
{
    if (!information)
        return E_POINTER;
    *information = nullptr;
    if (index < 1)
        return E_INVALIDARG;
    if (static_cast<std::size_t>(index) > m_coll.size())
        return E_FAIL;
    return m_coll[static_cast<std::size_t>(index) - 1].CopyTo(information);
}

HRESULT CDataItemComponentInformations::get__NewEnum(IUnknown** enumerator)
{
    if (!enumerator)
        return E_POINTER;
    *enumerator = nullptr;
    try {
        CComEnumVARIANT::Items entries(m_coll.size());
        for (std::size_t i = 0; i < m_coll.size(); ++i) {
            entries[i].vt = VT_DISPATCH;
            entries[i].pdispVal = m_coll[i];
            entries[i].pdispVal->AddRef();
        }
        return CComEnumVARIANT::Create(std::move(entries), enumerator);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// --- CDataItemComponentDll ------------------------------------------------------------

void CDataItemComponentDll::FinalRelease() { CScopeTracer tracer("CDataItemComponentDll::FinalRelease", GetLog()); }

HRESULT CDataItemComponentDll::InterfaceSupportsErrorInfo(REFIID riid)
{
    return riid == IID_IDataItemComponentDll ? S_OK : S_FALSE;
}

HRESULT CDataItemComponentDll::CreateComponentList(LONG mask, IDataItemComponentInformations** list)
{
    CScopeTracer tracer("CDataItemComponentDll::CreateComponentList", GetLog());
    if (!list)
        return ReportItemError(*this, DataItemError::NullOutPointer, "ppIDataItemComponentInformations");
    *list = nullptr;
    return Guarded([&] {
        ISubsystemAccess* access = GetSubsystemAccess();
        auto collection = NewObject<CDataItemComponentInformations>();
        GiveSubsystemAccess(collection->GetUnknown(), access);
        for (const ComponentRow& row : ComponentTable()) {
            if ((row.mask & mask) == 0)
                continue;
            auto information = NewObject<CDataItemComponentInformation>();
            GiveSubsystemAccess(information->GetUnknown(), access);
            information->SetRow(row);
            collection->Append(information);
        }
        return collection->QueryInterface(list);
    });
}
