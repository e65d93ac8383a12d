// The phonebook service's records and lists, numbers and speed keys, type names and the
// deletion of a memory.
#include "vorn/vorn_phonebook/vornphonebook.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/hresult.h"
#include "vorn/vorn_phonebook/contactfilepaths.h"

namespace {

// The texts of the numbered setters and getters, by number slot 1 to 5.
struct NumberTexts {
    const char* setterNull;
    const char* outOfLimit;
    const char* speedKey;
    const char* changeNull;
};
constexpr NumberTexts kNumberTexts[kPhoneBookNumbers] = {
    {"CVornPhoneBook::SetNumberAndType;VORN=%0x",
     "CVornPhoneBook::VornSetNumberFirstAndType(Parameter out of limit);VORN=%0x",
     "CVornPhoneBook::VornSetNumberFirstAndType(Speed Number should be 2 to 9);VORN=%0x",
     "CVornPhoneBook::VornChangeNumberFirst;VORN=%0x"},
    {"CVornPhoneBook::SetNumberAndType;VORN=%0x",
     "CVornPhoneBook::VornSetNumberSecondAndType(Parameter out of limit);VORN=%0x",
     "CVornPhoneBook::VornSetNumberSecondAndType(Speed Number should be 2 to 9);VORN=%0x",
     "CVornPhoneBook::VornChangeNumberSecond;VORN=%0x"},
    {"CVornPhoneBook::SetNumberAndType;VORN=%0x",
     "CVornPhoneBook::VornSetNumberThirdAndType(Parameter out of limit);VORN=%0x",
     "CVornPhoneBook::VornSetNumberThirdAndType(Speed Number should be 2 to 9);VORN=%0x",
     "CVornPhoneBook::VornChangeNumberThird;VORN=%0x"},
    {"CVornPhoneBook::VornSetNumberFourthAndType;VORN=%0x",
     "CVornPhoneBook::VornSetNumberFourthAndType(Parameter out of limit);VORN=%0x",
     "CVornPhoneBook::VornSetNumberFourthAndType(Speed Number should be 2 to 9);VORN=%0x",
     "CVornPhoneBook::ChangeNumberFourth;VORN=%0x"},
    {"CVornPhoneBook::VornSetNumberFifthAndType;VORN=%0x",
     "CVornPhoneBook::VornSetNumberFifthAndType(Parameter out of limit);VORN=%0x",
     "CVornPhoneBook::VornSetNumberFifthAndType(Speed Number should be 2 to 9);VORN=%0x",
     "CVornPhoneBook::VornChangeNumberFifth;VORN=%0x"},
};

constexpr SHORT kFirstSpeedKey = 2;
constexpr SHORT kLastSpeedKey = 9;
constexpr LONG kLargestList = 0xFFFF;  // locations are 16-bit

bool IsSpeedKey(LONG key) { return key >= kFirstSpeedKey && key <= kLastSpeedKey; }
bool IsNumberSlot(int index) { return index >= 1 && index <= kPhoneBookNumbers; }
std::size_t Slot(int index) { return static_cast<std::size_t>(index - 1); }

const char* NameOf(std::span<const PhoneBookTypeName> table, int code, const char* unknown)
{
    const auto row = std::ranges::find(table, code, &PhoneBookTypeName::code);
    return row != table.end() ? row->name : unknown;
}

int CodeOf(std::span<const PhoneBookTypeName> table, std::string_view name)
{
    const auto row = std::ranges::find_if(table, [&](const PhoneBookTypeName& r) { return name == r.name; });
    return row != table.end() ? row->code : 1;
}

bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// A new list of `count` records from `firstLocation` on (one for a count below 2).
std::unique_ptr<PhoneBookStruct> MakeList(DWORD firstLocation, LONG count, BYTE memory)
{
    auto first = std::make_unique<PhoneBookStruct>(static_cast<WORD>(firstLocation), memory);
    PhoneBookStruct* last = first.get();
    for (LONG made = 1; made < count; ++made) {
        last->next = std::make_unique<PhoneBookStruct>(static_cast<WORD>(firstLocation + static_cast<DWORD>(made)), memory);
        last = last->next.get();
    }
    return first;
}

}  // namespace

CVornPhoneBook::CVornPhoneBook(IDLogInterface* log)
    : CMsgBase(log), CMsgPhoneBook(log), CMsgVoice(log), CMsgFileManager(log), CVornMinimalFileManager(log),
      m_contactFileFolders(FoldedContactFileFolders({kDefaultContactFileFolder})), m_file2(log), m_log(log)
{
}

void CVornPhoneBook::SetContactFileFolders(const std::vector<std::u16string>& folders)
{
    m_contactFileFolders = FoldedContactFileFolders(folders);
}

CVornPhoneBook::~CVornPhoneBook() { FreeAllEntries(); }

LONG CVornPhoneBook::Appended(const char* piece, LONG code)
{
    AppendError(piece, code);
    return code;
}

LONG CVornPhoneBook::Set(const char* piece, LONG code)
{
    SetError(piece, code);
    SetErrorCode(code);
    return code;
}

LONG CVornPhoneBook::VornInitPhoneBookStruct(PhoneBookStruct* record, WORD location, BYTE memory)
{
    if (!record)
        return Appended("CVornPhonebook::VornInitPhoneBookStruct(Null Parameters);VORN=%0x", E_POINTER);
    *record = PhoneBookStruct(location, memory);
    return 0;
}

LONG CVornPhoneBook::VornAllocateMemory(PhoneBookStruct** head, LONG count, BYTE memory)
{
    if (!head || count < 0)
        return Appended("CVornPhonebook::VornAllocateMemory;VORN=%0x", E_POINTER);
    if (count > kLargestList)
        return Appended("CVornPhonebook::VornAllocateMemory;VORN=%0x", E_INVALIDARG);
    try {
        std::unique_ptr<PhoneBookStruct> list = MakeList(1, count, memory);
        std::unique_ptr<PhoneBookStruct> previous(*head);
        *head = list.release();
    } catch (const std::bad_alloc&) {
        return Appended("CVornPhoneBook::VornAllocateMemory;VORN=%0x", VornStatus::OutOfMemory);
    }
    return 0;
}

LONG CVornPhoneBook::VornFreePhoneBookStruct(SHORT location, PhoneBookStruct** head)
{
    if (!head)
        return Appended("CVornPhoneBook::VornFreePhoneBookStruct;VORN=%0x", E_INVALIDARG);
    if (location >= 1 && static_cast<DWORD>(location) <= m_capabilities.maxEntries) {
        PhoneBookStruct* record = FindEntry(*head, static_cast<WORD>(location));
        if (!record)
            return E_INVALIDARG;
        // The record becomes new at its place: nothing of the old contact stays.
        std::unique_ptr<PhoneBookStruct> next = std::move(record->next);
        *record = PhoneBookStruct(record->location, record->memory);
        record->next = std::move(next);
        return 0;
    }
    delete *head;
    *head = nullptr;
    return 0;
}

void CVornPhoneBook::FreeAllEntries()
{
    for (EntryList& list : m_entryLists)
        if (list.pFirstEntry)
            VornFreePhoneBookStruct(-1, &list.pFirstEntry);
}

void CVornPhoneBook::ReplaceEntries(PhoneBookStruct* first, LONG locationCount)
{
    VornFreePhoneBookStruct(-1, &m_entryLists[0].pFirstEntry);
    m_entryLists[0] = {locationCount, first};
}

LONG CVornPhoneBook::AllocateTextItems(PhoneBookStruct* record)
{
    if (!record)
        return E_INVALIDARG;
    if (record->textItemCapacity == 0 && record->textItems.empty())
        record->textItemCapacity = std::max<LONG>(0, m_capabilities.maxTextItems);
    return 0;
}

LONG CVornPhoneBook::AddTextItem(PhoneBookStruct* record, std::u16string_view text, DWORD type, BYTE replace)
{
    return AddTextItem(record, text, type, 0, replace);
}

LONG CVornPhoneBook::AddTextItem(PhoneBookStruct* record, std::u16string_view text, DWORD type, DWORD subType,
                                 BYTE replace)
{
    if (!record)
        return Set("CVornPhoneBook::AddTextItem;VORN=%0x", E_POINTER);
    if (text.empty())
        return 0;
    AllocateTextItems(record);
    std::vector<TextItem>& items = record->textItems;
    if (static_cast<LONG>(items.size()) >= record->textItemCapacity) {
        // A list without room (a capacity of 0) takes nothing, replacing or not.
        if (replace != 1 || items.empty())
            return VornStatus::ListFull;
        const auto sameType = std::ranges::find(items, type, &TextItem::type);
        RemoveTextItem(record, static_cast<LONG>(sameType != items.end() ? sameType - items.begin() : items.size() - 1));
    }
    const std::size_t kept = std::min<std::size_t>(text.size(), m_capabilities.maxTextLength);
    items.push_back({std::u16string(text.substr(0, kept)), type, subType});
    return 0;
}

LONG CVornPhoneBook::RemoveTextItem(PhoneBookStruct* record, LONG index)
{
    if (!record)
        return E_INVALIDARG;
    if (index < 0 || static_cast<std::size_t>(index) >= record->textItems.size())
        return VornStatus::NotFound;
    record->textItems.erase(record->textItems.begin() + index);
    return 0;
}

LONG CVornPhoneBook::FreeTextItems(PhoneBookStruct* record)
{
    if (!record)
        return Set("CVornPhoneBook::FreeTextItems;VORN=%0x", E_POINTER);
    record->textItems.clear();
    record->textItemCapacity = 0;
    return 0;
}

LONG CVornPhoneBook::AddPhoneNumber(PhoneBookStruct* record, const char* number, BYTE type, BYTE subBlockId)
{
    if (!record || !number)
        return Appended("CVornPhoneBook::AddPhoneNumber;VORN=%0x", E_POINTER);
    const auto free = std::ranges::find_if(record->numbers, [](const PhoneBookNumber& n) { return !n; });
    if (free == record->numbers.end())
        return Appended("CVornPhoneBook::AddPhoneNumber ;VORN=%0x", VornStatus::NotFound);
    const auto slot = static_cast<std::size_t>(free - record->numbers.begin());
    *free = std::string(number);
    record->numberTypes[slot] = type;
    record->numberSubBlockIds[slot] = subBlockId;
    if (slot == 0)
        record->preferredNumber = 1;
    return 0;
}

LONG CVornPhoneBook::AddContactFile(PhoneBookStruct* record, ContactFile& (*select)(PhoneBookStruct&),
                                    std::u16string_view path, std::optional<DWORD> fileId, DWORD category,
                                    DWORD checksum, const char* text)
{
    if (!record)
        return Set(text, E_POINTER);
    if (path.empty())
        return Set(text, E_INVALIDARG);
    ContactFile& file = select(*record);
    file.path = std::u16string(path);
    if (fileId)
        file.fileId = *fileId;
    file.category = category;
    file.checksum = checksum;
    return 0;
}

LONG CVornPhoneBook::AddImagePath(PhoneBookStruct* record, std::u16string_view path, DWORD category, DWORD checksum)
{
    return AddContactFile(record, [](PhoneBookStruct& r) -> ContactFile& { return r.photograph; }, path, std::nullopt,
                          category, checksum, "CVornPhoneBook::AddImagePath;VORN=%0x");
}

LONG CVornPhoneBook::AddVideoPath(PhoneBookStruct* record, std::u16string_view path, DWORD fileId, DWORD category,
                                  DWORD checksum)
{
    return AddContactFile(record, [](PhoneBookStruct& r) -> ContactFile& { return r.video; }, path, fileId, category,
                          checksum, "CVornPhoneBook::AddVideoPath;VORN=%0x");
}

LONG CVornPhoneBook::AddRingToneSourcePathAndCategory(PhoneBookStruct* record, std::u16string_view path, DWORD fileId,
                                                      DWORD category, DWORD checksum)
{
    return AddContactFile(record, [](PhoneBookStruct& r) -> ContactFile& { return r.ringTone; }, path, fileId, category,
                          checksum, "CVornPhoneBook::AddRingToneSourcePathAndCategory;VORN=%0x");
}

std::u16string CVornPhoneBook::SwapByte(std::span<const BYTE> bytes)
{
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(bytes[i] << 8 | bytes[i + 1]);
    return text;
}

ExtendedAddressStruct* CVornPhoneBook::AppendExtendedAddress(PhoneBookStruct* record, BYTE subfieldCount, BYTE kind)
{
    if (!record)
        return nullptr;
    std::unique_ptr<ExtendedAddressStruct>* end = &record->extendedAddresses;
    while (*end)
        end = &(*end)->next;
    *end = std::make_unique<ExtendedAddressStruct>(subfieldCount, kind);
    ++record->extendedAddressCount;
    return end->get();
}

LONG CVornPhoneBook::SetNumberAndType(WORD location, int index, const char* number, const WORD* type, SHORT speedKey)
{
    if (!number || !type)
        return Set("CVornPhoneBook::SetNumberAndType;VORN=%0x", E_POINTER);
    if (!IsNumberSlot(index))
        return Set("Invalid number index", E_INVALIDARG);
    return SetNumber(index, location, number, type, speedKey);
}

LONG CVornPhoneBook::SetNumber(int index, WORD location, const char* number, const WORD* type, SHORT speedKey)
{
    const NumberTexts& texts = kNumberTexts[Slot(index)];
    if (!number || !type)
        return Set(texts.setterNull, E_POINTER);
    const std::string message = FormatPiece("Error (0 to 9 are allowed) in PhoneNumber at index %d", static_cast<int>(location));
    if (const LONG digits = VornCheckDigitOfNumber(number, message.c_str()); digits != 0)
        return digits;
    if (std::strlen(number) > m_capabilities.maxNumberLength || speedKey > kLastSpeedKey)
        return Appended(texts.outOfLimit, VornStatus::InvalidParameter);
    if (IsSpeedKey(speedKey)) {
        if (const LONG cleared = VornReSetSpeedDialNumber(&m_entryLists[0].pFirstEntry, speedKey); cleared != 0)
            return cleared;
    } else if (speedKey != kNoSpeedKey) {
        return Appended(texts.speedKey, VornStatus::InvalidParameter);
    }
    return VornChangeNumber(&m_entryLists[0].pFirstEntry, index, location, number, type, speedKey);
}

LONG CVornPhoneBook::VornChangeNumber(PhoneBookStruct** head, int index, WORD location, const char* number,
                                      const WORD* type, SHORT speedKey)
{
    if (!IsNumberSlot(index))
        return Set("Invalid number index", E_INVALIDARG);
    const NumberTexts& texts = kNumberTexts[Slot(index)];
    if (!head || !*head || !number || !type)
        return Set(texts.changeNull, E_POINTER);
    PhoneBookStruct* record = FindEntry(*head, location);
    if (!record)
        return Appended(texts.changeNull, VornStatus::InvalidParameter);
    const std::size_t slot = Slot(index);
    if (!*number) {
        record->numbers[slot].reset();
        record->numberTypes[slot] = kNoPhoneBookValue;
        record->speedKeys[slot] = kNoSpeedKey;
        return 0;
    }
    record->numbers[slot] = std::string(number);
    record->numberTypes[slot] = *type;
    record->speedKeys[slot] = speedKey;
    return 0;
}

LONG CVornPhoneBook::VornGetNumberAndType(WORD location, int index, std::optional<std::string>& number, WORD* type,
                                          WORD* speedKey)
{
    if (!IsNumberSlot(index))
        return Set("Invalid number index", E_INVALIDARG);
    if (!type || !speedKey)
        return Set("CVornPhoneBook::SetNumberAndType;VORN=%0x", E_POINTER);
    number.reset();
    *type = kNoPhoneBookValue;
    *speedKey = kNoPhoneBookValue;
    const PhoneBookStruct* record = FindEntry(FirstEntry(), location);
    if (!record)
        return VornStatus::InvalidParameter;
    if (HasNumber(*record, index)) {
        number = record->numbers[Slot(index)];
        *type = record->numberTypes[Slot(index)];
        *speedKey = static_cast<WORD>(record->speedKeys[Slot(index)]);
    }
    return 0;
}

LONG CVornPhoneBook::DoesPhoneExists(const PhoneBookStruct* record, int index)
{
    if (!record)
        return Set("CVornPhoneBook::DoesPhoneExists;VORN=%0x", E_POINTER);
    return HasNumber(*record, index) ? 1 : 0;
}

LONG CVornPhoneBook::VornCheckSpeedDialNumber(PhoneBookStruct* first, const char16_t* name, const char* number,
                                              std::string* foundNumber, WORD* type, WORD* location, WORD* index)
{
    if (!first || !name || !number || !foundNumber || !type || !location || !index)
        return E_INVALIDARG;
    foundNumber->clear();
    *index = 1;
    const std::u16string_view wanted(name);
    const std::string_view given(number);
    for (const PhoneBookStruct* record = first; record; record = record->next.get()) {
        if (IsEntryEmpty(*record))
            continue;
        const bool byName = record->name && !wanted.empty();
        if (byName && !EqualIgnoringCase(*record->name, wanted))
            continue;
        for (int slot = 1; slot <= kPhoneBookNumbers; ++slot) {
            *index = static_cast<WORD>(slot);
            if (!HasNumber(*record, slot))
                continue;
            *foundNumber = *record->numbers[Slot(slot)];
            if ((byName && given.empty()) || EqualIgnoringCase(*foundNumber, given)) {
                *type = record->numberTypes[Slot(slot)];
                *location = record->location;
                return 0;
            }
        }
    }
    return Appended("CVornPhoneBook::VornCheckSpeedDialNumber(Name or Number not found) ;VORN=%0x", VornStatus::NotFound);
}

LONG CVornPhoneBook::VornReSetSpeedDialNumber(PhoneBookStruct** head, SHORT speedKey)
{
    if (!IsSpeedKey(speedKey))
        return Appended("CVornPhoneBook::VornReSetSpeedDialNumber;VORN=%0x", E_INVALIDARG);
    if (!head || !*head)
        return Appended("CVornPhoneBook::VornReSetSpeedDialNumber;VORN=%0x", E_POINTER);
    for (PhoneBookStruct* record = *head; record; record = record->next.get())
        std::ranges::replace(record->speedKeys, speedKey, kNoSpeedKey);
    return 0;
}

LONG CVornPhoneBook::VornCheckDigitOfNumber(const char* number, const char* message)
{
    if (!number || !message)
        return Appended("CVornPhoneBook::VornCheckDigitOfNumber;VORN=%0x", E_POINTER);
    const auto dialled = [](char c) { return (c >= '0' && c <= '9') || std::strchr("#*+wp", c) != nullptr; };
    if (std::all_of(number, number + std::strlen(number), dialled))
        return 0;
    AppendError("CVornPhoneBook::VornCheckDigitOfNumber %s, VORN = %0x", message, E_INVALIDARG);
    return E_INVALIDARG;
}

const char* CVornPhoneBook::GetNumberTypeName(int code) { return NameOf(PhoneBookNumberTypes(), code, "VOICE"); }
const char* CVornPhoneBook::GetEmailTypeName(int code) { return NameOf(PhoneBookEmailTypes(), code, "INTERNET"); }
int CVornPhoneBook::GetNumberTypeCode(std::string_view name) { return CodeOf(PhoneBookNumberTypes(), name); }
int CVornPhoneBook::GetEmailTypeCode(std::string_view name) { return CodeOf(PhoneBookEmailTypes(), name); }

LONG CVornPhoneBook::VornFindCallerGroupString(std::string* text, SHORT group)
{
    if (!text)
        return Set("VornFindCallerGroupString - NULL pointer;VORN=0x%x", E_INVALIDARG);
    const auto groups = PhoneBookCallerGroups();
    const auto row = std::ranges::find(groups, static_cast<int>(group), &PhoneBookTypeName::code);
    if (row == groups.end())
        return Appended("CVornPhoneBook::VornFindCallerGroupString;VORN=%0x", E_INVALIDARG);
    *text = row->name;
    return 0;
}

LONG CVornPhoneBook::VornDeleteAllFromPhone(BYTE memory)
{
    BYTE status = 0;
    const LONG result = MsgPhoneBookDeleteEntry(kDeleteOperation, kAllLocations, memory, 0, &status);
    if (result == 0)
        return 0;
    if (status == kSecurityCodeMissing) {
        AppendError("CVornPhoneBook::ReadPhone Security code required;VORN=%0x", static_cast<LONG>(kSecurityCodeMissing));
        SetErrorCode(VornStatus::SecurityCodeAsked);
        return VornStatus::SecurityCodeAsked;
    }
    return status == kMemoryEmpty ? 0 : result;
}

LONG CVornPhoneBook::SetConnection(IUnknown* connection) { return m_file2.SetIKvtConnection(connection); }
