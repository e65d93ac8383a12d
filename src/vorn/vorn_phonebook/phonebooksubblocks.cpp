#include "vorn/vorn_phonebook/phonebooksubblocks.h"

#include <algorithm>

#include "platform/codepage.h"

namespace {

// A text's byte length travels in one byte: with its 0 character, at most 126 characters.
constexpr std::size_t kMaxCharacters = 126;
constexpr std::size_t kTextHeader = 6;
constexpr std::size_t kNumberHeader = 10;
constexpr std::size_t kDistributionHeader = 8;
constexpr std::size_t kShortBlock = 8;
constexpr std::size_t kBirthdayBlock = 12;
constexpr std::size_t kMediaBlock = 16;

// Runs `write` when `size` bytes fit, else marks the writer failed without writing.
template <class Write>
std::size_t Whole(CTravWriter& out, std::size_t size, Write write)
{
    if (!out.Fits(size)) {
        out.Zeros(size);
        return size;
    }
    write();
    return size;
}

void Head(CTravWriter& out, BYTE type, BYTE subType, std::size_t size, BYTE index)
{
    out.U8(type).U8(subType).U16(static_cast<DWORD>(size)).U8(index);
}

// `header` bytes (written by `writeHeader` with the size and the text's byte length), then
// the characters with their 0 character, padded to four.
template <class WriteHeader>
std::size_t PackCharacters(CTravWriter& out, std::size_t header, std::u16string_view text, WriteHeader writeHeader)
{
    text = text.substr(0, std::min(text.size(), kMaxCharacters));
    const std::size_t byteLength = 2 * (text.size() + 1);
    const std::size_t size = PaddedTo4(header + byteLength);
    return Whole(out, size, [&] {
        const std::size_t start = out.Position();
        writeHeader(size, static_cast<BYTE>(byteLength));
        out.Ucs2(text).U16(0).PadTo4(start);
    });
}

std::size_t PackMedia(CTravWriter& out, BYTE type, BYTE subType, const ContactFile& file, BYTE index)
{
    return Whole(out, kMediaBlock, [&] {
        Head(out, type, subType, kMediaBlock, index);
        out.Zeros(3).U32(file.fileId).U32(file.category);
    });
}

}  // namespace

std::size_t PackTextSubBlock(CTravWriter& out, BYTE type, BYTE subType, BYTE index, std::u16string_view text)
{
    return PackCharacters(out, kTextHeader, text, [&](std::size_t size, BYTE byteLength) {
        Head(out, type, subType, size, index);
        out.U8(byteLength);
    });
}

std::size_t PackNumberSubBlock(CTravWriter& out, std::string_view number, WORD type, BYTE index)
{
    const BYTE numberType = static_cast<BYTE>(type == kNoPhoneBookValue ? 1 : type);
    return PackCharacters(out, kNumberHeader, platform::to_wide(number), [&](std::size_t size, BYTE byteLength) {
        Head(out, PhoneBookField::Number, 0, size, index);
        out.U8(numberType).Zeros(3).U8(byteLength);
    });
}

std::size_t PackToneReferenceSubBlock(CTravWriter& out, const RingToneReference& reference, BYTE index)
{
    return Whole(out, kShortBlock, [&] {
        Head(out, PhoneBookField::ToneReference, 0, kShortBlock, index);
        out.U8(0).U16(reference.value);
    });
}

std::size_t PackDistributionListSubBlock(CTravWriter& out, BYTE referenceId, std::span<const BYTE> data, BYTE index)
{
    data = data.first(std::min<std::size_t>(data.size(), 0xFF));
    const std::size_t size = PaddedTo4(kDistributionHeader + data.size());
    return Whole(out, size, [&] {
        const std::size_t start = out.Position();
        Head(out, PhoneBookField::DistributionList, 0, size, index);
        out.U8(referenceId).U8(0).U8(static_cast<DWORD>(data.size())).Bytes(data).PadTo4(start);
    });
}

std::size_t PackPhotographSubBlock(CTravWriter& out, const ContactFile& file, BYTE index)
{
    return PackMedia(out, PhoneBookField::Photograph, 0, file, index);
}

std::size_t PackVideoSubBlock(CTravWriter& out, const ContactFile& file, BYTE index)
{
    return PackMedia(out, PhoneBookField::Video, 0, file, index);
}

std::size_t PackRingToneSubBlock(CTravWriter& out, const ContactRingTone& tone, BYTE index)
{
    return PackMedia(out, PhoneBookField::RingTone, tone.kind, tone, index);
}

std::size_t PackCallerGroupSubBlock(CTravWriter& out, SHORT group, BYTE index)
{
    return Whole(out, kShortBlock, [&] {
        Head(out, PhoneBookField::CallerGroup, 0, kShortBlock, index);
        out.U8(static_cast<DWORD>(group)).U16(0);
    });
}

std::size_t PackBirthdaySubBlock(CTravWriter& out, SHORT year, SHORT month, SHORT day, BYTE index)
{
    return Whole(out, kBirthdayBlock, [&] {
        Head(out, PhoneBookField::Birthday, 0, kBirthdayBlock, index);
        out.U8(0).U16(static_cast<WORD>(year)).U8(static_cast<DWORD>(month)).U8(static_cast<DWORD>(day)).U16(0);
    });
}

std::size_t PackFavouriteSubBlock(CTravWriter& out, BYTE numberIndex, BYTE index)
{
    return Whole(out, kShortBlock, [&] {
        Head(out, PhoneBookField::Favourite, 0, kShortBlock, index);
        out.U8(numberIndex).U16(0);
    });
}

std::size_t PackExtendedAddressHead(CTravWriter& out, BYTE kind, BYTE subfields, BYTE index)
{
    return Whole(out, kShortBlock, [&] {
        Head(out, PhoneBookField::ExtendedAddress, 0, kShortBlock, index);
        out.U8(kind).U8(0).U8(subfields);
    });
}

std::size_t PackVoiceDialBlock(CTravWriter& out, WORD voiceDialId, BYTE numberIndex, BYTE index)
{
    return Whole(out, kShortBlock, [&] {
        Head(out, PhoneBookField::VoiceDial, 0, kShortBlock, index);
        out.U8(numberIndex).U16(voiceDialId);
    });
}
