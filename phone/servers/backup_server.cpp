/*
 * Lists the registered data types, backs their data up into a file of the file store, and restores
 * it from one. Handle picks the method by message id, and the methods share m_state: its types say
 * which bits may be saved, its data holds the bytes for a bit. Backup checks the request, lets
 * BackupFile build the bytes and adds them to the store; Restore parses such a file whole before
 * it changes m_state.data. The two must agree on the file layout. The section class at the end
 * carries the state to and from the profile.
 */
#include "phone/servers/backup_server.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "phone/isi.h"
#include "phone/servers/server_section.h"
#include "phone/servers/ucs2.h"
#include "phone/servers/wire.h"

namespace phone {

namespace {

using wire::AppendBig;
using wire::ReadBig;

constexpr BYTE kRegisteredTypeBlock = 0x01;
constexpr BYTE kMetaInformationBlock = 0x02;
constexpr BYTE kPathBlock = 0x08;
// Offsets from the start of the request frame: a 32-bit big-endian mask of type bits at 12, the
// block count at 19, the first block at 20.
constexpr std::size_t kMaskAt = 12;
constexpr std::size_t kCountAt = 19;
constexpr std::size_t kBlocksAt = 20;
constexpr BYTE kFileMagic[] = {'V', 'B', 'F', '1'};

// A block: id, filler, the 16-bit length of the whole block, `body`, zeros up to a multiple of 4.
void AppendBlock(Frame& out, BYTE id, const Frame& body)
{
    Frame block{id, 0x00, 0x00, 0x00};
    block.insert(block.end(), body.begin(), body.end());
    // The padding comes before the length is written, so the length counts it: a body of 22 bytes
    // makes a block of 26, padded to 28, and 28 is what bytes 2 and 3 hold.
    ucs2::Align(block);
    block[2] = static_cast<BYTE>(block.size() >> 8);
    block[3] = static_cast<BYTE>(block.size());
    out.insert(out.end(), block.begin(), block.end());
}

// The path of the first block of a backup or restore request, when it is a whole path block.
std::optional<std::u16string> RequestedPath(const Frame& request)
{
    if (ByteAt(request, kCountAt) == 0 || ByteAt(request, kBlocksAt) != kPathBlock)
        return std::nullopt;
    const std::optional<DWORD> length = ReadBig(request, kBlocksAt + 2, 2);
    const std::optional<DWORD> units = ReadBig(request, kBlocksAt + 4, 2);
    // The length counts from the block's id, so the 4-byte header, the 2-byte unit count and two
    // bytes per unit must fit in it. Ten characters and a terminator are 11 units: 6 + 22 = 28, a
    // multiple of 4. Refusing zero units here also keeps back() below off an empty string.
    if (!length || !units || *length % 4 != 0 || *units == 0 || 6 + 2 * *units > *length ||
        kBlocksAt + *length > request.size())
        return std::nullopt;
    const std::optional<std::u16string> text = ucs2::Read(request, kBlocksAt + 6, *units);
    if (!text || text->back() != 0)
        return std::nullopt;
    // The last unit has to be zero, but the path ends at the first zero, so whatever follows that
    // one is dropped.
    return text->substr(0, text->find(u'\0'));
}

// Whether the path's first name is one of the store's drives.
bool OnADrive(const FileStore& files, std::u16string_view path)
{
    // For "C:\a" this looks up "C:", which must be an entry without a parent. A path with no
    // backslash is refused even when it names a drive.
    const FileStore::Entry* root = files.Find(path.substr(0, path.find(u'\\')));
    return root && !root->parent && path.find(u'\\') != std::u16string_view::npos;
}

}  // namespace

std::vector<Frame> BackupServer::Handle(const Frame& request)
{
    switch (ByteAt(request, offset::kMessageId)) {
    case kGetRegisteredTypes:
        return {RegisteredTypes(request)};
    case kBackup:
        return {Backup(request)};
    case kRestore:
        return {Restore(request)};
    default:
        return {ServiceNotIdentified(request)};
    }
}

DWORD BackupServer::WorkTime(const Frame& request) const
{
    const BYTE id = ByteAt(request, offset::kMessageId);
    // Goes by the message id alone, so a refused backup or restore takes as long as one that
    // succeeds.
    return id == kBackup || id == kRestore ? m_state.answerDelayMs : 0;
}

DWORD BackupServer::RegisteredMask() const
{
    DWORD mask = 0;
    for (const RegisteredType& type : m_state.types)
        mask |= type.field1 | type.field2;
    return mask;
}

std::vector<BYTE> BackupServer::BackupFile(DWORD mask) const
{
    // The layout is the magic, the mask and the count of types (4 bytes each), then for each type
    // its bit, its size and its data. In the demo state mask 0x006 gives 12 + (8 + 16) + (8 + 14)
    // = 58 bytes.
    mask &= RegisteredMask();
    std::vector<BYTE> file(std::begin(kFileMagic), std::end(kFileMagic));
    AppendBig(file, mask, 4);
    // Collected apart from the file because the count, known only after the loop, stands in front
    // of the types.
    Frame types;
    DWORD count = 0;
    // Runs from the lowest bit up and ends when the shift pushes the bit out of the DWORD and
    // leaves zero.
    for (DWORD bit = 1; bit != 0; bit <<= 1) {
        if (!(mask & bit))
            continue;
        const auto found = m_state.data.find(bit);
        const std::vector<BYTE> none;
        // A registered bit without data is still written, with size 0, so restoring the file
        // clears that type instead of skipping it.
        const std::vector<BYTE>& data = found == m_state.data.end() ? none : found->second;
        AppendBig(types, bit, 4);
        AppendBig(types, static_cast<DWORD>(data.size()), 4);
        types.insert(types.end(), data.begin(), data.end());
        ++count;
    }
    AppendBig(file, count, 4);
    file.insert(file.end(), types.begin(), types.end());
    return file;
}

Frame BackupServer::RegisteredTypes(const Frame& request) const
{
    if (const auto forced = Forced(kGetRegisteredTypes))
        return Reply(request, kGetRegisteredTypes + 1, Frame{*forced, 0x00});
    Frame body{0x00, static_cast<BYTE>(m_state.types.size())};
    for (const RegisteredType& type : m_state.types) {
        Frame fields;
        AppendBig(fields, type.field1, 4);
        AppendBig(fields, type.field2, 4);
        AppendBig(fields, type.field3, 2);
        // Two zero bytes bring the fields to 12, so with its header each type block is 16 bytes
        // long and needs no padding.
        AppendBig(fields, 0, 2);
        AppendBlock(body, kRegisteredTypeBlock, fields);
    }
    return Reply(request, kGetRegisteredTypes + 1, body);
}

Frame BackupServer::Backup(const Frame& request)
{
    const auto answer = [&](BYTE status, const Frame& blocks = {}, BYTE count = 0) {
        Frame body{status, count};
        body.insert(body.end(), blocks.begin(), blocks.end());
        return Reply(request, kBackup + 1, body);
    };
    // The checks run from here to the mask, and each returns before the store is touched. A forced
    // status comes first, so it wins over whatever the request would have earned.
    if (const auto forced = Forced(kBackup))
        return answer(*forced);
    if (!m_files)
        return answer(kNoFileStore);
    const std::optional<std::u16string> path = RequestedPath(request);
    if (!path || !OnADrive(*m_files, *path))
        return answer(kBadPath);
    // An existing file is never overwritten, and a folder of that name counts as a bad path.
    if (const FileStore::Entry* there = m_files->Find(*path))
        return answer(there->folder ? kBadPath : kFileExists);
    // Bits that no type registers are dropped silently: with the model's types 0x406 becomes
    // 0x006. The request is refused only when nothing is left.
    const DWORD mask = ReadBig(request, kMaskAt, 4).value_or(0) & RegisteredMask();
    if (mask == 0)
        return answer(kNothingRegistered);
    std::vector<BYTE> file = BackupFile(mask);
    // Taken before the file is moved into the store, as the reply still has to report it.
    const auto size = static_cast<DWORD>(file.size());
    try {
        m_files->AddFile(*path, std::move(file));
    } catch (const std::invalid_argument&) {
        // The store can still refuse a path that passed the checks above; its exception becomes
        // the same status as a malformed path.
        return answer(kBadPath);
    }
    Frame blocks;
    Frame meta;
    AppendBig(meta, mask, 4);
    AppendBig(meta, size, 4);
    AppendBlock(blocks, kMetaInformationBlock, meta);
    Frame pathBody;
    // The unit count includes the terminator appended below, the same form that RequestedPath
    // demands of a request.
    AppendBig(pathBody, static_cast<DWORD>(path->size() + 1), 2);
    ucs2::Append(pathBody, *path);
    AppendBig(pathBody, 0, 2);
    AppendBlock(blocks, kPathBlock, pathBody);
    return answer(0, blocks, 2);
}

Frame BackupServer::Restore(const Frame& request)
{
    const auto answer = [&](BYTE status, DWORD restored = 0) {
        Frame body{status, 0x00};
        AppendBig(body, restored, 2);
        return Reply(request, kRestore + 1, body);
    };
    if (const auto forced = Forced(kRestore))
        return answer(*forced);
    const std::optional<std::u16string> path = RequestedPath(request);
    if (!path)
        return answer(kBadPath);
    // A missing store is answered like a missing file here, while Backup has a status of its own
    // for it.
    const FileStore::Entry* file = m_files ? m_files->Find(*path) : nullptr;
    if (!file || file->folder)
        return answer(kNoFile);

    // The whole file is read before anything changes.
    const std::vector<BYTE>& bytes = file->content;
    // The fixed header takes 12 bytes; with that size assured, the two reads below can be
    // dereferenced without a check.
    if (bytes.size() < 12 || !std::equal(std::begin(kFileMagic), std::end(kFileMagic), bytes.begin()))
        return answer(kNotABackup);
    const DWORD held = *ReadBig(bytes, 4, 4);
    const DWORD count = *ReadBig(bytes, 8, 4);
    std::map<DWORD, std::vector<BYTE>> types;
    std::size_t at = 12;
    for (DWORD i = 0; i < count; ++i) {
        const std::optional<DWORD> bit = ReadBig(bytes, at, 4);
        const std::optional<DWORD> size = ReadBig(bytes, at + 4, 4);
        // Each entry needs a single bit that is in the file's mask and has not come before; a zero
        // bit passes the power-of-two test but fails the mask test. The subtraction cannot wrap,
        // because both reads succeeded and so at least 8 bytes remain at this point.
        if (!bit || !size || (*bit & (*bit - 1)) != 0 || !(*bit & held) || types.contains(*bit) || *size > bytes.size() - at - 8)
            return answer(kNotABackup);
        at += 8;
        types[*bit].assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + *size));
        at += *size;
    }
    // Bytes left over after the last type make the file invalid, just as missing ones do.
    if (at != bytes.size())
        return answer(kNotABackup);

    // Requested bits that are no longer registered are ignored. If the file holds 0x002 and 0x004
    // and the request asks for 0x003, only 0x002 is restored and the reply counts 1; stored types
    // outside the request keep their data.
    const DWORD wanted = ReadBig(request, kMaskAt, 4).value_or(0) & RegisteredMask();
    DWORD restored = 0;
    for (auto& [bit, data] : types) {
        if (!(bit & wanted))
            continue;
        if (data.empty())
            m_state.data.erase(bit);
        else
            m_state.data[bit] = std::move(data);
        ++restored;
    }
    return answer(0, restored);
}

namespace {

std::vector<BYTE> Text(std::string_view text) { return {text.begin(), text.end()}; }

class BackupServerProfileSection final : public ServerSectionOf<BackupServer> {
    // The model's server registers settings, messages (the inbox in Field1, the other folders
    // in Field2), contacts, calendar and gallery; bookmarks and applications it does not.
    static std::vector<RegisteredType> ModelTypes()
    {
        return {{0x001, 0x000, 1}, {0x002, 0x01C, 2}, {0x020, 0x000, 1}, {0x080, 0x000, 3}, {0x200, 0x000, 1}};
    }

    BackupServerSection DemoState() const override
    {
        // Bits 0x008 and 0x010 are registered but have no data here, so a full backup of the demo
        // phone contains two entries of size 0.
        BackupServerState state;
        state.types = ModelTypes();
        state.data = {{0x001, Text("ringing tone=Ring.mp3;volume=5;vibra=on")},
                      {0x002, Text("inbox:2 messages")},
                      {0x004, Text("sent:1 message")},
                      {0x020, Text("contacts:Anna +358401234567;Ben +358407654321")},
                      {0x080, Text("calendar:2008-03-07 09:00 dentist")},
                      {0x200, Text("gallery:Holiday.jpg IMG_0001.jpg")}};
        return Make(std::move(state));
    }
    BackupServerSection BlankState() const override
    {
        // A blank phone registers the same types but holds no data, so it can take a restore of
        // the demo phone's backup.
        BackupServerState state;
        state.types = ModelTypes();
        return Make(std::move(state));
    }

    void ParseBody(xmlNode* section, BackupServerState& state) const override
    {
        using namespace xml;
        if (const auto delay = Attribute(section, "AnswerDelayMs"))
            state.answerDelayMs = Number<DWORD>(*delay, "BackupServer AnswerDelayMs" + Where(section));
        std::vector<std::string> seen;
        for (xmlNode* element : Elements(section)) {
            if (xml::Name(element) == "Type") {
                state.types.push_back({NumberAttribute<DWORD>(element, "Field1"), NumberAttribute<DWORD>(element, "Field2"),
                                       NumberAttribute<WORD>(element, "Field3")});
            } else if (xml::Name(element) == "Data") {
                // The key is compared as a number, so "0x10" and "16" count as the same type and
                // the second is refused.
                const auto type = KeyOnce<DWORD>(seen, element, "Type");
                // Clearing the lowest set bit must leave zero: 0x004 & 0x003 is 0, but 0x006 &
                // 0x005 is 0x004 and is refused. BackupFile looks data up by single bits, so an
                // entry under a combined key would never be found.
                if (type == 0 || (type & (type - 1)) != 0)
                    Fail("BackupServer Data Type: " + Hex(type) + " is not one type bit" + Where(element));
                std::vector<BYTE> bytes = HexBytes(Attribute(element, "Bytes").value_or(""), "BackupServer Data Bytes" + Where(element));
                if (!bytes.empty())
                    state.data[type] = std::move(bytes);
            } else {
                Fail("unknown element " + xml::Name(element) + " in BackupServer" + Where(element));
            }
        }
    }

    void FormatBody(xml::Writer& out, xmlNode* section, const BackupServerState& state) const override
    {
        using namespace xml;
        if (state.answerDelayMs != 0)
            Writer::Attribute(section, "AnswerDelayMs", std::to_string(state.answerDelayMs));
        for (const RegisteredType& type : state.types) {
            xmlNode* element = out.Element(section, "Type");
            Writer::Attribute(element, "Field1", Hex(type.field1));
            Writer::Attribute(element, "Field2", Hex(type.field2));
            Writer::Attribute(element, "Field3", std::to_string(type.field3));
        }
        for (const auto& [type, bytes] : state.data) {
            xmlNode* element = out.Element(section, "Data");
            Writer::Attribute(element, "Type", Hex(type));
            // Written without blanks between the pairs, a form that HexBytes reads back to the
            // same bytes.
            Writer::Attribute(element, "Bytes", HexText(bytes));
        }
    }
};

// The constant exists for its initializer, which registers the section during static
// initialization. Sections with a rank below 70 come before this one in a written profile.
[[maybe_unused]] const bool kRegistered = RegisterSection(std::make_unique<BackupServerProfileSection>(), 70);

}  // namespace

}  // namespace phone
