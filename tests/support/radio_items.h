// What the tests of the five items share: the fixture over the demo phone, the sections of
// the phone's state they check, and the envelope an item stream keeps its payload in.
#pragma once

#include <string>

#include "phone/servers/mon.h"
#include "phone/servers/panel.h"
#include "phone/servers/radio.h"
#include "phone/servers/sms.h"
#include "phone/servers/zenq.h"
#include "item_test.h"

namespace radio_items {

using namespace test_support;

// The stream of an item that keeps `payload` in the SettingsData envelope.
inline std::string Envelope(const std::string& item, const std::string& version, const std::string& payload)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<SettingsData><" + item + " Version=\"" + version +
           "\"><![CDATA[" + payload + "]]></" + item + "></SettingsData>\r\n";
}

// A storage holding `stream` as its stream "Item".
inline CComPtr<IStorage> StorageWith(const std::string& stream)
{
    auto storage = MemoryStorage();
    WriteStream(storage, "Item", stream);
    return storage;
}

class ItemsTest : public ItemTest {
protected:
    ItemsTest() = default;
    explicit ItemsTest(const phone::Profile& profile) : ItemTest(profile) {}

    // The server of type T of the connected phone.
    template <class T>
    T& Server()
    {
        auto* server = dynamic_cast<T*>(router->FindServer(T::kResource));
        EXPECT_NE(server, nullptr);
        return *server;
    }
    // A phone made from the demo with the state of T's section changed by `change`.
    template <class T, class Change>
    void ConnectDemoWith(Change change)
    {
        phone::Profile profile = phone::Profile::Demo();
        change(profile.Section<phone::ServerSection<T>>());
        ConnectPhone(profile);
    }
    // The number of frames sent to the phone since it was connected.
    std::size_t Sent() const
    {
        std::size_t sent = 0;
        for (const std::string& line : Frames())
            sent += line.starts_with(">");
        return sent;
    }
};

}  // namespace radio_items
