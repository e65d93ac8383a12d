// A data item of the module over the host's services and a simulated phone made from a
// profile, as the benchmarks of cost per entry drive it: the registry of the built tree, the
// virtual clock (the phone's pauses are not timed), and the item's Backup and Restore.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bench_item.h"
#include "host/simulated_phone.h"
#include "host/subsystem_access.h"
#include "phone/profile.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "support/test_support.h"

namespace bench {

// A blank phone's profile with the section that `sectionXml` holds in place of its own.
inline phone::Profile BlankProfileWith(std::string_view sectionXml)
{
    phone::Profile profile = phone::MakeBlankProfile();
    std::string error;
    if (!phone::ParseProfileSection(sectionXml, profile, error))
        throw std::runtime_error("the benchmark's section: " + error);
    return profile;
}

class ProfileItem {
public:
    ProfileItem(const phone::Profile& profile, const CLSID& clsid, const char16_t* name, const char16_t* version)
        : m_registry("KX_REGISTRY", (test_support::program_folder() / "kx_registry.txt").string()),
          m_phone(phone::MakePhone(profile))
    {
        platform::registry::Reset();
        m_setup = host::ConnectSimulatedPhone({host::LinkKind::Plain}, m_phone);
        host::HostOptions options;
        options.communication = m_setup.service.p;
        options.phoneVersion = m_setup.versions;
        options.phoneFileSystem = m_setup.fileSystem;
        m_access = host::BuildSubsystemAccess(options);
        m_item.emplace(clsid, name, version, m_access->GetUnknown());
    }
    ~ProfileItem()
    {
        m_item.reset();
        platform::registry::Reset();
    }
    ProfileItem(const ProfileItem&) = delete;
    ProfileItem& operator=(const ProfileItem&) = delete;

    CComPtr<IStorage> Backup() { return m_item->Backup(); }
    void Restore(IStorage* storage) { m_item->Restore(storage); }

private:
    platform::ScopedVirtualClock m_clock;
    test_support::ScopedEnv m_registry;
    phone::ProfiledPhone m_phone;
    host::SimulatedPhone m_setup;
    CComPtr<CComObject<host::SubsystemAccess>> m_access;
    std::optional<ModuleItem> m_item;
};

}  // namespace bench
