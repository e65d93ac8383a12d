#include "vorn/vorn_time/timetext.h"

#include <span>

#include "trav/travstatus.h"

namespace {

struct Word {
    DWORD value;
    const char* text;
};

constexpr Word kAutomaticUpdate[] = {{1, "On"}, {2, "Confirm"}, {3, "Off"}};
constexpr Word kClockType[] = {{0, "Digital"}, {1, "Analog"}};
constexpr Word kTimeFormat[] = {{0, "Automatic"}, {1, "24h"}, {2, "12h"}};
constexpr Word kDateFormat[] = {{0, "Automatic"}, {1, "DDMMYYYY"}, {2, "DDMMYY"},    {3, "DDMMMYYYY"}, {4, "MMDDYYYY"},
                                {5, "MMDDYY"},    {6, "MMMDDYYYY"}, {7, "YYYYMMDD"}, {8, "YYMMDD"},    {9, "YYYYMMMDD"}};
constexpr Word kDateSeparator[] = {{0, "Automatic"}, {1, "dot"}, {2, "slash"}, {3, "dash"}, {4, "space"}};
// The separators themselves, read but never written.
constexpr Word kSeparatorCharacters[] = {{1, "."}, {2, "/"}, {3, "-"}, {4, " "}};
constexpr Word kVisible[] = {{0, "No"}, {1, "Yes"}};

LONG ToText(std::span<const Word> words, DWORD value, std::string& text)
{
    for (const Word& word : words)
        if (word.value == value) {
            text = word.text;
            return 0;
        }
    text.clear();
    return VornStatus::NotSupported;
}

LONG FromText(std::span<const Word> words, const std::string& text, LONG& value)
{
    for (const Word& word : words)
        if (text == word.text) {
            value = static_cast<LONG>(word.value);
            return 0;
        }
    value = -1;
    return VornStatus::NotSupported;
}

}  // namespace

LONG AutomaticUpdateToText(DWORD value, std::string& text) { return ToText(kAutomaticUpdate, value, text); }
LONG AutomaticUpdateFromText(const std::string& text, LONG& value) { return FromText(kAutomaticUpdate, text, value); }
LONG ClockTypeToText(DWORD value, std::string& text) { return ToText(kClockType, value, text); }
LONG ClockTypeFromText(const std::string& text, LONG& value) { return FromText(kClockType, text, value); }
LONG TimeFormatToText(DWORD value, std::string& text) { return ToText(kTimeFormat, value, text); }
LONG TimeFormatFromText(const std::string& text, LONG& value) { return FromText(kTimeFormat, text, value); }
LONG DateFormatToText(DWORD value, std::string& text) { return ToText(kDateFormat, value, text); }
LONG DateFormatFromText(const std::string& text, LONG& value) { return FromText(kDateFormat, text, value); }
LONG DateSeparatorToText(DWORD value, std::string& text) { return ToText(kDateSeparator, value, text); }
LONG VisibleToText(DWORD value, std::string& text) { return ToText(kVisible, value, text); }
LONG VisibleFromText(const std::string& text, LONG& value) { return FromText(kVisible, text, value); }

LONG DateSeparatorFromText(const std::string& text, LONG& value)
{
    if (FromText(kSeparatorCharacters, text, value) == 0)
        return 0;
    return FromText(kDateSeparator, text, value);
}
