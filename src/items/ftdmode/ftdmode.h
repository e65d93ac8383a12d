// The FtdMode item: records the phone's FTD mode and sets it again on restore, through the
// host's phone version service. One class serves two rows: "FtdMode" backs up and restores,
// "FtdModeVerifier" only records.
//
// The document: <SettingsData><FtdMode Version="1.0"><Mode>Operator</Mode></FtdMode></SettingsData>
#pragma once

#include "framework/dataitembase.h"
#include "kxapi/phoneversion.h"
#include "kxapi/registry.h"

namespace FtdModeError {
// The stored mode text is none of RD, Infra, Operator and Idle.
constexpr HRESULT UnknownModeText = hr(0x840B1606);
}  // namespace FtdModeError

// "RD" 0, "Infra" 1, "Operator" 2, "Idle" 3, in any letter case; -1 for any other text.
LONG FtdModeFromText(const CStringA& text);
// The text of a mode number: -1 "Unknown", empty outside the table.
CStringA FtdModeText(LONG mode);

class CFtdMode : public CComObjectRootEx<CComMultiThreadModel>,
                 public CComCoClass<CFtdMode, &CLSID_FtdMode>,
                 public ISupportErrorInfo,
                 public IConnectionPointContainerImpl<CFtdMode>,
                 public CDataItemBase<CFtdMode> {
public:
    DECLARE_DATA_ITEM(CFtdMode)

    HRESULT BackupDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG flags);
    HRESULT RestoreDataItem(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, LONG flags);

private:
    CComPtr<IFtdModeAccess> GetFtdModeAccess();
    // The mode text stored under the row element "FtdMode" of the stream's document.
    HRESULT ReadStoredMode(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, CStringA& text);
};
