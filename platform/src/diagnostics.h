// The platform's own diagnostics: why a module did not load, which lines of the registry
// file were skipped. They go to standard error when KX_DEBUG_OUTPUT is set, as debugger
// output does.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace platform::detail {

inline void debug_note(std::string_view text)
{
    if (!std::getenv("KX_DEBUG_OUTPUT"))
        return;
    std::fprintf(stderr, "kx platform: %.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace platform::detail
