#include "items/organizer/organizermessages.h"

#include <algorithm>
#include <array>
#include <span>
#include <cstdio>
#include <cstdlib>

#include "base/errortext.h"
#include "base/exceptions.h"
#include "framework/exchangereport.h"
#include "messages/items/organizer.h"
#include "platform/codepage.h"

namespace {

using namespace Qel::ServerApi::Cldr;
using namespace OrganizerKey;
using Qel::Communication::CMessageInterface;
using Qel::ServerApi::CIsiVersion;

constexpr CIsiVersion kZonedVersion{4, 0};
constexpr DWORD kAllFields = 0xFFFF;

namespace status {
constexpr DWORD kOk = 0;
constexpr DWORD kNoNote = 6;
constexpr DWORD kNoMoreNotes = 7;
constexpr DWORD kEmpty = 9;
}  // namespace status

constexpr std::array<const char*, 14> kStatusTexts = {
    "OK",           "Not OK",        "No free memory", "Max number reached", "Invalid parameter", "No notes deleted",
    "No note",      "No more notes", "Notes deleted",  "Empty",              "Conflict",          "Datetime not set",
    "Device not found", "PMM error"};

struct Named {
    DWORD value;
    const char16_t* text;
};
constexpr Named kCategories[] = {{1, u"APPOINTMENT"}, {2, u"PHONE CALL"}, {3, u"SPECIAL OCCASION"}, {4, u"MISCELLANEOUS"},
                                 {5, u"PERSONAL"}};
constexpr Named kStatuses[] = {{1, u"NEEDS ACTION"}, {2, u"COMPLETED"}};
constexpr Named kFrequencies[] = {{1, u"Y"}, {2, u"M"}, {3, u"W"}, {4, u"D"}};
constexpr DWORD kSpecialOccasion = 3;
constexpr DWORD kPhoneCall = 2;
constexpr DWORD kMiscellaneous = 4;
constexpr DWORD kDefaultValue = 1;  // of a category or status text the server does not know

const char16_t* TextOfValue(std::span<const Named> names, DWORD value)
{
    for (const Named& name : names)
        if (name.value == value)
            return name.text;
    return nullptr;
}

std::optional<DWORD> ValueOfText(std::span<const Named> names, std::u16string_view text)
{
    for (const Named& name : names)
        if (text == name.text)
            return name.value;
    return std::nullopt;
}

// The error report of the item's log.
struct LogOf {
    IDLogInterface* log;
    IDLogInterface* GetLog() const { return log; }
};

HRESULT ReportRefusal(IDLogInterface* log, HRESULT code, DWORD status, CMessageInterface& request, CMessageInterface& response)
{
    const CExchangeTexts texts = DescribeExchange(request, response);
    const std::string statusText = COrganizerMessages::GetStatusText(status);
    LogOf item{log};
    return ReportItemError(item, code, statusText, texts.server, texts.request, texts.response);
}

std::u16string Decimal(DWORD value) { return platform::to_wide(std::to_string(value)); }

// A decimal number as _wtol reads it: blanks, a sign, digits; 0 without digits.
DWORD LeadingNumber(const std::u16string& text)
{
    const std::string narrow = platform::to_narrow(text);
    return static_cast<DWORD>(static_cast<std::int32_t>(std::strtoll(narrow.c_str(), nullptr, 10)));
}

bool IsDigits(std::u16string_view text)
{
    return !text.empty() && text.size() <= 9 && std::ranges::all_of(text, [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

[[noreturn]] void ThrowUnsendable(IDLogInterface* log, const std::u16string& key, const std::u16string& text)
{
    LogOf item{log};
    ThrowIfFailed(ReportItemError(item, items::organizer::UnsendableText, key, text));
    throw Qel::CHrException({}, items::organizer::UnsendableText);  // not reached
}

// The two layouts of one date-time of an entry, with its key.
template <class Old, class New>
struct DateTimeLists {
    const std::u16string* key;
    DWORD (CSbEntry::*oldCount)() const;
    const Old& (CSbEntry::*oldAt)(DWORD) const;
    void (CSbEntry::*addOld)(const Old&);
    DWORD (CSbEntry::*newCount)() const;
    const New& (CSbEntry::*newAt)(DWORD) const;
    void (CSbEntry::*addNew)(const New&);
};

#define KX_DATE_TIME_LISTS(key, Name)                                                                           \
    DateTimeLists<CSb##Name##DateTime_000_000, CSb##Name##DateTime_004_000>                                     \
    {                                                                                                           \
        &key, &CSbEntry::GetSb##Name##DateTime_000_000Count, &CSbEntry::GetSb##Name##DateTime_000_000,          \
            &CSbEntry::AddSb##Name##DateTime_000_000, &CSbEntry::GetSb##Name##DateTime_004_000Count,            \
            &CSbEntry::GetSb##Name##DateTime_004_000, &CSbEntry::AddSb##Name##DateTime_004_000                  \
    }

const auto kStartTime = KX_DATE_TIME_LISTS(kStart, Dtstart);
const auto kEndTime = KX_DATE_TIME_LISTS(kEnd, Dtend);
const auto kAudioAlarmTime = KX_DATE_TIME_LISTS(kAudioAlarm, Aalarm);
const auto kDisplayAlarmTime = KX_DATE_TIME_LISTS(kDisplayAlarm, Dalarm);
const auto kUntilTime = KX_DATE_TIME_LISTS(kRule, RruleUntil);
const auto kExceptionTime = KX_DATE_TIME_LISTS(kException, Exdate);

#undef KX_DATE_TIME_LISTS

struct Zone {
    DWORD negative = 0;
    DWORD present = 0;
    DWORD quarterHours = 0;
};

struct FoundDateTime {
    std::u16string text;
    std::optional<Zone> zone;  // the new layout's
};

template <class Block>
std::u16string TextOf(const Block& block)
{
    return COrganizerMessages::FormatDateTime(block.GetYear(), block.GetMonth(), block.GetDay(), block.GetHour(),
                                              block.GetMinute(), block.GetSecond());
}

// The first of the date-time's blocks, the old layout before the new.
template <class Old, class New>
std::optional<FoundDateTime> FirstDateTime(const CSbEntry& entry, const DateTimeLists<Old, New>& lists)
{
    if ((entry.*lists.oldCount)() > 0)
        return FoundDateTime{TextOf((entry.*lists.oldAt)(0)), std::nullopt};
    if ((entry.*lists.newCount)() > 0) {
        const New& block = (entry.*lists.newAt)(0);
        return FoundDateTime{TextOf(block), Zone{block.GetField7(), block.GetInfoPresent(), block.GetField9()}};
    }
    return std::nullopt;
}

template <class Old, class New>
void AddDateTime(CSbEntry& entry, const DateTimeLists<Old, New>& lists, bool zoned, const COrganizerMessages::DateTime& at,
                 const Zone& zone)
{
    const auto d = [](int value) { return static_cast<DWORD>(value); };
    if (zoned)
        (entry.*lists.addNew)(New(d(at.year), d(at.month), d(at.day), d(at.hour), d(at.minute), d(at.second), zone.negative,
                                  zone.present, zone.quarterHours));
    else
        (entry.*lists.addOld)(Old(d(at.year), d(at.month), d(at.day), d(at.hour), d(at.minute), d(at.second)));
}

// The texts of the entry `block` of kind `kind` into `entry`.
void StoreEntry(const CSbEntry& block, LONG kind, COrganizerEntry& entry)
{
    entry.SetValue(kType, OrganizerTypeText(kind));
    if (block.GetSbCategoryValueCount() > 0) {
        const DWORD category = block.GetSbCategoryValue(0).GetValue();
        if (const char16_t* text = TextOfValue(kCategories, category))
            entry.SetValue(kCategory, text);
        if (category == kSpecialOccasion)
            entry.SetValue(kRule, u"Y");  // yearly, unless the entry says otherwise
    }
    if (block.GetSbRruleCountValueCount() > 0)
        entry.SetValue(kRepeatCount, Decimal(block.GetSbRruleCountValue(0).GetValue()));

    bool zoneSet = false;
    const auto takeZone = [&](const std::optional<Zone>& zone) {
        if (!zoneSet && zone)
            zoneSet = COrganizerMessages::SetTimeZone(entry, zone->present, zone->negative, zone->quarterHours);
    };
    // A frequency the server does not know makes no rule: there is no letter for it.
    if (block.GetSbRruleFreqValueCount() > 0) {
        if (const char16_t* letter = TextOfValue(kFrequencies, block.GetSbRruleFreqValue(0).GetValue())) {
            std::u16string rule = letter;
            if (block.GetSbRruleIntervalValueCount() > 0)
                rule += Decimal(block.GetSbRruleIntervalValue(0).GetValue());
            if (const std::optional<FoundDateTime> until = FirstDateTime(block, kUntilTime)) {
                rule += u" " + until->text;
                takeZone(until->zone);
            }
            entry.SetValue(kRule, rule);
        }
    }
    if (block.GetSbTodoPriorityValueCount() > 0)
        entry.SetValue(kPriority, Decimal(block.GetSbTodoPriorityValue(0).GetValue()));
    if (block.GetSbTodoStatusValueCount() > 0) {
        // A status without a text of its own is kept as its number, which a restore sends back.
        const DWORD value = block.GetSbTodoStatusValue(0).GetValue();
        const char16_t* text = TextOfValue(kStatuses, value);
        entry.SetValue(kStatus, text ? std::u16string(text) : Decimal(value));
    }
    if (block.GetSbBirthYearValueCount() > 0)
        entry.SetValue(kLocation, Decimal(block.GetSbBirthYearValue(0).GetValue()));
    if (block.GetSbPhoneNumberTextCount() > 0)
        entry.SetValue(kLocation, block.GetSbPhoneNumberText(0).GetText());
    if (block.GetSbLocationTextCount() > 0 && !entry.HasValue(kLocation))
        entry.SetValue(kLocation, block.GetSbLocationText(0).GetText());
    if (block.GetSbSummaryTextCount() > 0)
        entry.SetValue(kSummary, block.GetSbSummaryText(0).GetText());
    if (block.GetSbDescriptionTextCount() > 0)
        entry.SetValue(kDescription, block.GetSbDescriptionText(0).GetText());

    const auto store = [&](const auto& lists) {
        if (const std::optional<FoundDateTime> found = FirstDateTime(block, lists)) {
            entry.SetValue(*lists.key, found->text);
            takeZone(found->zone);
        }
    };
    store(kStartTime);
    store(kEndTime);
    store(kAudioAlarmTime);
    store(kDisplayAlarmTime);
    store(kExceptionTime);
}

// The forms the validating pass holds a value to, as the refusal names them.
constexpr char kDateTimeForm[] = "a date-time YYYYMMDDTHHMMSS";
constexpr char kNumberForm[] = "a decimal number of 0 to 4294967295";
constexpr char kRuleForm[] = "a rule: Y, M, W or D, an interval of at most 9 digits, a blank and an end date-time";
constexpr char kZoneForm[] = "a time zone +HH:MM or -HH:MM of whole quarter hours within 15:45";

// The texts the document's definition allows beside the server's own, which a write sends as
// the default value.
constexpr const char16_t* kDefinedCategories[] = {u"APPOINMENT", u"BUSINESS",  u"EDUCATION", u"HOLIDAY",
                                                  u"MEETING",    u"SICK DAY",  u"TRAVEL",    u"VACATION"};
constexpr const char16_t* kDefinedStatuses[] = {u"ACCEPTED", u"SENT", u"TENTATIVE", u"CONFIRMED", u"DECLINED", u"DELEGATED"};

bool IsOneOf(std::span<const char16_t* const> texts, std::u16string_view text)
{
    return std::ranges::any_of(texts, [&](const char16_t* known) { return text == known; });
}

bool IsDecimal(std::u16string_view text, std::size_t most)
{
    return !text.empty() && text.size() <= most && std::ranges::all_of(text, [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// Digits only, within 32 bits unsigned.
bool IsNumber32(std::u16string_view text)
{
    if (!IsDecimal(text, 10))
        return false;
    unsigned long long value = 0;
    for (char16_t c : text)
        value = value * 10 + static_cast<unsigned>(c - u'0');
    return value <= 0xFFFFFFFFull;
}

unsigned Digits(std::u16string_view text) { return static_cast<unsigned>(std::stoul(platform::to_narrow(std::u16string(text)))); }

// "YYYYMMDDTHHMMSS" with a month, day, hour, minute and second of the calendar, or the zero
// date-time a phone gives for none, which a backup writes as it came and a restore must take.
bool IsDateTime(std::u16string_view text)
{
    if (text.size() != 15 || text[8] != u'T' || !IsDecimal(text.substr(0, 8), 8) || !IsDecimal(text.substr(9), 6))
        return false;
    if (text == u"00000000T000000")
        return true;
    const unsigned month = Digits(text.substr(4, 2)), day = Digits(text.substr(6, 2));
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && Digits(text.substr(9, 2)) <= 23 &&
           Digits(text.substr(11, 2)) <= 59 && Digits(text.substr(13, 2)) <= 59;
}

// A frequency letter, the interval's digits, then a blank and the end date-time, each but the
// letter optional.
bool IsRule(std::u16string_view text)
{
    if (text.empty() || !ValueOfText(kFrequencies, text.substr(0, 1)))
        return false;
    text.remove_prefix(1);
    const std::size_t digits = std::min(text.find_first_not_of(u"0123456789"), text.size());
    if (digits > 9)
        return false;
    text.remove_prefix(digits);
    if (text.empty())
        return true;
    if (text.front() == u' ')
        text.remove_prefix(1);
    return IsDateTime(text);
}

}  // namespace

HRESULT COrganizerMessages::CheckTimeZone(const std::u16string& timeZone) const
{
    const std::u16string_view text = timeZone;
    const bool fits = text.empty() || (text.size() == 6 && (text[0] == u'+' || text[0] == u'-') && IsDecimal(text.substr(1, 2), 2) &&
                                       text[3] == u':' && IsDecimal(text.substr(4, 2), 2) &&
                                       Digits(text.substr(4, 2)) % 15 == 0 && Digits(text.substr(4, 2)) < 60);
    if (fits)
        return S_OK;
    LogOf item{m_log};
    return ReportItemError(item, items::organizer::BadTimeZone, timeZone, kZoneForm);
}

HRESULT COrganizerMessages::CheckEntry(LONG kind, const COrganizerEntry& entry, DWORD number) const
{
    LogOf item{m_log};
    if (entry.HasValue(kType) && entry.GetValue(kType) != OrganizerTypeText(kind))
        return ReportItemError(item, items::organizer::ForeignEntry, number, entry.GetValue(kType), OrganizerTypeText(kind));
    const auto refuse = [&](const std::u16string& key, const char* form) {
        return ReportItemError(item, items::organizer::BadValue, number, key, entry.GetValue(key), form);
    };
    for (const std::u16string* key : {&kStart, &kEnd, &kAudioAlarm, &kDisplayAlarm, &kException})
        if (entry.HasValue(*key) && !IsDateTime(entry.GetValue(*key)))
            return refuse(*key, kDateTimeForm);
    for (const std::u16string* key : {&kPriority, &kRepeatCount})
        if (entry.HasValue(*key) && !IsNumber32(entry.GetValue(*key)))
            return refuse(*key, kNumberForm);
    if (entry.HasValue(kRule) && !IsRule(entry.GetValue(kRule)))
        return refuse(kRule, kRuleForm);
    // A special occasion's location is its birth year.
    if (entry.HasValue(kLocation) && entry.GetValue(kCategory) == TextOfValue(kCategories, kSpecialOccasion) &&
        !IsNumber32(entry.GetValue(kLocation)))
        return refuse(kLocation, kNumberForm);
    const std::u16string category = entry.GetValue(kCategory);
    if (entry.HasValue(kCategory) && !ValueOfText(kCategories, category) && !IsOneOf(kDefinedCategories, category))
        return refuse(kCategory, "a category of the document's definition");
    const std::u16string status = entry.GetValue(kStatus);
    if (entry.HasValue(kStatus) && !IsDigits(status) && !ValueOfText(kStatuses, status) && !IsOneOf(kDefinedStatuses, status))
        return refuse(kStatus, "a status of the document's definition or a status number");
    return S_OK;
}

CIsiVersion COrganizerMessages::ServerVersion() const
{
    return CIsiVersion(static_cast<WORD>(m_major), static_cast<WORD>(m_minor));
}

bool COrganizerMessages::UsesZonedDateTimes() const { return ServerVersion() >= kZonedVersion; }

HRESULT COrganizerMessages::CommIsiVersionGet(Qel::Communication::CStream& stream, DWORD& major, DWORD& minor)
{
    CCommIsiVersionGetReq request;
    CCommIsiVersionGetResp response;
    ThrowIfFailed(stream.SendAndWait(request, response));
    major = m_major = response.GetIsiVersionZzz();
    minor = m_minor = response.GetIsiVersionYyy();
    if (m_major != 0 || m_minor != 0)
        return S_OK;
    const CExchangeTexts texts = DescribeExchange(request, response);
    LogOf item{m_log};
    return ReportItemError(item, items::organizer::NoServerVersion, texts.server, texts.request, texts.response);
}

HRESULT COrganizerMessages::DeleteAllNotes(Qel::Communication::CStream& stream, LONG kind)
{
    CDeleteAllNotesReq request;
    CDeleteAllNotesResp response;
    request.SetField1(kAllFields);
    if (kind >= kOrganizerEvent && kind <= kOrganizerJournal)
        request.SetField3(static_cast<DWORD>(kind - 1));
    ThrowIfFailed(stream.SendAndWait(request, response));
    const DWORD status = response.GetField1();
    if (status == status::kOk || status == status::kNoNote || status == status::kEmpty)
        return S_OK;
    return ReportRefusal(m_log, items::organizer::DeleteRefused, status, request, response);
}

DWORD COrganizerMessages::GetUsedNoteIds(Qel::Communication::CStream& stream, BYTE noteType)
{
    CGetUsedNoteIdsReq request;
    request.SetField1(kAllFields);
    request.SetField3(noteType);
    DWORD after = 0;  // the last id of the page before
    DWORD total = 0;
    DWORD status = status::kOk;
    for (bool first = true; status != status::kNoNote && status != status::kNoMoreNotes; first = false) {
        request.SetField2(after);
        CGetUsedNoteIdsResp response;
        ThrowIfFailed(stream.SendAndWait(request, response));
        status = response.GetField1();
        if (status != status::kOk && status != status::kNoNote && status != status::kNoMoreNotes)
            ThrowIfFailed(ReportRefusal(m_log, items::organizer::ReadRefused, status, request, response));
        const DWORD count = response.GetNoteIdsCount();
        total += count;
        bool endless = total > kMaxOrganizerEntries;
        if (status == status::kOk) {
            // A page that does not move past the one before would be asked for again and again.
            const DWORD last = response.GetNoteIds(count - 1);  // a page of none: 0x84030001
            endless = endless || (!first && last <= after);
            after = last;
        }
        if (endless) {
            const CExchangeTexts texts = DescribeExchange(request, response);
            LogOf item{m_log};
            ThrowIfFailed(ReportItemError(item, items::organizer::EndlessList, texts.server, kMaxOrganizerEntries, texts.request,
                                          texts.response));
        }
    }
    return total;
}

HRESULT COrganizerMessages::EntryRead(Qel::Communication::CStream& stream, LONG kind, DWORD index, COrganizerEntry& entry)
{
    CEntryReadReq request;
    CEntryReadResp response;
    request.SetIsiVersion(ServerVersion());
    response.SetIsiVersion(ServerVersion());
    request.AddSbEntryTypeValue(CSbEntryTypeValue(static_cast<DWORD>(kind)));
    CSbEntryIndexValue position;
    position.SetValue(index);
    request.AddSbEntryIndexValue(position);
    ThrowIfFailed(stream.SendAndWait(request, response));
    const DWORD status = response.GetField1();
    if (status != status::kOk && status != status::kNoMoreNotes)
        return ReportRefusal(m_log, items::organizer::ReadRefused, status, request, response);
    if (response.GetSbEntryCount() > 0)
        StoreEntry(response.GetSbEntry(0), kind, entry);
    return status == status::kNoMoreNotes ? S_FALSE : S_OK;
}

std::optional<CEntryWriteReq> COrganizerMessages::MakeEntryWrite(LONG kind, const std::u16string& timeZone,
                                                                 const COrganizerEntry& entry) const
{
    if (entry.IsEmpty())
        return std::nullopt;
    const bool zoned = UsesZonedDateTimes();
    CSbEntry block;
    block.AddSbEntryTypeValue(CSbEntryTypeValue(static_cast<DWORD>(kind)));

    Zone zone;
    if (!timeZone.empty() && ParseTimeZone(timeZone, zone.negative, zone.quarterHours)) {
        // Six bits hold the quarter hours; a wider zone would be cut into another one.
        if (zone.quarterHours > 63)
            ThrowUnsendable(m_log, kTimeZone, timeZone);
        zone.present = 1;
    }
    DateTime at;
    const auto addDateTime = [&](const auto& lists, const std::u16string& text) {
        ParseDateTime(text, at);
        AddDateTime(block, lists, zoned, at, zone);
    };
    const auto has = [&](const std::u16string& key) { return entry.HasValue(key); };
    const auto value = [&](const std::u16string& key) { return entry.GetValue(key); };

    if (has(kAudioAlarm))
        addDateTime(kAudioAlarmTime, value(kAudioAlarm));
    const std::u16string category = value(kCategory);
    if (has(kCategory))
        block.AddSbCategoryValue(CSbCategoryValue(ValueOfText(kCategories, category).value_or(kDefaultValue)));
    else if (kind == kOrganizerJournal)
        block.AddSbCategoryValue(CSbCategoryValue(kMiscellaneous));
    if (has(kDescription))
        block.AddSbDescriptionText(CSbDescriptionText(value(kDescription)));
    if (has(kDisplayAlarm))
        addDateTime(kDisplayAlarmTime, value(kDisplayAlarm));
    if (has(kEnd))
        addDateTime(kEndTime, value(kEnd));
    if (has(kException))
        addDateTime(kExceptionTime, value(kException));
    if (has(kLocation)) {
        const std::u16string location = value(kLocation);
        if (category == TextOfValue(kCategories, kSpecialOccasion))
            block.AddSbBirthYearValue(CSbBirthYearValue(LeadingNumber(location)));
        else if (category == TextOfValue(kCategories, kPhoneCall))
            block.AddSbPhoneNumberText(CSbPhoneNumberText(location));
        else
            block.AddSbLocationText(CSbLocationText(location));
    }
    if (has(kRule)) {
        if (has(kRepeatCount))
            block.AddSbRruleCountValue(CSbRruleCountValue(LeadingNumber(value(kRepeatCount))));
        std::u16string rule = value(kRule);
        if (const std::optional<DWORD> frequency = ValueOfText(kFrequencies, rule.substr(0, 1))) {
            block.AddSbRruleFreqValue(CSbRruleFreqValue(*frequency));
            rule.erase(0, 1);
            // The interval is every digit that follows, as a backup writes it.
            const std::size_t digits = std::min(rule.find_first_not_of(u"0123456789"), rule.size());
            if (digits > 0) {
                if (!IsDigits(rule.substr(0, digits)))
                    ThrowUnsendable(m_log, kRule, value(kRule));
                block.AddSbRruleIntervalValue(CSbRruleIntervalValue(LeadingNumber(rule.substr(0, digits))));
                rule.erase(0, digits);
            }
            if (!rule.empty() && rule.front() == u' ')
                rule.erase(0, 1);
            if (!rule.empty())
                addDateTime(kUntilTime, rule);
        }
    }
    if (has(kPriority))
        block.AddSbTodoPriorityValue(CSbTodoPriorityValue(LeadingNumber(value(kPriority))));
    if (has(kStart))
        addDateTime(kStartTime, value(kStart));
    if (has(kStatus)) {
        const std::u16string text = value(kStatus);
        const DWORD number = IsDigits(text) ? LeadingNumber(text) : ValueOfText(kStatuses, text).value_or(kDefaultValue);
        block.AddSbTodoStatusValue(CSbTodoStatusValue(number));
    }
    if (has(kSummary))
        block.AddSbSummaryText(CSbSummaryText(value(kSummary)));

    CEntryWriteReq request;
    request.SetIsiVersion(ServerVersion());
    request.AddSbEntry(block);
    request.GetData();  // every block encodes in the server's version, or the write is refused here
    return request;
}

HRESULT COrganizerMessages::SendEntryWrite(Qel::Communication::CStream& stream, CEntryWriteReq& request)
{
    CEntryWriteResp response;
    response.SetIsiVersion(ServerVersion());
    ThrowIfFailed(stream.SendAndWait(request, response));
    const DWORD status = response.GetField1();
    if (status == status::kOk)
        return S_OK;
    return ReportRefusal(m_log, items::organizer::WriteRefused, status, request, response);
}

HRESULT COrganizerMessages::EntryWrite(Qel::Communication::CStream& stream, LONG kind, const std::u16string& timeZone,
                                       const COrganizerEntry& entry)
{
    std::optional<CEntryWriteReq> request = MakeEntryWrite(kind, timeZone, entry);
    return request ? SendEntryWrite(stream, *request) : S_OK;
}

std::string COrganizerMessages::GetStatusText(DWORD status)
{
    return status < kStatusTexts.size() ? kStatusTexts[status] : std::to_string(status);
}

std::u16string COrganizerMessages::FormatDateTime(DWORD year, DWORD month, DWORD day, DWORD hour, DWORD minute, DWORD second)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04u%02u%02uT%02u%02u%02u", year, month, day, hour, minute, second);
    return platform::to_wide(text);
}

void COrganizerMessages::ParseDateTime(const std::u16string& text, DateTime& at)
{
    int fields[6] = {at.year, at.month, at.day, at.hour, at.minute, at.second};
    const std::string narrow = platform::to_narrow(text);
    const int read = std::sscanf(narrow.c_str(), "%4d%2d%2dT%2d%2d%2d", &fields[0], &fields[1], &fields[2], &fields[3],
                                 &fields[4], &fields[5]);
    int* targets[6] = {&at.year, &at.month, &at.day, &at.hour, &at.minute, &at.second};
    for (int i = 0; i < read && i < 6; ++i)
        *targets[i] = fields[i];
}

bool COrganizerMessages::ParseTimeZone(const std::u16string& text, DWORD& negative, DWORD& quarterHours)
{
    char sign = 0;
    int hours = 0, minutes = 0;
    const std::string narrow = platform::to_narrow(text);
    if (std::sscanf(narrow.c_str(), "%c%2d:%2d", &sign, &hours, &minutes) < 1)
        return false;
    negative = sign == '-' ? 1 : 0;
    const int quarters = hours * 4 + minutes / 15;
    quarterHours = quarters < 0 ? 0xFFFFFFFFu : static_cast<DWORD>(quarters);
    return true;
}

bool COrganizerMessages::SetTimeZone(COrganizerEntry& entry, DWORD present, DWORD negative, DWORD quarterHours)
{
    if (!present)
        return false;
    char text[16];
    std::snprintf(text, sizeof text, "%c%02u:%02u", negative ? '-' : '+', quarterHours / 4, (quarterHours % 4) * 15);
    entry.SetValue(kTimeZone, platform::to_wide(text));
    return true;
}
