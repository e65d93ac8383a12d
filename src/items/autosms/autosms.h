// The AutoSMS item switches the phone's automatic SMS on or off through the monitor server.
// It is restore-only: Backup writes nothing (the phone has no read of the switch), so a
// backup holds no stream of it and restoring that backup fails where the stream is opened.
// Restore reads the wanted state from a document that comes from elsewhere:
//
//     <SettingsData><AutoSMS Version="1.0"><Switch>on</Switch></AutoSMS></SettingsData>
//
// "on" or "off" in any letter case; the AutoSMS element's attributes are not read.
#pragma once

#include "framework/dataitemclass.h"
#include "kxapi/moduleclasses.h"

class CAutoSMS : public CDataItemClass<CAutoSMS, &CLSID_AutoSMS> {
public:
    HRESULT BackupDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG flags);
    static constexpr std::u16string_view kServedClass = u"AutoSMS";
    static constexpr ServedRow<> kServedRows[] = {{.name = u"AutoSMS", .version = u"1.0", .tableRow = 1}};
    HRESULT RestoreDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                            const CStringW& streamName, LONG flags);
};
