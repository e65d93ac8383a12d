// The ConnectivitySettings item: one kind of connection settings, or the WAP bookmarks, by the
// data-item name the host gives (the version is not looked at): "Wap Settings", "Wap
// Bookmarks", "MMS Connection Settings", "SyncML Connection Settings", "Wireless Village Conn
// Settings", "PoC Connection Settings", "Video Streaming Conn Settings" and "Java Email SMTP /
// POP3 / IMAP4 Conn Settings". The class has no row in the component table: a host creates it
// by its class identifier and names the kind.
//
// The stream: the item element of the name given, its blanks as '_' (<Wap_Settings
// Version="...">, the version given), holding the settings text of the kind (or the bookmark
// text) as the connection-settings engine writes and reads it.
#pragma once

#include <optional>

#include "framework/dataitemclass.h"
#include "kxapi/moduleclasses.h"

class CVornWapset;

class CConnectivitySettings : public CDataItemClass<CConnectivitySettings, &CLSID_ConnectivitySettings> {
public:
    HRESULT BackupDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG flags);
    HRESULT RestoreDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG flags);

    // The engine's kind code of a data-item name (compared exactly); none for another name.
    static std::optional<int> KindOf(const CStringW& name);

private:
    // Hands the engine the link's IKvtConnection; a failure is reported.
    HRESULT Connect(const CItemIdentity& item, CVornWapset& engine);
    // The item's result for the engine's, reported with the engine's text.
    HRESULT ItemResult(const CItemIdentity& item, LONG result, CVornWapset& engine);
};
