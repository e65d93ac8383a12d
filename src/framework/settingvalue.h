// A setting's value between the raw bytes of the phone and the text of a backup document, by
// the setting's type, size, byte order and string type, through the product-data codec.
//
// Every value that the phone holds comes back from its text as the same bytes:
//   - numbers are written in decimal, and only a text that is wholly a number of the type's
//     range is read back as one (a text that is not, such as "abc" or "-1" for an unsigned
//     type, is refused, never written as some other number);
//   - doubles are written with as many digits as their bits need, and read back exactly;
//   - BCD digits are read in the order in which they are written: by the setting's byte order;
//   - a fixed field has "Size" bytes whatever its string type: Size 16-bit units would be
//     twice its bytes, so only UCS-2 fields hold Size / 2 units;
//   - a text read from a field that it fills without a terminator is written back so, without
//     one: the terminator is written where it fits.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/settinginfo.h"

struct IDLogInterface;

// The value text of the record's data (types 0 to 9). The codec's failures are thrown.
std::u16string DecodeSettingValue(const CInfoBase& record, IDLogInterface* log);
// The data of `text` for the record (types 0 to 9); none when the record holds a number and
// the text is not one of its range. The codec's failures are thrown.
std::optional<std::vector<unsigned char>> EncodeSettingValue(const CInfoBase& record, std::u16string_view text,
                                                             IDLogInterface* log);

// The file identifier of a File setting's data, and the data of an identifier.
DWORD DecodeFileId(const CInfoBase& record, IDLogInterface* log);
std::vector<unsigned char> EncodeFileId(const CInfoBase& record, DWORD id, IDLogInterface* log);

// The number of units of a fixed field: bytes, or 16-bit units for UCS-2.
DWORD FixedFieldUnits(const CInfoBase& record);
