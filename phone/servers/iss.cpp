#include "phone/servers/iss.h"

#include <cstdio>
#include <optional>

#include "phone/isi.h"
#include "phone/servers/server_section.h"

namespace phone {

namespace {

constexpr BYTE kFirstWbxmlVersion = 0x01;
constexpr BYTE kLastWbxmlVersion = 0x03;

bool IsSettingsFile(std::u16string_view name)
{
    constexpr std::u16string_view kExtension = u".wbxml";
    if (name.size() < kExtension.size())
        return false;
    const std::u16string_view tail = name.substr(name.size() - kExtension.size());
    for (std::size_t i = 0; i < tail.size(); ++i)
        if ((tail[i] >= u'A' && tail[i] <= u'Z' ? tail[i] + 32 : tail[i]) != kExtension[i])
            return false;
    return true;
}

// Why the file is no WBXML document; empty when it is one.
std::string Refusal(const FileStore::Entry& file)
{
    if (file.content.empty())
        return "the file is empty";
    const BYTE version = file.content.front();
    if (version >= kFirstWbxmlVersion && version <= kLastWbxmlVersion)
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "no WBXML document (first byte 0x%02X)", version);
    return text;
}

}  // namespace

std::vector<Frame> IssServer::Handle(const Frame& request)
{
    if (ByteAt(request, offset::kMessageId) != kImportVariantDefaults)
        return {ServiceNotIdentified(request)};
    const std::optional<BYTE> forced = Forced(kImportVariantDefaults);
    const BYTE status = forced ? *forced : Import();
    return {Reply(request, kImportVariantDefaults + 1, Frame{status, 0x00, 0x00, 0x00})};
}

BYTE IssServer::Import()
{
    const FileStore::Entry* folder = m_files ? m_files->Find(kSettingsFolder) : nullptr;
    std::vector<std::u16string> taken;
    std::string log;
    for (const FileStore::Entry* entry : folder && folder->folder ? folder->children : std::vector<FileStore::Entry*>{}) {
        if (entry->folder || !IsSettingsFile(entry->name))
            continue;
        if (const std::string refusal = Refusal(*entry); !refusal.empty())
            log += "ISM: " + xml::Utf8(FileStore::PathOf(*entry)) + ": " + refusal + "\r\n";
        taken.push_back(entry->name);
    }
    if (!log.empty()) {
        m_files->AddFile(kImportLog, std::vector<BYTE>(log.begin(), log.end()));
        return kImportFailed;
    }
    m_state.imported = std::move(taken);
    return 0;
}

namespace {

class IssProfileSection final : public ServerSectionOf<IssServer> {
    IssSection BlankState() const override { return Make({}); }

    void ParseBody(xmlNode* section, IssState& state) const override
    {
        using namespace xml;
        for (xmlNode* element : Elements(section)) {
            if (xml::Name(element) != "Imported")
                Fail("unknown element " + xml::Name(element) + " in VariantSettings" + Where(element));
            const auto name = Attribute(element, "Name");
            if (!name || name->empty())
                Fail("VariantSettings Imported lacks its Name" + Where(element));
            state.imported.push_back(Units(*name));
        }
    }

    void FormatBody(xml::Writer& out, xmlNode* section, const IssState& state) const override
    {
        for (const std::u16string& name : state.imported)
            xml::Writer::Attribute(out.Element(section, "Imported"), "Name", xml::Utf8(name));
    }
};

[[maybe_unused]] const bool kRegistered = RegisterSection(std::make_unique<IssProfileSection>(), 71);

}  // namespace

}  // namespace phone
