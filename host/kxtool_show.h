// What `kxtool show` prints of a stored stream: a view a person can read. The stored bytes are
// never changed; only their view is.
#pragma once

#include <string>

namespace host::tool {

// The lines shown for a stream's bytes, each beginning with `indent` and ending in a line feed:
//   - an XML document indented by its elements (an element holding only text on one line, a
//     CDATA section's lines one level further in);
//   - other text line by line as it is;
//   - anything else as "(binary: " and its first 32 bytes in hex.
// In text, a run of hex digits or Base64 longer than kLongRun characters is cut to its start and
// its length, lines that hold nothing but such a run are shown as one, and hex that reads as
// UCS-2 text (big-endian, as the settings store it) has that text beside it in quotes.
std::string ShowContent(const std::string& bytes, const std::string& indent);

inline constexpr std::size_t kLongRun = 64;

// A name from the file as it may be shown on a terminal: control characters become '?'.
std::string Printable(std::string text);

}  // namespace host::tool
