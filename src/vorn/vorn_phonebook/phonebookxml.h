// What the phonebook's documents share in reading their elements.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/comptr.h"
#include "platform/msxml.h"

// The text of the first child `name` of `node`; none (and S_OK) when there is no such child.
HRESULT ChildText(IXMLDOMNode* node, const char16_t* name, std::optional<std::u16string>& text);

// The item's own element of a stored document: the first "SettingsData/<item>" (with the
// attribute Version equal to `version` when one is given), or, where `itemAsRoot`, a document
// element that is the item element itself. S_OK with the element; S_FALSE with none when the
// document is another's (another root, no such element, another version); a failing DOM call
// as it failed. A restore that empties the phone takes nothing from a document without it.
HRESULT FindItemElement(IXMLDOMDocument* document, std::u16string_view item, std::optional<std::u16string_view> version,
                        bool itemAsRoot, CComPtr<IXMLDOMNode>& element);
