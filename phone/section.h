// A section of the phone profile and the servers it describes. Each server's file defines
// its section (the state, how it is read from and written to the profile, how the servers
// are made from it and their state taken back) and registers it; the profile's own code
// knows no server.
#pragma once

#include <memory>
#include <vector>

#include "phone/profile.h"

struct _xmlNode;

namespace phone {

class Phone;
namespace xml {
class Writer;
}

// What the servers of a section are made into.
struct PhoneParts {
    Phone& phone;
    ProductFacts& facts;
};

class ProfileSection {
public:
    virtual ~ProfileSection() = default;

    virtual const char* Name() const = 0;
    // The state of a profile without the section, of the demo phone, and of a blank phone.
    virtual std::unique_ptr<SectionState> Defaults() const = 0;
    virtual std::unique_ptr<SectionState> Demo() const = 0;
    virtual std::unique_ptr<SectionState> Blank() const = 0;

    // Fills `state` (its defaults) from the section's element; throws xml::ProfileError.
    virtual void Parse(_xmlNode* element, SectionState& state) const = 0;
    // Writes the section as the last child of the root, or nothing when it holds only what
    // a profile without it means.
    virtual void Format(xml::Writer& out, const SectionState& state) const = 0;
    virtual void Build(const SectionState& state, PhoneParts& parts) const = 0;
    // Takes the servers' state back into `state`, which holds the state they were made from.
    virtual void Read(PhoneParts& parts, SectionState& state) const = 0;
};

// A section whose state is `S`.
template <class S>
class SectionOf : public ProfileSection {
public:
    const char* Name() const final { return S::kName; }
    std::unique_ptr<SectionState> Defaults() const final { return std::make_unique<S>(); }
    std::unique_ptr<SectionState> Demo() const final { return std::make_unique<S>(DemoState()); }
    std::unique_ptr<SectionState> Blank() const final { return std::make_unique<S>(BlankState()); }
    void Parse(_xmlNode* element, SectionState& state) const final { ParseState(element, static_cast<S&>(state)); }
    void Format(xml::Writer& out, const SectionState& state) const final { FormatState(out, static_cast<const S&>(state)); }
    void Build(const SectionState& state, PhoneParts& parts) const final { BuildState(static_cast<const S&>(state), parts); }
    void Read(PhoneParts& parts, SectionState& state) const final { ReadState(parts, static_cast<S&>(state)); }

protected:
    virtual S DemoState() const { return S{}; }
    virtual S BlankState() const = 0;
    virtual void ParseState(_xmlNode* element, S& state) const = 0;
    virtual void FormatState(xml::Writer& out, const S& state) const = 0;
    virtual void BuildState(const S& state, PhoneParts& parts) const = 0;
    virtual void ReadState(PhoneParts& parts, S& state) const = 0;
};

// Adds a section to every profile; `rank` orders the sections in a written profile (the
// lower first). Call it from the initializer of a namespace-scope constant of the server's file.
bool RegisterSection(std::unique_ptr<ProfileSection> section, int rank);
// The registered sections in their order.
const std::vector<const ProfileSection*>& RegisteredSections();
const ProfileSection* FindSection(std::string_view name);

}  // namespace phone
