// The stored texts (settings and bookmarks) as their readers take them: the item stream's
// lines from its position on, each followed by the reader's line end; the text of a last line
// without its line feed is not taken.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class CStream;

// None when the text cannot be held.
std::optional<std::string> StoredLines(CStream& stream, std::string_view lineEnd);
