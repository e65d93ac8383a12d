// The version-reader items: five read-only items, each recording one version text of the
// connected phone as the host's phone version service reads it. They are one piece of code
// over five classes that differ only in the data of their row below.
//
// Backup writes the whole document
//     <SettingsData><McuSwVersionVerifier Version="1.0"><VersionString>text</VersionString>...
// (the text on its way through the ANSI code page); Restore changes nothing, since a version
// cannot be written back.
#pragma once

#include "framework/dataitemclass.h"
#include "kxapi/moduleclasses.h"

namespace items::versionreader {

// What sets one version reader apart from the others.
struct VersionReaderRow {
    const char16_t* componentName;  // the pair served is (componentName, "1.0")
    unsigned tableRow;              // its place in the component table
    const char16_t* className;      // the class insert of 0x841F0005; its "::BackupDataItem" the method insert
    bool apeVersion;                // read with ReadApeVersion, else ReadVersion
    LONG selector;
    const char* backupTrace;   // the scope traces; null: none
    const char* restoreTrace;
};

inline constexpr VersionReaderRow kMcuSwVersionRow{u"McuSwVersionVerifier", 54, u"CMcuSwVersion", false, 0x1,
                                                   "CMcuSwVersion::BackupDataItem", "CMcuSwVersion::RestoreDataItem"};
inline constexpr VersionReaderRow kPpmInfoRow{u"PpmInfoVerifier", 56, u"CPpmInfo", false, 0x100, "CPpmInfo::BackupDataItem",
                                              "CPpmInfo::RestoreDataItem"};
inline constexpr VersionReaderRow kAdspSwVersionRow{u"AdspSwVersionVerifier", 55, u"CAdspSwVersion", false, 0x400,
                                                    "CAdspSwVersion::BackupDataItem", "CAdspSwVersion::RestoreDataItem"};
inline constexpr VersionReaderRow kApeSwCoreVersionRow{u"ApeSwCoreVersionVerifier", 62, u"CApeSwCoreVersion", true, 0x2,
                                                       "CApeSwCoreVersion::BackupDataItem", nullptr};
inline constexpr VersionReaderRow kApeTestVersionRow{u"ApeTestVersionVerifier", 63, u"CApeTestVersion", true, 0x8, nullptr,
                                                     "CApeTestVersion::RestoreDataItem"};

// The two operations of every row.
// The pair was resolved by the item skeleton.
HRESULT BackupVersion(const VersionReaderRow& row, ISetSubsystemAccessImpl& access, IDLogInterface* log,
                      const CItemIdentity& item, IStorage* storage, const CStringW& streamName);
HRESULT RestoreVersion(const VersionReaderRow& row, IDLogInterface* log);

// The class of one row.
template <class X, const CLSID* pclsid, const VersionReaderRow& row>
class CVersionReaderItem : public CDataItemClass<X, pclsid> {
public:
    // Backup serves (componentName, "1.0"); Restore takes every pair.
    static constexpr std::u16string_view kServedClass = row.className;
    static constexpr ServedRow<> kServedRows[] = {{.name = row.componentName, .version = u"1.0", .tableRow = row.tableRow}};

    HRESULT BackupDataItem(const ServedRow<>&, const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                           LONG /*flags*/)
    {
        return BackupVersion(row, *this, this->GetLog(), item, storage, streamName);
    }
    HRESULT RestoreDataItem(const CItemIdentity&, IStorage*, const CStringW&, LONG) { return RestoreVersion(row, this->GetLog()); }
};

}  // namespace items::versionreader

#define KX_DECLARE_VERSION_READER(name) \
    class C##name : public items::versionreader::CVersionReaderItem<C##name, &CLSID_##name, items::versionreader::k##name##Row> {};
KX_DECLARE_VERSION_READER(McuSwVersion)
KX_DECLARE_VERSION_READER(PpmInfo)
KX_DECLARE_VERSION_READER(AdspSwVersion)
KX_DECLARE_VERSION_READER(ApeSwCoreVersion)
KX_DECLARE_VERSION_READER(ApeTestVersion)
#undef KX_DECLARE_VERSION_READER
