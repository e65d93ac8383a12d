// The passes over the phone: every entry of a memory read into a new list, a list written
// into a memory inside a reservation, and the speed dials bound and read.
#include <algorithm>
#include <vector>

#include "platform/clock.h"
#include "platform/hresult.h"
#include "vorn/vorn_phonebook/phonebooksubblocks.h"
#include "vorn/vorn_phonebook/vornphonebook.h"

namespace {

constexpr std::size_t kHeadCount = 15;
constexpr BYTE kSpeedDialKind = 0x02;  // byte 4 of a speed dial's location header
constexpr SHORT kBindLength = 31;  // the sub-block claims 16 bytes from 16, of which 15 are sent
constexpr WORD kFirstKey = 2;
constexpr WORD kLastKey = 9;
// Speed-dial reply data offsets.
constexpr std::size_t kBound = 4;  // the location header's type: 1 when the key is bound
constexpr std::size_t kSpeedDialType = 20;
constexpr std::size_t kBoundLocation = 26;
constexpr std::size_t kBoundMemory = 32;
constexpr std::size_t kBoundIndex = 34;

bool IsUnbound(BYTE status)
{
    return status == CMsgPhoneBook::kMemoryEmpty || status == CMsgPhoneBook::kLocationEmpty ||
           status == CMsgPhoneBook::kEntryNotFound;
}

// The position of slot `slot` among the numbers the write pass sent of `record` (they go in
// slot order, the empty slots left out): the phone holds them in that order.
std::optional<std::size_t> SentPosition(const PhoneBookStruct& record, int slot, LONG maxNumbers)
{
    if (slot < 1 || slot > maxNumbers || !record.numbers[static_cast<std::size_t>(slot - 1)])
        return std::nullopt;
    std::size_t position = 0;
    for (int earlier = 1; earlier < slot; ++earlier)
        if (record.numbers[static_cast<std::size_t>(earlier - 1)])
            ++position;
    return position;
}

}  // namespace

void CVornPhoneBook::ReleaseMemory(BYTE memory, WORD code, DWORD pauseMs)
{
    BYTE status = 0;
    try {
        MsgPhoneBookMemoryRelease(memory, code, 0, &status);
    } catch (...) {
        // The release is the last word to the phone; what it answers changes nothing here.
    }
    if (pauseMs)
        platform::PauseUnlessAborted(pauseMs);
}

LONG CVornPhoneBook::WritePhone(PhoneBookStruct* first, BYTE memory)
{
    if (!first)
        return Appended("CVornPhoneBook::WritePhone(No Data to write) ;VORN=%0x", VornStatus::NotFound);
    // Without the phone's answer to either query the entries would go in forms it may not keep.
    constexpr const char* kUnanswered = "CVornPhoneBook::WritePhone - the phone's field list could not be read;VORN=%0x";
    if (const LONG result = VornPhoneBookGetAddressType(&m_capabilities.postalAddressText, &m_capabilities.extendedAddress);
        result != 0)
        return result;
    if (FieldListUnanswered())
        return Appended(kUnanswered, VornStatus::TravFailed);
    if (const LONG result = VornPhoneBookGetNameType(&m_capabilities.separateNames); result != 0)
        return result;
    if (FieldListUnanswered())
        return Appended(kUnanswered, VornStatus::TravFailed);

    BYTE status = 0;
    LONG reservation = MsgPhoneBookMemoryReserve(memory, kReserveEntries, 0, &status);
    if (reservation == 0 && status != 0)
        reservation = Appended("CVornPhoneBook::WritePhone - reservation refused;VORN=%0x", VornStatus::General);
    Clear();
    WORD timeout = 0;
    GetTimeout(&timeout);
    if (reservation == 0) {
        try {
            std::vector<BYTE> payload(kPayloadSize);
            int written = 0;
            for (PhoneBookStruct* record = first; record; record = record->next.get()) {
                if (IsEntryEmpty(*record))
                    continue;
                SHORT length = 0;
                if (const LONG converted = ConvertStructToMsg(payload, record, &length, record->location); converted != 0) {
                    ReleaseMemory(memory, kReserveEntries, 0);
                    if (length == 0)
                        return Appended("CVornPhoneBook::WritePhone - conversion failed;VORN=%0x", VornStatus::NotFound);
                    // The restore stored the entry's files itself: a lookup that fails is the
                    // phone's failure, and the entry would go without its file.
                    AppendError("CVornPhoneBook::WritePhone - the contact files of the entry at location %u cannot be "
                                "found on the phone;VORN=%0x",
                                static_cast<unsigned>(record->location), VornStatus::FileError);
                    return VornStatus::FileError;
                }
                if (payload[kHeadCount] == 0)
                    continue;  // nothing of it that the phone keeps
                SetTimeout(static_cast<WORD>(timeout + kWriteTimeoutExtra));
                const LONG result = MsgPhoneBookWriteEntry(kWriteOperation, payload.data(), 0, length, &status);
                SetTimeout(timeout);
                if (result != 0) {
                    ReleaseMemory(memory, kReserveEntries, kWritePauseMs);
                    return Appended("CVornPhoneBook::WritePhone - write failed;VORN=%0x", VornStatus::TravFailed);
                }
                if (++written % kEntriesBetweenPauses == 0)
                    platform::PauseUnlessAborted(kWritePauseMs);
            }
        } catch (...) {
            SetTimeout(timeout);
            ReleaseMemory(memory, kReserveEntries, 0);
            throw;
        }
    }
    ReleaseMemory(memory, kReserveEntries, kWritePauseMs);
    return reservation;
}

LONG CVornPhoneBook::VornWritePhone()
{
    const LONG result = WritePhone(FirstEntry(), kContactsMemory);
    if (result != 0)
        AppendError("VornWritePhone - VORN error;VORN=0x%x", result);
    return result;
}

LONG CVornPhoneBook::ReadPhoneFast(PhoneBookStruct** first, LONG locations, BYTE memory, LONG* locationCount)
{
    if (!first || !locationCount)
        return Set("CVornPhoneBook::ReadPhoneFast (NULL pointer);VORN=%0x", E_INVALIDARG);
    VornFreePhoneBookStruct(-1, first);
    Clear();
    if (const LONG result = VornAllocateMemory(first, locations, memory); result != 0)
        return result;

    std::vector<BYTE> reply(TRAV_DATA_MAX_LEN);
    PhoneBookStruct* record = *first;
    WORD last = 0;
    m_entriesWalked = 0;
    for (;;) {
        BYTE status = 0;
        WORD found = last;
        if (MsgPhoneBookReadEntryNext(kReadOperation, 0xFF, memory, reply, &found, 0, &status) != 0) {
            if (status == kMemoryEmpty || status == kLocationEmpty) {
                Clear();
                break;
            }
            if (status == kSecurityCodeMissing) {
                AppendError("CVornPhoneBook::ReadPhone Security code required;VORN=%0x", static_cast<LONG>(kSecurityCodeMissing));
                SetErrorCode(VornStatus::SecurityCodeAsked);
                return VornStatus::SecurityCodeAsked;
            }
            return Appended("CVornPhoneBook::ReadPhone;VORN=%0x", VornStatus::TravFailed);
        }
        // The phone comes round to its first entry after the last. An entry beyond the count
        // the phone gave (a count of more than 5,000 reads in the other byte order) is read
        // all the same: the walk ends only where the phone says it does.
        if (found <= last)
            break;
        while (record->location < found) {
            if (!record->next)
                record->next = std::make_unique<PhoneBookStruct>(static_cast<WORD>(record->location + 1), memory);
            record = record->next.get();
        }
        if (status == 0) {
            std::array<WORD, kPhoneBookNumbers> indexes{};
            if (const LONG converted = ConvertMsgToStruct(reply, record, found, &indexes); converted != 0) {
                if (found == locations) {
                    *locationCount = locations;
                    return converted;
                }
                return Appended("CVornPhoneBook::VornReadPhone (Empty Phone);VORN=%0x", E_INVALIDARG);
            }
            record->memory = memory;
            ++m_entriesWalked;
        }
        last = found;
    }
    *locationCount = std::max<LONG>(locations, last);
    return 0;
}

LONG CVornPhoneBook::VornReadPhone(IPhoneFileSystem* fileSystem)
{
    m_fileSystem = fileSystem;
    Clear();
    PhoneBookStruct* list = nullptr;
    LONG count = 0;
    const LONG result = ReadPhoneFast(&list, static_cast<LONG>(m_capabilities.maxEntries), kContactsMemory, &count);
    if (result != 0) {
        VornFreePhoneBookStruct(-1, &list);
        ReplaceEntries(nullptr, 0);
        return result;
    }
    ReplaceEntries(list, count);
    return CheckWalkWhole();
}

LONG CVornPhoneBook::CheckWalkWhole()
{
    WORD inUse = 0;
    BYTE server = 0;
    if (MsgPhoneBookMemoryStatus(kContactsMemory, &inUse, &server) != 0) {
        Clear();  // a phone that does not count its entries is taken at its walk's word
        return 0;
    }
    if (m_entriesWalked >= inUse)
        return 0;
    return Set(FormatPiece("CVornPhoneBook::VornReadPhone; %u of the %u contacts the phone holds were read;VORN=%%0x",
                           static_cast<unsigned>(m_entriesWalked), static_cast<unsigned>(inUse))
                   .c_str(),
               VornStatus::NoValidAnswer);
}

LONG CVornPhoneBook::VornSetSpeedDialNumber(const char16_t* name, const char* number, WORD speedKey)
{
    if (!name || !number)
        return Set("CVornPhoneBook::VornSetSpeedDialNumber;VORN=%0x", E_POINTER);
    if (!FirstEntry())
        return Appended("CVornPhoneBook::VornSetSpeedDialNumber(Data must set first) ;VORN=%0x", VornStatus::NotFound);
    if (speedKey < kFirstKey || speedKey > kLastKey)
        return Appended("CVornPhoneBook::VornSetSpeedDialNumber(2 to 9 is valid number);VORN=%0x", E_INVALIDARG);
    std::string found;
    WORD type = 0, location = 0, slot = 0;
    if (const LONG result = VornCheckSpeedDialNumber(FirstEntry(), name, number, &found, &type, &location, &slot);
        result != 0)
        return result;
    const PhoneBookStruct* record = FindEntry(FirstEntry(), location);
    if (found.empty() || !record)
        return Appended("CVornPhoneBook::VornSetSpeedDialNumber(In Valid Data found) ;VORN=%0x", VornStatus::NotFound);
    return BindSpeedKey(*record, slot, speedKey);
}

LONG CVornPhoneBook::BindSpeedKey(const PhoneBookStruct& record, int slot, WORD speedKey)
{
    constexpr const char* kInvalid = "CVornPhoneBook::VornSetSpeedDialNumber(In Valid Data found) ;VORN=%0x";
    const auto position = SentPosition(record, slot, m_capabilities.maxNumbers);
    if (!position || record.location == 0)
        return Appended(kInvalid, VornStatus::NotFound);

    // The entry as the phone holds it gives the index of the number's sub-block.
    std::vector<BYTE> reply(TRAV_DATA_MAX_LEN);
    BYTE status = 0;
    if (MsgPhoneBookReadEntry(kReadOperation, 0xFF, kContactsMemory, reply, record.location, 0, &status) != 0)
        return Appended("CVornPhoneBook::VornReadPhone;VORN=%0x", VornStatus::TravFailed);
    std::array<WORD, kPhoneBookNumbers> indexes;
    indexes.fill(kNoPhoneBookValue);
    if (status == 0) {
        PhoneBookStruct scratch(record.location, kContactsMemory);
        if (const LONG converted = ConvertMsgToStruct(reply, &scratch, record.location, &indexes); converted != 0)
            return converted;
        // The phone must hold the number the key is for.
        if (scratch.numbers[*position] != record.numbers[static_cast<std::size_t>(slot - 1)])
            indexes.fill(kNoPhoneBookValue);
    }
    if (indexes[*position] == kNoPhoneBookValue)
        return Appended(kInvalid, VornStatus::NotFound);

    std::array<BYTE, kBindLength> payload{};
    CTravWriter(payload)
        .U8(0x01).U8(0x00).U8(0x00).U8(0x10).U8(kSpeedDialKind).U8(kSpeedDialMemory).U16(speedKey).Zeros(7).U8(1)
        .U8(PhoneBookField::SpeedDial).U8(0).U16(0x10).U8(0).U8(0x02).U16(record.location).Zeros(4).U8(kContactsMemory)
        .U8(PhoneBookField::Number).U8(indexes[*position] & 0xFF);
    if (MsgPhoneBookWriteEntry(kWriteOperation, payload.data(), 0, kBindLength, &status) != 0)
        return Appended("CVornPhoneBook::VornSetSpeedDialNumber;VORN=%0x", VornStatus::TravFailed);
    return 0;
}

LONG CVornPhoneBook::VornWriteAllSpeedNumbersToPhone()
{
    platform::PauseUnlessAborted(kSpeedDialPauseMs);
    BYTE status = 0;
    LONG reservation = MsgPhoneBookMemoryReserve(kAllMemories, kReserveSpeedDials, 0, &status);
    if (reservation == 0 && status != 0)
        reservation = Appended("CVornPhoneBook::VornWriteAllSpeedNumbersToPhone - reservation refused;VORN=%0x",
                               VornStatus::General);
    Clear();
    LONG result = reservation;
    if (reservation == 0) {
        try {
            for (const PhoneBookStruct* record = FirstEntry(); record && result == 0; record = record->next.get())
                for (int slot = 1; slot <= kPhoneBookNumbers && result == 0; ++slot) {
                    const SHORT key = record->speedKeys[static_cast<std::size_t>(slot - 1)];
                    // A number the write pass did not send has no speed dial to bind.
                    if (record->numbers[static_cast<std::size_t>(slot - 1)] && key >= kFirstKey && key <= kLastKey &&
                        slot <= m_capabilities.maxNumbers && !IsEntryEmpty(*record))
                        result = BindSpeedKey(*record, slot, static_cast<WORD>(key));
                }
        } catch (...) {
            ReleaseMemory(kAllMemories, kReserveSpeedDials, 0);
            throw;
        }
    }
    ReleaseMemory(kAllMemories, kReserveSpeedDials, kSpeedDialPauseMs);
    return result;
}

LONG CVornPhoneBook::VornReadAllSpeedNumberFromPhone()
{
    std::vector<BYTE> reply(TRAV_DATA_MAX_LEN);
    for (WORD key = kFirstKey; key <= kLastKey; ++key) {
        BYTE status = 0;
        if (const LONG result = MsgPhoneBookReadSpeedDial(kReadOperation, reply, key, 0, &status); result != 0) {
            if (!IsUnbound(status))
                return result;
            Clear();
            continue;
        }
        if (reply[kBound] != kLocationHeader)
            continue;
        if (reply[kSpeedDialType] != PhoneBookField::SpeedDial)
            return Appended("CVornPhoneBook::VornReadAllSpeedNumberFromPhone (Invalid Data read from phone);VORN=%0x",
                            VornStatus::NotFound);
        // Only the contacts' numbers get their keys here; the SIM's are the SIM speed dials'.
        if (reply[kBoundMemory] != kContactsMemory)
            continue;
        const WORD location = static_cast<WORD>(reply[kBoundLocation] << 8 | reply[kBoundLocation + 1]);
        const BYTE boundIndex = reply[kBoundIndex];
        if (const LONG result = MsgPhoneBookReadSpeedDialSecondMsg(kReadOperation, reply, kContactsMemory, location);
            result != 0) {
            // A key whose entry is gone names no number.
            if (IsUnbound(reply[0]) || reply[0] == kInvalidLocation) {
                Clear();
                continue;
            }
            return result;
        }
        PhoneBookStruct scratch(1, kSpeedDialMemory);
        std::array<WORD, kPhoneBookNumbers> indexes;
        indexes.fill(0xFF);
        if (const LONG result = ConvertMsgToStruct(reply, &scratch, 1, &indexes); result != 0)
            return result;
        int slot = 1;
        for (int i = 0; i < kPhoneBookNumbers; ++i)
            if (indexes[static_cast<std::size_t>(i)] == boundIndex)
                slot = i + 1;
        std::optional<std::string> number;
        WORD type = 0, oldKey = 0;
        // A key of an entry or number the list does not hold marks nothing.
        if (VornGetNumberAndType(location, slot, number, &type, &oldKey) != 0 || !number)
            continue;
        if (const LONG result = SetNumberAndType(location, slot, number->c_str(), &type, static_cast<SHORT>(key));
            result != 0)
            return result;
    }
    return 0;
}
