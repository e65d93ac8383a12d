// A data item of the module as a host drives it in a benchmark: made by its class, given its
// name, version and subsystem access, backed up into a new memory storage and restored from
// one. A failing step throws, so that a benchmark never times a failure.
#pragma once

#include <stdexcept>
#include <string>

#include "kxapi/registry.h"
#include "kxapi/subsystem.h"
#include "platform/com.h"
#include "platform/comptr.h"
#include "platform/handles.h"
#include "platform/storage.h"

namespace bench {

class ModuleItem {
public:
    ModuleItem(const CLSID& clsid, const char16_t* name, const char16_t* version, IUnknown* access) : m_name(name)
    {
        m_abort = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        Check(CoCreateInstance(clsid, &m_item), "item");
        Check(CComQIPtr<ISetSubsystemAccess>(m_item)->SetSubsystemAccess(access), "access");
        m_item->put_Name(CComBSTR(name));
        m_item->put_Version(CComBSTR(version));
    }
    ~ModuleItem()
    {
        m_item.Release();
        CloseHandle(m_abort);
    }
    ModuleItem(const ModuleItem&) = delete;
    ModuleItem& operator=(const ModuleItem&) = delete;

    // The item's stream is named after the item.
    CComPtr<IStorage> Backup()
    {
        CComPtr<IStorage> storage;
        Check(StgCreateMemoryStorage(&storage), "storage");
        Check(m_item->Backup(storage, CComBSTR(m_name.c_str()), 0, m_abort), "backup");
        return storage;
    }
    void Restore(IStorage* storage) { Check(m_item->Restore(storage, CComBSTR(m_name.c_str()), 0, m_abort), "restore"); }

    static void Check(HRESULT hr, const char* what)
    {
        if (FAILED(hr))
            throw std::runtime_error(std::string(what) + " failed");
    }

private:
    std::u16string m_name;
    HANDLE m_abort = nullptr;
    CComPtr<IDataItemComponent> m_item;
};

}  // namespace bench
