// The few byte-level helpers the phone's servers take requests apart and build replies
// with: big-endian values at an offset, and the bytes a request holds from an offset.
#pragma once

#include <optional>
#include <span>

#include "phone/frame.h"

namespace phone::wire {

// The big-endian value of `bytes` bytes at `at`, or none when the frame is shorter.
inline std::optional<DWORD> ReadBig(std::span<const BYTE> frame, std::size_t at, std::size_t bytes)
{
    if (at > frame.size() || bytes > frame.size() - at)
        return std::nullopt;
    DWORD value = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        value = value << 8 | frame[at + i];
    return value;
}

// Appends `value` as `bytes` big-endian bytes.
inline void AppendBig(Frame& body, DWORD value, std::size_t bytes)
{
    for (std::size_t i = bytes; i-- > 0;)
        body.push_back(static_cast<BYTE>(value >> (8 * i)));
}

}  // namespace phone::wire
