// The frame every SettingsData document of the items starts with, built in one place:
//
//     <?xml DECLARATION?>
//     <SettingsData><ItemName Version="ItemVersion">...</ItemName></SettingsData>
//
// The kinds of document report a failed step with codes of their own, so the step that failed
// is named for them.
#pragma once

#include <string_view>

#include "document/servedrows.h"
#include "platform/comptr.h"
#include "platform/msxml.h"

inline constexpr char16_t kSettingsDataName[] = u"SettingsData";

enum class SettingsFrameStep { Declaration, CreateRoot, AppendRoot, CreateItem, AppendItem, SetVersion };

struct SettingsFrame {
    CComPtr<IXMLDOMElement> root;  // SettingsData
    CComPtr<IXMLDOMElement> item;  // the item element
    SettingsFrameStep failed = SettingsFrameStep::Declaration;  // with a failure: the step
};

// Appends the frame to `document`, which holds nothing yet. S_OK, or the HRESULT of the DOM
// call that failed (E_POINTER for one that gave no object) with `frame.failed` naming its step.
HRESULT AddSettingsFrame(IXMLDOMDocument* document, std::u16string_view declaration, const CItemIdentity& item,
                         SettingsFrame& frame);
