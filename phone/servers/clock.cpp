#include "phone/servers/clock.h"

#include <cstdio>

#include "phone/isi.h"
#include "phone/servers/server_section.h"
#include "phone/servers/wire.h"

namespace phone {

namespace {

// Frame offsets: the data begin at byte 8.
constexpr std::size_t kData = 8;
namespace at {
constexpr std::size_t kSetting = kData + 2;
constexpr std::size_t kValue = kData + 4;
constexpr std::size_t kSubBlocks = kData + 3;
constexpr std::size_t kTimeBlock = kData + 4;
}  // namespace at
constexpr BYTE kTimeBlockHeader[] = {0x01, 12, 0x01, 0x03};
constexpr BYTE kSettingsBlock = 5;
constexpr BYTE kSettingsLengthField = 8;

bool IsLeap(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool IsCalendarTime(const ClockTime& time)
{
    static constexpr BYTE kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (time.month < 1 || time.month > 12 || time.day < 1)
        return false;
    const unsigned days = kDays[time.month - 1] + (time.month == 2 && IsLeap(time.year) ? 1 : 0);
    return time.day <= days && time.hour < 24 && time.minute < 60 && time.second < 60;
}

Frame StatusReply(const Frame& request, BYTE replyId, BYTE status) { return Reply(request, replyId, Frame{status}); }

}  // namespace

std::vector<Frame> ClockServer::Handle(const Frame& request)
{
    switch (ByteAt(request, offset::kMessageId)) {
    case kTimeRequest: return {SetTime(request)};
    case kSettingRequest: return {WriteSetting(request)};
    case kSettingsRequest: return {ReadSettings(request)};
    default: return {ServiceNotIdentified(request)};
    }
}

Frame ClockServer::SetTime(const Frame& request)
{
    const auto refuse = [&](BYTE status) { return StatusReply(request, kTimeReply, status); };
    if (const auto forced = Forced(kTimeRequest))
        return refuse(*forced);
    const auto year = wire::ReadBig(request, at::kTimeBlock + 4, 2);
    if (!year || request.size() < at::kTimeBlock + 12 || request[at::kSubBlocks] != 1 ||
        !std::equal(std::begin(kTimeBlockHeader), std::end(kTimeBlockHeader), request.begin() + at::kTimeBlock))
        return refuse(kRefused);
    const std::size_t parts = at::kTimeBlock + 6;
    const ClockTime time{static_cast<WORD>(*year), request[parts], request[parts + 1], request[parts + 2],
                         request[parts + 3], request[parts + 4]};
    if (!IsCalendarTime(time))
        return refuse(kRefused);
    m_state.time = time;
    return refuse(kOk);
}

Frame ClockServer::WriteSetting(const Frame& request)
{
    const auto reply = [&](BYTE status) { return StatusReply(request, kSettingReply, status); };
    if (const auto forced = Forced(kSettingRequest))
        return reply(*forced);
    const auto setting = wire::ReadBig(request, at::kSetting, 1);
    const auto value = wire::ReadBig(request, at::kValue, 2);
    if (!setting || !value || *setting < 1 || *setting > m_state.settings.size())
        return reply(kRefused);
    if (*setting == kAutomaticUpdate && (*value < 1 || *value > 3))
        return reply(kRefused);
    m_state.settings[*setting - 1] = static_cast<WORD>(*value);
    return reply(kOk);
}

Frame ClockServer::ReadSettings(const Frame& request) const
{
    const BYTE reason = Forced(kSettingsRequest).value_or(kOk);
    Frame body{reason, 0x00, kSettingsBlock, kSettingsLengthField};
    for (std::size_t name = 1; name <= m_state.settings.size(); ++name) {
        body.insert(body.end(), {static_cast<BYTE>(name), 0, 0, 0});
        wire::AppendBig(body, m_state.settings[name - 1], 2);
        body.insert(body.end(), {0, 0});
    }
    return Reply(request, kSettingsReply, body);
}

namespace {

std::string TimeText(const ClockTime& time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", static_cast<unsigned>(time.year),
                  static_cast<unsigned>(time.month), static_cast<unsigned>(time.day), static_cast<unsigned>(time.hour),
                  static_cast<unsigned>(time.minute), static_cast<unsigned>(time.second));
    return text;
}

ClockTime ParseTime(const std::string& text, const std::string& what)
{
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%4u-%2u-%2u %2u:%2u:%2u%c", &year, &month, &day, &hour, &minute, &second, &end) != 6)
        xml::Fail(what + ": '" + text + "' is no time YYYY-MM-DD hh:mm:ss");
    const ClockTime time{static_cast<WORD>(year), static_cast<BYTE>(month), static_cast<BYTE>(day),
                         static_cast<BYTE>(hour), static_cast<BYTE>(minute), static_cast<BYTE>(second)};
    if (!IsCalendarTime(time))
        xml::Fail(what + ": '" + text + "' is no calendar time");
    return time;
}

class ClockProfileSection final : public ServerSectionOf<ClockServer> {
    // The automatic update on; the other settings a mix of values.
    ClockSection DemoState() const override { return Make({ClockTime{2008, 5, 1, 12, 30, 0}, {1, 0, 1, 0, 1, 0, 0, 1}}); }
    ClockSection BlankState() const override { return Make({}); }

    void ParseBody(xmlNode* section, ClockState& state) const override
    {
        using namespace xml;
        if (const auto time = Attribute(section, "Time"))
            state.time = ParseTime(*time, "Clock Time" + Where(section));
        if (const auto settings = Attribute(section, "Settings")) {
            const auto values = NumberList<WORD>(*settings, "Clock Settings" + Where(section));
            if (values.size() != state.settings.size())
                Fail("Clock Settings: eight values, of the settings 1 to 8" + Where(section));
            std::copy(values.begin(), values.end(), state.settings.begin());
        }
        for (xmlNode* element : Elements(section))
            Fail("unknown element " + xml::Name(element) + " in Clock" + Where(element));
    }

    void FormatBody(xml::Writer&, xmlNode* section, const ClockState& state) const override
    {
        std::string settings;
        for (const WORD value : state.settings)
            settings += (settings.empty() ? "" : " ") + std::to_string(value);
        xml::Writer::Attribute(section, "Time", TimeText(state.time));
        xml::Writer::Attribute(section, "Settings", settings);
    }
};

[[maybe_unused]] const bool kRegistered = RegisterSection(std::make_unique<ClockProfileSection>(), 74);

}  // namespace

}  // namespace phone
