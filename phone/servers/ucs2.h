// UCS-2 texts as the radio, contact-service and panel servers carry them: 16-bit units high
// byte first, counted, fixed or ending in a zero unit, and the zero bytes that align what
// follows to a multiple of 4.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "phone/frame.h"

namespace phone::ucs2 {

inline void Append(Frame& bytes, std::u16string_view text)
{
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<BYTE>(unit >> 8));
        bytes.push_back(static_cast<BYTE>(unit));
    }
}

// `text` in a field of `units` units, zero units after it; the text must fit.
inline void AppendFixed(Frame& bytes, std::u16string_view text, std::size_t units)
{
    Append(bytes, text.substr(0, units));
    bytes.resize(bytes.size() + 2 * (units - std::min(units, text.size())), 0);
}

// Zero bytes until the size, plus `start`, is a multiple of 4.
inline void Align(Frame& bytes, std::size_t start = 0)
{
    while ((start + bytes.size()) % 4 != 0)
        bytes.push_back(0);
}

// `units` units at `at`; none when the frame is shorter.
inline std::optional<std::u16string> Read(std::span<const BYTE> frame, std::size_t at, std::size_t units)
{
    if (at > frame.size() || 2 * units > frame.size() - at)
        return std::nullopt;
    std::u16string text;
    for (std::size_t i = 0; i < units; ++i)
        text.push_back(static_cast<char16_t>(frame[at + 2 * i] << 8 | frame[at + 2 * i + 1]));
    return text;
}

// The units at `at` up to a zero unit, looked for within `maxUnits` units; none when the
// frame ends first or no zero unit comes. `end` gets the offset after the zero unit.
inline std::optional<std::u16string> ReadTerminated(std::span<const BYTE> frame, std::size_t at, std::size_t maxUnits,
                                                    std::size_t& end)
{
    std::u16string text;
    for (std::size_t i = at; text.size() < maxUnits && i + 1 < frame.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(frame[i] << 8 | frame[i + 1]);
        if (unit == 0) {
            end = i + 2;
            return text;
        }
        text.push_back(unit);
    }
    return std::nullopt;
}

}  // namespace phone::ucs2
