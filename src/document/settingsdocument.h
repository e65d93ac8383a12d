// The frame every SettingsData document of the items starts with, built in one place:
//
//     <?xml DECLARATION?>
//     <SettingsData><ItemName Version="ItemVersion">...</ItemName></SettingsData>
//
// The kinds of document report a failed step with codes of their own, so the step that failed
// is named for them. Readers find the item element by ItemElementPath, or by
// RequireItemElement (document/wholedocument.h) where its refusal is theirs.
#pragma once

#include <string>
#include <string_view>

#include "document/servedrows.h"
#include "document/xmlhelper.h"
#include "platform/comptr.h"
#include "platform/msxml.h"

inline constexpr char16_t kSettingsDataName[] = u"SettingsData";

enum class SettingsFrameStep { Declaration, CreateRoot, AppendRoot, CreateItem, AppendItem, SetVersion };

struct SettingsFrame {
    CComPtr<IXMLDOMElement> root;  // SettingsData
    CComPtr<IXMLDOMElement> item;  // the item element
    SettingsFrameStep failed = SettingsFrameStep::Declaration;  // with a failure: the step

    // Whether a failure came after the document had its declaration and root, in writing the
    // item element.
    bool RootMade() const { return failed > SettingsFrameStep::AppendRoot; }
};

// Appends the frame to `document`, which holds nothing yet. S_OK, or the HRESULT of the DOM
// call that failed (E_POINTER for one that gave no object) with `frame.failed` naming its step.
HRESULT AddSettingsFrame(IXMLDOMDocument* document, std::u16string_view declaration, const CItemIdentity& item,
                         SettingsFrame& frame);
// The same frame in the document of `xml`, emptied first (a failure to do so is the
// Declaration step's); the root becomes the one `xml` selects from.
HRESULT AddSettingsFrame(CXmlHelper& xml, std::u16string_view declaration, const CItemIdentity& item, SettingsFrame& frame);
// The frame's first part alone, the declaration and the root, for the one document that makes
// its item element itself (the contacts document, whose element carries no Version).
HRESULT AddSettingsRoot(IXMLDOMDocument* document, std::u16string_view declaration, SettingsFrame& frame);

// The frame as text, for the documents written or started as text: the declaration, then
// SettingsData, the item element and, with a `comment`, that comment, each on a line of its own
// indented by two blanks per level, no line feed after the last:
//
//     <?xml DECLARATION?>
//     <SettingsData>
//       <ItemName Version="ItemVersion">
//         <!-- COMMENT -->
//       </ItemName>
//     </SettingsData>
std::u16string SettingsFrameText(std::u16string_view declaration, const CItemIdentity& item, std::u16string_view comment = {});

// The XPath of the item element `itemName` from the document: "/SettingsData/<itemName>".
std::u16string ItemElementPath(std::u16string_view itemName);
