/*
 * Answers reads and writes of the voice-mailbox numbers and keeps them in the phone profile.
 * Handle takes the lock and picks Read or Write by message id; both look at a forced status first,
 * then at the request's layout, then at the line. The numbers sit in one map under one mutex, and
 * Write keeps lines without a number out of it. The profile section checks lines and lengths in
 * the XML before it hands a map to the server.
 */
#include "phone/servers/phonebook_old.h"

#include "phone/phone.h"
#include "phone/profile_xml.h"
#include "phone/section.h"
#include "phone/servers/phonebook.h"
#include "phone/servers/wire.h"
#include "platform/codepage.h"

namespace phone {

namespace {

// Frame offsets: the data begin at byte 8.
constexpr std::size_t kData = 8;
namespace at {
constexpr std::size_t kReadLocation = kData + 12;
constexpr std::size_t kBlockId = kData + 4;
constexpr std::size_t kBlockLength = kData + 6;
constexpr std::size_t kWriteLocation = kData + 10;
constexpr std::size_t kSubBlockCount = kData + 19;
constexpr std::size_t kSubBlock = kData + 20;
}  // namespace at
constexpr BYTE kLocationBlock = 0x01;
constexpr BYTE kStatusBlock = 0x0F;
constexpr BYTE kNumberField = 0x0B;
constexpr std::size_t kNumberHeader = 10;

bool IsLine(DWORD location) { return location >= 1 && location <= OldPhonebookServer::kLines; }

Frame StatusReply(const Frame& request, BYTE replyId, BYTE status)
{
    const BYTE body[] = {0x00, 0x01, kStatusBlock, 0x00, 0x00, 0x08, status, 0x00, 0x00, 0x00};
    return Reply(request, replyId, body);
}

Frame NumberReply(const Frame& request, DWORD location, const std::u16string& number)
{
    Frame body = {0x00, 0x01, kLocationBlock, 0x00, 0x00, 16, 2, 9};
    wire::AppendBig(body, location, 2);
    body.insert(body.end(), {0, 0, 0, 0, 0, 0, 0, 1});
    const std::size_t byteLength = 2 * (number.size() + 1);
    // Rounds the sub-block up to a multiple of four. For *100#, five characters, byteLength is 12
    // and 10 + 12 = 22 becomes 24, so the resize below adds two zeros after the terminator.
    const std::size_t size = (kNumberHeader + byteLength + 3) & ~std::size_t{3};
    const std::size_t start = body.size();
    body.insert(body.end(), {kNumberField, 0x00});
    wire::AppendBig(body, static_cast<DWORD>(size), 2);
    body.insert(body.end(), {1, 1, 0, 0, 0, static_cast<BYTE>(byteLength)});
    for (char16_t c : number)
        wire::AppendBig(body, c, 2);
    body.insert(body.end(), {0, 0});
    body.resize(start + size, 0);
    return Reply(request, OldPhonebookServer::kReadReply, body);
}

}  // namespace

std::vector<Frame> OldPhonebookServer::Handle(const Frame& request)
{
    // Held for the whole request, so Read and Write use m_numbers and m_forced directly. Calling
    // Numbers or Forced from them would lock the same std::mutex twice in one thread.
    std::lock_guard lock(m_mutex);
    switch (ByteAt(request, offset::kMessageId)) {
    case kReadRequest:
        return {Read(request)};
    case kWriteRequest:
        return {Write(request)};
    default:
        return {ServiceNotIdentified(request)};
    }
}

Frame OldPhonebookServer::Read(const Frame& request)
{
    if (const auto forced = m_forced.For(kReadRequest))
        return StatusReply(request, kReadReply, *forced);
    const auto location = wire::ReadBig(request, at::kReadLocation, 2);
    if (!location)
        return StatusReply(request, kReadReply, kInvalidParameter);
    if (!IsLine(*location))
        return StatusReply(request, kReadReply, kInvalidLocation);
    if (m_numbers.empty())
        return StatusReply(request, kReadReply, kMemoryEmpty);
    const auto found = m_numbers.find(static_cast<int>(*location));
    if (found == m_numbers.end())
        return StatusReply(request, kReadReply, kLocationEmpty);
    return NumberReply(request, *location, found->second);
}

Frame OldPhonebookServer::Write(const Frame& request)
{
    // A forced status is sent before the request is looked at, so the write stores nothing, even
    // when that status is 0.
    if (const auto forced = m_forced.For(kWriteRequest))
        return StatusReply(request, kWriteReply, *forced);
    const auto refuse = [&](BYTE status) { return StatusReply(request, kWriteReply, status); };
    const auto blockLength = wire::ReadBig(request, at::kBlockLength, 2);
    const auto location = wire::ReadBig(request, at::kWriteLocation, 2);
    const auto count = wire::ReadBig(request, at::kSubBlockCount, 1);
    // A field the frame is too short for has no value and so differs from 16 and from 1; truncated
    // requests fail here as well.
    if (ByteAt(request, at::kBlockId) != kLocationBlock || blockLength != 16u || !location || count != 1u)
        return refuse(kInvalidParameter);
    if (!IsLine(*location))
        return refuse(kInvalidLocation);
    const auto subLength = wire::ReadBig(request, at::kSubBlock + 2, 2);
    const auto byteLength = wire::ReadBig(request, at::kSubBlock + 9, 1);
    // The sub-block has to lie within the frame, and the header, digits and terminator within the
    // sub-block. With *100#, 10 + 12 fits a length of 24. These bounds let the loop below use
    // ReadBig's result without testing it.
    if (ByteAt(request, at::kSubBlock) != kNumberField || !subLength || !byteLength ||
        at::kSubBlock + *subLength > request.size() || kNumberHeader + *byteLength > *subLength || *byteLength < 2 ||
        *byteLength % 2 != 0)
        return refuse(kInvalidParameter);
    std::u16string number;
    const std::size_t first = at::kSubBlock + kNumberHeader;
    // Stops before the last two bytes, the terminator: a byte length of 12 gives i = 0 to 8, five
    // characters, and a length of 2 gives none.
    for (std::size_t i = 0; i + 2 < *byteLength; i += 2)
        number += static_cast<char16_t>(*wire::ReadBig(request, first + i, 2));
    if (wire::ReadBig(request, first + *byteLength - 2, 2) != 0u)
        return refuse(kInvalidParameter);  // no terminator
    // Erasing rather than storing an empty string keeps m_numbers.empty() true when no line has a
    // number, which Read's 48 depends on.
    if (number.empty())
        m_numbers.erase(static_cast<int>(*location));
    else
        m_numbers[static_cast<int>(*location)] = number;
    return refuse(kOk);
}

std::map<int, std::u16string> OldPhonebookServer::Numbers() const
{
    std::lock_guard lock(m_mutex);
    return m_numbers;
}

void OldPhonebookServer::SetNumbers(std::map<int, std::u16string> numbers)
{
    std::lock_guard lock(m_mutex);
    m_numbers = std::move(numbers);
}

void OldPhonebookServer::ForceStatus(BYTE requestId, std::optional<BYTE> status)
{
    std::lock_guard lock(m_mutex);
    m_forced.Set(requestId, status);
}

std::optional<BYTE> OldPhonebookServer::Forced(BYTE requestId) const
{
    std::lock_guard lock(m_mutex);
    return m_forced.For(requestId);
}

namespace {

class OldPhonebookProfileSection final : public SectionOf<OldPhonebookSection> {
    OldPhonebookSection DemoState() const override
    {
        OldPhonebookSection demo;
        demo.voiceMailbox = {{1, u"+358401234567"}, {3, u"+35891234"}, {5, u"*100#"}};
        return demo;
    }
    OldPhonebookSection BlankState() const override { return {}; }

    void ParseState(xmlNode* section, OldPhonebookSection& parsed) const override
    {
        using namespace xml;
        std::vector<std::string> seen;
        for (xmlNode* element : Elements(section)) {
            if (xml::Name(element) != "VoiceMailbox")
                Fail("unknown element " + xml::Name(element) + " in OldPhonebook" + Where(element));
            const int line = KeyOnce<int>(seen, element, "Line");
            if (line < 1 || line > OldPhonebookServer::kLines)
                Fail("VoiceMailbox Line " + std::to_string(line) + " is no line 1 to 5" + Where(element));
            const std::u16string number = platform::utf8_to_wide(TextOf(element));
            // 126 is the most a reply's length byte can state: 127 characters and the terminator
            // would need 256. An empty element is refused too, since a line without a number is
            // simply left out.
            if (number.empty() || number.size() > 126)
                Fail("VoiceMailbox Line " + std::to_string(line) + ": a number of 1 to 126 characters" + Where(element));
            parsed.voiceMailbox[line] = number;
        }
    }

    void FormatState(xml::Writer& out, const OldPhonebookSection& written) const override
    {
        if (written == OldPhonebookSection{})
            return;
        xmlNode* section = out.Element(out.Root(), OldPhonebookSection::kName);
        for (const auto& [line, number] : written.voiceMailbox)
            xml::Writer::Attribute(out.TextElement(section, "VoiceMailbox", platform::wide_to_utf8(number)), "Line",
                                   std::to_string(line));
    }

    void BuildState(const OldPhonebookSection& state, PhoneParts& parts) const override
    {
        PhonebookServerOf(parts.phone).SetNumbers(state.voiceMailbox);
    }

    void ReadState(PhoneParts& parts, OldPhonebookSection& state) const override
    {
        // Looks without adding: when the phone has no such server, the cast yields null and the
        // state stays as it came in.
        if (auto* server = dynamic_cast<OldPhonebookServer*>(parts.phone.FindServer(OldPhonebookServer::kResource)))
            state.voiceMailbox = server->Numbers();
    }
};

[[maybe_unused]] const bool kRegistered = RegisterSection(std::make_unique<OldPhonebookProfileSection>(), 58);

}  // namespace

}  // namespace phone
