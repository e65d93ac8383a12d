#include "vorn/vorn_calltest/vornemergencynumbers.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/bstr.h"
#include "platform/codepage.h"
#include "platform/hresult.h"

namespace {

constexpr LONG kMaxStoredEntries = 255;
constexpr BYTE kQuiroDone = 1;
constexpr std::size_t kSlotCharacters = CVornEmergencynumbers::kSlot;

std::string Key(const char* prefix, LONG index) { return prefix + std::to_string(index); }

// The number as the characters of one slot: 1 to 6, each one byte and not 0.
bool FitsSlot(const CEmergencyNumberEntry& entry)
{
    const std::u16string characters = entry.Characters();
    return !characters.empty() && characters.size() <= kSlotCharacters && characters.size() + 1 == entry.GetNumberLength() &&
           std::all_of(characters.begin(), characters.end(), [](char16_t c) { return c <= 0xFF; });
}

// The text of the node `child` below `node`; false when it has none.
bool ChildText(IXMLDOMNode* node, const char16_t* child, std::string& text, HRESULT& hr)
{
    CComPtr<IXMLDOMNode> found;
    hr = node->selectSingleNode(CComBSTR(child), &found);
    if (FAILED(hr) || !found)
        return false;
    CComBSTR value;
    hr = found->get_text(&value);
    if (FAILED(hr))
        return false;
    text = platform::to_narrow(value.view());  // the thread's code page
    return true;
}

}  // namespace

void WriteEmergencySettingsToStream(const std::vector<CEmergencyNumberEntry>& entries, LONG count, bool networkCodes,
                                    CINIStream& stream)
{
    stream.SetIntValue(kEmergencySection, "Count", count);
    for (LONG i = 0; i < count; ++i) {
        const CEmergencyNumberEntry& entry = entries[static_cast<std::size_t>(i)];
        if (networkCodes) {
            char code[4] = {};
            entry.GetMccText(code, sizeof code);
            stream.SetValue(kEmergencySection, CStringA(Key("MCC_", i)), CStringA(code));
            entry.GetMncText(code, sizeof code);
            stream.SetValue(kEmergencySection, CStringA(Key("MNC_", i)), CStringA(code));
        }
        stream.SetIntValue(kEmergencySection, CStringA(Key("Length_", i)), static_cast<int>(entry.GetNumberLength() & 0xFF));
        std::string hex(4 * entry.GetNumberLength() + 1, '\0');
        entry.GetNumberAsHex(hex.data(), hex.size());
        stream.SetValue(kEmergencySection, CStringA(Key("Number_", i)), CStringA(hex.c_str()));
    }
}

LONG ReadEmergencySettingsFromStream(CINIStream& stream, bool networkCodes, const char* operation,
                                     std::vector<CEmergencyNumberEntry>& entries, CErrBase& errors)
{
    const int count = stream.GetIntValue(kEmergencySection, "Count", 0);
    if (count < 0 || count > kMaxStoredEntries)
        return errors.Refuse(VornStatus::NotFound, "%s, Count %d is outside 0 to 255;VORN=0x%x", operation, count,
                             VornStatus::NotFound);
    entries.assign(static_cast<std::size_t>(count), CEmergencyNumberEntry());
    for (int i = 0; i < count; ++i) {
        CEmergencyNumberEntry& entry = entries[static_cast<std::size_t>(i)];
        CStringA number;
        stream.GetValue(kEmergencySection, CStringA(Key("Number_", i)), &number);
        if (!entry.SetNumberFromHex(number.GetString()))
            return errors.Refuse(VornStatus::NotFound, "%s, Number_%d is no number of at most 254 hexadecimal groups;VORN=0x%x",
                                 operation, i, VornStatus::NotFound);
        if (networkCodes) {
            CStringA mcc, mnc;
            stream.GetValue(kEmergencySection, CStringA(Key("MCC_", i)), &mcc);
            stream.GetValue(kEmergencySection, CStringA(Key("MNC_", i)), &mnc);
            if (!IsBcdDigitsText(mcc.view()) || !IsBcdDigitsText(mnc.view()))
                return errors.Refuse(VornStatus::NotFound, "%s, MCC_%d \"%s\" or MNC_%d \"%s\" is no code of at most 3 hexadecimal digits;VORN=0x%x",
                                     operation, i, mcc.GetString(), i, mnc.GetString(), VornStatus::NotFound);
            entry.SetMccFromText(mcc.GetString());
            entry.SetMncFromText(mnc.GetString());
        }
    }
    return 0;
}

// ---- Forms 1.0 and 2.0 -----------------------------------------------------------------

LONG CVornEmergencynumbers::JudgeWrite(const char* operation, LONG result)
{
    if (result == 0)
        return 0;
    if (result == TravStatus::NotAuthenticated) {
        SetErrorCode(result);
        return result;
    }
    AppendError("%s status=%i;VORN=0x%x", operation, result, VornStatus::General);
    SetErrorCode(VornStatus::General);
    return VornStatus::General;
}

LONG CVornEmergencynumbers::ReadSettingsFromPhonePMM(LONG& count)
{
    constexpr char kName[] = "ReadSettingsFromPhonePMM";
    count = 0;
    DWORD size = 0;
    BYTE status = 0;
    if (const LONG result = RecordSizeQuery(kGroup, kRecord, &size, &status); result < 0) {
        AppendError("%s;VORN=0x%x", kName, result);
        return result;
    }
    // A refusal is no empty list.
    if (status != 0) {
        AppendError("%s;PMM=0x%x|VORN=0x%x", kName, status, VornStatus::General);
        return VornStatus::General;
    }
    for (DWORD offset = 0; offset < size; offset += kSlot) {
        const DWORD length = std::min(kSlot, size - offset);  // a record may end in a part of a slot
        BYTE slot[kSlot] = {};
        if (const LONG result = RecordRead(kGroup, kRecord, offset, length, slot, &status); result < 0) {
            AppendError("%s;VORN=0x%x", kName, result);
            return result;
        }
        if (status != 0) {
            AppendError("%s;PMM=0x%x|VORN=0x%x", kName, status, VornStatus::General);
            return VornStatus::General;
        }
        if (slot[0] == 0)
            return 0;
        if (static_cast<std::size_t>(count) == m_entries.size()) {
            AppendError("%s, more than %u numbers;VORN=0x%x", kName, static_cast<DWORD>(m_entries.size()), VornStatus::NotFound);
            return VornStatus::NotFound;
        }
        BYTE characters[2 * kSlot] = {};
        DWORD used = 0;
        for (; used < length && slot[used] != 0; ++used)
            characters[2 * used + 1] = slot[used];
        CEmergencyNumberEntry& entry = m_entries[static_cast<std::size_t>(count++)];
        entry = CEmergencyNumberEntry();
        entry.SetNumberBytes(characters, 2 * used);
    }
    return 0;
}

LONG CVornEmergencynumbers::WriteSettingsToPhonePMM(const std::vector<CEmergencyNumberEntry>& entries)
{
    constexpr char kName[] = "WriteSettingsToPhonePMM";
    if (entries.empty())
        return 0;
    for (std::size_t k = 0; k < entries.size(); ++k)
        if (!FitsSlot(entries[k])) {
            AppendError("%s, Number_%u is no number of 1 to 6 one-byte characters;VORN=0x%x", kName, static_cast<DWORD>(k),
                        VornStatus::NotFound);
            return VornStatus::NotFound;
        }
    DWORD reserved = 0;
    BYTE status = 0;
    if (const LONG result = MsgPmGrpReservationQuery(kGroup, &reserved, &status); result < 0) {
        AppendError("%s;VORN=0x%x", kName, result);
        return result;
    }
    if (status != 0) {
        AppendError("%s;PMM=0x%x|VORN=0x%x", kName, status, VornStatus::General);
        return VornStatus::General;
    }
    if (entries.size() > reserved / kSlot || reserved > kMaxWriteLength) {
        AppendError("%s;VORN=0x%x", kName, VornStatus::NotFound);
        return VornStatus::NotFound;
    }
    std::vector<BYTE> record(reserved, 0);  // the slots after the last number stay empty
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const std::u16string characters = entries[k].Characters();
        std::transform(characters.begin(), characters.end(), record.begin() + static_cast<std::ptrdiff_t>(kSlot * k),
                       [](char16_t c) { return static_cast<BYTE>(c); });
    }
    if (const LONG result = RecordWrite(kGroup, kRecord, reserved, record.data(), &status); result < 0) {
        AppendError("%s;VORN=0x%x", kName, result);
        return result;
    }
    if (status != 0) {
        AppendError("%s;VORN=0x%x", kName, VornStatus::General);
        return VornStatus::General;
    }
    return 0;
}

LONG CVornEmergencynumbers::EmergencyCallNumberRead(CINIStream* stream)
{
    if (!stream)
        return E_POINTER;
    Clear();
    LONG count = 0;
    if (const LONG result = ReadSettingsFromPhonePMM(count); result != 0) {
        AppendError("%s;VORN=0x%x", "EmergencyCallNumberRead", result);
        SetErrorCode(result);
        return result;
    }
    WriteEmergencySettingsToStream(m_entries, count, false, *stream);
    return 0;
}

LONG CVornEmergencynumbers::EmergencyCallNumberWrite(CINIStream* stream)
{
    if (!stream)
        return E_INVALIDARG;
    Clear();
    std::vector<CEmergencyNumberEntry> entries;
    if (const LONG result = ReadEmergencySettingsFromStream(*stream, false, "EmergencyCallNumberWrite", entries, *this); result < 0)
        return result;
    return JudgeWrite("EmergencyCallNumberWrite", WriteSettingsToPhonePMM(entries));
}

LONG CVornEmergencynumbers::ReadSettingsFromPhone_ModemISA(LONG& count)
{
    std::fill(m_entries.begin(), m_entries.end(), CEmergencyNumberEntry());
    count = 0;
    if (const LONG result = MsgEmergencyCallNumberRead(m_entries.data(), static_cast<LONG>(m_entries.size()), &count); result < 0) {
        AppendError("%s;VORN=0x%x", "ReadSettingsFromPhone_ModemISA", result);
        return result;
    }
    return 0;
}

LONG CVornEmergencynumbers::WriteSettingsToPhone_ModemISA(const std::vector<CEmergencyNumberEntry>& entries)
{
    DWORD cause = 0;
    const LONG result = MsgEmergencyCallNumberWrite_ModemISA(entries.data(), static_cast<LONG>(entries.size()), &cause);
    if (result < 0 || cause != 0) {
        const LONG status = result < 0 ? result : static_cast<LONG>(cause);
        AppendError("%s;VORN=0x%x", "WriteSettingsToPhone_ModemISA", status);
        return status;
    }
    return 0;
}

LONG CVornEmergencynumbers::EmergencyCallNumberRead_ModemISA(std::vector<CEmergencyNumberEntry>& list)
{
    Clear();
    LONG count = 0;
    if (const LONG result = ReadSettingsFromPhone_ModemISA(count); result != 0) {
        AppendError("%s;VORN=0x%x", "EmergencyCallNumberRead", result);
        SetErrorCode(result);
        return result;
    }
    list.insert(list.end(), m_entries.begin(), m_entries.begin() + count);
    return 0;
}

LONG CVornEmergencynumbers::EntriesOfDocument(IXMLDOMDocument2* document, std::vector<CEmergencyNumberEntry>& entries)
{
    constexpr char kName[] = "EmergencyCallNumberWrite_ModemISA";
    const auto failed = [&](HRESULT hr) {
        AppendError("%s;VORN=0x%x", kName, hr);
        SetErrorCode(hr);
        return hr;
    };
    CComPtr<IXMLDOMNodeList> nodes;
    HRESULT hr = document->selectNodes(CComBSTR(u"SettingsData/EmergencyNumbers/EmergencyNumber"), &nodes);
    if (FAILED(hr) || !nodes)
        return failed(FAILED(hr) ? hr : E_POINTER);
    LONG count = 0;
    if (hr = nodes->get_length(&count); FAILED(hr))
        return failed(hr);
    if (count > kMaxStoredEntries)
        return Refuse(VornStatus::NotFound, "%s, %d numbers, more than 255;VORN=0x%x", kName, count, VornStatus::NotFound);
    entries.assign(static_cast<std::size_t>(count), CEmergencyNumberEntry());
    for (LONG i = 0; i < count; ++i) {
        CComPtr<IXMLDOMNode> node;
        if (hr = nodes->get_item(i, &node); FAILED(hr) || !node)
            return failed(FAILED(hr) ? hr : E_POINTER);
        std::string number, category;
        if (!ChildText(node, u"Number", number, hr)) {
            if (FAILED(hr))
                return failed(hr);
            return Refuse(VornStatus::NotFound, "%s, EmergencyNumber %d has no Number;VORN=0x%x", kName, i, VornStatus::NotFound);
        }
        if (!ChildText(node, u"Category", category, hr) && FAILED(hr))
            return failed(hr);
        CEmergencyNumberEntry& entry = entries[static_cast<std::size_t>(i)];
        if (!entry.SetNumberFromText(number.c_str()))
            return Refuse(VornStatus::NotFound, "%s, the Number of EmergencyNumber %d is too long;VORN=0x%x", kName, i,
                          VornStatus::NotFound);
        // A missing category is 0; a present one must be one, not what a damaged text reads as.
        const std::optional<BYTE> value = category.empty() ? std::optional<BYTE>(0) : CategoryFromText(category);
        if (!value)
            return Refuse(VornStatus::NotFound, "%s, the Category \"%s\" of EmergencyNumber %d is no number of 0 to 255;VORN=0x%x",
                          kName, category.c_str(), i, VornStatus::NotFound);
        entry.SetCategory(*value);
    }
    return 0;
}

LONG CVornEmergencynumbers::EmergencyCallNumberWrite_ModemISA(IXMLDOMDocument2* document)
{
    if (!document)
        return E_INVALIDARG;
    Clear();
    std::vector<CEmergencyNumberEntry> entries;
    if (const LONG result = EntriesOfDocument(document, entries); result != 0)
        return result;
    if (entries.empty())
        return 0;
    return JudgeWrite("EmergencyCallNumberWrite_ModemISA", WriteSettingsToPhone_ModemISA(entries));
}

// ---- Form 0.0 --------------------------------------------------------------------------

LONG CVornQuiroCallTest::ReadSettingsFromPhone(LONG& count)
{
    std::fill(m_entries.begin(), m_entries.end(), CEmergencyNumberEntry());
    count = 0;
    const LONG result = MsgEmergencyCallNumberRead(m_entries.data(), static_cast<LONG>(m_entries.size()), &count);
    if (result == TravStatus::NotAuthenticated || result == 0)
        return result;
    AppendError("%s;VORN=0x%lx", "ReadSettingsFromPhone", VornStatus::TravFailed);
    return VornStatus::TravFailed;
}

LONG CVornQuiroCallTest::EmergencyCallNumberRead(CINIStream* stream)
{
    if (!stream)
        return E_POINTER;
    Clear();
    LONG count = 0;
    if (const LONG result = ReadSettingsFromPhone(count); result != 0) {
        AppendError("%s;VORN=0x%lx", "EmergencyCallNumberRead", result);
        SetErrorCode(result);
        return result;
    }
    WriteEmergencySettingsToStream(m_entries, count, true, *stream);
    return 0;
}

LONG CVornQuiroCallTest::EmergencyCallNumberWrite(CINIStream* stream)
{
    if (!stream)
        return E_POINTER;
    Clear();
    std::vector<CEmergencyNumberEntry> entries;
    if (const LONG result = ReadEmergencySettingsFromStream(*stream, true, "EmergencyCallNumberWrite", entries, *this); result < 0)
        return result;
    if (entries.empty())
        return 0;
    DWORD status = 0;
    const LONG result = MsgEmergencyCallNumberWrite(entries.data(), static_cast<LONG>(entries.size()), &status);
    if (result == TravStatus::NotAuthenticated)
        return result;
    if (result < 0) {
        AppendError("%s;VORN=0x%lx", "EmergencyCallNumberWrite", VornStatus::TravFailed);
        return VornStatus::TravFailed;
    }
    if (status != kQuiroDone) {
        SetErrorCode(VornStatus::General);
        SetError("%s;SRV_%ld=0x%lx|VORN=0x%lx", "EmergencyCallNumberWrite", static_cast<LONG>(kResource), status,
                 VornStatus::General);
        return VornStatus::General;
    }
    return 0;
}
