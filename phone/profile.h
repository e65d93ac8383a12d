// The phone profile: the state of a simulated phone as an XML file, so that a phone can be
// described, backed up, restored into and compared afterwards. A profile is made into a
// phone (MakePhone), and the phone's state taken back into a profile (CurrentProfile).
//
//     <?xml version="1.0" encoding="UTF-8"?>
//     <PhoneProfile Version="1">
//       <Versions>                          the texts of the host's version reader; an absent
//         <McuSoftware>V 21.0.045           element: the phone has no such part
//     12-03-08 ...</McuSoftware>
//         <Ppm>...</Ppm> <AdspSoftware>...</AdspSoftware> <ApeCore>...</ApeCore> <ApeTest>...</ApeTest>
//       </Versions>
//       <FtdMode>Operator</FtdMode>         RD, Infra, Operator, Idle, or a number
//       <Info IsiVersion="8.23">            the product-information server (phone/servers/info.h)
//         <Version Kind="0x6A">031.003.45</Version>       a version item: its block id, its text
//         <Version Kind="0xA5" Numbers="0x1">UDA 011.002</Version>   and its numeric fields
//         <ProductText Item="1">Velmora 6720</ProductText>
//         <ProductId Item="11">0x4 0x21</ProductId>       identifier bytes
//         <RatBands Technologies="0x3" Bands="0xF 0x93"/> band masks from entry 0; the rest 0
//         <Profile Customer="1">0x10001 0x20001</Profile> feature elements
//         <CustomerDefaults Customer="1">0x10001</CustomerDefaults>
//         <Status Of="RatBands">0x2</Status>              a family that answers a failure status
//       </Info>
//       <Settings>                    what the NVD and garbage-settings servers hold, in hex
//         <Nvd Number="0x2001">13C42C01</Nvd> ...   one per NVD area
//         <Garbage Number="10">707400</Garbage> ... one per garbage setting
//       </Settings>
//     </PhoneProfile>
//
// Texts are element contents, kept exactly (line breaks and blanks included); the Info
// server's texts are 8-bit, so they take the characters up to U+00FF, one byte each.
// Numbers are decimal or hexadecimal after "0x"; lists of them are separated by blanks. Each
// section may be left out (an empty phone part then) and comes at most once; Versions,
// FtdMode and Info have the defaults of Profile. A section this build does not know is kept as
// it stands and written back, so a profile made for a phone with more servers survives a run
// of this one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "phone/demo_settings.h"
#include "phone/phone.h"
#include "phone/product_facts.h"
#include "phone/servers/info.h"

namespace phone {

struct Profile {
    VersionTexts versions;
    std::int32_t ftdMode = ftd::kRd;
    InfoState info;
    IsiVersion infoVersion = InfoServer::kVersion;
    StoredSettings settings;
    // The sections this build does not know, each the XML of its element.
    std::vector<std::string> otherSections;

    bool operator==(const Profile&) const = default;

    // The built-in demo phone.
    static Profile Demo();
};

// The profile in a file's text; false with the reason in `error` for text that is no profile
// of this form (not XML, a document type declaration, another root or version, an unknown
// element or a bad value inside a known section, a section or a keyed element twice).
bool ParseProfile(std::string_view xml, Profile& profile, std::string& error);
// The file's text; false with the reason in `error` when a text holds what XML or the 8-bit
// texts cannot carry (bytes that are no UTF-8, control characters) or a kept section no
// longer parses.
bool FormatProfile(const Profile& profile, std::string& xml, std::string& error);

bool LoadProfile(const std::string& path, Profile& profile, std::string& error);
// Writes a new file beside `path` that then replaces it, so `path` is never half written.
bool SaveProfile(const std::string& path, const Profile& profile, std::string& error);

// The phone a profile describes.
struct ProfiledPhone {
    std::shared_ptr<Phone> phone;         // the router with the servers that hold the profile's state
    std::shared_ptr<ProductFacts> facts;  // the versions and the FTD mode
    Profile base;                         // the profile it was made from
};

ProfiledPhone MakePhone(const Profile& profile);
// The phone's state now, as a profile (the sections it does not know as they came). Take it
// between exchanges, as the servers' state is read without their lock.
Profile CurrentProfile(const ProfiledPhone& phone);

}  // namespace phone
