#include "phone/filestore.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace phone {

namespace {

bool IsNameUnit(char16_t unit, bool root)
{
    constexpr std::u16string_view kRefused = u"/*?\"<>|";
    return unit >= 0x20 && unit != 0x7F && kRefused.find(unit) == kRefused.npos && (root || unit != u':');
}

std::vector<std::u16string_view> SplitPath(std::u16string_view path)
{
    std::vector<std::u16string_view> names;
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(path.find(u'\\', start), path.size());
        const std::u16string_view name = path.substr(start, end - start);
        const bool root = names.empty();
        if (name.empty() || name.size() > FileStore::kMaxNameUnits || name == u"." || name == u".." ||
            !std::ranges::all_of(name, [root](char16_t unit) { return IsNameUnit(unit, root); }))
            throw std::invalid_argument("phone file store: malformed path");
        names.push_back(name);
        if (end == path.size())
            return names;
        start = end + 1;
    }
}

char16_t FoldCase(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit; }

std::u16string Folded(std::u16string_view name)
{
    std::u16string folded(name);
    std::ranges::transform(folded, folded.begin(), FoldCase);
    return folded;
}

FileStore::Entry* FindByName(const std::unordered_map<std::u16string, FileStore::Entry*>& index, std::u16string_view name)
{
    const auto found = index.find(Folded(name));
    return found == index.end() ? nullptr : found->second;
}

void SearchInto(const FileStore::Entry& folder, std::u16string_view name, std::vector<const FileStore::Entry*>& found)
{
    for (const FileStore::Entry* child : folder.children) {
        if (child->folder)
            SearchInto(*child, name, found);
        else if (child->name == name)
            found.push_back(child);
    }
}

}  // namespace

FileStore::Entry& FileStore::AddFolder(std::u16string_view path, Ids ids) { return Add(path, true, ids); }

FileStore::Entry& FileStore::AddFile(std::u16string_view path, std::vector<BYTE> content, Ids ids)
{
    Entry& file = Add(path, false, ids);
    file.content = std::move(content);
    file.checksum.reset();
    return file;
}

FileStore::Entry& FileStore::Add(std::u16string_view path, bool folder, Ids ids)
{
    const std::vector<std::u16string_view> names = SplitPath(path);

    // Walk what exists, so that nothing changes when the path cannot be added.
    Entry* parent = nullptr;
    std::size_t level = 0;
    for (; level < names.size(); ++level) {
        Entry* next = FindByName(parent ? parent->byName : m_rootsByName, names[level]);
        if (!next)
            break;
        const bool last = level + 1 == names.size();
        if (next->folder != (folder || !last))
            throw std::invalid_argument("phone file store: a file and a folder at one path");
        parent = next;
    }
    if (level == names.size())
        return *parent;

    if (ids.fman && ((ids.fman & kGenerationBits) || m_byFman.contains(ids.fman)))
        throw std::invalid_argument("phone file store: FMAN identifier taken or not an FMAN identifier");
    if (ids.file2 && (!(ids.file2 & kGenerationBits) || m_byFile2.contains(ids.file2)))
        throw std::invalid_argument("phone file store: File2 identifier taken or not a File2 identifier");
    // Held for the new entry, so that the folders made on the way do not take them.
    if (ids.fman)
        m_byFman.emplace(ids.fman, nullptr);
    if (ids.file2)
        m_byFile2.emplace(ids.file2, nullptr);

    for (; level + 1 < names.size(); ++level)
        parent = &NewEntry(parent, std::u16string(names[level]), true, {});
    return NewEntry(parent, std::u16string(names.back()), folder, ids);
}

FileStore::Entry& FileStore::NewEntry(Entry* parent, std::u16string name, bool folder, Ids ids)
{
    Entry& entry = m_entries.emplace_back();
    entry.name = std::move(name);
    entry.folder = folder;
    entry.parent = parent;
    entry.fmanId = TakeFmanId(ids.fman);
    entry.file2Id = TakeFile2Id(ids.file2);
    m_byFman[entry.fmanId] = &entry;
    m_byFile2[entry.file2Id] = &entry;
    (parent ? parent->children : m_roots).push_back(&entry);
    (parent ? parent->byName : m_rootsByName).emplace(Folded(entry.name), &entry);
    return entry;
}

DWORD FileStore::TakeFmanId(DWORD wanted)
{
    if (wanted)
        return wanted;
    while (m_byFman.contains(m_freeFman))
        ++m_freeFman;
    return m_freeFman;
}

DWORD FileStore::TakeFile2Id(DWORD wanted)
{
    if (wanted)
        return wanted;
    while (m_byFile2.contains(m_freeFile2))
        ++m_freeFile2;
    return m_freeFile2;
}

const FileStore::Entry* FileStore::Find(std::u16string_view path) const
{
    std::vector<std::u16string_view> names;
    try {
        names = SplitPath(path);
    } catch (const std::invalid_argument&) {
        return nullptr;
    }
    const Entry* entry = FindByName(m_rootsByName, names.front());
    for (std::size_t level = 1; entry && level < names.size(); ++level)
        entry = FindByName(entry->byName, names[level]);
    return entry;
}

FileStore::Entry* FileStore::Find(std::u16string_view path)
{
    return const_cast<Entry*>(static_cast<const FileStore&>(*this).Find(path));
}

bool FileStore::Remove(std::u16string_view path)
{
    Entry* entry = Find(path);
    if (!entry || !entry->parent || !entry->children.empty())
        return false;
    std::erase(entry->parent->children, entry);
    entry->parent->byName.erase(Folded(entry->name));
    m_byFman[entry->fmanId] = nullptr;  // kept, so that the identifier is not given again
    m_byFile2[entry->file2Id] = nullptr;
    entry->parent = nullptr;
    return true;
}

std::vector<const FileStore::Entry*> FileStore::Entries() const
{
    std::vector<const Entry*> all;
    std::vector<const Entry*> pending(m_roots.rbegin(), m_roots.rend());
    while (!pending.empty()) {
        const Entry* entry = pending.back();
        pending.pop_back();
        all.push_back(entry);
        pending.insert(pending.end(), entry->children.rbegin(), entry->children.rend());
    }
    return all;
}

namespace {

constexpr std::array<WORD, 256> kChecksumTable = [] {
    std::array<WORD, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1;
        t[i] = static_cast<WORD>(crc);
    }
    return t;
}();

// kChecksumSlices[n][x]: the register after sixteen bytes from 0, x being byte n and the
// others 0. The register is linear in its start and the bytes, and its start leaves it through
// the indices of the first four steps alone, so sixteen bytes take sixteen independent lookups.
constexpr std::size_t kSliceBytes = 16;
constexpr std::array<std::array<std::uint32_t, 256>, kSliceBytes> kChecksumSlices = [] {
    std::array<std::array<std::uint32_t, 256>, kSliceBytes> slices{};
    for (unsigned n = 0; n < kSliceBytes; ++n)
        for (unsigned x = 0; x < 256; ++x) {
            std::uint32_t reg = 0;
            for (unsigned step = 0; step < kSliceBytes; ++step)
                reg = (reg << 8) ^ kChecksumTable[((reg >> 24) ^ (step == n ? x : 0)) & 0xFF];
            slices[n][x] = reg;
        }
    return slices;
}();

}  // namespace

WORD FileStore::Checksum(const std::vector<BYTE>& bytes)
{
    std::uint32_t reg = 0xFFFF;
    const BYTE* b = bytes.data();
    const BYTE* const end = b + bytes.size();
    for (; end - b >= static_cast<std::ptrdiff_t>(kSliceBytes); b += kSliceBytes) {
        const std::uint32_t head = reg ^ (std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3]);
        reg = kChecksumSlices[0][head >> 24] ^ kChecksumSlices[1][(head >> 16) & 0xFF] ^ kChecksumSlices[2][(head >> 8) & 0xFF] ^
              kChecksumSlices[3][head & 0xFF];
        for (std::size_t n = 4; n < kSliceBytes; ++n)
            reg ^= kChecksumSlices[n][b[n]];
    }
    for (; b != end; ++b)
        reg = (reg << 8) ^ kChecksumTable[((reg >> 24) ^ *b) & 0xFF];
    return static_cast<WORD>(reg);
}

WORD FileStore::ChecksumOf(const Entry& file)
{
    if (!file.checksum)
        file.checksum = Checksum(file.content);
    return *file.checksum;
}

const FileStore::Entry* FileStore::FindFman(DWORD id) const
{
    auto found = m_byFman.find(id);
    return found == m_byFman.end() ? nullptr : found->second;
}

const FileStore::Entry* FileStore::FindFile2(DWORD id) const
{
    auto found = m_byFile2.find(id);
    return found == m_byFile2.end() ? nullptr : found->second;
}

std::u16string FileStore::PathOf(const Entry& entry)
{
    std::u16string path;
    for (const Entry* e : ChainOf(entry))
        path = e->parent ? u'\\' + e->name + path : e->name + path;
    return path;
}

std::vector<const FileStore::Entry*> FileStore::ChainOf(const Entry& entry)
{
    std::vector<const Entry*> chain;
    for (const Entry* e = &entry; e; e = e->parent)
        chain.push_back(e);
    return chain;
}

std::vector<const FileStore::Entry*> FileStore::Search(const Entry& folder, std::u16string_view name)
{
    std::vector<const Entry*> found;
    SearchInto(folder, name, found);
    return found;
}

}  // namespace phone
