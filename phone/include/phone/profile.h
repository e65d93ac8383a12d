// The phone profile: the state of a simulated phone as XML text, so that a phone can be
// described, backed up, restored into and compared afterwards. A profile is made into a
// phone (MakePhone), and the phone's state taken back into a profile (CurrentProfile).
// Reading and writing the file it lives in is the host's business.
//
//     <?xml version="1.0" encoding="UTF-8"?>
//     <PhoneProfile Version="1">
//       <Versions>                          the texts of the host's version reader; an absent
//         <McuSoftware>V 21.0.045           element: the phone has no such part
//     12-03-08 ...</McuSoftware>
//         <Ppm>...</Ppm> <AdspSoftware>...</AdspSoftware> <ApeCore>...</ApeCore> <ApeTest>...</ApeTest>
//       </Versions>
//       <FtdMode>Operator</FtdMode>         RD, Infra, Operator, Idle, or a number
//       <Info IsiVersion="8.23">...</Info>  then one section per server, each written and read
//       <Settings>...</Settings>            by the server's own code (phone/servers/*.cpp)
//     </PhoneProfile>
//
// Texts are element contents, kept exactly (line breaks and blanks included). Numbers are
// decimal or hexadecimal after "0x"; lists of them are separated by blanks. Each section may
// be left out (its server then has the state it has without one) and comes at most once. A
// section this build does not know is kept as it stands and written back, so a profile made
// for a phone with more servers survives a run of this one.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "phone/device.h"
#include "phone/product_facts.h"

namespace phone {

// The state one section of the profile holds. Each server's file defines the state of its
// section, with the values a phone has when the section is left out as its defaults.
class SectionState {
public:
    virtual ~SectionState() = default;
    virtual std::unique_ptr<SectionState> Clone() const = 0;
    virtual bool Equals(const SectionState& other) const = 0;
};

// The base of a section's state `S`, which names its element (`S::kName`) and compares.
template <class S>
class SectionStateOf : public SectionState {
public:
    std::unique_ptr<SectionState> Clone() const override { return std::make_unique<S>(static_cast<const S&>(*this)); }
    bool Equals(const SectionState& other) const override
    {
        const auto* same = dynamic_cast<const S*>(&other);
        return same && *same == static_cast<const S&>(*this);
    }
    // What `S` compares by default: its own members.
    bool operator==(const SectionStateOf&) const { return true; }
};

struct Profile {
    VersionTexts versions;
    std::int32_t ftdMode = ftd::kRd;
    // The sections this build knows, by name; one left out holds its defaults.
    std::map<std::string, std::unique_ptr<SectionState>, std::less<>> sections;
    // The sections this build does not know, each the XML of its element.
    std::vector<std::string> otherSections;

    Profile() = default;
    Profile(const Profile& other);
    Profile& operator=(const Profile& other);
    Profile(Profile&&) noexcept = default;
    Profile& operator=(Profile&&) noexcept = default;

    // Equal when every section holds the same state, a missing one counting as its defaults.
    bool operator==(const Profile& other) const;

    // The state of section `S`, made with its defaults on first use.
    template <class S>
    S& Section()
    {
        auto& slot = sections[S::kName];
        if (!slot)
            slot = std::make_unique<S>();
        return static_cast<S&>(*slot);
    }
    template <class S>
    const S& Section() const
    {
        static const S defaults;
        const auto found = sections.find(S::kName);
        return found == sections.end() || !found->second ? defaults : static_cast<const S&>(*found->second);
    }

    // The built-in demo phone.
    static Profile Demo();
};

// A phone of the demo's model without user data: every server at the demo's version, every
// setting the demo holds there with its bytes zeroed, no product-profile values, no files.
Profile MakeBlankProfile();

// The profile in `xml`; false with the reason in `error` for text that is no profile of this
// form (not XML, a document type declaration, another root or version, an unknown element or
// a bad value inside a known section, a section or a keyed element twice).
bool ParseProfile(std::string_view xml, Profile& profile, std::string& error);
// Replaces the section that `xml` holds (one section element, as in a profile's text) by the
// state it describes; false with the reason in `error` for text that is no section of this
// build or does not parse as one. A program builds the phone it needs this way, in the
// profile's own terms.
bool ParseProfileSection(std::string_view xml, Profile& profile, std::string& error);
// The profile's text; false with the reason in `error` when a text holds what XML or the
// server's texts cannot carry (bytes that are no UTF-8, control characters) or a kept section
// no longer parses.
bool FormatProfile(const Profile& profile, std::string& xml, std::string& error);

// The phone a profile describes.
struct ProfiledPhone {
    std::shared_ptr<Device> phone;        // the phone whose servers hold the profile's state
    std::shared_ptr<ProductFacts> facts;  // its host port: the versions, the FTD mode and the files
    Profile base;                     // the profile it was made from
};

ProfiledPhone MakePhone(const Profile& profile);
// The phone's state now, as a profile (the sections it does not know as they came). Take it
// between exchanges, as the servers' state is read without their lock.
Profile CurrentProfile(const ProfiledPhone& phone);

}  // namespace phone
