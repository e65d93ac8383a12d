// What the messaging tests share: the fixture over the demo phone, with the messaging
// server at a version of each generation, its lists, and the frames sent to it.
#pragma once

#include <string>
#include <vector>

#include "phone/servers/messaging.h"
#include "item_test.h"

namespace messaging_test {

using namespace test_support;

constexpr char kShortcutsRow[] = "PreprogrammedMMSDestinationAddresses";
constexpr char kPostcardsRow[] = "PostcardServiceAddresses";

// A server of each generation: the older one, the newer with the short read, with the long one.
constexpr phone::IsiVersion kOlder{11, 0};
constexpr phone::IsiVersion kNewer{14, 2};
constexpr phone::IsiVersion kLongRead{15, 0};
constexpr phone::IsiVersion kVersions[] = {kOlder, kNewer, kLongRead};

inline std::string VersionText(phone::IsiVersion version)
{
    return std::to_string(version.major) + "." + std::to_string(version.minor);
}

// The document of a row with these entries, laid out as Backup lays it out.
inline std::string ListDocument(const std::string& row, const std::vector<phone::MessagingEntry>& entries)
{
    if (entries.empty())
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SettingsData><" + row + " Version=\"1.0\"/></SettingsData>\r\n";
    std::string inner;
    for (const phone::MessagingEntry& entry : entries)
        inner += "\n\t<Entry>\n\t\t<Title>" + platform::wide_to_utf8(entry.title) + "</Title>\n\t\t<Address>" +
                 platform::wide_to_utf8(entry.address) + "</Address>\n\t</Entry>";
    return Document(row, inner + "\n");
}

// A document of entries given as their XML, without layout.
inline std::string Entries(const std::string& row, const std::string& entries, const std::string& version = "1.0")
{
    return Document(row, entries, version);
}

inline std::string EntryXml(const std::string& title, const std::string& address)
{
    return "<Entry><Title>" + title + "</Title><Address>" + address + "</Address></Entry>";
}

class MessagingTest : public ItemTest {
protected:
    MessagingTest() = default;

    CComPtr<IDataItemComponent> Item(const std::string& row, const std::string& version = "1.0")
    {
        return CreateItem(CLSID_MessagingSettings, row, version);
    }
    // The demo phone (or the blank one) with its messaging server at `version`.
    void ConnectAt(phone::IsiVersion version, bool blank = false)
    {
        phone::Profile profile = blank ? phone::MakeBlankProfile() : phone::Profile::Demo();
        profile.Section<phone::MessagingSection>().version = version;
        ConnectPhone(profile);
    }
    void ConnectWith(phone::IsiVersion version, phone::MessagingState state)
    {
        phone::Profile profile = phone::MakeBlankProfile();
        profile.Section<phone::MessagingSection>() = {};
        profile.Section<phone::MessagingSection>().version = version;
        profile.Section<phone::MessagingSection>().state = std::move(state);
        ConnectPhone(profile);
    }
    phone::MessagingState Lists() const { return PhoneState().Section<phone::MessagingSection>().state; }
    phone::MessagingServer& Server()
    {
        return dynamic_cast<phone::MessagingServer&>(*router->FindServer(phone::MessagingServer::kResource));
    }
    // The frames sent to the messaging server since the phone was connected, as hex text, with
    // the objects (byte 7) and the transaction id (byte 8), which the stream chooses, as 00.
    std::vector<std::string> SentToServer() const
    {
        std::vector<std::string> sent;
        for (std::string line : Frames()) {
            if (!line.starts_with("> ") || line.compare(2 + 3 * 3, 2, "66") != 0)
                continue;
            line = line.substr(2);
            for (const std::size_t at : {7u, 8u})
                if (line.size() >= 3 * at + 2)
                    line.replace(3 * at, 2, "00");
            sent.push_back(line);
        }
        return sent;
    }
};

}  // namespace messaging_test
