// A data item built on the framework's templates, whose hooks record their calls and do
// what a test asks of them; and the helpers the framework tests share.
#pragma once

#include "error_info.h"
#include <functional>
#include <string>
#include <vector>

#include "framework/dataitemclass.h"
#include "platform/codepage.h"
#include "platform/errorinfo.h"
#include "platform/storage.h"

KX_DEFINE_GUID(CLSID_TestItem, "0E7C4F2A-5B1D-4C83-9A6E-2D8F1B3C5A01");

// One call of a hook, as the hook saw it.
struct HookCall {
    std::string operation;  // "Backup" or "Restore"
    CItemIdentity item;
    IStorage* storage;
    CStringW streamName;
    LONG flags;
};

class CTestItem : public CDataItemClass<CTestItem, &CLSID_TestItem> {
public:
    HRESULT BackupDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG flags)
    {
        return Hook("Backup", item, storage, streamName, flags);
    }
    HRESULT RestoreDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG flags)
    {
        return Hook("Restore", item, storage, streamName, flags);
    }

    static CComPtr<CComObject<CTestItem>> Create()
    {
        CComObject<CTestItem>* item = nullptr;
        CComObject<CTestItem>::CreateInstance(&item);
        return item;
    }

    // The stored name itself, not a copy.
    BSTR StoredName() const { return m_bstrName; }

    std::vector<HookCall> calls;
    // What the hooks do after recording the call; without it they answer S_OK.
    std::function<HRESULT(CTestItem&)> action;

private:
    HRESULT Hook(const char* operation, const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                 LONG flags)
    {
        calls.push_back({operation, item, storage, streamName, flags});
        return action ? action(*this) : S_OK;
    }
};

namespace frameworktest {

using test_support::TakeErrorDescription;

inline CComPtr<IStorage> MemoryStorage()
{
    CComPtr<IStorage> storage;
    StgCreateMemoryStorage(&storage);
    return storage;
}

}  // namespace frameworktest
