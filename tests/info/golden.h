// Golden frames written as the hex text of their bytes ("00 00 10 1B ..."), and the helpers
// the Info tests share.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace info_test {

using Bytes = std::vector<BYTE>;

// The bytes of a hex text; blanks and commas between bytes are ignored.
inline Bytes Hex(std::string_view text)
{
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    Bytes bytes;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ' || text[i] == ',') {
            ++i;
            continue;
        }
        if (i + 1 >= text.size() || digit(text[i]) < 0 || digit(text[i + 1]) < 0)
            throw std::invalid_argument("bad hex text");
        bytes.push_back(static_cast<BYTE>(digit(text[i]) << 4 | digit(text[i + 1])));
        i += 2;
    }
    return bytes;
}

inline Bytes operator+(Bytes head, const Bytes& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

inline Bytes Zeros(std::size_t count) { return Bytes(count, 0x00); }

}  // namespace info_test
