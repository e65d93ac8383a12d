// Phone-profile files from outside: what parses writes out again and reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "phone/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    phone::Profile profile;
    std::string error;
    if (!phone::ParseProfile(std::string_view(reinterpret_cast<const char*>(data), size), profile, error))
        return 0;
    std::string xml;
    if (!phone::FormatProfile(profile, xml, error))
        __builtin_trap();  // whatever was read can be written
    phone::Profile again;
    if (!phone::ParseProfile(xml, again, error) || !(again == profile))
        __builtin_trap();  // and reads back as it was
    return 0;
}
