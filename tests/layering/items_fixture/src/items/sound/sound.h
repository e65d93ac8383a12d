#pragma once

#include "framework/dataitemclass.h"

// A comment may name IID_IKvtConnection and CheckServedPair( without breaching a rule.
class CSound : public CDataItemClass<CSound, &CLSID_Sound> {
public:
    static constexpr std::u16string_view kServedClass = u"CSound";
    static constexpr ServedRow<> kServedRows[] = {{u"Sound", u"1.0"}};
    HRESULT BackupDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                           LONG flags)
    {
        return AttachMessageLink(m_service);
    }
};
