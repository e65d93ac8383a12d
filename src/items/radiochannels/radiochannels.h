// The RadioChannels item: the channels of the phone's radio, each with its name, frequency,
// mono flag and service code, through the radio server. Backup reads the channel sets and
// every channel they list; Restore saves the stored channels at the indexes 0 to N-1 and
// then uploads the one set that lists them, so that the phone shows what was backed up.
//
// The document:
//
//     <SettingsData><RadioChannels Version="1.0">
//       <Channel><Name>Coast FM</Name><Frequency>94200</Frequency><MonoMode>true</MonoMode>
//         <QuorvaID>QX-94</QuorvaID></Channel> ...
//     </RadioChannels></SettingsData>
#pragma once

#include "framework/dataitemclass.h"
#include "kxapi/moduleclasses.h"

class CRadioChannels : public CDataItemClass<CRadioChannels, &CLSID_RadioChannels> {
public:
    static constexpr std::u16string_view kServedClass = u"CRadioChannels";
    static constexpr ServedRow<> kServedRows[] = {{.name = u"RadioChannels", .version = u"1.0", .tableRow = 11}};
    HRESULT BackupDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                           const CStringW& streamName, LONG flags);
    HRESULT RestoreDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                            const CStringW& streamName, LONG flags);
};
