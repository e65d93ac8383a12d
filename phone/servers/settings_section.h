// The section of the phone profile that the NVD and garbage-settings servers share: what they
// hold, in hex, and their ISI versions when they are not the servers' own.
//
//     <Settings NvdIsiVersion="1.17" GarbageIsiVersion="15.18">
//       <Nvd Number="0x2001">13C42C01</Nvd> ...   one per NVD area
//       <Garbage Number="10">707400</Garbage> ... one per garbage setting
//     </Settings>
//
// Without the section both servers are there, empty.
#pragma once

#include <map>
#include <vector>

#include "phone/phone.h"
#include "phone/profile.h"
#include "phone/servers/garbage.h"
#include "phone/servers/nvd.h"

namespace phone {

struct StoredSettings {
    std::map<DWORD, std::vector<BYTE>> nvd;     // NVD areas by number
    std::map<BYTE, std::vector<BYTE>> garbage;  // garbage settings by number

    bool operator==(const StoredSettings&) const = default;
};

struct SettingsSection final : SectionStateOf<SettingsSection> {
    static constexpr char kName[] = "Settings";
    StoredSettings settings;
    IsiVersion nvdVersion = NvdServer::kDefaultVersion;
    IsiVersion garbageVersion = GarbageServer::kDefaultVersion;
    bool operator==(const SettingsSection&) const = default;
};

// Stores the settings in the phone's NVD and garbage-settings servers, adding the servers
// the phone lacks.
void LoadSettings(Phone& phone, const StoredSettings& settings);
// What the phone's servers hold under the numbers of `numbers`; a number they do not hold
// is left out.
StoredSettings ReadSettings(Phone& phone, const StoredSettings& numbers);

}  // namespace phone
