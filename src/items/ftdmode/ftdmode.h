// The FtdMode item: records the phone's FTD mode and sets it again on restore, through the
// host's phone version service. One class serves two rows: "FtdMode" backs up and restores,
// "FtdModeVerifier" only records.
//
// The document: <SettingsData><FtdMode Version="1.0"><Mode>Operator</Mode></FtdMode></SettingsData>
#pragma once

#include "framework/dataitemclass.h"
#include "kxapi/moduleclasses.h"
#include "kxapi/phoneversion.h"


class CFtdMode : public CDataItemClass<CFtdMode, &CLSID_FtdMode> {
public:
    static constexpr std::u16string_view kServedClass = u"CFtdMode";
    static constexpr ServedRow<> kServedRows[] = {
        {.name = u"FtdModeVerifier", .version = u"1.0", .calls = ServedCalls::Backup, .tableRow = 58},  // backed up, never restored
        {.name = u"FtdMode", .version = u"1.0", .tableRow = 57},
    };
    HRESULT BackupDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                           const CStringW& streamName, LONG flags);
    HRESULT RestoreDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                            const CStringW& streamName, LONG flags);

private:
    CComPtr<IFtdModeAccess> GetFtdModeAccess();
    // The mode text stored under the row element "FtdMode" of the stream's document.
    HRESULT ReadStoredMode(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, CStringA& text);
};
