// The EmergencyNumbers item: the phone's emergency call numbers in three forms, one per
// version, each through its service on a message stream of its own (the item's default
// stream is never opened):
//   "0.0"  the Quiro call server's numbers with their network codes, as INI text
//   "1.0"  permanent-memory group 88, as INI text
//   "2.0"  the modem call server's numbers with their categories, as a whole XML document
// (vorn/vorn_calltest/vornemergencynumbers.h gives the forms). The "Rv10" row of the name is
// the Rv10Settings class's.
//
// A service's status becomes the item's code: a communication-stream code (0x84000000 in
// its top bits) stays itself; E_POINTER 0x841F3004, E_INVALIDARG 0x841F3007, the VORN
// out-of-memory 0x841F3006, the phone's refusal for want of authentication 0x841F300A, any
// other failure 0x841F3005, each with the service's error text. A backup that fails in the
// phone exchange still stores what was read before it reports.
#pragma once

#include "framework/dataitemclass.h"
#include "document/inistream.h"
#include "kxapi/moduleclasses.h"

class CMsgBase;

class CEmergencyNumbers : public CDataItemClass<CEmergencyNumbers, &CLSID_EmergencyNumbers> {
public:
    // The three versions and the service each takes: the call-test server's INI form (0.0),
    // the emergency-number server's INI form (1.0) and the modem's document (2.0).
    enum class Form { QuiroIni, PermIni, Modem };
    using Row = ServedRow<Form>;
    static constexpr std::u16string_view kServedClass = u"CEmergencyNumbers";
    static constexpr Row kServedRows[] = {
        {.name = u"EmergencyNumbers", .version = u"0.0", .data = Form::QuiroIni, .tableRow = 6},
        {.name = u"EmergencyNumbers", .version = u"1.0", .data = Form::PermIni, .tableRow = 7},
        {.name = u"EmergencyNumbers", .version = u"2.0", .data = Form::Modem, .tableRow = 8},
    };

    HRESULT BackupDataItem(const Row& row, const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                           LONG flags);
    HRESULT RestoreDataItem(const Row& row, const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                            LONG flags);

private:
    // The link's IKvtConnection (0x841F0006 reported when it offers none).
    HRESULT Connect(CComPtr<IUnknown>& kvt);
    // Hands `service` the link (0x841F3001 when it refuses it).
    HRESULT Attach(CMsgBase& service, IUnknown* kvt);
    // The INI forms: `exchange` moves the numbers between the phone and the item stream.
    template <class Exchange>
    HRESULT WithIniStream(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, bool create,
                          Exchange exchange);
    HRESULT Backup20(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, IUnknown* kvt);
    HRESULT Restore20(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, IUnknown* kvt);
    // The item's code for a service status, reported with the service's text.
    HRESULT MapStatus(LONG status, const char* serviceText);
};
