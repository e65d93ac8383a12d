// One entry on the wire: a record packed into the payload of an entry write, and an entry
// reply read back into a record.
#include <algorithm>
#include <vector>

#include "base/log.h"
#include "platform/codepage.h"
#include "platform/hresult.h"
#include "vorn/vorn_phonebook/phonebooksubblocks.h"
#include "vorn/vorn_phonebook/vornphonebook.h"

namespace {

constexpr std::size_t kHeadSize = 16;
constexpr std::size_t kHeadCount = 15;
constexpr int kMostCounted = 0xFF;  // byte 15 of the head
constexpr int kMostIndexed = 0x80;  // running indexes 0x80 to 0xFF
constexpr DWORD kSeparateNameLimit = 32;  // title, company, nickname and SIP address
// Reply data offsets.
constexpr std::size_t kReplyCount = 19;
constexpr std::size_t kReplyFirst = 20;
constexpr std::size_t kSubBlockHead = 4;
// Within a sub-block.
constexpr std::size_t kSubType = 1;
constexpr std::size_t kLength = 2;
constexpr std::size_t kIndex = 4;
constexpr std::size_t kValue = 5;
constexpr std::size_t kTextLength = 5;
constexpr std::size_t kNumberType = 5;
constexpr std::size_t kNumberLength = 9;
constexpr std::size_t kFileId = 8;
constexpr std::size_t kCategory = 12;

// The text at `lengthAt` (its byte length with the 0 character) of a sub-block; none when
// the sub-block ends before it.
std::optional<std::u16string> TextOf(const CTravReader& block, std::size_t lengthAt)
{
    const auto byteLength = block.U8(lengthAt);
    if (!byteLength)
        return std::nullopt;
    const std::size_t characters = *byteLength >= 2 ? *byteLength / 2u - 1 : 0;
    const auto bytes = block.Bytes(lengthAt + 1, 2 * characters);
    if (!bytes)
        return std::nullopt;
    return CVornPhoneBook::SwapByte(*bytes);
}

bool IsSingleText(BYTE type)
{
    switch (type) {
    case PhoneBookField::Name: case PhoneBookField::NamePronunciation: case PhoneBookField::FirstName:
    case PhoneBookField::LastName: case PhoneBookField::FirstNamePronunciation:
    case PhoneBookField::LastNamePronunciation: case PhoneBookField::FormattedName: case PhoneBookField::SipAddress:
    case PhoneBookField::Title: case PhoneBookField::Company: case PhoneBookField::Nickname:
        return true;
    default:
        return false;
    }
}

PhoneBookText& SingleText(PhoneBookStruct& entry, BYTE type)
{
    switch (type) {
    case PhoneBookField::NamePronunciation: return entry.namePronunciation;
    case PhoneBookField::FirstName: return entry.firstName;
    case PhoneBookField::LastName: return entry.lastName;
    case PhoneBookField::FirstNamePronunciation: return entry.firstNamePronunciation;
    case PhoneBookField::LastNamePronunciation: return entry.lastNamePronunciation;
    case PhoneBookField::FormattedName: return entry.formattedName;
    case PhoneBookField::SipAddress: return entry.sipAddress;
    case PhoneBookField::Title: return entry.title;
    case PhoneBookField::Company: return entry.company;
    case PhoneBookField::Nickname: return entry.nickname;
    default: return entry.name;
    }
}

bool IsTextItem(BYTE type)
{
    using namespace PhoneBookTextType;
    return type == Email || type == PostalAddress || type == Note || type == Url || type == WvId || type == Sip;
}

bool IsAddressSubfield(BYTE type)
{
    return type >= ExtendedAddressStruct::kFirstFieldType &&
           type < ExtendedAddressStruct::kFirstFieldType + ExtendedAddressStruct::kFields;
}

// Field types the phone carries that the record has no place for.
bool IsIgnored(BYTE type) { return type == 0x1F || type == 0x43 || type == 0x7E; }

}  // namespace

void CVornPhoneBook::NoteCut(const std::string& what, std::size_t from, std::size_t to)
{
    ++m_cutTexts;
    if (m_log)
        m_log->Write(kLogLevelError, CLogRecord(FormatPiece("The %s of %u characters is cut to the phone's %u",
                                                            what.c_str(), static_cast<unsigned>(from),
                                                            static_cast<unsigned>(to))));
}

template <class Text>
void CVornPhoneBook::CutToLimit(Text& text, DWORD limit, BYTE field, WORD location)
{
    const std::size_t kept = std::min<std::size_t>(limit, kMaxSubBlockCharacters);
    if (text.size() <= kept)
        return;
    NoteCut(FormatPiece("field 0x%02X of the contact at location %u", static_cast<unsigned>(field),
                        static_cast<unsigned>(location)),
            text.size(), kept);
    text.resize(kept);
}

CVornPhoneBook::PackedCount CVornPhoneBook::PackEntry(CTravWriter& out, PhoneBookStruct& e, bool cut)
{
    const PhoneBookCapabilities& c = m_capabilities;
    PackedCount packed;
    BYTE index = kFirstSubBlockIndex;
    // Each sub-block takes the next running index; `counted` says whether it counts alone.
    const auto next = [&](bool counted = true) {
        ++packed.physical;
        packed.counted += counted ? 1 : 0;
        return index++;
    };
    const auto text = [&](BYTE type, PhoneBookText& field, DWORD limit) {
        if (!field)
            return;
        if (cut)
            CutToLimit(*field, limit, type, e.location);
        PackTextSubBlock(out, type, 0, next(), *field);
    };

    // A phone of separate names takes the first and last name; a contact that has neither
    // keeps its whole name all the same. An empty whole name, which a stored contact without
    // names is read with, is not sent: the phone would give it back as a name.
    if ((!c.separateNames || (!e.firstName && !e.lastName)) && !(e.name && e.name->empty()))
        text(PhoneBookField::Name, e.name, c.maxNameLength);
    if (c.separateNames) {
        text(PhoneBookField::FirstName, e.firstName, c.firstNameLength);
        text(PhoneBookField::LastName, e.lastName, c.lastNameLength);
    }
    // The further name fields go to a phone of separate names, or one that lists them.
    const auto further = [&](BYTE type, PhoneBookText& field, BYTE supported) {
        if (c.separateNames || supported)
            text(type, field, kSeparateNameLimit);
    };
    further(PhoneBookField::Title, e.title, c.title);
    further(PhoneBookField::Company, e.company, c.company);
    further(PhoneBookField::Nickname, e.nickname, c.nickname);
    further(PhoneBookField::SipAddress, e.sipAddress, c.sipAddress);
    if (e.birthdayDay >= 1 && e.birthdayDay <= 31 && e.birthdayMonth >= 1 && e.birthdayMonth <= 12)
        PackBirthdaySubBlock(out, e.birthdayYear, e.birthdayMonth, e.birthdayDay, next());
    if (!e.firstNamePronunciation && !e.lastNamePronunciation)
        text(PhoneBookField::NamePronunciation, e.namePronunciation, c.maxNameLength);
    if (c.firstNamePronunciation)
        text(PhoneBookField::FirstNamePronunciation, e.firstNamePronunciation, c.firstNameLength);
    if (c.lastNamePronunciation)
        text(PhoneBookField::LastNamePronunciation, e.lastNamePronunciation, c.lastNameLength);
    if (c.formattedName)
        text(PhoneBookField::FormattedName, e.formattedName, c.formattedNameLength);

    SHORT addresses = 0;
    for (ExtendedAddressStruct* address = e.extendedAddresses.get(); address && addresses < e.extendedAddressCount;
         address = address->next.get(), ++addresses) {
        if (!c.extendedAddress)
            continue;
        const auto present = std::ranges::count_if(address->fields, [](const PhoneBookText& f) { return f.has_value(); });
        // The head and its subfields count once.
        PackExtendedAddressHead(out, address->kind, static_cast<BYTE>(present), next());
        for (int field = 0; field < ExtendedAddressStruct::kFields; ++field) {
            PhoneBookText& value = address->fields[static_cast<std::size_t>(field)];
            if (!value)
                continue;
            if (cut)
                CutToLimit(*value, c.maxNameLength, static_cast<BYTE>(ExtendedAddressStruct::kFirstFieldType + field),
                           e.location);
            PackTextSubBlock(out, static_cast<BYTE>(ExtendedAddressStruct::kFirstFieldType + field), 0, next(false), *value);
        }
    }

    if (e.callerGroup >= 1 && e.callerGroup <= 5 && c.callerGroups >= 1)
        PackCallerGroupSubBlock(out, e.callerGroup, next());

    // The running index of each number written, by slot, and of the first of each type.
    std::array<BYTE, kPhoneBookNumbers> numberIndex{};
    std::array<BYTE, kPhoneBookFavourites + 1> firstOfType{};
    for (int slot = 0; slot < kPhoneBookNumbers; ++slot) {
        PhoneBookNumber& number = e.numbers[static_cast<std::size_t>(slot)];
        if (!number || c.maxNumbers <= slot)
            continue;
        if (cut)
            CutToLimit(*number, c.maxNumberLength, PhoneBookField::Number, e.location);
        const WORD type = e.numberTypes[static_cast<std::size_t>(slot)];
        const BYTE written = next();
        PackNumberSubBlock(out, *number, type, written);
        numberIndex[static_cast<std::size_t>(slot)] = written;
        const WORD sent = type == kNoPhoneBookValue ? 1 : static_cast<BYTE>(type);
        if (sent <= kPhoneBookFavourites && firstOfType[sent] == 0)
            firstOfType[sent] = written;
    }

    LONG considered = 0;
    for (TextItem& item : e.textItems) {
        if (considered++ >= c.maxTextItems)
            break;
        if (item.type == PhoneBookTextType::PostalAddress && !c.postalAddressText)
            continue;
        if (cut)
            CutToLimit(item.text, c.maxTextLength, static_cast<BYTE>(item.type), e.location);
        const BYTE subType = item.type == PhoneBookTextType::Email ? static_cast<BYTE>(item.subType) : 0;
        PackTextSubBlock(out, static_cast<BYTE>(item.type), subType, next(), item.text);
    }

    if (c.favourites)
        for (int type = 1; type <= kPhoneBookFavourites; ++type)
            if (e.favourites[static_cast<std::size_t>(type - 1)])
                PackFavouriteSubBlock(out, firstOfType[static_cast<std::size_t>(type)], next());
    if (!c.skipVoiceDialDataWrite)
        for (int slot = 0; slot < kPhoneBookVoiceDials; ++slot)
            if (const VoiceDial& dial = e.voiceDials[static_cast<std::size_t>(slot)]; dial.id != kNoPhoneBookValue)
                PackVoiceDialSubBlock(out, dial.id, next(), numberIndex[static_cast<std::size_t>(slot)]);
    if (e.ringToneReferences && c.maxRingTones > 0)
        for (int i = 0; i < e.ringToneReferences->GetCount(); ++i)
            if (const RingToneReference* reference = e.ringToneReferences->GetAt(i))
                PackToneReferenceSubBlock(out, *reference, next());

    const auto sent = [](const ContactFile& file, bool needsChecksum) {
        return file.path && file.fileId != 0 && (!needsChecksum || file.checksum != 0);
    };
    if (sent(e.video, true) && c.videosSupported)
        PackVideoSubBlock(out, e.video, next());
    if (sent(e.ringTone, true) && c.ringTonesSupported)
        PackRingToneSubBlock(out, e.ringTone, next());
    if (sent(e.photograph, false) && c.imagesSupported)
        PackPhotographSubBlock(out, e.photograph, next());
    if (e.distributionList.data)
        PackDistributionListSubBlock(out, e.distributionList.referenceId, *e.distributionList.data, next());
    return packed;
}

LONG CVornPhoneBook::ConvertStructToMsg(std::span<BYTE> payload, PhoneBookStruct* entry, SHORT* length, WORD location)
{
    if (payload.empty() || !length || !entry)
        return Appended("CVornPhoneBook::ConvertStructToMsg;VORN=%0x", E_POINTER);
    *length = 0;
    WORD count = 0;
    const LONG result = FindNumberOfSubBlock(entry, &count);
    if (result != 0 && count == 0)
        return result;

    CTravWriter out(payload);
    out.U8(0x01).U8(0x00).U8(0x00).U8(kHeadSize).U8(0xFF).U8(entry->memory).U16(location).Zeros(7).U8(0);
    const PackedCount packed = PackEntry(out, *entry, true);
    if (packed.counted > kMostCounted || packed.physical > kMostIndexed)
        return Appended("CVornPhoneBook::ConvertStructToMsg(Too many fields);VORN=%0x", VornStatus::NotFound);
    if (!out.Ok() || out.Position() > static_cast<std::size_t>(0x7FFF))
        return Appended("CVornPhoneBook::ConvertStructToMsg(Entry too long for one message);VORN=%0x", VornStatus::NotFound);
    payload[kHeadCount] = static_cast<BYTE>(packed.counted);
    *length = static_cast<SHORT>(out.Position());
    return result;
}

LONG CVornPhoneBook::ConvertMsgToStruct(std::span<const BYTE> reply, PhoneBookStruct* entry, WORD entryNumber,
                                        std::array<WORD, kPhoneBookNumbers>* indexes)
{
    if (reply.empty() || !entry)
        return Appended("CVornPhonebook::VornFindNumberOfSubBlock;VORN=%0x", E_POINTER);
    const auto cutShort = [&] {
        return Appended("CVornPhoneBook::ConvertMsgToStruct(Sub-block cut short);VORN=%0x", VornStatus::NotFound);
    };
    entry->location = entryNumber;
    FreeTextItems(entry);

    const CTravReader data(reply);
    const auto counted = data.U8(kReplyCount);
    if (!counted)
        return cutShort();
    LONG result = 0;
    std::size_t numbersSeen = 0;
    // The numbers of this reply: the phone's index and the type of each.
    std::vector<std::pair<BYTE, BYTE>> numbers;
    ExtendedAddressStruct* address = nullptr;
    BYTE subfieldsLeft = 0;
    std::size_t at = kReplyFirst;
    for (int count = *counted; count > 0;) {
        const auto length = data.U16(at + kLength);
        const auto block = length && *length >= kSubBlockHead ? data.Block(at, *length) : std::nullopt;
        if (!block)
            return cutShort();
        const BYTE type = *block->U8(0);
        bool countsNow = true;
        if (IsSingleText(type) || IsTextItem(type) || IsAddressSubfield(type)) {
            const auto text = TextOf(*block, kTextLength);
            if (!text)
                return cutShort();
            if (IsSingleText(type)) {
                SingleText(*entry, type) = *text;
            } else if (IsTextItem(type)) {
                const BYTE subType = type == PhoneBookTextType::Email && m_capabilities.contactsLevel > 2
                                         ? block->U8(kSubType).value_or(0) : 0;
                AddTextItem(entry, *text, type, subType, 0);  // items beyond the capacity are dropped
            } else {
                if (!address)
                    return Appended("CVornPhoneBook::ConvertMsgToStruct, PND_EXTENDED_ADDRESS_SUBFIELD failed;VORN=%0x",
                                    VornStatus::NotFound);
                address->fields[type - ExtendedAddressStruct::kFirstFieldType] = *text;
                // An address's subfields count with its head, once.
                if (subfieldsLeft > 0)
                    countsNow = --subfieldsLeft == 0;
            }
        } else if (type == PhoneBookField::Number) {
            const auto phoneIndex = block->U8(kIndex);
            const auto numberType = block->U8(kNumberType);
            const auto digits = TextOf(*block, kNumberLength);
            if (!phoneIndex || !numberType || !digits)
                return cutShort();
            if (indexes && numbersSeen < indexes->size())
                (*indexes)[numbersSeen] = *phoneIndex;
            ++numbersSeen;
            if (!digits->empty()) {
                numbers.emplace_back(*phoneIndex, *numberType);
                result = AddPhoneNumber(entry, platform::to_narrow(*digits).c_str(), *numberType, *phoneIndex);
            }
        } else if (type == PhoneBookField::ToneReference) {
            const auto kind = block->U8(kIndex);
            const auto value = block->U16(6);
            if (!kind || !value)
                return cutShort();
            if (entry->ringToneReferences)
                entry->ringToneReferences->Add(std::make_unique<RingToneReference>(*kind, *value));
        } else if (type == PhoneBookField::CallerGroup) {
            const auto group = block->U8(kValue);
            if (!group)
                return cutShort();
            entry->callerGroup = *group >= 1 && *group <= 5 ? *group : 0;
        } else if (type == PhoneBookField::DistributionList) {
            const auto id = block->U8(kValue);
            const auto size = block->U8(7);
            const auto bytes = size ? block->Bytes(8, *size) : std::nullopt;
            if (!id || !bytes)
                return cutShort();
            entry->distributionList = {*id, std::vector<BYTE>(bytes->begin(), bytes->end())};
        } else if (type == PhoneBookField::VoiceDial) {
            const auto numberIndex = block->U8(kValue);
            const auto id = block->U16(6);
            if (!numberIndex || !id)
                return cutShort();
            const auto free = std::ranges::find(entry->voiceDials, kNoPhoneBookValue, &VoiceDial::id);
            if (!m_capabilities.skipVoiceDialDataRead && free != entry->voiceDials.end())
                *free = {*id, *numberIndex};
        } else if (type == PhoneBookField::Photograph || type == PhoneBookField::Video || type == PhoneBookField::RingTone) {
            const auto fileId = block->U32(kFileId);
            const auto category = block->U32(kCategory);
            if (!fileId || !category)
                return cutShort();
            if (type != PhoneBookField::RingTone || m_capabilities.ringTonesSupported)
                ReadContactFile(*entry, type, *block->U8(kSubType), *fileId, *category);
        } else if (type == PhoneBookField::Birthday) {
            const auto year = block->U16(6);
            const auto month = block->U8(8);
            const auto day = block->U8(9);
            if (!year || !month || !day)
                return cutShort();
            entry->birthdayYear = static_cast<SHORT>(*year);
            entry->birthdayMonth = *month;
            entry->birthdayDay = *day;
        } else if (type == PhoneBookField::ExtendedAddress) {
            const auto kind = block->U8(kValue);
            const auto subfields = block->U8(7);
            if (!kind || !subfields)
                return cutShort();
            address = AppendExtendedAddress(entry, *subfields, *kind);
            subfieldsLeft = *subfields;
            countsNow = subfieldsLeft == 0;
        } else if (type == PhoneBookField::Favourite) {
            const auto numberIndex = block->U8(kValue);
            if (!numberIndex)
                return cutShort();
            const auto named = std::ranges::find(numbers, *numberIndex, &std::pair<BYTE, BYTE>::first);
            if (named != numbers.end() && named->second >= 1 && named->second <= kPhoneBookFavourites)
                entry->favourites[named->second - 1u] = 1;
        } else if (!IsIgnored(type)) {
            return Appended("CVornPhoneBook::VornConvertUnicodeToChar;VORN=%0x", VornStatus::NotFound);
        }
        at += *length;
        if (data.U8(at).value_or(0) == 0)
            break;
        if (countsNow)
            --count;
    }
    return result;
}

void CVornPhoneBook::ReadContactFile(PhoneBookStruct& entry, BYTE type, BYTE kind, DWORD fileId, DWORD category)
{
    // The path is the phone's: File2 for a File2 id (and then its CRC), FMAN for a photograph
    // of any other id. A path the phone does not give leaves the file without one.
    std::unique_ptr<WCHAR16[]> path;
    WORD crc = 0;
    if (CVornMinFile2::IsFile2ItemId(fileId)) {
        if (m_file2.VornFile2GetPathFromItemId(fileId, path) == 0 && path)
            m_file2.VornFile2GetCRC(path.get(), &crc);
    } else if (type == PhoneBookField::Photograph) {
        VornGetPathFromItemId(fileId, path);
    }
    ContactFile& file = type == PhoneBookField::Photograph ? entry.photograph
                        : type == PhoneBookField::Video    ? entry.video
                                                           : entry.ringTone;
    if (type == PhoneBookField::RingTone)
        entry.ringTone.kind = kind;
    file.fileId = fileId;
    file.category = category;
    file.checksum = crc;
    if (path && path[0])
        file.path = std::u16string(path.get());
}
