// The base of every data item. CDataItemBase<X> implements IDataItemComponent once for all
// items: it keeps the item's name and version, checks the arguments of Backup and Restore,
// holds a duplicate of the host's abort event for the length of the call, hands the work to
// the item's own hook and turns whatever escapes into an HRESULT with error information.
//
// An item class does not derive from it directly but from the item skeleton
// CDataItemClass<X, &CLSID_X> (framework/dataitemclass.h), which adds the COM class around it.
// The hooks X declares:
//
//     HRESULT BackupDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
//                            LONG flags);
//     HRESULT RestoreDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
//                             LONG flags);
//
// An item that declares its served rows (document/servedrows.h) has its name and version
// resolved here before a hook runs: a pair no row serves is refused, and the hook takes the
// resolved row as its first argument.
//
// The hooks get the storage (never null), the stream or storage name (never empty) and the
// host's flags unchanged; they may poll IsAborted and fire progress events, and may throw.
// Their HRESULT goes back to the host unchanged.
#pragma once

#include <new>
#include <span>
#include <string>
#include <type_traits>

#include "base/errorcodes.h"
#include "base/errortext.h"
#include "base/exceptions.h"
#include "framework/phoneserverpresence.h"
#include "framework/productapifeature.h"
#include "framework/progressevents.h"
#include "document/servedrows.h"
#include "framework/serverisiversion.h"
#include "kxapi/dataitem.h"
#include "platform/atlcom.h"
#include "platform/atlconnection.h"
#include "platform/bstr.h"
#include "platform/cstringt.h"
#include "platform/handles.h"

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
        return CallHook("Backup", ServedCalls::Backup, &X::BackupDataItem, pIStorage, bstrStreamOrStorageName, flags,
                        abortEvent);
    }
    HRESULT Restore(IStorage* pIStorage, BSTR bstrStreamOrStorageName, LONG flags, HANDLE abortEvent) override
    {
        return CallHook("Restore", ServedCalls::Restore, &X::RestoreDataItem, pIStorage, bstrStreamOrStorageName, flags,
                        abortEvent);
    }

    // True unless the abort event of the running call is held and not signalled; outside a
    // call no event is held, and the answer is true.
    BOOL IsAborted() override { return WaitForSingleObject(m_hAbortEvent, 0) != WAIT_TIMEOUT ? TRUE : FALSE; }

    // Whether the phone's name service lists the server `name` (its resource), asked on the
    // default stream (framework/phoneserverpresence.h); failures as HRESULTs.
    HRESULT IsPhoneServerPresent(DWORD name, bool& present)
    {
        present = false;
        return this->Guarded([&] { return AskNameService(this->GetConnection(), this->GetDefaultStream(), name, present, this->GetLog()); });
    }

    // The stored name and version as the hooks receive them.
    CItemIdentity Identity() const
    {
        return {CStringW(platform::view(m_bstrName)), CStringW(platform::view(m_bstrVersion))};
    }

    // The ISI version of the phone server at `resource`, asked on the item's default stream;
    // what fails is translated into the HRESULT (with its error information).
    HRESULT GetServerIsiVersion(BYTE resource, Qel::ServerApi::CIsiVersion& version)
    {
        return this->Guarded([&] {
            version = AskServerIsiVersion(*this->GetDefaultStream(), this->GetLog(), resource);
            return S_OK;
        });
    }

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

    // A hook that takes a row is called only with the row serving the item; one that takes
    // none serves every pair.
    template <class Hook>
    static constexpr bool TakesRow()
    {
        if constexpr (requires { X::kServedRows[0]; })
            return std::is_invocable_v<Hook, X&, decltype(X::kServedRows[0]), const CItemIdentity&, IStorage*,
                                       const CStringW&, LONG>;
        else
            return false;
    }

    template <class Hook>
    HRESULT CallHook(const char* method, ServedCalls call, Hook hook, IStorage* storage, BSTR streamOrStorageName,
                     LONG flags, HANDLE abortEvent)
    {
        AbortEventScope scope(m_hAbortEvent);
        return this->Guarded([&]() -> HRESULT {
            if (!storage)
                return RefuseArguments(method, "pIStorage == NULL");
            if (SysStringLen(streamOrStorageName) == 0)
                return RefuseArguments(method, "bstrStreamOrStorageName == \"\"");
            if (!DuplicateHandle(GetCurrentProcess(), abortEvent, GetCurrentProcess(), &m_hAbortEvent, 0, FALSE,
                                 DUPLICATE_SAME_ACCESS))
                return RefuseArguments(method, "Could not open Abort-event.");
            const CItemIdentity identity = Identity();
            const CStringW streamName(platform::view(streamOrStorageName));
            const platform::PauseAbortScope pauses(m_hAbortEvent);  // the item's pauses end on the abort
            if constexpr (TakesRow<Hook>()) {
                using Row = std::remove_cvref_t<decltype(X::kServedRows[0])>;
                const Row* row = FindServedRow(std::span<const Row>(X::kServedRows), identity, call);
                if (!row)
                    return RefuseServedPair(RefusalLog(), X::kServedClass, identity);
                return (Item().*hook)(*row, identity, storage, streamName, flags);
            } else {
                return (Item().*hook)(identity, storage, streamName, flags);
            }
        });
    }

    // The log of a refused pair: the item's, unless it declares its refusal is not logged.
    IDLogInterface* RefusalLog()
    {
        if constexpr (requires { X::kServedRefusalLogged; })
            if (!X::kServedRefusalLogged)
                return nullptr;
        return this->GetLog();
    }

    // The message library is looked up here only: it asks the file system.
    HRESULT RefuseArguments(const char* method, const char* what)
    {
        const std::string text = std::string("CDataItemBase<Derived>::") + method + ": " + what;
        return ReportModuleError(GetSupportDllPath(kDataItemsMessageDll), DataItemError::BadArguments, platform::view(m_bstrName),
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
