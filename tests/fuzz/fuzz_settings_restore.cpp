// Stored settings documents from outside, restored through the module as installed: the
// first byte picks one of the rows of the settings item (its real name and version), the
// rest is the row's stream in the backup. Each input restores into a fresh demo phone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/componentregistry.h"
#include "host/product_configuration.h"
#include "host/simulated_phone.h"
#include "host/subsystem_access.h"
#include "kxapi/registry.h"
#include "phone/profile.h"
#include "platform/clock.h"
#include "platform/handles.h"
#include "platform/registry.h"
#include "platform/test_support.h"

namespace {

struct Host {
    Host()
    {
        setenv("KX_REGISTRY", (test_support::program_folder() / "kx_registry.txt").c_str(), 1);
        platform::registry::Reset();
        if (host::LoadProductConfiguration(host::DemoProductConfigurationPath(), &configuration) != S_OK)
            std::abort();
        for (const ComponentRow& row : ComponentTable())
            if (*row.clsid == CLSID_GeneralDataAccess)
                rows.push_back(&row);
        abortEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    }

    platform::ScopedVirtualClock clock;
    CComPtr<IConfigurationSet> configuration;
    std::vector<const ComponentRow*> rows;
    HANDLE abortEvent = nullptr;
};

Host& TheHost()
{
    static Host* host = new Host;  // lives to the end, as the module does
    return *host;
}

CComPtr<IStorage> BackupWith(const char16_t* stream, const std::uint8_t* data, std::size_t size)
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Host& host = TheHost();
    if (size == 0 || host.rows.empty())
        return 0;
    const ComponentRow& row = *host.rows[data[0] % host.rows.size()];
    const phone::ProfiledPhone phone = phone::MakePhone(phone::Profile::Demo());
    host::SimulatedPhone setup = host::ConnectSimulatedPhone({}, phone);
    host::HostOptions options;
    options.communication = setup.service.p;
    options.configuration = host.configuration;
    options.phoneVersion = setup.versions;
    CComPtr<CComObject<host::SubsystemAccess>> access = host::BuildSubsystemAccess(options);
    CComPtr<IDataItemComponent> item;
    if (CoCreateInstance(CLSID_GeneralDataAccess, &item) != S_OK ||
        CComQIPtr<ISetSubsystemAccess>(item)->SetSubsystemAccess(access->GetUnknown()) != S_OK)
        std::abort();
    item->put_Name(CComBSTR(row.name));
    item->put_Version(CComBSTR(row.version));
    CComPtr<IStorage> backup = BackupWith(row.name, data + 1, size - 1);
    item->Restore(backup, CComBSTR(row.name), 0, host.abortEvent);
    CComPtr<IErrorInfo> error;
    GetErrorInfo(0, &error);
    return 0;
}
