// The settings text's writer:
//
//     WAP_SETTINGS_FILE_V3
//
//     ACTIVESET = "1"
//     VISIBLE = "YES"
//
//     WAP_SETTINGS_SET
//     SET_NAME = "Operator"
//     SECURITY = "Off"
//     ...
//
// One line per identifier that the set carries, in table order, with the value web-escaped
// between quotes. Lines end in a single line feed; there is no end marker.
#include <new>
#include <string>

#include "document/stream.h"
#include "wap/wapdata.h"
#include "wap/wapstatus.h"
#include "wap/webtext.h"

using wap::Identifier;

namespace {

bool Write(CStream* stream, const std::string& piece)
{
    ULONG written = 0;
    return stream->Write(piece.data(), static_cast<ULONG>(piece.size()), &written) == 0;
}

std::string Quoted(const std::string& name, const std::string& escaped)
{
    return name + " = \"" + escaped + "\"\n";
}

}  // namespace

bool CWapset::WriteIdentifier(CStream* stream, const char* name) const
{
    const Identifier* identifier = name ? wap::FindIdentifier(name) : nullptr;
    return stream && identifier && WriteLine(stream, *identifier);
}

bool CWapset::WriteLine(CStream* stream, const Identifier& identifier) const
{
    std::string escaped;
    try {
        escaped = wap::WebEscaped(m_values[wap::IndexOf(identifier)].Text());
    } catch (const std::bad_alloc&) {
        Write(stream, wap::KeywordOf(identifier.name) + " = \"\"");
        return false;
    }
    return Write(stream, Quoted(wap::KeywordOf(identifier.name), escaped));
}

// A line is left out when the set does not carry the identifier's group, when the server
// (a version above 0) is older than the identifier, or, in a version-3 file, when the
// identifier belongs to another kind's application.
bool CWapset::IsWritten(const Identifier& identifier, int setType, int serverVersion, int fileVersion) const
{
    if (identifier.group != wap::Group::kSet && !HasGroup(identifier.group))
        return false;
    if (serverVersion > 0 && serverVersion < identifier.sinceServerVersion)
        return false;
    return !(identifier.applicationSetType >= 0 && fileVersion == 3 && identifier.applicationSetType != setType);
}

bool CWapset::WriteSet(CStream* stream, int setType, int serverVersion, int fileVersion) const
{
    const wap::SettingsKind* kind = wap::FindSettingsKind(setType);
    if (!stream || !kind)
        return false;
    if (!Write(stream, std::string("\n") + kind->setHeader + "\n"))
        return false;
    for (const Identifier& identifier : wap::Identifiers()) {
        if (IsWritten(identifier, setType, serverVersion, fileVersion) && !WriteLine(stream, identifier))
            return false;
    }
    return true;
}

// 0, or: NotFound for a set type without text form (nothing written) and for a set that could
// not be written; FileError when a header line could not be written; OutOfMemory when the
// header's values could not be made.
LONG CWapData::Save(CStream* stream, int setType, int serverVersion, int fileVersion) const
{
    const wap::SettingsKind* kind = wap::FindSettingsKind(setType);
    if (!kind)
        return WapStatus::NotFound;
    if (!stream)
        return WapStatus::FileError;
    std::string header;
    try {
        header = std::string(fileVersion == 3 ? kind->fileHeaderV3 : kind->fileHeaderV2) + "\n\n";
        header += Quoted("ACTIVESET", std::to_string(m_activeSet + 1));
        header += Quoted("VISIBLE", wap::WebEscaped(m_visible ? u"YES" : u"NO"));
    } catch (const std::bad_alloc&) {
        return WapStatus::OutOfMemory;
    }
    if (!Write(stream, header))
        return WapStatus::FileError;
    for (ULONG i = 0; i < m_inUse; ++i) {
        if (!m_sets[i]->WriteSet(stream, setType, serverVersion, fileVersion))
            return WapStatus::NotFound;
    }
    return 0;
}
