// The entry record of the phonebook service: one contact at one location of a phonebook
// memory, with its texts, numbers, speed keys, text items, addresses, media and references,
// and the records it is built from. A list of entries is a chain of records through `next`,
// one per location from 1 on; the list owns its records (a record owns the ones after it and
// releases them without recursion, so a list of any length goes at once).
//
// Texts are absent (null) or present, an empty text being present. Wide texts are UTF-16 in
// host order; numbers are narrow texts in the ANSI code page.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

using PhoneBookText = std::optional<std::u16string>;
using PhoneBookNumber = std::optional<std::string>;

constexpr int kPhoneBookNumbers = 5;     // number slots of an entry
constexpr int kPhoneBookFavourites = 14;  // one flag per number type 1 to 14
constexpr int kPhoneBookVoiceDials = 5;
constexpr WORD kNoPhoneBookValue = 0xFFFF;  // an unset type, key, index or preferred number
constexpr SHORT kNoSpeedKey = -1;
constexpr SHORT kUnknownCallerGroup = -1;

// A tone reference of an entry (sub-block 0x0C).
struct RingToneReference {
    RingToneReference(BYTE kind, WORD value) : kind(kind), value(value) {}
    BYTE kind;
    WORD value;
};

// A growable array of owned objects: the block grows by kGrowStep at a time, and the count
// stays within its 16 bits.
template <class T>
class CGrowPtrArray {
public:
    static constexpr SHORT kGrowStep = 10;
    static constexpr SHORT kMaxCount = 0x7FFF;

    // Takes `element` over; false (and `element` released) when the count is at its bound.
    bool Add(std::unique_ptr<T> element)
    {
        if (GetCount() >= kMaxCount)
            return false;
        if (m_elements.size() == m_elements.capacity())
            m_elements.reserve(m_elements.capacity() + kGrowStep);
        m_elements.push_back(std::move(element));
        return true;
    }
    // Null for an index outside 0 to count - 1.
    T* GetAt(int index) const
    {
        return index >= 0 && index < GetCount() ? m_elements[static_cast<std::size_t>(index)].get() : nullptr;
    }
    SHORT GetCount() const { return static_cast<SHORT>(m_elements.size()); }
    SHORT GetCapacity() const { return static_cast<SHORT>(m_elements.capacity()); }
    void Clear() { std::vector<std::unique_ptr<T>>().swap(m_elements); }

private:
    std::vector<std::unique_ptr<T>> m_elements;
};

// A structured postal address: a head sub-block (0x4A) and its subfields.
struct ExtendedAddressStruct {
    // The subfields in their sub-block order, types 0x4B to 0x50.
    enum Field { kExtended, kStreet, kLocality, kRegion, kPostcode, kCountry, kFields };
    static constexpr BYTE kFirstFieldType = 0x4B;

    ExtendedAddressStruct(BYTE subfieldCount, BYTE kind) : subfieldCount(subfieldCount), kind(kind) {}
    ~ExtendedAddressStruct();
    ExtendedAddressStruct(const ExtendedAddressStruct&) = delete;
    ExtendedAddressStruct& operator=(const ExtendedAddressStruct&) = delete;

    BYTE subfieldCount;
    BYTE kind;
    std::array<PhoneBookText, kFields> fields;
    std::unique_ptr<ExtendedAddressStruct> next;
};

// A file of the contact on the phone: its path, the id the phonebook knows it by, its
// category and the CRC of the file.
struct ContactFile {
    PhoneBookText path;
    DWORD fileId = 0;
    DWORD category = 0;
    DWORD checksum = 0;
};

struct ContactRingTone : ContactFile {
    static constexpr BYTE kCallTone = 1;
    BYTE kind = kCallTone;  // for calls or for messages
};

// The contact's membership of an SMS distribution list (sub-block 0x2E); the data carries
// its own length, at most 255 bytes.
struct DistributionListReference {
    BYTE referenceId = 0xFF;
    std::optional<std::vector<BYTE>> data;
};

struct VoiceDial {
    WORD id = kNoPhoneBookValue;
    WORD numberSubBlockId = kNoPhoneBookValue;
};

struct TextItem {
    std::u16string text;
    DWORD type = 0;
    DWORD subType = 0;
};

// Text-item types.
namespace PhoneBookTextType {
constexpr DWORD Email = 0x08;
constexpr DWORD PostalAddress = 0x09;
constexpr DWORD Note = 0x0A;
constexpr DWORD Url = 0x2C;
constexpr DWORD WvId = 0x38;
constexpr DWORD Sip = 0x3F;
}  // namespace PhoneBookTextType

struct PhoneBookStruct {
    PhoneBookStruct(WORD location, BYTE memory) : location(location), memory(memory) {}
    ~PhoneBookStruct();
    PhoneBookStruct(const PhoneBookStruct&) = delete;
    PhoneBookStruct& operator=(const PhoneBookStruct&) = delete;
    // Takes every field of `other`, the records after it included.
    PhoneBookStruct& operator=(PhoneBookStruct&& other) = default;

    PhoneBookText name;                    // 0x07
    PhoneBookText firstName;               // 0x46
    PhoneBookText lastName;                // 0x47
    PhoneBookText title;                   // 0x54
    PhoneBookText company;                 // 0x55
    PhoneBookText nickname;                // 0x56
    PhoneBookText sipAddress;              // 0x53
    PhoneBookText namePronunciation;       // 0x3E
    PhoneBookText firstNamePronunciation;  // 0x48
    PhoneBookText lastNamePronunciation;   // 0x49
    PhoneBookText formattedName;           // 0x52
    std::array<PhoneBookNumber, kPhoneBookNumbers> numbers;  // 0x0B
    std::array<WORD, kPhoneBookNumbers> numberTypes = Unset<WORD, kPhoneBookNumbers>();
    std::array<SHORT, kPhoneBookNumbers> speedKeys = Unset<SHORT, kPhoneBookNumbers>();  // 2 to 9
    WORD preferredNumber = kNoPhoneBookValue;  // 1 to 5
    SHORT callerGroup = kUnknownCallerGroup;   // 0x1E: 0 none, 1 to 5 a group
    WORD location;                             // from 1
    SHORT birthdayDay = 0;                     // 0x57
    SHORT birthdayMonth = 0;
    SHORT birthdayYear = 0;
    BYTE memory;                         // 5 for the phone's contacts
    std::vector<TextItem> textItems;     // 0x08, 0x09, 0x0A, 0x2C, 0x38, 0x3F
    LONG textItemCapacity = 0;           // set when the first item comes
    std::unique_ptr<PhoneBookStruct> next;
    // The index under which the phone reported each number; the voice dials refer to it.
    std::array<WORD, kPhoneBookNumbers> numberSubBlockIds = Unset<WORD, kPhoneBookNumbers>();
    std::array<BYTE, kPhoneBookFavourites> favourites{};  // 0x65: flag k, the number of type k
    std::array<VoiceDial, kPhoneBookVoiceDials> voiceDials{};  // 0x2F
    SHORT extendedAddressCount = 0;
    std::unique_ptr<ExtendedAddressStruct> extendedAddresses;  // 0x4A with 0x4B-0x50
    std::unique_ptr<CGrowPtrArray<RingToneReference>> ringToneReferences =
        std::make_unique<CGrowPtrArray<RingToneReference>>();  // 0x0C
    ContactFile photograph;  // 0x33
    ContactFile video;       // 0x45
    DistributionListReference distributionList;  // 0x2E
    ContactRingTone ringTone;                    // 0x37

private:
    template <class T, std::size_t N>
    static std::array<T, N> Unset()
    {
        std::array<T, N> values;
        values.fill(static_cast<T>(kNoPhoneBookValue));
        return values;
    }
};

// Whether the record holds nothing that makes a contact: no name of any form, title,
// company, nickname or SIP address, no birthday, an unknown caller group, no number, no
// preferred number and no text item. Empty records mark free locations.
bool IsEntryEmpty(const PhoneBookStruct& record);
bool HasFavourites(const PhoneBookStruct& record);
// Whether number slot `index` (1 to 5) holds a number that is not empty.
bool HasNumber(const PhoneBookStruct& record, int index);

// The record at `location` in the list from `first`; null when there is none.
PhoneBookStruct* FindEntry(PhoneBookStruct* first, WORD location);
PhoneBookStruct* LastEntry(PhoneBookStruct* first);

// The type tables: (code, name) in table order.
struct PhoneBookTypeName {
    int code;
    const char* name;
};
// "VOICE" 1 ... "CELL2" 13.
std::span<const PhoneBookTypeName> PhoneBookNumberTypes();
// "INTERNET" 1, "INTERNET2" 2.
std::span<const PhoneBookTypeName> PhoneBookEmailTypes();
// -1 "Unknown", 0 "No group", 1 "Family" ... 5 "Other".
std::span<const PhoneBookTypeName> PhoneBookCallerGroups();

// The group that `text` begins with, ignoring case: 1 "Family" ... 5 "Other", then 0 "No
// group", tested in that order; -1 for any other text. Always 0.
LONG CallerGroupFromString(const char* text, SHORT* group);
// The value of the hexadecimal digits of `text`, most significant first, up to the first
// other character.
DWORD HexTextToNumber(const char* text);
