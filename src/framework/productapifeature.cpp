#include "framework/productapifeature.h"

CComPtr<IKxDiagnosticLogWrite> GetHostLogObject(ISubsystemAccess* access) noexcept
{
    if (!access)
        return nullptr;
    try {
        CComPtr<IUnknown> service;
        if (FAILED(access->GetSubsystem(&IID_IProductApiService, &service)) || !service)
            return nullptr;
        CComQIPtr<IProductApiService> productApi(service);
        if (!productApi)
            return nullptr;
        CComPtr<IUnknown> logObject;
        if (FAILED(productApi->GetLogObject(&logObject)) || !logObject)
            return nullptr;
        return CComQIPtr<IKxDiagnosticLogWrite>(logObject);
    } catch (...) {
        return nullptr;
    }
}

HRESULT ISetSubsystemAccessImpl::SetSubsystemAccess(IUnknown* access)
{
    m_pSubsystemAccess = nullptr;
    if (access) {
        CComQIPtr<ISubsystemAccess> typed(access);
        m_pSubsystemAccess = typed;  // not counted: the host keeps it alive
    }
    OnSubsystemAccessSet();
    return S_OK;
}

ISubsystemAccess* ISetSubsystemAccessImpl::GetSubsystemAccess()
{
    if (!m_pSubsystemAccess) {
        ReportFrameworkError(FrameworkError::NoSubsystemAccess);
        throw Qel::CHrException(SourcePosition(), FrameworkError::NoSubsystemAccess);
    }
    return m_pSubsystemAccess;
}
