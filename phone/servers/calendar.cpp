#include "phone/servers/calendar.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "phone/phone.h"
#include "phone/profile_xml.h"
#include "phone/section.h"
#include "phone/servers/wire.h"
#include "platform/codepage.h"

namespace phone {

namespace {

using namespace calendar;
using wire::AppendBig;
using wire::ReadBig;

constexpr std::size_t kBlocksAt = 12;     // the first sub-block of a read or write request
constexpr std::size_t kEntryHeader = 8;   // id, length, filler, count
constexpr std::size_t kValueSize = 8;
constexpr std::size_t kDateTimeSize = 12;
constexpr std::size_t kMaxPageSize = 255;

bool Below(IsiVersion version, IsiVersion bound)
{
    return version.major < bound.major || (version.major == bound.major && version.minor < bound.minor);
}

void AlignBlock(Frame& block, std::size_t start)
{
    while ((block.size() - start) % 4 != 0)
        block.push_back(0);
}

// Appends a sub-block of `id` around what `body` appends, with its length.
template <class Body>
void AppendBlock(Frame& out, WORD id, Body body)
{
    const std::size_t start = out.size();
    AppendBig(out, id, 2);
    AppendBig(out, 0, 2);
    body(out);
    AlignBlock(out, start);
    const std::size_t length = out.size() - start;
    out[start + 2] = static_cast<BYTE>(length >> 8);
    out[start + 3] = static_cast<BYTE>(length);
}

void AppendField(Frame& out, const CalendarField& field, bool zones)
{
    AppendBlock(out, field.id, [&](Frame& body) {
        if (field.IsText()) {
            AppendBig(body, static_cast<DWORD>(field.text.size()), 2);
            for (char16_t unit : field.text)
                AppendBig(body, unit, 2);
        } else if (field.IsDateTime()) {
            const CalendarDateTime& at = field.dateTime;
            AppendBig(body, at.year, 2);
            body.insert(body.end(), {at.month, at.day, at.hour, at.minute, at.second, zones ? at.zone : BYTE{0}});
        } else {
            AppendBig(body, field.value, 4);
        }
    });
}

void AppendEntry(Frame& out, const CalendarEntry& entry, bool zones)
{
    AppendBlock(out, kEntryBlock, [&](Frame& body) {
        body.insert(body.end(), {0, 0, 0, static_cast<BYTE>(entry.fields.size() + 2)});
        AppendField(body, {kEntryId, entry.id}, zones);
        AppendField(body, {kEntryType, entry.kind}, zones);
        for (const CalendarField& field : entry.fields)
            AppendField(body, field, zones);
    });
}

// A field of the sub-block at `at`, which ends at `end`; none when it does not fit.
std::optional<CalendarField> ParseField(const Frame& frame, std::size_t at, std::size_t end, bool zones)
{
    CalendarField field;
    field.id = static_cast<WORD>(*ReadBig(frame, at, 2));
    if (field.IsText()) {
        const auto units = ReadBig(frame, at + 4, 2);
        if (!units || at + 6 + 2 * std::size_t{*units} > end)
            return std::nullopt;
        for (std::size_t i = 0; i < *units; ++i)
            field.text.push_back(static_cast<char16_t>(*ReadBig(frame, at + 6 + 2 * i, 2)));
    } else if (field.IsDateTime()) {
        if (at + kDateTimeSize > end)
            return std::nullopt;
        CalendarDateTime& dt = field.dateTime;
        dt.year = static_cast<WORD>(*ReadBig(frame, at + 4, 2));
        dt.month = frame[at + 6];
        dt.day = frame[at + 7];
        dt.hour = frame[at + 8];
        dt.minute = frame[at + 9];
        dt.second = frame[at + 10];
        dt.zone = zones ? frame[at + 11] : BYTE{0};
    } else {
        if (at + kValueSize > end)
            return std::nullopt;
        field.value = *ReadBig(frame, at + 4, 4);
    }
    return field;
}

// `count` sub-blocks from `at` up to `end`, each handed to `take`; false when one does not fit.
template <class Take>
bool ForEachBlock(const Frame& frame, std::size_t at, std::size_t end, std::size_t count, Take take)
{
    for (std::size_t i = 0; i < count; ++i) {
        const auto length = ReadBig(frame, at + 2, 2);
        if (!length || *length < 4 || at + *length > end)
            return false;
        if (!take(at, at + *length))
            return false;
        at += *length;
    }
    return true;
}

// The entry of the sub-block at `at` (up to `end`), without an id; none when it does not parse.
std::optional<CalendarEntry> ParseEntry(const Frame& frame, std::size_t at, std::size_t end, bool zones)
{
    if (ReadBig(frame, at, 2) != kEntryBlock || at + kEntryHeader > end)
        return std::nullopt;
    CalendarEntry entry;
    const bool whole = ForEachBlock(frame, at + kEntryHeader, end, frame[at + 7], [&](std::size_t from, std::size_t to) {
        const std::optional<CalendarField> field = ParseField(frame, from, to, zones);
        if (!field)
            return false;
        if (field->id == kEntryType)
            entry.kind = static_cast<BYTE>(std::min<DWORD>(field->value, 0xFF));
        else if (field->id != kEntryId)
            entry.fields.push_back(*field);
        return true;
    });
    if (!whole || entry.kind < kEvent || entry.kind > kJournal)
        return std::nullopt;
    std::ranges::stable_sort(entry.fields, {}, &CalendarField::id);
    return entry;
}

Frame StatusReply(const Frame& request, BYTE status)
{
    const BYTE body[] = {status, 0};
    return Reply(request, static_cast<BYTE>(ByteAt(request, offset::kMessageId) + 1), body);
}

// A reply with `status` and nothing listed, in the layout of the request's reply.
Frame ForcedReply(const Frame& request, BYTE status)
{
    const BYTE messageId = ByteAt(request, offset::kMessageId);
    if (messageId == CalendarServer::kUsedIds) {
        const BYTE body[] = {0, status, 0, 0, 0, 0};
        return Reply(request, messageId + 1, body);
    }
    if (messageId == CalendarServer::kDeleteAll) {
        const BYTE body[] = {status, 0, 0, 0, 0, 0};
        return Reply(request, messageId + 1, body);
    }
    return StatusReply(request, status);
}

}  // namespace

CalendarServer::CalendarServer(std::vector<CalendarEntry> entries, IsiVersion version)
    : Server({kResource, version, true, kObjectId}), m_entries(std::move(entries))
{
    for (const CalendarEntry& entry : m_entries)
        m_nextId = std::max(m_nextId, entry.id + 1);
    Reindex();
}

void CalendarServer::Reindex()
{
    for (auto& ids : m_listedIds)
        ids.clear();
    for (auto& positions : m_byKind)
        positions.clear();
    for (std::size_t position = 0; position < m_entries.size(); ++position)
        Index(position);
    for (auto& ids : m_listedIds)
        std::ranges::sort(ids);
}

// A written entry's id is above every other, so appending keeps the ids in order.
void CalendarServer::Index(std::size_t position)
{
    const CalendarEntry& entry = m_entries[position];
    m_listedIds[entry.kind == kTodo ? 1 : 0].push_back(entry.id);
    if (entry.kind >= kEvent && entry.kind <= kJournal)
        m_byKind[entry.kind - 1].push_back(position);
}

std::vector<CalendarEntry> CalendarServer::Entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

void CalendarServer::SetPageSize(std::size_t ids)
{
    std::lock_guard lock(m_mutex);
    m_pageSize = std::clamp<std::size_t>(ids, 1, kMaxPageSize);
}

void CalendarServer::ForceStatus(BYTE requestId, std::optional<BYTE> status)
{
    std::lock_guard lock(m_mutex);
    m_forced.Set(requestId, status);
}

bool CalendarServer::HasZones() const { return !Below(Version(), kZoneVersion); }

std::vector<Frame> CalendarServer::Handle(const Frame& request)
{
    const BYTE messageId = ByteAt(request, offset::kMessageId);
    std::lock_guard lock(m_mutex);
    if (messageId != kUsedIds && messageId != kDeleteAll && messageId != kEntryRead && messageId != kEntryWrite)
        return {ServiceNotIdentified(request)};
    if (const std::optional<BYTE> forced = m_forced.For(messageId))
        return {ForcedReply(request, *forced)};
    switch (messageId) {
    case kUsedIds:
        return {UsedIds(request)};
    case kDeleteAll:
        return {DeleteAll(request)};
    case kEntryRead:
        return {EntryRead(request)};
    default:
        return {EntryWrite(request)};
    }
}

Frame CalendarServer::UsedIds(const Frame& request)
{
    const auto after = ReadBig(request, 12, 4);
    const auto type = ReadBig(request, 16, 1);
    if (!after || !type) {
        const BYTE body[] = {0, kInvalidParameter, 0, 0, 0, 0};
        return Reply(request, kUsedIds + 1, body);
    }
    // To-do entries for the type 1, the others for any other type.
    const std::vector<DWORD>& ids = m_listedIds[*type == 1 ? 1 : 0];
    const auto first = std::ranges::upper_bound(ids, *after);
    const std::size_t left = static_cast<std::size_t>(ids.end() - first);
    const std::size_t page = std::min(left, m_pageSize);
    const BYTE status = ids.empty() ? kNoNote : (left > page ? kOk : kNoMoreNotes);
    Frame body = {static_cast<BYTE>(page), status};
    AppendBig(body, page ? *(first + static_cast<std::ptrdiff_t>(page) - 1) : 0, 4);
    for (auto id = first; id != first + static_cast<std::ptrdiff_t>(page); ++id)
        AppendBig(body, *id, 4);
    return Reply(request, kUsedIds + 1, body);
}

Frame CalendarServer::DeleteAll(const Frame& request)
{
    const auto kindLessOne = ReadBig(request, 16, 1);
    Frame body;
    DWORD deleted = 0;
    if (!kindLessOne) {
        body = {kInvalidParameter, 0};
    } else {
        const bool empty = m_entries.empty();
        deleted = static_cast<DWORD>(std::erase_if(m_entries, [&](const CalendarEntry& e) { return e.kind == *kindLessOne + 1; }));
        if (deleted)
            Reindex();
        body = {empty ? kEmpty : (deleted ? kOk : kNoNote), 0};
    }
    AppendBig(body, deleted, 4);
    return Reply(request, kDeleteAll + 1, body);
}

Frame CalendarServer::EntryRead(const Frame& request)
{
    std::optional<DWORD> kind, position;
    const bool parsed = request.size() > kBlocksAt &&
                        ForEachBlock(request, kBlocksAt, request.size(), request[11], [&](std::size_t from, std::size_t to) {
                            const auto id = ReadBig(request, from, 2);
                            const auto value = to >= from + kValueSize ? ReadBig(request, from + 4, 4) : std::nullopt;
                            if (id == kEntryType)
                                kind = value;
                            else if (id == kEntryIndex)
                                position = value;
                            return value.has_value();
                        });
    if (!parsed || !kind || !position)
        return StatusReply(request, kInvalidParameter);
    if (*kind < kEvent || *kind > kJournal || *position >= m_byKind[*kind - 1].size())
        return StatusReply(request, kNoMoreNotes);
    Frame body = {kOk, 1};
    AppendEntry(body, m_entries[m_byKind[*kind - 1][*position]], HasZones());
    return Reply(request, kEntryRead + 1, body);
}

Frame CalendarServer::EntryWrite(const Frame& request)
{
    // Every entry is parsed before one is stored, so a refused request stores none.
    std::vector<CalendarEntry> written;
    const bool parsed = request.size() > kBlocksAt &&
                        ForEachBlock(request, kBlocksAt, request.size(), request[11], [&](std::size_t from, std::size_t to) {
                            std::optional<CalendarEntry> entry = ParseEntry(request, from, to, HasZones());
                            if (entry)
                                written.push_back(std::move(*entry));
                            return entry.has_value();
                        });
    if (!parsed || written.empty())
        return StatusReply(request, kInvalidParameter);
    Frame body = {kOk, static_cast<BYTE>(written.size())};
    for (CalendarEntry& entry : written) {
        entry.id = m_nextId++;
        AppendField(body, {kEntryId, entry.id}, false);
        m_entries.push_back(std::move(entry));
        Index(m_entries.size() - 1);
    }
    return Reply(request, kEntryWrite + 1, body);
}

namespace {

CalendarField Value(WORD id, DWORD value) { return {id, value}; }
CalendarField Text(WORD id, std::u16string text) { return {id, 0, std::move(text)}; }
CalendarField At(WORD id, CalendarDateTime when, BYTE zone)
{
    when.zone = zone;
    return {id, 0, {}, when};
}

// Every field of an entry is once; the ids the item reads and writes.
namespace field {
constexpr WORD kCategory = 259, kFrequency = 260, kInterval = 261, kPriority = 263, kTodoStatus = 264;
constexpr WORD kBirthYear = 267, kRepeatCount = 268;
constexpr WORD kSummary = 513, kDescription = 514, kLocation = 515, kPhoneNumber = 516;
constexpr WORD kStart = 769, kEnd = 770, kAudioAlarm = 771, kDisplayAlarm = 772, kUntil = 773, kException = 774;
}  // namespace field

CalendarEntry Entry(DWORD id, BYTE kind, std::vector<CalendarField> fields)
{
    std::ranges::stable_sort(fields, {}, &CalendarField::id);
    return {id, kind, std::move(fields)};
}

}  // namespace

std::vector<CalendarEntry> DemoCalendarEntries()
{
    using namespace field;
    // Each kind keeps one zone, as a document of a kind holds one: events +05:30, to-do
    // entries -03:00, journal entries none.
    constexpr BYTE kPlus0530 = 0x40 | 22;
    constexpr BYTE kMinus0300 = 0x80 | 0x40 | 12;
    constexpr BYTE kNoZone = 0;
    return {
        Entry(1, kEvent,
              {Value(kCategory, 1), Value(kFrequency, 3), Value(kInterval, 2), Value(kRepeatCount, 10),
               Text(kSummary, u"Team meeting"), Text(kDescription, u"Quarterly plan, room 4 & coffee"),
               Text(kLocation, u"Room 4"), At(kStart, {2009, 12, 31, 9, 30, 0}, kPlus0530),
               At(kEnd, {2009, 12, 31, 10, 45, 0}, kPlus0530), At(kAudioAlarm, {2009, 12, 31, 9, 15, 0}, kPlus0530),
               At(kDisplayAlarm, {2009, 12, 31, 9, 20, 0}, kPlus0530), At(kUntil, {2010, 6, 30, 9, 30, 0}, kPlus0530),
               At(kException, {2010, 1, 14, 9, 30, 0}, kPlus0530)}),
        Entry(2, kEvent,
              {Value(kCategory, 2), Value(kFrequency, 4), Value(kInterval, 12), Value(kRepeatCount, 3),
               Text(kSummary, u"Call Anna"), Text(kPhoneNumber, u"+358401234567"),
               At(kStart, {2010, 1, 5, 14, 0, 0}, kPlus0530)}),
        Entry(3, kEvent,
              {Value(kCategory, 3), Value(kFrequency, 1), Value(kBirthYear, 1975), Text(kSummary, u"\u00C9lise's birthday"),
               At(kStart, {2010, 3, 8, 0, 0, 0}, kPlus0530)}),
        Entry(4, kEvent,
              {Value(kCategory, 4), Value(kFrequency, 2), Text(kSummary, u"Caf\u00E9 \u20AC tickets"),
               Text(kLocation, u"Box office"), At(kStart, {2010, 2, 1, 18, 0, 0}, kPlus0530)}),
        Entry(5, kEvent,
              {Value(kCategory, 5), Text(kSummary, u"Dentist"), Text(kDescription, u""),
               At(kStart, {2010, 4, 12, 8, 15, 0}, kPlus0530), At(kEnd, {2010, 4, 12, 9, 0, 0}, kPlus0530)}),
        Entry(6, kTodo,
              {Value(kCategory, 1), Value(kPriority, 1), Value(kTodoStatus, 1), Text(kSummary, u"Renew passport"),
               At(kStart, {2010, 2, 15, 12, 0, 0}, kMinus0300), At(kAudioAlarm, {2010, 2, 14, 18, 0, 0}, kMinus0300)}),
        Entry(7, kTodo,
              {Value(kCategory, 1), Value(kPriority, 3), Value(kTodoStatus, 2), Text(kSummary, u"Send invoices"),
               Text(kDescription, u"January and February"), At(kStart, {2010, 1, 31, 17, 0, 0}, kMinus0300)}),
        Entry(8, kJournal,
              {Value(kCategory, 4), Text(kSummary, u"Trip notes"),
               Text(kDescription, u"Left at 8, arrived at noon.\nRain all day."),
               At(kStart, {2009, 11, 20, 8, 0, 0}, kNoZone)}),
        Entry(9, kJournal, {Value(kCategory, 4), Text(kSummary, u"Idea"), At(kStart, {2009, 12, 1, 21, 5, 59}, kNoZone)}),
    };
}

namespace {

std::string DateTimeText(const CalendarDateTime& at)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04u%02u%02uT%02u%02u%02u", unsigned{at.year}, unsigned{at.month}, unsigned{at.day},
                  unsigned{at.hour}, unsigned{at.minute}, unsigned{at.second});
    return text;
}

CalendarDateTime ParseDateTimeText(const std::string& text, const std::string& what)
{
    if (text.size() != 15 || text[8] != 'T')
        xml::Fail(what + ": '" + text + "' is no date-time YYYYMMDDTHHMMSS");
    const auto part = [&](std::size_t at, std::size_t size) { return xml::Number<unsigned>(text.substr(at, size), what); };
    return {static_cast<WORD>(part(0, 4)), static_cast<BYTE>(part(4, 2)),  static_cast<BYTE>(part(6, 2)),
            static_cast<BYTE>(part(9, 2)), static_cast<BYTE>(part(11, 2)), static_cast<BYTE>(part(13, 2))};
}

class CalendarProfileSection final : public SectionOf<CalendarSection> {
    CalendarSection DemoState() const override
    {
        CalendarSection demo;
        demo.entries = DemoCalendarEntries();
        return demo;
    }

    CalendarSection BlankState() const override { return {}; }

    void ParseState(xmlNode* section, CalendarSection& parsed) const override
    {
        using namespace xml;
        parsed.version = IsiVersionAttribute(section, "IsiVersion", parsed.version);
        std::vector<std::string> seen;
        for (xmlNode* element : Elements(section)) {
            if (xml::Name(element) != "Entry")
                Fail("unknown element " + xml::Name(element) + " in Calendar" + Where(element));
            CalendarEntry entry;
            entry.id = KeyOnce<DWORD>(seen, element, "Id");
            entry.kind = NumberAttribute<BYTE>(element, "Kind");
            if (entry.kind < kEvent || entry.kind > kJournal)
                Fail("Entry Kind " + std::to_string(entry.kind) + " is none of 1, 2, 3" + Where(element));
            for (xmlNode* child : Elements(element))
                entry.fields.push_back(ParseFieldElement(child));
            std::ranges::stable_sort(entry.fields, {}, &CalendarField::id);
            parsed.entries.push_back(std::move(entry));
        }
    }

    static CalendarField ParseFieldElement(xmlNode* element)
    {
        using namespace xml;
        const std::string what = xml::Name(element) + Where(element);
        CalendarField field;
        field.id = NumberAttribute<WORD>(element, "Id");
        const char* expected = field.IsText() ? "Text" : field.IsDateTime() ? "DateTime" : "Value";
        if (xml::Name(element) != expected || field.id <= kEntryType || field.id == kEntryIndex)
            Fail(what + ": the id " + std::to_string(field.id) + " is no field of a " + xml::Name(element));
        if (field.IsText()) {
            field.text = platform::utf8_to_wide(TextOf(element));
        } else if (field.IsDateTime()) {
            field.dateTime = ParseDateTimeText(TextOf(element), what);
            const auto zone = Attribute(element, "Zone");
            field.dateTime.zone = zone ? Number<BYTE>(*zone, what + " Zone") : BYTE{0};
        } else {
            field.value = Number<DWORD>(TextOf(element), what);
        }
        return field;
    }

    void FormatState(xml::Writer& out, const CalendarSection& written) const override
    {
        const CalendarSection defaults;
        if (written == defaults)
            return;
        xmlNode* section = out.Element(out.Root(), CalendarSection::kName);
        if (written.version != defaults.version)
            xml::Writer::Attribute(section, "IsiVersion", xml::IsiVersionText(written.version));
        for (const CalendarEntry& entry : written.entries) {
            xmlNode* element = out.Element(section, "Entry");
            xml::Writer::Attribute(element, "Kind", std::to_string(entry.kind));
            xml::Writer::Attribute(element, "Id", std::to_string(entry.id));
            for (const CalendarField& field : entry.fields) {
                xmlNode* child = nullptr;
                if (field.IsText())
                    child = out.TextElement(element, "Text", platform::wide_to_utf8(field.text));
                else if (field.IsDateTime())
                    child = out.TextElement(element, "DateTime", DateTimeText(field.dateTime));
                else
                    child = out.TextElement(element, "Value", std::to_string(field.value));
                xml::Writer::Attribute(child, "Id", std::to_string(field.id));
                if (field.IsDateTime() && field.dateTime.zone)
                    xml::Writer::Attribute(child, "Zone", xml::Hex(field.dateTime.zone));
            }
        }
    }

    void BuildState(const CalendarSection& state, PhoneParts& parts) const override
    {
        parts.phone.AddServer(std::make_unique<CalendarServer>(state.entries, state.version));
    }

    void ReadState(PhoneParts& parts, CalendarSection& state) const override
    {
        if (const auto* server = dynamic_cast<const CalendarServer*>(parts.phone.FindServer(CalendarServer::kResource))) {
            state.version = server->Version();
            state.entries = server->Entries();
        }
    }
};

[[maybe_unused]] const bool kRegistered = RegisterSection(std::make_unique<CalendarProfileSection>(), 40);

}  // namespace

}  // namespace phone
