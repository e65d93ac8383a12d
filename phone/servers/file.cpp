#include "phone/servers/file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "platform/codepage.h"

#include "phone/demo_contacts.h"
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
constexpr std::size_t kHeaderSizeAt = 216 - 8;  // offsets in the header, which starts at data byte 8
constexpr std::size_t kHeaderTypeAt = 224 - 8;
constexpr std::size_t kHeaderFlagsAt = 232 - 8;
constexpr DWORD kJavaHeaderType = 4;
constexpr std::size_t kTravSearchSize = 224;  // the TRAV search request: its name field from byte 24
constexpr std::size_t kTravSearchNameAt = 24;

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

void Put32At(Body& body, std::size_t at, DWORD value)
{
    for (std::size_t i = 0; i < 4; ++i)
        body[at + i] = static_cast<BYTE>(value >> (24 - 8 * i));
}

// The file header: the fixed part (the name, at most 100 units and zero-filled, the time, the
// size, the file type and the flags; the fields this phone does not use zero), then the
// Java-header sub-block of a valid FMAN header.
Body FileHeader(const FileStore::Entry& entry)
{
    Body header;
    PutUnits(header, std::u16string_view(entry.name).substr(0, kHeaderNameUnits));
    header.resize(2 * kHeaderNameUnits, 0);
    Put16(header, entry.modified.year);
    header.insert(header.end(), {entry.modified.month, entry.modified.day, entry.modified.hour, entry.modified.minute,
                                 entry.modified.second});
    header.resize(kHeaderSize, 0);
    Put32At(header, kHeaderSizeAt, static_cast<DWORD>(entry.content.size()));
    Put32At(header, kHeaderTypeAt, entry.header.valid ? entry.header.fileType : 0);
    const FileFlags& flags = entry.flags;
    const bool flagged[] = {flags.readOnly, flags.hidden, flags.system, flags.archive, flags.copyright};
    for (std::size_t i = 0; i < std::size(flagged); ++i)
        header[kHeaderFlagsAt + i] = flagged[i] ? 1 : 0;
    if (entry.header.valid) {
        Put32(header, 8 + static_cast<DWORD>(entry.header.bytes.size()));
        Put32(header, kJavaHeaderType);
        header.insert(header.end(), entry.header.bytes.begin(), entry.header.bytes.end());
    }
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
    case kFileOpen:
        return {FileOpen(request)};
    case kFileClose:
        return {FileClose(request)};
    case kFileCrc:
        return {FileCrc(request)};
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
    const bool counted = !Below(Version(), kCountedSearchVersion) || request.size() == kTravSearchSize;
    const std::size_t nameAt = counted ? kTravSearchNameAt : 23;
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
    const std::u16string path = entry ? FileStore::PathOf(*entry) : std::u16string();
    Put16(body, static_cast<WORD>(path.size()));
    PutUnits(body, path);
    Align(body);
    return Reply(request, kFileNamePathGet + 1, body);
}

Frame FileServer::FileOpen(const Frame& request)
{
    // Bytes 10-11 the modes (the phone's files are only read), 12-13 the path's byte length
    // with its zero unit, then the path.
    constexpr std::size_t kPathAt = 14;
    const std::optional<WORD> bytes = Read16(request, 12);
    const bool whole = bytes && request.size() >= kPathAt + *bytes;
    const FileStore::Entry* entry = whole ? m_store->Find(ReadUnits(request, kPathAt, *bytes / 2)) : nullptr;
    BYTE status = whole ? file2::kNoSuchFile : file2::kBadRequest;
    DWORD handle = 0;
    if (entry && !entry->folder) {
        status = file2::kOk;
        handle = m_nextHandle++;
        m_open[handle] = entry->file2Id;
    }
    Body body{status, 0x00};
    Put32(body, handle);
    return Reply(request, kFileOpen + 1, body);
}

const FileStore::Entry* FileServer::OpenFile(const Frame& request) const
{
    const std::optional<DWORD> handle = Read32(request, kIdentifierAt);
    const auto open = handle ? m_open.find(*handle) : m_open.end();
    return open == m_open.end() ? nullptr : m_store->FindFile2(open->second);
}

Frame FileServer::FileClose(const Frame& request)
{
    const std::optional<DWORD> handle = Read32(request, kIdentifierAt);
    const bool closed = handle && m_open.erase(*handle) == 1;
    Body body{closed ? file2::kOk : file2::kBadRequest, 0x00};
    return Reply(request, kFileClose + 1, body);
}

Frame FileServer::FileCrc(const Frame& request) const
{
    const FileStore::Entry* file = OpenFile(request);
    Body body{file ? file2::kOk : file2::kBadRequest, 0x00};
    Put16(body, file ? FileStore::ChecksumOf(*file) : 0);
    Align(body);
    return Reply(request, kFileCrc + 1, body);
}

namespace {

constexpr const char* kFlagWords[] = {"ReadOnly", "Hidden", "System", "Archive", "Copyright"};
constexpr bool FileFlags::*kFlagMembers[] = {&FileFlags::readOnly, &FileFlags::hidden, &FileFlags::system,
                                             &FileFlags::archive, &FileFlags::copyright};

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(const std::vector<BYTE>& bytes)
{
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        DWORD group = DWORD{bytes[i]} << 16 | (n > 1 ? DWORD{bytes[i + 1]} << 8 : 0) | (n > 2 ? bytes[i + 2] : 0);
        for (std::size_t k = 0; k < 4; ++k)
            text.push_back(k <= n ? kBase64[(group >> (18 - 6 * k)) & 0x3F] : '=');
    }
    return text;
}

std::vector<BYTE> FromBase64(const std::string& text, const std::string& what)
{
    std::vector<BYTE> bytes;
    bytes.reserve(text.size() / 4 * 3);
    DWORD group = 0;
    int bits = 0;
    std::size_t padding = 0;
    for (char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        const char* at = c ? std::strchr(kBase64, c) : nullptr;
        if (!at || padding)
            xml::Fail(what + ": no base64 text");
        group = group << 6 | static_cast<DWORD>(at - kBase64);
        if ((bits += 6) >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<BYTE>(group >> bits));
        }
    }
    if ((text.size() % 4) != 0 || padding > 2)
        xml::Fail(what + ": no base64 text");
    return bytes;
}

std::string TimeText(const FileTime& t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{t.year}, unsigned{t.month}, unsigned{t.day},
                  unsigned{t.hour}, unsigned{t.minute}, unsigned{t.second});
    return text;
}

FileTime ParseTime(const std::string& text, const std::string& what)
{
    unsigned v[6] = {};
    char end = 0;
    if (std::sscanf(text.c_str(), "%4u-%2u-%2u %2u:%2u:%2u%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &end) != 6 ||
        v[1] > 12 || v[2] > 31 || v[3] > 23 || v[4] > 59 || v[5] > 59)
        xml::Fail(what + ": '" + text + "' is no time YYYY-MM-DD hh:mm:ss");
    return {static_cast<WORD>(v[0]), static_cast<BYTE>(v[1]), static_cast<BYTE>(v[2]),
            static_cast<BYTE>(v[3]), static_cast<BYTE>(v[4]), static_cast<BYTE>(v[5])};
}

FileFlags ParseFlags(const std::string& text, const std::string& what)
{
    FileFlags flags;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(' ', at)) != std::string::npos) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        const auto found = std::ranges::find(kFlagWords, word);
        if (found == std::end(kFlagWords))
            xml::Fail(what + ": unknown flag " + word);
        flags.*kFlagMembers[found - std::begin(kFlagWords)] = true;
        at = end;
    }
    return flags;
}

std::string FlagsText(const FileFlags& flags)
{
    std::string text;
    for (std::size_t i = 0; i < std::size(kFlagWords); ++i)
        if (flags.*kFlagMembers[i])
            text += (text.empty() ? "" : " ") + std::string(kFlagWords[i]);
    return text;
}

FmanHeader ParseHeader(const std::string& text, const std::string& what)
{
    const std::vector<DWORD> numbers = xml::NumberList<DWORD>(text, what);
    if (numbers.size() != 9 || std::any_of(numbers.begin() + 1, numbers.end(), [](DWORD n) { return n > 0xFF; }))
        xml::Fail(what + ": a header is the file type and eight bytes");
    FmanHeader header{true, numbers[0], {}};
    for (std::size_t i = 0; i < header.bytes.size(); ++i)
        header.bytes[i] = static_cast<BYTE>(numbers[i + 1]);
    return header;
}

std::string HeaderText(const FmanHeader& header)
{
    std::string text = std::to_string(header.fileType);
    for (BYTE b : header.bytes)
        text += " " + std::to_string(b);
    return text;
}

StoredEntry ParseEntry(xmlNode* element)
{
    using namespace xml;
    const std::string where = Where(element);
    StoredEntry entry;
    entry.folder = Name(element) == "Folder";
    const auto path = Attribute(element, "Path");
    if (!path)
        Fail(Name(element) + " lacks the attribute Path" + where);
    entry.path = platform::utf8_to_wide(*path);
    if (const auto fman = Attribute(element, "Fman"))
        entry.ids.fman = Number<DWORD>(*fman, "Fman" + where);
    if (const auto file2 = Attribute(element, "File2"))
        entry.ids.file2 = Number<DWORD>(*file2, "File2" + where);
    if (const auto time = Attribute(element, "Time"))
        entry.modified = ParseTime(*time, "Time" + where);
    if (const auto flags = Attribute(element, "Flags"))
        entry.flags = ParseFlags(*flags, "Flags" + where);
    if (const auto header = Attribute(element, "Header"); header && !entry.folder)
        entry.header = ParseHeader(*header, "Header" + where);
    if (const auto content = Attribute(element, "Content"); content && !entry.folder)
        entry.content = FromBase64(*content, "Content" + where);
    return entry;
}

void FormatEntry(xml::Writer& out, xmlNode* section, const StoredEntry& entry)
{
    xmlNode* element = out.Element(section, entry.folder ? "Folder" : "PhoneFile");
    xml::Writer::Attribute(element, "Path", platform::wide_to_utf8(entry.path));
    xml::Writer::Attribute(element, "Fman", xml::Hex(entry.ids.fman));
    xml::Writer::Attribute(element, "File2", xml::Hex(entry.ids.file2));
    if (entry.modified != FileTime{})
        xml::Writer::Attribute(element, "Time", TimeText(entry.modified));
    if (entry.flags != FileFlags{})
        xml::Writer::Attribute(element, "Flags", FlagsText(entry.flags));
    if (entry.header.valid)
        xml::Writer::Attribute(element, "Header", HeaderText(entry.header));
    if (!entry.content.empty())
        xml::Writer::Attribute(element, "Content", Base64(entry.content));
}

void AddEntries(FileStore& store, const std::vector<StoredEntry>& entries)
{
    for (const StoredEntry& stored : entries) {
        FileStore::Entry& entry = stored.folder ? store.AddFolder(stored.path, stored.ids)
                                                : store.AddFile(stored.path, stored.content, stored.ids);
        entry.modified = stored.modified;
        entry.flags = stored.flags;
        entry.header = stored.header;
    }
}

DWORD XorShift(DWORD x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// A linear map of 32-bit words over GF(2), by the images of its 32 bits: the xorshift step
// is one, and so is any number of steps.
struct BitMatrix {
    std::array<DWORD, 32> images{};

    DWORD operator()(DWORD x) const
    {
        DWORD image = 0;
        for (int bit = 0; bit < 32; ++bit)
            if (x >> bit & 1)
                image ^= images[bit];
        return image;
    }
    // This map after `first`.
    BitMatrix After(const BitMatrix& first) const
    {
        BitMatrix both;
        for (int bit = 0; bit < 32; ++bit)
            both.images[bit] = (*this)(first.images[bit]);
        return both;
    }
};

// `steps` xorshift steps as one map.
BitMatrix XorShiftSteps(std::size_t steps)
{
    BitMatrix power, result;
    for (int bit = 0; bit < 32; ++bit) {
        power.images[bit] = XorShift(DWORD{1} << bit);
        result.images[bit] = DWORD{1} << bit;
    }
    for (; steps; steps >>= 1, power = power.After(power))
        if (steps & 1)
            result = power.After(result);
    return result;
}

// Bytes that look like nothing in particular, the same on every run: byte n of the made ones
// is the top bits of the xorshift state after n + 1 steps. A long run is made in lanes that
// start a jump apart and step side by side, which the compiler can do several at a time.
std::vector<BYTE> MadeBytes(std::size_t size, DWORD seed, std::vector<BYTE> start = {})
{
    constexpr std::size_t kLanes = 8;
    constexpr std::size_t kShortestLane = 4096;
    std::vector<BYTE> bytes = std::move(start);
    std::size_t at = bytes.size();
    bytes.resize(std::max(size, at));
    DWORD x = seed * 2654435761u + 1;
    if (const std::size_t laneLength = (bytes.size() - at) / kLanes; laneLength >= kShortestLane) {
        const BitMatrix jump = XorShiftSteps(laneLength);
        std::array<DWORD, kLanes> lanes{x};
        for (std::size_t lane = 1; lane < kLanes; ++lane)
            lanes[lane] = jump(lanes[lane - 1]);
        BYTE* const out = bytes.data() + at;
        for (std::size_t i = 0; i < laneLength; ++i)
            for (std::size_t lane = 0; lane < kLanes; ++lane) {
                lanes[lane] = XorShift(lanes[lane]);
                out[lane * laneLength + i] = static_cast<BYTE>(lanes[lane] >> 11);
            }
        x = lanes.back();
        at += kLanes * laneLength;
    }
    for (; at < size; ++at) {
        x = XorShift(x);
        bytes[at] = static_cast<BYTE>(x >> 11);
    }
    return bytes;
}

// A demo file's bytes with their checksum, made once per process and copied into each demo
// phone with the checksum kept (a demo phone's profile is read, built and compared, each time
// with the demo files).
struct MadeFile {
    std::vector<BYTE> bytes;
    WORD checksum = 0;
};

const MadeFile& DemoFile(std::size_t size, DWORD seed, std::vector<BYTE> start = {})
{
    static std::mutex mutex;
    static std::map<std::pair<DWORD, std::size_t>, MadeFile> made;
    const std::lock_guard lock(mutex);
    auto [entry, fresh] = made.try_emplace({seed, size});
    if (fresh) {
        entry->second.bytes = MadeBytes(size, seed, std::move(start));
        entry->second.checksum = FileStore::Checksum(entry->second.bytes);
    }
    return entry->second;
}

// Adds the made file at `path`, its checksum kept.
FileStore::Entry& AddMadeFile(FileStore& store, std::u16string_view path, const MadeFile& made, FileIds ids = {})
{
    FileStore::Entry& entry = store.AddFile(path, made.bytes, ids);
    entry.checksum = made.checksum;
    return entry;
}

class FileProfileSection final : public SectionOf<FileSection> {
    FileSection BlankState() const override
    {
        FileSection blank;
        blank.demoFiles = false;
        // The drives are the model's, not user data.
        FileStore drives;
        drives.AddFolder(u"C:");
        drives.AddFolder(u"E:");
        blank.entries = StoredEntries(drives);
        return blank;
    }

    void ParseState(xmlNode* section, FileSection& parsed) const override
    {
        using namespace xml;
        parsed.version = IsiVersionAttribute(section, "IsiVersion", parsed.version);
        const auto demo = Attribute(section, "DemoFiles");
        parsed.demoFiles = demo && Number<unsigned>(*demo, "FileSystem DemoFiles" + Where(section)) != 0;
        for (xmlNode* element : Elements(section)) {
            if (xml::Name(element) != "Folder" && xml::Name(element) != "PhoneFile")
                Fail("unknown element " + xml::Name(element) + " in FileSystem" + Where(element));
            parsed.entries.push_back(ParseEntry(element));
        }
        try {  // the entries must make a store
            FileStore probe;
            if (parsed.demoFiles)
                AddDemoFiles(probe);
            AddEntries(probe, parsed.entries);
        } catch (const std::invalid_argument& e) {
            Fail(std::string("FileSystem: ") + e.what() + Where(section));
        }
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
        for (const StoredEntry& entry : written.entries)
            FormatEntry(out, section, entry);
    }

    void BuildState(const FileSection& state, PhoneParts& parts) const override
    {
        auto store = std::make_shared<FileStore>();
        if (state.demoFiles)
            AddDemoFiles(*store);
        AddEntries(*store, state.entries);
        parts.phone.AddServer(std::make_unique<FileServer>(store, state.version));
        parts.facts.SetFiles(std::move(store));
    }

    void ReadState(PhoneParts& parts, FileSection& state) const override
    {
        if (const Server* files = parts.phone.FindServer(FileServer::kResource))
            state.version = files->Version();
        const std::shared_ptr<FileStore> now = parts.facts.Files();
        if (!now)
            return;
        FileStore before;
        if (state.demoFiles)
            AddDemoFiles(before);
        AddEntries(before, state.entries);
        std::vector<StoredEntry> current = StoredEntries(*now);
        if (current == StoredEntries(before))
            return;
        state.demoFiles = false;
        state.entries = std::move(current);
    }
};

[[maybe_unused]] const bool kRegistered = RegisterSection(std::make_unique<FileProfileSection>(), 30);

}  // namespace

std::vector<StoredEntry> StoredEntries(const FileStore& store)
{
    std::vector<StoredEntry> entries;
    for (const FileStore::Entry* entry : store.Entries())
        entries.push_back({FileStore::PathOf(*entry), entry->folder, {entry->fmanId, entry->file2Id}, entry->modified,
                           entry->flags, entry->header, entry->content});
    return entries;
}

void AddDemoFiles(FileStore& store)
{
    const auto dated = [](FileStore::Entry& entry, FileTime time, FileFlags flags) -> FileStore::Entry& {
        entry.modified = time;
        entry.flags = flags;
        return entry;
    };
    const auto file = [&](std::u16string_view path, std::vector<BYTE> content, FileTime time, FileFlags flags = {}) -> FileStore::Entry& {
        return dated(store.AddFile(path, std::move(content)), time, flags);
    };
    const auto made = [&](std::u16string_view path, const MadeFile& bytes, FileTime time, FileFlags flags = {},
                          FileIds ids = {}) -> FileStore::Entry& {
        return dated(AddMadeFile(store, path, bytes, ids), time, flags);
    };
    const auto folder = [&](std::u16string_view path, FileTime time, FileFlags flags = {}) {
        FileStore::Entry& entry = store.AddFolder(path);
        entry.modified = time;
        entry.flags = flags;
    };
    const std::vector<BYTE> jpeg{0xFF, 0xD8, 0xFF, 0xE0};
    folder(u"C:\\Data", {2024, 3, 1, 9, 0, 0});
    folder(u"C:\\Data\\Images", {2024, 3, 1, 9, 0, 0});
    made(u"C:\\Data\\Images\\Holiday.jpg", DemoFile(24 * 1024, 1, jpeg), {2024, 7, 14, 18, 30, 2}, {.archive = true},
         {.file2 = kDemoHolidayFile2Id});
    folder(u"C:\\Data\\Images\\Camera", {2024, 8, 2, 7, 15, 0});
    made(u"C:\\Data\\Images\\Camera\\IMG_0001.jpg", DemoFile(48 * 1024, 2, jpeg), {2024, 8, 2, 7, 15, 40}, {},
         {.fman = kDemoCameraImageFmanId});
    made(u"C:\\Data\\Images\\Camera\\IMG_0002.jpg", DemoFile(40 * 1024, 3, jpeg), {2024, 8, 2, 7, 16, 3});
    folder(u"C:\\Data\\Sounds", {2024, 3, 1, 9, 0, 0});
    FileStore::Entry& ring = made(u"C:\\Data\\Sounds\\Ring.mp3", DemoFile(12 * 1024, 4, {0x49, 0x44, 0x33}), {2023, 12, 24, 20, 0, 0});
    ring.header = {true, 3, {1, 2, 0, 1, 0, 0, 0, 0}};
    folder(u"C:\\Data\\Sounds\\Tones", {2024, 1, 5, 12, 0, 0});
    FileStore::Entry& beep = made(u"C:\\Data\\Sounds\\Tones\\beep.mid", DemoFile(900, 5, {0x4D, 0x54, 0x68, 0x64}), {2024, 1, 5, 12, 1, 0},
                                  {.readOnly = true});
    beep.header = {true, 5, {1, 0, 0, 0, 7, 0, 0, 0}};
    made(u"C:\\Data\\Sounds\\Tones\\alarm.amr", DemoFile(3000, 6, {0x23, 0x21, 0x41, 0x4D, 0x52}), {2024, 1, 5, 12, 2, 0});
    made(u"C:\\Data\\Sounds\\secret_tone.aac", DemoFile(2000, 7), {2024, 2, 29, 23, 59, 58}, {.hidden = true});
    folder(u"C:\\Data\\Empty", {2024, 4, 1, 0, 0, 0});
    folder(u"C:\\Data\\Private", {2024, 4, 2, 0, 0, 0}, {.hidden = true});
    file(u"C:\\Data\\Private\\diary.txt", {'d', 'e', 'a', 'r', ' ', 'd', 'i', 'a', 'r', 'y', '\n'}, {2024, 4, 2, 8, 0, 0});
    folder(u"C:\\Data\\System", {2024, 3, 1, 9, 0, 0}, {.system = true});
    file(u"C:\\Data\\System\\phone.cfg", {'v', '=', '1', '\n'}, {2024, 3, 1, 9, 0, 1}, {.system = true});
    folder(u"C:\\Data\\Videos", {2024, 6, 1, 16, 40, 0});
    made(u"C:\\Data\\Videos\\clip.3gp", DemoFile(3 * 1024 * 1024, 8, {0x00, 0x00, 0x00, 0x18}), {2024, 6, 1, 16, 45, 0});
    file(u"C:\\Data\\notes.txt", {}, {2024, 5, 5, 5, 5, 5});
    folder(u"E:\\Music", {2022, 11, 11, 11, 0, 0});
    made(u"E:\\Music\\song.mp3", DemoFile(16 * 1024, 9, {0x49, 0x44, 0x33}), {2022, 11, 11, 11, 11, 11});
    // The files the demo contacts show, under the identifiers their entries name.
    DWORD seed = 20;
    for (const DemoContactFile* contactFile : kDemoContactFiles) {
        FileStore::Entry& entry = AddMadeFile(store, contactFile->path, DemoFile(contactFile->size, seed++), {.file2 = contactFile->file2Id});
        entry.modified = {2024, 9, 1, 10, 0, 0};
    }
    AddDemoSettingFiles(store);
    folder(u"C:\\Data\\Sounds\\Alerts", {2024, 3, 1, 9, 0, 0});
    store.Find(kAlertTonePath)->modified = {2024, 3, 1, 9, 5, 0};
    store.Find(kScreenSaverPath)->modified = {2024, 3, 1, 9, 6, 0};
}

}  // namespace phone
