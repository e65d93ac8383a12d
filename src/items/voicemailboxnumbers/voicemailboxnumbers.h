// The VoiceMailBoxNumbers item: the phone's voice-mailbox numbers, one per line, through the
// voice-mailbox service on a message stream of its own (the item's default stream is never
// opened).
//
// The document: <SettingsData><VoiceMailBoxNumbers Version="1.0"><PrimaryLine>+3581234</PrimaryLine>
// ...</VoiceMailBoxNumbers></SettingsData>, one element per line whose number is not empty,
// in line order: PrimaryLine, AlternativeLine, Fax, Data, Video.
#pragma once

#include <string>

#include "framework/dataitemclass.h"
#include "kxapi/moduleclasses.h"

class CVornVoicemailbox;

class CVoiceMailBoxNumbers : public CDataItemClass<CVoiceMailBoxNumbers, &CLSID_VoiceMailBoxNumbers> {
public:
    static constexpr std::u16string_view kServedClass = u"CVoiceMailBoxNumbers";
    static constexpr ServedRow<> kServedRows[] = {{.name = u"VoiceMailBoxNumbers", .version = u"1.0", .tableRow = 19}};
    HRESULT BackupDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                           const CStringW& streamName, LONG flags);
    HRESULT RestoreDataItem(const ServedRow<>& row, const CItemIdentity& item, IStorage* storage,
                            const CStringW& streamName, LONG flags);

private:
    // The stored number of `line` in the hex form the service writes (empty: nothing to write);
    // a number the line cannot hold is refused.
    HRESULT ConvertLine(const CItemIdentity& item, int line, const CStringW& stored, std::string& hex);
};
