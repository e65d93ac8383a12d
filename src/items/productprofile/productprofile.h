// The ProductProfile item: the phone's product profile, a table of 16-bit feature values by
// 16-bit feature index, over two roads.
//
// Version 1.0 goes through the phone-information service (a member, which keeps the loaded
// profile between the two steps of a restore): the item stream holds the product-profile
// text in the SettingsData envelope (vorn/vorn_productprofile/productprofiletext.h).
//
// Version 1.1 speaks to the Info server with its generated classes and writes a document of
// its own; each Feature is one element of the server's data block, the index in its upper
// 16 bits and the value in its lower 16 bits:
//
//     <SettingsData><ProductProfile Version="1.1">
//       <Feature><Index>1</Index><Value>1</Value></Feature> ...
//     </ProductProfile></SettingsData>
//
// A restore of 1.1 always loads the customer defaults of customer 1 first, then writes the
// features (none: nothing is written).
#pragma once

#include <memory>

#include "framework/dataitemclass.h"
#include "kxapi/moduleclasses.h"

class CVornPhoneInfo;
class CFeature;
class CStreamEx;

class CProductProfile : public CDataItemClass<CProductProfile, &CLSID_ProductProfile> {
public:
    // The most Feature elements one data block carries.
    static constexpr LONG kMaxFeatures = 16314;

    CProductProfile();
    ~CProductProfile() override;

    static constexpr std::u16string_view kServedClass = u"CProductProfile";
    // Each row's data: whether it is the feature list (1.1) rather than the text (1.0).
    using Row = ServedRow<bool>;
    static constexpr Row kServedRows[] = {
        {.name = u"ProductProfile", .version = u"1.1", .data = true, .tableRow = 4},
        {.name = u"ProductProfile", .version = u"1.0", .data = false, .tableRow = 3},
    };
    HRESULT BackupDataItem(const Row& row, const CItemIdentity& item, IStorage* storage,
                           const CStringW& streamName, LONG flags);
    HRESULT RestoreDataItem(const Row& row, const CItemIdentity& item, IStorage* storage,
                            const CStringW& streamName, LONG flags);

    // Logs the service's error text and reports its result as the item's code.
    HRESULT ReportVornError(LONG result);

private:
    HRESULT BackupText(const CItemIdentity& item, IStorage* storage, const CStringW& streamName);
    HRESULT RestoreText(const CItemIdentity& item, IStorage* storage, const CStringW& streamName);
    HRESULT BackupFeatures(const CItemIdentity& item, IStorage* storage, const CStringW& streamName);
    HRESULT RestoreFeatures(const CItemIdentity& item, IStorage* storage, const CStringW& streamName);
    // Hands the service the link's IKvtConnection.
    HRESULT ConnectService();
    // The service attached and the item stream created (a backup) or opened (a restore).
    HRESULT PrepareText(IStorage* storage, const CStringW& streamName, bool create, CFeature& feature, CStreamEx& stream);

    std::unique_ptr<CVornPhoneInfo> m_phoneInfo;
};
