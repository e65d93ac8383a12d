// The index stream of a backup file from outside: what parses is written again and reads
// back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/kxtool_backupfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<host::tool::IndexEntry> entries;
    std::string error;
    if (!host::tool::ParseIndex(std::string_view(reinterpret_cast<const char*>(data), size), entries, error))
        return 0;
    std::vector<host::tool::IndexEntry> again;
    if (!host::tool::ParseIndex(host::tool::FormatIndex(entries), again, error) || again != entries)
        __builtin_trap();
    return 0;
}
