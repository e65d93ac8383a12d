#include "phone/servers/settings_section.h"

#include "phone/demo_settings.h"
#include "phone/profile_xml.h"
#include "phone/section.h"

namespace phone {

namespace {

template <class ServerType>
ServerType& ServerOf(Phone& phone)
{
    if (auto* server = dynamic_cast<ServerType*>(phone.FindServer(ServerType::kResource)))
        return *server;
    return static_cast<ServerType&>(phone.AddServer(std::make_unique<ServerType>()));
}

template <class Map>
void Zero(Map& settings)
{
    for (auto& [number, bytes] : settings)
        std::fill(bytes.begin(), bytes.end(), BYTE{0});
}

class SettingsProfileSection final : public SectionOf<SettingsSection> {
    SettingsSection DemoState() const override
    {
        SettingsSection demo;
        demo.settings = DemoSettings();
        // The language settings the demo product configuration lists (the phone's language,
        // the writing language and the predictive-text languages), and the presence state.
        demo.settings.garbage[0x40] = {0x01};
        demo.settings.garbage[0x41] = {0x02};
        demo.settings.garbage[0x4A] = {0x1F, 0x02, 0x07};
        demo.settings.garbage[GarbageServer::kPresenceState] = {0x01};
        return demo;
    }

    // The demo's settings, each of its size, every byte zero.
    SettingsSection BlankState() const override
    {
        SettingsSection blank = DemoState();
        Zero(blank.settings.nvd);
        Zero(blank.settings.garbage);
        return blank;
    }

    void ParseState(xmlNode* section, SettingsSection& parsed) const override
    {
        using namespace xml;
        parsed.nvdVersion = IsiVersionAttribute(section, "NvdIsiVersion", parsed.nvdVersion);
        parsed.garbageVersion = IsiVersionAttribute(section, "GarbageIsiVersion", parsed.garbageVersion);
        StoredSettings& settings = parsed.settings;
        for (xmlNode* element : Elements(section)) {
            const std::string name = xml::Name(element);
            const std::string what = name + Where(element);
            bool added = false;
            if (name == "Nvd")
                added = settings.nvd.emplace(NumberAttribute<std::uint32_t>(element, "Number"), HexBytes(TextOf(element), what)).second;
            else if (name == "Garbage")
                added = settings.garbage.emplace(NumberAttribute<std::uint8_t>(element, "Number"), HexBytes(TextOf(element), what)).second;
            else
                Fail("unknown element " + name + " in Settings" + Where(element));
            if (!added)
                Fail(what + ": a number given twice");
        }
    }

    void FormatState(xml::Writer& out, const SettingsSection& written) const override
    {
        const SettingsSection defaults;
        if (written == defaults)
            return;
        xmlNode* section = out.Element(out.Root(), SettingsSection::kName);
        if (written.nvdVersion != defaults.nvdVersion)
            xml::Writer::Attribute(section, "NvdIsiVersion", xml::IsiVersionText(written.nvdVersion));
        if (written.garbageVersion != defaults.garbageVersion)
            xml::Writer::Attribute(section, "GarbageIsiVersion", xml::IsiVersionText(written.garbageVersion));
        for (const auto& [number, bytes] : written.settings.nvd)
            xml::Writer::Attribute(out.TextElement(section, "Nvd", xml::HexText(bytes)), "Number", xml::Hex(number));
        for (const auto& [number, bytes] : written.settings.garbage)
            xml::Writer::Attribute(out.TextElement(section, "Garbage", xml::HexText(bytes)), "Number", std::to_string(number));
    }

    void BuildState(const SettingsSection& state, PhoneParts& parts) const override
    {
        parts.phone.AddServer(std::make_unique<NvdServer>(state.nvdVersion));
        parts.phone.AddServer(std::make_unique<GarbageServer>(state.garbageVersion));
        LoadSettings(parts.phone, state.settings);
    }

    void ReadState(PhoneParts& parts, SettingsSection& state) const override
    {
        state.settings = ReadSettings(parts.phone, state.settings);
        if (const Server* nvd = parts.phone.FindServer(NvdServer::kResource))
            state.nvdVersion = nvd->Version();
        if (const Server* garbage = parts.phone.FindServer(GarbageServer::kResource))
            state.garbageVersion = garbage->Version();
    }
};

[[maybe_unused]] const bool kRegistered = RegisterSection(std::make_unique<SettingsProfileSection>(), 20);

}  // namespace

void LoadSettings(Phone& phone, const StoredSettings& settings)
{
    NvdServer& nvd = ServerOf<NvdServer>(phone);
    for (const auto& [number, bytes] : settings.nvd)
        nvd.SetSetting(number, bytes);
    GarbageServer& garbage = ServerOf<GarbageServer>(phone);
    for (const auto& [number, bytes] : settings.garbage)
        garbage.SetSetting(number, bytes);
}

StoredSettings ReadSettings(Phone& phone, const StoredSettings& numbers)
{
    StoredSettings settings;
    auto* nvd = dynamic_cast<NvdServer*>(phone.FindServer(NvdServer::kResource));
    for (const auto& entry : numbers.nvd)
        if (const auto bytes = nvd ? nvd->Setting(entry.first) : std::nullopt)
            settings.nvd[entry.first] = *bytes;
    auto* garbage = dynamic_cast<GarbageServer*>(phone.FindServer(GarbageServer::kResource));
    for (const auto& entry : numbers.garbage)
        if (const auto bytes = garbage ? garbage->Setting(entry.first) : std::nullopt)
            settings.garbage[entry.first] = *bytes;
    return settings;
}

}  // namespace phone
