// The fixture every item's tests stand on: the module as the build installs it (created by
// class id through the registry, as a host creates it), a host with its services (a
// recording log, the demo product configuration, the phone version and file-system services), a simulated
// phone connected over the communication library, with its frames traced, and memory
// storages with helpers to back up, restore and read the stored document.
//
//     class Calendar : public test_support::ItemTest {};        // the demo phone
//     TEST_F(Calendar, ...) {
//         auto item = CreateItem(CLSID_Organizer, "Calendar", "1.0");
//         const std::optional<std::string> stored = BackupDocument(item);
//         ConnectPhone(blankProfile);                           // a restore into a blank phone
//         ...
//     }
//
// A test that starts on another phone passes its profile to the constructor (the blank
// phone: phone::MakeBlankProfile()).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/diagnostic_log.h"
#include "host/simulated_phone.h"
#include "host/subsystem_access.h"
#include "kxapi/configuration.h"
#include "kxapi/dataitem.h"
#include "kxapi/moduleclasses.h"
#include "kxapi/phoneversion.h"
#include "phone/phone.h"
#include "phone/profile.h"
#include "phone/servers/info.h"
#include "platform/clock.h"
#include "test_support.h"
#include "error_info.h"

namespace test_support {

inline std::u16string Wide(const std::string& text) { return platform::utf8_to_wide(text); }

// The whole document an item writes: `inner` inside its item element.
std::string Document(const std::string& item, const std::string& inner, const std::string& version = "1.0");

CComPtr<IStorage> MemoryStorage();
// The bytes of the storage's stream `name`; none when it has no such stream.
std::optional<std::string> StreamText(IStorage* storage, const std::string& name);
void WriteStream(IStorage* storage, const std::string& name, const std::string& bytes);
// The names of the storage's elements, in its order.
std::vector<std::string> ElementNames(IStorage* storage);

class ItemTest : public ::testing::Test {
protected:
    ItemTest() : ItemTest(phone::Profile::Demo()) {}
    // A host connected to the phone that `profile` makes.
    explicit ItemTest(const phone::Profile& profile);
    ~ItemTest() override;

    // A fresh simulated phone made from `profile`, with the host's services over it.
    void ConnectPhone(const phone::Profile& profile);
    // The demo phone with its product-information server's state changed by `change`.
    template <class Change>
    void ConnectPhoneWithInfo(Change change)
    {
        phone::Profile profile = phone::Profile::Demo();
        change(profile.Section<phone::InfoSection>().state);
        ConnectPhone(profile);
    }
    // A phone put together by the test, and the version service the host offers with it.
    void ConnectPhone(std::shared_ptr<phone::Phone> phone, CComPtr<IPhoneVersionService> versions);
    // A host without a phone whose version service is `service` (null: none).
    void UseVersionService(IPhoneVersionService* service);
    // Another product configuration (null: none) for the items created from now on.
    void UseConfiguration(IConfigurationSet* configuration);

    // The item of class `clsid` for the row (name, version), holding the host's access
    // unless `withAccess` is false. An empty name or version is left unset.
    CComPtr<IDataItemComponent> CreateItem(REFCLSID clsid, const std::string& name, const std::string& version,
                                           bool withAccess = true);

    HRESULT Backup(IDataItemComponent* item, IStorage* storage, const std::string& stream = "Item");
    HRESULT Restore(IDataItemComponent* item, IStorage* storage, const std::string& stream = "Item");
    // The document a backup into a new storage stores; none when the backup fails (its
    // error then shows as a test failure).
    std::optional<std::string> BackupDocument(IDataItemComponent* item, const std::string& stream = "Item");
    // Restores `document`, stored as the stream `stream` of a new storage.
    HRESULT RestoreDocument(IDataItemComponent* item, const std::string& document, const std::string& stream = "Item");
    // The state of a phone made from a profile, as a profile.
    phone::Profile PhoneState() const;

    // Whether the log holds a scope record with exactly this text.
    bool Traced(const std::string& text) const;
    // The frames since the phone was connected, one line each: "> hex" to the phone, "< hex" from it.
    std::vector<std::string> Frames() const;

    platform::ScopedVirtualClock clock;  // the phone's replies and time-outs cost no real time
    CComPtr<CComObject<host::RecordingLog>> log;
    CComPtr<IConfigurationSet> productConfiguration;  // the host's: the demo one unless a test says otherwise
    HANDLE abortEvent = nullptr;
    phone::ProfiledPhone device;   // the phone made from a profile, if it was
    host::SimulatedPhone simulated;
    std::shared_ptr<phone::Phone> router;  // the connected phone's servers
    CComPtr<IPhoneVersionService> versions;  // what the host offers as its phone version service
    CComPtr<CComObject<host::SubsystemAccess>> access;

private:
    void BuildAccess();

    ScopedEnv m_registry;
    std::filesystem::path m_tracePath;
};

}  // namespace test_support
