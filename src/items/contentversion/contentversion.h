// The ContentPackageVersion and VariantVersion items: twins that record which content package
// and which variant the connected phone carries, as its product-information server answers
// one version read. One piece of code over two classes that differ only in their row below.
//
// The configuration key Method chooses the form: "MultipleContents" (exactly, and only as the
// query's S_OK answer) gives one VersionString per content location or variant image, in the
// order of the row's slots, each with its label as an attribute; anything else, or no key,
// the one version text:
//
//     <SettingsData><VariantVersionVerifier Version="1.0"><VersionString>031.003.45</VersionString>...
//     <SettingsData><ContentPackageVersionVerifier Version="1.0"><VersionString Location="UDA_APE">...
//
// Restore writes nothing into the phone and always fails with the item's own code.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "framework/dataitemclass.h"
#include "framework/productconfiguration.h"
#include "kxapi/moduleclasses.h"

namespace Qel::ServerApi::Info {
class CVersionReadResp;
}
namespace Qel::Communication {
class CStream;
}

namespace items::contentversion {

// A slot of the multiple form: the code a sub-block carries, and the label it is stored under.
struct ContentSlot {
    DWORD code;
    const char16_t* label;
};

// A version text of the multiple form with its code.
struct CodedVersionText {
    DWORD code;
    std::u16string text;
};

// What sets one twin apart from the other.
struct ContentVersionRow {
    const char16_t* componentName;  // the pair served is (componentName, "1.0")
    const char16_t* className;      // the class insert of 0x841F0005, and the start of the method texts
    DWORD singleMask;
    DWORD multipleMask;
    // The text of the single form: element 0 of its list (raises the message API's error for
    // an empty list).
    std::u16string (*singleText)(const Qel::ServerApi::Info::CVersionReadResp& response);
    DWORD (*multipleCount)(const Qel::ServerApi::Info::CVersionReadResp& response);
    CodedVersionText (*multipleEntry)(const Qel::ServerApi::Info::CVersionReadResp& response, DWORD index);
    std::span<const ContentSlot> slots;  // in the order they are stored
    const char16_t* labelAttribute;
    // Statuses 2, 3, 1 and any other; then a restore; then a code outside the slots.
    HRESULT errorBase;
    bool reportsRestore;  // the restore's code with error information, or bare
};

extern const ContentVersionRow kContentPackageVersionRow;
extern const ContentVersionRow kVariantVersionRow;

// What the twins' operations use of the item.
struct ContentVersionContext {
    IDLogInterface* log;
    ISubsystemAccess* access;  // null when none was set
    CProductConfigurationAccess& configuration;
    std::function<Qel::Communication::CStream&()> stream;  // the item's default stream, opened on first use
};

HRESULT BackupContentVersion(const ContentVersionRow& row, const ContentVersionContext& context, const CItemIdentity& item,
                             IStorage* storage, const CStringW& streamName);
HRESULT RestoreContentVersion(const ContentVersionRow& row, IDLogInterface* log);

// The class of one twin.
template <class X, const CLSID* pclsid, const ContentVersionRow& row>
class CContentVersionItem : public CDataItemClass<X, pclsid> {
public:
    // Backup serves the row the concrete class declares (kServedRows); Restore takes every pair.
    HRESULT BackupDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                           LONG /*flags*/)
    {
        const ContentVersionContext context{this->GetLog(), this->m_pSubsystemAccess, m_configuration,
                                            [this]() -> Qel::Communication::CStream& { return *this->GetDefaultStream(); }};
        return BackupContentVersion(row, context, item, storage, streamName);
    }
    HRESULT RestoreDataItem(const CItemIdentity&, IStorage*, const CStringW&, LONG) { return RestoreContentVersion(row, this->GetLog()); }

private:
    CProductConfigurationAccess m_configuration;  // the service and set kept between calls
};

}  // namespace items::contentversion

class CContentPackageVersion
    : public items::contentversion::CContentVersionItem<CContentPackageVersion, &CLSID_ContentPackageVersion,
                                                        items::contentversion::kContentPackageVersionRow> {
public:
    static constexpr std::u16string_view kServedClass = u"CContentPackageVersion";
    static constexpr ServedRow<> kServedRows[] = {{.name = u"ContentPackageVersionVerifier", .version = u"1.0", .tableRow = 53}};
};

class CVariantVersion : public items::contentversion::CContentVersionItem<CVariantVersion, &CLSID_VariantVersion,
                                                                          items::contentversion::kVariantVersionRow> {
public:
    static constexpr std::u16string_view kServedClass = u"CVariantVersion";
    static constexpr ServedRow<> kServedRows[] = {{.name = u"VariantVersionVerifier", .version = u"1.0", .tableRow = 61}};
};
