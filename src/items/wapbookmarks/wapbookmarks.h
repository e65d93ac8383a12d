// The WapBookmarks item ("WapBookmarks" 1.0): the phone's WAP bookmarks as the bookmark text,
// once the phone's name service lists the WAP connection server. The connection-settings
// engine reads and writes them (overwritten in place, new ones appended, the phone's surplus
// deleted, locks kept where the server can lock).
//
// The stream: <SettingsData><WapBookmarks Version="1.0"><![CDATA[WAP-BOOKMARKS-VERSION-1.00
// ... END-OF-BOOKMARKS]]></WapBookmarks></SettingsData>.
#pragma once

#include "framework/dataitemclass.h"
#include "kxapi/moduleclasses.h"

class CVornWapset;

class CWapBookmarks : public CDataItemClass<CWapBookmarks, &CLSID_WapBookmarks> {
public:
    static constexpr std::u16string_view kServedClass = u"CWapBookmarks";
    static constexpr ServedRow<> kServedRows[] = {{.name = u"WapBookmarks", .version = u"1.0", .tableRow = 20}};
    HRESULT BackupDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                           const CStringW& streamName, LONG flags);
    HRESULT RestoreDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                            const CStringW& streamName, LONG flags);

private:
    // The server's presence, and the link handed to the engine.
    HRESULT Prepare(const CItemIdentity& item, CVornWapset& engine);
};
