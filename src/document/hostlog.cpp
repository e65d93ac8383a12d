#include "document/hostlog.h"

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
