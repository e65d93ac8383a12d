// What the restore targets share: the module as installed with the demo product configuration,
// the component rows of one class (those its declaration lists, in table order), and one restore of a stored stream from outside into a fresh
// demo phone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "framework/componentregistry.h"
#include "host/product_configuration.h"
#include "host/simulated_phone.h"
#include "host/subsystem_access.h"
#include "phone/profile.h"
#include "platform/clock.h"
#include "platform/handles.h"
#include "platform/registry.h"
#include "support/test_support.h"

namespace fuzz {

class RestoreHost {
public:
    RestoreHost(const CLSID& clsid, std::span<const ComponentRow> rows) : m_clsid(clsid), m_rows(rows.begin(), rows.end())
    {
        setenv("KX_REGISTRY", (test_support::program_folder() / "kx_registry.txt").c_str(), 1);
        platform::registry::Reset();
        if (host::LoadProductConfiguration(host::DemoProductConfigurationPath(), &m_configuration) != S_OK)
            std::abort();
        m_abortEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    }

    // The first byte picks the row, the rest is the row's stream in the backup.
    void Restore(const std::uint8_t* data, std::size_t size)
    {
        if (size == 0 || m_rows.empty())
            return;
        const ComponentRow& row = m_rows[data[0] % m_rows.size()];
        const phone::ProfiledPhone phone = phone::MakePhone(phone::Profile::Demo());
        host::SimulatedPhone setup = host::ConnectSimulatedPhone({}, phone);
        host::HostOptions options;
        options.communication = setup.service.p;
        options.configuration = m_configuration;
        options.phoneVersion = setup.versions;
        CComPtr<CComObject<host::SubsystemAccess>> access = host::BuildSubsystemAccess(options);
        CComPtr<IDataItemComponent> item;
        if (CoCreateInstance(m_clsid, &item) != S_OK ||
            CComQIPtr<ISetSubsystemAccess>(item)->SetSubsystemAccess(access->GetUnknown()) != S_OK)
            std::abort();
        item->put_Name(CComBSTR(row.name));
        item->put_Version(CComBSTR(row.version));
        // The stream is named after the row, cut to the 31 characters an element name holds.
        const std::u16string stream = std::u16string(row.name).substr(0, 31);
        CComPtr<IStorage> backup = BackupWith(stream.c_str(), data + 1, size - 1);
        item->Restore(backup, CComBSTR(stream.c_str()), 0, m_abortEvent);
        CComPtr<IErrorInfo> error;
        GetErrorInfo(0, &error);
    }

private:
    static CComPtr<IStorage> BackupWith(const char16_t* stream, const std::uint8_t* data, std::size_t size)
    {
        CComPtr<IStorage> storage;
        CComPtr<IStream> item;
        if (FAILED(StgCreateMemoryStorage(&storage)) ||
            FAILED(storage->CreateStream(stream, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &item)))
            std::abort();
        ULONG written = 0;
        item->Write(data, static_cast<ULONG>(size), &written);
        return storage;
    }

    platform::ScopedVirtualClock m_clock;
    const CLSID& m_clsid;
    CComPtr<IConfigurationSet> m_configuration;
    std::vector<ComponentRow> m_rows;
    HANDLE m_abortEvent = nullptr;
};

}  // namespace fuzz
