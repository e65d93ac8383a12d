// An entry's fields on the wire: one sub-block each, laid out as
//
//     0 field type   1 sub-type (a text item's, a ring tone's kind)   2-3 whole length
//     4 index (written: a running number from 0x80; read: the phone's own)   5 on payload
//
// Texts: byte 5 their byte length with the 0 character (2 x characters + 2), from 6 the
// UCS-2 characters high byte first, two zero bytes, zeros to a multiple of four. Numbers:
// byte 5 the type, 6-8 zeros, 9 the byte length, the characters from 10, padded alike. The
// builders append at the writer's position; one that does not fit writes nothing and leaves
// the writer failed. Each answers the bytes it took (or would take).
#pragma once

#include <span>
#include <string_view>

#include "trav/travrecord.h"
#include "vorn/vorn_phonebook/phonebookstruct.h"

namespace PhoneBookField {
constexpr BYTE Name = 0x07;
constexpr BYTE Number = 0x0B;  // PND_PHONE_NUMBER_FIELD
constexpr BYTE ToneReference = 0x0C;
constexpr BYTE SpeedDial = 0x1A;
constexpr BYTE CallerGroup = 0x1E;
constexpr BYTE DistributionList = 0x2E;
constexpr BYTE VoiceDial = 0x2F;
constexpr BYTE Photograph = 0x33;
constexpr BYTE RingTone = 0x37;
constexpr BYTE NamePronunciation = 0x3E;
constexpr BYTE Video = 0x45;
constexpr BYTE FirstName = 0x46;
constexpr BYTE LastName = 0x47;
constexpr BYTE FirstNamePronunciation = 0x48;
constexpr BYTE LastNamePronunciation = 0x49;
constexpr BYTE ExtendedAddress = 0x4A;
constexpr BYTE FormattedName = 0x52;
constexpr BYTE SipAddress = 0x53;
constexpr BYTE Title = 0x54;
constexpr BYTE Company = 0x55;
constexpr BYTE Nickname = 0x56;
constexpr BYTE Birthday = 0x57;
constexpr BYTE Favourite = 0x65;
}  // namespace PhoneBookField

// The first running index of a request.
constexpr BYTE kFirstSubBlockIndex = 0x80;

// A single text, a text item or an extended-address subfield.
std::size_t PackTextSubBlock(CTravWriter& out, BYTE type, BYTE subType, BYTE index, std::u16string_view text);
// Sub-block 0x0B; the type 1 when `type` is unset (0xFFFF). The characters come from the
// narrow number through the ANSI code page (digits as themselves, high byte 0).
std::size_t PackNumberSubBlock(CTravWriter& out, std::string_view number, WORD type, BYTE index);
std::size_t PackToneReferenceSubBlock(CTravWriter& out, const RingToneReference& reference, BYTE index);
// Sub-block 0x2E: reference id, the data and its length, padded to four.
std::size_t PackDistributionListSubBlock(CTravWriter& out, BYTE referenceId, std::span<const BYTE> data, BYTE index);
// Sub-blocks 0x33, 0x45 and 0x37: file id and category (the checksum is not sent); the
// ring tone's kind in byte 1.
std::size_t PackPhotographSubBlock(CTravWriter& out, const ContactFile& file, BYTE index);
std::size_t PackVideoSubBlock(CTravWriter& out, const ContactFile& file, BYTE index);
std::size_t PackRingToneSubBlock(CTravWriter& out, const ContactRingTone& tone, BYTE index);
// Sub-block 0x1E.
std::size_t PackCallerGroupSubBlock(CTravWriter& out, SHORT group, BYTE index);
// Sub-block 0x57: year big-endian, month, day.
std::size_t PackBirthdaySubBlock(CTravWriter& out, SHORT year, SHORT month, SHORT day, BYTE index);
// Sub-block 0x65: the index of the number sub-block that is a favourite.
std::size_t PackFavouriteSubBlock(CTravWriter& out, BYTE numberIndex, BYTE index);
// Sub-block 0x4A: the kind and the number of subfields that follow it.
std::size_t PackExtendedAddressHead(CTravWriter& out, BYTE kind, BYTE subfields, BYTE index);
// Sub-block 0x2F: the number sub-block's index and the voice-dial id.
std::size_t PackVoiceDialBlock(CTravWriter& out, WORD voiceDialId, BYTE numberIndex, BYTE index);
