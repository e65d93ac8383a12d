// The ColorSchemes item: the phone's current colour scheme. The panel server knows schemes by
// index only, and the product configuration tells the colour ("R,G,B") of each index, so a
// backup stores the colour of the current scheme, and a restore selects the configured scheme
// of the connected phone nearest to it: only the colour travels between products.
//
// The payload, in the SettingsData envelope under the row's name and version: "R,G,B" and a
// line feed. A backup fails where there is no colour to store (no product configuration, or
// none for the current index) rather than store an empty line, which restores as black.
#pragma once

#include "framework/dataitemclass.h"
#include "framework/productconfiguration.h"
#include "kxapi/moduleclasses.h"

class CColorSchemes : public CDataItemClass<CColorSchemes, &CLSID_ColorSchemes> {
public:
    // The row the component table lists; the hooks take every pair.
    static constexpr ServedRow<> kServedRows[] = {{.name = u"ColorSchemes", .version = u"1.0", .tableRow = 15}};
    HRESULT BackupDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG flags);
    HRESULT RestoreDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG flags);

    // Takes the product configuration of the connected product anew.
    HRESULT InitConfiguration();
    // The distance of two colour texts, each read as its three leading integers (a missing
    // one 0), in RGB space.
    static double ColorDistance(const CStringW& first, const CStringW& second);

private:
    // The product-information read that comes first; a status other than 0 fails.
    HRESULT AskProductInfo();
    // The configured scheme nearest to `colour`: the index of the first scheme of the last
    // nearest colour.
    HRESULT NearestScheme(const CStringW& colour, DWORD& index);

    CProductConfigurationAccess m_configuration;
};
