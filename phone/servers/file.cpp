#include "phone/servers/file.h"

#include <optional>

#include "phone/demo_settings.h"
#include "phone/phone.h"
#include "phone/product_facts.h"
#include "phone/profile_xml.h"
#include "phone/section.h"

namespace phone {

namespace {

constexpr std::size_t kIdentifierAt = 12;  // the identifier of most requests, 32 bits
constexpr std::size_t kFixedNameUnits = 99;  // of the search request below 14.0
constexpr std::size_t kHeaderNameUnits = 100;
constexpr std::size_t kHeaderSize = 232;

using Body = std::vector<BYTE>;

std::optional<DWORD> Read32(const Frame& frame, std::size_t at)
{
    if (frame.size() < at + 4)
        return std::nullopt;
    return DWORD{frame[at]} << 24 | DWORD{frame[at + 1]} << 16 | DWORD{frame[at + 2]} << 8 | frame[at + 3];
}

std::optional<WORD> Read16(const Frame& frame, std::size_t at)
{
    if (frame.size() < at + 2)
        return std::nullopt;
    return static_cast<WORD>(frame[at] << 8 | frame[at + 1]);
}

// UCS-2 units, high byte first, from `at` up to the first zero unit, `maxUnits` or the end.
std::u16string ReadUnits(const Frame& frame, std::size_t at, std::size_t maxUnits)
{
    std::u16string text;
    for (std::size_t i = at; text.size() < maxUnits && i + 1 < frame.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(frame[i] << 8 | frame[i + 1]);
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}

void Put16(Body& body, WORD value)
{
    body.push_back(static_cast<BYTE>(value >> 8));
    body.push_back(static_cast<BYTE>(value));
}

void Put32(Body& body, DWORD value)
{
    Put16(body, static_cast<WORD>(value >> 16));
    Put16(body, static_cast<WORD>(value));
}

void PutUnits(Body& body, std::u16string_view text)
{
    for (char16_t unit : text)
        Put16(body, unit);
}

// Zero bytes up to a multiple of 4, counted from the first byte of the frame.
void Align(Body& body)
{
    while ((offset::kMessageId + 1 + body.size()) % 4 != 0)
        body.push_back(0);
}

// The replies that carry a status, a filler and a 32-bit count of 32-bit identifiers.
Frame IdentifierList(const Frame& request, BYTE replyId, BYTE status, const std::vector<const FileStore::Entry*>& entries = {})
{
    Body body{status, 0x00};
    Put32(body, static_cast<DWORD>(entries.size()));
    for (const FileStore::Entry* entry : entries)
        Put32(body, entry->fmanId);
    return Reply(request, replyId, body);
}

bool Below(IsiVersion version, IsiVersion bound)
{
    return version.major < bound.major || (version.major == bound.major && version.minor < bound.minor);
}

// The fixed file header: the name (at most 100 units, zero-filled), the time, then fields
// this phone leaves zero.
Body FileHeader(const FileStore::Entry& entry)
{
    Body header;
    PutUnits(header, std::u16string_view(entry.name).substr(0, kHeaderNameUnits));
    header.resize(2 * kHeaderNameUnits, 0);
    Put16(header, entry.modified.year);
    header.insert(header.end(), {entry.modified.month, entry.modified.day, entry.modified.hour, entry.modified.minute,
                                 entry.modified.second});
    header.resize(kHeaderSize, 0);
    return header;
}

}  // namespace

FileServer::FileServer(std::shared_ptr<FileStore> store, IsiVersion version)
    : Server({kResource, version, true, kObjectId}), m_store(std::move(store))
{
}

std::vector<Frame> FileServer::Handle(const Frame& request)
{
    switch (ByteAt(request, offset::kMessageId)) {
    case kReadHeader:
        return {ReadHeader(request)};
    case kSearchForMatchingFiles:
        return {SearchForMatchingFiles(request)};
    case kQueryFolderPath:
        return {QueryFolderPath(request)};
    case kQueryFolderPathString:
        return {QueryFolderPathString(request)};
    case kNameGet:
        return {NameGet(request)};
    case kFixedIdCreate:
        return {FixedIdCreate(request)};
    case kFileNamePathGet:
        return {FileNamePathGet(request)};
    default:
        return {ServiceNotIdentified(request)};
    }
}

Frame FileServer::ReadHeader(const Frame& request) const
{
    const std::optional<DWORD> id = Read32(request, kIdentifierAt);
    const FileStore::Entry* entry = id ? m_store->FindFman(*id) : nullptr;
    Body body{id ? (entry ? fman::kOk : fman::kNotFound) : fman::kBadRequest, 0x00};
    const Body header = entry ? FileHeader(*entry) : Body{};
    Put32(body, static_cast<DWORD>(header.size()));
    body.insert(body.end(), header.begin(), header.end());
    return Reply(request, kReadHeader + 1, body);
}

Frame FileServer::SearchForMatchingFiles(const Frame& request) const
{
    // Bytes 12-15 the folder searched, 16-18 fields this phone does not look at, 19 a
    // filler, 20-22 criteria fields, then the name.
    constexpr BYTE kReplyId = kSearchForMatchingFiles + 1;
    const bool counted = !Below(Version(), kCountedSearchVersion);
    const std::size_t nameAt = counted ? 24 : 23;
    const std::optional<DWORD> folderId = Read32(request, kIdentifierAt);
    if (!folderId || request.size() < nameAt)
        return IdentifierList(request, kReplyId, fman::kBadRequest);
    const FileStore::Entry* folder = m_store->FindFman(*folderId);
    if (!folder || !folder->folder)
        return IdentifierList(request, kReplyId, fman::kNotFound);
    const std::u16string name = ReadUnits(request, nameAt, counted ? request.size() : kFixedNameUnits);
    return IdentifierList(request, kReplyId, fman::kOk, FileStore::Search(*folder, name));
}

Frame FileServer::QueryFolderPath(const Frame& request) const
{
    // The file's identifier, then those of its folders up to the root.
    constexpr BYTE kReplyId = kQueryFolderPath + 1;
    const std::optional<DWORD> id = Read32(request, kIdentifierAt);
    if (!id)
        return IdentifierList(request, kReplyId, fman::kBadRequest);
    const FileStore::Entry* entry = m_store->FindFman(*id);
    if (!entry)
        return IdentifierList(request, kReplyId, fman::kNotFound);
    return IdentifierList(request, kReplyId, fman::kOk, FileStore::ChainOf(*entry));
}

Frame FileServer::QueryFolderPathString(const Frame& request) const
{
    // The folders from the root down, joined by slashes: "C:/Images".
    const std::optional<DWORD> id = Read32(request, kIdentifierAt);
    const FileStore::Entry* entry = id ? m_store->FindFman(*id) : nullptr;
    std::u16string path;
    for (const FileStore::Entry* folder = entry ? entry->parent : nullptr; folder; folder = folder->parent)
        path = folder->name + (path.empty() ? u"" : u"/") + path;
    Body body{id ? (entry ? fman::kOk : fman::kNotFound) : fman::kBadRequest, 0x00};
    Put16(body, static_cast<WORD>(path.size()));
    PutUnits(body, path);
    Align(body);
    return Reply(request, kQueryFolderPathString + 1, body);
}

Frame FileServer::NameGet(const Frame& request) const
{
    const std::optional<DWORD> id = Read32(request, kIdentifierAt);
    const FileStore::Entry* entry = id ? m_store->FindFman(*id) : nullptr;
    const std::u16string_view name = entry ? std::u16string_view(entry->name) : std::u16string_view();
    Body body{id ? (entry ? fman::kOk : fman::kNotFound) : fman::kBadRequest, static_cast<BYTE>(name.size())};
    PutUnits(body, name);
    Align(body);
    return Reply(request, kNameGet + 1, body);
}

Frame FileServer::FixedIdCreate(const Frame& request) const
{
    // Bytes 10-11 the path's length in units with its zero unit, then the path.
    constexpr std::size_t kPathAt = 12;
    const std::optional<WORD> units = Read16(request, offset::kSubMessageId);
    const bool whole = units && request.size() >= kPathAt + 2 * std::size_t{*units};
    const FileStore::Entry* entry = whole ? m_store->Find(ReadUnits(request, kPathAt, *units)) : nullptr;
    Body body{whole ? (entry ? file2::kOk : file2::kNotFound) : file2::kBadRequest, 0x00};
    Put32(body, entry ? entry->file2Id : 0);
    return Reply(request, kFixedIdCreate + 1, body);
}

Frame FileServer::FileNamePathGet(const Frame& request) const
{
    const std::optional<DWORD> id = Read32(request, kIdentifierAt);
    const FileStore::Entry* entry = id ? m_store->FindFile2(*id) : nullptr;
    Body body{id ? (entry ? file2::kOk : file2::kNotFound) : file2::kBadRequest, 0x00};
    if (entry) {
        const std::u16string path = FileStore::PathOf(*entry);
        Put16(body, static_cast<WORD>(path.size() + 1));
        PutUnits(body, path);
        Put16(body, 0);
    } else {
        Put16(body, 0);
    }
    Align(body);
    return Reply(request, kFileNamePathGet + 1, body);
}

namespace {

class FileProfileSection final : public SectionOf<FileSection> {
    FileSection BlankState() const override
    {
        FileSection blank;
        blank.demoFiles = false;
        return blank;
    }

    void ParseState(xmlNode* section, FileSection& parsed) const override
    {
        using namespace xml;
        parsed.version = IsiVersionAttribute(section, "IsiVersion", parsed.version);
        const auto demo = Attribute(section, "DemoFiles");
        parsed.demoFiles = demo && Number<unsigned>(*demo, "FileSystem DemoFiles" + Where(section)) != 0;
        for (xmlNode* element : Elements(section))
            Fail("unknown element " + xml::Name(element) + " in FileSystem" + Where(element));
    }

    void FormatState(xml::Writer& out, const FileSection& written) const override
    {
        const FileSection defaults;
        if (written == defaults)
            return;
        xmlNode* section = out.Element(out.Root(), FileSection::kName);
        if (written.version != defaults.version)
            xml::Writer::Attribute(section, "IsiVersion", xml::IsiVersionText(written.version));
        if (written.demoFiles)
            xml::Writer::Attribute(section, "DemoFiles", "1");
    }

    void BuildState(const FileSection& state, PhoneParts& parts) const override
    {
        auto store = std::make_shared<FileStore>();
        if (state.demoFiles)
            AddDemoSettingFiles(*store);
        parts.phone.AddServer(std::make_unique<FileServer>(store, state.version));
        parts.facts.SetFiles(std::move(store));
    }

    void ReadState(PhoneParts& parts, FileSection& state) const override
    {
        if (const Server* files = parts.phone.FindServer(FileServer::kResource))
            state.version = files->Version();
    }
};

[[maybe_unused]] const bool kRegistered = RegisterSection(std::make_unique<FileProfileSection>(), 30);

}  // namespace

}  // namespace phone
