// The item skeleton: the COM class every data item is. CDataItemClass<X, &CLSID_X> gives X
// its bases (the object root, the class-factory base, error information, the progress
// connection point and CDataItemBase with its subsystem access), its interface map (the
// item interface first, so that it is the object's identity), its connection-point map, its
// ISupportErrorInfo answer and its final release. An item states only what differs, its
// hooks (see framework/dataitembase.h) and what they use:
//
//     class CT9Dictionary : public CDataItemClass<CT9Dictionary, &CLSID_T9Dictionary> {
//     public:
//         static constexpr std::u16string_view kServedClass = u"CT9Dictionary";
//         static constexpr ServedRow<> kServedRows[] = {{u"T9Dictionary", u"1.0"}};
//         HRESULT BackupDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
//                                const CStringW& streamName, LONG flags);
//         HRESULT RestoreDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
//                                 const CStringW& streamName, LONG flags);
//     };
//
// The served rows are resolved before a hook runs (document/servedrows.h). Services that
// take the host's link get it through AttachMessageLink / AttachLink, one rule for all.
//
// A family of items that differ only in a row of data derives a template from it once
// (items/versionreader/versionreader.h).
#pragma once

#include <span>

#include "base/errortext.h"
#include "framework/dataitembase.h"
#include "kxapi/link.h"
#include "messages/kx_productdata_dataitems_lib.h"
#include "platform/atlcom.h"
#include "platform/atlconnection.h"

template <class X, const CLSID* pclsid>
class CDataItemClass : public CComObjectRootEx<CComMultiThreadModel>,
                       public CComCoClass<X, pclsid>,
                       public ISupportErrorInfo,
                       public IConnectionPointContainerImpl<X>,
                       public CDataItemBase<X> {
public:
    // The interface map, as BEGIN_COM_MAP(X) would declare it in X.
    using _ComMapClass = X;
    IUnknown* GetUnknown() noexcept { return _GetEntries().front().unknown(Self()); }
    HRESULT _InternalQueryInterface(REFIID riid, void** ppv)
    {
        return ::platform::atl::QueryInterfaceFromMap(Self(), _GetEntries(), riid, ppv);
    }
    static std::span<const ::platform::atl::InterfaceEntry<X>> _GetEntries() noexcept
    {
        static constexpr ::platform::atl::InterfaceEntry<X> entries[] = {
            ::platform::atl::interface_entry<X, IDataItemComponent>(),
            ::platform::atl::interface_entry<X, ISupportErrorInfo>(),
            ::platform::atl::interface_entry<X, IConnectionPointContainer>(),
            ::platform::atl::interface_entry<X, ISetSubsystemAccess>(),
        };
        return entries;
    }

    BEGIN_CONNECTION_POINT_MAP(X)
        CONNECTION_POINT_ENTRY(DIID_IProductDataHandlerComponentEvents)
    END_CONNECTION_POINT_MAP()

    // Error information comes with the item interface only.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == IID_IDataItemComponent ? S_OK : S_FALSE; }

    // The message interface of the host's link, for service objects that open streams of
    // their own on it; 0x841F0006 reported when there is no link or it offers none.
    HRESULT MessageLink(CComPtr<IKvtConnection>& kvt)
    {
        const CComPtr<IUnknown> link = this->GetConnection();
        if (!link || FAILED(link->QueryInterface(IID_IKvtConnection, reinterpret_cast<void**>(&kvt))) || !kvt)
            return ReportItemError(Self(), DataItemError::NoMessageLink);
        return S_OK;
    }

    // The link's message interface handed to `service` (anything with SetIKvtConnection):
    // MessageLink's 0x841F0006 when there is none; a service that does not take it is reported
    // by `refused(result)`, by default as the item's error of that code.
    template <class Service, class Refused>
    HRESULT AttachMessageLink(Service& service, Refused&& refused)
    {
        CComPtr<IKvtConnection> kvt;
        if (HRESULT hr = MessageLink(kvt); FAILED(hr))
            return hr;
        return AttachLink(service, kvt, refused);
    }
    template <class Service>
    HRESULT AttachMessageLink(Service& service)
    {
        return AttachMessageLink(service, [this](LONG attached) { return RefusedLink(attached); });
    }

    // A link already fetched by MessageLink handed to one more service, by the same rule.
    template <class Service, class Refused>
    static HRESULT AttachLink(Service& service, IUnknown* kvt, Refused&& refused)
    {
        const LONG attached = service.SetIKvtConnection(kvt);
        return LinkRefused(attached) ? refused(attached) : S_OK;
    }
    template <class Service>
    HRESULT AttachLink(Service& service, IUnknown* kvt)
    {
        return AttachLink(service, kvt, [this](LONG attached) { return RefusedLink(attached); });
    }

    // The one rule for a service's answer to a link: a negative result refuses it.
    static bool LinkRefused(LONG attached) noexcept { return attached < 0; }
    // A refused link as the item's error of the service's code.
    HRESULT RefusedLink(LONG attached) { return ReportItemError(Self(), attached); }

    // Releases what the bases hold while the item's log still lives: the connection client's
    // default stream and connection object. An item with its own FinalRelease calls this one.
    void FinalRelease() { this->ReleaseAllStreams(); }

private:
    X& Self() noexcept { return static_cast<X&>(*this); }
};
