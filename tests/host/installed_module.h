// The module as the build installs it: the registry file beside the test program names it,
// and CoCreateInstance finds its classes through that file only.
#pragma once

#include "support/error_info.h"
#include <gtest/gtest.h>

#include <string>

#include "host/diagnostic_log.h"
#include "host/subsystem_access.h"
#include "support/run_kxtool.h"
#include "kxapi/moduleclasses.h"
#include "platform/codepage.h"
#include "platform/com.h"
#include "platform/errorinfo.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "support/test_support.h"

namespace registrytest {

// Points KX_REGISTRY at the build's registry file for the test's length.
class InstalledModuleTest : public ::testing::Test {
protected:
    InstalledModuleTest() : m_registry("KX_REGISTRY", (test_support::program_folder() / "kx_registry.txt").string())
    {
        platform::registry::Reset();
        log = host::RecordingLog::Create();
        host::HostOptions options;
        options.log = log;
        access = host::BuildSubsystemAccess(options);
    }

    // The registry class, holding the host's access.
    CComPtr<IDataItemComponentDll> Registry()
    {
        CComPtr<IDataItemComponentDll> registry;
        EXPECT_EQ(CoCreateInstance(CLSID_DataItemComponentDll, &registry), S_OK);
        CComQIPtr<ISetSubsystemAccess> taker(registry);
        EXPECT_TRUE(taker);
        if (taker) {
            EXPECT_EQ(taker->SetSubsystemAccess(access->GetUnknown()), S_OK);
        }
        return registry;
    }

    CComPtr<IDataItemComponentInformations> List(LONG mask = 1)
    {
        CComPtr<IDataItemComponentInformations> list;
        if (auto registry = Registry()) {
            EXPECT_EQ(registry->CreateComponentList(mask, &list), S_OK);
        }
        return list;
    }

    // The module's path as its registration names it.
    static std::string ModulePath()
    {
        const std::u16string key = u"CLSID\\" + platform::to_u16string(CLSID_DataItemComponentDll) + u"\\InprocServer32";
        HKEY opened = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
            return {};
        char16_t path[MAX_PATH] = {};
        DWORD size = sizeof path;
        const LSTATUS status = RegQueryValueExW(opened, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size);
        RegCloseKey(opened);
        return status == ERROR_SUCCESS ? platform::wide_to_utf8(path) : std::string();
    }

    CComPtr<CComObject<host::RecordingLog>> log;
    CComPtr<CComObject<host::SubsystemAccess>> access;

private:
    test_support::ScopedEnv m_registry;
};

// The number of rows of the component table, as `kxtool list` prints them.
inline LONG ListedRowCount() { return static_cast<LONG>(kxtooltest::Lines(kxtooltest::RunKxtool({"list"}).out).size()); }

inline std::string Text(BSTR text) { return platform::wide_to_utf8(platform::view(text)); }

inline std::string NameOf(IDataItemComponentInformation* information)
{
    CComBSTR name, version;
    information->get_Name(&name);
    information->get_Version(&version);
    return Text(name) + " " + Text(version);
}

inline std::string NameOf(IDataItemComponent* item)
{
    CComBSTR name, version;
    item->get_Name(&name);
    item->get_Version(&version);
    return Text(name) + " " + Text(version);
}

using test_support::TakeErrorDescription;

}  // namespace registrytest
