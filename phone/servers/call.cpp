#include "phone/servers/call.h"

#include <algorithm>

#include "phone/profile_xml.h"
#include "phone/servers/server_section.h"
#include "phone/servers/ucs2.h"
#include "phone/servers/wire.h"

namespace phone {

namespace {

constexpr std::size_t kData = 8;  // frame offset of data byte 0
constexpr BYTE kCallSubBlock = 0x03;
constexpr BYTE kCodeInfo = 0x07;
constexpr std::size_t kCodeInfoHeader = 6;
constexpr std::size_t kMaxDigits = 3;

std::optional<BYTE> DataByte(const Frame& request, std::size_t at)
{
    const auto value = wire::ReadBig(request, kData + at, 1);
    return value ? std::optional<BYTE>(static_cast<BYTE>(*value)) : std::nullopt;
}

// The digits of BCD nibbles, low nibble first, up to the first filler.
std::string Digits(std::initializer_list<BYTE> nibbles)
{
    std::string digits;
    for (const BYTE nibble : nibbles) {
        if (nibble > 9)
            break;
        digits += static_cast<char>('0' + nibble);
    }
    return digits;
}

BYTE DigitNibble(const std::string& digits, std::size_t i)
{
    return i < digits.size() ? static_cast<BYTE>(digits[i] - '0') : BYTE{0xF};
}

}  // namespace

void CallServer::Ring(BYTE mode) { m_call = Call{1, mode, kRinging}; }

std::vector<Frame> CallServer::Handle(const Frame& request)
{
    switch (ByteAt(request, offset::kMessageId)) {
    case kCreate:
        return Create(request);
    case kAnswer:
        return Answer(request);
    case kRelease:
        return Release(request);
    case kStatus:
        return {Status(request)};
    case kNumberSet:
        return {NumberSet(request)};
    case kNumberGet:
        return {NumberGet(request)};
    case kModeChange: {
        const BYTE mode = ByteAt(request, kData + 2, 0xFF);
        const bool accepted = mode <= 1;
        if (accepted)
            m_mode = mode;
        const BYTE body[] = {mode, 0};
        return {Reply(request, accepted ? kModeAccepted : kModeRefused, body)};
    }
    case kCodedWrite:
        return {CodedWrite(request)};
    case kCodedRead:
        return {CodedRead(request)};
    default:
        return {ServiceNotIdentified(request)};
    }
}

std::vector<Frame> CallServer::Create(const Frame& request)
{
    const auto length = DataByte(request, 2);
    const auto number = length ? ucs2::Read(request, kData + 3, *length) : std::nullopt;
    const BYTE mode = length ? ByteAt(request, kData + 3 + 2 * std::size_t{*length}) : 0;
    if (!number || number->empty() || m_call) {
        const BYTE body[] = {0, mode, static_cast<BYTE>(m_call ? kCauseBusy : kCauseNoCall), 0};
        return {Reply(request, kTerminated, body)};
    }
    m_call = Call{1, mode, kActive};
    const BYTE body[] = {m_call->id, mode};
    return {Reply(request, kCreated, body)};
}

std::vector<Frame> CallServer::Answer(const Frame& request)
{
    if (!m_call || m_call->status != kRinging) {
        const BYTE body[] = {0, 0, kCauseNoCall, 0};
        return {Reply(request, kTerminated, body)};
    }
    m_call->status = kActive;
    const BYTE body[] = {m_call->id, m_call->mode};
    return {Reply(request, kCreated, body)};
}

std::vector<Frame> CallServer::Release(const Frame& request)
{
    const BYTE callId = ByteAt(request, kData + 2);
    const BYTE cause = ByteAt(request, kData + 3);
    const BYTE released[] = {callId, cause};
    std::vector<Frame> replies{Reply(request, kReleaseResp, released)};
    if (m_call && (callId == m_call->id || callId == 0xFF)) {
        const BYTE body[] = {m_call->id, m_call->mode, cause, 0};
        replies.push_back(Reply(request, kTerminated, body));
        m_call.reset();
    }
    return replies;
}

Frame CallServer::Status(const Frame& request) const
{
    Frame body{0, 0};
    if (m_call) {
        body[1] = 1;
        body.insert(body.end(), {kCallSubBlock, 4, m_call->mode, m_call->status});
    }
    return Reply(request, kStatusResp, body);
}

Frame CallServer::NumberSet(const Frame& request)
{
    const auto index = DataByte(request, 2);
    const auto length = DataByte(request, 3);
    const auto units = length ? ucs2::Read(request, kData + 4, *length) : std::nullopt;
    if (units) {
        std::string number;
        for (const char16_t unit : *units)
            number += static_cast<char>(unit & 0xFF);
        if (number.empty())
            m_state.indexedNumbers.erase(*index);
        else
            m_state.indexedNumbers[*index] = number;
    }
    const BYTE body[] = {index.value_or(0), 0};
    return Reply(request, kNumberSetResp, body);
}

Frame CallServer::NumberGet(const Frame& request) const
{
    const BYTE index = ByteAt(request, kData + 2);
    const auto found = m_state.indexedNumbers.find(index);
    const std::string number = found == m_state.indexedNumbers.end() ? std::string() : found->second;
    Frame body{index, static_cast<BYTE>(number.size())};
    for (const char c : number)
        body.insert(body.end(), {0, static_cast<BYTE>(c)});
    return Reply(request, kNumberGetResp, body);
}

Frame CallServer::CodedWrite(const Frame& request)
{
    const auto refuse = [&] {
        const BYTE body[] = {kCodedBadRequest};
        return Reply(request, kCodedWriteResp, body);
    };
    const auto count = DataByte(request, 2);
    if (!count)
        return refuse();
    std::vector<CallState::CodedNumber> numbers;
    std::size_t at = kData + 3;
    for (BYTE i = 0; i < *count; ++i) {
        const auto id = wire::ReadBig(request, at, 1);
        const auto length = wire::ReadBig(request, at + 1, 1);
        const auto units = wire::ReadBig(request, at + 5, 1);
        if (id != kCodeInfo || !length || !units || *length != kCodeInfoHeader + 2 * *units || at + *length > request.size())
            return refuse();
        std::u16string number = *ucs2::Read(request, at + kCodeInfoHeader, *units);
        if (!number.empty() && number.back() == 0)
            number.pop_back();
        const BYTE first = request[at + 2];
        const BYTE second = request[at + 3];
        const BYTE third = request[at + 4];
        numbers.push_back({number, Digits({static_cast<BYTE>(first & 0xF), static_cast<BYTE>(first >> 4), static_cast<BYTE>(second & 0xF)}),
                           Digits({static_cast<BYTE>(third & 0xF), static_cast<BYTE>(third >> 4), static_cast<BYTE>(second >> 4)})});
        at += *length;
    }
    m_state.codedNumbers = std::move(numbers);
    const BYTE body[] = {kCodedDone};
    return Reply(request, kCodedWriteResp, body);
}

Frame CallServer::CodedRead(const Frame& request) const
{
    Frame body{static_cast<BYTE>(m_state.codedNumbers.size())};
    for (const CallState::CodedNumber& entry : m_state.codedNumbers) {
        const auto& mcc = entry.mcc;
        const auto& mnc = entry.mnc;
        body.insert(body.end(), {kCodeInfo, static_cast<BYTE>(kCodeInfoHeader + 2 * entry.number.size()),
                                 static_cast<BYTE>(DigitNibble(mcc, 1) << 4 | DigitNibble(mcc, 0)),
                                 static_cast<BYTE>(DigitNibble(mnc, 2) << 4 | DigitNibble(mcc, 2)),
                                 static_cast<BYTE>(DigitNibble(mnc, 1) << 4 | DigitNibble(mnc, 0)),
                                 static_cast<BYTE>(entry.number.size())});
        ucs2::Append(body, entry.number);
    }
    return Reply(request, kCodedReadResp, body);
}

std::vector<Frame> CallTestServer::Handle(const Frame&)
{
    ++m_taken;
    return {};
}

namespace {

bool IsDigits(const std::string& text)
{
    return text.size() <= kMaxDigits && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class CallProfileSection final : public ServerSectionOf<CallServer> {
    CallSection DemoState() const override
    {
        CallState demo;
        demo.codedNumbers = {{u"112", "244", "91"}, {u"911", "", ""}, {u"999", "234", "15"}, {u"+3580800", "244", "05"}};
        demo.indexedNumbers = {{1, "112"}, {2, "911"}, {4, "08"}};
        return Make(demo);
    }
    CallSection BlankState() const override { return Make({}); }

    void ParseBody(xmlNode* section, CallState& state) const override
    {
        using namespace xml;
        std::vector<std::string> seen;
        for (xmlNode* element : Elements(section)) {
            const std::string name = xml::Name(element);
            if (name == "CodedNumber") {
                CallState::CodedNumber entry{Units(TextOf(element)), Attribute(element, "Mcc").value_or(""),
                                             Attribute(element, "Mnc").value_or("")};
                if (!IsDigits(entry.mcc) || !IsDigits(entry.mnc))
                    Fail("CodedNumber: Mcc and Mnc are up to three digits" + Where(element));
                if (entry.number.size() > 120)
                    Fail("CodedNumber: a number of at most 120 characters" + Where(element));
                state.codedNumbers.push_back(std::move(entry));
            } else if (name == "IndexedNumber") {
                const int index = KeyOnce<int>(seen, element, "Index");
                const std::string number = TextOf(element);
                if (index < 0 || index > 255 || number.empty() || number.size() > 125)
                    Fail("IndexedNumber: an index 0 to 255 and a number of 1 to 125 characters" + Where(element));
                state.indexedNumbers[index] = number;
            } else {
                Fail("unknown element " + name + " in Call" + Where(element));
            }
        }
    }

    void FormatBody(xml::Writer& out, xmlNode* section, const CallState& state) const override
    {
        for (const CallState::CodedNumber& entry : state.codedNumbers) {
            xmlNode* element = out.TextElement(section, "CodedNumber", xml::Utf8(entry.number));
            if (!entry.mcc.empty())
                xml::Writer::Attribute(element, "Mcc", entry.mcc);
            if (!entry.mnc.empty())
                xml::Writer::Attribute(element, "Mnc", entry.mnc);
        }
        for (const auto& [index, number] : state.indexedNumbers)
            xml::Writer::Attribute(out.TextElement(section, "IndexedNumber", number), "Index", std::to_string(index));
    }
};

// The call test's resource: no state, always there.
struct CallTestSection final : SectionStateOf<CallTestSection> {
    static constexpr char kName[] = "CallTest";
    bool operator==(const CallTestSection&) const = default;
};

class CallTestProfileSection final : public SectionOf<CallTestSection> {
    CallTestSection BlankState() const override { return {}; }
    void ParseState(xmlNode*, CallTestSection&) const override {}
    void FormatState(xml::Writer&, const CallTestSection&) const override {}
    void BuildState(const CallTestSection&, PhoneParts& parts) const override
    {
        parts.phone.AddServer(std::make_unique<CallTestServer>());
    }
    void ReadState(PhoneParts&, CallTestSection&) const override {}
};

[[maybe_unused]] const bool kRegistered = RegisterSection(std::make_unique<CallProfileSection>(), 80);
[[maybe_unused]] const bool kTestRegistered = RegisterSection(std::make_unique<CallTestProfileSection>(), 82);

}  // namespace

}  // namespace phone
