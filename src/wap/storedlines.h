// The stored texts (settings and bookmarks) as their readers take them: the item stream's
// lines from its position on, each followed by the reader's line end; the text of a last line
// without its line feed is not taken.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

class CStream;

// S_OK with the whole text; a failed read of the stream comes back as its HRESULT (a text cut
// short by it is no stored text), and a text that cannot be held as E_OUTOFMEMORY.
HRESULT StoredLines(CStream& stream, std::string_view lineEnd, std::string& text);
