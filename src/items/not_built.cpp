#include "items/not_built.h"

#include <string>

#include "base/typename.h"
#include "framework/dataitemclass.h"
#include "items/objectentry.h"
#include "kxapi/registry.h"
#include "platform/codepage.h"
#include "platform/errorinfo.h"

namespace items::notbuilt {

// Sets "<class>: not available in this build" as the error information, logs it and
// answers E_NOTIMPL.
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

template <class X, const CLSID* pclsid>
class CNotBuiltItem : public CDataItemClass<X, pclsid> {
public:
    HRESULT BackupDataItem(const CItemIdentity&, IStorage*, const CStringW&, LONG) { return NotBuilt(); }
    HRESULT RestoreDataItem(const CItemIdentity&, IStorage*, const CStringW&, LONG) { return NotBuilt(); }

private:
    HRESULT NotBuilt() { return ReportNotBuilt(ReadableTemplateName(typeid(X)), this->GetLog()); }
};

}  // namespace items::notbuilt

#define KX_NOT_BUILT_ITEM(name)                                                               \
    class C##name : public items::notbuilt::CNotBuiltItem<C##name, &CLSID_##name> {}; \
    KX_DEFINE_OBJECT_ENTRY(name)
KX_NOT_BUILT_ITEMS(KX_NOT_BUILT_ITEM)
#undef KX_NOT_BUILT_ITEM
