// The NVD and garbage settings of the demo phone: the values that the demo product configuration
// (host/config/demo_product_configuration.xml) describes for the phone's software version
// "V 21.0.045", as the two servers keep them. Every byte of an NVD area belongs to one setting,
// so a restore rewrites every byte a backup read. Two File settings name files of the phone:
// one by its File2 identifier, one by its FMAN identifier.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "phone/filestore.h"
#include "phone/phone.h"
#include "phone/servers/garbage.h"
#include "phone/servers/nvd.h"

namespace phone {

struct StoredSettings {
    std::map<DWORD, std::vector<BYTE>> nvd;     // NVD areas by number
    std::map<BYTE, std::vector<BYTE>> garbage;  // garbage settings by number

    bool operator==(const StoredSettings&) const = default;
};

StoredSettings DemoSettings();
// The files that the demo's File settings name, with the identifiers the settings hold.
void AddDemoSettingFiles(FileStore& store);

// Stores the settings in the phone's NVD and garbage-settings servers, adding the servers
// the phone lacks.
void LoadSettings(Phone& phone, const StoredSettings& settings);
// What the phone's servers hold under the numbers of `numbers`; a number they do not hold
// is left out.
StoredSettings ReadSettings(Phone& phone, const StoredSettings& numbers);

}  // namespace phone
