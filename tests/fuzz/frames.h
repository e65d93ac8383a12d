// Fuzz inputs that are a run of PhoNet frames: each frame is its six header bytes and what
// its length field (bytes 4 and 5, big-endian) counts; a lying length takes the rest.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fuzz {

inline std::vector<std::span<const std::uint8_t>> Frames(std::span<const std::uint8_t> input)
{
    constexpr std::size_t kLengthFieldEnd = 6;
    std::vector<std::span<const std::uint8_t>> frames;
    while (!input.empty()) {
        const std::size_t stated = input.size() >= kLengthFieldEnd ? std::size_t{input[4]} << 8 | input[5] : 0;
        const std::size_t length = std::min(input.size(), kLengthFieldEnd + stated);
        frames.push_back(input.first(length));
        input = input.subspan(length);
    }
    return frames;
}

}  // namespace fuzz
