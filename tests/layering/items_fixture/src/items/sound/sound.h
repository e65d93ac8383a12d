#pragma once

#include "framework/dataitemclass.h"

// A comment may name IID_IKvtConnection and CheckServedPair( without breaching a rule.
// Nor does one that names GetHostService<, ->GetSubsystem(, SID_PhoneFileSystemService or "SettingsData".
class CSound : public CDataItemClass<CSound, &CLSID_Sound> {
public:
    static constexpr std::u16string_view kServedClass = u"CSound";
    static constexpr ServedRow<> kServedRows[] = {{u"Sound", u"1.0"}};
    HRESULT BackupDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                           LONG flags)
    {
        m_fileSystem = GetPhoneFileSystem(GetSubsystemAccess());  // not GetHostService<...>(SID_PhoneFileSystemService)
        m_path = CStringW(ItemElementPath(u"Sound") + u"/Tone");  // "/SettingsData/Sound/Tone"
        m_url = u"http://example.com/";  // "SettingsData" in a comment after a string that holds "//"
        return AttachMessageLink(m_service);
    }
};
