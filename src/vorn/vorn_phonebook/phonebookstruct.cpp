#include "vorn/vorn_phonebook/phonebookstruct.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr PhoneBookTypeName kNumberTypes[] = {
    {1, "VOICE"}, {2, "HOME"}, {3, "CELL"}, {4, "FAX"}, {5, "CAR"}, {6, "WORK"}, {7, "OFFICE"},
    {8, "PAGER"}, {9, "MODEM"}, {10, "PREF"}, {11, "POC"}, {12, "VIDEO"}, {13, "CELL2"},
};
constexpr PhoneBookTypeName kEmailTypes[] = {{1, "INTERNET"}, {2, "INTERNET2"}};
constexpr PhoneBookTypeName kCallerGroups[] = {
    {-1, "Unknown"}, {0, "No group"}, {1, "Family"}, {2, "VIP"}, {3, "Friends"}, {4, "Business"}, {5, "Other"},
};

// Releases a chain through `next` one link at a time, so that no destructor recurses.
template <class Node>
void ReleaseChain(std::unique_ptr<Node>& next)
{
    while (next)
        next = std::move(next->next);
}

bool StartsWithIgnoringCase(const char* text, const char* start)
{
    for (; *start; ++text, ++start)
        if (!*text || std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*start)))
            return false;
    return true;
}

}  // namespace

ExtendedAddressStruct::~ExtendedAddressStruct() { ReleaseChain(next); }

PhoneBookStruct::~PhoneBookStruct() { ReleaseChain(next); }

bool IsEntryEmpty(const PhoneBookStruct& record)
{
    const bool named = record.name || record.firstName || record.lastName || record.formattedName || record.title ||
                       record.company || record.nickname || record.sipAddress;
    const bool numbered = std::ranges::any_of(record.numbers, [](const PhoneBookNumber& number) { return number.has_value(); }) ||
                          std::ranges::any_of(record.numberTypes, [](WORD type) { return type != kNoPhoneBookValue; });
    return !named && record.birthdayDay == 0 && record.birthdayMonth == 0 && record.birthdayYear == 0 &&
           record.callerGroup == kUnknownCallerGroup && !numbered && record.preferredNumber == kNoPhoneBookValue &&
           record.textItems.empty();
}

bool HasFavourites(const PhoneBookStruct& record)
{
    return std::ranges::any_of(record.favourites, [](BYTE flag) { return flag != 0; });
}

bool HasNumber(const PhoneBookStruct& record, int index)
{
    if (index < 1 || index > kPhoneBookNumbers)
        return false;
    const PhoneBookNumber& number = record.numbers[static_cast<std::size_t>(index - 1)];
    return number && !number->empty();
}

PhoneBookStruct* FindEntry(PhoneBookStruct* first, WORD location)
{
    for (PhoneBookStruct* record = first; record; record = record->next.get())
        if (record->location == location)
            return record;
    return nullptr;
}

PhoneBookStruct* LastEntry(PhoneBookStruct* first)
{
    PhoneBookStruct* last = first;
    while (last && last->next)
        last = last->next.get();
    return last;
}

std::span<const PhoneBookTypeName> PhoneBookNumberTypes() { return kNumberTypes; }
std::span<const PhoneBookTypeName> PhoneBookEmailTypes() { return kEmailTypes; }
std::span<const PhoneBookTypeName> PhoneBookCallerGroups() { return kCallerGroups; }

LONG CallerGroupFromString(const char* text, SHORT* group)
{
    if (!group)
        return 0;
    *group = kUnknownCallerGroup;
    if (!text)
        return 0;
    // The groups 1 to 5 first, then "No group".
    for (int code : {1, 2, 3, 4, 5, 0}) {
        const auto row = std::ranges::find(kCallerGroups, code, &PhoneBookTypeName::code);
        if (StartsWithIgnoringCase(text, row->name)) {
            *group = static_cast<SHORT>(code);
            break;
        }
    }
    return 0;
}

DWORD HexTextToNumber(const char* text)
{
    DWORD value = 0;
    for (; text && std::isxdigit(static_cast<unsigned char>(*text)); ++text) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
        value = value << 4 | static_cast<DWORD>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return value;
}
