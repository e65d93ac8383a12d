// The date and time item: one class for three rows, all of version 1.0.
//
//   DateTime            Backup stores a fixed document (the phone is not asked); Restore sets
//                       the phone's clock to the PC's local date and time (the stream is not read).
//   DateTimeSettings    the automatic time update (clock setting 8):
//                       <DateTimeSettings Version="1.0"><AutomaticUpdate>On</AutomaticUpdate></...>
//   DateTimeUiSettings  the six display settings of the date/time record (the clock server at
//                       16.0 or later): TimeFormat, ClockType, ClockVisible, DateFormat,
//                       DateSeparator, DateVisible, each a word of vorn/vorn_time/timetext.h.
//
// The settings documents are whole documents, stored as the DOM saves them; a value the phone
// holds without a word is left out (with a warning in the log). A stored word that is none of
// its values is refused with the element it stands in, before anything is written.
#pragma once

#include <string>

#include "framework/dataitemclass.h"
#include "document/xmlhelper.h"
#include "kxapi/moduleclasses.h"

class CVornTime;

class CDataItemDateTime : public CDataItemClass<CDataItemDateTime, &CLSID_DataItemDateTime> {
public:
    // The three rows: the clock itself (a fixed document; its restore sets the phone's clock
    // from the PC's), and the two settings groups.
    enum class Part { Clock, Settings, UiSettings };
    using Row = ServedRow<Part>;
    static constexpr std::u16string_view kServedClass = u"CDataItemDateTime";
    static constexpr Row kServedRows[] = {
        {.name = u"DateTime", .version = u"1.0", .data = Part::Clock, .tableRow = 16},
        {.name = u"DateTimeSettings", .version = u"1.0", .data = Part::Settings, .tableRow = 17},
        {.name = u"DateTimeUiSettings", .version = u"1.0", .data = Part::UiSettings, .tableRow = 18},
    };

    HRESULT BackupDataItem(const Row& row, const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                           LONG flags);
    HRESULT RestoreDataItem(const Row& row, const CItemIdentity& item, IStorage* storage, const CStringW& streamName,
                            LONG flags);

    // The settings documents and the phone: each reports its own error and returns its code.
    HRESULT DateTimeSettingsToString(CComBSTR& text, const CItemIdentity& item);
    HRESULT DateTimeSettingsFromString(const CComBSTR& text, const CItemIdentity& item);
    HRESULT DateTimeUiSettingsToString(CComBSTR& text, const CItemIdentity& item);
    HRESULT DateTimeUiSettingsFromString(const CComBSTR& text, const CItemIdentity& item);

    // The small XML steps the documents share; each reports a failure with its own name.
    // The frame of the item's document (0x841F000B, 0x841F000D).
    HRESULT XmlHelperCreateDocument(CXmlHelper& xml, const CItemIdentity& item);
    // `text` as the helper's document (0x841F000D).
    HRESULT XmlHelperLoadFromString(CXmlHelper& xml, const CComBSTR& text, const CItemIdentity& item);
    // The whole document's text (0x841F000C).
    HRESULT XmlHelperSaveToString(CXmlHelper& xml, CComBSTR& text, const CItemIdentity& item);
    // The item's element of its version (0x841F0008 when there is none, else 0x841F000F).
    HRESULT XmlHelperGetDataItemNode(CXmlHelper& xml, const CItemIdentity& item, CComPtr<IXMLDOMNode>& node);
    // The text of the element at `path` below `node`; S_FALSE and the empty text when there
    // is none, 0x841F000F when reading fails.
    HRESULT XmlHelperGetNodeText(IXMLDOMNode* node, const CStringW& path, CComBSTR& text, const CItemIdentity& item);
    // The element `name` below `node`, found or made, with `text` (0x841F000E).
    HRESULT XmlHelperInsertNodeWithText(CXmlHelper& xml, IXMLDOMNode* node, const CStringW& path, const CStringW& name,
                                        const CStringA& text, const CItemIdentity& item);

private:
    // `text` parsed into the helper's document, which becomes its root; the DOM's HRESULT.
    static HRESULT LoadText(CXmlHelper& xml, const CComBSTR& text);
    // The common start of the four converters: their trace, the time service on the phone's
    // link, and the translation of what escapes `body`(steps, service, xml).
    template <class Body>
    HRESULT Convert(const char* method, const CItemIdentity& item, Body&& body);
    // Hands the service the link's IKvtConnection (0x841F0006 reported when it offers none).
    HRESULT ConnectService(CVornTime& service);
    // 0x841F0003 reported when the clock server is below 16.0; a failed query is raised.
    HRESULT CheckClockServerVersion(const CItemIdentity& item);
    HRESULT SetPhoneClock();
    // Builds the document text and stores it through the DOM.
    HRESULT BackupSettings(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, bool display);
    HRESULT RestoreSettings(const CItemIdentity& item, IStorage* storage, const CStringW& streamName, bool display);
};
