// The NVD and garbage settings of the demo phone: the values that the demo product configuration
// (host/config/demo_product_configuration.xml) describes for the phone's software version
// "V 21.0.045", as the two servers keep them. Every byte of an NVD area belongs to one setting,
// so a restore rewrites every byte a backup read. Two File settings name files of the phone:
// one by its File2 identifier, one by its FMAN identifier.
#pragma once

#include "phone/filestore.h"
#include "phone/servers/settings_section.h"

namespace phone {

StoredSettings DemoSettings();
// The files that the demo's File settings name, with the identifiers the settings hold.
void AddDemoSettingFiles(FileStore& store);

}  // namespace phone
