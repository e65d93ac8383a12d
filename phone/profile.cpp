#include "phone/profile.h"

#include <array>
#include <utility>

#include "phone/phone.h"
#include "phone/profile_xml.h"
#include "phone/section.h"

namespace phone {

namespace {

using namespace xml;

constexpr char kRoot[] = "PhoneProfile";
constexpr char kFormatVersion[] = "1";
constexpr char kHeaderComment[] =
    " A phone profile: the state of a simulated phone, for kxtool backup and restore with this file\n"
    "     as the phone. Texts are kept exactly as they stand between the tags; numbers are decimal or\n"
    "     hexadecimal after 0x. ";

const std::array<std::pair<const char*, std::optional<std::string> VersionTexts::*>, 5> kVersionElements = {{
    {"McuSoftware", &VersionTexts::mcuSoftware},
    {"Ppm", &VersionTexts::ppm},
    {"AdspSoftware", &VersionTexts::adspSoftware},
    {"ApeCore", &VersionTexts::apeCore},
    {"ApeTest", &VersionTexts::apeTest},
}};

const std::array<std::pair<std::int32_t, const char*>, 4> kFtdModeNames = {{
    {ftd::kRd, "RD"},
    {ftd::kInfra, "Infra"},
    {ftd::kOperator, "Operator"},
    {ftd::kIdle, "Idle"},
}};

struct RankedSection {
    int rank;
    std::unique_ptr<ProfileSection> section;
};

std::vector<RankedSection>& Registry()
{
    static std::vector<RankedSection> registry;
    return registry;
}

std::vector<const ProfileSection*>& Ordered()
{
    static std::vector<const ProfileSection*> ordered;
    return ordered;
}

void ParseVersions(xmlNode* section, VersionTexts& versions)
{
    std::vector<std::string> seen;
    for (xmlNode* element : Elements(section)) {
        TakeOnce(seen, element);
        const auto found = std::ranges::find_if(kVersionElements, [&](const auto& e) { return Name(element) == e.first; });
        if (found == kVersionElements.end())
            Fail("unknown element " + Name(element) + " in Versions" + Where(element));
        versions.*(found->second) = TextOf(element);
    }
}

std::int32_t ParseFtdMode(xmlNode* section)
{
    const std::string text = TextOf(section);
    for (const auto& [mode, name] : kFtdModeNames)
        if (text == name)
            return mode;
    return Number<std::int32_t>(text, "FtdMode" + Where(section));
}

std::string FtdModeText(std::int32_t mode)
{
    for (const auto& [number, name] : kFtdModeNames)
        if (number == mode)
            return name;
    return std::to_string(mode);
}

// The state of `section` in `profile`: its own, or the section's defaults.
const SectionState& StateOf(const Profile& profile, const ProfileSection& section, std::unique_ptr<SectionState>& defaults)
{
    const auto found = profile.sections.find(section.Name());
    if (found != profile.sections.end() && found->second)
        return *found->second;
    defaults = section.Defaults();
    return *defaults;
}

void WriteProfile(Writer& out, const Profile& profile)
{
    xmlNode* versions = out.Element(out.Root(), "Versions");
    for (const auto& [name, member] : kVersionElements)
        if (const auto& text = profile.versions.*member)
            out.TextElement(versions, name, *text);
    out.TextElement(out.Root(), "FtdMode", FtdModeText(profile.ftdMode));
    for (const ProfileSection* section : RegisteredSections()) {
        std::unique_ptr<SectionState> defaults;
        section->Format(out, StateOf(profile, *section, defaults));
    }
    for (const std::string& other : profile.otherSections)
        out.Keep(other);
}

// A profile whose every section holds the state `pick` gives.
template <class Pick>
Profile WithSections(Pick pick)
{
    Profile profile;
    for (const ProfileSection* section : RegisteredSections())
        profile.sections[section->Name()] = pick(*section);
    return profile;
}

}  // namespace

bool RegisterSection(std::unique_ptr<ProfileSection> section, int rank)
{
    auto& registry = Registry();
    const auto at = std::ranges::upper_bound(registry, rank, {}, &RankedSection::rank);
    registry.insert(at, {rank, std::move(section)});
    Ordered().clear();
    for (const RankedSection& entry : registry)
        Ordered().push_back(entry.section.get());
    return true;
}

const std::vector<const ProfileSection*>& RegisteredSections() { return Ordered(); }

const ProfileSection* FindSection(std::string_view name)
{
    for (const ProfileSection* section : RegisteredSections())
        if (name == section->Name())
            return section;
    return nullptr;
}

Profile::Profile(const Profile& other) : versions(other.versions), ftdMode(other.ftdMode), otherSections(other.otherSections)
{
    for (const auto& [name, state] : other.sections)
        if (state)
            sections.emplace(name, state->Clone());
}

Profile& Profile::operator=(const Profile& other)
{
    if (this != &other) {
        Profile copy(other);
        *this = std::move(copy);
    }
    return *this;
}

bool Profile::operator==(const Profile& other) const
{
    if (versions != other.versions || ftdMode != other.ftdMode || otherSections != other.otherSections)
        return false;
    for (const ProfileSection* section : RegisteredSections()) {
        std::unique_ptr<SectionState> mine, theirs;
        if (!StateOf(*this, *section, mine).Equals(StateOf(other, *section, theirs)))
            return false;
    }
    return true;
}

Profile Profile::Demo()
{
    Profile demo = WithSections([](const ProfileSection& section) { return section.Demo(); });
    // The version reader's texts agree with what the Info server tells of the same parts.
    demo.versions.mcuSoftware = "V 21.0.045\n12-03-08\nRM-424\n(c) Velmora";
    demo.versions.ppm = "V 21.0.045\nEN DE FR";
    demo.versions.adspSoftware = "ADSP 5.0.1";
    demo.versions.apeCore = "APE 21.045";
    demo.versions.apeTest = "APE TEST 21.045.2";
    demo.ftdMode = ftd::kOperator;
    return demo;
}

Profile MakeBlankProfile()
{
    Profile blank = WithSections([](const ProfileSection& section) { return section.Blank(); });
    blank.versions = Profile::Demo().versions;  // the model's software, which is no user data
    blank.ftdMode = ftd::kRd;
    return blank;
}

bool ParseProfile(std::string_view text, Profile& profile, std::string& error)
{
    try {
        Profile parsed;
        DocPtr doc = ReadDocument(text);
        xmlNode* root = xmlDocGetRootElement(doc.get());
        if (!root || Name(root) != kRoot)
            Fail(std::string("the root element is not ") + kRoot);
        if (Attribute(root, "Version") != kFormatVersion)
            Fail(std::string("a profile of another version than ") + kFormatVersion);
        std::vector<std::string> seen;
        for (xmlNode* element : Elements(root)) {
            const std::string name = Name(element);
            const ProfileSection* section = FindSection(name);
            if (section || name == "Versions" || name == "FtdMode")
                TakeOnce(seen, element);
            if (name == "Versions")
                ParseVersions(element, parsed.versions);
            else if (name == "FtdMode")
                parsed.ftdMode = ParseFtdMode(element);
            else if (section)
                section->Parse(element, *(parsed.sections[name] = section->Defaults()));
            else
                parsed.otherSections.push_back(Serialize(doc.get(), element));
        }
        profile = std::move(parsed);
        return true;
    } catch (const ProfileError& e) {
        error = e.reason;
    } catch (const std::bad_alloc&) {
        error = "no memory to read the profile";
    }
    return false;
}

bool ParseProfileSection(std::string_view text, Profile& profile, std::string& error)
{
    try {
        DocPtr doc = ReadDocument(text);
        xmlNode* element = xmlDocGetRootElement(doc.get());
        const ProfileSection* section = element ? FindSection(Name(element)) : nullptr;
        if (!section)
            Fail((element ? Name(element) : std::string("the text")) + " is no section of the profile");
        std::unique_ptr<SectionState> parsed = section->Defaults();
        section->Parse(element, *parsed);
        profile.sections[section->Name()] = std::move(parsed);
        return true;
    } catch (const ProfileError& e) {
        error = e.reason;
    } catch (const std::bad_alloc&) {
        error = "no memory to read the section";
    }
    return false;
}

bool FormatProfile(const Profile& profile, std::string& text, std::string& error)
{
    try {
        Writer out(kRoot, kFormatVersion, kHeaderComment);
        WriteProfile(out, profile);
        text = out.Text();
        return true;
    } catch (const ProfileError& e) {
        error = e.reason;
    } catch (const std::bad_alloc&) {
        error = "no memory to write the profile";
    }
    return false;
}

ProfiledPhone MakePhone(const Profile& profile)
{
    ProfiledPhone made;
    auto phone = std::make_shared<Phone>();
    made.facts = std::make_shared<ProductFacts>(profile.versions, profile.ftdMode);
    made.base = profile;
    PhoneParts parts{*phone, *made.facts};
    for (const ProfileSection* section : RegisteredSections()) {
        std::unique_ptr<SectionState> defaults;
        section->Build(StateOf(profile, *section, defaults), parts);
    }
    made.phone = std::move(phone);
    return made;
}

Profile CurrentProfile(const ProfiledPhone& made)
{
    Profile current = made.base;
    current.versions = made.facts->Versions();
    current.ftdMode = made.facts->FtdMode();
    auto& phone = dynamic_cast<Phone&>(*made.phone);
    PhoneParts parts{phone, *made.facts};
    for (const ProfileSection* section : RegisteredSections()) {
        auto& state = current.sections[section->Name()];
        if (!state)
            state = section->Defaults();
        section->Read(parts, *state);
    }
    return current;
}

}  // namespace phone
