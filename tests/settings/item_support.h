// The general data-access item as the build installs it, a host with the demo product
// configuration, and simulated phones that hold the demo's settings.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "host/phone_version_service.h"
#include "host/product_configuration.h"
#include "host/simulated_phone.h"
#include "host/subsystem_access.h"
#include "kxapi/registry.h"
#include "phone/demo_settings.h"
#include "phone/profile.h"
#include "phone/servers/file.h"
#include "platform/clock.h"
#include "platform/handles.h"
#include "platform/registry.h"
#include "platform/test_support.h"
#include "settings_support.h"

namespace settings_test {

// The demo phone's MCU software version text, and its first line: the software version that
// the demo configuration describes.
inline const std::string kDemoVersionText = *phone::Profile::Demo().versions.mcuSoftware;
inline constexpr char kDemoSoftwareVersion[] = "V 21.0.045";

// The twenty rows of the item, in the component table's order.
inline const std::vector<CItemIdentity>& TwentyRows()
{
    static const std::vector<CItemIdentity> rows = [] {
        std::vector<CItemIdentity> list;
        for (const char16_t* name :
             {u"PushToTalkSettings", u"StaticMenuSettings", u"GPRSModemSettings", u"BrowserPreferences",
              u"BrowserPreferencesHidden", u"CameraSettings", u"StartupSettings", u"StartupSettingsHidden",
              u"ShutdownSettings", u"ShutdownSettingsHidden", u"ScreenSaver", u"BluetoothSettings",
              u"SpreloAppearanceSettings", u"OperatorLogo", u"CallSettings", u"CallSettingsHidden", u"ContactsSettings",
              u"CalculatorSettings", u"MiniDisplaySettings"})
            list.push_back({CStringW(name), CStringW(u"1.0")});
        list.push_back({CStringW(u"DateTimeUiSettings"), CStringW(u"2.0")});
        return list;
    }();
    return rows;
}

// A phone with the file server (holding the files the settings name) and the settings.
inline std::shared_ptr<phone::Phone> PhoneWith(const phone::StoredSettings& settings)
{
    auto simulated = std::make_shared<phone::Phone>();
    auto files = std::make_unique<phone::FileServer>();
    phone::AddDemoSettingFiles(files->Store());
    simulated->AddServer(std::move(files));
    phone::LoadSettings(*simulated, settings);
    return simulated;
}

// The demo's settings with every byte changed and every length kept.
inline phone::StoredSettings Differing(phone::StoredSettings settings)
{
    for (auto& entry : settings.nvd)
        for (BYTE& byte : entry.second)
            byte ^= 0xA5;
    for (auto& entry : settings.garbage)
        for (BYTE& byte : entry.second)
            byte ^= 0xA5;
    return settings;
}

class ItemTest : public ::testing::Test {
protected:
    ItemTest()
        : m_registry("KX_REGISTRY", (test_support::program_folder() / "kx_registry.txt").string()),
          m_tracePath(std::filesystem::temp_directory_path() / ("kx_settings_trace_" + std::to_string(::getpid()) + ".txt"))
    {
        platform::registry::Reset();
        EXPECT_EQ(host::LoadProductConfiguration(host::DemoProductConfigurationPath(), &configuration), S_OK)
            << TakeErrorDescription();
        abortEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    }
    ~ItemTest() override
    {
        item.Release();
        CloseHandle(abortEvent);
        std::filesystem::remove(m_tracePath);
        platform::registry::Reset();
    }

    // Connects a new item to `phone`, whose MCU software version text is `versionText`.
    void Connect(std::shared_ptr<phone::Phone> simulated, const std::string& versionText = kDemoVersionText)
    {
        item.Release();
        phone = std::move(simulated);
        setup = host::ConnectSimulatedPhone({host::LinkKind::Plain, m_tracePath.string()}, phone);
        facts = std::make_shared<phone::ProductFacts>(phone::VersionTexts{.mcuSoftware = versionText});
        host::HostOptions options;
        options.communication = setup.service.p;
        options.configuration = configuration;
        options.phoneVersion = host::PhoneVersionService::Create(facts);
        access = host::BuildSubsystemAccess(options);
        ASSERT_EQ(CoCreateInstance(CLSID_GeneralDataAccess, &item), S_OK);
        ASSERT_EQ(CComQIPtr<ISetSubsystemAccess>(item)->SetSubsystemAccess(access->GetUnknown()), S_OK);
    }

    HRESULT Backup(const CItemIdentity& row, IStorage* storage)
    {
        Name(row);
        return item->Backup(storage, CComBSTR(row.name.view()), 0, abortEvent);
    }
    HRESULT Restore(const CItemIdentity& row, IStorage* storage)
    {
        Name(row);
        return item->Restore(storage, CComBSTR(row.name.view()), 0, abortEvent);
    }

    // The frames of the run so far, one line each: "> hex" to the phone, "< hex" from it.
    std::vector<std::string> Trace() const
    {
        std::ifstream file(m_tracePath);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

    phone::NvdServer& Nvd() { return dynamic_cast<phone::NvdServer&>(*phone->FindServer(phone::NvdServer::kResource)); }
    phone::GarbageServer& Garbage()
    {
        return dynamic_cast<phone::GarbageServer&>(*phone->FindServer(phone::GarbageServer::kResource));
    }

    platform::ScopedVirtualClock clock;
    CComPtr<IConfigurationSet> configuration;
    std::shared_ptr<phone::Phone> phone;
    host::SimulatedPhone setup;
    std::shared_ptr<phone::ProductFacts> facts;  // the phone's version texts
    CComPtr<CComObject<host::SubsystemAccess>> access;
    CComPtr<IDataItemComponent> item;
    HANDLE abortEvent = nullptr;

private:
    void Name(const CItemIdentity& row)
    {
        item->put_Name(CComBSTR(row.name.view()));
        item->put_Version(CComBSTR(row.version.view()));
    }

    test_support::ScopedEnv m_registry;
    std::filesystem::path m_tracePath;
};

inline CComPtr<IStorage> NewStorage()
{
    CComPtr<IStorage> storage;
    EXPECT_EQ(StgCreateMemoryStorage(&storage), S_OK);
    return storage;
}

// The bytes of a stream of the storage; empty when there is none.
inline std::string StreamBytes(IStorage* storage, const CStringW& name)
{
    CComPtr<IStream> stream;
    if (FAILED(storage->OpenStream(name.GetString(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream)))
        return {};
    std::string bytes;
    char piece[4096];
    for (ULONG read = 0; SUCCEEDED(stream->Read(piece, sizeof piece, &read)) && read > 0;)
        bytes.append(piece, read);
    return bytes;
}

inline void StoreStream(IStorage* storage, const CStringW& name, const std::string& bytes)
{
    CComPtr<IStream> stream;
    ASSERT_EQ(storage->CreateStream(name.GetString(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, 0, &stream), S_OK);
    ULONG written = 0;
    ASSERT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written), S_OK);
}

}  // namespace settings_test
