/*
 * Reads, checks and writes the WAP connection section of a phone profile in XML, and links it to
 * the server. Tables pair attribute names with struct members, so a single reader and a single
 * writer handle every part and the two directions use the same names. Parsing checks the limits
 * that the message layouts rely on and reports a breach through Fail; the code after such a call
 * counts on it not returning. The section class builds the server from the parsed state and later
 * takes the server's state back for writing.
 */
#include "phone/servers/wap.h"

#include <type_traits>
#include <variant>

#include "phone/phone.h"
#include "phone/profile_xml.h"
#include "phone/section.h"
#include "phone/servers/wap_layout.h"
#include "platform/codepage.h"

namespace phone {

namespace {

using namespace xml;
using wap_layout::kNewBookmark;
using wap_layout::kProtocolBlock;

// The attributes of the profile's elements: bytes, words and texts by name.
template <class T>
T NumberOr(const xmlNode* element, const char* name, T otherwise = 0)
{
    // The fallback applies to a missing attribute; one that is present goes through
    // NumberAttribute.
    return Attribute(element, name) ? NumberAttribute<T>(element, name) : otherwise;
}
std::u16string TextAttribute(const xmlNode* element, const char* name)
{
    // A missing attribute reads as an empty text, so the two cannot be told apart afterwards.
    return platform::utf8_to_wide(Attribute(element, name).value_or(""));
}
void Put(xmlNode* element, const char* name, const std::u16string& text)
{
    Writer::Attribute(element, name, platform::wide_to_utf8(text));
}
// Bytes and words widen to this overload, so a byte is written as a decimal number and not as a
// character.
void Put(xmlNode* element, const char* name, DWORD number) { Writer::Attribute(element, name, std::to_string(number)); }

// The attributes of a part of a set: a text (at most 255 characters, as the messages carry
// them), a byte or a 16-bit number, by name.
template <class T>
struct Attr {
    // The variant records the member's type, which selects how it is read and written. A bool
    // member does not fit, so such fields are handled by hand.
    const char* name;
    std::variant<std::u16string T::*, BYTE T::*, WORD T::*> member;
};

// Joins several lambdas into one visitor by inheriting their call operators; the guide below it
// lets their types be deduced from the braces.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Every member in the table is assigned: a missing attribute sets an empty text or 0, whatever
// default the struct had. The table is taken by reference to an array so that its length comes
// from its type.
template <class T, std::size_t N>
void ReadAttributes(const xmlNode* element, T& part, const Attr<T> (&attributes)[N])
{
    for (const Attr<T>& attribute : attributes)
        std::visit(Overloaded{[&](std::u16string T::*text) {
                                  part.*text = TextAttribute(element, attribute.name);
                                  // The messages store a text's length in one byte, so a longer
                                  // text could not be sent with a correct count.
                                  if ((part.*text).size() > 255)
                                      Fail(Name(element) + " " + attribute.name + ": more than 255 characters" + Where(element));
                              },
                              [&](BYTE T::*value) { part.*value = NumberOr<BYTE>(element, attribute.name); },
                              [&](WORD T::*value) { part.*value = NumberOr<WORD>(element, attribute.name); }},
                   attribute.member);
}

// For a text member both lambdas match, and the non-template one wins; bytes and words go to the
// generic one.
template <class T, std::size_t N>
void WriteAttributes(xmlNode* element, const T& part, const Attr<T> (&attributes)[N])
{
    for (const Attr<T>& attribute : attributes)
        std::visit(Overloaded{[&](std::u16string T::*text) { Put(element, attribute.name, part.*text); },
                              [&](auto T::*value) { Put(element, attribute.name, part.*value); }},
                   attribute.member);
}

// Guts and Application are not attributes but child elements, which ParseSet and FormatSet treat
// separately.
const Attr<WapPhoneSet> kSetAttributes[] = {{"Name", &WapPhoneSet::name},
                                            {"Homepage", &WapPhoneSet::homepage},
                                            {"ConnectionType", &WapPhoneSet::connectionType},
                                            {"Security", &WapPhoneSet::security},
                                            {"Bearer", &WapPhoneSet::bearer},
                                            {"Lock", &WapPhoneSet::lock}};
const Attr<WapSmsData> kSmsAttributes[] = {{"Destination", &WapSmsData::destination}, {"Gateway", &WapSmsData::gateway}};
// Used for both GsmData and TdmaData, which share one struct.
const Attr<WapCsdData> kCsdAttributes[] = {
    {"Authorization", &WapCsdData::authorization}, {"CallType", &WapCsdData::callType},
    {"Speed", &WapCsdData::speed},                 {"Login", &WapCsdData::login},
    {"PostDial", &WapCsdData::postDial},           {"Destination", &WapCsdData::destination},
    {"Gateway", &WapCsdData::gateway},             {"User", &WapCsdData::user},
    {"Password", &WapCsdData::password}};
const Attr<WapUssdData> kUssdAttributes[] = {{"DestinationType", &WapUssdData::destinationType},
                                             {"Destination", &WapUssdData::destination},
                                             {"Gateway", &WapUssdData::gateway}};
const Attr<WapGprsData> kGprsAttributes[] = {
    {"Authorization", &WapGprsData::authorization}, {"ContextType", &WapGprsData::contextType},
    {"Login", &WapGprsData::login},                 {"AccessPoint", &WapGprsData::accessPoint},
    {"IpAddress", &WapGprsData::ipAddress},         {"User", &WapGprsData::user},
    {"Password", &WapGprsData::password}};
const Attr<WapProxiesData> kProxiesAttributes[] = {
    {"Enabled", &WapProxiesData::enabled}, {"PrimaryPort", &WapProxiesData::primaryPort},
    {"SecondaryPort", &WapProxiesData::secondaryPort}, {"Primary", &WapProxiesData::primary},
    {"Secondary", &WapProxiesData::secondary}};
// The four proxy entries are missing here because they are child elements with a table of their
// own.
const Attr<WapProxyDataData> kProxyDataAttributes[] = {
    {"Enable", &WapProxyDataData::enable},
    {"TerminalAuthorization", &WapProxyDataData::terminalAuthorization},
    {"ProxyAuthorization", &WapProxyDataData::proxyAuthorization},
    {"TerminalUser", &WapProxyDataData::terminalUser},
    {"TerminalPassword", &WapProxyDataData::terminalPassword},
    {"ProxyUser", &WapProxyDataData::proxyUser},
    {"ProxyPassword", &WapProxyDataData::proxyPassword}};
const Attr<WapProxyEntryData> kProxyAttributes[] = {
    {"Id", &WapProxyEntryData::id},     {"Port", &WapProxyEntryData::port}, {"AddressType", &WapProxyEntryData::addressType},
    {"Push", &WapProxyEntryData::push}, {"Pull", &WapProxyEntryData::pull}, {"Address", &WapProxyEntryData::address}};
const Attr<WapDnsData> kDnsAttributes[] = {{"Primary", &WapDnsData::primary}, {"Secondary", &WapDnsData::secondary}};
// Locked is a bool, so ParseState and FormatState handle it beside this table.
const Attr<WapPhoneBookmark> kBookmarkAttributes[] = {{"Id", &WapPhoneBookmark::id},
                                                      {"Name", &WapPhoneBookmark::name},
                                                      {"Url", &WapPhoneBookmark::url},
                                                      {"GoToMenu", &WapPhoneBookmark::goToMenu}};

// Each optional part of a set: its element and attributes, read and written the same way.
template <class Visit>
void ForEachPart(Visit&& visit)
{
    // The visitor gets a different member type in each call, so it has to be a generic lambda. The
    // order here is the order in which the parts are written; a reader matches by name and accepts
    // any order. A new attribute-based part needs one more line here.
    visit("Sms", &WapPhoneSet::sms, kSmsAttributes);
    visit("GsmData", &WapPhoneSet::csd, kCsdAttributes);
    visit("Ussd", &WapPhoneSet::ussd, kUssdAttributes);
    visit("Gprs", &WapPhoneSet::gprs, kGprsAttributes);
    visit("TdmaData", &WapPhoneSet::tdma, kCsdAttributes);
    visit("Proxies", &WapPhoneSet::proxies, kProxiesAttributes);
    visit("ProxyData", &WapPhoneSet::proxyData, kProxyDataAttributes);
    visit("Dns", &WapPhoneSet::dns, kDnsAttributes);
}

void ParseProxyEntries(xmlNode* part, WapProxyDataData& data)
{
    // Entries fill from the front, and with fewer than four elements the rest keep their defaults.
    std::size_t entry = 0;
    for (xmlNode* proxy : Elements(part)) {
        // The count is tested before the entry is indexed, so a fifth Proxy ends here.
        if (Name(proxy) != "Proxy" || entry == data.entries.size())
            Fail("ProxyData holds at most four Proxy elements" + Where(proxy));
        ReadAttributes(proxy, data.entries[entry++], kProxyAttributes);
    }
}

// Reads the set's own attributes, then its child elements, and last checks the rules that need the
// finished parts.
WapPhoneSet ParseSet(xmlNode* element)
{
    WapPhoneSet set;
    ReadAttributes(element, set, kSetAttributes);
    if (set.bearer > 5 || set.lock > 2 || set.connectionType > 1)
        Fail("Set: Bearer 0 to 5, Lock 0 to 2, ConnectionType 0 or 1" + Where(element));
    std::vector<std::string> seen;
    for (xmlNode* part : Elements(element)) {
        TakeOnce(seen, part);
        const std::string name = Name(part);
        bool known = false;
        ForEachPart([&](const char* partName, auto member, const auto& attributes) {
            if (name != partName)
                return;
            known = true;
            // The part is created before its attributes are read, so an empty Sms element still
            // gives the set an SMS part, with blank values.
            ReadAttributes(part, (set.*member).emplace(), attributes);
        });
        // Relies on the visit above having just created the proxy data, so it has to come after
        // it.
        if (name == "ProxyData")
            ParseProxyEntries(part, *set.proxyData);
        else if (name == "Guts")
            set.guts = true;
        else if (name == "Application")
            set.application = WapApplicationBlock{NumberOr<BYTE>(part, "Count", 1), HexBytes(TextOf(part), "Application" + Where(part))};
        else if (!known)
            Fail("unknown element " + name + " in Set" + Where(part));
    }
    // ParseCsd refuses the same values in a message, so a set from either source keeps to call
    // types 0 and 1, which decide where the speed is written.
    for (const auto* csd : {&set.csd, &set.tdma})
        if (*csd && (*csd)->callType > 1)
            Fail("Set: a CallType of 0 or 1" + Where(element));
    // AppendSubBlocks sends these two texts as single bytes and would cut a wider character.
    if (set.proxies)
        for (const std::u16string* text : {&set.proxies->primary, &set.proxies->secondary})
            if (std::ranges::any_of(*text, [](char16_t c) { return c > 0xFF; }))
                Fail("Proxies: a proxy of 8-bit characters" + Where(element));
    // The size test comes first so that bytes 0, 2 and 3 can be read. A block starting 0E 00 00 1C
    // must be 28 bytes long. The nested sub-blocks are not looked into, so an error within them
    // passes this check.
    if (const auto& block = set.application;
        block && (block->bytes.size() < 4 || block->bytes[0] != kProtocolBlock ||
                  (std::size_t{block->bytes[2]} << 8 | block->bytes[3]) != block->bytes.size()))
        Fail("Application: a protocol sub-block (0E) whose length is the whole block's" + Where(element));
    return set;
}

// Writes what ParseSet reads, with absent parts left out, so that presence survives a round trip
// even for a part with blank values.
void FormatSet(Writer& out, xmlNode* parent, const WapPhoneSet& set)
{
    xmlNode* element = out.Element(parent, "Set");
    WriteAttributes(element, set, kSetAttributes);
    ForEachPart([&](const char* partName, auto member, const auto& attributes) {
        if (!(set.*member))
            return;
        xmlNode* part = out.Element(element, partName);
        WriteAttributes(part, *(set.*member), attributes);
        // Proxy data is the one part with children. All its entries are written, blank ones
        // included, which keeps each at its position when read back.
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(*(set.*member))>, WapProxyDataData>)
            for (const WapProxyEntryData& entry : set.proxyData->entries)
                WriteAttributes(out.Element(part, "Proxy"), entry, kProxyAttributes);
    });
    if (set.guts)
        out.Element(element, "Guts");
    // The bytes become the element's text and the count an attribute on the element that
    // TextElement returns.
    if (set.application)
        Put(out.TextElement(element, "Application", HexText(set.application->bytes)), "Count", set.application->count);
}

class WapProfileSection final : public SectionOf<WapConnectionSection> {
    WapConnectionSection DemoState() const override
    {
        WapConnectionSection demo;
        demo.state = DemoWapConnection();
        return demo;
    }
    WapConnectionSection BlankState() const override { return {}; }

    void ParseState(xmlNode* section, WapConnectionSection& parsed) const override
    {
        WapConnectionState& state = parsed.state;
        // Without the attribute the highest version is taken, not 0.
        state.serverVersion = NumberOr<BYTE>(section, "ServerVersion", WapConnectionServer::kHighestVersion);
        if (state.serverVersion > WapConnectionServer::kHighestVersion)
            Fail("WapConnection ServerVersion: 0 to 7" + Where(section));
        std::vector<std::string> seen;
        for (xmlNode* element : Elements(section)) {
            const std::string name = xml::Name(element);
            if (name == "Settings") {
                const BYTE type = KeyOnce<BYTE>(seen, element, "Type");
                // Checked before the type is used as a key below, so no settings are made for a
                // type the server does not have.
                if (!WapConnectionServer::IsSetType(type))
                    Fail("Settings Type: 0, 1 or 3 to 9" + Where(element));
                WapSettingsOfType& settings = state.types[type];
                settings.activeSet = NumberOr<BYTE>(element, "ActiveSet");
                settings.lockedSetsHidden = NumberOr<BYTE>(element, "LockedSetsHidden") != 0;
                for (xmlNode* set : Elements(element)) {
                    if (xml::Name(set) != "Set")
                        Fail("unknown element " + xml::Name(set) + " in Settings" + Where(set));
                    settings.sets.push_back(ParseSet(set));
                }
                // Tested once all sets are read; 20 sets pass and the 21st is refused here.
                if (settings.sets.size() > WapConnectionServer::kMaxSets)
                    Fail("Settings: at most 20 sets" + Where(element));
            } else if (name == "Bookmark") {
                KeyOnce<WORD>(seen, element, "Id");
                WapPhoneBookmark bookmark;
                ReadAttributes(element, bookmark, kBookmarkAttributes);
                // Any non-zero number counts as locked, and FormatState writes it back as 1.
                bookmark.locked = NumberOr<BYTE>(element, "Locked") != 0;
                // 65535 is kNewBookmark, which the messages use as a special id, so a stored
                // bookmark must not have it.
                if (bookmark.id == 0 || bookmark.id == kNewBookmark || bookmark.goToMenu > 1)
                    Fail("Bookmark: an Id of 1 to 65534 and GoToMenu 0 or 1" + Where(element));
                state.bookmarks.push_back(std::move(bookmark));
            } else {
                Fail("unknown element " + name + " in WapConnection" + Where(element));
            }
        }
        if (state.bookmarks.size() > WapConnectionServer::kMaxBookmarks)
            Fail("WapConnection: at most 30 bookmarks" + Where(section));
    }

    void FormatState(Writer& out, const WapConnectionSection& written) const override
    {
        // A state equal to the default one, which is also what BlankState returns, leaves no
        // element in the profile.
        if (written == WapConnectionSection{})
            return;
        const WapConnectionState& state = written.state;
        xmlNode* section = out.Element(out.Root(), WapConnectionSection::kName);
        Put(section, "ServerVersion", state.serverVersion);
        for (const auto& [type, settings] : state.types) {
            // Settings that differ in any field are written, so a type without sets still appears
            // if, say, its active set is not the default.
            if (settings == WapSettingsOfType{})
                continue;
            xmlNode* element = out.Element(section, "Settings");
            Put(element, "Type", type);
            Put(element, "ActiveSet", settings.activeSet);
            Put(element, "LockedSetsHidden", settings.lockedSetsHidden ? 1 : 0);
            for (const WapPhoneSet& set : settings.sets)
                FormatSet(out, element, set);
        }
        for (const WapPhoneBookmark& bookmark : state.bookmarks) {
            xmlNode* element = out.Element(section, "Bookmark");
            WriteAttributes(element, bookmark, kBookmarkAttributes);
            Put(element, "Locked", bookmark.locked ? 1 : 0);
        }
    }

    void BuildState(const WapConnectionSection& state, PhoneParts& parts) const override
    {
        // The phone takes over ownership of the server.
        parts.phone.AddServer(std::make_unique<WapConnectionServer>(state.state));
    }

    void ReadState(PhoneParts& parts, WapConnectionSection& state) const override
    {
        // The cast gives null when no server is found or it is of another class; the section's
        // state is then left as it was.
        if (auto* server = dynamic_cast<WapConnectionServer*>(parts.phone.FindServer(WapConnectionServer::kResource)))
            state.state = server->State();
    }
};

// The initializer does the registration during static initialization, so no other code has to call
// it. The variable exists to hold the result and is not read, hence the attribute.
[[maybe_unused]] const bool kRegistered = RegisterSection(std::make_unique<WapProfileSection>(), 88);

}  // namespace

}  // namespace phone
