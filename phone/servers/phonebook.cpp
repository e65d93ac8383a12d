#include "phone/servers/phonebook.h"

#include <algorithm>
#include <cstdio>

#include "phone/demo_contacts.h"
#include "phone/phone.h"
#include "phone/product_facts.h"
#include "phone/profile_xml.h"
#include "phone/section.h"
#include "phone/servers/phonebook_producttype.h"
#include "phone/servers/server_section.h"
#include "phone/servers/ucs2.h"
#include "phone/servers/wire.h"

namespace phone {

namespace {

// Data offsets (frame offset minus the header).
namespace at {
constexpr std::size_t kSelector = 2;
constexpr std::size_t kRequestMemory = 3;  // memory status and reservations
constexpr std::size_t kFirstBlock = 4;
constexpr std::size_t kReadMemory = 7;
constexpr std::size_t kReadLocation = 12;
constexpr std::size_t kHeaderLength = 6;  // write: the location header
constexpr std::size_t kEntryKind = 8;
constexpr std::size_t kEntryMemory = 9;
constexpr std::size_t kEntryLocation = 10;
constexpr std::size_t kFieldCount = 19;
constexpr std::size_t kFirstField = 20;
constexpr std::size_t kDeleteLocation = 10;
constexpr std::size_t kDeleteMemory = 16;
constexpr std::size_t kReservationBlock = 8;
constexpr std::size_t kReservationCode = 12;
constexpr std::size_t kReservationFlag = 14;
}  // namespace at

constexpr BYTE kLocationHeader = 0x01;
constexpr BYTE kLocationBlock = 0x04;
constexpr BYTE kErrorBlock = 0x0F;
constexpr BYTE kMemoryStatusBlock = 0x10;
constexpr BYTE kFieldFormat = 0x1D;
constexpr BYTE kReservationBlock = 0x30;
constexpr BYTE kNumberTypes = 0x32;
constexpr BYTE kNumberFieldType = 0x0B;
constexpr BYTE kExtendedAddress = 0x4A;

constexpr BYTE kByLocation = 1;
constexpr BYTE kFirstEntry = 2;
constexpr BYTE kNextEntry = 4;

constexpr std::size_t kLocationHeaderSize = 16;
constexpr std::size_t kFieldHeader = 5;   // type, sub-type, length, index
constexpr std::size_t kShortLastField = 3;  // how far the last field may end short of its length
constexpr std::size_t kMaxTextCharacters = 126;  // a text's byte length is one byte

// The entry format of the contacts: field type, longest text, most occurrences.
struct FieldFormat {
    BYTE type;
    WORD length;
    BYTE count;
};
constexpr FieldFormat kContactFields[] = {
    {0x07, 50, 1}, {0x46, 50, 1}, {0x47, 50, 1}, {0x0B, 48, 5}, {0x08, 60, 3}, {0x09, 100, 1},
    {0x0A, 100, 1}, {0x2C, 60, 1}, {0x1E, 0, 5}, {0x33, 0, 1}, {0x57, 0, 1}, {0x54, 32, 1},
    {0x55, 32, 1}, {0x56, 32, 1}, {0x53, 60, 1}, {0x48, 32, 1}, {0x49, 32, 1}, {0x52, 60, 1}, {0x4A, 0, 1},
    {0x45, 0, 1}, {0x37, 0, 1}, {0x65, 0, 5},
};
constexpr BYTE kContactNumberTypes[] = {1, 2, 3, 4, 6, 12};

// Field types whose sub-blocks carry one text in TextField's layout.
constexpr BYTE kTextTypes[] = {0x07, 0x08, 0x09, 0x0A, 0x2C, 0x34, 0x38, 0x3E, 0x3F, 0x46, 0x47, 0x48, 0x49,
                               0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x52, 0x53, 0x54, 0x55, 0x56};

bool IsTextType(BYTE type) { return std::ranges::find(kTextTypes, type) != std::end(kTextTypes); }

// A text that a profile's element carries as it stands (no control character but tab and
// line feed, no surrogate, no non-character).
bool CarriesAsXml(std::u16string_view text)
{
    return std::ranges::all_of(text, [](char16_t unit) {
        return unit == 0x09 || unit == 0x0A || (unit >= 0x20 && unit < 0xD800) || (unit >= 0xE000 && unit < 0xFFFE);
    });
}

std::span<const BYTE> DataOf(const Frame& request)
{
    return std::span<const BYTE>(request).subspan(std::min(kHeaderSize, request.size()));
}

void AppendSubBlock(Frame& body, BYTE type, std::initializer_list<BYTE> content)
{
    body.insert(body.end(), {type, 0x00});
    wire::AppendBig(body, static_cast<DWORD>(4 + content.size()), 2);
    body.insert(body.end(), content);
}

// The refusal of a request: one error sub-block with the status.
Frame Refusal(const Frame& request, BYTE replyId, BYTE status)
{
    Frame body = {0x00, 0x01};
    AppendSubBlock(body, kErrorBlock, {status, 0x00, 0x00, 0x00});
    return Reply(request, replyId, body);
}

void AppendField(Frame& body, const PhonebookField& field)
{
    body.insert(body.end(), {field.type, field.subType});
    wire::AppendBig(body, static_cast<DWORD>(kFieldHeader + field.content.size()), 2);
    body.push_back(field.index);
    body.insert(body.end(), field.content.begin(), field.content.end());
}

// The subfields that follow an extended address's head (0x4A, its byte 7): the head and
// they count as one field of the entry.
std::size_t SubfieldsOf(const PhonebookField& field)
{
    return field.type == kExtendedAddress && field.content.size() > 2 ? field.content[2] : 0;
}

// The entry's fields as its location header counts them.
std::size_t CountedFields(const std::vector<PhonebookField>& fields)
{
    std::size_t counted = 0;
    for (std::size_t i = 0; i < fields.size(); i += 1 + SubfieldsOf(fields[i]))
        ++counted;
    return counted;
}

Frame EntryReply(const Frame& request, BYTE memory, WORD location, const PhonebookEntry& entry)
{
    Frame body = {0x00, 0x01};
    AppendSubBlock(body, kLocationHeader, {entry.kind, memory, static_cast<BYTE>(location >> 8),
                                           static_cast<BYTE>(location), 0, 0, 0, 0, 0, 0, 0,
                                           static_cast<BYTE>(CountedFields(entry.fields))});
    for (const PhonebookField& field : entry.fields)
        AppendField(body, field);
    return Reply(request, OldPhonebookServer::kReadReply, body);
}

// The `count` fields of a write from data byte 20 (an extended address with its subfields
// one of them); none when they break the layout.
std::optional<std::vector<PhonebookField>> ParseFields(std::span<const BYTE> data, std::size_t count)
{
    std::vector<PhonebookField> fields;
    std::size_t at = at::kFirstField;
    std::size_t subfieldsLeft = 0;
    for (std::size_t counted = 0; counted < count || subfieldsLeft > 0;) {
        const auto length = wire::ReadBig(data, at + 2, 2);
        if (!length || *length < kFieldHeader || at + kFieldHeader > data.size())
            return std::nullopt;
        const std::size_t arrived = std::min<std::size_t>(*length, data.size() - at);
        PhonebookField field{data[at], data[at + 1], data[at + 4], {}};
        field.content.assign(data.begin() + static_cast<std::ptrdiff_t>(at + kFieldHeader),
                             data.begin() + static_cast<std::ptrdiff_t>(at + arrived));
        field.content.resize(*length - kFieldHeader, 0);
        if (subfieldsLeft > 0) {
            --subfieldsLeft;
        } else {
            ++counted;
            subfieldsLeft = SubfieldsOf(field);
        }
        const bool last = counted == count && subfieldsLeft == 0;
        if (arrived < *length && (!last || *length - arrived > kShortLastField))
            return std::nullopt;
        fields.push_back(std::move(field));
        at += *length;
    }
    return fields;
}

// The location of the first entry after `location`, coming round to the first.
std::optional<WORD> NextLocation(const PhonebookMemory& memory, WORD location)
{
    if (memory.entries.empty())
        return std::nullopt;
    const auto next = memory.entries.upper_bound(location);
    return next != memory.entries.end() ? next->first : memory.entries.begin()->first;
}

std::optional<WORD> FirstFreeLocation(const PhonebookMemory& memory)
{
    for (DWORD location = 1; location <= memory.locations; ++location)
        if (!memory.entries.contains(static_cast<WORD>(location)))
            return static_cast<WORD>(location);
    return std::nullopt;
}

bool IsLocationOf(const PhonebookMemory& memory, DWORD location) { return location >= 1 && location <= memory.locations; }

// "0x07": a type, an index or a memory as the profile writes it.
std::string ByteText(BYTE value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
    return text;
}

}  // namespace

PhonebookField TextField(BYTE type, BYTE index, std::u16string_view text, BYTE subType)
{
    PhonebookField field{type, subType, index, {static_cast<BYTE>(2 * (text.size() + 1))}};
    ucs2::Append(field.content, text);
    field.content.insert(field.content.end(), {0, 0});
    ucs2::Align(field.content, kFieldHeader);
    return field;
}

PhonebookField NumberField(BYTE index, BYTE numberType, std::u16string_view digits)
{
    PhonebookField field{kNumberFieldType, 0, index, {numberType, 0, 0, 0, static_cast<BYTE>(2 * (digits.size() + 1))}};
    ucs2::Append(field.content, digits);
    field.content.insert(field.content.end(), {0, 0});
    ucs2::Align(field.content, kFieldHeader);
    return field;
}

std::optional<std::u16string> TextOfField(const PhonebookField& field)
{
    const bool number = field.type == kNumberFieldType;
    const std::size_t textAt = number ? 5 : 1;
    if (field.content.size() <= textAt || field.content[textAt - 1] < 2)
        return std::nullopt;
    const auto text = ucs2::Read(field.content, textAt, field.content[textAt - 1] / 2u - 1);
    if (!text)
        return std::nullopt;
    const PhonebookField remade = number ? NumberField(field.index, field.content[0], *text)
                                         : TextField(field.type, field.index, *text, field.subType);
    if (remade != field)
        return std::nullopt;
    return text;
}

PhonebookMemories ModelMemories()
{
    PhonebookMemories memories;
    memories[PhonebookServer::kContacts].locations = 500;
    memories[PhonebookServer::kSimContacts].locations = 250;
    memories[PhonebookServer::kSpeedDials].locations = 9;
    memories[PhonebookServer::kPushToTalkGroups].locations = 20;
    memories[PhonebookServer::kPresence].locations = 10;
    return memories;
}

std::vector<Frame> PhonebookServer::Handle(const Frame& request)
{
    const BYTE messageId = ByteAt(request, offset::kMessageId);
    const std::span<const BYTE> data = DataOf(request);
    const bool voiceMailbox = (messageId == kReadRequest && ByteAt(data, at::kReadMemory) == kVoiceMailboxMemory) ||
                              (messageId == kWriteRequest && ByteAt(data, at::kEntryMemory) == kVoiceMailboxMemory);
    if (voiceMailbox)
        return OldPhonebookServer::Handle(request);
    std::lock_guard lock(m_mutex);
    switch (messageId) {
    case kMemoryStatusRequest:
        return {MemoryStatus(request)};
    case kReadRequest:
        return {Read(request)};
    case kWriteRequest:
        return {Write(request)};
    case kDeleteRequest:
        return {Delete(request)};
    case kReserveRequest:
        return {Reservation(request, true)};
    case kReleaseRequest:
        return {Reservation(request, false)};
    case kFieldListRequest:
        return {FieldList(request)};
    default:
        return {ServiceNotIdentified(request)};
    }
}

Frame PhonebookServer::MemoryStatus(const Frame& request)
{
    const BYTE memoryId = ByteAt(DataOf(request), at::kRequestMemory);
    Frame body = {0x00, memoryId, 0, 0, 0, 0, 0, 0, 0, 0x01};
    const auto refuse = [&](BYTE status) {
        AppendSubBlock(body, kErrorBlock, {status, 0, 0, 0});
        return Reply(request, kMemoryStatusReply, body);
    };
    if (const auto forced = Forced(kMemoryStatusRequest))
        return refuse(*forced);
    if (memoryId == kVoiceMailboxMemory)
        return refuse(kNotSupported);  // the older messages fix its lines
    const auto memory = m_memories.find(memoryId);
    if (memory == m_memories.end())
        return refuse(kUnknownMemory);
    const WORD locations = memory->second.locations;
    const auto used = static_cast<WORD>(memory->second.entries.size());
    AppendSubBlock(body, kMemoryStatusBlock, {static_cast<BYTE>(locations >> 8), static_cast<BYTE>(locations),
                                              static_cast<BYTE>(used >> 8), static_cast<BYTE>(used)});
    return Reply(request, kMemoryStatusReply, body);
}

Frame PhonebookServer::Read(const Frame& request)
{
    const auto refuse = [&](BYTE status) { return Refusal(request, kReadReply, status); };
    if (const auto forced = Forced(kReadRequest))
        return refuse(*forced);
    const std::span<const BYTE> data = DataOf(request);
    const auto location = wire::ReadBig(data, at::kReadLocation, 2);
    if (!location)
        return refuse(kInvalidParameter);
    const BYTE memoryId = data[at::kReadMemory];
    const auto found = m_memories.find(memoryId);
    if (found == m_memories.end())
        return refuse(kUnknownMemory);
    const PhonebookMemory& memory = found->second;
    std::optional<WORD> target;
    switch (data[at::kSelector]) {
    case kByLocation:
        if (!IsLocationOf(memory, *location))
            return refuse(kInvalidLocation);
        target = static_cast<WORD>(*location);
        break;
    case kFirstEntry:
        target = NextLocation(memory, 0);
        break;
    case kNextEntry:
        target = NextLocation(memory, static_cast<WORD>(*location));
        break;
    default:
        return refuse(kInvalidParameter);
    }
    if (memory.entries.empty())
        return refuse(kMemoryEmpty);
    const auto entry = memory.entries.find(*target);
    if (entry == memory.entries.end())
        return refuse(kLocationEmpty);
    return EntryReply(request, memoryId, entry->first, entry->second);
}

Frame PhonebookServer::Write(const Frame& request)
{
    const auto refuse = [&](BYTE status) { return Refusal(request, kWriteReply, status); };
    if (const auto forced = Forced(kWriteRequest))
        return refuse(*forced);
    const std::span<const BYTE> data = DataOf(request);
    const auto headerLength = wire::ReadBig(data, at::kHeaderLength, 2);
    const auto count = wire::ReadBig(data, at::kFieldCount, 1);
    if (ByteAt(data, at::kFirstBlock) != kLocationHeader || headerLength != kLocationHeaderSize || !count)
        return refuse(kInvalidParameter);
    const BYTE memoryId = data[at::kEntryMemory];
    const auto found = m_memories.find(memoryId);
    if (found == m_memories.end())
        return refuse(kUnknownMemory);
    PhonebookMemory& memory = found->second;
    std::optional<WORD> location = static_cast<WORD>(*wire::ReadBig(data, at::kEntryLocation, 2));
    if (*location == 0 || *location == kAllLocations) {
        location = FirstFreeLocation(memory);
        if (!location)
            return refuse(kMemoryFull);
    }
    if (!IsLocationOf(memory, *location))
        return refuse(kInvalidLocation);
    auto fields = ParseFields(data, *count);
    if (!fields)
        return refuse(kInvalidParameter);
    memory.entries[*location] = {data[at::kEntryKind], std::move(*fields)};

    Frame body = {0x00, 0x01};
    AppendSubBlock(body, kLocationBlock, {0x00, 0x02, static_cast<BYTE>(*location >> 8), static_cast<BYTE>(*location),
                                          0, 0, 0, 0, memoryId, 0, 0, 0});
    return Reply(request, kWriteReply, body);
}

Frame PhonebookServer::Delete(const Frame& request)
{
    const auto refuse = [&](BYTE status) { return Refusal(request, kDeleteReply, status); };
    if (const auto forced = Forced(kDeleteRequest))
        return refuse(*forced);
    const std::span<const BYTE> data = DataOf(request);
    const auto location = wire::ReadBig(data, at::kDeleteLocation, 2);
    const auto memoryId = wire::ReadBig(data, at::kDeleteMemory, 1);
    if (ByteAt(data, at::kFirstBlock) != kLocationBlock || !location || !memoryId)
        return refuse(kInvalidParameter);
    const auto found = m_memories.find(static_cast<BYTE>(*memoryId));
    if (found == m_memories.end())
        return refuse(kUnknownMemory);
    PhonebookMemory& memory = found->second;
    if (*location != kAllLocations && !IsLocationOf(memory, *location))
        return refuse(kInvalidLocation);
    if (memory.entries.empty())
        return refuse(kMemoryEmpty);
    if (*location == kAllLocations)
        memory.entries.clear();
    else if (memory.entries.erase(static_cast<WORD>(*location)) == 0)
        return refuse(kLocationEmpty);
    return Reply(request, kDeleteReply, Frame{0x00, 0x00});
}

Frame PhonebookServer::Reservation(const Frame& request, bool reserve)
{
    const BYTE requestId = reserve ? kReserveRequest : kReleaseRequest;
    const BYTE replyId = reserve ? kReserveReply : kReleaseReply;
    const auto refuse = [&](BYTE status) { return Refusal(request, replyId, status); };
    if (const auto forced = Forced(requestId))
        return refuse(*forced);
    const std::span<const BYTE> data = DataOf(request);
    const BYTE memoryId = ByteAt(data, at::kRequestMemory);
    const auto code = wire::ReadBig(data, at::kReservationCode, 2);
    const auto flag = wire::ReadBig(data, at::kReservationFlag, 1);
    if (ByteAt(data, at::kReservationBlock) != kReservationBlock || !code || !flag)
        return refuse(kInvalidParameter);
    if (*code == kReserveEntries && !m_memories.contains(memoryId))
        return refuse(kUnknownMemory);
    if (*code == kReserveSpeedDials && memoryId != kAllMemories)
        return refuse(kInvalidParameter);
    if (*code != kReserveEntries && *code != kReserveSpeedDials)
        return refuse(kNotSupported);
    const std::pair<BYTE, WORD> held{memoryId, static_cast<WORD>(*code)};
    if (reserve)
        m_reservations.insert(held);
    else
        m_reservations.erase(held);
    Frame body = {0x00, 0x01};
    AppendSubBlock(body, kReservationBlock, {static_cast<BYTE>(*code >> 8), static_cast<BYTE>(*code),
                                             static_cast<BYTE>(*flag), 0x00});
    return Reply(request, replyId, body);
}

Frame PhonebookServer::FieldList(const Frame& request)
{
    if (const auto forced = Forced(kFieldListRequest))
        return Refusal(request, kFieldListReply, *forced);
    if (ByteAt(DataOf(request), at::kSelector) != kContacts)
        return Refusal(request, kFieldListReply, kNotSupported);
    Frame body = {0x00, static_cast<BYTE>(1 + std::size(kContactFields)), kNumberTypes, 0x00, 0x00, 0x00,
                  static_cast<BYTE>(std::size(kContactNumberTypes))};
    body.insert(body.end(), std::begin(kContactNumberTypes), std::end(kContactNumberTypes));
    ucs2::Align(body, 2);
    body[5] = static_cast<BYTE>(body.size() - 2);
    for (const FieldFormat& field : kContactFields)
        AppendSubBlock(body, kFieldFormat, {field.type, 0x00, static_cast<BYTE>(field.length >> 8),
                                            static_cast<BYTE>(field.length), 0x00, field.count, 0x00, 0x00});
    body.insert(body.end(), {0x00, 0x00});
    return Reply(request, kFieldListReply, body);
}

PhonebookMemories PhonebookServer::Memories() const
{
    std::lock_guard lock(m_mutex);
    return m_memories;
}

void PhonebookServer::SetMemories(PhonebookMemories memories)
{
    std::lock_guard lock(m_mutex);
    m_memories = std::move(memories);
}

std::set<std::pair<BYTE, WORD>> PhonebookServer::Reservations() const
{
    std::lock_guard lock(m_mutex);
    return m_reservations;
}

PhonebookServer& PhonebookServerOf(Phone& phone)
{
    if (auto* server = dynamic_cast<PhonebookServer*>(phone.FindServer(PhonebookServer::kResource)))
        return *server;
    return static_cast<PhonebookServer&>(phone.AddServer(std::make_unique<PhonebookServer>()));
}

namespace {

PhonebookField SpeedDialField(BYTE memory, WORD location, BYTE numberIndex)
{
    return {0x1A, 0x00, 0x80, {0x02, static_cast<BYTE>(location >> 8), static_cast<BYTE>(location), 0, 0, 0, 0,
                              memory, kNumberFieldType, numberIndex, 0x00}};
}

PhonebookField PresenceField(BYTE presence, BYTE level, DWORD instance, DWORD category, std::u16string_view message)
{
    PhonebookField field{0x3A, 0x00, 0x80, {presence, level, static_cast<BYTE>(2 * (message.size() + 1))}};
    wire::AppendBig(field.content, instance, 4);
    wire::AppendBig(field.content, category, 4);
    ucs2::Append(field.content, message);
    field.content.insert(field.content.end(), {0, 0});
    ucs2::Align(field.content, kFieldHeader);
    return field;
}

// A short field: byte 5 on `content`, padded to four with the head.
PhonebookField ShortField(BYTE type, BYTE index, std::initializer_list<BYTE> content, BYTE subType = 0)
{
    PhonebookField field{type, subType, index, content};
    ucs2::Align(field.content, kFieldHeader);
    return field;
}

// A photograph, video or ring tone: the file's File2 identifier and its category.
PhonebookField FileField(BYTE type, BYTE index, const DemoContactFile& file, BYTE category, BYTE kind = 0)
{
    PhonebookField field{type, kind, index, {0, 0, 0}};
    wire::AppendBig(field.content, file.file2Id, 4);
    wire::AppendBig(field.content, category, 4);
    return field;
}

PhonebookField BirthdayField(BYTE index, WORD year, BYTE month, BYTE day)
{
    return ShortField(0x57, index, {0, static_cast<BYTE>(year >> 8), static_cast<BYTE>(year), month, day});
}

// The demo phone's contacts, at locations 1 to 6: a few plain ones and some of every field the
// phone keeps (separate names, pronunciations, title, company, nickname, SIP address, birthday,
// formatted name, a structured and a postal address, numbers of every type with favourites,
// e-mails of both kinds, URLs, notes, caller groups, an SMS distribution list, photographs, a
// video and ring tones for calls and messages). Each entry holds its fields in the order and
// under the indexes (from 0x80) in which a contacts restore writes them, so that a restore of
// their backup gives the same entries and the speed dials' references stay right.
void AddDemoContacts(std::map<WORD, PhonebookEntry>& contacts)
{
    contacts[1].fields = {TextField(0x46, 0x80, u"Anna"), TextField(0x47, 0x81, u"Berg"), ShortField(0x1E, 0x82, {1, 0, 0}),
                          NumberField(0x83, 3, u"+358401112233"), NumberField(0x84, 2, u"+35891112233"),
                          NumberField(0x85, 6, u"+35892223344"), TextField(0x08, 0x86, u"anna.berg@example.com", 1)};
    contacts[2].fields = {TextField(0x46, 0x80, u"Bruno Keller"), BirthdayField(0x81, 1980, 5, 17),
                          NumberField(0x82, 3, u"+41791234567"), NumberField(0x83, 4, u"+41441234568"),
                          TextField(0x0A, 0x84, u"Tennis on Fridays")};
    contacts[3].fields = {TextField(0x46, 0x80, u"Chen Li"), NumberField(0x81, 3, u"+8613912345678")};
    contacts[4].fields = {
        TextField(0x46, 0x80, u"Dana"), TextField(0x47, 0x81, u"Novak"), TextField(0x54, 0x82, u"Chief engineer"),
        TextField(0x55, 0x83, u"Velmora Labs"), TextField(0x56, 0x84, u"Dee"), TextField(0x53, 0x85, u"sip:dana@voip.example.com"),
        BirthdayField(0x86, 1985, 11, 3), TextField(0x48, 0x87, u"Dah-na"), TextField(0x49, 0x88, u"No-vak"),
        TextField(0x52, 0x89, u"Dr. Dana Novak"), ShortField(0x4A, 0x8A, {0, 0, 6}), TextField(0x4B, 0x8B, u"Flat 4"),
        TextField(0x4C, 0x8C, u"Mannerheimintie 12"), TextField(0x4D, 0x8D, u"Helsinki"), TextField(0x4E, 0x8E, u"Uusimaa"),
        TextField(0x4F, 0x8F, u"00100"), TextField(0x50, 0x90, u"Finland"), ShortField(0x1E, 0x91, {2, 0, 0}),
        NumberField(0x92, 3, u"+358405550101"), NumberField(0x93, 3, u"+358405550102"), NumberField(0x94, 2, u"+35895550103"),
        NumberField(0x95, 6, u"+35895550104"), NumberField(0x96, 4, u"+35895550105"),
        TextField(0x08, 0x97, u"dana@velmora.example", 1), TextField(0x08, 0x98, u"dana.novak@example.org", 2),
        TextField(0x2C, 0x99, u"https://dana.example.org"), ShortField(0x65, 0x9A, {0x92, 0, 0}),
        ShortField(0x65, 0x9B, {0x95, 0, 0}), FileField(0x45, 0x9C, kDanaGreeting, 2),
        FileField(0x37, 0x9D, kDanaCallTone, 1, 1), FileField(0x33, 0x9E, kDanaPhoto, 1),
        ShortField(0x2E, 0x9F, {3, 0, 3, 1, 2, 5})};
    contacts[5].fields = {
        TextField(0x46, 0x80, u"Elias Park"), BirthdayField(0x81, 1990, 2, 28), ShortField(0x1E, 0x82, {3, 0, 0}),
        NumberField(0x83, 1, u"+4930555010"), NumberField(0x84, 12, u"+4917655501"), NumberField(0x85, 3, u"+4917655502"),
        NumberField(0x86, 12, u"+4917655503"), TextField(0x0A, 0x87, u"Met at the Berlin fair"),
        TextField(0x09, 0x88, u"Torstrasse 5, 10119 Berlin"), TextField(0x2C, 0x89, u"https://park.example.de"),
        ShortField(0x65, 0x8A, {0x84, 0, 0}), FileField(0x37, 0x8B, kEliasMessageTone, 4, 2),
        FileField(0x33, 0x8C, kEliasPhoto, 1), ShortField(0x2E, 0x8D, {7, 0, 2, 4, 0})};
    contacts[6].fields = {
        TextField(0x54, 0x80, u"Front desk"), TextField(0x55, 0x81, u"Harbour Hotel"), ShortField(0x1E, 0x82, {4, 0, 0}),
        NumberField(0x83, 2, u"+4655512345"), NumberField(0x84, 4, u"+4655512346"), NumberField(0x85, 1, u"+4655512347"),
        TextField(0x08, 0x86, u"desk@harbour.example", 1), TextField(0x0A, 0x87, u"Late check-in until 2 a.m.")};
}

// The demo phone's phonebook: its contacts, SIM contacts, speed dials 2 to 9 to both,
// push-to-talk groups and presence records.
PhonebookMemories DemoMemories()
{
    PhonebookMemories memories = ModelMemories();
    AddDemoContacts(memories[PhonebookServer::kContacts].entries);
    auto& sim = memories[PhonebookServer::kSimContacts].entries;
    sim[1].fields = {TextField(0x07, 1, u"Dora"), NumberField(2, 1, u"+358400000001")};
    sim[2].fields = {TextField(0x07, 1, u"Emil"), NumberField(2, 1, u"+358400000002")};
    sim[3].fields = {TextField(0x07, 1, u"Fanny"), NumberField(0x0B, 1, u"+358400000003")};
    // Every key 2 to 9 is bound, to numbers of the contacts (by the indexes of their number
    // fields) and of the SIM.
    auto& speedDials = memories[PhonebookServer::kSpeedDials].entries;
    const auto bind = [&](WORD key, BYTE memory, WORD location, BYTE numberIndex) {
        speedDials[key] = {PhonebookEntry::kGroup, {SpeedDialField(memory, location, numberIndex)}};
    };
    bind(2, PhonebookServer::kContacts, 1, 0x83);
    bind(3, PhonebookServer::kContacts, 2, 0x83);
    bind(4, PhonebookServer::kContacts, 3, 0x81);
    bind(5, PhonebookServer::kSimContacts, 1, 2);
    bind(6, PhonebookServer::kSimContacts, 2, 2);
    bind(7, PhonebookServer::kSimContacts, 3, 0x0B);
    bind(8, PhonebookServer::kContacts, 1, 0x84);
    bind(9, PhonebookServer::kContacts, 2, 0x82);
    // Push-to-talk groups as the phone keeps what it is sent (name, nickname, status, SIP
    // address, picture, flags), so that a restore gives them back alike. The pictures are demo files
    // (file.cpp): Holiday.jpg by its File2 id, Camera\IMG_0001.jpg by its FMAN id.
    auto& groups = memories[PhonebookServer::kPushToTalkGroups].entries;
    const auto picture = [](BYTE index, DWORD id) {
        return PhonebookField{0x33, 0, index, {0, 0, 0, BYTE(id >> 24), BYTE(id >> 16), BYTE(id >> 8), BYTE(id), 0, 0, 0, 1}};
    };
    constexpr DWORD kHolidayFile2Id = 0x10000008;
    constexpr DWORD kCameraImageFmanId = 0x0001000A;
    groups[1] = {PhonebookEntry::kGroup,
                 {TextField(0x07, 1, u"Hiking club"), TextField(0x34, 2, u"anna"), {0x40, 0, 3, {1, 0, 0}},
                  TextField(0x3F, 4, u"sip:hiking@poc.example.com"), picture(5, kHolidayFile2Id),
                  {0x41, 0, 6, {0, 0, 0, 0, 0, 0, 0x01}}}};
    groups[2] = {PhonebookEntry::kGroup,
                 {TextField(0x07, 1, u"Project Orion"), TextField(0x34, 2, u"ab"),
                  TextField(0x3F, 3, u"sip:orion@poc.example.com")}};
    groups[3] = {PhonebookEntry::kGroup,
                 {TextField(0x07, 1, u"Camera club"), TextField(0x34, 2, u"anna"), {0x40, 0, 3, {0, 0, 0}},
                  TextField(0x3F, 4, u"sip:camera@poc.example.com"), picture(5, kCameraImageFmanId)}};
    auto& presence = memories[PhonebookServer::kPresence].entries;
    presence[1].fields = {PresenceField(1, 2, 1, 0, u"Hi")};
    presence[2].fields = {PresenceField(3, 1, 2, 7, u"In a meeting")};
    return memories;
}

class PhonebookProfileSection final : public SectionOf<PhonebookSection> {
    PhonebookSection DemoState() const override
    {
        PhonebookSection demo;
        demo.memories = DemoMemories();
        return demo;
    }
    PhonebookSection BlankState() const override { return {}; }

    void ParseState(xmlNode* section, PhonebookSection& parsed) const override
    {
        std::vector<std::string> seen;
        for (xmlNode* element : xml::Elements(section)) {
            if (xml::Name(element) != "Memory")
                xml::Fail("unknown element " + xml::Name(element) + " in Phonebook" + xml::Where(element));
            PhonebookMemory& memory = parsed.memories[xml::KeyOnce<BYTE>(seen, element, "Id")];
            memory.locations = xml::NumberAttribute<WORD>(element, "Locations");
            memory.entries.clear();
            ParseEntries(element, memory);
        }
    }

    static void ParseEntries(xmlNode* memoryElement, PhonebookMemory& memory)
    {
        std::vector<std::string> seen;
        for (xmlNode* element : xml::Elements(memoryElement)) {
            if (xml::Name(element) != "Entry")
                xml::Fail("unknown element " + xml::Name(element) + " in Memory" + xml::Where(element));
            const WORD location = xml::KeyOnce<WORD>(seen, element, "Location");
            if (!IsLocationOf(memory, location))
                xml::Fail("Entry Location " + std::to_string(location) + " is outside its memory" + xml::Where(element));
            PhonebookEntry& entry = memory.entries[location];
            if (xml::Attribute(element, "Kind"))
                entry.kind = xml::NumberAttribute<BYTE>(element, "Kind");
            for (xmlNode* field : xml::Elements(element))
                entry.fields.push_back(ParseField(field));
        }
    }

    static PhonebookField ParseField(xmlNode* element)
    {
        const std::string name = xml::Name(element);
        const auto index = xml::NumberAttribute<BYTE>(element, "Index");
        const BYTE subType = xml::Attribute(element, "SubType") ? xml::NumberAttribute<BYTE>(element, "SubType") : 0;
        PhonebookField field;
        const auto text = [&] {
            std::u16string units = xml::Units(xml::TextOf(element));
            if (units.size() > kMaxTextCharacters)
                xml::Fail(name + " longer than " + std::to_string(kMaxTextCharacters) + " characters" + xml::Where(element));
            return units;
        };
        if (name == "Text")
            field = TextField(xml::NumberAttribute<BYTE>(element, "Type"), index, text(), subType);
        else if (name == "Number")
            field = NumberField(index, xml::NumberAttribute<BYTE>(element, "NumberType"), text());
        else if (name == "Field")
            field = {xml::NumberAttribute<BYTE>(element, "Type"), subType, index,
                     xml::HexBytes(xml::Attribute(element, "Content").value_or(""), "Field Content" + xml::Where(element))};
        else
            xml::Fail("unknown element " + name + " in Entry" + xml::Where(element));
        if (field.content.size() + kFieldHeader > 0xFFFF)
            xml::Fail(name + " too long for a sub-block" + xml::Where(element));
        return field;
    }

    void FormatState(xml::Writer& out, const PhonebookSection& written) const override
    {
        if (written == PhonebookSection{})
            return;
        const PhonebookMemories model = ModelMemories();
        xmlNode* section = out.Element(out.Root(), PhonebookSection::kName);
        for (const auto& [id, memory] : written.memories) {
            const auto same = model.find(id);
            if (same != model.end() && same->second == memory)
                continue;
            xmlNode* memoryElement = out.Element(section, "Memory");
            xml::Writer::Attribute(memoryElement, "Id", ByteText(id));
            xml::Writer::Attribute(memoryElement, "Locations", std::to_string(memory.locations));
            for (const auto& [location, entry] : memory.entries)
                FormatEntry(out, memoryElement, location, entry);
        }
    }

    static void FormatEntry(xml::Writer& out, xmlNode* memoryElement, WORD location, const PhonebookEntry& entry)
    {
        xmlNode* element = out.Element(memoryElement, "Entry");
        xml::Writer::Attribute(element, "Location", std::to_string(location));
        if (entry.kind != PhonebookEntry::kContact)
            xml::Writer::Attribute(element, "Kind", ByteText(entry.kind));
        for (const PhonebookField& field : entry.fields)
            FormatField(out, element, field);
    }

    // A text or number field as its text when the element carries it, any other as its bytes.
    static void FormatField(xml::Writer& out, xmlNode* entryElement, const PhonebookField& field)
    {
        const bool number = field.type == kNumberFieldType;
        std::optional<std::u16string> read;
        if (number || IsTextType(field.type))
            read = TextOfField(field);
        const bool text = read && CarriesAsXml(*read);
        xmlNode* element = text ? out.TextElement(entryElement, number ? "Number" : "Text", xml::Utf8(*read))
                                : out.Element(entryElement, "Field");
        if (text && number)
            xml::Writer::Attribute(element, "NumberType", std::to_string(field.content[0]));
        else
            xml::Writer::Attribute(element, "Type", ByteText(field.type));
        xml::Writer::Attribute(element, "Index", ByteText(field.index));
        if (field.subType != 0)
            xml::Writer::Attribute(element, "SubType", ByteText(field.subType));
        if (!text)
            xml::Writer::Attribute(element, "Content", xml::HexText(field.content));
    }

    void BuildState(const PhonebookSection& state, PhoneParts& parts) const override
    {
        PhonebookServerOf(parts.phone).SetMemories(state.memories);
        AddProductTypeServer(parts.phone, parts.facts);
    }

    void ReadState(PhoneParts& parts, PhonebookSection& state) const override
    {
        if (auto* server = dynamic_cast<PhonebookServer*>(parts.phone.FindServer(PhonebookServer::kResource)))
            state.memories = server->Memories();
    }
};

[[maybe_unused]] const bool kRegistered = RegisterSection(std::make_unique<PhonebookProfileSection>(), 59);

}  // namespace

}  // namespace phone
