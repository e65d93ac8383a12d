// Base64 of the contact files (RFC 4648 alphabet, "=" fill), over in-memory data.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

// The text of `bytes`; with a line length above 0 a line feed starts a new line before the
// next character once a line holds that many characters ("=" counted). No line feed ends it.
std::string Base64Encode(std::span<const BYTE> bytes, std::size_t lineLength);
// The bytes of `text`, white space skipped; none for a damaged text: a character outside the
// alphabet, anything but fill after the fill "=", fill beyond its group, or a last group of one
// character (a damaged picture is refused, never stored short).
std::optional<std::vector<BYTE>> Base64Decode(std::string_view text);
