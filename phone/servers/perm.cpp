#include "phone/servers/perm.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "phone/isi.h"
#include "phone/phone.h"
#include "phone/profile_xml.h"
#include "phone/section.h"
#include "phone/servers/wire.h"

namespace phone {

namespace at {
constexpr std::size_t kGroup = 10;
constexpr std::size_t kIndex = 12;
constexpr std::size_t kSize = 16;    // the new size of a reallocation, the offset of a read
constexpr std::size_t kLength = 20;  // of a read
constexpr std::size_t kCount = 16;   // of an append
constexpr std::size_t kBytes = 20;   // of an append
constexpr std::size_t kIndexEnd = 16;  // a size query's, reallocation's or commit's size without its own fields
}  // namespace at

namespace {

constexpr BYTE kSizeBlockId = 0x06;
constexpr BYTE kRecordBlockId = 0x00;
constexpr std::size_t kRecordBlockHeader = 12;  // id, fillers, length, count

Frame StatusOnly(const Frame& request, BYTE status)
{
    const BYTE body[] = {status, 0x00};
    return Reply(request, static_cast<BYTE>(ByteAt(request, offset::kMessageId) + 1), body);
}

}  // namespace

PermServer::PermServer(PermGroups groups, IsiVersion version)
    : Server({kResource, version, true, kObjectId}), m_groups(std::move(groups))
{
}

PermGroups PermServer::Groups() const
{
    std::lock_guard lock(m_mutex);
    return m_groups;
}

void PermServer::ForceStatus(BYTE requestId, std::optional<BYTE> status)
{
    std::lock_guard lock(m_mutex);
    m_forced.Set(requestId, status);
}

std::vector<Frame> PermServer::Handle(const Frame& request)
{
    switch (ByteAt(request, offset::kMessageId)) {
    case kRecordRead:
    case kRecordSizeQuery:
    case kUsageQuery:
    case kReservationQuery:
    case kRecordReallocate:
    case kPreallocatedAppend:
    case kPreallocatedCommit:
    case kRecordWrite: {
        std::lock_guard lock(m_mutex);
        return {Answer(request)};
    }
    default:
        return {ServiceNotIdentified(request)};
    }
}

Frame PermServer::Answer(const Frame& request)
{
    const BYTE messageId = ByteAt(request, offset::kMessageId);
    const bool groupOnly = messageId == kUsageQuery || messageId == kReservationQuery;
    const auto group = wire::ReadBig(request, at::kGroup, 2);
    const auto index = wire::ReadBig(request, at::kIndex, 2);
    const bool whole = group && (groupOnly || (index && request.size() >= at::kIndexEnd));
    const std::optional<BYTE> forced = m_forced.For(messageId);
    const bool sized = messageId == kUsageQuery || messageId == kReservationQuery || messageId == kRecordSizeQuery;
    if (!whole || forced) {
        const BYTE status = whole ? *forced : kBadRequest;
        return sized ? SizeReply(request, status, std::nullopt) : StatusOnly(request, status);
    }
    const auto found = m_groups.find(static_cast<WORD>(*group));
    switch (messageId) {
    case kUsageQuery: {
        if (found == m_groups.end())
            return SizeReply(request, kNotFound, std::nullopt);
        const auto& records = found->second.records;
        const DWORD usage = std::accumulate(records.begin(), records.end(), DWORD{0},
                                            [](DWORD sum, const auto& record) { return sum + static_cast<DWORD>(record.second.size()); });
        return SizeReply(request, kOk, usage);
    }
    case kReservationQuery:
        if (found == m_groups.end())
            return SizeReply(request, kNotFound, std::nullopt);
        return SizeReply(request, kOk, found->second.reserved);
    case kRecordSizeQuery: {
        const std::vector<BYTE>* record = FindRecord(static_cast<WORD>(*group), static_cast<WORD>(*index));
        if (!record)
            return SizeReply(request, kNotFound, std::nullopt);
        return SizeReply(request, kOk, static_cast<DWORD>(record->size()));
    }
    case kRecordRead:
        return Read(request);
    case kRecordReallocate:
        return Reallocate(request);
    case kPreallocatedAppend:
        return Append(request);
    case kRecordWrite:
        return WriteRecord(request);
    default:
        return Commit(request);
    }
}

Frame PermServer::SizeReply(const Frame& request, BYTE status, std::optional<DWORD> size) const
{
    Frame body{status, static_cast<BYTE>(size ? 1 : 0)};
    if (size) {
        body.insert(body.end(), {kSizeBlockId, 0x08, 0x00, 0x00});
        wire::AppendBig(body, *size, 4);
    }
    return Reply(request, static_cast<BYTE>(ByteAt(request, offset::kMessageId) + 1), body);
}

const std::vector<BYTE>* PermServer::FindRecord(WORD group, WORD index) const
{
    const auto found = m_groups.find(group);
    if (found == m_groups.end())
        return nullptr;
    const auto record = found->second.records.find(index);
    return record == found->second.records.end() ? nullptr : &record->second;
}

Frame PermServer::Read(const Frame& request) const
{
    const auto offset = wire::ReadBig(request, at::kSize, 4);
    const auto length = wire::ReadBig(request, at::kLength, 4);
    if (!offset || !length)
        return StatusOnly(request, kBadRequest);
    const std::vector<BYTE>* record = FindRecord(static_cast<WORD>(request[at::kGroup] << 8 | request[at::kGroup + 1]),
                                                 static_cast<WORD>(request[at::kIndex] << 8 | request[at::kIndex + 1]));
    if (!record)
        return StatusOnly(request, kNotFound);
    if (*offset > record->size() || *length > record->size() - *offset)
        return StatusOnly(request, kNoRoom);
    // The block's length counts its header, the bytes and the padding to a multiple of 4.
    const std::size_t padded = (*length + 3) / 4 * 4;
    Frame body{kOk, 0x01, kRecordBlockId, 0x00, 0x00, 0x00};
    wire::AppendBig(body, static_cast<DWORD>(kRecordBlockHeader + padded), 4);
    wire::AppendBig(body, *length, 4);
    body.insert(body.end(), record->begin() + *offset, record->begin() + *offset + *length);
    body.resize(body.size() + padded - *length, 0);
    return Reply(request, kRecordRead + 1, body);
}

Frame PermServer::WriteRecord(const Frame& request)
{
    const auto count = wire::ReadBig(request, at::kCount, 4);
    if (!count || *count > request.size() - std::min(request.size(), at::kBytes))
        return StatusOnly(request, kBadRequest);
    const auto found = m_groups.find(static_cast<WORD>(request[at::kGroup] << 8 | request[at::kGroup + 1]));
    if (found == m_groups.end())
        return StatusOnly(request, kNotFound);
    if (*count > found->second.reserved)
        return StatusOnly(request, kNoRoom);
    const WORD index = static_cast<WORD>(request[at::kIndex] << 8 | request[at::kIndex + 1]);
    found->second.records[index].assign(request.begin() + at::kBytes, request.begin() + at::kBytes + *count);
    return StatusOnly(request, kOk);
}

Frame PermServer::Reallocate(const Frame& request)
{
    const auto size = wire::ReadBig(request, at::kSize, 4);
    if (!size)
        return StatusOnly(request, kBadRequest);
    const WORD group = static_cast<WORD>(request[at::kGroup] << 8 | request[at::kGroup + 1]);
    const WORD index = static_cast<WORD>(request[at::kIndex] << 8 | request[at::kIndex + 1]);
    const auto found = m_groups.find(group);
    if (found == m_groups.end())
        return StatusOnly(request, kNotFound);
    if (*size > found->second.reserved)
        return StatusOnly(request, kNoRoom);
    found->second.records[index].assign(*size, 0);
    m_writes[{group, index}] = Write{};
    return StatusOnly(request, kOk);
}

Frame PermServer::Append(const Frame& request)
{
    const auto count = wire::ReadBig(request, at::kCount, 4);
    if (!count || *count > request.size() - std::min(request.size(), at::kBytes))
        return StatusOnly(request, kBadRequest);
    const Key key{static_cast<WORD>(request[at::kGroup] << 8 | request[at::kGroup + 1]),
                  static_cast<WORD>(request[at::kIndex] << 8 | request[at::kIndex + 1])};
    const auto write = m_writes.find(key);
    if (write == m_writes.end())
        return StatusOnly(request, kNotAllocated);
    std::vector<BYTE>& record = m_groups[key.first].records[key.second];
    if (*count > record.size() - write->second.position)
        return StatusOnly(request, kNoRoom);
    std::copy_n(request.begin() + at::kBytes, *count, record.begin() + static_cast<std::ptrdiff_t>(write->second.position));
    write->second.position += *count;
    return StatusOnly(request, kOk);
}

Frame PermServer::Commit(const Frame& request)
{
    const Key key{static_cast<WORD>(request[at::kGroup] << 8 | request[at::kGroup + 1]),
                  static_cast<WORD>(request[at::kIndex] << 8 | request[at::kIndex + 1])};
    return StatusOnly(request, m_writes.erase(key) ? kOk : kNotAllocated);
}

namespace {

// The demo's dictionary: a few kB of words the user added, each ending in a zero byte, so
// that reads and writes take several chunks.
std::vector<BYTE> DemoT9Words()
{
    constexpr std::size_t kSize = 3000;
    static constexpr const char* kWords[] = {"kx", "phonet", "backup", "restore", "isi", "quorva",
                                             "zenq", "vorn", "trav", "ostrel", "cldr", "upf"};
    std::vector<BYTE> bytes;
    for (std::size_t n = 0; bytes.size() < kSize; ++n) {
        const std::string word = std::string(kWords[n % std::size(kWords)]) + std::to_string(n);
        bytes.insert(bytes.end(), word.begin(), word.end());
        bytes.push_back(0);
    }
    bytes.resize(kSize);
    return bytes;
}

constexpr DWORD kDemoT9Reservation = 8192;
// The date/time display record: time format 24h, date format DDMMYYYY, separator dot, an
// analog clock, clock shown, date hidden, then two bytes of the phone's own.
const std::vector<BYTE> kDemoDateTimeRecord = {1, 1, 1, 1, 1, 0, 0x5A, 0xA5};
constexpr DWORD kDemoDateTimeReservation = 16;

// The emergency numbers of the older phones: 6-byte slots of 8-bit characters padded with
// zeros, the first empty slot ending the list; room for ten.
constexpr WORD kEmergencyGroup = 88;
constexpr DWORD kEmergencySlot = 6;
constexpr DWORD kDemoEmergencyReservation = 10 * kEmergencySlot;

std::vector<BYTE> DemoEmergencySlots()
{
    std::vector<BYTE> slots(kDemoEmergencyReservation, 0);
    std::size_t slot = 0;
    for (const std::string number : {"112", "911", "999", "118000"})
        std::copy(number.begin(), number.end(), slots.begin() + static_cast<std::ptrdiff_t>(kEmergencySlot * slot++));
    return slots;
}

class PermProfileSection final : public SectionOf<PermSection> {
    PermSection DemoState() const override
    {
        PermSection demo;
        demo.groups[PermSection::kT9Group] = PermGroup{kDemoT9Reservation, {{0, DemoT9Words()}}};
        demo.groups[PermSection::kDateTimeGroup] = PermGroup{kDemoDateTimeReservation, {{0, kDemoDateTimeRecord}}};
        demo.groups[kEmergencyGroup] = PermGroup{kDemoEmergencyReservation, {{0, DemoEmergencySlots()}}};
        return demo;
    }

    // The demo's groups and reservations, every record empty; a settings record keeps its
    // size, every byte zero.
    PermSection BlankState() const override
    {
        PermSection blank = DemoState();
        for (auto& [number, group] : blank.groups)
            for (auto& [index, record] : group.records)
                if (number == PermSection::kDateTimeGroup)
                    std::fill(record.begin(), record.end(), BYTE{0});
                else
                    record.clear();
        return blank;
    }

    void ParseState(xmlNode* section, PermSection& parsed) const override
    {
        using namespace xml;
        parsed.version = IsiVersionAttribute(section, "IsiVersion", parsed.version);
        for (xmlNode* element : Elements(section)) {
            if (xml::Name(element) != "Group")
                Fail("unknown element " + xml::Name(element) + " in Perm" + Where(element));
            const auto number = NumberAttribute<std::uint16_t>(element, "Number");
            if (parsed.groups.count(number))
                Fail("Group" + Where(element) + ": a number given twice");
            PermGroup& group = parsed.groups[number];
            group.reserved = NumberAttribute<std::uint32_t>(element, "Reserved");
            for (xmlNode* record : Elements(element)) {
                const std::string what = xml::Name(record) + Where(record);
                if (xml::Name(record) != "Record")
                    Fail("unknown element " + what + " in Group");
                if (!group.records.emplace(NumberAttribute<std::uint16_t>(record, "Index"), HexBytes(TextOf(record), what)).second)
                    Fail(what + ": an index given twice");
            }
        }
    }

    void FormatState(xml::Writer& out, const PermSection& written) const override
    {
        const PermSection defaults;
        if (written == defaults)
            return;
        xmlNode* section = out.Element(out.Root(), PermSection::kName);
        if (written.version != defaults.version)
            xml::Writer::Attribute(section, "IsiVersion", xml::IsiVersionText(written.version));
        for (const auto& [number, group] : written.groups) {
            xmlNode* element = out.Element(section, "Group");
            xml::Writer::Attribute(element, "Number", xml::Hex(number));
            xml::Writer::Attribute(element, "Reserved", std::to_string(group.reserved));
            for (const auto& [index, bytes] : group.records)
                xml::Writer::Attribute(out.TextElement(element, "Record", xml::HexText(bytes)), "Index", std::to_string(index));
        }
    }

    void BuildState(const PermSection& state, PhoneParts& parts) const override
    {
        parts.phone.AddServer(std::make_unique<PermServer>(state.groups, state.version));
    }

    void ReadState(PhoneParts& parts, PermSection& state) const override
    {
        if (const auto* perm = dynamic_cast<const PermServer*>(parts.phone.FindServer(PermServer::kResource))) {
            state.groups = perm->Groups();
            state.version = perm->Version();
        }
    }
};

[[maybe_unused]] const bool kRegistered = RegisterSection(std::make_unique<PermProfileSection>(), 50);

}  // namespace

}  // namespace phone
