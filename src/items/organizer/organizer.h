// The Organizer item: the phone's calendar events ("CalendarItems"), to-do entries
// ("TodoItems") and journal entries ("Journal"), each row a document of its own (see
// organizerentry.h) through the calendar server, which must be 3.6 or later.
//
// Backup reads every entry of the kind into the document before it creates the stream.
// Restore reads the whole document, checks every entry (an entry of another type, which
// would be dropped, and a value outside its field's form refuse the document), converts it
// and encodes it in the server's version before it deletes the phone's entries of the kind,
// so that a document that fails leaves them untouched; then it writes the document's entries.
// The document must be the item's own: SettingsData/<name>[@Version="2.0"] (CheckDocumentVersion). Both poll the abort after
// each entry and end with success and the entries done so far.
#pragma once

#include "framework/dataitemclass.h"
#include "document/xmlhelper.h"
#include "items/organizer/organizermessages.h"
#include "kxapi/moduleclasses.h"

class COrganizer : public CDataItemClass<COrganizer, &CLSID_Organizer> {
public:
    // Each row: the server's entry kind, and whether it is the to-do list.
    struct EntryKind {
        LONG kind;
        bool todo;
    };
    using Row = ServedRow<EntryKind>;
    static constexpr std::u16string_view kServedClass = u"COrganizer";
    static constexpr Row kServedRows[] = {
        {.name = u"CalendarItems", .version = u"Rv20_SRV_VER_3_6_OR_LATER", .data = {kOrganizerEvent, false}, .tableRow = 65},
        {.name = u"TodoItems", .version = u"Rv20_SRV_VER_3_6_OR_LATER", .data = {kOrganizerTodo, true}, .tableRow = 66},
        {.name = u"Journal", .version = u"Rv20_SRV_VER_3_6_OR_LATER", .data = {kOrganizerJournal, false}, .tableRow = 67},
    };

    HRESULT BackupDataItem(const Row& row, const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                           LONG flags);
    HRESULT RestoreDataItem(const Row& row, const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                            LONG flags);

    // One pass over the document each: S_OK, S_FALSE when it stopped on an abort, or the error.
    // ReadData adds the entries to `element`, the item element of the document's frame.
    HRESULT ReadData(CXmlHelper xml, IXMLDOMElement* element, const CItemIdentity& item);
    HRESULT WriteData(CXmlHelper xml, const CItemIdentity& item);

    // Sets the entry kind and the to-do flag of the served row.
    void SelectEntryKind(const Row& row);
    // S_OK for a server of the version given or later, else 0x841F0003.
    HRESULT CheckServerVersion(Qel::Communication::CStream& stream, const CItemIdentity& item, COrganizerMessages& messages,
                               DWORD minimumMajor, DWORD minimumMinor);
    // Whether the first element at `xpath` has the attribute Version with exactly `expected`.
    static bool CheckDocumentVersion(CXmlHelper& xml, const CStringW& xpath, const CStringW& expected);
    // The description of the thread's error information; empty without one.
    static std::string GetErrorDescription();

private:
    void FireProgress(const CItemIdentity& item, LONG percent);

    LONG m_entryKind = 0;
    bool m_todo = false;
};
