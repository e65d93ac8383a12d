// The base of every data item. CDataItemBase<X> implements IDataItemComponent once for all
// items: it keeps the item's name and version, checks the arguments of Backup and Restore,
// holds a duplicate of the host's abort event for the length of the call, hands the work to
// the item's own hook and turns whatever escapes into an HRESULT with error information.
//
// An item class is declared like this; DECLARE_DATA_ITEM gives it the COM map, the
// connection point of the progress event, its ISupportErrorInfo answer and its final release:
//
//     class CT9Dictionary : public CComObjectRootEx<CComMultiThreadModel>,
//                           public CComCoClass<CT9Dictionary, &CLSID_T9Dictionary>,
//                           public ISupportErrorInfo,
//                           public IConnectionPointContainerImpl<CT9Dictionary>,
//                           public CDataItemBase<CT9Dictionary> {
//     public:
//         DECLARE_DATA_ITEM(CT9Dictionary)
//
//         HRESULT BackupDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
//                                LONG flags);
//         HRESULT RestoreDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
//                                 LONG flags);
//     };
//
// The hooks get the storage (never null), the stream or storage name (never empty) and the
// host's flags unchanged; they check the name and version themselves, may poll IsAborted
// and fire progress events, and may throw. Their HRESULT goes back to the host unchanged.
#pragma once

#include <new>
#include <string>
#include <type_traits>

#include "base/errorcodes.h"
#include "base/errortext.h"
#include "base/exceptions.h"
#include "framework/productapifeature.h"
#include "framework/progressevents.h"
#include "kxapi/dataitem.h"
#include "platform/atlcom.h"
#include "platform/atlconnection.h"
#include "platform/bstr.h"
#include "platform/cstringt.h"
#include "platform/handles.h"

// The item's name and version as its hooks receive them; an unset one is empty.
struct CItemIdentity {
    CStringW name;
    CStringW version;

    bool operator==(const CItemIdentity&) const = default;
};

template <class X>
class CDataItemBase : public IDataItemComponent,
                      public CProxy_IProductDataHandlerComponentEvents<X>,
                      public CProductApiFeature<X> {
public:
    CDataItemBase() = default;
    ~CDataItemBase() override
    {
        if (m_hAbortEvent)
            CloseHandle(m_hAbortEvent);
    }

    HRESULT get_Name(BSTR* name) override { return GetText(m_bstrName, name); }
    HRESULT put_Name(BSTR name) override { return PutText(m_bstrName, name); }
    HRESULT get_Version(BSTR* version) override { return GetText(m_bstrVersion, version); }
    HRESULT put_Version(BSTR version) override { return PutText(m_bstrVersion, version); }

    HRESULT Backup(IStorage* pIStorage, BSTR bstrStreamOrStorageName, LONG flags, HANDLE abortEvent) override
    {
        return CallHook("Backup", &X::BackupDataItem, pIStorage, bstrStreamOrStorageName, flags, abortEvent);
    }
    HRESULT Restore(IStorage* pIStorage, BSTR bstrStreamOrStorageName, LONG flags, HANDLE abortEvent) override
    {
        return CallHook("Restore", &X::RestoreDataItem, pIStorage, bstrStreamOrStorageName, flags, abortEvent);
    }

    // True unless the abort event of the running call is held and not signalled; outside a
    // call no event is held, and the answer is true.
    BOOL IsAborted() override { return WaitForSingleObject(m_hAbortEvent, 0) != WAIT_TIMEOUT ? TRUE : FALSE; }

    // The stored name and version as the hooks receive them.
    CItemIdentity Identity() const
    {
        return {CStringW(platform::view(m_bstrName)), CStringW(platform::view(m_bstrVersion))};
    }

    // The answer of the item's ISupportErrorInfo: error information comes with the item interface only.
    static HRESULT DataItemSupportsErrorInfo(REFIID riid) { return riid == IID_IDataItemComponent ? S_OK : S_FALSE; }

    // Releases what the bases hold when the item is finally released (its FinalRelease,
    // from DECLARE_DATA_ITEM, calls it), while its log still lives: the connection client's
    // default stream and connection object.
    void FinalReleaseDataItem() { this->ReleaseAllStreams(); }

protected:
    CComBSTR m_bstrName;     // null until put_Name
    CComBSTR m_bstrVersion;  // null until put_Version
    HANDLE m_hAbortEvent = nullptr;  // the duplicate of the host's abort event during Backup or Restore

private:
    // The item object itself. Reached when needed: in the base's constructor the object is
    // not yet an X, so the pointer cannot be taken there.
    X& Item() { return static_cast<X&>(*this); }

    // Closes the call's duplicate of the abort event on every way out, and gives back the
    // event of an enclosing call, if any, so that none is left open.
    class AbortEventScope {
    public:
        explicit AbortEventScope(HANDLE& event) noexcept : m_event(event), m_outer(event) { m_event = nullptr; }
        ~AbortEventScope()
        {
            if (m_event)
                CloseHandle(m_event);
            m_event = m_outer;
        }
        AbortEventScope(const AbortEventScope&) = delete;
        AbortEventScope& operator=(const AbortEventScope&) = delete;

    private:
        HANDLE& m_event;
        HANDLE m_outer;
    };

    template <class Hook>
    HRESULT CallHook(const char* method, Hook hook, IStorage* storage, BSTR streamOrStorageName, LONG flags,
                     HANDLE abortEvent)
    {
        AbortEventScope scope(m_hAbortEvent);
        return this->Guarded([&]() -> HRESULT {
            const std::string modulePath = GetSupportDllPath(kDataItemsMessageDll);
            if (!storage)
                return RefuseArguments(modulePath, method, "pIStorage == NULL");
            if (SysStringLen(streamOrStorageName) == 0)
                return RefuseArguments(modulePath, method, "bstrStreamOrStorageName == \"\"");
            if (!DuplicateHandle(GetCurrentProcess(), abortEvent, GetCurrentProcess(), &m_hAbortEvent, 0, FALSE,
                                 DUPLICATE_SAME_ACCESS))
                return RefuseArguments(modulePath, method, "Could not open Abort-event.");
            const CItemIdentity identity = Identity();
            const CStringW streamName(platform::view(streamOrStorageName));
            return (Item().*hook)(identity, storage, streamName, flags);
        });
    }

    HRESULT RefuseArguments(const std::string& modulePath, const char* method, const char* what)
    {
        const std::string text = std::string("CDataItemBase<Derived>::") + method + ": " + what;
        return ReportModuleError(modulePath, DataItemError::BadArguments, platform::view(m_bstrName),
                                 platform::view(m_bstrVersion), text);
    }

    HRESULT GetText(const CComBSTR& stored, BSTR* out)
    {
        return this->Guarded([&] {
            ThrowUnhandledIfFalse(out != nullptr, E_POINTER);
            return stored.CopyTo(out);
        });
    }

    HRESULT PutText(CComBSTR& stored, BSTR value)
    {
        return this->Guarded([&] {
            if (value == static_cast<BSTR>(stored))
                return S_OK;
            CComBSTR copy;
            if (value) {
                copy.Attach(SysAllocStringLen(value, SysStringLen(value)));
                if (!copy)
                    throw std::bad_alloc();
            }
            stored = std::move(copy);
            return S_OK;
        });
    }
};

// The declarations every item class shares: its interface map (the item interface first,
// so that it is the object's identity), the connection point of the progress event, the
// ISupportErrorInfo answer and the final release of what its bases hold.
#define DECLARE_DATA_ITEM(X)                                                                        \
    BEGIN_COM_MAP(X)                                                                                \
        COM_INTERFACE_ENTRY(IDataItemComponent)                                                     \
        COM_INTERFACE_ENTRY(ISupportErrorInfo)                                                      \
        COM_INTERFACE_ENTRY(IConnectionPointContainer)                                              \
        COM_INTERFACE_ENTRY(ISetSubsystemAccess)                                                    \
    END_COM_MAP()                                                                                   \
    BEGIN_CONNECTION_POINT_MAP(X)                                                                   \
        CONNECTION_POINT_ENTRY(DIID_IProductDataHandlerComponentEvents)                             \
    END_CONNECTION_POINT_MAP()                                                                      \
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override                                        \
    {                                                                                               \
        return this->DataItemSupportsErrorInfo(riid);                                               \
    }                                                                                               \
    void FinalRelease()                                                                             \
    {                                                                                               \
        static_assert(std::is_base_of_v<CDataItemBase<X>, X>, "an item derives from CDataItemBase"); \
        this->FinalReleaseDataItem();                                                               \
    }
