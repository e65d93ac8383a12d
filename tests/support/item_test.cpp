#include "item_test.h"

#include <unistd.h>

#include <atomic>
#include <fstream>

#include "host/product_configuration.h"
#include "platform/codepage.h"
#include "platform/handles.h"
#include "platform/registry.h"
#include "platform/storage.h"

namespace test_support {

std::string Document(const std::string& item, const std::string& inner, const std::string& version)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SettingsData><" + item + " Version=\"" + version + "\">" + inner +
           "</" + item + "></SettingsData>\r\n";
}

CComPtr<IStorage> MemoryStorage()
{
    CComPtr<IStorage> storage;
    EXPECT_EQ(StgCreateMemoryStorage(&storage), S_OK);
    return storage;
}

std::optional<std::string> StreamText(IStorage* storage, const std::string& name)
{
    CComPtr<IStream> stream;
    if (FAILED(storage->OpenStream(Wide(name).c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream)))
        return std::nullopt;
    std::string bytes;
    char buffer[4096];
    ULONG read = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0)
        bytes.append(buffer, read);
    return bytes;
}

void WriteStream(IStorage* storage, const std::string& name, const std::string& bytes)
{
    CComPtr<IStream> stream;
    ASSERT_EQ(storage->CreateStream(Wide(name).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream), S_OK);
    ASSERT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr), S_OK);
}

std::vector<std::string> ElementNames(IStorage* storage)
{
    std::vector<std::string> names;
    CComPtr<IEnumSTATSTG> elements;
    if (FAILED(storage->EnumElements(0, nullptr, 0, &elements)))
        return names;
    STATSTG stat{};
    while (elements->Next(1, &stat, nullptr) == S_OK) {
        names.push_back(platform::wide_to_utf8(stat.pwcsName));
        CoTaskMemFree(stat.pwcsName);
    }
    return names;
}

namespace {

// A trace file of its own for every fixture of the process.
std::filesystem::path NewTracePath()
{
    static std::atomic<int> count = 0;
    return std::filesystem::temp_directory_path() /
           ("kx_item_trace_" + std::to_string(::getpid()) + "_" + std::to_string(++count) + ".txt");
}

}  // namespace

ItemTest::ItemTest(const phone::Profile& profile)
    : m_registry("KX_REGISTRY", (program_folder() / "kx_registry.txt").string()), m_tracePath(NewTracePath())
{
    platform::registry::Reset();
    log = host::RecordingLog::Create();
    EXPECT_EQ(host::LoadProductConfiguration(host::DemoProductConfigurationPath(), &productConfiguration), S_OK)
        << TakeErrorDescription();
    abortEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ConnectPhone(profile);
}

ItemTest::~ItemTest()
{
    access.Release();
    simulated = {};
    CloseHandle(abortEvent);
    std::error_code ignored;
    std::filesystem::remove(m_tracePath, ignored);
    platform::registry::Reset();
}

void ItemTest::ConnectPhone(const phone::Profile& profile)
{
    device = phone::MakePhone(profile);
    router = std::dynamic_pointer_cast<phone::Phone>(device.phone);
    simulated = host::ConnectSimulatedPhone({host::LinkKind::Plain, m_tracePath.string()}, device);
    versions = simulated.versions;
    BuildAccess();
}

void ItemTest::ConnectPhone(std::shared_ptr<phone::Phone> phone, CComPtr<IPhoneVersionService> service)
{
    device = {};
    router = phone;
    simulated = host::ConnectSimulatedPhone({host::LinkKind::Plain, m_tracePath.string()}, std::move(phone));
    versions = std::move(service);
    BuildAccess();
}

void ItemTest::UseVersionService(IPhoneVersionService* service)
{
    host::HostOptions options;
    options.log = log;
    options.phoneVersion = service;
    access = host::BuildSubsystemAccess(options);
}

void ItemTest::UseConfiguration(IConfigurationSet* configuration)
{
    productConfiguration = configuration;
    BuildAccess();
}

void ItemTest::BuildAccess()
{
    host::HostOptions options;
    options.log = log;
    options.communication = simulated.service;
    options.phoneVersion = versions;
    options.phoneFileSystem = simulated.fileSystem;
    options.configuration = productConfiguration;
    access = host::BuildSubsystemAccess(options);
}

CComPtr<IDataItemComponent> ItemTest::CreateItem(REFCLSID clsid, const std::string& name, const std::string& version,
                                                 bool withAccess)
{
    CComPtr<IDataItemComponent> item;
    EXPECT_EQ(CoCreateInstance(clsid, &item), S_OK);
    if (!item)
        return item;
    if (!name.empty()) {
        EXPECT_EQ(item->put_Name(CComBSTR(Wide(name))), S_OK);
    }
    if (!version.empty()) {
        EXPECT_EQ(item->put_Version(CComBSTR(Wide(version))), S_OK);
    }
    if (withAccess) {
        CComQIPtr<ISetSubsystemAccess> taker(item);
        EXPECT_TRUE(taker);
        if (taker) {
            EXPECT_EQ(taker->SetSubsystemAccess(access->GetUnknown()), S_OK);
        }
    }
    return item;
}

HRESULT ItemTest::Backup(IDataItemComponent* item, IStorage* storage, const std::string& stream)
{
    return item->Backup(storage, CComBSTR(Wide(stream)), 0, abortEvent);
}

HRESULT ItemTest::Restore(IDataItemComponent* item, IStorage* storage, const std::string& stream)
{
    return item->Restore(storage, CComBSTR(Wide(stream)), 0, abortEvent);
}

std::optional<std::string> ItemTest::BackupDocument(IDataItemComponent* item, const std::string& stream)
{
    CComPtr<IStorage> storage = MemoryStorage();
    const HRESULT hr = Backup(item, storage, stream);
    EXPECT_EQ(hr, S_OK) << TakeErrorDescription();
    if (FAILED(hr))
        return std::nullopt;
    return StreamText(storage, stream);
}

HRESULT ItemTest::RestoreDocument(IDataItemComponent* item, const std::string& document, const std::string& stream)
{
    CComPtr<IStorage> storage = MemoryStorage();
    WriteStream(storage, stream, document);
    return Restore(item, storage, stream);
}

phone::Profile ItemTest::PhoneState() const
{
    EXPECT_TRUE(device.phone) << "the phone was not made from a profile";
    return device.phone ? phone::CurrentProfile(device) : phone::Profile{};
}

bool ItemTest::Traced(const std::string& text) const
{
    for (const host::LoggedRecord& record : log->Records())
        if (record.method == host::LoggedRecord::Scope && record.text == text)
            return true;
    return false;
}

std::vector<std::string> ItemTest::Frames() const
{
    std::ifstream file(m_tracePath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace test_support
