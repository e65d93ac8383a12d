#include "items/not_built.h"

#include "platform/codepage.h"
#include "platform/errorinfo.h"

HRESULT ReportNotBuilt(const std::string& className, IDLogInterface* log) noexcept
{
    try {
        const std::string text = className + ": not available in this build";
        if (log)
            log->Write(kLogLevelError, CLogRecord(text, E_NOTIMPL));
        CComPtr<ICreateErrorInfo> create;
        if (SUCCEEDED(CreateErrorInfo(&create)) && create) {
            std::u16string description = platform::to_wide(text);
            create->SetDescription(description.data());
            create->SetGUID(IID_IDataItemComponent);
            if (CComQIPtr<IErrorInfo> info(create); info)
                SetErrorInfo(0, info);
        }
    } catch (...) {
        // The report never fails: the caller answers E_NOTIMPL in any case.
    }
    return E_NOTIMPL;
}
