// The VariantCertificate item: records which radio bands the connected phone supports, as
// its product-information server answers the band read, one empty element per band:
//
//     <SettingsData><VariantCertificateVerifier Version="1.0"><SupportedBands><Gsm900/>...
//         <WcdmaFddBand1/>...</SupportedBands></VariantCertificateVerifier></SettingsData>
//
// "SupportedBands" is there only when a GSM or WCDMA band mask is taken. Restore accepts
// anything and changes nothing.
#pragma once

#include "framework/dataitemclass.h"
#include "kxapi/moduleclasses.h"
#include "platform/msxml.h"

class CVariantCertificate : public CDataItemClass<CVariantCertificate, &CLSID_VariantCertificate> {
public:
    static constexpr std::u16string_view kServedClass = u"CVariantCertificateVerifier";
    // Its refusal is reported, not logged.
    static constexpr bool kServedRefusalLogged = false;
    static constexpr ServedRow<> kServedRows[] = {{.name = u"VariantCertificateVerifier", .version = u"1.0", .tableRow = 64}};
    HRESULT BackupDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                           const CStringW& streamName, LONG flags);
    HRESULT RestoreDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG flags);

    // Exchanges the band read with the phone and fills the empty `document`.
    HRESULT ReadData(IXMLDOMDocument2* document, const CItemIdentity& item);
};
