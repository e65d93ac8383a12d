#include "framework/productapifeature.h"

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
