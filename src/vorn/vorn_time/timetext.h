// The words in which the date/time item stores each value of the time service: the automatic
// time update and the six bytes of the date/time user-interface record.
//
//   AutomaticUpdate  1 On, 2 Confirm, 3 Off
//   ClockType        0 Digital, 1 Analog
//   TimeFormat       0 Automatic, 1 24h, 2 12h
//   DateFormat       0 Automatic, 1 DDMMYYYY, 2 DDMMYY, 3 DDMMMYYYY, 4 MMDDYYYY, 5 MMDDYY,
//                    6 MMMDDYYYY, 7 YYYYMMDD, 8 YYMMDD, 9 YYYYMMMDD
//   DateSeparator    0 Automatic, 1 dot, 2 slash, 3 dash, 4 space (also read: . / - and a blank)
//   Visible          0 No, 1 Yes
//
// Words compare whole and case-sensitive. Each ...ToText gives 0 and the word, or 0x8004100A
// and the empty text for a value without one; each ...FromText gives 0 and the value, or
// 0x8004100A and -1 for a text that is no word.
#pragma once

#include <string>

#include "platform/types.h"

LONG AutomaticUpdateToText(DWORD value, std::string& text);
LONG AutomaticUpdateFromText(const std::string& text, LONG& value);
LONG ClockTypeToText(DWORD value, std::string& text);
LONG ClockTypeFromText(const std::string& text, LONG& value);
LONG TimeFormatToText(DWORD value, std::string& text);
LONG TimeFormatFromText(const std::string& text, LONG& value);
LONG DateFormatToText(DWORD value, std::string& text);
LONG DateFormatFromText(const std::string& text, LONG& value);
LONG DateSeparatorToText(DWORD value, std::string& text);
LONG DateSeparatorFromText(const std::string& text, LONG& value);
LONG VisibleToText(DWORD value, std::string& text);
LONG VisibleFromText(const std::string& text, LONG& value);
