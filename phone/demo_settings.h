// The NVD and garbage settings of the demo phone: the values that the demo product configuration
// (host/config/demo_product_configuration.xml) describes for the phone's software version
// "V 21.0.045", as the two servers keep them. Every byte of an NVD area belongs to one setting,
// so a restore rewrites every byte a backup read. Two File settings name files of the phone:
// one by its File2 identifier, one by its FMAN identifier.
#pragma once

#include "phone/filestore.h"
#include "phone/servers/settings_section.h"

namespace phone {

// The two files that File settings (and the demo's user profiles) name: one by its File2
// identifier, one by its FMAN one. Both lie in folders that the demo product configuration's
// file rows carry (C:\Data\Sounds\, C:\Data\Images\*.jpg), so a whole backup of the demo
// phone holds every file that its settings name.
inline constexpr char16_t kAlertTonePath[] = u"C:\\Data\\Sounds\\Alerts\\ptt_alert.aac";
inline constexpr DWORD kAlertToneFile2Id = 0x10000101;
inline constexpr char16_t kScreenSaverPath[] = u"C:\\Data\\Images\\stars.jpg";
inline constexpr DWORD kScreenSaverFmanId = 0x00020202;

StoredSettings DemoSettings();
// The files that the demo's File settings name, with the identifiers the settings hold.
void AddDemoSettingFiles(FileStore& store);

}  // namespace phone
