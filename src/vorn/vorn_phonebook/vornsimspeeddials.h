// The SIM speed-dial service: the speed keys of the phone's speed-dial memory (14) that point
// to entries of the contacts (5) or of the SIM (6), read and written through the older
// phonebook messages, and their document:
//
//     <?xml version="1.0" encoding="UTF-8"?>
//     <SettingsData><SimSpeedDials Version="1.0">
//       <SpeedDial><SpeedKey>2</SpeedKey><SimLocation>1</SimLocation><ReferenceID>2</ReferenceID>
//                  <Memory>5</Memory></SpeedDial> ...      in key order
//     </SimSpeedDials></SettingsData>
//
// A speed dial's entry on the wire (data bytes): 4-19 the location header (8 0x02, 9 0x0E,
// 10-11 the key, 19 one sub-block), 20-35 the speed-dial sub-block 0x1A (25 the value 2, 26-27
// the entry's location, 32 its memory, 33 0x0B, 34 the index of its number sub-block).
//
// "Memory" keeps the memory a key points to; a document without it (as other writers make
// it) takes the SIM's memory for a reference id of 11 and the contacts' for any other. A
// restore reads only the document's own element SettingsData/SimSpeedDials of Version 1.0;
// any other document is refused (0x8004102B) before a key changes.
#pragma once

#include <vector>

#include "platform/msxml.h"
#include "trav/msgphonebook_old.h"
#include "vorn/uisettingsbase.h"

struct SimSpeedDialRecord {
    BYTE speedKey = 0xFF;
    WORD simLocation = 0xFFFF;
    WORD referenceId = 0xFFFF;
    BYTE memory = 0xFF;  // 5 or 6
    bool operator==(const SimSpeedDialRecord&) const = default;
};

class CVornSimSpeedDials : public virtual CMsgPhonebook, public virtual CVornUiSettingsBase {
public:
    // One record per 8-bit key below 0xFF.
    static constexpr std::size_t kMaxRecords = 0xFF;
    static constexpr BYTE kContactsMemory = 5;
    static constexpr BYTE kSimMemory = 6;
    static constexpr BYTE kSpeedDialMemory = 0x0E;
    static constexpr WORD kSimReferenceId = 11;

    explicit CVornSimSpeedDials(IDLogInterface* log);

    // Reads the keys from the phone and writes the document (E_INVALIDARG for a null one).
    LONG VornSimSpeedDialsBackupToXml(IXMLDOMDocument* document);
    // Reads the whole document first; only a document that reads whole reaches the phone.
    LONG VornSimSpeedDialsRestoreFromXml(IXMLDOMDocument* document);

    LONG VornSimSpeedDialKeysRead();
    // Writes every record; keys the table does not hold stay as they are on the phone.
    LONG VornSimSpeedDialKeysWrite();
    // The entry after `*location` (0: the first); `*location` then holds the entry's.
    LONG InternalSpeedDialKeyRead(WORD* location, BYTE* value, BYTE* memory, WORD* simLocation, WORD* referenceId,
                                  BYTE* status);
    LONG InternalSpeedDialKeyWrite(BYTE speedKey, BYTE value, BYTE memory, WORD simLocation, WORD referenceId,
                                   BYTE* status);
    LONG WriteSpeedDialsXml(IXMLDOMDocument* document);
    LONG ReadSpeedDialsXml(IXMLDOMDocument* document);

    const std::vector<SimSpeedDialRecord>& Records() const { return m_table; }

private:
    LONG Failed(const char* piece, LONG code);

    std::vector<SimSpeedDialRecord> m_table;
    CSettingLabel m_label{"SIM_SPEED_DIALS", "7086654C-BAC6-49a8-8702-910E615EA28E"};
};
