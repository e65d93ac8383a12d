// The NVD and garbage settings of the demo phone: the values that the demo product configuration
// (host/config/demo_product_configuration.xml) describes for the phone's software version
// "V 01.00", as the two servers keep them. Every byte of an NVD area belongs to one setting,
// so a restore rewrites every byte a backup read.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/types.h"

namespace phone {

struct StoredSettings {
    std::map<DWORD, std::vector<BYTE>> nvd;     // NVD areas by number
    std::map<BYTE, std::vector<BYTE>> garbage;  // garbage settings by number

    bool operator==(const StoredSettings&) const = default;
};

StoredSettings DemoSettings();

}  // namespace phone
