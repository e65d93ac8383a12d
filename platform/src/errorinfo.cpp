/*
 * Holds one COM error object per thread. CreateErrorInfo makes an object that is filled through
 * ICreateErrorInfo and read through IErrorInfo; SetErrorInfo puts such an object in the thread's
 * slot, and GetErrorInfo takes it out again, leaving the slot empty.
 */
#include "platform/errorinfo.h"

#include <atomic>
#include <new>

#include "platform/comptr.h"

namespace {

class ErrorInfo final : public IErrorInfo, public ICreateErrorInfo {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        // IUnknown is answered through the IErrorInfo base whichever interface is asked, since COM
        // compares that pointer to tell objects apart.
        if (riid == IID_IUnknown || riid == IID_IErrorInfo)
            *ppv = static_cast<IErrorInfo*>(this);
        else if (riid == IID_ICreateErrorInfo)
            *ppv = static_cast<ICreateErrorInfo*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override
    {
        // Kept in a local because the object may be gone by the time the count is returned.
        ULONG left = --m_references;
        if (left == 0) delete this;
        return left;
    }

    HRESULT GetGUID(GUID* pGUID) override
    {
        if (!pGUID) return E_INVALIDARG;
        *pGUID = m_guid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* pBstrSource) override { return Load(m_source, pBstrSource); }
    HRESULT GetDescription(BSTR* pBstrDescription) override { return Load(m_description, pBstrDescription); }
    HRESULT GetHelpFile(BSTR* pBstrHelpFile) override { return Load(m_helpFile, pBstrHelpFile); }
    HRESULT GetHelpContext(DWORD* pdwHelpContext) override
    {
        if (!pdwHelpContext) return E_INVALIDARG;
        *pdwHelpContext = m_helpContext;
        return S_OK;
    }

    HRESULT SetGUID(REFGUID rguid) override
    {
        m_guid = rguid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR szSource) override { return Store(m_source, szSource); }
    HRESULT SetDescription(LPOLESTR szDescription) override { return Store(m_description, szDescription); }
    HRESULT SetHelpFile(LPOLESTR szHelpFile) override { return Store(m_helpFile, szHelpFile); }
    HRESULT SetHelpContext(DWORD dwHelpContext) override
    {
        m_helpContext = dwHelpContext;
        return S_OK;
    }

private:
    // Private, so the object cannot be deleted or put on the stack from outside; Release ends it.
    ~ErrorInfo() = default;

    static HRESULT Load(const CComBSTR& field, BSTR* out) { return out ? field.CopyTo(out) : E_INVALIDARG; }
    static HRESULT Store(CComBSTR& field, LPOLESTR text)
    {
        field = text;
        // A null text clears the field and is a success. A field left empty by a non-null text
        // means that the string could not be allocated.
        return (text && !field) ? E_OUTOFMEMORY : S_OK;
    }

    // Starts at zero; the QueryInterface in CreateErrorInfo takes the first reference.
    std::atomic<ULONG> m_references{0};
    GUID m_guid = GUID_NULL;
    CComBSTR m_source, m_description, m_helpFile;
    DWORD m_helpContext = 0;
};

thread_local CComPtr<IErrorInfo> t_errorInfo;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo)
{
    if (!pperrinfo) return E_INVALIDARG;
    *pperrinfo = nullptr;
    auto* info = new (std::nothrow) ErrorInfo;
    if (!info) return E_OUTOFMEMORY;
    return info->QueryInterface(IID_ICreateErrorInfo, reinterpret_cast<void**>(pperrinfo));
}

HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo)
{
    if (dwReserved != 0) return E_INVALIDARG;
    // The smart pointer takes its own reference and drops the one on the previous object; null
    // just clears the slot.
    t_errorInfo = perrinfo;
    return S_OK;
}

HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo)
{
    if (!pperrinfo) return E_INVALIDARG;
    *pperrinfo = nullptr;
    if (dwReserved != 0) return E_INVALIDARG;
    *pperrinfo = t_errorInfo.Detach();
    // Detach has passed the slot's reference to the caller, who must release it. A second call
    // without a new SetErrorInfo gives S_FALSE and null.
    return *pperrinfo ? S_OK : S_FALSE;
}
