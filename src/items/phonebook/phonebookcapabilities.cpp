#include "items/phonebook/phonebookcapabilities.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

#include "document/leadinginteger.h"
#include "items/phonebook/profiletext.h"
#include "platform/codepage.h"

namespace {

constexpr std::size_t kProductTypeBuffer = 50;
constexpr std::size_t kLargestFile = 1 << 20;
// The default text that stands for a missing key.
constexpr char kMissing[] = "qwe176777t555hbr87yu";

using Record = PhonebookCapabilities;

// The keys a section holds, in their written order, with the record's field of each.
struct NumberKey {
    const char* key;
    SHORT Record::*field;
};
constexpr NumberKey kTextKinds[] = {
    {"Email", &Record::emailCount},   {"EmailLen", &Record::emailLength},
    {"Address", &Record::addressCount}, {"AddressLen", &Record::addressLength},
    {"Note", &Record::noteCount},     {"NoteLen", &Record::noteLength},
    {"Url", &Record::urlCount},       {"UrlLen", &Record::urlLength},
    {"WvId", &Record::wvIdCount},     {"WvIdLen", &Record::wvIdLength},
    {"SipAddress", &Record::sipAddressCount}, {"SipAddressLen", &Record::sipAddressLength},
};
// The order in which a section is read.
constexpr NumberKey kReadTextKinds[] = {
    {"Address", &Record::addressCount}, {"AddressLen", &Record::addressLength},
    {"Email", &Record::emailCount},     {"EmailLen", &Record::emailLength},
    {"WvId", &Record::wvIdCount},       {"WvIdLen", &Record::wvIdLength},
    {"SipAddress", &Record::sipAddressCount}, {"SipAddressLen", &Record::sipAddressLength},
    {"Note", &Record::noteCount},       {"NoteLen", &Record::noteLength},
    {"Url", &Record::urlCount},         {"UrlLen", &Record::urlLength},
};

// Whether a section name carries `type` as it stands.
bool UsableSectionName(const std::string& type)
{
    if (type.empty() || type.front() == ' ' || type.back() == ' ')
        return false;
    return std::ranges::all_of(type, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u != 0x7F && c != '[' && c != ']';
    });
}

// A number as the C library's atol reads it, 0 when the text starts with none.
LONG NumberOf(const std::string& text) { return LeadingInteger(platform::to_wide(text)); }

bool IsYes(const std::optional<std::string>& value) { return value == "yes"; }

std::string Signed(LONG value) { return std::to_string(value); }

// The section of `type` read into the record and the service.
void ReadSection(const CProfileText& file, const std::string& type, CVornPhoneBook& service, Record& record)
{
    const auto number = [&](const char* key, const char* missing = kMissing) {
        return NumberOf(file.Get(type, key).value_or(missing));
    };
    record.nameLength = static_cast<SHORT>(number("NameLen"));
    record.callerGroups = IsYes(file.Get(type, "CallerGroup")) ? 1 : 0;
    record.numbers = static_cast<SHORT>(number("Numbers"));
    record.numberLength = static_cast<SHORT>(number("NumberLen"));
    for (const NumberKey& kind : kReadTextKinds)
        record.*kind.field = static_cast<SHORT>(number(kind.key));
    record.entries = static_cast<DWORD>(number("Fields", ""));
    record.ringTones = static_cast<SHORT>(number("RingTones", ""));
    record.images = IsYes(file.Get(type, "Images")) ? 1 : 0;
    const std::string force = file.Get(type, "ForceVoiceDialDataWrite").value_or("");
    const bool forced = force.size() >= 3 && std::equal(force.begin(), force.begin() + 3, "yes",
                                                        [](char a, char b) { return std::tolower(a) == b; });
    service.SetForceVoiceDialDataWrite(forced ? 1 : 0);

    // The greatest count and length of the text kinds, signed.
    const auto greatest = [&](bool lengths) {
        LONG most = -0x8000;
        for (std::size_t i = lengths ? 1 : 0; i < std::size(kTextKinds); i += 2)
            most = std::max<LONG>(most, record.*kTextKinds[i].field);
        return most;
    };
    // A value a setter refuses leaves its limit as it was.
    service.SetMaxEntries(record.entries);
    service.SetCallerGroupSupport(record.callerGroups);
    service.SetMaxNumbers(record.numbers);
    service.SetMaxNumberLength(record.numberLength);
    service.SetFieldLengthLimitA(record.firstNameLength);
    service.SetFieldLengthLimitB(record.lastNameLength);
    service.SetMaxNameLength(record.nameLength);
    service.SetFieldLengthLimitC(record.formattedNameLength);
    service.SetMaxRingTones(record.ringTones);
    service.SetMaxTextItems(greatest(false));
    service.SetMaxTextLength(greatest(true));
    service.SetImagesSupported(record.images);
    service.SetFieldFlagA(record.videos);
}

// The twenty keys of the section of `type`, from the record.
void WriteSection(CProfileText& file, const std::string& type, const Record& record)
{
    file.Set(type, "NameLen", Signed(record.nameLength));
    file.Set(type, "CallerGroup", record.callerGroups > 0 ? "yes" : "no");
    file.Set(type, "Numbers", Signed(record.numbers));
    file.Set(type, "NumberLen", Signed(record.numberLength));
    for (const NumberKey& kind : kTextKinds)
        file.Set(type, kind.key, Signed(record.*kind.field));
    file.Set(type, "Types", Signed(static_cast<LONG>(record.numberTypes)));
    file.Set(type, "Fields", Signed(static_cast<LONG>(record.entries)));
    file.Set(type, "RingTones", Signed(record.ringTones));
    file.Set(type, "Images", record.images == 1 ? "yes" : "no");
}

}  // namespace

PhonebookCapabilities DefaultPhonebookCapabilities()
{
    PhonebookCapabilities record;
    record.nameLength = 30;
    record.callerGroups = 0;
    record.numbers = 1;
    record.numberLength = 32;
    for (const NumberKey& kind : kTextKinds)
        record.*kind.field = -1;
    record.numberTypes = 1;
    record.entries = 200;
    record.ringTones = -1;
    record.images = 0;
    record.firstNameLength = record.lastNameLength = record.formattedNameLength = -1;
    record.videos = 0;
    record.furtherFlags = {};
    return record;
}

std::optional<std::string> CapabilityFilePath()
{
    const char* path = std::getenv(kCapabilityFileSetting);
    if (!path || !*path)
        return std::nullopt;
    return std::string(path);
}

HRESULT GetPhonebookProductType(CVornPhoneBook& service, std::string& text)
{
    std::array<char, kProductTypeBuffer> buffer{};
    if (const LONG result = service.MsgPhoneBookGetProductType(buffer); result != 0)
        return result;
    text = buffer.data();
    return S_OK;
}

HRESULT LoadPhonebookCapabilities(CVornPhoneBook& service, PhonebookCapabilities& record,
                                  const std::optional<std::string>& filePath)
{
    record = DefaultPhonebookCapabilities();
    std::string type;
    GetPhonebookProductType(service, type);
    if (type.empty())
        if (HRESULT hr = GetPhonebookProductType(service, type); hr != S_OK)
            return hr;

    // The file is used only where it can be read whole and its section named as it stands.
    const std::optional<std::string> text =
        filePath && UsableSectionName(type) ? ReadProfileFile(*filePath, kLargestFile) : std::nullopt;
    CProfileText file(text.value_or(""));
    const std::string probe = file.Get(type, "Url").value_or(kMissing);
    if (text && probe != kMissing && !probe.empty() && probe != "yes" && probe != "no") {
        ReadSection(file, type, service, record);
        // The file keeps limits only: which newer fields the phone keeps is asked each time,
        // or the transfer would leave them out.
        service.VornPhoneBookGetFieldSupport();
    } else {
        bool answered = false;
        service.VornPhoneBookGetFieldNumber(record, &answered);
        if (text && answered) {
            WriteSection(file, type, record);
            WriteProfileFile(*filePath, file.Text());
        }
    }
    // Voice-dial data is left out both ways, whatever the file holds.
    service.SetSkipVoiceDialDataRead(1);
    service.SetSkipVoiceDialDataWrite(1);
    return S_OK;
}
