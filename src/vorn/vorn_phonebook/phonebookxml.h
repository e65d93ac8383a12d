// What the phonebook's documents share in reading their elements.
#pragma once

#include <optional>
#include <string>

#include "platform/msxml.h"

// The text of the first child `name` of `node`; none (and S_OK) when there is no such child.
HRESULT ChildText(IXMLDOMNode* node, const char16_t* name, std::optional<std::u16string>& text);
