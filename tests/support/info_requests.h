// What the product-profile tests read from the traced frames: the requests to the Info server.
#pragma once

#include <string>
#include <vector>

namespace productprofile_test {

// Each request's message id ("29"), and with `withNextByte` the byte after it too ("29 01").
inline std::vector<std::string> InfoRequests(const std::vector<std::string>& frames, bool withNextByte)
{
    constexpr std::size_t kMessageId = 2 + 3 * 9;  // "> " and three characters a byte
    std::vector<std::string> requests;
    for (const std::string& frame : frames)
        if (frame.starts_with("> 00 00 10 1B") && frame.size() >= kMessageId + 5)
            requests.push_back(frame.substr(kMessageId, withNextByte ? 5 : 2));
    return requests;
}

}  // namespace productprofile_test
