// The emergency-number services: the phone's emergency numbers moved between the phone and
// the three stored forms of the emergency-numbers item.
//
// Form 0.0, the Quiro call server (CVornQuiroCallTest), and form 1.0, permanent-memory group
// 88 record 0 (CVornEmergencynumbers), are INI text in the item stream:
//
//     [EmergencyNumbers]
//     Count = 2
//     MCC_0 = 244            form 0.0 only: the digits, FFF when unset
//     MNC_0 = 91             form 0.0 only
//     Length_0 = 3           the number's characters (a terminator would count); not read back
//     Number_0 = 003100310032   "%04X" per character
//     ...
//
// Form 2.0, the modem call server (CVornEmergencynumbers), is an XML document:
//
//     <SettingsData><EmergencyNumbers Version="2.0">
//       <EmergencyNumber><Number>112</Number><Category>1</Category></EmergencyNumber> ...
//
// The permanent-memory record is a run of 6-byte slots, one number each as 8-bit characters
// padded with zeros; a slot whose first byte is 0 ends the list, and a write fills the
// group's whole reservation. A stored list is checked whole before anything is written: a
// Count outside 0 to 255, a missing or malformed number, or one that its form cannot hold
// (form 1.0: 1 to 6 characters of one byte each) is refused, and the phone keeps its numbers.
#pragma once

#include <vector>

#include "document/inistream.h"
#include "platform/msxml.h"
#include "trav/msgcalltest.h"
#include "trav/msgpm.h"
#include "vorn/uisettingsbase.h"

inline constexpr char kEmergencySection[] = "EmergencyNumbers";

class CVornCallTest : public CMsgCallTest, public CVornUiSettingsBase {
public:
    explicit CVornCallTest(IDLogInterface* log) : CMsgBase(log), CMsgCallTest(log) {}

protected:
    std::vector<CEmergencyNumberEntry> m_entries = std::vector<CEmergencyNumberEntry>(kMaxEntries);
};

class CVornEmergencynumbers : public CVornCallTest, public CMsgPM {
public:
    static constexpr WORD kGroup = 88;
    static constexpr WORD kRecord = 0;
    static constexpr DWORD kSlot = 6;

    explicit CVornEmergencynumbers(IDLogInterface* log) : CMsgBase(log), CVornCallTest(log), CMsgPM(log) {}

    // Form 1.0.
    LONG EmergencyCallNumberRead(CINIStream* stream);
    LONG EmergencyCallNumberWrite(CINIStream* stream);
    // Form 2.0: the list the phone gave, appended to `list`; and the document written to the phone.
    LONG EmergencyCallNumberRead_ModemISA(std::vector<CEmergencyNumberEntry>& list);
    LONG EmergencyCallNumberWrite_ModemISA(IXMLDOMDocument2* document);

private:
    LONG ReadSettingsFromPhonePMM(LONG& count);
    LONG WriteSettingsToPhonePMM(const std::vector<CEmergencyNumberEntry>& entries);
    LONG ReadSettingsFromPhone_ModemISA(LONG& count);
    LONG WriteSettingsToPhone_ModemISA(const std::vector<CEmergencyNumberEntry>& entries);
    // The entries of a form 2.0 document; a failure is answered with the text set.
    LONG EntriesOfDocument(IXMLDOMDocument2* document, std::vector<CEmergencyNumberEntry>& entries);
    // A failed write ends the restore: 0x80042020 as it is, another status as 0x80041001.
    LONG JudgeWrite(const char* operation, LONG result);
};

class CVornQuiroCallTest : public CMsgQuiroCallServer, public CVornUiSettingsBase {
public:
    explicit CVornQuiroCallTest(IDLogInterface* log) : CMsgBase(log), CMsgQuiroCallServer(log) {}

    // Form 0.0.
    LONG EmergencyCallNumberRead(CINIStream* stream);
    LONG EmergencyCallNumberWrite(CINIStream* stream);

private:
    LONG ReadSettingsFromPhone(LONG& count);

    std::vector<CEmergencyNumberEntry> m_entries = std::vector<CEmergencyNumberEntry>(kMaxEntries);
    static constexpr std::size_t kMaxEntries = 255;
};

// The keys of the INI forms for the first `count` entries (with MCC and MNC for form 0.0).
void WriteEmergencySettingsToStream(const std::vector<CEmergencyNumberEntry>& entries, LONG count, bool networkCodes,
                                    CINIStream& stream);
// The entries of an INI form: "Count" (missing: 0) and each "Number_" (and, with the network
// codes, "MCC_" and "MNC_"). A refused text answers 0x80041004 with the text set in `errors`.
LONG ReadEmergencySettingsFromStream(CINIStream& stream, bool networkCodes, const char* operation,
                                     std::vector<CEmergencyNumberEntry>& entries, CErrBase& errors);
