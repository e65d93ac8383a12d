// The web escape of the settings and bookmark texts for values of any length: the escape
// functions walk at most 65535 bytes or characters, so longer texts go through them in pieces.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wap {

// The escaped form of the text up to its first 0 character.
std::string WebEscaped(std::u16string_view text);

// Decodes `text` into `decoded` with the statuses of WebEscapeToUnicode: 0 done, 1 the decoded
// text reached `capacity` characters, 2 a bad hexadecimal digit after "&#", 3 "&#" too near the
// end, 4 a raw byte outside 32 to 126 (a 0 byte included). A decoded 0 character ends the
// text, as it ends the UCS-2 string. `decoded` holds what was decoded before a failure.
int WebUnescape(std::string_view text, std::u16string& decoded, std::size_t capacity = std::u16string::npos);

}  // namespace wap
