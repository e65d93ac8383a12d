// The CellInfoDisplayState item: whether the phone shows cell information, which its SMS
// server keeps as the MCN reception flag of the GSM settings, stored as "On" or "Off".
// Version 1.0 keeps the word as a line in the SettingsData envelope; version 1.1 writes a
// document of its own:
//
//     <SettingsData><CellInfoDisplayState Version="1.1"><State>On</State></CellInfoDisplayState></SettingsData>
#pragma once

#include "framework/dataitemclass.h"
#include "kxapi/moduleclasses.h"

class CCellInfoDisplayState : public CDataItemClass<CCellInfoDisplayState, &CLSID_CellInfoDisplayState> {
public:
    static constexpr std::u16string_view kServedClass = u"CellInfoDisplayState";
    static constexpr ServedRow<> kServedRows[] = {
        {.name = u"CellInfoDisplayState", .version = u"1.0", .tableRow = 12},
        {.name = u"CellInfoDisplayState", .version = u"1.1", .tableRow = 13},
    };
    HRESULT BackupDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                           const CStringW& streamName, LONG flags);
    HRESULT RestoreDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                            const CStringW& streamName, LONG flags);

private:
    // "On" or "Off", as the phone's first MCN setting has it.
    HRESULT ReadSwitch(CStringA& word);
    // Reception on for exactly "On", off for any other word.
    HRESULT WriteSwitch(const CStringA& word);
};
