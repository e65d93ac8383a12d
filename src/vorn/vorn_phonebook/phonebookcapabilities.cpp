// What the phone's phonebook can hold: the setters, the field list read from the phone, and
// the count of an entry's sub-blocks with the refresh of its files' ids.
#include <algorithm>
#include <vector>

#include "platform/hresult.h"
#include "vorn/vorn_phonebook/phonebooksubblocks.h"
#include "vorn/vorn_phonebook/vornphonebook.h"

namespace {

// The flag of a field the phone keeps that has no limit of its own; false for any other field.
bool MarkFieldSupported(PhoneBookCapabilities& c, BYTE type)
{
    switch (type) {
    case PhoneBookField::RingTone: c.ringTonesSupported = 1; return true;
    case PhoneBookField::FirstNamePronunciation: c.firstNamePronunciation = 1; return true;
    case PhoneBookField::LastNamePronunciation: c.lastNamePronunciation = 1; return true;
    case PhoneBookField::SipAddress: c.sipAddress = 1; return true;
    case PhoneBookField::Title: c.title = 1; return true;
    case PhoneBookField::Company: c.company = 1; return true;
    case PhoneBookField::Nickname: c.nickname = 1; return true;
    case PhoneBookField::Birthday: c.birthday = 1; return true;
    case PhoneBookField::Favourite: c.favourites = 1; return true;
    default: return false;
    }
}

constexpr std::size_t kFirstListBlock = 4;
constexpr std::size_t kListEnd = 32767;
constexpr std::size_t kSubBlockHead = 4;
// In a field-format sub-block (0x1D).
constexpr std::size_t kFormatType = 4;
constexpr std::size_t kFormatLength = 6;
constexpr std::size_t kFormatCount = 9;
// In the number types (0x32).
constexpr std::size_t kTypeCount = 4;
constexpr std::size_t kFirstType = 5;
constexpr DWORD kMaskBits = 32;
// The entries of a phone that does not count them.
constexpr DWORD kUnknownEntries = 200;
// A length above this came low byte first.
constexpr SHORT kLargestPlainLength = 10000;

SHORT InPlainOrder(SHORT length)
{
    if (length <= kLargestPlainLength)
        return length;
    const auto bits = static_cast<WORD>(length);
    return static_cast<SHORT>(static_cast<WORD>(bits << 8 | bits >> 8));
}

LONG LargestOf(std::initializer_list<SHORT> values) { return std::max<LONG>(0, std::max(values)); }

// Stores a value the setters take, at least 1 and at most `largest`; E_INVALIDARG, and
// nothing stored, for any other.
template <class Limit>
LONG StoreInRange(Limit& limit, LONG value, LONG largest = 0x7FFFFFFF)
{
    if (value < 1 || value > largest)
        return E_INVALIDARG;
    limit = static_cast<Limit>(value);
    return 0;
}

}  // namespace

LONG CVornPhoneBook::ReadFieldList(FieldList& list)
{
    std::vector<BYTE> buffer(TRAV_DATA_MAX_LEN);
    const LONG result = MsgPhoneBookGetFieldNumber(buffer);
    // A server's status (or a reply of another kind) fails with 0x80042006: the phone answered.
    m_fieldListUnanswered = result != 0 && result != TravStatus::NoMessage;
    if (result != 0)
        return result;
    const CTravReader reply(buffer);
    for (std::size_t at = kFirstListBlock; at < kListEnd;) {
        const auto type = reply.U8(at);
        const auto length = reply.U16(at + 2);
        if ((type != kFieldFormat && type != kNumberTypes) || !length || *length < kSubBlockHead)
            break;
        const auto block = reply.Block(at, *length);
        if (!block)
            break;
        if (type == kNumberTypes) {
            DWORD mask = 0;
            const BYTE codes = block->U8(kTypeCount).value_or(0);
            for (std::size_t i = 0; i < codes; ++i) {
                const auto code = block->U8(kFirstType + i);
                if (!code)
                    break;
                if (*code != 0 && *code <= kMaskBits)
                    mask |= DWORD{1} << (*code - 1);
            }
            list.numberTypes = mask;
        } else if (const auto count = block->U8(kFormatCount)) {
            list.fields.push_back({*block->U8(kFormatType), static_cast<SHORT>(*block->U16(kFormatLength)), *count});
        }
        at += *length;
    }
    return 0;
}

LONG CVornPhoneBook::VornPhoneBookGetFieldNumber(PhoneBookFieldNumbers& values, bool* answered)
{
    values.callerGroups = 0;
    // A reply without the count (a refusal) leaves the start value: no count came.
    WORD locations = 0;
    const LONG status = MsgPhoneBookMemoryStatus(kContactsMemory, &locations);
    const bool counted = status == 0 && locations != 0;
    m_capabilities.maxEntries = counted ? locations : kUnknownEntries;
    values.entries = m_capabilities.maxEntries;

    FieldList list;
    const LONG result = ReadFieldList(list);
    if (list.numberTypes)
        values.numberTypes = *list.numberTypes;
    for (const FieldFormat& field : list.fields) {
        const SHORT length = field.length;
        const SHORT count = field.count;
        PhoneBookCapabilities& c = m_capabilities;
        switch (field.type) {
        case PhoneBookField::Name: values.nameLength = InPlainOrder(length); break;
        case PhoneBookTextType::Email: values.emailCount = count; values.emailLength = length; break;
        case PhoneBookTextType::PostalAddress: values.addressCount = count; values.addressLength = length; break;
        case PhoneBookTextType::Note: values.noteCount = count; values.noteLength = length; break;
        case PhoneBookTextType::Url: values.urlCount = count; values.urlLength = length; break;
        case PhoneBookTextType::WvId: values.wvIdCount = count; values.wvIdLength = length; break;
        case PhoneBookTextType::Sip: values.sipAddressCount = count; values.sipAddressLength = length; break;
        case PhoneBookField::Number: values.numbers = count; values.numberLength = length; break;
        case PhoneBookField::ToneReference: values.ringTones = count; break;
        case PhoneBookField::CallerGroup: values.callerGroups = count; break;
        case PhoneBookField::Photograph: values.images = 1; break;
        case PhoneBookField::Video: values.videos = 1; break;
        case PhoneBookField::FirstName: values.firstNameLength = InPlainOrder(length); break;
        case PhoneBookField::LastName: values.lastNameLength = InPlainOrder(length); break;
        case PhoneBookField::ExtendedAddress: break;
        case PhoneBookField::FormattedName:
            c.formattedName = 1;
            values.formattedNameLength = InPlainOrder(length);
            break;
        default:
            if (!MarkFieldSupported(c, field.type))
                AppendError("CVornPhoneBook::VornPhoneBookGetFieldNumber=%0x", static_cast<LONG>(field.type));
            break;
        }
    }

    PhoneBookCapabilities& c = m_capabilities;
    c.maxTextLength = static_cast<DWORD>(LargestOf({values.emailLength, values.addressLength, values.noteLength, values.urlLength}));
    c.maxTextItems = LargestOf({values.emailCount, values.addressCount, values.noteCount, values.urlCount});
    c.maxNumberLength = static_cast<DWORD>(LONG{values.numberLength});
    c.callerGroups = values.callerGroups;
    c.maxNumbers = values.numbers;
    c.maxNameLength = static_cast<DWORD>(LONG{values.nameLength});
    c.firstNameLength = static_cast<DWORD>(LONG{values.firstNameLength});
    c.lastNameLength = static_cast<DWORD>(LONG{values.lastNameLength});
    c.formattedNameLength = static_cast<DWORD>(LONG{values.formattedNameLength});
    c.imagesSupported = values.images;
    c.videosSupported = values.videos;
    if (answered)
        *answered = counted && result == 0;
    return result;
}

LONG CVornPhoneBook::VornPhoneBookGetFieldSupport()
{
    FieldList list;
    if (const LONG result = ReadFieldList(list); result != 0)
        return result;
    PhoneBookCapabilities& c = m_capabilities;
    for (const FieldFormat& field : list.fields) {
        if (field.type == PhoneBookField::Video)
            c.videosSupported = 1;
        else if (field.type == PhoneBookField::FormattedName)
            c.formattedName = 1;
        else
            MarkFieldSupported(c, field.type);
    }
    return 0;
}

LONG CVornPhoneBook::VornPhoneBookGetAddressType(BYTE* postalText, BYTE* extendedAddress)
{
    if (!postalText || !extendedAddress)
        return Appended("CVornPhoneBook::VornPhoneBookGetAddressType;VORN=%0x", E_POINTER);
    *postalText = 0;
    *extendedAddress = 0;
    FieldList list;
    if (ReadFieldList(list) != 0)
        return 0;
    for (const FieldFormat& field : list.fields) {
        if (field.type == PhoneBookTextType::PostalAddress && field.count > 0)
            *postalText = 1;
        if (field.type == PhoneBookField::ExtendedAddress && field.count > 0)
            *extendedAddress = 1;
    }
    return 0;
}

LONG CVornPhoneBook::VornPhoneBookGetNameType(BYTE* separateNames)
{
    if (!separateNames)
        return Appended("CVornPhoneBook::VornPhoneBookGetNameType;VORN=%0x", E_POINTER);
    FieldList list;
    if (ReadFieldList(list) != 0)
        return 0;
    for (const FieldFormat& field : list.fields)
        if (field.type == PhoneBookField::FirstName || field.type == PhoneBookField::LastName)
            *separateNames = field.count > 0 ? 1 : 0;
    return 0;
}

LONG CVornPhoneBook::SetMaxEntries(DWORD count)
{
    if (count > kLargestMaxEntries)
        return E_INVALIDARG;
    m_capabilities.maxEntries = count;
    EntryList& slot = m_entryLists[0];
    const LONG known = std::max<LONG>(0, static_cast<SHORT>(slot.lLocationCount));
    if (PhoneBookStruct* last = LastEntry(slot.pFirstEntry); last && static_cast<LONG>(count) > known) {
        const LONG added = static_cast<LONG>(count) - known;
        // The new records continue the locations from the last one, as far as 16 bits go.
        const LONG room = 0xFFFF - static_cast<LONG>(last->location);
        PhoneBookStruct* first = nullptr;
        if (std::min(added, room) > 0 && VornAllocateMemory(&first, std::min(added, room), kContactsMemory) == 0) {
            WORD location = last->location;
            for (PhoneBookStruct* record = first; record; record = record->next.get())
                record->location = ++location;
            last->next.reset(first);
        }
    }
    slot.lLocationCount = static_cast<LONG>(count & 0xFFFF);
    return 0;
}

LONG CVornPhoneBook::SetMaxTextItems(LONG value) { return StoreInRange(m_capabilities.maxTextItems, value); }
LONG CVornPhoneBook::SetMaxTextLength(LONG value)
{
    return StoreInRange(m_capabilities.maxTextLength, value, kLargestTextLength);
}
LONG CVornPhoneBook::SetMaxNumbers(LONG value) { return StoreInRange(m_capabilities.maxNumbers, value); }
LONG CVornPhoneBook::SetMaxNumberLength(LONG value)
{
    return StoreInRange(m_capabilities.maxNumberLength, value, kLargestNumberLength);
}
LONG CVornPhoneBook::SetMaxNameLength(LONG value) { return StoreInRange(m_capabilities.maxNameLength, value); }
LONG CVornPhoneBook::SetFieldLengthLimitA(LONG value) { return StoreInRange(m_capabilities.firstNameLength, value); }
LONG CVornPhoneBook::SetFieldLengthLimitB(LONG value) { return StoreInRange(m_capabilities.lastNameLength, value); }
LONG CVornPhoneBook::SetFieldLengthLimitC(LONG value) { return StoreInRange(m_capabilities.formattedNameLength, value); }
LONG CVornPhoneBook::SetMaxRingTones(LONG value) { return StoreInRange(m_capabilities.maxRingTones, value); }

LONG CVornPhoneBook::SetImagesSupported(BYTE value)
{
    m_capabilities.imagesSupported = value;
    return 0;
}

LONG CVornPhoneBook::SetFieldFlagA(BYTE value)
{
    m_capabilities.videosSupported = value;
    return 0;
}

LONG CVornPhoneBook::SetCallerGroupSupport(LONG value)
{
    m_capabilities.callerGroups = value;
    return 0;
}

void CVornPhoneBook::SetForceVoiceDialDataWrite(LONG yes) { m_capabilities.forceVoiceDialDataWrite = yes; }
void CVornPhoneBook::SetSkipVoiceDialDataWrite(LONG yes) { m_capabilities.skipVoiceDialDataWrite = yes; }
void CVornPhoneBook::SetSkipVoiceDialDataRead(LONG yes) { m_capabilities.skipVoiceDialDataRead = yes; }

LONG CVornPhoneBook::LookUpFileId(const std::u16string& path, DWORD* fileId)
{
    *fileId = 0;
    BYTE file2 = 0;
    m_file2.IsFile2Path(path.c_str(), &file2);
    if (file2)
        return m_file2.VornFile2GetItemIdFromPath(path.c_str(), fileId);
    return VornGetItemIdFromPath(kPhonebookFolder, path.c_str(), fileId);
}

LONG CVornPhoneBook::RefreshFileWithCrc(ContactFile& file)
{
    DWORD id = 0;
    const LONG looked = LookUpFileId(*file.path, &id);
    WORD crc = 0;
    const LONG result = m_file2.VornFile2GetCRC(file.path->c_str(), &crc);
    // The file on the phone must be the one the record describes.
    file.fileId = looked == 0 && result == 0 && DWORD{crc} == file.checksum ? id : 0;
    return looked != 0 ? looked : result;
}

LONG CVornPhoneBook::RefreshFileIds(PhoneBookStruct& record)
{
    // The first failure of the lookups is the result: a later one that succeeds does not hide it.
    LONG result = 0;
    const auto keep = [&result](LONG status) {
        if (result == 0)
            result = status;
    };
    if (record.video.path && m_capabilities.videosSupported)
        keep(RefreshFileWithCrc(record.video));
    if (record.ringTone.path && m_capabilities.ringTonesSupported)
        keep(RefreshFileWithCrc(record.ringTone));
    if (record.photograph.path && m_capabilities.imagesSupported) {
        DWORD id = 0;
        const LONG looked = LookUpFileId(*record.photograph.path, &id);
        record.photograph.fileId = looked == 0 ? id : 0;
        keep(looked);
    }
    return result;
}

LONG CVornPhoneBook::FindNumberOfSubBlock(PhoneBookStruct* record, WORD* count)
{
    if (!record || !count)
        return Appended("CVornPhonebook::FindNumberOfSubBlock;VORN=%0x", E_POINTER);
    const LONG result = RefreshFileIds(*record);
    CTravWriter counter(std::span<BYTE>{});
    *count = static_cast<WORD>(PackEntry(counter, *record, false).counted);
    return result;
}

std::size_t CVornPhoneBook::PackVoiceDialSubBlock(CTravWriter& out, WORD voiceDialId, BYTE index, BYTE numberIndex) const
{
    if (m_capabilities.skipVoiceDialDataWrite)
        return 0;
    return PackVoiceDialBlock(out, voiceDialId, numberIndex, index);
}
