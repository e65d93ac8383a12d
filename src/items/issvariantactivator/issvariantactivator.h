// The ISSVariantActivator item: activates the operator variant settings that a file transfer
// has put on the phone as WBXML files. The row "ISSVariantActivator" 1.0.
//
// Backup has nothing to save and writes a fixed document that says so. Restore asks the
// phone's ISA-settings server to import its variant defaults from those files; when the import
// fails, the phone's import log is copied into the diagnostic log before the failure is
// reported. The stored stream is never read.
#pragma once

#include "framework/dataitemclass.h"
#include "kxapi/moduleclasses.h"

class CISSVariantActivator : public CDataItemClass<CISSVariantActivator, &CLSID_ISSVariantActivator> {
public:
    static constexpr std::u16string_view kServedClass = u"CISSVariantActivator";
    static constexpr ServedRow<> kServedRows[] = {{.name = u"ISSVariantActivator", .version = u"1.0", .tableRow = 69}};
    HRESULT BackupDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                           const CStringW& streamName, LONG flags);
    HRESULT RestoreDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                            const CStringW& streamName, LONG flags);

private:
    // The phone's import log into the diagnostic log, between a START and an END line; a
    // failure on the way ends the copy without a report.
    void CopyImportLog() noexcept;
};
