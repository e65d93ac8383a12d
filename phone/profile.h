// The phone profile: the state of a simulated phone as an XML file, so that a phone can be
// described, backed up, restored into and compared afterwards. A profile is loaded into a
// phone (MakePhone), and the phone's state taken back into a profile (CurrentProfile).
//
//     <?xml version="1.0" encoding="UTF-8"?>
//     <PhoneProfile Version="1">
//       <Versions>                    the texts of the host's version reader; an absent
//         <McuSoftware>V 01.00        element: the phone has no such part
//     20-11-07 ...</McuSoftware>
//         <Ppm>...</Ppm> <AdspSoftware>...</AdspSoftware> <ApeCore>...</ApeCore> <ApeTest>...</ApeTest>
//       </Versions>
//       <FtdMode>Operator</FtdMode>   RD, Infra, Operator, Idle, or a number
//       <Info>                        what the product-information server answers
//         <ContentPackage>...</ContentPackage>
//         <Content Code="1">...</Content> ...       one per content location
//         <Variant>...</Variant>
//         <Rofs Code="1">...</Rofs> ...             one per variant image
//         <RatBands Technologies="0x3" Gsm="0xF" Wcdma="0x80000001"/> ...
//       </Info>
//       <Settings>                    what the NVD and garbage-settings servers hold, in hex
//         <Nvd Number="0x2001">13C42C01</Nvd> ...   one per NVD area
//         <Garbage Number="10">707400</Garbage> ... one per garbage setting
//       </Settings>
//     </PhoneProfile>
//
// Texts are element contents, kept exactly (line breaks and blanks included). Numbers are
// decimal or hexadecimal after "0x". Each section may be left out (its defaults hold) and
// comes at most once. A section this build does not know is kept as it stands and written
// back, so a profile made for a phone with more servers survives a run of this one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "phone/demo_settings.h"
#include "phone/phone.h"
#include "phone/product_facts.h"

namespace phone {

// A version text with the code that tells which content or image it belongs to.
struct CodedVersion {
    std::uint16_t code = 0;
    std::string text;
    bool operator==(const CodedVersion&) const = default;
};

// One radio-access-technology band record: the technologies present (bit 1 GSM, bit 2
// WCDMA) and the band masks of GSM and WCDMA.
struct RatBands {
    std::uint32_t technologies = 0;
    std::uint32_t gsm = 0;
    std::uint32_t wcdma = 0;
    bool operator==(const RatBands&) const = default;
};

// What the product-information server knows of the phone's content and variant.
struct InfoProfile {
    std::optional<std::string> contentPackage;
    std::vector<CodedVersion> contents;  // in the order the server sends them
    std::optional<std::string> variant;
    std::vector<CodedVersion> rofs;
    std::vector<RatBands> bands;
    bool operator==(const InfoProfile&) const = default;
};

struct Profile {
    VersionTexts versions;
    std::int32_t ftdMode = ftd::kRd;
    InfoProfile info;
    StoredSettings settings;
    // The sections this build does not know, each the XML of its element.
    std::vector<std::string> otherSections;

    bool operator==(const Profile&) const = default;

    // The built-in demo phone.
    static Profile Demo();
};

// The profile in a file's text; false with the reason in `error` for text that is no profile
// of this form (not XML, a document type declaration, another root or version, an unknown
// element or a bad value inside a known section, a section twice).
bool ParseProfile(std::string_view xml, Profile& profile, std::string& error);
// The file's text; false with the reason in `error` when a text holds what XML cannot carry
// (bytes that are no UTF-8, control characters) or a kept section no longer parses.
bool FormatProfile(const Profile& profile, std::string& xml, std::string& error);

bool LoadProfile(const std::string& path, Profile& profile, std::string& error);
// Writes a new file beside `path` that then replaces it, so `path` is never half written.
bool SaveProfile(const std::string& path, const Profile& profile, std::string& error);

// The phone a profile describes.
struct ProfiledPhone {
    std::shared_ptr<Phone> phone;          // the router with the servers that hold the profile's state
    std::shared_ptr<ProductFacts> facts;   // the versions and the FTD mode
    Profile base;                          // the profile it was made from
};

ProfiledPhone MakePhone(const Profile& profile);
// The phone's state now, as a profile (the sections it does not know as they came).
Profile CurrentProfile(const ProfiledPhone& phone);

}  // namespace phone
