// The code of the profile section of a server on StateServer (state_server.h), for the
// server's own file: T reads and writes its state's elements; the version attribute, the
// building of the server and the taking back of its state are here.
#pragma once

#include <memory>
#include <string>
#include <type_traits>

#include "phone/filestore.h"
#include "phone/phone.h"
#include "phone/profile_xml.h"
#include "phone/section.h"
#include "phone/servers/state_server.h"
#include "platform/codepage.h"

namespace phone {

template <class T>
class ServerSectionOf : public SectionOf<ServerSection<T>> {
    using Section = ServerSection<T>;
    using State = typename T::StateType;

protected:
    virtual void ParseBody(xmlNode* section, State& state) const = 0;
    virtual void FormatBody(xml::Writer& out, xmlNode* section, const State& state) const = 0;

    Section Make(State state) const
    {
        Section made;
        made.state = std::move(state);
        return made;
    }

private:
    void ParseState(xmlNode* section, Section& parsed) const final
    {
        parsed.version = xml::IsiVersionAttribute(section, "IsiVersion", parsed.version);
        ParseBody(section, parsed.state);
    }

    void FormatState(xml::Writer& out, const Section& written) const final
    {
        const Section defaults;
        if (written == defaults)
            return;
        xmlNode* section = out.Element(out.Root(), Section::kName);
        if (written.version != defaults.version)
            xml::Writer::Attribute(section, "IsiVersion", xml::IsiVersionText(written.version));
        FormatBody(out, section, written.state);
    }

    // A server made with a file store works on the phone's files.
    void BuildState(const Section& state, PhoneParts& parts) const final
    {
        if constexpr (std::is_constructible_v<T, const State&, IsiVersion, std::shared_ptr<FileStore>>)
            parts.phone.AddServer(std::make_unique<T>(state.state, state.version, parts.facts.Files()));
        else
            parts.phone.AddServer(std::make_unique<T>(state.state, state.version));
    }

    void ReadState(PhoneParts& parts, Section& state) const final
    {
        if (auto* server = dynamic_cast<T*>(parts.phone.FindServer(T::kResource))) {
            state.state = server->Current();
            state.version = server->Version();
        }
    }
};

namespace xml {
// A profile text as the servers' UCS-2 units, and back.
inline std::u16string Units(const std::string& utf8) { return platform::utf8_to_wide(utf8); }
inline std::string Utf8(const std::u16string& units) { return platform::wide_to_utf8(units); }
}  // namespace xml

}  // namespace phone
