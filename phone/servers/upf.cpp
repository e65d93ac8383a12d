#include "phone/servers/upf.h"

#include "phone/demo_settings.h"
#include "phone/isi.h"
#include "phone/phone.h"
#include "phone/profile_xml.h"
#include "phone/section.h"
#include "phone/servers/wire.h"

namespace phone {

namespace {

constexpr std::size_t kCountAt = 11;
constexpr std::size_t kBlocksAt = 12;
constexpr BYTE kTypeInfoId = 0x01;
constexpr BYTE kSettingInfoId = 0x02;
constexpr BYTE kValueInfoId = 0x03;
constexpr BYTE kValueTypeInfoId = 0x04;

// The sub-blocks of a request from byte 12: id, length and the block's bytes, as long as
// each lies inside the frame; a block that does not ends the list.
struct Block {
    BYTE id = 0;
    std::span<const BYTE> bytes;  // the whole block, id and length included
};

std::vector<Block> Blocks(const Frame& request, bool& whole)
{
    std::vector<Block> blocks;
    const std::size_t count = ByteAt(request, kCountAt);
    whole = request.size() > kCountAt;
    for (std::size_t at = kBlocksAt; whole && blocks.size() < count;) {
        const std::size_t length = ByteAt(request, at + 1);
        whole = at + 2 <= request.size() && length >= 4 && length <= request.size() - at;
        if (whole) {
            blocks.push_back({request[at], std::span(request).subspan(at, length)});
            at += length;
        }
    }
    return blocks;
}

void Pad(Frame& body, std::size_t blockStart)
{
    while ((body.size() - blockStart) % 4 != 0)
        body.push_back(0);
}

}  // namespace

UpfServer::UpfServer(UpfState state, IsiVersion version)
    : Server({kResource, version, false, kObjectId}), m_state(std::move(state))
{
}

UpfState UpfServer::State() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void UpfServer::ForceStatus(BYTE requestId, std::optional<BYTE> status)
{
    std::lock_guard lock(m_mutex);
    m_forced.Set(requestId, status);
}

std::vector<Frame> UpfServer::Handle(const Frame& request)
{
    const BYTE id = ByteAt(request, offset::kMessageId);
    std::lock_guard lock(m_mutex);
    const std::optional<BYTE> forced = m_forced.For(id);
    switch (id) {
    case kSettingsRead:
        return {Read(request, forced)};
    case kSettingsWrite:
        return {Write(request, forced)};
    case kActiveModeRead: {
        const BYTE body[] = {forced.value_or(kOk), m_state.active, 0x00, 0x00, 0x00, 0x00};
        return {Reply(request, kActiveModeRead + 1, body)};
    }
    case kActiveModeChange:
        return {ChangeMode(request, forced)};
    default:
        return {ServiceNotIdentified(request)};
    }
}

Frame UpfServer::Read(const Frame& request, std::optional<BYTE> forced) const
{
    bool whole = false;
    const std::vector<Block> blocks = Blocks(request, whole);
    Frame body{0x00, 0x00};
    BYTE answered = 0;
    for (const Block& block : blocks) {
        if (block.id != kTypeInfoId)
            break;
        const BYTE profile = block.bytes[2];
        const BYTE type = block.bytes[3];
        const auto mode = m_state.modes.find(profile);
        const UpfSetting* setting = nullptr;
        if (mode != m_state.modes.end())
            if (const auto found = mode->second.find(type); found != mode->second.end())
                setting = &found->second;
        const BYTE status = forced.value_or(mode == m_state.modes.end() ? kInvalidMode : setting ? kOk : kNotPresent);
        const std::size_t start = body.size();
        const std::vector<BYTE> value = setting && status == kOk ? setting->value : std::vector<BYTE>{};
        body.insert(body.end(), {kSettingInfoId, 0x00, type, status, profile, setting ? setting->extra : BYTE{0}, 0x00,
                                 static_cast<BYTE>(value.size())});
        body.insert(body.end(), value.begin(), value.end());
        Pad(body, start);
        body[start + 1] = static_cast<BYTE>(body.size() - start);
        ++answered;
    }
    body[1] = answered;
    return Reply(request, kSettingsRead + 1, body);
}

Frame UpfServer::Write(const Frame& request, std::optional<BYTE> forced)
{
    bool whole = false;
    const std::vector<Block> blocks = Blocks(request, whole);
    Frame body{0x00, 0x00};
    for (const Block& block : blocks) {
        const bool valid = block.id == kValueInfoId && block.bytes.size() >= 8 && block.bytes[7] <= block.bytes.size() - 8 &&
                           block.bytes[7] <= kMaxValue;
        const BYTE type = ByteAt(block.bytes, 2);
        const BYTE profile = ByteAt(block.bytes, 3);
        BYTE status = kInvalidData;
        if (valid) {
            const auto mode = m_state.modes.find(profile);
            const auto setting = mode == m_state.modes.end() ? UpfMode::iterator{} : mode->second.find(type);
            status = forced.value_or(mode == m_state.modes.end() ? kInvalidMode : setting == mode->second.end() ? kNotPresent : kOk);
            if (!forced && status == kOk) {
                setting->second.extra = block.bytes[4];
                setting->second.value.assign(block.bytes.begin() + 8, block.bytes.begin() + 8 + block.bytes[7]);
            }
        }
        body.insert(body.end(), {kValueTypeInfoId, 0x08, type, profile, status, 0x00, 0x00, 0x00});
        ++body[1];
        if (!valid)
            break;
    }
    return Reply(request, kSettingsWrite + 1, body);
}

Frame UpfServer::ChangeMode(const Frame& request, std::optional<BYTE> forced)
{
    const auto mode = wire::ReadBig(request, offset::kSubMessageId, 1);
    const BYTE own = !mode ? kInvalidData : m_state.modes.count(static_cast<BYTE>(*mode)) ? kOk : kInvalidMode;
    const BYTE status = forced.value_or(own);
    if (!forced && status == kOk)
        m_state.active = static_cast<BYTE>(*mode);
    const BYTE body[] = {status, 0x00};
    return Reply(request, kActiveModeChange + 1, body);
}

namespace {

constexpr BYTE kFileReferenceTypes[] = {0x03, 0x05, 0x0D, 0x12, 0x13, 0x16, 0x18};
constexpr BYTE kDemoTypes = 25;  // every type from 0 to 24
constexpr BYTE kDemoModes = 5;   // general, silent, meeting, outdoor, pager

std::vector<BYTE> FileReference(DWORD id, DWORD kind)
{
    Frame value;
    wire::AppendBig(value, id, 4);
    wire::AppendBig(value, kind, 4);
    return value;
}

// Five modes of every setting type. The file references name the demo's two files (one by
// its File2, one by its FMAN identifier); the last mode's last one is of a kind that names no
// file, and that mode has no setting 20.
UpfState DemoUpf()
{
    UpfState state;
    state.active = 3;
    for (BYTE mode = 1; mode <= kDemoModes; ++mode) {
        UpfMode& settings = state.modes[mode];
        for (BYTE type = 0; type < kDemoTypes; ++type) {
            UpfSetting& setting = settings[type];
            setting.extra = static_cast<BYTE>(type % 3);
            if (std::find(std::begin(kFileReferenceTypes), std::end(kFileReferenceTypes), type) != std::end(kFileReferenceTypes)) {
                const bool byFile2 = (type + mode) % 2 == 0;
                setting.value = FileReference(byFile2 ? kAlertToneFile2Id : kScreenSaverFmanId, 1);
            } else {
                const std::size_t size = type == 7 ? 40 : type == 10 ? 0 : type % 5 + 1;
                for (std::size_t i = 0; i < size; ++i)
                    setting.value.push_back(static_cast<BYTE>(mode * 16 + type + i));
            }
        }
    }
    state.modes[kDemoModes][0x18].value = FileReference(kScreenSaverFmanId, 2);
    state.modes[kDemoModes].erase(20);
    return state;
}

class UpfProfileSection final : public SectionOf<UpfSection> {
    UpfSection DemoState() const override
    {
        UpfSection demo;
        demo.state = DemoUpf();
        return demo;
    }

    // The demo's modes and settings, every value of its size with zero bytes.
    UpfSection BlankState() const override
    {
        UpfSection blank = DemoState();
        blank.state.active = 1;
        for (auto& [number, mode] : blank.state.modes)
            for (auto& [type, setting] : mode)
                std::fill(setting.value.begin(), setting.value.end(), BYTE{0});
        return blank;
    }

    void ParseState(xmlNode* section, UpfSection& parsed) const override
    {
        using namespace xml;
        parsed.version = IsiVersionAttribute(section, "IsiVersion", parsed.version);
        if (Attribute(section, "Active"))
            parsed.state.active = NumberAttribute<std::uint8_t>(section, "Active");
        for (xmlNode* element : Elements(section)) {
            if (xml::Name(element) != "Mode")
                Fail("unknown element " + xml::Name(element) + " in Upf" + Where(element));
            const auto number = NumberAttribute<std::uint8_t>(element, "Number");
            if (parsed.state.modes.count(number))
                Fail("Mode" + Where(element) + ": a number given twice");
            UpfMode& mode = parsed.state.modes[number];
            for (xmlNode* setting : Elements(element)) {
                const std::string what = xml::Name(setting) + Where(setting);
                if (xml::Name(setting) != "Setting")
                    Fail("unknown element " + what + " in Mode");
                UpfSetting value{Attribute(setting, "Extra") ? NumberAttribute<std::uint8_t>(setting, "Extra") : std::uint8_t{0},
                                 HexBytes(TextOf(setting), what)};
                if (value.value.size() > UpfServer::kMaxValue)
                    Fail(what + ": more than 248 value bytes");
                if (!mode.emplace(NumberAttribute<std::uint8_t>(setting, "Type"), std::move(value)).second)
                    Fail(what + ": a type given twice");
            }
        }
    }

    void FormatState(xml::Writer& out, const UpfSection& written) const override
    {
        const UpfSection defaults;
        if (written == defaults)
            return;
        xmlNode* section = out.Element(out.Root(), UpfSection::kName);
        if (written.version != defaults.version)
            xml::Writer::Attribute(section, "IsiVersion", xml::IsiVersionText(written.version));
        xml::Writer::Attribute(section, "Active", std::to_string(written.state.active));
        for (const auto& [number, mode] : written.state.modes) {
            xmlNode* element = out.Element(section, "Mode");
            xml::Writer::Attribute(element, "Number", std::to_string(number));
            for (const auto& [type, setting] : mode) {
                xmlNode* value = out.TextElement(element, "Setting", xml::HexText(setting.value));
                xml::Writer::Attribute(value, "Type", xml::Hex(type));
                xml::Writer::Attribute(value, "Extra", std::to_string(setting.extra));
            }
        }
    }

    void BuildState(const UpfSection& state, PhoneParts& parts) const override
    {
        parts.phone.AddServer(std::make_unique<UpfServer>(state.state, state.version));
    }

    void ReadState(PhoneParts& parts, UpfSection& state) const override
    {
        if (const auto* upf = dynamic_cast<const UpfServer*>(parts.phone.FindServer(UpfServer::kResource))) {
            state.state = upf->State();
            state.version = upf->Version();
        }
    }
};

[[maybe_unused]] const bool kRegistered = RegisterSection(std::make_unique<UpfProfileSection>(), 55);

}  // namespace

}  // namespace phone
